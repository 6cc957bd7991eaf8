// Time stamps of the program's start-up for the start-up benchmark. The
// shipped program installs no sink, so its marks write nothing and it reads
// no environment variable for them; the benchmark's program (tests/bench)
// installs one at the top of main that writes each mark on standard error.
#pragma once

#include <string_view>

namespace ulmok {

// Receives each mark's name as it is reached; runs on the thread that marks.
using StartupMarkSink = void (*)(std::string_view name);

// Install before the first mark, while the program is single-threaded.
void setStartupMarkSink(StartupMarkSink sink);

// Whether a sink is installed: marks that cost something to reach (a signal
// handler of their own) are only set up then.
bool startupTraceEnabled();

void startupMark(std::string_view name);

}  // namespace ulmok
