#include "app/lib/run.hpp"

#include <cstdlib>

#include "app/lib/assembly.hpp"
#include "app/lib/context.hpp"
#include "support/fatal.hpp"
#include "support/startup_trace.hpp"
#include "support/text.hpp"

namespace ulmok::app {

void run() {
  startupMark("main");
  // A builder with defaults, the opener group and the command table.
  shell::Builder builder = makeBuilder();
  shell::ApplicationContext context = buildContextOnThread();
  startupMark("context-built");
  auto app = builder.build(std::move(context));
  if (!app) fatal(concat({"error while running the application: ", app.error()}));
  startupMark("app-built");
  const int status = (*app)->run();
  app->reset();
  std::exit(status);
}

}  // namespace ulmok::app
