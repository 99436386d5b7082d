#pragma once
// The threads that run request handlers. Handlers block (on SQLite, on the
// cloud), so they never run on the network threads; a handler that waits long
// (a cloud refresh, an order stream) must not hold back a sale either, so the
// pool grows when every thread is busy, up to a cap, and shrinks again when
// threads stay idle.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pos::api::http {

class WorkerPool {
 public:
  // keepIdle threads stay for good once started; up to maxThreads run at once.
  WorkerPool(size_t keepIdle, size_t maxThreads, std::chrono::seconds idleExit = std::chrono::seconds(30));
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;

  void Post(std::function<void()> job);

 private:
  struct State;
  static void Run(std::shared_ptr<State> s);
  // Shared with the threads, so a thread still finishing its job outlives the pool.
  std::shared_ptr<State> state_;
};

}  // namespace pos::api::http
