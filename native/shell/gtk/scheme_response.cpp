/*
 * Builds WebKitGTK's answer to a custom-scheme request: the asset's body becomes an in-memory
 * stream, and the status, content type and headers are set on the response made around it. The
 * asset response is taken by value, so a caller that moves it in hands the body over without a
 * copy.
 */
#include "shell/gtk/scheme_response.hpp"

#include <utility>

namespace ulmok::shell::gtk {

SoupMessageHeaders* schemeResponseHeaders(const content::AssetResponse& response) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    // Append keeps repeated names as separate headers, where a replace would leave the last one
    // alone.
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  return headers;
}

GObjectPtr<WebKitURISchemeResponse> makeSchemeResponse(content::AssetResponse response) {
  // The body moves into the stream's bytes without a copy.
  auto* body = new Bytes(std::move(response.body));
  // The free function deletes the whole Bytes object, not the pointer to its data, once the last
  // reference to the GBytes is gone.
  const GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<Bytes*>(data); }, body));
  const auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto answer = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));

  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                        soup_status_get_phrase(static_cast<guint>(response.status)));
  webkit_uri_scheme_response_set_content_type(answer.get(), response.contentType.c_str());
  // The response takes ownership of the headers.
  webkit_uri_scheme_response_set_http_headers(answer.get(), schemeResponseHeaders(response));
  return answer;
}

}  // namespace ulmok::shell::gtk
