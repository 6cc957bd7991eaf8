// Turning the local asset origin's answer into WebKitGTK's response to a
// custom-scheme request.
#pragma once

#include <webkit2/webkit2.h>

#include "content/asset_response.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace ulmok::shell::gtk {

// Every header of `response`, Content-Type included: a page's fetch() sees
// only the headers set here, not the content type given on its own.
SoupMessageHeaders* schemeResponseHeaders(const content::AssetResponse& response);

// A response with the status, its reason phrase, the content type, the
// headers and the body (moved out of `response`).
GObjectPtr<WebKitURISchemeResponse> makeSchemeResponse(content::AssetResponse response);

}  // namespace ulmok::shell::gtk
