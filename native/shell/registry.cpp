#include "shell/registry.hpp"

#include "support/text.hpp"

namespace ulmok::shell {

Result<void> ServiceRegistry::add(std::unique_ptr<Service> service) {
  if (find(service->name()) != nullptr) {
    return makeError(concat({"a service named ", service->name(), " is already registered"}));
  }
  services_.push_back(std::move(service));
  return {};
}

Service* ServiceRegistry::find(std::string_view name) const {
  for (const auto& s : services_) {
    if (s->name() == name) return s.get();
  }
  return nullptr;
}

}  // namespace ulmok::shell
