// The real shell application, built with the compiled settings and access
// list, for driving the built-in command groups through its bridge.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "access/access_list.hpp"
#include "app/lib/product.hpp"
#include "config/compiled.hpp"
#include "shell/app.hpp"

namespace ulmok::shell::test_support {

class BuiltinBridge {
 public:
  // `adjust` may change the context before the application is built.
  explicit BuiltinBridge(const std::function<void(ApplicationContext&)>& adjust = {}) {
    auto settings = config::compiledSettings();
    auto identity = config::compiledIdentity();
    auto list = access::expandCapability(app::applicationCapability(), app::buildManifests());
    if (!settings || !identity || !list) {
      ADD_FAILURE() << "the compiled configuration does not build";
      return;
    }
    ApplicationContext context{
        std::move(*settings),           std::move(*identity),
        app::buildManifests(),          std::make_unique<access::AccessAuthority>(std::move(*list)),
        content::AssetStore(kNoAssets), content::defaultWindowIcon()};
    if (adjust) adjust(context);
    auto built = Builder().build(std::move(context));
    if (!built) {
      ADD_FAILURE() << built.error();
      return;
    }
    app_ = std::move(*built);
  }

  // One call from a local page of the window "main"; the outcome it gets.
  Outcome call(const std::string& key, Json args) const { return send(ownPage(), key, std::move(args)); }
  Outcome call(const std::string& key, Bytes bytes) const { return send(ownPage(), key, std::move(bytes)); }
  // The same from another caller.
  Outcome callFrom(const CallerInfo& caller, const std::string& key, Json args) const {
    return send(caller, key, std::move(args));
  }

  App& app() const { return *app_; }

 private:
  static CallerInfo ownPage() { return CallerInfo{localAssetOrigin(false) + "/", "main", "main"}; }

  Outcome send(const CallerInfo& caller, const std::string& key, Payload payload) const {
    if (!app_) return Outcome{false, "no application"};
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto answer = promise->get_future();
    app_->bridge().handle(InvokeMessage{key, std::move(payload), app_->invocationKey()}, caller,
                          Responder([promise](Outcome outcome) { promise->set_value(std::move(outcome)); }));
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return Outcome{false, "no answer"};
    return answer.get();
  }

  static constexpr content::AssetTable kNoAssets{};
  std::unique_ptr<App> app_;
};

}  // namespace ulmok::shell::test_support
