// The Windows backend's side of PlatformWindow: queries a Win32 window and
// the engine's view inside it, runs event statements in the view's top
// document, and turns what the native window reports (size, position,
// activation, scale, theme, close requests) into the shell's window events.
//
// Extensions that add to the native window (a menu bar, say) find it in the
// application's platform registry by label, reach the handle with handle()
// and see the window's messages first through addMessageHook().
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "shell/app.hpp"
#include "shell/window_host.hpp"
#include "shell/win32/handles.hpp"
#include "shell/win32/ui_thread.hpp"
#include "shell/win32/webview_abi.hpp"
#include "shell/win32/win32_menu.hpp"

namespace ulmok::shell::win32 {

// The system's apps theme and a fixed one from the window's definition
// (which wins when set).
WindowTheme windowThemeFor(const config::WindowDefinition& definition);

// Every monitor of the desktop: device name, rectangles in physical pixels
// and the scale of its effective DPI. The primary one is at the origin.
std::vector<MonitorInfo> desktopMonitors();
std::optional<MonitorInfo> describeMonitor(HMONITOR monitor);

class Win32PlatformWindow final : public WindowHost {
 public:
  // A window procedure's first look at a message: a result when the hook
  // handled it, nothing to let the window handle it as usual.
  using MessageHook = std::function<std::optional<LRESULT>(UINT message, WPARAM wParam, LPARAM lParam)>;

  // Registers itself with the application's platform registry until it is
  // destroyed. `window` must outlive it; `definition` too.
  Win32PlatformWindow(App& app, const config::WindowDefinition& definition, HWND window,
                      ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> view,
                      std::shared_ptr<UiThread> ui);
  ~Win32PlatformWindow() override;
  Win32PlatformWindow(const Win32PlatformWindow&) = delete;
  Win32PlatformWindow& operator=(const Win32PlatformWindow&) = delete;

  HWND handle() const { return window_; }
  using WindowHost::app;

  // The engine's controller and view that replace ones whose browser process
  // ended; the window stays what the shell knows.
  void replaceView(ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> view);

  // Hooks run in the order they were added, each until one handles the
  // message. Called by the window's owner for every message, UI thread only.
  void addMessageHook(MessageHook hook);
  std::optional<LRESULT> offerMessage(UINT message, WPARAM wParam, LPARAM lParam);

  std::string title() const override;
  double scaleFactor() const override;
  PhysicalPosition innerPosition() const override;
  PhysicalPosition outerPosition() const override;
  PhysicalSize innerSize() const override;
  PhysicalSize outerSize() const override;
  WindowStates states() const override;
  WindowTheme theme() const override;
  void toggleMaximize() override;
  PhysicalPosition viewPosition() const override;
  PhysicalSize viewSize() const override;
  bool developerToolsEnabled() const override;
  void toggleDeveloperTools() override;
  void requestClose() override;
  std::optional<MonitorInfo> currentMonitor() const override;
  std::optional<MonitorInfo> primaryMonitor() const override;
  std::vector<MonitorInfo> availableMonitors() const override;
  PhysicalPosition cursorPosition() const override;
  Result<void> setMenu(std::shared_ptr<MenuNode> menu) override;
  Result<void> popupMenu(std::shared_ptr<MenuNode> menu, std::optional<PhysicalPosition> at) override;
  void menuChanged() override;

 private:
  void evaluate(const std::string& script) override;
  void post(std::function<void()> task) override;
  void performNative(PredefinedItem item) override;
  void showAbout(const std::string& name, const std::string& version) override;
  void reloadPage() override;
  void askWaitOrReload() override;
  void showPageFailed() override;
  // Asks whether to reload the page or take the `other` answer.
  void askAboutPage(const wchar_t* instruction, const wchar_t* detail, const wchar_t* other,
                    void (WindowHost::*otherChosen)());
  void toggleFullscreen();
  // An element of the page went full screen (`on`), or left it.
  void pageFullscreen(bool on);
  void watchView();
  void unwatchView();

  const config::WindowDefinition& definition_;
  HWND window_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  std::shared_ptr<UiThread> ui_;
  // One completion handler for every script: their results are not wanted.
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> ignoreResult_;
  std::vector<MessageHook> hooks_;
  WindowMenus menus_;
  // The frame that full screen (from a menu item) replaced.
  struct Framed {
    LONG_PTR style;
    RECT frame;
  };
  std::optional<Framed> framed_;
  // The window is full screen because an element of the page is: it goes
  // back when the element leaves full screen.
  bool fullscreenForPage_ = false;
  // The view's keys, offered to the menu bar's accelerators.
  EventRegistrationToken keyToken_{};
  bool keyHandlerAdded_ = false;
  EventRegistrationToken fullscreenToken_{};
  bool fullscreenHandlerAdded_ = false;
};

}  // namespace ulmok::shell::win32
