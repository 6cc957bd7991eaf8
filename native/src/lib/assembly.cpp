#include "src/lib/assembly.hpp"

#include "opener/opener_service.hpp"
#include "src/lib/commands.hpp"

namespace ulmok::app {

shell::Builder makeBuilder() {
  shell::Builder builder;
  builder.addService(std::make_unique<opener::OpenerService>(/*linkRouting=*/true));
  builder.setCommandTable(commandTable());
  return builder;
}

}  // namespace ulmok::app
