// One admitted page call as a command handler sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "access/authority.hpp"
#include "shell/responder.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace ulmok::shell {

// Where a call comes from, as the backend reports it.
struct CallerInfo {
  std::string url;  // the URL of the document that sent the call
  std::string windowLabel;
  std::string webviewLabel;
  // Whether that document is the view's top document. Frames have no
  // channel to native code: a call from one is dropped unanswered.
  bool topFrame = true;
  // The URL of the document the view last committed, as the backend tracked
  // it from the engine's commit events (not the address of a navigation that
  // has only begun). A call is local only when this is local too.
  std::optional<std::string> committedUrl{};
};

class Call {
 public:
  Call(std::string key, std::string command, Payload payload, CallerInfo caller, access::CallOrigin origin,
       access::GrantRefs grants, const access::AccessAuthority& authority, Responder responder)
      : key_(std::move(key)),
        command_(std::move(command)),
        payload_(std::move(payload)),
        caller_(std::move(caller)),
        origin_(std::move(origin)),
        grants_(std::move(grants)),
        authority_(&authority),
        responder_(std::move(responder)) {}

  // The command key exactly as the page sent it.
  const std::string& key() const { return key_; }
  // The command's own name: the part after "|" of a plugin key, else the key.
  const std::string& command() const { return command_; }
  const Payload& payload() const { return payload_; }
  const CallerInfo& caller() const { return caller_; }
  const access::CallOrigin& origin() const { return origin_; }
  // The grants that admitted the call (none for calls not subject to the
  // list); they point into the authority, which outlives every call.
  const access::GrantRefs& grants() const { return grants_; }
  const access::AccessAuthority& authority() const { return *authority_; }

  const Responder& responder() const { return responder_; }
  bool resolve(Json value) const { return responder_.resolve(std::move(value)); }
  bool reject(std::string message) const { return responder_.reject(std::move(message)); }
  bool reject(const Error& error) const { return responder_.reject(error.message); }
  // Resolves with the value or rejects with the error's text.
  template <class T>
  bool settle(Result<T> result) const {
    if (!result) return reject(result.failure());
    if constexpr (std::is_void_v<T>) {
      return resolve(nullptr);
    } else {
      return resolve(Json(std::move(*result)));
    }
  }

 private:
  std::string key_;
  std::string command_;
  Payload payload_;
  CallerInfo caller_;
  access::CallOrigin origin_;
  access::GrantRefs grants_;
  const access::AccessAuthority* authority_;
  Responder responder_;
};

// Runs `handler`, turning anything it throws into the call's rejection.
template <class F>
void rejectOnThrow(const Call& call, F&& handler) noexcept {
  rejectOnThrow(call.responder(), std::forward<F>(handler));
}

}  // namespace ulmok::shell
