// One top-level Win32 window made from a window definition: styles, size in
// logical pixels at the window's own DPI, the minimum (and maximum) content
// size, the small icon, and a title bar that follows the system theme.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "content/icon/window_icon.hpp"
#include "shell/win32/handles.hpp"
#include "support/result.hpp"

namespace ulmok::shell::win32 {

// Per-monitor (v2) DPI awareness for the process. The executable's manifest
// declares none, so it must be set in code before the first window exists.
// Falls back to the first per-monitor mode where the second is unknown;
// false when the process is not per-monitor aware after all.
bool enablePerMonitorDpiAwareness();

struct WindowStyles {
  DWORD style = 0;
  DWORD exStyle = 0;
};
WindowStyles windowStylesFor(const config::WindowDefinition& window);

// Logical pixels at `dpi` (96 is a scale of 1), rounded to the nearest pixel.
int toPhysicalPixels(double logical, UINT dpi);

// The outer window size whose content area is `width` × `height` physical
// pixels, for the frame `styles` draws at `dpi`.
SIZE outerSizeFor(int width, int height, const WindowStyles& styles, UINT dpi);

// The pixels of a window icon in the order a 32-bit native icon takes them
// (blue, green, red, alpha), rows top to bottom; an error when the buffer
// does not hold exactly width × height pixels.
Result<std::vector<std::uint8_t>> nativeIconPixels(const content::WindowIcon& icon);
Result<UniqueIcon> createNativeIcon(const content::WindowIcon& icon);

// Whether the system's apps theme is dark (the title bar follows it unless
// the definition fixes a theme).
bool systemUsesDarkTheme();

class NativeWindow {
 public:
  struct Events {
    std::function<void()> resized;               // the content area changed size
    std::function<void()> moved;                 // the window moved on screen
    std::function<void()> focused;               // the window took keyboard focus
    std::function<void(bool active)> activated;  // the window became active, or stopped being
    std::function<void()> scaleChanged;          // the window's DPI changed, and its size with it
    std::function<void()> themeChanged;          // the system's apps theme may have changed
    // A close the window accepts: true destroys it next, false leaves that to
    // the owner (DestroyWindow, later).
    std::function<bool()> closeRequested;
    // Every message first: a result when the owner handled it.
    std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> message;
    // The window is being destroyed; no more events follow. The owner must
    // not delete the NativeWindow from inside this call.
    std::function<void()> destroyed;
  };

  // Creates the window hidden, at its definition's size for the DPI of the
  // monitor it lands on, with `icon` as its small icon.
  static Result<std::unique_ptr<NativeWindow>> create(const config::WindowDefinition& definition,
                                                      const content::WindowIcon& icon, Events events);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  HWND handle() const { return window_.get(); }
  UINT dpi() const;
  RECT clientArea() const;

  // Shows the window as its definition says, and focuses it when asked to.
  void show();

  // The name of the window class every window of the shell uses.
  static const wchar_t* className();

 private:
  NativeWindow(const config::WindowDefinition& definition, Events events);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void applyTheme();
  void minMaxInfo(MINMAXINFO& info) const;

  const config::WindowDefinition& definition_;
  Events events_;
  WindowStyles styles_;
  UniqueIcon icon_;
  // Declared last: the window goes before the icon it shows.
  UniqueWindow window_;
};

}  // namespace ulmok::shell::win32
