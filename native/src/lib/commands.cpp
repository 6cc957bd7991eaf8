#include "src/lib/commands.hpp"

#include "support/args.hpp"

namespace ulmok::app {

std::string greet(std::string_view name) {
  std::string reply = "Hello, ";
  reply += name;
  reply += "! You've been greeted from ";
  reply += kNativeLanguage;
  reply += "!";
  return reply;
}

bool dispatchCommand(const shell::Call& call) {
  if (call.command() != "greet") return false;
  auto name = args::requiredString(call.payload(), "greet", "name");
  if (!name) {
    call.reject(name.error());
  } else {
    call.resolve(greet(*name));
  }
  return true;
}

}  // namespace ulmok::app
