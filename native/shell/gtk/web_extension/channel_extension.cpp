// The web process end of the page-to-native channel, loaded by WebKitGTK into
// every web process of the program's web contexts.
//
// Only the top frame's document gets the channel, in its main world, when its
// window object is cleared (before any of its scripts runs): frames have
// nothing to find. That is also when the document's own URL is taken, once,
// and kept with that document's end of the channel: every call it sends is
// stamped with it. Nothing the page can change, and no navigation the frame
// has begun since, can alter the stamp, so the UI process judges a call by
// the document that sent it. Replies come back as user messages by call id.
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "kChannelScript.hpp"
#include "shell/gtk/channel_protocol.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace ulmok::shell::gtk::channel {
namespace {

std::string gChannelProperty;

// The channel of one page (one view): its top document's URL and its calls
// that wait for a reply. A call the bridge drops is forgotten when the UI
// process says so; one left unanswered waits until the document goes.
class PageChannel {
 public:
  explicit PageChannel(WebKitWebPage* page) : page_(page) {}

  // A new top document: the calls of the one before can no longer be
  // answered (back-forward caching is off in every view, so it never returns).
  void install(WebKitFrame* frame, WebKitScriptWorld* world, const std::shared_ptr<PageChannel>& self);

  void send(std::uint64_t document, JSCValue* text, JSCValue* resolve);
  void receive(GVariant* replies);

 private:
  WebKitWebPage* page_;  // owns this channel
  std::uint64_t token_ = 0;
  std::string url_;  // the top document's, as it was created
  std::uint64_t nextId_ = 1;
  GObjectPtr<JSCValue> settled_;
  std::unordered_map<std::uint64_t, GObjectPtr<JSCValue>> waiting_;
};

// What the native function of a document holds: its channel, which it may
// outlive, and which document it was made for. A document that has been
// replaced may still hold and call it.
struct DocumentRef {
  std::weak_ptr<PageChannel> channel;
  std::uint64_t token;
};

void deleteDocumentRef(gpointer ref) { delete static_cast<DocumentRef*>(ref); }

// A token unique to one document of one web process: replies travel to the
// view's current page, which may be another process's by then.
std::uint64_t newToken() { return (static_cast<std::uint64_t>(g_random_int()) << 32) | g_random_int(); }

void onSend(JSCValue* text, JSCValue* resolve, gpointer data) {
  const auto* ref = static_cast<DocumentRef*>(data);
  if (auto channel = ref->channel.lock()) channel->send(ref->token, text, resolve);
}

// The URL of the document a fresh window object belongs to. None of the
// document's scripts has run yet, so what answers is the engine's own getter;
// unlike the frame's URI, it is not the address of a navigation that has
// begun but not committed.
std::string documentUrl(JSCContext* context) {
  const auto url = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context, "document.URL", -1));
  if (!jsc_value_is_string(url.get())) {
    jsc_context_clear_exception(context);
    return {};
  }
  return textOf(GChars(jsc_value_to_string(url.get())));
}

