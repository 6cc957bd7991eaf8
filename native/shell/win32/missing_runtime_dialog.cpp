#include "shell/win32/missing_runtime_dialog.hpp"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace ulmok::shell::win32 {
namespace {

HRESULT CALLBACK onDialogEvent(HWND dialog, UINT event, WPARAM, LPARAM data, LONG_PTR) {
  if (event == TDN_HYPERLINK_CLICKED) {
    const auto* address = reinterpret_cast<const wchar_t*>(data);
    // Only the address the text carries; nothing else can be clicked.
    if (address != nullptr && std::wstring_view(address) == kRuntimeDownloadPage) {
      ShellExecuteW(dialog, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
    }
  }
  return S_OK;
}

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The task dialog lives in version 6 of the common controls, which the
// executable's manifest selects; resolved at run time so that a program
// without that manifest still starts and falls back to a message box.
TaskDialogIndirectFunction taskDialogIndirect() {
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  if (controls == nullptr) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFunction>(
      reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

std::wstring withoutMarkup(std::wstring_view text) {
  std::wstring plain;
  bool inTag = false;
  for (wchar_t c : text) {
    if (c == L'<') inTag = true;
    if (!inTag) plain += c;
    if (c == L'>') inTag = false;
  }
  return plain;
}

}  // namespace

std::wstring missingRuntimeText() {
  return std::wstring(
             L"Could not find the WebView2 Runtime.\n\n"
             L"Make sure it is installed or download it from <A HREF=\"") +
         kRuntimeDownloadPage + L"\">" + kRuntimeDownloadPage +
         L"</A>\n\n"
         L"You may have it installed on another user account, but it is not available for this one.";
}

void showMissingRuntimeDialog() {
  const std::wstring text = missingRuntimeText();
  if (auto show = taskDialogIndirect()) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = kMissingRuntimeTitle;
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.pfCallback = &onDialogEvent;
    if (SUCCEEDED(show(&config, nullptr, nullptr, nullptr))) return;
  }
  MessageBoxW(nullptr, withoutMarkup(text).c_str(), kMissingRuntimeTitle, MB_OK | MB_ICONERROR);
}

}  // namespace ulmok::shell::win32
