// ulmok-os as it starts, with its start page on the local asset origin in
// place of its hosted start address (unreachable here): the program the
// start-up benchmark measures against the bare engine program. Its start-up
// marks are written when ULMOK_STARTUP_TRACE is set.
#include "shell/gtk/gtk_backend.hpp"
#include "src/lib/assembly.hpp"
#include "src/lib/context.hpp"
#include "support/fatal.hpp"
#include "support/startup_trace.hpp"

int main() {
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
