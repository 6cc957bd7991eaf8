/*
 * Tells the user in a modal error box that no web view runtime was found and where to get one. The
 * text is built once with link markup and goes first to the task dialog, whose callback opens the
 * link; where that dialog is unavailable or fails, a message box shows the text without its
 * markup.
 */
#include "shell/win32/missing_runtime_dialog.hpp"

#include "shell/win32/task_dialog.hpp"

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
  // For a button click S_OK lets the dialog close; S_FALSE would hold it open.
  return S_OK;
}

// Drops what lies from an opening angle bracket through the next closing one and keeps the rest.
// The link's text is its address, so the address stays readable once the tags around it are gone.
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
