#include "shell/win32/win32_platform_window.hpp"

#include <shellscalingapi.h>

#include <utility>

#include "shell/win32/com_object.hpp"
#include "shell/win32/newer_windows.hpp"
#include "shell/win32/native_window.hpp"
#include "shell/win32/task_dialog.hpp"
#include "support/text.hpp"
#include "support/wide_text.hpp"

namespace ulmok::shell::win32 {
namespace {

constexpr double kDefaultDpi = USER_DEFAULT_SCREEN_DPI;

PhysicalSize sizeOf(const RECT& rect) {
  const auto length = [](LONG from, LONG to) { return to > from ? static_cast<std::uint32_t>(to - from) : 0u; };
  return {length(rect.left, rect.right), length(rect.top, rect.bottom)};
}

PhysicalPosition cornerOf(const RECT& rect) { return {rect.left, rect.top}; }

BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  if (auto info = describeMonitor(monitor)) reinterpret_cast<std::vector<MonitorInfo>*>(list)->push_back(*info);
  return TRUE;
}

}  // namespace

WindowTheme windowThemeFor(const config::WindowDefinition& definition) {
  if (definition.colourTheme) {
    return *definition.colourTheme == config::ColourTheme::Dark ? WindowTheme::Dark : WindowTheme::Light;
  }
  return systemUsesDarkTheme() ? WindowTheme::Dark : WindowTheme::Light;
}

std::optional<MonitorInfo> describeMonitor(HMONITOR monitor) {
  MONITORINFOEXW about{};
  about.cbSize = sizeof about;
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &about)) return std::nullopt;
  MonitorInfo info;
  info.name = narrow(about.szDevice);
  info.position = cornerOf(about.rcMonitor);
  info.size = sizeOf(about.rcMonitor);
  info.workAreaPosition = cornerOf(about.rcWork);
  info.workAreaSize = sizeOf(about.rcWork);
  UINT dpiX = 0;
  UINT dpiY = 0;
  // The process is per-monitor aware: rectangles are physical, and the
  // monitor's effective DPI is its scale.
  if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX != 0) {
    info.scaleFactor = dpiX / kDefaultDpi;
  }
  return info;
}

std::vector<MonitorInfo> desktopMonitors() {
  std::vector<MonitorInfo> monitors;
  EnumDisplayMonitors(nullptr, nullptr, &collectMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

Win32PlatformWindow::Win32PlatformWindow(App& app, const config::WindowDefinition& definition, HWND window,
                                         ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> view,
                                         std::shared_ptr<UiThread> ui)
    : WindowHost(app, definition),
      definition_(definition),
      window_(window),
      controller_(std::move(controller)),
      view_(std::move(view)),
      ui_(std::move(ui)),
      ignoreResult_(makeHandler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; })),
      menus_(
          window, [this](PredefinedItem item) { performPredefined(item); },
          // A check item may sit in the bars of several windows.
          [this] {
            for (PlatformWindow* shown : this->app().platform().windows()) shown->menuChanged();
          }) {
  recordFacts();
  addMessageHook(
      [this](UINT message, WPARAM wParam, LPARAM lParam) { return menus_.onMessage(message, wParam, lParam); });
  watchView();
}

Win32PlatformWindow::~Win32PlatformWindow() {
  leaveRegistry();
  unwatchView();
}

void Win32PlatformWindow::replaceView(ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> view) {
  unwatchView();
  controller_ = std::move(controller);
  view_ = std::move(view);
  // A new view has no full-screen element.
  pageFullscreen(false);
  watchView();
}

void Win32PlatformWindow::unwatchView() {
  if (keyHandlerAdded_) controller_->remove_AcceleratorKeyPressed(keyToken_);
  keyHandlerAdded_ = false;
  if (fullscreenHandlerAdded_) view_->remove_ContainsFullScreenElementChanged(fullscreenToken_);
  fullscreenHandlerAdded_ = false;
}

