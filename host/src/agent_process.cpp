#include "agent_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <system_error>

#include "child_process.hpp"
#include "json_input.hpp"
#include "os_error.hpp"
#include "utf8.hpp"

namespace mirelto {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPoisoned = "poisoned lock: another task failed inside";
constexpr size_t kTailLines = 30;

// Output lines must be UTF-8 without NUL bytes; the first one that is not ends the reading.
bool valid_utf8(const std::string& text) { return text.find('\0') == std::string::npos && is_valid_utf8(text); }

}  // namespace

// ---- the child --------------------------------------------------------------

struct AgentHost::Child {
  Child(pid_t p, Fd in) : pid(p), input(std::move(in)) {}
  pid_t pid = 0;
  InputQueue input;
  std::mutex mutex;  // guards `reaped` and the handles
  bool reaped = false;

  // True once the process has ended; collects it so nothing is left behind.
  bool has_ended() {
    std::lock_guard lock(mutex);
    if (reaped) return true;
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid || (got < 0 && errno == ECHILD)) reaped = true;
    return reaped;
  }
  void close_input() { input.close(); }
  void terminate() {
    std::lock_guard lock(mutex);
    if (reaped) return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
  }
  ~Child() { terminate(); }
};

struct ErrorTail {
  std::mutex mutex;
  std::deque<std::string> lines;
};

AgentHost::AgentHost(AgentPlaces places, EventSink emit) : places_(std::move(places)), emit_(std::move(emit)) {
  // A write to a child that has gone must fail with EPIPE, not end the host.
  ::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_ = Fd(fds[0]);
    wake_write_ = Fd(fds[1]);
  }
}

AgentHost::~AgentHost() {
  shutdown();
}

