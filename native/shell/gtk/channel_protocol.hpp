// What the UI process and the web extension (web_extension/) say to each
// other: the page-to-native channel travels as WebKit user messages between
// a view and its page in the web process.
#pragma once

#include <cstdint>

namespace ulmok::shell::gtk::channel {

// Bumped whenever the messages below change; the extension refuses to serve
// a program that speaks another version.
inline constexpr std::uint32_t kProtocolVersion = 2;

// The extensions' initialization data: (protocol version, the name of the
// channel function on the top document's window).
inline constexpr const char* kInitFormat = "(us)";

// The window property the extension installs in the top document's main
// world (not writable, not configurable): a function (text) returning a
// promise of the reply text. The transport script takes it from there.
inline constexpr const char* kChannelProperty = "__ulmokChannel";

// Page to view, one per call (GVariant type strings):
//   (document token, call id, sent by the top frame's current document,
//    that document's URL as it was created ("" for any other sender), the
//    message text, or nothing when the page passed something that is not
//    text).
// The token names one document of one web process: ids count per document.
inline constexpr const char* kCallMessage = "ulmok-call";
inline constexpr const char* kCallFormat = "(ttbsmay)";

// View to page: the replies given in one turn of the UI loop, each
// (document token, call id, reply text). An empty text is no reply: the call
// was dropped, and the page forgets it without ever settling it.
inline constexpr const char* kRepliesMessage = "ulmok-replies";
inline constexpr const char* kRepliesFormat = "a(ttay)";

}  // namespace ulmok::shell::gtk::channel
