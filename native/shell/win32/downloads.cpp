#include "shell/win32/downloads.hpp"

#include <shobjidl.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "shell/downloads.hpp"
#include "shell/win32/com_object.hpp"
#include "support/path_text.hpp"
#include "support/wide_text.hpp"

namespace ulmok::shell::win32 {
namespace {

// A save dialog is open: pages get one at a time.
bool gAsking = false;

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

const char* interruptText(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  if (reason >= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED &&
      reason < COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED) {
    return "the file could not be written";
  }
  if (reason >= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED &&
      reason < COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FAILED) {
    return "the connection failed";
  }
  if (reason >= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FAILED &&
      reason < COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED) {
    return "the server did not send the file";
  }
  return "it was interrupted";
}

class SystemDownloadUi final : public DownloadUi {
 public:
  std::optional<std::string> askWhereToSave(HWND window, const std::string& folder, const std::string& name) override {
    ComPtr<IFileSaveDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                dialog.putVoid()))) {
      return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
    ComPtr<IShellItem> start;
    if (!folder.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(widen(folder).c_str(), nullptr, IID_IShellItem, start.putVoid()))) {
      dialog->SetFolder(start.get());
    }
    dialog->SetFileName(widen(name).c_str());
    // Cancelled: HRESULT_FROM_WIN32(ERROR_CANCELLED).
    ComPtr<IShellItem> chosen;
    LPWSTR path = nullptr;
    if (FAILED(dialog->Show(window)) || FAILED(dialog->GetResult(chosen.put())) ||
        FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      return std::nullopt;
    }
    std::string result = narrow(path);
    CoTaskMemFree(path);
    return result;
  }

  void showProgress(HWND window, std::int64_t received, std::int64_t total) override {
    if (!taskbar_ && (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                              taskbar_.putVoid())) ||
                      FAILED(taskbar_->HrInit()))) {
      taskbar_.reset();
      return;
    }
    if (total > 0) {
      taskbar_->SetProgressState(window, TBPF_NORMAL);
      taskbar_->SetProgressValue(window, static_cast<ULONGLONG>(received), static_cast<ULONGLONG>(total));
    } else {
      taskbar_->SetProgressState(window, total < 0 ? TBPF_INDETERMINATE : TBPF_NOPROGRESS);
    }
  }

  void report(HWND window, const std::string& text) override {
    MessageBoxW(window, widen(text).c_str(), L"Download failed", MB_OK | MB_ICONERROR);
  }

 private:
  ComPtr<ITaskbarList3> taskbar_;
};

}  // namespace

DownloadUi& systemDownloadUi() {
  static SystemDownloadUi* ui = new SystemDownloadUi();  // lives as long as the process
  return *ui;
}

// A download the user chose to save, while it runs.
struct DownloadHandler::Running {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  std::string name;
  EventRegistrationToken bytes{};
  EventRegistrationToken state{};

  void forget() {
    operation->remove_BytesReceivedChanged(bytes);
    operation->remove_StateChanged(state);
  }
};

std::unique_ptr<DownloadHandler> DownloadHandler::install(ICoreWebView2* view, HWND window,
                                                          std::shared_ptr<UiThread> ui, DownloadUi& user) {
  auto view4 = ComPtr<ICoreWebView2>(view).as<ICoreWebView2_4>();
  if (!view4) {
    std::fprintf(stderr, "ulmok: the web view runtime has no ICoreWebView2_4; downloads stay the engine's own\n");
    return nullptr;
  }
  std::unique_ptr<DownloadHandler> handler(new DownloadHandler(std::move(view4), window, std::move(ui), user));
  std::weak_ptr<DownloadHandler*> alive = handler->alive_;
  auto starting = makeHandler<ICoreWebView2DownloadStartingEventHandler>(
      [alive](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
        auto self = alive.lock();
        return self ? (*self)->starting(args) : S_OK;
      });
  if (FAILED(handler->view_->add_DownloadStarting(starting.get(), &handler->token_))) return nullptr;
  return handler;
}

DownloadHandler::DownloadHandler(ComPtr<ICoreWebView2_4> view, HWND window, std::shared_ptr<UiThread> ui,
                                 DownloadUi& user)
    : view_(std::move(view)), window_(window), ui_(std::move(ui)), user_(user) {}

DownloadHandler::~DownloadHandler() {
  view_->remove_DownloadStarting(token_);
  for (auto& running : running_) running->forget();
  if (!running_.empty()) user_.showProgress(window_, 0, 0);
}

