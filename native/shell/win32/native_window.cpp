/*
 * Creates a top-level window from its configured definition and turns the window's messages into
 * calls to its owner. Creation leaves the window hidden but already sized and placed; show() is a
 * separate, later step. The window's user data points back to the object from WM_NCCREATE until
 * teardown, and the window procedure uses it to reach handle(), which offers most messages to the
 * owner before acting on them. Configured sizes are logical client sizes, scaled by the window's
 * DPI and then widened by its frame.
 */
#include "shell/win32/native_window.hpp"

#include <dwmapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shell/win32/newer_windows.hpp"
#include "support/text.hpp"
#include "support/wide_text.hpp"

namespace ulmok::shell::win32 {
namespace {

// 96, the DPI at which one logical pixel is one physical pixel.
constexpr UINT kDefaultDpi = USER_DEFAULT_SCREEN_DPI;
// The title bar's dark mode; older headers do not name it.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr wchar_t kClassName[] = L"UlmokWindow";
// The system's own limit on a window's width and height.
constexpr LONG kLargestWindow = 32767;

HINSTANCE moduleInstance() { return GetModuleHandleW(nullptr); }

// Registered once per class name. Classes carry no icons: the small icon is
// set on each window, and no large icon is ever set.
Result<void> registerClass(const std::wstring& name, WNDPROC procedure) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // A class that already exists is used as it stands, so further windows of the same name do not
  // fail on a second registration.
  if (GetClassInfoExW(moduleInstance(), name.c_str(), &existing)) return {};
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.style = CS_HREDRAW | CS_VREDRAW;
  type.lpfnWndProc = procedure;
  type.hInstance = moduleInstance();
  type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // The system expects a colour index plus one here, so that index 0 is not mistaken for a null
  // brush.
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  type.lpszClassName = name.c_str();
  if (RegisterClassExW(&type) == 0) return makeError("the window class could not be registered");
  return {};
}

}  // namespace

bool enablePerMonitorDpiAwareness() { return makeProcessPerMonitorDpiAware(); }

WindowStyles windowStylesFor(const config::WindowDefinition& window) {
  WindowStyles styles;
  // WS_VISIBLE is left out on purpose of show(): the window can be sized and placed before it
  // appears. WS_CLIPCHILDREN keeps the window's own painting off its children.
  styles.style = WS_CLIPCHILDREN;
  if (window.nativeFrame) {
    styles.style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  } else {
    styles.style |= WS_POPUP;
  }
  if (window.userResizable) styles.style |= WS_THICKFRAME;
  if (window.canMinimize) styles.style |= WS_MINIMIZEBOX;
  // A window the user cannot resize gets no maximize box, even when it may be maximized.
  if (window.canMaximize && window.userResizable) styles.style |= WS_MAXIMIZEBOX;
  // A window owned by nobody gets a taskbar button unless it is a tool window.
  styles.exStyle = window.hiddenFromTaskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
  if (window.stayOnTop) styles.exStyle |= WS_EX_TOPMOST;
  return styles;
}

// Scales by dpi / 96 and rounds to the nearest pixel, halves away from zero: 800 at 144 DPI gives
// 1200, and 33 gives 49.5, so 50.
int toPhysicalPixels(double logical, UINT dpi) {
  return static_cast<int>(std::lround(logical * static_cast<double>(dpi) / kDefaultDpi));
}

