// ulmok-os as it starts, with its start page on the local asset origin in
// place of its hosted start address (unreachable here): the program the
// start-up benchmark measures against the bare engine program. It alone
// writes the start-up marks, one line each on standard error:
// "ulmok-startup: <name> <ms>", the milliseconds read from the monotonic
// clock (the one the benchmark's own clock reads on the same machine, so it
// can count from the moment it started the process).
#include <chrono>
#include <cstdio>
#include <string_view>

#include "shell/gtk/gtk_backend.hpp"
#include "app/lib/assembly.hpp"
#include "app/lib/context.hpp"
#include "support/fatal.hpp"
#include "support/startup_trace.hpp"

namespace {

void writeMark(std::string_view name) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(now).count();
  std::fprintf(stderr, "ulmok-startup: %.*s %.3f\n", static_cast<int>(name.size()), name.data(), ms);
  std::fflush(stderr);
}

}  // namespace

int main() {
  ulmok::setStartupMarkSink(writeMark);
  ulmok::startupMark("main");
  ulmok::shell::Builder builder = ulmok::app::makeBuilder();
  ulmok::shell::ApplicationContext context = ulmok::app::buildContextOnThread();
  ulmok::startupMark("context-built");
  auto app = builder.build(std::move(context));
  if (!app) ulmok::fatal("error while running the application: " + app.error());
  ulmok::startupMark("app-built");
  ulmok::shell::gtk::GtkBackendOptions options;
  options.startAddressOverride = "ulmok://localhost/";
  ulmok::shell::gtk::GtkBackend backend(std::move(options));
  return (*app)->run(backend);
}