void Win32PlatformWindow::watchView() {
  if (view_) {
    auto changed = makeHandler<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
        [this](ICoreWebView2* sender, IUnknown*) -> HRESULT {
          BOOL contains = FALSE;
          if (sender == nullptr || FAILED(sender->get_ContainsFullScreenElement(&contains))) return S_OK;
          // The window's new size reaches the engine: not from inside its
          // callback.
          ui_->post([alive = aliveToken(), on = contains != FALSE] {
            if (auto self = alive.lock()) static_cast<Win32PlatformWindow*>(*self)->pageFullscreen(on);
          });
          return S_OK;
        });
    fullscreenHandlerAdded_ = SUCCEEDED(view_->add_ContainsFullScreenElementChanged(changed.get(), &fullscreenToken_));
  }
  // Keys reach the view, not the window, while the page has the focus: the
  // view offers each before the page sees it.
  if (!controller_) return;
  auto pressed = makeHandler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
      [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
        COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
        UINT key = 0;
        if (args == nullptr || FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) {
          return S_OK;
        }
        if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) {
          return S_OK;
        }
        auto item = menus_.acceleratorItem(key, heldModifiers());
        if (!item) return S_OK;
        args->put_Handled(TRUE);
        // The engine waits for this callback: the item acts (a page's
        // handler, a modal box such as About) on the next turn of the loop.
        ui_->post([alive = aliveToken(), item = std::move(item)] {
          if (auto self = alive.lock()) static_cast<Win32PlatformWindow*>(*self)->menus_.choose(item);
        });
        return S_OK;
      });
  keyHandlerAdded_ = SUCCEEDED(controller_->add_AcceleratorKeyPressed(pressed.get(), &keyToken_));
}

void Win32PlatformWindow::addMessageHook(MessageHook hook) { hooks_.push_back(std::move(hook)); }

std::optional<LRESULT> Win32PlatformWindow::offerMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const auto& hook : hooks_) {
    if (auto handled = hook(message, wParam, lParam)) return handled;
  }
  return std::nullopt;
}

std::string Win32PlatformWindow::title() const {
  const int length = GetWindowTextLengthW(window_);
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
  const int copied = GetWindowTextW(window_, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return narrow(text.c_str());
}

double Win32PlatformWindow::scaleFactor() const {
  const UINT dpi = dpiForWindow(window_);
  return dpi != 0 ? dpi / kDefaultDpi : 1.0;
}

PhysicalPosition Win32PlatformWindow::innerPosition() const {
  POINT corner{0, 0};
  ClientToScreen(window_, &corner);
  return {corner.x, corner.y};
}

PhysicalPosition Win32PlatformWindow::outerPosition() const {
  RECT frame{};
  GetWindowRect(window_, &frame);
  return cornerOf(frame);
}

PhysicalSize Win32PlatformWindow::innerSize() const {
  RECT client{};
  GetClientRect(window_, &client);
  return sizeOf(client);
}

PhysicalSize Win32PlatformWindow::outerSize() const {
  RECT frame{};
  GetWindowRect(window_, &frame);
  return sizeOf(frame);
}

WindowStates Win32PlatformWindow::states() const {
  // The styles the window was made with: full screen takes the frame away
  // for a while, but the window stays what its definition made it.
  const WindowStyles made = windowStylesFor(definition_);
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
  WindowStates out;
  out.alwaysOnTop = (exStyle & WS_EX_TOPMOST) != 0;
  // The window procedure refuses to close a window that may not be closed.
  out.closable = definition_.canClose;
  out.decorated = (made.style & WS_CAPTION) == WS_CAPTION;
  out.enabled = IsWindowEnabled(window_) != FALSE;
  out.focused = GetForegroundWindow() == window_;
  out.maximizable = (made.style & WS_MAXIMIZEBOX) != 0;
  out.maximized = IsZoomed(window_) != FALSE;
  out.minimizable = (made.style & WS_MINIMIZEBOX) != 0;
  out.minimized = IsIconic(window_) != FALSE;
  out.resizable = (made.style & WS_THICKFRAME) != 0;
  out.visible = IsWindowVisible(window_) != FALSE;
  // Full screen: no title bar, and the whole monitor covered.
  if (!out.maximized && (style & WS_CAPTION) != WS_CAPTION) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT frame{};
    if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor) &&
        GetWindowRect(window_, &frame)) {
      out.fullscreen = EqualRect(&frame, &monitor.rcMonitor) != FALSE;
    }
  }
  return out;
}

