#include "agent_process.hpp"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <system_error>

#include "json_input.hpp"

extern char** environ;

namespace mirelto {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPoisoned = "poisoned lock: another task failed inside";
constexpr size_t kTailLines = 30;
constexpr size_t kReadBuffer = 8192;
// A runtime that does not answer "--version" in this time is not the runtime.
constexpr int kVersionTimeoutMs = 10000;

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

std::optional<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Its own process group, so that terminating it reaches whatever it started;
    // signal handling as a fresh program expects it.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Reads a descriptor line by line through a fixed buffer; gives up as soon
// as `wake` becomes readable.
class LineReader {
 public:
  LineReader(int fd, int wake) : fd_(fd), wake_(wake) {}
  // A line without its line feed (and a carriage return before it); false at
  // the end of the input or at a read error.
  bool next(std::string& line) {
    while (true) {
      size_t feed = pending_.find('\n', scanned_);
      if (feed != std::string::npos) {
        line.assign(pending_, 0, feed);
        pending_.erase(0, feed + 1);
        scanned_ = 0;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      scanned_ = pending_.size();
      if (ended_) {
        if (pending_.empty()) return false;
        line = std::move(pending_);
        pending_.clear();
        scanned_ = 0;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      int ready = ::poll(fds, wake_ >= 0 ? 2 : 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (fds[1].revents & POLLIN)) return false;
      char buffer[kReadBuffer];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) {
        ended_ = true;
        continue;
      }
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  int wake_;
  std::string pending_;
  size_t scanned_ = 0;
  bool ended_ = false;
};

// The child's standard input. A message goes straight into the pipe as far as
// the pipe takes it; the rest waits here and a thread of its own writes it out
// as the child reads, so a child that stops reading never blocks the sender.
class InputQueue {
 public:
  explicit InputQueue(Fd fd) : fd_(std::move(fd)) {
    ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_read_ = Fd(fds[0]);
      wake_write_ = Fd(fds[1]);
    }
  }
  ~InputQueue() { close(); }
  InputQueue(const InputQueue&) = delete;
  InputQueue& operator=(const InputQueue&) = delete;

  // 0 once `text` is written or queued; otherwise the errno that ended the
  // input (the child has gone, or has left too much unread).
  int push(std::string text) {
    std::lock_guard lock(mutex_);
    if (closed_ || fd_.get() < 0) return EPIPE;
    if (error_) return error_;
    if (pending_.empty() && !in_flight_) {
      size_t written = 0;
      while (written < text.size()) {
        ssize_t n = ::write(fd_.get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n < 0) return error_ = errno;
        written += static_cast<size_t>(n);
      }
      if (written == text.size()) return 0;
      text.erase(0, written);
    }
    if (queued_ + text.size() > kMaxQueued) return ENOBUFS;
    queued_ += text.size();
    pending_.push_back(std::move(text));
    if (!writer_.joinable()) writer_ = std::thread([this] { write_out(); });
    wake_.notify_one();
    return 0;
  }

  // Stops the writer, drops what was not written and closes the pipe, which
  // tells the child its input has ended.
  void close() {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      closed_ = true;
    }
    wake_.notify_one();
    char byte = 1;
    if (wake_write_.get() >= 0) (void)!::write(wake_write_.get(), &byte, 1);
    if (writer_.joinable()) writer_.join();
    fd_.reset();
  }

 private:
  static constexpr size_t kMaxQueued = size_t(256) << 20;

  void write_out() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return closed_ || !pending_.empty(); });
      if (closed_) return;
      std::string text = std::move(pending_.front());
      pending_.pop_front();
      in_flight_ = true;
      lock.unlock();
      size_t written = 0;
      int error = 0;
      while (written < text.size() && !error) {
        pollfd fds[2] = {{fd_.get(), POLLOUT, 0}, {wake_read_.get(), POLLIN, 0}};
        int ready = ::poll(fds, wake_read_.get() >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) error = errno;
        if (fds[1].revents & POLLIN) break;  // closing
        ssize_t n = ::write(fd_.get(), text.data() + written, text.size() - written);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) error = errno;
        else written += static_cast<size_t>(n);
      }
      lock.lock();
      in_flight_ = false;
      queued_ -= text.size();
      if (error) {
        error_ = error;
        for (const auto& rest : pending_) queued_ -= rest.size();
        pending_.clear();
        return;
      }
    }
  }

  Fd fd_;
  Fd wake_read_, wake_write_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> pending_;
  size_t queued_ = 0;
  bool in_flight_ = false;
  bool closed_ = false;
  int error_ = 0;
  std::thread writer_;
};