// One start at a time; the record's own lock is only taken to look at it and
// to fill it in, never while runtimes are tried or the child is started, so
// sending and stopping never wait on a start.
std::expected<AgentHost::Started, std::string> AgentHost::start() {
  std::lock_guard starting(start_mutex_);
  unsigned long long stops_before = 0;
  {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::unexpected(kPoisoned);
    if (child_ && !child_->has_ended()) return Started{child_generation_, false};
    stops_before = stops_;
  }
  try {
    auto started = start_child(stops_before);
    return started;
  } catch (const std::exception& e) {
    std::lock_guard lock(mutex_);
    poisoned_ = true;
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<AgentHost::Started, std::string> AgentHost::start_child(unsigned long long stops_before) {
  join_finished_readers(false);

  auto runtime = choose_runtime(runtime_candidates(places_), wake_read_.get());
  if (!runtime) return std::unexpected("node-missing");
  auto script = find_script(places_);
  if (!script) return std::unexpected("sidecar-missing");
  auto data = agent_data_folder(places_.env);
  if (!data) return std::unexpected(data.error());
  std::error_code ec;
  fs::create_directories(*data, ec);
  if (ec) return std::unexpected(*data + ": " + os_error_text(ec.value()));

  unsigned long long generation = ++generations_;

  // The child starts in the script's folder: relative names are settled here first.
  std::string runtime_path = fs::absolute(*runtime, ec).string();
  if (ec) runtime_path = *runtime;
  std::string script_path = fs::absolute(*script, ec).string();
  if (ec) script_path = *script;
  std::string cwd = parent_folder(script_path);

  Environment env = places_.env;
  env.set("MIRELTO_AGENT_CWD", *data);
  env.set("PATH", child_path(parent_folder(runtime_path), places_.env.get("PATH").value_or("")));
  env.remove("ANTHROPIC_API_KEY");
  env.remove("ANTHROPIC_AUTH_TOKEN");

  auto in = make_pipe();
  auto out = make_pipe();
  auto err = make_pipe();
  if (!in || !out || !err) return std::unexpected("the agent's pipes could not be opened");

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, in->read.get(), 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out->write.get(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err->write.get(), 2);
  // Descriptors some library opened without close-on-exec stay with the host.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  posix_spawn_file_actions_addchdir_np(&setup.actions, cwd.c_str());
  std::vector<std::string> args = {runtime_path, script_path};
  auto argv = c_strings(args);
  std::vector<std::string> entries = env.entries();
  auto envp = c_strings(entries);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, runtime_path.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) return std::unexpected(*runtime + ": " + os_error_text(rc));

  auto child = std::make_shared<Child>(pid, std::move(in->write));
  in->read.reset();
  out->write.reset();
  err->write.reset();

  try {
    launch_readers(generation, out->read.release(), err->read.release());
  } catch (...) {
    child->terminate();
    throw;
  }
  std::shared_ptr<Child> earlier;
  bool stopped_meanwhile = false;
  {
    std::lock_guard lock(mutex_);
    earlier = std::exchange(child_, std::move(child));
    child_generation_ = generation;
    stopped_meanwhile = stops_ != stops_before;
  }
  earlier.reset();  // an earlier, ended child is collected here, outside the lock
  // A stop that came while this start ran is for this child too.
  if (stopped_meanwhile) stop();
  return Started{generation, true};
}

void AgentHost::launch_readers(unsigned long long generation, int out_fd, int err_fd) {
  auto tail = std::make_shared<ErrorTail>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  EventSink emit = emit_;

  // Joined by the output reader; joined on release if the output reader never starts.
  int wake = wake_read_.get();
  auto errors = std::make_shared<std::jthread>([err_fd, tail, wake] {
    Fd fd(err_fd);
    LineReader reader(fd.get(), wake);
    std::string line;
    while (reader.next(line) && valid_utf8(line)) {
      std::string copy = line + "\n";
      std::fwrite(copy.data(), 1, copy.size(), stderr);
      std::lock_guard lock(tail->mutex);
      if (tail->lines.size() >= kTailLines) tail->lines.pop_front();
      tail->lines.push_back(line);
    }
  });

  std::thread output([out_fd, tail, done, emit, generation, errors, wake]() {
    {
      Fd fd(out_fd);
      LineReader reader(fd.get(), wake);
      std::string line;
      while (reader.next(line) && valid_utf8(line)) {
        // A line that is not JSON, or nests too deep to handle, still reaches the page as text.
        auto parsed = parse_outside_json(line);
        Json payload = parsed ? std::move(*parsed) : Json{{"t", "log"}, {"text", line}};
        if (payload.is_object()) payload["gen"] = generation;
        if (emit) emit("agent", std::move(payload));
      }
    }
    errors->join();
    std::string text;
    {
      std::lock_guard lock(tail->mutex);
      for (size_t i = 0; i < tail->lines.size(); ++i) text += (i ? "\n" : "") + tail->lines[i];
    }
    if (emit) emit("agent", Json{{"t", "exit"}, {"gen", generation}, {"stderr", text}});
    done->store(true);
  });

  std::lock_guard lock(readers_mutex_);
  readers_.push_back({std::move(output), std::move(done)});
}

void AgentHost::join_finished_readers(bool all) {
  std::vector<Reader> finishing;
  {
    std::lock_guard lock(readers_mutex_);
    for (auto it = readers_.begin(); it != readers_.end();) {
      if (all || it->done->load()) {
        finishing.push_back(std::move(*it));
        it = readers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& reader : finishing)
    if (reader.thread.joinable()) reader.thread.join();
}

std::expected<void, std::string> AgentHost::send(const Json& message) {
  std::shared_ptr<Child> child;
  {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::unexpected(kPoisoned);
    if (!child_) return std::unexpected("the agent is not running");
    child = child_;
  }
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  if (int error = child->input.push(std::move(text))) return std::unexpected("the agent stopped: " + os_error_text(error));
  return {};
}

void AgentHost::stop() {
  std::shared_ptr<Child> child;
  {
    std::lock_guard lock(mutex_);
    if (poisoned_) return;
    ++stops_;
    child = std::move(child_);
    child_.reset();
  }
  if (!child) return;
  child->close_input();  // the sidecar finishes when its input ends
  for (int i = 0; i < 20; ++i) {
    if (child->has_ended()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  child->terminate();
}

void AgentHost::shutdown() {
  stop();
  // A process the child left behind may still hold its output open; the
  // readers are given a moment to finish, then told to stop reading.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline) {
    bool finished = true;
    {
      std::lock_guard lock(readers_mutex_);
      for (const auto& reader : readers_) finished = finished && reader.done->load();
    }
    if (finished) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The byte stays: whatever reads or tries runtimes from now on gives up at once.
  char byte = 1;
  if (wake_write_) (void)!::write(wake_write_.get(), &byte, 1);
  join_finished_readers(true);
}

std::optional<pid_t> AgentHost::child_pid() {
  std::lock_guard lock(mutex_);
  if (!child_) return std::nullopt;
  return child_->pid;
}

}  // namespace mirelto
