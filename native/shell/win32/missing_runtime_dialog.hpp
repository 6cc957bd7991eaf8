// The dialog shown when no web view runtime is available to this user.
#pragma once

#include <string>

namespace ulmok::shell::win32 {

// The page the dialog links to, where the runtime can be downloaded.
inline constexpr const wchar_t* kRuntimeDownloadPage =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

inline constexpr const wchar_t* kMissingRuntimeTitle = L"Error";

// The dialog's three paragraphs, the second linking to the download page
// (the link's text is its address), in the task dialog's link markup.
std::wstring missingRuntimeText();

// Shows the dialog modally, without an owner, and returns when it is closed
// (its OK button, Escape or the close box). The link opens in the user's
// default handler.
void showMissingRuntimeDialog();

}  // namespace ulmok::shell::win32
