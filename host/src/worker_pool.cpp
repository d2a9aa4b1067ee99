/*
 * Runs background work in two ways. WorkerPool hands queued tasks to a fixed set of threads that
 * sleep on one condition variable. CallThreads gives every call its own jthread with a stop token.
 * In both, close sets a flag under the lock, after which nothing new is accepted, and then joins
 * the threads so no task outlives its owner. Exceptions thrown by tasks are caught and printed, so
 * a failing task never ends its thread.
 */
#include "worker_pool.hpp"

#include <cstdio>
#include <exception>

namespace mirelto {
namespace {

void run_caught(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mirelto: a background task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "mirelto: a background task failed\n");
  }
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) {
  // Zero is raised to one so queued tasks always have a worker to run them.
  if (threads == 0) threads = 1;
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock guard(lock_);
          wake_.wait(guard, [&] { return stopping_ || !tasks_.empty(); });
          if (stopping_) return;
          task = std::move(tasks_.front());
          tasks_.pop_front();
        }
        run_caught(task);
      }
    });
  }
}

WorkerPool::~WorkerPool() { close(); }

void WorkerPool::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    dropped.swap(tasks_);
  }
  wake_.notify_all();
  // Outside the lock: a dropped task's captured answer may report its own loss when it goes.
  dropped.clear();
  // A task that closes its own pool from a worker skips joining itself, because a thread cannot
  // join itself.
  for (auto& thread : threads_)
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

bool WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    if (stopping_) return false;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

CallThreads::~CallThreads() { close(); }

bool CallThreads::start(std::function<void(std::stop_token)> task) {
  std::list<Call> finished;
  std::lock_guard guard(lock_);
  if (closing_) return false;
  // Calls that have ended are joined here, so the list only holds running ones.
  for (auto it = calls_.begin(); it != calls_.end();) {
    auto next = std::next(it);
    if (it->done) finished.splice(finished.end(), calls_, it);
    it = next;
  }
  Call& call = calls_.emplace_back();
  // Taking `call` by reference works because std::list nodes keep their addresses when other calls
  // are added or spliced away.
  call.thread = std::jthread([this, &call, task = std::move(task)](std::stop_token stop) {
    run_caught([&] { task(stop); });
    std::lock_guard done_guard(lock_);
    call.done = true;
  });
  return true;  // `finished`, declared before the lock, is joined after it is released
}

void CallThreads::close() {
  std::list<Call> calls;
  {
    std::lock_guard guard(lock_);
    closing_ = true;
    calls.swap(calls_);
  }
  for (auto& call : calls) call.thread.request_stop();
  for (auto& call : calls)
    if (call.thread.joinable()) call.thread.join();
}

}  // namespace mirelto
