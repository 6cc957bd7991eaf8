// Building the generated application context, and building it on its own
// thread with an explicit 8 MiB stack.
#pragma once

#include <functional>

#include "shell/context.hpp"
#include "support/result.hpp"

namespace ulmok::app {

inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;
// Says what the thread does; fits the 15 characters a Linux thread name has.
inline constexpr const char* kContextThreadName = "app-context-gen";

// The compiled configuration, manifests, access authority, assets and icon.
Result<shell::ApplicationContext> generateContext();

// Runs `builder` (generateContext by default) on a new thread with an 8 MiB
// stack and waits for it. Every failure is fatal (exit status 101): the
// thread cannot be created; or the builder fails, reported by the thread
// itself and then in one line by the calling thread.
shell::ApplicationContext buildContextOnThread(
    const std::function<Result<shell::ApplicationContext>()>& builder = generateContext);

}  // namespace ulmok::app
