// One admitted page call as a command handler sees it.
#pragma once

#include <string>
#include <string_view>

#include "access/authority.hpp"
#include "shell/responder.hpp"
#include "support/json.hpp"

namespace ulmok::shell {

// Where a call comes from, as the backend reports it.
struct CallerInfo {
  std::string url;  // the calling page's URL
  std::string windowLabel;
  std::string webviewLabel;
};

class Call {
 public:
  Call(std::string key, std::string command, Payload payload, CallerInfo caller,
       access::CallOrigin origin, access::GrantRefs grants,
       const access::AccessAuthority& authority, Responder responder)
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

}  // namespace ulmok::shell