// Turns a client size in physical pixels into the whole window's size. The frame grows outwards
// from the client rectangle, so left and top usually turn negative: with borders of 8 and a top of
// 31, 800 x 600 becomes (-8, -31, 808, 608), which is 816 x 639.
SIZE outerSizeFor(int width, int height, const WindowStyles& styles, UINT dpi) {
  RECT frame{0, 0, width, height};
  adjustWindowRectForDpi(&frame, styles.style, styles.exStyle, dpi);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

Result<std::vector<std::uint8_t>> nativeIconPixels(const content::WindowIcon& icon) {
  // Widened to size_t before multiplying, so the product is not formed in a narrower type. A 16 x
  // 16 icon needs exactly 1024 bytes.
  const std::size_t expected = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.pixels.size() % 4 != 0 || icon.pixels.size() != expected) {
    return makeError(
        concat({"invalid icon: ", icon.pixels.size(), " bytes of pixels for ", icon.width, " x ", icon.height}));
  }
  std::vector<std::uint8_t> pixels(icon.pixels.begin(), icon.pixels.end());
  // Swaps the first and third byte of each pixel, since the system takes blue first; the second
  // and the alpha stay in place.
  for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

Result<UniqueIcon> createNativeIcon(const content::WindowIcon& icon) {
  auto pixels = nativeIconPixels(icon);
  if (!pixels) return Error{pixels.error()};
  // The colour bitmap's alpha decides what shows; the mask is all zero bits,
  // one bit per pixel, rows padded to 16 bits.
  const std::size_t maskRow = ((icon.width + 15) / 16) * 2;
  // A 16 pixel row takes one 16-bit word, 2 bytes; at 17 pixels (17 + 15) / 16 is 2 words, so 4
  // bytes.
  const std::vector<std::uint8_t> mask(maskRow * icon.height, 0);
  HICON created = CreateIcon(moduleInstance(), static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 32,
                             mask.data(), pixels->data());
  if (created == nullptr) {
    return makeError(concat({"invalid icon: the system could not create it (error ", GetLastError(), ")"}));
  }
  return UniqueIcon(created);
}

bool systemUsesDarkTheme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  // A value that is missing or not a DWORD makes the query fail and counts as light.
  return status == ERROR_SUCCESS && light == 0;
}

// --- NativeWindow -----------------------------------------------------------

const wchar_t* NativeWindow::className() { return kClassName; }

NativeWindow::NativeWindow(const config::WindowDefinition& definition, Events events)
    : definition_(definition), events_(std::move(events)), styles_(windowStylesFor(definition)) {}

// With the user data cleared, procedure() hands the remaining messages to the system instead of
// calling into an object that is being destroyed.
NativeWindow::~NativeWindow() {
  // Destroying the window sends its last messages: stop listening first.
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  events_ = {};
}

