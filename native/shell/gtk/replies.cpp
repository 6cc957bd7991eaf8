#include "shell/gtk/replies.hpp"

#include <utility>

#include "shell/gtk/channel_protocol.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace ulmok::shell::gtk {
namespace {

// The text as a byte string, without a copy.
GVariant* byteString(std::string text) {
  auto* owned = new std::string(std::move(text));
  const GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
  return g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE);
}

}  // namespace

ReplyBatch::~ReplyBatch() {
  if (source_ != 0) g_source_remove(source_);
}

void ReplyBatch::queue(Reply reply) {
  if (source_ != 0) {
    queued_.push_back(std::move(reply));
    return;
  }
  std::vector<Reply> now;
  now.push_back(std::move(reply));
  send(std::move(now));
  source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &ReplyBatch::flush, this, nullptr);
}

gboolean ReplyBatch::flush(gpointer self) {
  auto* batch = static_cast<ReplyBatch*>(self);
  batch->source_ = 0;
  if (!batch->queued_.empty()) batch->send(std::exchange(batch->queued_, {}));
  return G_SOURCE_REMOVE;
}

void ReplyBatch::send(std::vector<Reply> replies) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE(channel::kRepliesFormat));
  for (auto& reply : replies) {
    g_variant_builder_add(&list, "(tt@ay)", static_cast<guint64>(reply.call.token), static_cast<guint64>(reply.call.id),
                          byteString(std::move(reply.text)));
  }
  webkit_web_view_send_message_to_page(view_,
                                       webkit_user_message_new(channel::kRepliesMessage, g_variant_builder_end(&list)),
                                       nullptr, nullptr, nullptr);
}

Responder makeResponder(const Platform& platform, std::weak_ptr<ReplyBatch> batch, CallAddress call) {
  return platform.responderOnUiThread(
      [batch, call](const Outcome& outcome) {
        if (auto replies = batch.lock()) replies->answer(call, outcome);
      },
      [batch, call] {
        if (auto replies = batch.lock()) replies->forget(call);
      });
}

}  // namespace ulmok::shell::gtk
