#pragma once
// Threads for jobs that wait long, such as pumping a streamed answer from its
// source (an order stream): such a job must not hold back a sale, so the pool
// grows when every thread is busy, up to a cap, and shrinks again when threads
// stay idle.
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
