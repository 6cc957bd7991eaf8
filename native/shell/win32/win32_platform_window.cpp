#include "shell/win32/win32_platform_window.hpp"

#include <shellscalingapi.h>

#include "shell/events.hpp"
#include "shell/win32/com_object.hpp"
#include "shell/win32/native_window.hpp"
#include "shell/win32/wide_text.hpp"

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
    : app_(app),
      definition_(definition),
      window_(window),
      controller_(std::move(controller)),
      view_(std::move(view)),
      ui_(std::move(ui)),
      label_(definition.windowLabel),
      ignoreResult_(makeHandler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; })),
      lastPosition_(innerPosition()),
      lastSize_(innerSize()),
      lastTheme_(theme()),
      lastScale_(scaleFactor()) {
  app_.platform().add(*this);
}

Win32PlatformWindow::~Win32PlatformWindow() { app_.platform().remove(*this); }

void Win32PlatformWindow::addMessageHook(MessageHook hook) { hooks_.push_back(std::move(hook)); }

std::optional<LRESULT> Win32PlatformWindow::offerMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const auto& hook : hooks_) {
    if (auto handled = hook(message, wParam, lParam)) return handled;
  }
  return std::nullopt;
}

void Win32PlatformWindow::pageReplaced() {
  // Statements still queued were meant for the old page's callbacks.
  queued_.clear();
  app_.platform().pageGone(label_);
}

std::string Win32PlatformWindow::title() const {
  const int length = GetWindowTextLengthW(window_);
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
  const int copied = GetWindowTextW(window_, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return narrow(text.c_str());
}

double Win32PlatformWindow::scaleFactor() const {
  const UINT dpi = GetDpiForWindow(window_);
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

// Like the bridge's replies: the first statement of a turn of the loop runs
// at once, the others of that turn are joined and run together on the next,
// so a burst of events costs the engine one script, not one each.
void Win32PlatformWindow::runInPage(std::string statement) {
  if (!flushPending_) {
    execute(statement);
    flushPending_ = true;
    std::weak_ptr<Win32PlatformWindow*> alive = alive_;
    ui_->post([alive] {
      if (auto self = alive.lock()) (*self)->flushStatements();
    });
    return;
  }
  queued_ += statement;
  queued_ += ";\n";
}

void Win32PlatformWindow::flushStatements() {
  flushPending_ = false;
  if (queued_.empty()) return;
  const std::string script = std::move(queued_);
  queued_.clear();
  execute(script);
}

void Win32PlatformWindow::execute(const std::string& script) {
  if (!view_) return;
  const std::wstring text = widen(script);
  view_->ExecuteScript(text.c_str(), ignoreResult_.get());
}

void Win32PlatformWindow::emit(std::string_view event, const Json& payload) {
  app_.events().emitTo(label_, event, payload);
}

void Win32PlatformWindow::sizeOrPositionChanged() {
  const PhysicalSize size = innerSize();
  const PhysicalPosition position = innerPosition();
  if (size != lastSize_) {
    lastSize_ = size;
    emit(window_events::kResized, toJson(size));
  }
  if (position != lastPosition_) {
    lastPosition_ = position;
    emit(window_events::kMoved, toJson(position));
  }
}

void Win32PlatformWindow::activationChanged(bool active) {
  emit(window_events::kFocusChanged, Json{{"focused", active}});
}

void Win32PlatformWindow::scaleChanged() {
  const double scale = scaleFactor();
  if (scale == lastScale_) return;
  lastScale_ = scale;
  emit(window_events::kScaleChanged, Json{{"scaleFactor", scale}, {"size", toJson(innerSize())}});
}

void Win32PlatformWindow::themeChanged() {
  const WindowTheme now = theme();
  if (now == lastTheme_) return;
  lastTheme_ = now;
  emit(window_events::kThemeChanged, std::string(themeName(now)));
}

void Win32PlatformWindow::closeRequested() { emit(window_events::kCloseRequested, nullptr); }

}  // namespace ulmok::shell::win32
