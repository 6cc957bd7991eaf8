#include "shell/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace ulmok::shell {
namespace {

// No threads until there is work; then every task runs, on the pool's
// threads and not the caller's, and the pool ends cleanly with tasks queued.
TEST(WorkerPool, StartsItsThreadsWithTheFirstTaskAndRunsEveryTask) {
  std::atomic<int> done{0};
  std::mutex seenMutex;
  std::set<std::thread::id> seen;
  {
    WorkerPool pool(2);
    EXPECT_EQ(pool.runningThreads(), 0u);
    for (int i = 0; i < 200; ++i) {
      pool.post([&] {
        {
          std::lock_guard lock(seenMutex);
          seen.insert(std::this_thread::get_id());
        }
        ++done;
      });
    }
    EXPECT_EQ(pool.runningThreads(), 2u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done < 200 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(done, 200);
  }
  EXPECT_LE(seen.size(), 2u);
  EXPECT_EQ(seen.count(std::this_thread::get_id()), 0u);
}

}  // namespace
}  // namespace ulmok::shell