HRESULT DownloadHandler::starting(ICoreWebView2DownloadStartingEventArgs* args) {
  // The engine's own interface never shows.
  args->put_Handled(TRUE);
  ComPtr<ICoreWebView2Deferral> deferral;
  if (gAsking || FAILED(args->GetDeferral(deferral.put()))) return args->put_Cancel(TRUE);
  gAsking = true;
  // The engine's choice of file: its download folder and the page's name.
  CoTaskText suggested;
  args->get_ResultFilePath(suggested.put());
  const std::string name = downloads::safeFileName(files::lastName(narrow(suggested.get()), files::PathStyle::Windows));
  // The dialog is modal: it runs later, outside the engine's event, which
  // waits for the deferral.
  std::weak_ptr<DownloadHandler*> alive = alive_;
  ui_->post([alive, args = ComPtr<ICoreWebView2DownloadStartingEventArgs>(args), deferral, name] {
    answer(alive, args.get(), name);
    gAsking = false;
    deferral->Complete();
  });
  return S_OK;
}

void DownloadHandler::answer(const std::weak_ptr<DownloadHandler*>& alive, ICoreWebView2DownloadStartingEventArgs* args,
                             const std::string& name) {
  std::optional<std::string> path;
  if (auto self = alive.lock()) {
    DownloadHandler& handler = **self;
    // The window, and this handler with it, may go while the dialog is open.
    DownloadUi& user = handler.user_;
    const HWND window = handler.window_;
    self.reset();
    path = user.askWhereToSave(window, downloads::startFolder(&isFolder), name);
  }
  const auto self = alive.lock();
  if (!path || !self) {
    args->put_Cancel(TRUE);
    return;
  }
  args->put_ResultFilePath(widen(*path).c_str());
  ComPtr<ICoreWebView2DownloadOperation> operation;
  if (SUCCEEDED(args->get_DownloadOperation(operation.put())) && operation) {
    (*self)->watch(std::move(operation), files::lastName(*path, files::PathStyle::Windows));
  }
}

void DownloadHandler::watch(ComPtr<ICoreWebView2DownloadOperation> operation, std::string name) {
  auto running = std::make_unique<Running>(Running{std::move(operation), std::move(name)});
  std::weak_ptr<DownloadHandler*> alive = alive_;
  auto bytes = makeHandler<ICoreWebView2BytesReceivedChangedEventHandler>(
      [alive](ICoreWebView2DownloadOperation*, IUnknown*) -> HRESULT {
        if (auto self = alive.lock()) (*self)->showProgress();
        return S_OK;
      });
  auto state = makeHandler<ICoreWebView2StateChangedEventHandler>(
      [alive](ICoreWebView2DownloadOperation* operation, IUnknown*) -> HRESULT {
        if (auto self = alive.lock()) (*self)->stateChanged(operation);
        return S_OK;
      });
  running->operation->add_BytesReceivedChanged(bytes.get(), &running->bytes);
  running->operation->add_StateChanged(state.get(), &running->state);
  running_.push_back(std::move(running));
  showProgress();
}

void DownloadHandler::stateChanged(ICoreWebView2DownloadOperation* operation) {
  COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  operation->get_State(&state);
  const auto it = std::find_if(running_.begin(), running_.end(),
                               [&](const auto& running) { return running->operation.get() == operation; });
  if (state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS || it == running_.end()) return showProgress();
  const std::unique_ptr<Running> ended = std::move(*it);
  running_.erase(it);
  ended->forget();
  showProgress();
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  if (state != COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED || FAILED(operation->get_InterruptReason(&reason)) ||
      reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED) {
    return;
  }
  char text[512];
  std::snprintf(text, sizeof text, downloads::kFailureFormat, ended->name.c_str(), interruptText(reason));
  // A message box is modal: not inside the engine's event.
  std::weak_ptr<DownloadHandler*> alive = alive_;
  ui_->post([alive, text = std::string(text)] {
    if (auto self = alive.lock()) (*self)->user_.report((*self)->window_, text);
  });
}

void DownloadHandler::showProgress() {
  std::int64_t received = 0;
  std::int64_t total = 0;
  for (const auto& running : running_) {
    INT64 done = 0;
    INT64 size = -1;
    running->operation->get_BytesReceived(&done);
    running->operation->get_TotalBytesToReceive(&size);
    received += done;
    total = size <= 0 || total < 0 ? -1 : total + size;
  }
  user_.showProgress(window_, received, total);
}

}  // namespace ulmok::shell::win32
