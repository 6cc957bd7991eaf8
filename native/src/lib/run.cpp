#include "src/lib/run.hpp"

#include <cstdlib>

#include "src/lib/assembly.hpp"
#include "src/lib/context.hpp"
#include "support/fatal.hpp"

namespace ulmok::app {

void run() {
  // A builder with defaults, the opener service and the command table.
  shell::Builder builder = makeBuilder();
  shell::ApplicationContext context = buildContextOnThread();
  auto app = builder.build(std::move(context));
  if (!app) fatal("error while running the application: " + app.error());
  const int status = (*app)->run();
  app->reset();
  std::exit(status);
}

}  // namespace ulmok::app
