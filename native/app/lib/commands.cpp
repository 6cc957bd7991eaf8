#include "app/lib/commands.hpp"

#include "support/args.hpp"

namespace ulmok::app {
namespace {

void greetCommand(shell::Call call) {
  auto name = args::requiredString(call.payload(), "greet", "name");
  if (!name) return (void)call.reject(name.failure());
  call.resolve(greet(*name));
}

// Adding a command is one line here and its handler above.
constexpr shell::AppCommand kCommands[] = {
    {"greet", &greetCommand},
};

}  // namespace

std::string greet(std::string_view name) {
  std::string reply = "Hello, ";
  reply += name;
  reply += "! You've been greeted from ";
  reply += kNativeLanguage;
  reply += "!";
  return reply;
}

shell::CommandTable commandTable() { return kCommands; }

}  // namespace ulmok::app
