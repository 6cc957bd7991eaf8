// A named group of commands (a plugin) registered with the shell, with the
// scripts it puts into pages.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/call.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace ulmok::shell {

class WorkerPool;
struct ApplicationContext;
class Platform;
class EventBus;
class ResourceTable;

struct PageScript {
  std::string source;
  bool topLevelOnly = true;  // false: every frame gets it
};

// What a group may use of the shell once initialised.
class GroupHost {
 public:
  virtual ~GroupHost() = default;
  virtual WorkerPool& pool() = 0;
  virtual const ApplicationContext& context() const = 0;
  // The backend's windows, the events of pages and native code, and the
  // resources that pages create.
  virtual Platform& platform() = 0;
  virtual EventBus& events() = 0;
  virtual ResourceTable& resources() = 0;
};

class Group {
 public:
  virtual ~Group() = default;

  // The plugin name in command keys ("plugin:<name>|<command>").
  virtual std::string_view name() const = 0;

  // Called once while the application is built, with the group's entry of
  // the plugin settings or nullptr when there is none. An error is fatal.
  virtual Result<void> initialize(const Json* settings, GroupHost& host) = 0;

  virtual std::vector<std::string_view> commands() const = 0;

  // Whether `command` is one of `commands()`; asked for every call.
  virtual bool handles(std::string_view command) const {
    for (const auto name : commands()) {
      if (name == command) return true;
    }
    return false;
  }

  // Handles one admitted call of one of `commands()`. The handler answers
  // through the call, now or later from any thread. Exceptions thrown here
  // become a rejected call.
  virtual void invoke(Call call) = 0;

  virtual std::vector<PageScript> pageScripts() const { return {}; }
};

}  // namespace ulmok::shell
