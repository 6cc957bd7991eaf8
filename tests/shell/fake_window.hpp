// A window without a display, for driving the window, webview and event
// groups: fixed answers that a test can change, and a record of what the
// groups asked of it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/platform_window.hpp"

namespace ulmok::shell::test_support {

class FakeWindow final : public PlatformWindow {
 public:
  FakeWindow(std::string label, std::string webview) : label_(std::move(label)), webview_(std::move(webview)) {}

  const std::string& label() const override { return label_; }
  const std::string& webviewLabel() const override { return webview_; }
  std::string title() const override { return titleText; }
  double scaleFactor() const override { return scale; }
  PhysicalPosition innerPosition() const override { return inner; }
  PhysicalPosition outerPosition() const override { return outer; }
  PhysicalSize innerSize() const override { return innerArea; }
  PhysicalSize outerSize() const override { return outerArea; }
  WindowStates states() const override { return flags; }
  WindowTheme theme() const override { return colours; }
  void toggleMaximize() override {
    ++maximizeToggles;
    flags.maximized = !flags.maximized;
  }
  PhysicalPosition viewPosition() const override { return viewAt; }
  PhysicalSize viewSize() const override { return viewArea; }
  bool developerToolsEnabled() const override { return devtools; }
  void toggleDeveloperTools() override { ++devtoolsToggles; }
  void requestClose() override { ++closeRequests; }
  std::optional<MonitorInfo> currentMonitor() const override {
    return monitors.empty() ? std::nullopt : std::optional(monitors.front());
  }
  std::optional<MonitorInfo> primaryMonitor() const override {
    return monitors.empty() ? std::nullopt : std::optional(monitors.back());
  }
  std::vector<MonitorInfo> availableMonitors() const override { return monitors; }
  PhysicalPosition cursorPosition() const override { return cursor; }
  void runInPage(std::string statement) override { statements.push_back(std::move(statement)); }
  Result<void> setMenu(std::shared_ptr<MenuNode> menu) override {
    if (!menus) return PlatformWindow::setMenu(std::move(menu));
    menuBar = std::move(menu);
    ++menuSets;
    return {};
  }
  Result<void> popupMenu(std::shared_ptr<MenuNode> menu, std::optional<PhysicalPosition> at) override {
    if (!menus) return PlatformWindow::popupMenu(std::move(menu), at);
    popups.emplace_back(std::move(menu), at);
    return {};
  }
  void menuChanged() override { ++menuChanges; }

  std::string titleText = "Fake";
  double scale = 1.5;
  PhysicalPosition inner{10, 40};
  PhysicalPosition outer{4, 10};
  PhysicalSize innerArea{2040, 1290};
  PhysicalSize outerArea{2052, 1326};
  WindowStates flags{.closable = true,
                     .decorated = true,
                     .enabled = true,
                     .focused = true,
                     .maximizable = true,
                     .minimizable = true,
                     .resizable = true,
                     .visible = true};
  WindowTheme colours = WindowTheme::Dark;
  PhysicalPosition viewAt{0, 0};
  PhysicalSize viewArea{2040, 1290};
  bool devtools = true;
  std::vector<MonitorInfo> monitors{
      {"left", {0, 0}, {1920, 1200}, {0, 30}, {1920, 1170}, 1.0},
      {"right", {1920, 0}, {2880, 1800}, {1920, 0}, {2880, 1760}, 1.5},
  };
  PhysicalPosition cursor{700, 300};

  int maximizeToggles = 0;
  int devtoolsToggles = 0;
  int closeRequests = 0;
  std::vector<std::string> statements;
  // Menus: false answers as a backend without them does.
  bool menus = true;
  std::shared_ptr<MenuNode> menuBar;
  int menuSets = 0;
  int menuChanges = 0;
  std::vector<std::pair<std::shared_ptr<MenuNode>, std::optional<PhysicalPosition>>> popups;

 private:
  std::string label_;
  std::string webview_;
};

}  // namespace ulmok::shell::test_support
