#include "worker_pool.hpp"

#include <cstdio>
#include <exception>
#include <thread>

namespace mirelto {

WorkerPool::WorkerPool(std::size_t threads) : state_(std::make_shared<State>()) {
  if (threads == 0) threads = 1;
  for (std::size_t i = 0; i < threads; ++i) {
    std::thread([state = state_] {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock guard(state->lock);
          state->wake.wait(guard, [&] { return state->stopping || !state->tasks.empty(); });
          if (state->stopping) return;
          task = std::move(state->tasks.front());
          state->tasks.pop_front();
        }
        try {
          task();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "mirelto: a background task failed: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "mirelto: a background task failed\n");
        }
      }
    }).detach();
  }
}

WorkerPool::~WorkerPool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard guard(state_->lock);
    state_->stopping = true;
    dropped.swap(state_->tasks);
  }
  state_->wake.notify_all();
  // `dropped` is destroyed here, outside the lock: a task's captured answer
  // may report its own loss when it goes.
}

bool WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard guard(state_->lock);
    if (state_->stopping) return false;
    state_->tasks.push_back(std::move(task));
  }
  state_->wake.notify_one();
  return true;
}

}  // namespace mirelto
