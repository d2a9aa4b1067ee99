// Where the agent's runtime and script are looked for, and how a candidate
// runtime is tried: the search half of starting the agent.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
// The folder part of a path ("/" when it has none).
std::string parent_folder(const std::string& path);

}  // namespace mirelto