bool valid_utf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

std::string trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::optional<unsigned long long> whole_number(const std::string& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return std::stoull(text);
}

std::string strip_leading_v(const std::string& text) {
  size_t start = text.find_first_not_of('v');
  return start == std::string::npos ? std::string() : text.substr(start);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string parent_folder(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string("/") : parent.string();
}

}  // namespace

// ---- environment and places -------------------------------------------------

Environment Environment::current() {
  Environment env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string text = *entry;
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    env.vars.emplace_back(text.substr(0, eq), text.substr(eq + 1));
  }
  return env;
}

std::optional<std::string> Environment::get(const std::string& name) const {
  for (const auto& [key, value] : vars)
    if (key == name) return value.empty() ? std::nullopt : std::optional<std::string>(value);
  return std::nullopt;
}

void Environment::set(const std::string& name, const std::string& value) {
  for (auto& [key, old] : vars) {
    if (key == name) {
      old = value;
      return;
    }
  }
  vars.emplace_back(name, value);
}

void Environment::remove(const std::string& name) {
  std::erase_if(vars, [&](const auto& entry) { return entry.first == name; });
}

std::vector<std::string> Environment::entries() const {
  std::vector<std::string> out;
  for (const auto& [key, value] : vars) out.push_back(key + "=" + value);
  return out;
}

AgentPlaces AgentPlaces::from_environment(Environment env, std::string program_folder) {
  AgentPlaces places;
  places.program_folder = std::move(program_folder);
  places.fixed_folders = {"/usr/local/bin", "/usr/bin", "/opt/homebrew/bin"};
  auto home = env.get("HOME");
  if (home) {
    places.fixed_folders.push_back(*home + "/.volta/bin");
    places.fixed_folders.push_back(*home + "/.local/share/fnm/aliases/default/bin");
  }
  if (auto nvm = env.get("NVM_DIR")) {
    places.nvm_folder = *nvm;
  } else if (home) {
    places.nvm_folder = *home + "/.nvm";
  }
  places.env = std::move(env);
  return places;
}

AgentPlaces AgentPlaces::current() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return from_environment(Environment::current(), ec ? std::string(".") : exe.parent_path().string());
}

// ---- runtime choice ---------------------------------------------------------

std::vector<unsigned long long> version_list(const std::string& name) {
  std::vector<unsigned long long> list;
  for (const auto& piece : split(strip_leading_v(name), '.')) {
    if (auto number = whole_number(piece)) list.push_back(*number);
  }
  return list;
}

bool newer_version(const std::vector<unsigned long long>& a, const std::vector<unsigned long long>& b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return a.size() > b.size();
}

std::vector<std::string> nvm_runtimes(const std::string& nvm_folder) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(nvm_folder) / "versions" / "node", ec);
  if (ec) return {};
  std::vector<std::pair<std::vector<unsigned long long>, std::string>> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    entries.emplace_back(version_list(name), name);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (newer_version(a.first, b.first)) return true;
    if (newer_version(b.first, a.first)) return false;
    return a.second < b.second;
  });
  std::vector<std::string> out;
  for (const auto& [version, name] : entries) out.push_back(nvm_folder + "/versions/node/" + name + "/bin/node");
  return out;
}

std::vector<std::string> runtime_candidates(const AgentPlaces& places) {
  std::vector<std::string> list;
  auto add = [&](const std::string& path) {
    if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
  };
  if (auto explicit_runtime = places.env.get("MIRELTO_NODE")) add(*explicit_runtime);
  if (auto path = places.env.get("PATH")) {
    // An empty entry would mean the current folder; it names no installation.
    for (const auto& folder : split(*path, ':'))
      if (!folder.empty()) add(folder + "/node");
  }
  for (const auto& folder : places.fixed_folders) add(folder + "/node");
  if (places.nvm_folder)
    for (const auto& runtime : nvm_runtimes(*places.nvm_folder)) add(runtime);
  return list;
}

