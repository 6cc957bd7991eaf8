#include "shell/gtk/replies.hpp"

#include <string>

#include "shell/gtk/ui_thread.hpp"

namespace ulmok::shell::gtk {
namespace {

// "{"ok": bool, "value": …}", the text the bridge script reads a reply from.
std::string replyText(const Outcome& outcome) {
  std::string text = outcome.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":";
  // Replies are built from arbitrary command results: never let a bad UTF-8
  // sequence throw on the UI thread.
  text += outcome.value.dump(-1, ' ', false, Json::error_handler_t::replace);
  text += '}';
  return text;
}

}  // namespace

// One call's reply, owned jointly by its responder's sink and whatever task
// carries the outcome to the UI thread; it only ever lives and dies there.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, std::weak_ptr<ReplyPark> park)
      : reply_(webkit_script_message_reply_ref(reply)), park_(std::move(park)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  ~PendingReply() {
    // Unanswered at the end means the bridge dropped the call: it must stay
    // unanswered, so the reply is parked rather than released.
    if (!answered_) {
      if (auto park = park_.lock()) park->keep(std::exchange(reply_, nullptr));
    }
    if (reply_ != nullptr) webkit_script_message_reply_unref(reply_);
  }

  void answer(const Outcome& outcome) {
    if (answered_) return;
    answered_ = true;
    // The reply's text travels as the reply's error message: WebKit passes
    // that string through as it is, while a returned value would first be
    // made a script value here and serialised, which costs more than all of
    // the bridge's own work. The transport turns it back into the reply.
    webkit_script_message_reply_return_error_message(reply_, replyText(outcome).c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  std::weak_ptr<ReplyPark> park_;
  bool answered_ = false;
};

// --- ReplyPark --------------------------------------------------------------

ReplyPark::~ReplyPark() {
  for (auto* reply : replies_) webkit_script_message_reply_unref(reply);
}

void ReplyPark::keep(WebKitScriptMessageReply* reply) { replies_.push_back(reply); }

// --- ReplyBatch -------------------------------------------------------------

ReplyBatch::~ReplyBatch() {
  if (source_ != 0) g_source_remove(source_);
  send();
}

void ReplyBatch::answer(std::shared_ptr<PendingReply> reply, Outcome outcome) {
  if (source_ != 0) {
    queued_.emplace_back(std::move(reply), std::move(outcome));
    return;
  }
  // The first reply of a turn goes at once, so a lone call waits for nothing;
  // the ones that follow in the same turn wait for the next.
  reply->answer(outcome);
  source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &ReplyBatch::flush, this, nullptr);
}

gboolean ReplyBatch::flush(gpointer self) {
  auto* batch = static_cast<ReplyBatch*>(self);
  batch->source_ = 0;
  batch->send();
  return G_SOURCE_REMOVE;
}

void ReplyBatch::send() {
  auto queued = std::move(queued_);
  queued_.clear();
  for (auto& [reply, outcome] : queued) reply->answer(outcome);
}

// --- Responder --------------------------------------------------------------

Responder makeResponder(WebKitScriptMessageReply* reply, std::weak_ptr<ReplyPark> park,
                        std::weak_ptr<ReplyBatch> batch) {
  // The last owner may be a worker thread; the reply is WebKit's and is only
  // touched on the UI thread.
  std::shared_ptr<PendingReply> pending(new PendingReply(reply, std::move(park)), [](PendingReply* unused) {
    if (isUiThread()) {
      delete unused;
      return;
    }
    runOnUiThread([unused] { delete unused; });
  });
  return Responder([pending = std::move(pending), batch = std::move(batch)](Outcome outcome) {
    // Synchronous commands answer right here, on the UI thread. A call may
    // outlive its window: the batch is then gone and the reply leaves on its
    // own.
    if (isUiThread()) {
      if (auto replies = batch.lock()) {
        replies->answer(pending, std::move(outcome));
      } else {
        pending->answer(outcome);
      }
      return;
    }
    runOnUiThread([pending, outcome = std::move(outcome)] { pending->answer(outcome); });
  });
}

}  // namespace ulmok::shell::gtk
