// The agent record: the child process started on the runtime found by
// agent_runtime, its lines forwarded as "agent" events, its input, its stop.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agent_runtime.hpp"
#include "command_table.hpp"
#include "fd.hpp"

namespace mirelto {

// The record of the running (or ended, not yet collected) child, its
// generation, and the counter that hands generations out.
class AgentHost {
 public:
  AgentHost(AgentPlaces places, EventSink emit);
  ~AgentHost();  // stops the child and waits for its reader threads
  AgentHost(const AgentHost&) = delete;
  AgentHost& operator=(const AgentHost&) = delete;

  struct Started {
    unsigned long long generation;
    bool fresh;
  };
  std::expected<Started, std::string> start();
  std::expected<void, std::string> send(const Json& message);
  void stop();
  // Stops the child and waits until every reader thread has sent its last event.
  void shutdown();

  std::optional<pid_t> child_pid();  // for tests and diagnostics

 private:
  struct Child;
  std::expected<Started, std::string> start_child(unsigned long long stops_before);
  void launch_readers(unsigned long long generation, int out_fd, int err_fd);
  void join_finished_readers(bool all);

  AgentPlaces places_;
  EventSink emit_;
  std::mutex start_mutex_;  // one start at a time
  std::mutex mutex_;        // the record below; never held across I/O
  bool poisoned_ = false;
  unsigned long long stops_ = 0;  // stops so far, so a start can tell one came meanwhile
  std::shared_ptr<Child> child_;
  unsigned long long child_generation_ = 0;
  std::atomic<unsigned long long> generations_{0};

  struct Reader {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex readers_mutex_;
  std::vector<Reader> readers_;
  Fd wake_read_;  // readable once the readers must stop (host shutdown)
  Fd wake_write_;
};

}  // namespace mirelto