bool version_output_passes(const std::string& output) {
  std::string text = strip_leading_v(trim(output));
  auto major = whole_number(text.substr(0, text.find('.')));
  return major && *major >= 18 && *major <= UINT_MAX;
}

bool runtime_passes(const std::string& path, int wake) {
  if (!is_regular_file(path)) return false;
  auto out = make_pipe();
  if (!out) return false;
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out->write.get(), 1);
  posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  std::vector<std::string> args = {path, "--version"};
  auto argv = c_strings(args);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), environ) != 0) return false;
  out->write.reset();

  std::string output;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kVersionTimeoutMs);
  bool timed_out = false;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd fds[2] = {{out->read.get(), POLLIN, 0}, {wake, POLLIN, 0}};
    int ready = ::poll(fds, wake >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // The host is closing: a runtime that has not answered yet is given up on.
    if (ready <= 0 || (fds[1].revents & POLLIN)) {
      timed_out = ready >= 0;
      break;
    }
    char buffer[4096];
    ssize_t n = ::read(out->read.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.size() < 65536) output.append(buffer, static_cast<size_t>(n));
  }
  if (timed_out) ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  // Invalid bytes cannot make a number; replacing them changes nothing here.
  return version_output_passes(output);
}

std::optional<std::string> choose_runtime(const std::vector<std::string>& candidates, int wake) {
  for (const auto& candidate : candidates) {
    if (runtime_passes(candidate, wake)) return candidate;
    pollfd woken{wake, POLLIN, 0};
    if (wake >= 0 && ::poll(&woken, 1, 0) > 0) break;
  }
  return std::nullopt;
}

std::optional<std::string> find_script(const AgentPlaces& places) {
  std::error_code ec;
  if (auto script = places.env.get("MIRELTO_AGENT_SCRIPT"); script && fs::exists(*script, ec)) return *script;
  std::string carried = places.program_folder + "/agent/sidecar.mjs";
  if (fs::exists(carried, ec)) return carried;
  return std::nullopt;
}

std::expected<std::string, std::string> agent_data_folder(const Environment& env) {
  std::string base;
  if (auto data = env.get("XDG_DATA_HOME"); data && data->front() == '/') {
    base = *data;
  } else if (auto home = env.get("HOME")) {
    base = *home + "/.local/share";
  } else {
    return std::unexpected("the per-user data folder is unknown: HOME is not set");
  }
  return base + "/org.mirelto.grapheditor/agent";
}

std::string child_path(const std::string& runtime_folder, const std::string& host_path) {
  // A folder holding the separator cannot be listed; the host's own PATH stays.
  if (runtime_folder.find(':') != std::string::npos) return host_path;
  std::vector<std::string> folders = {runtime_folder};
  if (!host_path.empty()) {
    for (const auto& folder : split(host_path, ':'))
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  std::string joined;
  for (size_t i = 0; i < folders.size(); ++i) joined += (i ? ":" : "") + folders[i];
  return joined;
}

std::string io_error_text(int error) {
  char buffer[256];
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error) + ")";
}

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
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  }
}

AgentHost::~AgentHost() {
  shutdown();
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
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

  auto runtime = choose_runtime(runtime_candidates(places_), wake_read_);
  if (!runtime) return std::unexpected("node-missing");
  auto script = find_script(places_);
  if (!script) return std::unexpected("sidecar-missing");
  auto data = agent_data_folder(places_.env);
  if (!data) return std::unexpected(data.error());
  std::error_code ec;
  fs::create_directories(*data, ec);
  if (ec) return std::unexpected(*data + ": " + io_error_text(ec.value()));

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
  if (rc != 0) return std::unexpected(*runtime + ": " + io_error_text(rc));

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
  int wake = wake_read_;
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
  if (int error = child->input.push(std::move(text))) return std::unexpected("the agent stopped: " + io_error_text(error));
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
  if (wake_write_ >= 0) (void)!::write(wake_write_, &byte, 1);
  join_finished_readers(true);
}

std::optional<pid_t> AgentHost::child_pid() {
  std::lock_guard lock(mutex_);
  if (!child_) return std::nullopt;
  return child_->pid;
}

}  // namespace mirelto
