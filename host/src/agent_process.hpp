// The agent's child process: finding a Node.js runtime and the sidecar
// script, starting it with pipes, forwarding its lines as "agent" events, stopping it.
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

#include "command_table.hpp"

namespace mirelto {

// The process environment as a list of NAME=value pairs, in order.
struct Environment {
  std::vector<std::pair<std::string, std::string>> vars;

  static Environment current();
  std::optional<std::string> get(const std::string& name) const;  // unset or empty: nothing
  void set(const std::string& name, const std::string& value);
  void remove(const std::string& name);
  std::vector<std::string> entries() const;  // "NAME=value"
};

// Where the host looks, besides the environment.
struct AgentPlaces {
  Environment env;
  std::string program_folder;               // the folder holding the executable
  std::vector<std::string> fixed_folders;   // installation places, tried after PATH
  std::optional<std::string> nvm_folder;    // the nvm root (holding versions/node)

  // The places of this machine: the process environment, /proc/self/exe,
  // /usr/local/bin, /usr/bin, /opt/homebrew/bin, Volta, fnm, nvm.
  static AgentPlaces current();
  // The fixed folders and nvm root that follow from `env` (HOME, NVM_DIR).
  static AgentPlaces from_environment(Environment env, std::string program_folder);
};

// ---- pieces of the start, exposed for tests ----

// A folder name read as a version: leading "v" dropped, split at ".", pieces
// that are not whole numbers skipped.
std::vector<unsigned long long> version_list(const std::string& name);
// Newest first; of two lists where one is a prefix of the other, the longer first.
bool newer_version(const std::vector<unsigned long long>& a, const std::vector<unsigned long long>& b);
// The runtimes under an nvm root's versions/node folder, newest first.
std::vector<std::string> nvm_runtimes(const std::string& nvm_folder);
// Every runtime to try, in order, without repeats.
std::vector<std::string> runtime_candidates(const AgentPlaces& places);
// Whether "--version" output names a major version of at least 18.
bool version_output_passes(const std::string& output);
// Runs the candidate with "--version"; true when it qualifies as the runtime.
// Gives up when `wake` (if any) becomes readable.
bool runtime_passes(const std::string& path, int wake = -1);
// The first candidate that passes, or nothing; stops trying once `wake` is readable.
std::optional<std::string> choose_runtime(const std::vector<std::string>& candidates, int wake = -1);
std::optional<std::string> find_script(const AgentPlaces& places);
std::expected<std::string, std::string> agent_data_folder(const Environment& env);
// The child's PATH: the runtime's folder, then the host's folders, first occurrence kept.
std::string child_path(const std::string& runtime_folder, const std::string& host_path);
// The operating system's description, " (os error N)".
std::string io_error_text(int error);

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
  int wake_read_ = -1;  // readable once the readers must stop (host shutdown)
  int wake_write_ = -1;
};

}  // namespace mirelto
