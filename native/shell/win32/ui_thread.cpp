#include "shell/win32/ui_thread.hpp"

namespace ulmok::shell::win32 {
namespace {

constexpr UINT kRunTasks = WM_APP + 1;
constexpr wchar_t kClassName[] = L"UlmokUiThread";

}  // namespace

Result<std::shared_ptr<UiThread>> UiThread::create() {
  std::shared_ptr<UiThread> thread(new UiThread());
  thread->threadId_ = GetCurrentThreadId();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  if (!GetClassInfoExW(instance, kClassName, &type)) {
    type = WNDCLASSEXW{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &UiThread::procedure;
    type.hInstance = instance;
    type.lpszClassName = kClassName;
    if (RegisterClassExW(&type) == 0) return makeError("the UI thread's message window class could not be registered");
  }
  thread->window_.reset(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr));
  if (!thread->window_) return makeError("the UI thread's message window could not be created");
  SetWindowLongPtrW(thread->window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(thread.get()));
  return thread;
}

UiThread::~UiThread() {
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

void UiThread::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (closed_) {
    lock.unlock();
    return;  // the task is released here, on the posting thread
  }
  tasks_.push_back(std::move(task));
  if (wakePending_) return;
  wakePending_ = true;
  PostMessageW(window_.get(), kRunTasks, 0, 0);
}

void UiThread::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
}

void UiThread::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    wakePending_ = false;
    batch.swap(tasks_);
  }
  for (auto& task : batch) task();
}

LRESULT CALLBACK UiThread::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTasks) {
    if (auto* thread = reinterpret_cast<UiThread*>(GetWindowLongPtrW(window, GWLP_USERDATA))) thread->drain();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace ulmok::shell::win32
