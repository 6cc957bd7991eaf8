// The shell's application: the builder the application configures, and the
// built application that a platform backend runs.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/asset_response.hpp"
#include "shell/bridge.hpp"
#include "shell/context.hpp"
#include "shell/events.hpp"
#include "shell/platform_window.hpp"
#include "shell/registry.hpp"
#include "shell/resources.hpp"
#include "shell/group.hpp"
#include "shell/worker_pool.hpp"

namespace ulmok::shell {

class App;

// A platform's event loop, windows and web views.
// Ends the process unless called on its main thread, the only one a
// toolkit's loop may run on (App::run checks it).
void requireMainThread();

class Backend {
 public:
  virtual ~Backend() = default;
  // Runs the event loop on the calling thread, which must be the process's
  // main thread (anything else is refused fatally), until the last window
  // has closed; returns the process's exit status.
  virtual int run(App& app) = 0;
};

// Defined by the backend library linked into the program.
std::unique_ptr<Backend> createPlatformBackend();

class App final : public GroupHost {
 public:
  App(ApplicationContext context, CommandTable commands, std::vector<std::unique_ptr<Group>> groups);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App() override;

  const ApplicationContext& context() const override { return context_; }
  WorkerPool& pool() override { return pool_; }
  Platform& platform() override { return platform_; }
  EventBus& events() override { return events_; }
  ResourceTable& resources() override { return resources_; }
  const Bridge& bridge() const { return *bridge_; }
  const GroupRegistry& groups() const { return groups_; }
  // The per-run key pages must send with every call: handed only to page
  // scripts and in-process tools, never logged.
  const std::string& invocationKey() const { return invocationKey_; }

  // The scripts every page of a webview gets, in order: the bridge with the
  // backend's transport (a script expression evaluating to a function that
  // posts a message text and returns a promise of the reply), then the
  // groups' scripts.
  std::vector<PageScript> pageScripts(std::string_view transport, std::string_view windowLabel,
                                      std::string_view webviewLabel) const;

  // The answer to one request (its HTTP method and URL) on the local asset
  // origin, for a view whose window origin is `windowOrigin`.
  content::AssetResponse serveAsset(std::string_view method, std::string_view requestUrl,
                                    std::string_view windowOrigin) const;

  // The origin a view's asset responses allow, from its start address.
  std::string windowOriginFor(const config::WindowDefinition& window) const;
  // Where a window's view starts, and its origin as above; `replacement`,
  // from a program that drives the application in tests, replaces the
  // window's start address.
  struct WindowStart {
    std::string uri;
    std::string origin;
  };
  WindowStart startOf(const config::WindowDefinition& window, const std::optional<std::string>& replacement) const;

  int run();
  int run(Backend& backend);

 private:
  friend class Builder;
  Result<void> initializeGroups();

  ApplicationContext context_;
  std::string invocationKey_;
  Platform platform_;
  EventBus events_{platform_};
  ResourceTable resources_;
  GroupRegistry groups_;
  WorkerPool pool_;
  std::unique_ptr<Bridge> bridge_;
};

class Builder {
 public:
  Builder();
  Builder& addGroup(std::unique_ptr<Group> group);
  Builder& setCommandTable(CommandTable table);
  // Registers the built-in command groups after the application's groups,
  // initialises every group with its plugin-settings entry and returns
  // the application, or the reason it could not be built.
  Result<std::unique_ptr<App>> build(ApplicationContext context);

 private:
  std::vector<std::unique_ptr<Group>> groups_;
  CommandTable commands_;
};

// A fresh per-run invocation key from the operating system's random source.
std::string generateInvocationKey();

}  // namespace ulmok::shell
