// The dialog shown when no web view runtime is available to this user.
#pragma once

namespace ulmok::shell::win32 {

// The page the dialog links to, where the runtime can be downloaded.
inline constexpr const wchar_t* kRuntimeDownloadPage = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The dialog's title and its three paragraphs, the second linking to the
// download page (the link's text is its address).
inline constexpr const wchar_t* kMissingRuntimeTitle = L"Error";
inline constexpr const wchar_t* kMissingRuntimeText =
    L"Could not find the WebView2 Runtime.\n\n"
    L"Make sure it is installed or download it from "
    L"<A HREF=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\n"
    L"You may have it installed on another user account, but it is not available for this one.";

// Shows the dialog modally, without an owner, and returns when it is closed
// (its OK button, Escape or the close box). The link opens in the user's
// default handler.
void showMissingRuntimeDialog();

}  // namespace ulmok::shell::win32
