// The calling thread's name as the system's own tools show it (debuggers,
// profilers, crash reports, task lists).
#pragma once

#include <string>

namespace ulmok {

void nameCurrentThread(const char* name);

// What the system reports for the calling thread; empty when it has none.
std::string currentThreadName();

// Whether the caller is the process's main thread, the one that ran main.
bool isMainThread();

}  // namespace ulmok
