// The reply path of the Linux backend: from the core's answer to one call,
// on any thread, back to the page that made it.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/responder.hpp"

namespace ulmok::shell::gtk {

// Replies that must never be answered (calls the bridge dropped). WebKit
// answers a reply by itself when its last reference goes, so they are kept
// until the view is gone.
class ReplyPark {
 public:
  ReplyPark() = default;
  ReplyPark(const ReplyPark&) = delete;
  ReplyPark& operator=(const ReplyPark&) = delete;
  ~ReplyPark();
  void keep(WebKitScriptMessageReply* reply);

 private:
  std::vector<WebKitScriptMessageReply*> replies_;
};

// One call's reply, answered on the UI thread only.
class PendingReply;

// Replies given on the UI thread leave together, once per turn of the loop:
// the first of a turn at once, the others at the start of the next turn. The
// engine wakes its IPC thread for every reply it is handed, and that wake-up
// costs more than answering a small command; handed a burst of replies at
// once, it mostly finds the thread awake. Measured when it came in: the
// wake-ups took 34 % of the UI thread under concurrent calls, and concurrent
// `greet` went from about 37,600 to about 70,000 calls/s with the batch and
// a leaner page side (tests/e2e/bench_bridge.py, 10,000 calls, concurrent).
class ReplyBatch {
 public:
  ReplyBatch() = default;
  ReplyBatch(const ReplyBatch&) = delete;
  ReplyBatch& operator=(const ReplyBatch&) = delete;
  ~ReplyBatch();  // sends what is still queued

  void answer(std::shared_ptr<PendingReply> reply, Outcome outcome);

 private:
  static gboolean flush(gpointer self);
  void send();

  std::vector<std::pair<std::shared_ptr<PendingReply>, Outcome>> queued_;
  guint source_ = 0;  // the turn's flush, while replies are being held
};

// A responder for the message that `reply` answers. Replies given on the UI
// thread go through `batch` while it lives; a call left unanswered by every
// owner is parked in `park`, never answered.
Responder makeResponder(WebKitScriptMessageReply* reply, std::weak_ptr<ReplyPark> park,
                        std::weak_ptr<ReplyBatch> batch);

}  // namespace ulmok::shell::gtk
