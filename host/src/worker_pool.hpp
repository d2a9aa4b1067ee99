// A small fixed pool of threads for commands that may block (network, starting
// the agent), so the window never waits on them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace mirelto {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  // Stops taking tasks; a task still running finishes on its own (its thread is
  // let go, so a slow request never holds up the exit).
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; false once the pool is stopping. A task that throws is
  // caught, so one bad task never ends a worker.
  bool submit(std::function<void()> task);

 private:
  struct State {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace mirelto
