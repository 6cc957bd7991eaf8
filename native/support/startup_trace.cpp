/*
 * Keeps one process-wide sink pointer, unlocked, and hands it each mark; while it is null, marks
 * are dropped.
 */
#include "support/startup_trace.hpp"

namespace ulmok {
namespace {

StartupMarkSink sink = nullptr;

}  // namespace

void setStartupMarkSink(StartupMarkSink newSink) { sink = newSink; }

bool startupTraceEnabled() { return sink != nullptr; }

void startupMark(std::string_view name) {
  if (sink != nullptr) sink(name);
}

}  // namespace ulmok
