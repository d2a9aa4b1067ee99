/*
 * Finds what the agent needs before it starts: the environment is copied into an ordered
 * name/value list, search places are derived from HOME and NVM_DIR, and runtime_candidates lists
 * executables in priority order without repeats. choose_runtime probes the candidates in that
 * order by running each with "--version", keeping the first that exits 0 and reports a major
 * version of at least 18, and giving up once the wake descriptor turns readable. find_script,
 * agent_data_folder and child_path then supply the script, the data folder and the child's PATH.
 */
#include "agent_runtime.hpp"

#include <fcntl.h>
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
#include <filesystem>
#include <system_error>

#include "child_process.hpp"

// Read by Environment::current and passed unchanged to the version probe, so the probe runs with
// the host's own environment, not AgentPlaces::env.
extern char** environ;

namespace mirelto {

namespace fs = std::filesystem;

namespace {

// A runtime that does not answer "--version" in this time is not the runtime.
constexpr int kVersionTimeoutMs = 10000;

std::string trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// At most 19 digits, so stoull cannot overflow: the largest, 9999999999999999999, is below 2^64
// (about 1.8e19); signs, spaces and empty text give nothing.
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

// Keeps empty pieces: "a::b" gives {"a", "", "b"} and an empty text gives one empty piece, which
// runtime_candidates skips.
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

}  // namespace

std::string parent_folder(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string("/") : parent.string();
}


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
  // The first match wins, and an empty value reads as unset, so callers never receive an empty
  // string.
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
  // NVM_DIR wins over HOME/.nvm; with neither, nvm_folder stays empty and no nvm versions are
  // listed.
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
  // Example: "v20.11.1" gives {20, 11, 1}; "v20.x" gives {20}, since "x" is not a whole number.
  std::vector<unsigned long long> list;
  for (const auto& piece : split(strip_leading_v(name), '.')) {
    if (auto number = whole_number(piece)) list.push_back(*number);
  }
  return list;
}

// Compares piece by piece; on a common prefix the longer list is newer, so {20, 0} beats {20}, and
// any non-empty list beats an empty one.
bool newer_version(const std::vector<unsigned long long>& a, const std::vector<unsigned long long>& b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return a.size() > b.size();
}

std::vector<std::string> nvm_runtimes(const std::string& nvm_folder) {
  std::error_code ec;
  // A missing or unreadable versions/node folder yields no runtimes; an error partway through the
  // listing keeps what was read so far.
  fs::directory_iterator it(fs::path(nvm_folder) / "versions" / "node", ec);
  if (ec) return {};
  std::vector<std::pair<std::vector<unsigned long long>, std::string>> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    entries.emplace_back(version_list(name), name);
  }
  // Newest first, ties broken by name so the order is repeatable; names with no numbers give empty
  // lists and sort last.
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
  // Keeps the first occurrence of a path, so a runtime found both in PATH and in a fixed folder is
  // tried once, at its earliest place.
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
  // Example: "v20.11.1\n" trims to "20.11.1", whose text before the first "." is 20, which passes;
  // "v16.0.0" fails. Text without "." is read whole.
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
  // The probe gets /dev/null for input and errors and the pipe for output; descriptors from 3 up
  // are closed in it.
  if (posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), environ) != 0) return false;
  // The host's copy of the write end is closed so the read end reports end of file once the child
  // exits.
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
      // A timeout (ready is 0) or a wake counts as timed out, so the probe is killed below.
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
  // Every spawned probe is waited for here, retrying on EINTR, so none is left unreaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  // Invalid bytes cannot make a number; replacing them changes nothing here.
  return version_output_passes(output);
}

std::optional<std::string> choose_runtime(const std::vector<std::string>& candidates, int wake) {
  for (const auto& candidate : candidates) {
    if (runtime_passes(candidate, wake)) return candidate;
    // After each failed candidate, a zero-timeout poll checks the wake descriptor, so a shutdown
    // stops the search between probes.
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
  // XDG_DATA_HOME counts only when absolute; get never returns an empty string, so front() always
  // has a character to read.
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
  // Example: runtime folder "/opt/n/bin" and host PATH "/usr/bin:/opt/n/bin" give
  // "/opt/n/bin:/usr/bin"; an empty host PATH gives the runtime folder alone.
  std::vector<std::string> folders = {runtime_folder};
  if (!host_path.empty()) {
    for (const auto& folder : split(host_path, ':'))
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  std::string joined;
  for (size_t i = 0; i < folders.size(); ++i) joined += (i ? ":" : "") + folders[i];
  return joined;
}

}  // namespace mirelto
