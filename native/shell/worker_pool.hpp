// The shell's small pool for asynchronous commands. Its threads start with
// the first task: a run that never needs them never pays for them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ulmok::shell {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on one of the pool's threads. Tasks must not throw. Throws
  // std::system_error when the threads cannot be started.
  void post(std::function<void()> task);

  // How many threads are running: none before the first task.
  std::size_t runningThreads() const;

 private:
  void work();

  const std::size_t size_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ulmok::shell
