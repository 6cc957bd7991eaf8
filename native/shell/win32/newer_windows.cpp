#include "shell/win32/newer_windows.hpp"

#include <shellscalingapi.h>

namespace ulmok::shell::win32 {
namespace {

// `name` in user32, which every window program has loaded; null where this
// Windows lacks it. decltype takes only the declaration's type: nothing is
// imported.
template <class Function>
Function* user32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

}  // namespace

UINT dpiForWindow(HWND window) {
  static const auto newer = user32Function<decltype(GetDpiForWindow)>("GetDpiForWindow");
  if (newer != nullptr) return newer(window);
  UINT dpiX = 0;
  UINT dpiY = 0;
  if (FAILED(GetDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) {
    return 0;
  }
  return dpiX;
}

BOOL adjustWindowRectForDpi(RECT* frame, DWORD style, DWORD exStyle, UINT dpi) {
  static const auto newer = user32Function<decltype(AdjustWindowRectExForDpi)>("AdjustWindowRectExForDpi");
  if (newer != nullptr) return newer(frame, style, FALSE, exStyle, dpi);
  return AdjustWindowRectEx(frame, style, FALSE, exStyle);
}

bool makeProcessPerMonitorDpiAware() {
  static const auto setContext =
      user32Function<decltype(SetProcessDpiAwarenessContext)>("SetProcessDpiAwarenessContext");
  static const auto threadContext =
      user32Function<decltype(GetThreadDpiAwarenessContext)>("GetThreadDpiAwarenessContext");
  static const auto awarenessOf =
      user32Function<decltype(GetAwarenessFromDpiAwarenessContext)>("GetAwarenessFromDpiAwarenessContext");
  if (setContext != nullptr && threadContext != nullptr && awarenessOf != nullptr) {
    if (setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return true;
    // ERROR_ACCESS_DENIED: already set (a second run in one process). Systems
    // that predate the second per-monitor mode get the first.
    if (GetLastError() != ERROR_ACCESS_DENIED) setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    return awarenessOf(threadContext()) == DPI_AWARENESS_PER_MONITOR_AWARE;
  }
  // E_ACCESSDENIED: already set.
  SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
  PROCESS_DPI_AWARENESS awareness = PROCESS_DPI_UNAWARE;
  return SUCCEEDED(GetProcessDpiAwareness(nullptr, &awareness)) && awareness == PROCESS_PER_MONITOR_DPI_AWARE;
}

}  // namespace ulmok::shell::win32
