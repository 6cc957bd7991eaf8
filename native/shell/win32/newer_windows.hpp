// Functions of Windows releases newer than the oldest one the program runs
// on, Windows 10 version 1507 (the web view engine's own floor): they are
// looked up when first called, never imported, so that the program still
// starts where they are missing, and each falls back to what the older
// system offers. tests/win32/imports_test.py keeps them out of the import
// table.
#pragma once

#include <windows.h>

namespace ulmok::shell::win32 {

// GetDpiForWindow (1607); before it, the effective DPI of the window's
// monitor (8.1), which is what a per-monitor aware window is drawn at.
UINT dpiForWindow(HWND window);

// AdjustWindowRectExForDpi (1607); before it, AdjustWindowRectEx, which
// measures the frame at the system's DPI.
BOOL adjustWindowRectForDpi(RECT* frame, DWORD style, DWORD exStyle, UINT dpi);

// Per-monitor DPI awareness for the process: the second mode
// (SetProcessDpiAwarenessContext, 1703), else the first (1607 had only it
// in that function; SetProcessDpiAwareness, 8.1, before). True when the
// process is per-monitor aware afterwards, also when it already was.
bool makeProcessPerMonitorDpiAware();

}  // namespace ulmok::shell::win32
