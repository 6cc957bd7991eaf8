/*
 * Puts together the shell builder from the opener group and the application's command table;
 * building the application is left to the caller.
 */
#include "app/lib/assembly.hpp"

#include "opener/opener_group.hpp"
#include "app/lib/commands.hpp"

namespace ulmok::app {

shell::Builder makeBuilder() {
  shell::Builder builder;
  builder.addGroup(std::make_unique<opener::OpenerGroup>(/*linkRouting=*/true));
  builder.setCommandTable(commandTable());
  return builder;
}

}  // namespace ulmok::app