WindowTheme Win32PlatformWindow::theme() const { return windowThemeFor(definition_); }

void Win32PlatformWindow::toggleMaximize() { ShowWindow(window_, IsZoomed(window_) ? SW_RESTORE : SW_MAXIMIZE); }

PhysicalPosition Win32PlatformWindow::viewPosition() const {
  RECT bounds{};
  if (!controller_ || FAILED(controller_->get_Bounds(&bounds))) return {};
  return cornerOf(bounds);
}

PhysicalSize Win32PlatformWindow::viewSize() const {
  RECT bounds{};
  if (!controller_ || FAILED(controller_->get_Bounds(&bounds))) return {};
  return sizeOf(bounds);
}

bool Win32PlatformWindow::developerToolsEnabled() const {
  ComPtr<ICoreWebView2Settings> settings;
  BOOL enabled = FALSE;
  if (!view_ || FAILED(view_->get_Settings(settings.put())) || !settings) return false;
  return SUCCEEDED(settings->get_AreDevToolsEnabled(&enabled)) && enabled != FALSE;
}

// The engine can open its inspector window but offers no way to close it or
// to tell whether it is open: the toggle opens it (or brings it forward),
// and the user closes it.
void Win32PlatformWindow::toggleDeveloperTools() {
  if (developerToolsEnabled()) view_->OpenDevToolsWindow();
}

void Win32PlatformWindow::requestClose() { PostMessageW(window_, WM_CLOSE, 0, 0); }

