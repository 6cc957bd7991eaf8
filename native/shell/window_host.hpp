// The part of a window that is the same on every backend: its registration
// with the application, the batching of page statements, the window events
// with their change detection, the predefined menu items that do not touch
// the toolkit, and what is done when the engine's process behind the page
// fails. A backend derives its window from WindowHost, answers the queries of
// PlatformWindow, supplies the primitives below and reports what its toolkit
// and engine tell it through the report methods. UI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "shell/menu.hpp"
#include "shell/platform_window.hpp"

namespace ulmok::shell {

class App;

// How a window meets failures of the engine's process behind its page, as a
// browser does: a page that stops answering is left alone at first (it may
// just be busy) and the user is asked whether to wait or reload once it has
// lasted `kPatience`, and again after each further `kPatience` they chose to
// wait (the engines repeat their report every few seconds while it lasts: a
// pause of `kReportGap` between reports means it answered meanwhile); a
// renderer that exits is replaced by reloading the page once, and an
// exit within `kRepeatedExit` of that reload is not met with another reload
// (which could loop for good) but shown to the user.
class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kPatience = std::chrono::seconds(10);
  static constexpr Clock::duration kRepeatedExit = std::chrono::seconds(60);
  static constexpr Clock::duration kReportGap = std::chrono::seconds(15);

  enum class Step { None, Reload, AskWaitOrReload, ShowFailed };

  Step exited(Clock::time_point now);
  Step unresponsive(Clock::time_point now);
  // The page answers again, or a new one replaced it.
  void responsive() { hungSince_.reset(); }
  // The user answered: to wait (ask again after another kPatience if it
  // lasts), or to reload, which counts as the reload after an exit.
  void waitChosen(Clock::time_point now);
  void reloadChosen(Clock::time_point now);

 private:
  std::optional<Clock::time_point> hungSince_;
  Clock::time_point lastReport_;
  std::optional<Clock::time_point> lastReload_;
  bool asking_ = false;
};

class WindowHost : public PlatformWindow {
 public:
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;
  ~WindowHost() override;

  const std::string& label() const final { return label_; }
  const std::string& webviewLabel() const final { return label_; }
  // The first statement of a turn of the loop runs at once, the others of
  // that turn are joined and run together on the next: a burst of events
  // costs the engine one script, not one each.
  void runInPage(std::string statement) final;

  // What the backend reports. Each window event is emitted only when the
  // value it describes really changed since the last report.
  void pageReplaced();
  void sizeOrPositionChanged();
  void focusChanged(bool focused);
  void scaleChanged();
  void themeChanged();
  // The user (or a page, or Quit) asked to close the window; the page hears
  // of it before it unloads, and cannot keep the window open by listening.
  void closeRequested();
  // Files dragged over the view (positions in physical pixels of the view).
  void filesEntered(const std::vector<std::string>& paths, PhysicalPosition position);
  void filesOver(PhysicalPosition position);
  void filesDropped(const std::vector<std::string>& paths, PhysicalPosition position);
  void filesLeft();
  // The engine's process behind the page: it exited (crashed, was killed,
  // ran out of memory), stopped answering, or answers again. `why` is said
  // on standard error.
  void rendererExited(std::string_view why);
  void rendererUnresponsive();
  void rendererResponsive();
  // The user's answer to askWaitOrReload() or showPageFailed().
  void waitChosen();
  void reloadChosen();

  // What a predefined menu item does in this window: the toolkit's part is
  // performNative's.
  void performPredefined(PredefinedItem item);

 protected:
  // Registers the window with the application's platform registry; call
  // recordFacts() once the window answers its queries, and leaveRegistry()
  // first thing in the backend's destructor (while the window still
  // answers: its parts may look for their window as they go).
  WindowHost(App& app, const config::WindowDefinition& definition);
  void leaveRegistry();
  // Takes the window's size, position, scale and theme as they are now, so
  // that only later changes are reported.
  void recordFacts();
  App& app() const { return app_; }
  // Empty once the window is gone: for work that may outlive it.
  std::weak_ptr<WindowHost*> aliveToken() const { return alive_; }

  // Primitives. Runs a script in the view's top document, ignoring its value.
  virtual void evaluate(const std::string& script) = 0;
  // Runs `task` on the UI thread on a later turn of its loop.
  virtual void post(std::function<void()> task) = 0;
  // Copy, Cut, Paste, SelectAll, Undo, Redo, Minimize and Fullscreen.
  virtual void performNative(PredefinedItem item) = 0;
  virtual void showAbout(const std::string& name, const std::string& version) = 0;
  virtual void reloadPage() = 0;
  // Asks without blocking the caller; the answer comes as waitChosen() or
  // reloadChosen(), or never (the page answered meanwhile).
  virtual void askWaitOrReload() = 0;
  // Says the page failed again; a reload the user asks for comes as
  // reloadChosen().
  virtual void showPageFailed() = 0;

 private:
  void emit(std::string_view event, const Json& payload);
  void flushStatements();
  void act(PageRecovery::Step step);

  App& app_;
  std::string label_;

  PhysicalPosition lastPosition_;
  PhysicalSize lastSize_;
  WindowTheme lastTheme_ = WindowTheme::Light;
  double lastScale_ = 0;
  PageRecovery recovery_;

  // Statements waiting for the next turn of the loop (see runInPage).
  std::string queued_;
  bool flushPending_ = false;
  // Held only here: work posted to the loop finds the window gone.
  std::shared_ptr<WindowHost*> alive_ = std::make_shared<WindowHost*>(this);
};

}  // namespace ulmok::shell
