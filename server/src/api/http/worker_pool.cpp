/*
 * Runs posted jobs on detached threads that share one State under its mutex. Post queues a job and
 * starts a thread when idle ones are fewer than queued jobs; Run takes jobs in posting order until
 * the pool stops or the thread idles too long. The destructor joins nothing: a running job
 * finishes, queued ones are dropped.
 */
#include "api/http/worker_pool.h"

#include <thread>

#include "util/log.h"

namespace pos::api::http {

struct WorkerPool::State {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  size_t keepIdle;
  size_t maxThreads;
  std::chrono::seconds idleExit;
  size_t threads = 0;
  size_t idle = 0;
  bool stopping = false;
};

WorkerPool::WorkerPool(size_t keepIdle, size_t maxThreads, std::chrono::seconds idleExit)
    : state_(std::make_shared<State>()) {
  state_->keepIdle = keepIdle;
  // With a cap of 0 no thread would ever start and jobs would wait forever.
  state_->maxThreads = maxThreads < 1 ? 1 : maxThreads;
  state_->idleExit = idleExit;
}

WorkerPool::~WorkerPool() {
  std::lock_guard l(state_->mu);
  state_->stopping = true;
  state_->cv.notify_all();
}

void WorkerPool::Post(std::function<void()> job) {
  bool spawn = false;
  {
    std::lock_guard l(state_->mu);
    state_->jobs.push_back(std::move(job));
    // Only start a thread when no idle one will take the job.
    if (state_->idle < state_->jobs.size() && state_->threads < state_->maxThreads) {
      // Counted under the lock before the thread exists, so concurrent posts cannot pass
      // maxThreads.
      ++state_->threads;
      spawn = true;
    }
  }
  if (spawn) {
    try {
      std::thread(Run, state_).detach();
    } catch (const std::exception& e) {
      // The job stays queued for the threads that exist.
      std::lock_guard l(state_->mu);
      --state_->threads;
      logx::Printf("worker thread could not start: %s", e.what());
    }
  }
  state_->cv.notify_one();
}

void WorkerPool::Run(std::shared_ptr<State> s) {
  std::unique_lock l(s->mu);
  for (;;) {
    ++s->idle;
    bool woke = s->cv.wait_for(l, s->idleExit, [&] { return s->stopping || !s->jobs.empty(); });
    --s->idle;
    // With keepIdle 2, a third thread that times out leaves; the two left keep waiting.
    if (s->stopping || (!woke && s->threads > s->keepIdle)) break;
    if (s->jobs.empty()) continue;
    auto job = std::move(s->jobs.front());
    s->jobs.pop_front();
    l.unlock();
    // An exception leaving a thread's function would end the whole process.
    try {
      job();
    } catch (const std::exception& e) {
      logx::Printf("worker job failed: %s", e.what());
    } catch (...) {
      logx::Line("worker job failed");
    }
    job = nullptr;  // release what the job held before waiting again
    l.lock();
  }
  --s->threads;
}

}  // namespace pos::api::http
