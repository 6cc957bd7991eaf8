// Work handed to the UI thread from any thread: a queue drained by a hidden
// message-only window, woken with one posted message per batch.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "shell/win32/handles.hpp"
#include "support/result.hpp"

namespace ulmok::shell::win32 {

class UiThread {
 public:
  // Must be called on the thread that runs the message loop.
  static Result<std::shared_ptr<UiThread>> create();
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Runs `task` on the UI thread, in posting order. Once the queue is closed
  // tasks are dropped: whatever a task holds must be safe to release on the
  // posting thread.
  void post(std::function<void()> task);
  bool isCurrent() const { return GetCurrentThreadId() == threadId_; }

  // Drops the queued tasks and refuses new ones; UI thread only.
  void close();

 private:
  UiThread() = default;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void drain();

  DWORD threadId_ = 0;
  UniqueWindow window_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wakePending_ = false;
  bool closed_ = false;
};

}  // namespace ulmok::shell::win32
