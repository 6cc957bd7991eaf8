// The registered services, by name, in registration order.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/service.hpp"

namespace ulmok::shell {

class ServiceRegistry {
 public:
  // A second service with the same name is an error.
  Result<void> add(std::unique_ptr<Service> service);
  Service* find(std::string_view name) const;
  const std::vector<std::unique_ptr<Service>>& all() const { return services_; }

 private:
  std::vector<std::unique_ptr<Service>> services_;
};

}  // namespace ulmok::shell