std::optional<MonitorInfo> Win32PlatformWindow::currentMonitor() const {
  return describeMonitor(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
}

std::optional<MonitorInfo> Win32PlatformWindow::primaryMonitor() const {
  return describeMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

std::vector<MonitorInfo> Win32PlatformWindow::availableMonitors() const { return desktopMonitors(); }

PhysicalPosition Win32PlatformWindow::cursorPosition() const {
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return {};
  return {cursor.x, cursor.y};
}

void Win32PlatformWindow::evaluate(const std::string& script) {
  if (!view_) return;
  const std::wstring text = widen(script);
  view_->ExecuteScript(text.c_str(), ignoreResult_.get());
}

void Win32PlatformWindow::post(std::function<void()> task) { ui_->post(std::move(task)); }

Result<void> Win32PlatformWindow::setMenu(std::shared_ptr<MenuNode> menu) {
  menus_.setBar(std::move(menu));
  return {};
}

void Win32PlatformWindow::menuChanged() { menus_.rebuild(); }

Result<void> Win32PlatformWindow::popupMenu(std::shared_ptr<MenuNode> menu, std::optional<PhysicalPosition> at) {
  if (!IsWindowVisible(window_)) return makeError("the window is not shown");
  POINT point{};
  if (at) {
    point = {at->x, at->y};
    ClientToScreen(window_, &point);
  } else {
    GetCursorPos(&point);
  }
  // The menu's own loop runs until it closes: it starts on the next turn of
  // the loop, once the command has answered.
  ui_->post([alive = aliveToken(), menu = std::move(menu), point] {
    Win32PlatformWindow* window = nullptr;
    if (auto self = alive.lock()) window = static_cast<Win32PlatformWindow*>(*self);
    if (window == nullptr) return;
    // Not held while the menu is open, so that closing the window ends it.
    auto chosen = window->menus_.track(*menu, point);
    // The window may have closed while the menu was open.
    if (auto still = alive.lock(); still && chosen) window->menus_.choose(chosen);
  });
  return {};
}

void Win32PlatformWindow::performNative(PredefinedItem item) {
  using enum PredefinedItem;
  // The view's editing commands, as its own keyboard shortcuts would run
  // them in the focused document.
  const auto edit = [&](std::string_view command) { runInPage(concat({"document.execCommand(\"", command, "\")"})); };
  switch (item) {
    case Copy:
      return edit("copy");
    case Cut:
      return edit("cut");
    case Paste:
      return edit("paste");
    case SelectAll:
      return edit("selectAll");
    case Undo:
      return edit("undo");
    case Redo:
      return edit("redo");
    case Minimize:
      ShowWindow(window_, SW_MINIMIZE);
      return;
    case Fullscreen:
      return toggleFullscreen();
    default:
      return;
  }
}

void Win32PlatformWindow::showAbout(const std::string& name, const std::string& version) {
  const std::wstring title = widen(name);
  const std::wstring text = widen(concat({name, " ", version}));
  MessageBoxW(window_, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
}

void Win32PlatformWindow::reloadPage() {
  if (view_) view_->Reload();
}

void Win32PlatformWindow::askWaitOrReload() {
  askAboutPage(L"The page is not responding.", L"You can wait for it to respond, or reload it.", L"Wait",
               &WindowHost::waitChosen);
}

void Win32PlatformWindow::showPageFailed() {
  askAboutPage(L"The page stopped working again.", L"You can reload it, or close the window.", L"Close Window",
               &WindowHost::requestClose);
}

// The engine is waiting for the callback that reported the failure: the
// question comes on the next turn of the loop.
void Win32PlatformWindow::askAboutPage(const wchar_t* instruction, const wchar_t* detail, const wchar_t* other,
                                       void (WindowHost::*otherChosen)()) {
  ui_->post([alive = aliveToken(), instruction, detail, other, otherChosen] {
    Win32PlatformWindow* window = nullptr;
    if (auto self = alive.lock()) window = static_cast<Win32PlatformWindow*>(*self);
    if (window == nullptr) return;
    const bool reload = askReload(window->window_, widen(window->title()), instruction, detail, other);
    // The window may have closed while the question was open.
    if (alive.expired()) return;
    if (reload) {
      window->reloadChosen();
    } else {
      (window->*otherChosen)();
    }
  });
}

// As a browser does: a page's element takes the whole monitor with the
// window, and the window goes back once the element leaves full screen,
// unless it was full screen before the element came.
void Win32PlatformWindow::pageFullscreen(bool on) {
  const bool fullscreen = states().fullscreen;
  if (on) {
    if (fullscreen) return;
    toggleFullscreen();
    fullscreenForPage_ = true;
  } else if (std::exchange(fullscreenForPage_, false) && fullscreen) {
    toggleFullscreen();
  }
}

void Win32PlatformWindow::toggleFullscreen() {
  if (states().fullscreen) {
    // The user leaves full screen while the page holds an element there:
    // the page is told to let it go, as the engine's own Esc key does.
    if (std::exchange(fullscreenForPage_, false)) evaluate("document.fullscreenElement && document.exitFullscreen()");
    // Back to the frame full screen replaced, or (for a window that started
    // full screen) to its own styles where it is.
    const LONG_PTR style =
        framed_ ? framed_->style : static_cast<LONG_PTR>(windowStylesFor(definition_).style | WS_VISIBLE);
    SetWindowLongPtrW(window_, GWL_STYLE, style);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
    RECT frame{};
    if (framed_) {
      frame = framed_->frame;
    } else {
      flags |= SWP_NOMOVE | SWP_NOSIZE;
    }
    SetWindowPos(window_, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, flags);
    framed_.reset();
    return;
  }
  if (IsZoomed(window_)) ShowWindow(window_, SW_RESTORE);
  Framed saved{GetWindowLongPtrW(window_, GWL_STYLE), {}};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetWindowRect(window_, &saved.frame) ||
      !GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return;
  }
  framed_ = saved;
  SetWindowLongPtrW(window_, GWL_STYLE, saved.style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME));
  const RECT& area = monitor.rcMonitor;
  SetWindowPos(window_, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_NOZORDER | SWP_FRAMECHANGED);
}

}  // namespace ulmok::shell::win32
