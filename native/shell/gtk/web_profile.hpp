// The web context of the Linux backend's views, with its website data, and
// the local asset scheme it serves.
#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "config/settings.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/page_requests.hpp"
#include "support/result.hpp"

namespace ulmok::shell::gtk {

// A web context with its website data: persistent under the per-user data and
// cache folders named by the application's identifier, or ephemeral. It
// serves the local asset scheme of every view created in it.
class WebProfile {
 public:
  static Result<std::unique_ptr<WebProfile>> create(const App& app, const config::WindowDefinition& window);
  WebProfile(const WebProfile&) = delete;
  WebProfile& operator=(const WebProfile&) = delete;

  WebKitWebContext* context() const { return context_.get(); }
  PermissionFile& permissions() { return *permissions_; }

 private:
  WebProfile() = default;
  GObjectPtr<WebKitWebContext> context_;
  std::unique_ptr<PermissionFile> permissions_;
};

// The window origin the asset responses to `view`'s requests allow (its
// Access-Control-Allow-Origin); "null" until set.
void setWindowOrigin(WebKitWebView* view, const std::string& origin);

}  // namespace ulmok::shell::gtk