Result<std::unique_ptr<NativeWindow>> NativeWindow::create(const config::WindowDefinition& definition,
                                                           const content::WindowIcon& icon, Events events) {
  // Allocated before the window exists because the window keeps this address; the object must stay
  // where it is while the window lives. An early return frees whatever was made so far.
  std::unique_ptr<NativeWindow> window(new NativeWindow(definition, std::move(events)));
  // The icon is made before the window exists: a bad one fails creation.
  auto nativeIcon = createNativeIcon(icon);
  if (!nativeIcon) return Error{nativeIcon.error()};
  window->icon_ = std::move(*nativeIcon);

  const std::wstring type = definition.customWindowClass ? widen(*definition.customWindowClass) : kClassName;
  if (auto registered = registerClass(type, &NativeWindow::procedure); !registered) return Error{registered.error()};

  const std::wstring title = widen(definition.titleText);
  // Messages arrive during this call, so the owner's callbacks can run before create() returns.
  // The last argument comes back in WM_NCCREATE, where procedure() stores the handle.
  HWND created =
      CreateWindowExW(window->styles_.exStyle, type.c_str(), title.c_str(), window->styles_.style, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, moduleInstance(), window.get());
  if (created == nullptr) {
    return makeError(concat({"the native window could not be created (error ", GetLastError(), ")"}));
  }

  SendMessageW(created, WM_SETICON, ICON_BIG, 0);
  // The window does not take ownership of the icon, so icon_ has to keep it alive.
  SendMessageW(created, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->icon_.get()));
  // Greys the menu's entry; handle() also refuses WM_CLOSE, for requests that do not come through
  // the menu.
  if (!definition.canClose) EnableMenuItem(GetSystemMenu(created, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  if (definition.captureProtected) SetWindowDisplayAffinity(created, WDA_EXCLUDEFROMCAPTURE);
  window->applyTheme();

  // The size is set once the window knows its monitor, and with it its DPI.
  const UINT dpi = window->dpi();
  const SIZE outer = outerSizeFor(toPhysicalPixels(definition.initialWidth, dpi),
                                  toPhysicalPixels(definition.initialHeight, dpi), window->styles_, dpi);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int left = 0;
  int top = 0;
  // Both coordinates are needed; one alone is ignored and the next choices apply.
  if (definition.initialLeft && definition.initialTop) {
    left = toPhysicalPixels(*definition.initialLeft, dpi);
    top = toPhysicalPixels(*definition.initialTop, dpi);
  } else if (definition.centreOnScreen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(created, MONITOR_DEFAULTTONEAREST), &monitor);
    // Centres in the work area, which leaves out the taskbar: 816 wide on 0 to 1920 starts at
    // (1920 - 816) / 2 = 552. A window larger than the area gets a negative offset and overhangs
    // both sides equally.
    left = monitor.rcWork.left + (monitor.rcWork.right - monitor.rcWork.left - outer.cx) / 2;
    top = monitor.rcWork.top + (monitor.rcWork.bottom - monitor.rcWork.top - outer.cy) / 2;
  } else {
    // Keeps the position from creation: the system's choice for an overlapped window, the origin
    // for a popup, where CW_USEDEFAULT counts as zero.
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(created, nullptr, left, top, outer.cx, outer.cy, flags);
  return window;
}

// Never 0: without a window, or when the query yields 0, it answers 96, so sizes cannot collapse
// to nothing.
UINT NativeWindow::dpi() const {
  const UINT dpi = window_ ? dpiForWindow(window_.get()) : 0;
  return dpi != 0 ? dpi : kDefaultDpi;
}

RECT NativeWindow::clientArea() const {
  RECT area{};
  if (window_) GetClientRect(window_.get(), &area);
  return area;
}

void NativeWindow::show() {
  if (!definition_.shownAtStart) return;
  const bool focus = definition_.focusAtStart && definition_.canTakeFocus;
  int command = focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE;
  if (definition_.startMaximized) command = SW_SHOWMAXIMIZED;
  ShowWindow(window_.get(), command);
  if (definition_.startFullscreen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_.get(), MONITOR_DEFAULTTONEAREST), &monitor);
    SetWindowLongPtrW(window_.get(), GWL_STYLE, static_cast<LONG_PTR>(styles_.style & ~(WS_CAPTION | WS_THICKFRAME)));
    // SWP_FRAMECHANGED makes the system work out the frame again after the style change.
    // rcMonitor, unlike the work area, includes the taskbar's space.
    SetWindowPos(window_.get(), nullptr, monitor.rcMonitor.left, monitor.rcMonitor.top,
                 monitor.rcMonitor.right - monitor.rcMonitor.left, monitor.rcMonitor.bottom - monitor.rcMonitor.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  UpdateWindow(window_.get());
  if (focus) {
    SetForegroundWindow(window_.get());
    SetFocus(window_.get());
  }
}

// A theme named in the definition wins over the system's. Called at creation and again whenever
// the system's colours change.
void NativeWindow::applyTheme() {
  const bool dark =
      definition_.colourTheme ? *definition_.colourTheme == config::ColourTheme::Dark : systemUsesDarkTheme();
  const BOOL value = dark ? TRUE : FALSE;
  // Systems without dark title bars refuse the attribute; the light one stays.
  DwmSetWindowAttribute(window_.get(), kUseImmersiveDarkMode, &value, sizeof value);
}

// Answers in outer sizes, as the system expects, from logical client limits: a minimum width of
// 400 at 144 DPI becomes 600 plus the frame. Width and height are limited independently; the 0
// standing in for an unset one is never written to the answer.
void NativeWindow::minMaxInfo(MINMAXINFO& info) const {
  const UINT dpi = this->dpi();
  if (definition_.minimumWidth || definition_.minimumHeight) {
    const SIZE minimum = outerSizeFor(toPhysicalPixels(definition_.minimumWidth.value_or(0), dpi),
                                      toPhysicalPixels(definition_.minimumHeight.value_or(0), dpi), styles_, dpi);
    if (definition_.minimumWidth) info.ptMinTrackSize.x = minimum.cx;
    if (definition_.minimumHeight) info.ptMinTrackSize.y = minimum.cy;
  }
  // Without a maximum the system still caps windows at about the size of the
  // screen; a window may be larger than its monitor, so that cap goes too.
  info.ptMaxTrackSize.x = std::max(info.ptMaxTrackSize.x, kLargestWindow);
  info.ptMaxTrackSize.y = std::max(info.ptMaxTrackSize.y, kLargestWindow);
  // Must follow the raising of the cap: done before it, a configured maximum of 1000 would be
  // lifted back to 32767.
  if (definition_.maximumWidth || definition_.maximumHeight) {
    const SIZE maximum = outerSizeFor(toPhysicalPixels(definition_.maximumWidth.value_or(0), dpi),
                                      toPhysicalPixels(definition_.maximumHeight.value_or(0), dpi), styles_, dpi);
    if (definition_.maximumWidth) info.ptMaxTrackSize.x = maximum.cx;
    if (definition_.maximumHeight) info.ptMaxTrackSize.y = maximum.cy;
  }
}

// Messages that come before WM_NCCREATE or after the pointer is cleared find no object and get the
// default handling.
LRESULT CALLBACK NativeWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<NativeWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    // Stored now rather than after CreateWindowExW returns, because handle() already needs window_
    // for the messages sent in between.
    self->window_.reset(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->handle(message, wParam, lParam);
}

LRESULT NativeWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // A copy, since WM_NCDESTROY empties window_ and still needs the handle afterwards.
  HWND window = window_.get();
  // An answer from the owner ends the handling here. The two teardown messages are withheld from
  // it, so that it cannot keep the cleanup below from running.
  if (events_.message && message != WM_DESTROY && message != WM_NCDESTROY) {
    if (auto handled = events_.message(message, wParam, lParam)) return *handled;
  }
  switch (message) {
    case WM_GETMINMAXINFO:
      minMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
      return 0;
    case WM_DPICHANGED: {
      // The suggested rectangle keeps the logical size at the new scale.
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      // Told after the resize, so the owner sees the client area at its new size.
      if (events_.scaleChanged) events_.scaleChanged();
      return 0;
    }
    case WM_SIZE:
      if (events_.resized) events_.resized();
      return 0;
    case WM_MOVE:
      if (events_.moved) events_.moved();
      return 0;
    case WM_SETFOCUS:
      if (events_.focused) events_.focused();
      return 0;
    case WM_ACTIVATE:
      // The low word holds the activation state; the high word tells whether the window is
      // minimized. The default handling still runs, as it sets the keyboard focus.
      if (events_.activated) events_.activated(LOWORD(wParam) != WA_INACTIVE);
      break;
    case WM_SETTINGCHANGE:
      // lParam may be null; otherwise it names the setting that changed. The title bar is updated
      // before the owner hears of it.
      if (lParam != 0 && std::wcscmp(reinterpret_cast<const wchar_t*>(lParam), L"ImmersiveColorSet") == 0) {
        applyTheme();
        if (events_.themeChanged) events_.themeChanged();
      }
      break;
    case WM_CLOSE:
      if (!definition_.canClose) return 0;
      // Returning 0 keeps the window open. Without a callback, or when it agrees, the default
      // handling destroys the window, which leads to WM_DESTROY.
      if (events_.closeRequested && !events_.closeRequested()) return 0;
      break;
    case WM_DESTROY: {
      // Children (the view's) still exist here. The owner must not delete
      // this object from inside the call: the window's last messages follow.
      auto destroyed = std::move(events_.destroyed);
      // The callback was moved out first so that it survives this clearing. With events_ empty,
      // nothing that arrives later, or during the callback itself, reaches the owner.
      events_ = {};
      if (destroyed) destroyed();
      return 0;
    }
    case WM_NCDESTROY:
      // The handle is already being destroyed: the owner must not do it again.
      window_.release();
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wParam, lParam);
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace ulmok::shell::win32