void PageChannel::install(WebKitFrame* frame, WebKitScriptWorld* world, const std::shared_ptr<PageChannel>& self) {
  waiting_.clear();
  settled_.reset();
  token_ = newToken();
  nextId_ = 1;

  const auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  url_ = documentUrl(context.get());
  const auto setup = GObjectPtr<JSCValue>::adopt(
      jsc_context_evaluate(context.get(), kChannelScript.data(), static_cast<gssize>(kChannelScript.size())));
  if (!jsc_value_is_function(setup.get())) {
    std::fprintf(stderr, "ulmok: the page channel could not be set up\n");
    jsc_context_clear_exception(context.get());
    return;
  }
  const auto send = GObjectPtr<JSCValue>::adopt(jsc_value_new_function(context.get(), "send", G_CALLBACK(onSend),
                                                                       new DocumentRef{self, token_}, deleteDocumentRef,
                                                                       G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  settled_ = GObjectPtr<JSCValue>::adopt(jsc_value_function_call(setup.get(), G_TYPE_STRING, gChannelProperty.c_str(),
                                                                 JSC_TYPE_VALUE, send.get(), G_TYPE_NONE));
  if (JSCException* exception = jsc_context_get_exception(context.get())) {
    std::fprintf(stderr, "ulmok: the page channel could not be installed: %s\n", jsc_exception_get_message(exception));
    jsc_context_clear_exception(context.get());
    settled_.reset();
  }
}

void PageChannel::send(std::uint64_t document, JSCValue* text, JSCValue* resolve) {
  // Only the current top document's function carries its token.
  const bool fromTop = document == token_;

  GVariant* message = nullptr;
  if (jsc_value_is_string(text)) {
    const GBytesPtr bytes(jsc_value_to_string_as_bytes(text));
    message = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE);
  }
  const std::uint64_t id = nextId_++;
  GVariant* parameters =
      g_variant_new("(ttbsm@ay)", token_, id, fromTop ? TRUE : FALSE, fromTop ? url_.c_str() : "", message);
  webkit_web_page_send_message_to_view(page_, webkit_user_message_new(kCallMessage, parameters), nullptr, nullptr,
                                       nullptr);
  // Calls from elsewhere are never answered.
  if (fromTop) waiting_.emplace(id, GObjectPtr<JSCValue>::ref(resolve));
}

void PageChannel::receive(GVariant* replies) {
  GVariantIter iter;
  g_variant_iter_init(&iter, replies);
  std::uint64_t token = 0;
  std::uint64_t id = 0;
  GVariant* text = nullptr;
  bool resolved = false;
  while (g_variant_iter_next(&iter, "(tt@ay)", &token, &id, &text)) {
    const GVariantPtr owned(text);
    if (token != token_) continue;  // for a document that is gone
    const auto found = waiting_.find(id);
    if (found == waiting_.end()) continue;
    const GObjectPtr<JSCValue> resolve = std::move(found->second);
    waiting_.erase(found);
    // No text: the bridge dropped the call, which stays unanswered.
    if (g_variant_n_children(text) == 0) continue;
    const GBytesPtr bytes(g_variant_get_data_as_bytes(text));
    const auto reply =
        GObjectPtr<JSCValue>::adopt(jsc_value_new_string_from_bytes(jsc_value_get_context(resolve.get()), bytes.get()));
    GObjectPtr<JSCValue>::adopt(jsc_value_function_call(resolve.get(), JSC_TYPE_VALUE, reply.get(), G_TYPE_NONE));
    resolved = true;
  }
  if (resolved && settled_) GObjectPtr<JSCValue>::adopt(jsc_value_function_call(settled_.get(), G_TYPE_NONE));
}

constexpr const char* kChannelKey = "ulmok-page-channel";

std::shared_ptr<PageChannel> channelOf(WebKitWebPage* page) {
  auto* channel = static_cast<std::shared_ptr<PageChannel>*>(g_object_get_data(G_OBJECT(page), kChannelKey));
  return channel != nullptr ? *channel : nullptr;
}

gboolean onUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kRepliesMessage) != 0) return FALSE;
  GVariant* replies = webkit_user_message_get_parameters(message);
  if (replies == nullptr || !g_variant_is_of_type(replies, G_VARIANT_TYPE(kRepliesFormat))) return TRUE;
  if (auto channel = channelOf(page)) channel->receive(replies);
  return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_object_set_data_full(G_OBJECT(page), kChannelKey, new std::shared_ptr<PageChannel>(new PageChannel(page)),
                         [](gpointer channel) { delete static_cast<std::shared_ptr<PageChannel>*>(channel); });
  g_signal_connect(page, "user-message-received", G_CALLBACK(onUserMessage), nullptr);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  if (auto channel = channelOf(page)) channel->install(frame, world, channel);
}

}  // namespace
}  // namespace ulmok::shell::gtk::channel

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  using namespace ulmok::shell::gtk::channel;
  auto* init = const_cast<GVariant*>(data);
  guint32 version = 0;
  const gchar* property = nullptr;
  if (init == nullptr || !g_variant_is_of_type(init, G_VARIANT_TYPE(kInitFormat))) {
    std::fprintf(stderr, "ulmok: the web extension was loaded without its initialization data\n");
    return;
  }
  g_variant_get(init, "(u&s)", &version, &property);
  if (version != kProtocolVersion) {
    std::fprintf(stderr, "ulmok: the web extension speaks version %u of the page channel, the program %u\n",
                 kProtocolVersion, version);
    return;
  }
  gChannelProperty = property;
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                   nullptr);
}
