/*
 * Runs the opener's commands on the pool: each call has its arguments read, and then the system
 * opener is asked to start a program or show folders. The two open commands first compare their
 * target with the call's scope, and all three count against one shared record of recent starts. A
 * step that fails rejects the call and ends it there. initialize must come before the commands,
 * since it supplies the pool.
 */
#include "opener/opener_group.hpp"

#include <utility>

#include "kLinkRoutingScript.hpp"
#include "opener/reveal.hpp"
#include "opener/scope.hpp"
#include "shell/bridge.hpp"
#include "shell/worker_pool.hpp"
#include "support/args.hpp"

namespace ulmok::opener {
namespace {

// The program named by `with` for the scope check and the refusal text. This one name
// still means the default handler when it comes to opening.
constexpr std::string_view kInAppBrowser = "inAppBrowser";

bool opensWithDefault(const std::optional<std::string>& program) { return !program || *program == kInAppBrowser; }

}  // namespace

OpenerGroup::OpenerGroup(bool linkRouting) : OpenerGroup(linkRouting, createSystemOpener()) {}

OpenerGroup::OpenerGroup(bool linkRouting, std::unique_ptr<SystemOpener> system, Clock clock)
    : TableGroup(kCommands), linkRouting_(linkRouting), system_(std::move(system)), clock_(clock) {
  // One second back is just outside the window, so the full allowance is free from the start.
  lastStarts_.fill(clock_() - std::chrono::seconds(1));
}

Result<void> OpenerGroup::initialize(const Json* settings, shell::GroupHost& host) {
  pool_ = &host.pool();
  // Unset is a third state beside true and false: the scope check then picks the platform's
  // default. Clearing it first keeps an earlier value from surviving a later call without the
  // setting.
  requireLiteralLeadingDot_.reset();
  if (settings == nullptr || settings->is_null()) return {};
  if (!settings->is_object()) return makeError("the opener settings must be an object");
  auto it = settings->find("requireLiteralLeadingDot");
  if (it == settings->end() || it->is_null()) return {};
  if (!it->is_boolean()) return makeError("the opener setting requireLiteralLeadingDot must be a boolean");
  requireLiteralLeadingDot_ = it->get<bool>();
  return {};
}

std::vector<shell::PageScript> OpenerGroup::pageScripts() const {
  if (!linkRouting_) return {};
  return {shell::PageScript{std::string(kLinkRoutingScript), /*topLevelOnly=*/true}};
}

bool OpenerGroup::startRefused(const shell::Call& call, std::size_t count) const {
  const auto now = clock_();
  // Check and update share one lock, or two calls could claim the same free start.
  const std::lock_guard lock(startsMutex_);
  // With `count` more now, the second up to now holds more than the allowance
  // exactly when the count-th oldest of the last ones is in it.
  if (now - lastStarts_[count - 1] < std::chrono::seconds(1)) {
    static_assert(kMaxStartsPerSecond == 4, "the text names the limit");
    call.reject("Too many programs started: at most 4 a second");
    return true;
  }
  // Drops the oldest `count` times and appends `now` that often. Starts at 0.0, 0.2, 0.4 and 0.6 s
  // refuse a pair at 1.1 s (1.1 - 0.2 < 1) but admit it at 1.2 s, leaving 0.4, 0.6, 1.2, 1.2. A
  // refused call is not recorded, so retrying does not lengthen the wait.
  for (std::size_t i = 0; i < lastStarts_.size(); ++i) {
    lastStarts_[i] = i + count < lastStarts_.size() ? lastStarts_[i + count] : now;
  }
  return false;
}

// The task keeps a plain `this`, so the group must outlive the tasks it posts.
template <void (OpenerGroup::*Work)(const shell::Call&) const>
void OpenerGroup::onPool(shell::Call call) {
  if (pool_ == nullptr) {
    call.reject("the opener group is not initialized");
    return;
  }
  // The pool's tasks must not throw.
  pool_->post([this, call = std::move(call)]() { shell::rejectOnThrow(call, [&] { (this->*Work)(call); }); });
}

void OpenerGroup::openUrl(const shell::Call& call) const {
  auto url = args::requiredString(call.payload(), call.command(), "url");
  if (!url) {
    call.reject(url.error());
    return;
  }
  auto program = args::optionalString(call.payload(), call.command(), "with");
  if (!program) {
    call.reject(program.error());
    return;
  }

  const Scope scope = collectScope(call.authority(), call.grants(), kOpenerPluginName);
  if (!urlAllowed(scope, *url, *program)) {
    call.reject(forbiddenUrl(*url, *program));
    return;
  }
  // Counted last, so a call the scope refuses uses up none of the allowance.
  if (startRefused(call, 1)) return;

  call.settle(opensWithDefault(*program) ? system_->openDefault(*url, TargetKind::Url)
                                         : system_->openWith(*url, **program));
}

void OpenerGroup::openPath(const shell::Call& call) const {
  auto path = args::requiredString(call.payload(), call.command(), "path");
  if (!path) {
    call.reject(path.error());
    return;
  }
  auto program = args::optionalString(call.payload(), call.command(), "with");
  if (!program) {
    call.reject(program.error());
    return;
  }

  const Scope scope = collectScope(call.authority(), call.grants(), kOpenerPluginName);
  const PathRules rules{files::kNativePathStyle, requireLiteralLeadingDot_, currentPathEnvironment()};
  const auto target = allowedPath(scope, *path, *program, rules);
  if (!target) {
    call.reject(forbiddenPath(*path, *program));
    return;
  }
  if (startRefused(call, 1)) return;

  // Opens the normalised path that the scope check returned, not the text the page sent, so what
  // was checked is what is opened.
  call.settle(opensWithDefault(*program) ? system_->openDefault(*target, TargetKind::Path)
                                         : system_->openWith(*target, **program));
}

void OpenerGroup::revealItems(const shell::Call& call) const {
  auto paths = args::requiredStringList(call.payload(), call.command(), "paths");
  if (!paths) {
    call.reject(paths.error());
    return;
  }
  // Has to end here, because startRefused needs a count of at least 1.
  if (paths->empty()) {
    call.resolve(nullptr);
    return;
  }

  auto groups = groupByParent(*paths, files::kNativePathStyle);
  if (!groups) {
    call.reject(groups.error());
    return;
  }
  // One file-manager window per folder.
  static_assert(kMaxStartsPerCall == 4, "the text names the limit");
  // Has to come before startRefused, which uses the count as an index into an array of four times.
  if (groups->size() > kMaxStartsPerCall) {
    call.reject("Too many folders to show: at most 4 in one call");
    return;
  }
  if (startRefused(call, groups->size())) return;
  call.settle(system_->reveal(*groups));
}

}  // namespace ulmok::opener
