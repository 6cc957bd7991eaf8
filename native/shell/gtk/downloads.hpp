// Downloads that pages start, on the Linux backend.
#pragma once

#include <webkit2/webkit2.h>

namespace ulmok::shell::gtk {

// Handles every download the pages of `context` start (a link with
// `download`, an attachment, a blob): the user chooses the file in the save
// dialog, modal to the page's window, which opens in the Download folder
// with the page's name made plain (shell/downloads.hpp); a bar above the
// page shows the progress and can cancel; a failure is reported in a
// message. While one dialog is open, further downloads are refused.
//
// Nothing is written before the user has chosen. The engine writes into a
// new private folder beside the chosen file, and the file is moved into
// place once complete: an existing file is replaced then, and only when
// the user confirmed that in the dialog. (Left to itself, the engine
// deletes an existing file of the name it was given when it may not
// overwrite it.)
void handleDownloads(WebKitWebContext* context);

}  // namespace ulmok::shell::gtk
