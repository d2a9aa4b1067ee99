// Threads for commands that may block (network, starting the agent), so the
// window never waits on them, and all of them stopped and joined when the host
// closes: nothing runs on after the objects it uses are gone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace mirelto {

// A small fixed pool of threads.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();  // close()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; false once the pool is closing. A task that throws is
  // caught, so one bad task never ends a worker.
  bool submit(std::function<void()> task);

  // Stops taking tasks, drops the queued ones and waits for the running ones.
  void close();

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// A thread of its own per call, for calls that may take minutes (AI requests)
// and must not hold a pool worker; each is asked to stop and joined at close.
class CallThreads {
 public:
  CallThreads() = default;
  ~CallThreads();  // close()
  CallThreads(const CallThreads&) = delete;
  CallThreads& operator=(const CallThreads&) = delete;

  // Runs `task` on a new thread; false (and `task` not run) once closing.
  bool start(std::function<void(std::stop_token)> task);

  // Asks every running call to stop, then waits for all of them.
  void close();

 private:
  struct Call {
    std::jthread thread;
    bool done = false;
  };
  std::mutex lock_;
  std::list<Call> calls_;
  bool closing_ = false;
};

}  // namespace mirelto
