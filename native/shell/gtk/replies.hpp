// The reply path of the Linux backend: from the core's answer to one call,
// on any thread, back to the document that made it, as a user message to the
// view's page in the web process (see channel_protocol.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/platform_window.hpp"

namespace ulmok::shell::gtk {

// Where one call came from: its document and its id there.
struct CallAddress {
  std::uint64_t token = 0;
  std::uint64_t id = 0;
};

// The replies of one view. Replies given in one turn of the UI loop leave
// together: the first of a turn at once, in a message of its own, so a lone
// call waits for nothing; the others in one message at the start of the next
// turn. Each message wakes the engine's IPC threads and the page once, so a
// burst of concurrent calls costs both processes less than a message a reply
// (README, figures: tests/e2e/bench_bridge.py).
class ReplyBatch {
 public:
  explicit ReplyBatch(WebKitWebView* view) : view_(view) {}
  ReplyBatch(const ReplyBatch&) = delete;
  ReplyBatch& operator=(const ReplyBatch&) = delete;
  ~ReplyBatch();  // what is still queued is for a page that is closing

  void answer(CallAddress call, const Outcome& outcome) { queue(Reply{call, replyText(outcome)}); }
  // The call was dropped: the page may forget it (it is never settled).
  void forget(CallAddress call) { queue(Reply{call, {}}); }

 private:
  struct Reply {
    CallAddress call;
    std::string text;  // empty for a dropped call
  };
  void queue(Reply reply);
  static gboolean flush(gpointer self);
  void send(std::vector<Reply> replies);

  WebKitWebView* view_;  // outlives the batch
  std::vector<Reply> queued_;
  guint source_ = 0;  // the turn's flush, while replies are being held
};

// A responder for one call. Its reply leaves through `batch`; when the batch
// is gone, so is the page, and the reply goes nowhere. A dropped call is
// never answered, but the page is told to stop waiting.
Responder makeResponder(const Platform& platform, std::weak_ptr<ReplyBatch> batch, CallAddress call);

}  // namespace ulmok::shell::gtk
