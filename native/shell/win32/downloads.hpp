// Downloads that pages start, on the Windows backend.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/win32/handles.hpp"
#include "shell/win32/ui_thread.hpp"
#include "shell/win32/webview_abi.hpp"

namespace ulmok::shell::win32 {

// What the user sees of downloads: the system's save dialog, the progress on
// the window's taskbar button and a message. Tests put in one of their own.
class DownloadUi {
 public:
  virtual ~DownloadUi() = default;
  // The file to save to, or nothing when the user cancels: modal to
  // `window`, opening in `folder` (when not empty) with `name`; replacing an
  // existing file is confirmed in it.
  virtual std::optional<std::string> askWhereToSave(HWND window, const std::string& folder,
                                                    const std::string& name) = 0;
  // The downloads of `window` together: `received` of `total` bytes; a
  // negative total while one of them has no known size, 0 when none runs.
  virtual void showProgress(HWND window, std::int64_t received, std::int64_t total) = 0;
  virtual void report(HWND window, const std::string& text) = 0;
};

// The system's own, for the program's windows.
DownloadUi& systemDownloadUi();

// Handles the downloads that the pages of one view start, as the Linux
// backend does: the user chooses the file (the engine shows nothing of its
// own), in a dialog that opens in the Download folder with the page's name
// made plain (shell/downloads.hpp); the progress is shown; a failure is
// reported; while one dialog is open, further downloads are refused. The
// dialog never runs inside the engine's event: the handler takes the
// event's deferral and asks from a task posted to the UI thread, and the
// engine writes nothing where the user did not choose.
class DownloadHandler {
 public:
  // Null when the engine has no download events (an old runtime): its own
  // download interface stays.
  static std::unique_ptr<DownloadHandler> install(ICoreWebView2* view, HWND window, std::shared_ptr<UiThread> ui,
                                                  DownloadUi& user);
  ~DownloadHandler();
  DownloadHandler(const DownloadHandler&) = delete;
  DownloadHandler& operator=(const DownloadHandler&) = delete;

 private:
  struct Running;

  DownloadHandler(ComPtr<ICoreWebView2_4> view, HWND window, std::shared_ptr<UiThread> ui, DownloadUi& user);
  HRESULT starting(ICoreWebView2DownloadStartingEventArgs* args);
  // Asks the user, from a task of the UI thread, and sets the event's answer.
  static void answer(const std::weak_ptr<DownloadHandler*>& alive, ICoreWebView2DownloadStartingEventArgs* args,
                     const std::string& name);
  void watch(ComPtr<ICoreWebView2DownloadOperation> operation, std::string name);
  void stateChanged(ICoreWebView2DownloadOperation* operation);
  void showProgress();

  ComPtr<ICoreWebView2_4> view_;
  HWND window_;
  std::shared_ptr<UiThread> ui_;
  DownloadUi& user_;
  EventRegistrationToken token_{};
  std::vector<std::unique_ptr<Running>> running_;
  // Held only here: engine callbacks and posted tasks that outlive the
  // handler find it gone.
  std::shared_ptr<DownloadHandler*> alive_ = std::make_shared<DownloadHandler*>(this);
};

}  // namespace ulmok::shell::win32
