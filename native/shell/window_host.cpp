#include "shell/window_host.hpp"

#include <cassert>
#include <cstdio>

#include "shell/app.hpp"
#include "shell/events.hpp"

namespace ulmok::shell {

PageRecovery::Step PageRecovery::exited(Clock::time_point now) {
  hungSince_.reset();
  if (lastReload_ && now - *lastReload_ < kRepeatedExit) return Step::ShowFailed;
  lastReload_ = now;
  return Step::Reload;
}

PageRecovery::Step PageRecovery::unresponsive(Clock::time_point now) {
  const bool pausedSince = now - lastReport_ > kReportGap;
  lastReport_ = now;
  if (!hungSince_ || pausedSince) {
    hungSince_ = now;
    return Step::None;
  }
  // The engine repeats its report while the page stays busy: one question
  // at a time.
  if (asking_ || now - *hungSince_ < kPatience) return Step::None;
  asking_ = true;
  return Step::AskWaitOrReload;
}

void PageRecovery::waitChosen(Clock::time_point now) {
  asking_ = false;
  if (hungSince_) hungSince_ = now;
}

void PageRecovery::reloadChosen(Clock::time_point now) {
  asking_ = false;
  hungSince_.reset();
  lastReload_ = now;
}

WindowHost::WindowHost(App& app, const config::WindowDefinition& definition)
    : app_(app), label_(definition.windowLabel) {
  app_.platform().add(*this);
}

WindowHost::~WindowHost() { leaveRegistry(); }

void WindowHost::leaveRegistry() { app_.platform().remove(*this); }

void WindowHost::recordFacts() {
  lastPosition_ = innerPosition();
  lastSize_ = innerSize();
  lastTheme_ = theme();
  lastScale_ = scaleFactor();
}

void WindowHost::runInPage(std::string statement) {
  assert(app_.platform().onUiThread() && "a window is used on the UI thread only");
  if (!flushPending_) {
    evaluate(statement);
    flushPending_ = true;
    post([alive = std::weak_ptr<WindowHost*>(alive_)] {
      if (auto self = alive.lock()) (*self)->flushStatements();
    });
    return;
  }
  queued_ += statement;
  queued_ += ";\n";
}

void WindowHost::flushStatements() {
  flushPending_ = false;
  if (queued_.empty()) return;
  const std::string script = std::move(queued_);
  queued_.clear();
  evaluate(script);
}

void WindowHost::pageReplaced() {
  // Statements still queued were meant for the old page's callbacks.
  queued_.clear();
  recovery_.responsive();
  app_.platform().pageGone(label_);
}

void WindowHost::emit(std::string_view event, const Json& payload) {
  assert(app_.platform().onUiThread() && "a window reports on the UI thread only");
  app_.events().emitTo(label_, event, payload);
}

void WindowHost::sizeOrPositionChanged() {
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

void WindowHost::focusChanged(bool focused) { emit(window_events::kFocusChanged, Json{{"focused", focused}}); }

void WindowHost::scaleChanged() {
  const double scale = scaleFactor();
  if (scale == lastScale_) return;
  lastScale_ = scale;
  emit(window_events::kScaleChanged, Json{{"scaleFactor", scale}, {"size", toJson(innerSize())}});
}

void WindowHost::themeChanged() {
  const WindowTheme now = theme();
  if (now == lastTheme_) return;
  lastTheme_ = now;
  emit(window_events::kThemeChanged, std::string(themeName(now)));
}

void WindowHost::closeRequested() { emit(window_events::kCloseRequested, nullptr); }

namespace {

Json filesAt(const std::vector<std::string>& paths, PhysicalPosition position) {
  return Json{{"paths", paths}, {"position", toJson(position)}};
}

}  // namespace

void WindowHost::filesEntered(const std::vector<std::string>& paths, PhysicalPosition position) {
  emit(window_events::kDragEnter, filesAt(paths, position));
}

void WindowHost::filesOver(PhysicalPosition position) {
  emit(window_events::kDragOver, Json{{"position", toJson(position)}});
}

void WindowHost::filesDropped(const std::vector<std::string>& paths, PhysicalPosition position) {
  emit(window_events::kDragDrop, filesAt(paths, position));
}

void WindowHost::filesLeft() { emit(window_events::kDragLeave, nullptr); }

void WindowHost::rendererExited(std::string_view why) {
  const auto step = recovery_.exited(PageRecovery::Clock::now());
  std::fprintf(stderr, "ulmok: the page of the window %s stopped (%.*s); %s\n", label_.c_str(),
               static_cast<int>(why.size()), why.data(),
               step == PageRecovery::Step::Reload ? "reloading it" : "it stopped again soon after a reload");
  act(step);
}

void WindowHost::rendererUnresponsive() { act(recovery_.unresponsive(PageRecovery::Clock::now())); }

void WindowHost::rendererResponsive() { recovery_.responsive(); }

void WindowHost::waitChosen() { recovery_.waitChosen(PageRecovery::Clock::now()); }

void WindowHost::reloadChosen() {
  recovery_.reloadChosen(PageRecovery::Clock::now());
  reloadPage();
}

void WindowHost::act(PageRecovery::Step step) {
  assert(app_.platform().onUiThread() && "a window is used on the UI thread only");
  switch (step) {
    case PageRecovery::Step::None:
      return;
    case PageRecovery::Step::Reload:
      return reloadPage();
    case PageRecovery::Step::AskWaitOrReload:
      return askWaitOrReload();
    case PageRecovery::Step::ShowFailed:
      return showPageFailed();
  }
}

void WindowHost::performPredefined(PredefinedItem item) {
  assert(app_.platform().onUiThread() && "a window is used on the UI thread only");
  using enum PredefinedItem;
  switch (item) {
    case Separator:
      return;
    case Maximize:
      return toggleMaximize();
    // As if the user closed the window: the page hears the request first.
    case CloseWindow:
      return requestClose();
    case Quit:
      // Every window closes as if its user closed it; the loop ends with the last.
      for (PlatformWindow* window : app_.platform().windows()) window->requestClose();
      return;
    case About: {
      const auto& context = app_.context();
      showAbout(context.settings.productName.value_or(context.identity.displayName),
                context.settings.versionText.value_or(context.identity.version.text()));
      return;
    }
    default:
      return performNative(item);
  }
}

}  // namespace ulmok::shell
