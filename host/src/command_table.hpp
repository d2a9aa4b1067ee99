// The command surface the interface calls: a table of named commands, each with
// the arguments it accepts, checked before the command runs.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirelto {

using Json = nlohmann::ordered_json;

// Kinds an argument may have; a value of another JSON type is refused.
enum class ArgKind { String, Number, Integer, Boolean, Object, Array, Any };

struct ArgSpec {
  std::string name;
  ArgKind kind;
  bool optional = false;  // optional arguments may be absent or null
};

// Either a value or the error text handed to the interface as it stands.
struct Outcome {
  bool ok = true;
  Json value;
  std::string error;
  static Outcome success(Json v = nullptr) { return {true, std::move(v), {}}; }
  static Outcome failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

// Called exactly once per call, from any thread; the bridge delivers the
// answer on the GTK thread.
using Respond = std::function<void(Outcome)>;

// Runs `body`; whatever it throws becomes the failure answer "internal error: …".
// The one place an exception from a facility turns into text for the interface.
void answer_guarded(const Respond& respond, const std::function<void()>& body);

// Where a command runs: on the GTK thread, or on the worker pool (for
// anything that may block: network, the agent's start).
enum class RunOn { MainThread, Pool };

using Handler = std::function<void(const Json& args, Respond respond)>;

// A handler's reading of arguments the table has checked: a string (empty when
// absent or null) and any value (null when absent).
std::string text_arg(const Json& args, const char* name);
Json value_arg(const Json& args, const char* name);

// A facility's result as the answer: its value, or its error text as it stands.
template <typename T>
Outcome outcome_of(std::expected<T, std::string> result) {
  if (!result) return Outcome::failure(std::move(result.error()));
  if constexpr (std::is_void_v<T>) {
    return Outcome::success();
  } else {
    return Outcome::success(Json(std::move(*result)));
  }
}

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  RunOn run_on = RunOn::MainThread;
  Handler run;  // empty until a facility implements it: answers "not available yet"
};

class CommandTable {
 public:
  // The table's rows (name, arguments, thread) are declared in one place;
  // facilities then attach their handlers by name.
  void add(Command command);
  // Attaches the handler of a declared command; returns false for an unknown name.
  bool implement(const std::string& name, Handler handler);
  const Command* find(const std::string& name) const;
  // Checks `args` against the command's specification; returns the error
  // text to send back, or nothing when the arguments are acceptable.
  static std::optional<std::string> check_args(const Command& command, const Json& args);
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Command> commands_;
};

// The error text of a call to a name the table does not hold.
std::string unknown_command_error(const std::string& name);
// The answer of a declared command whose facility is not built in yet.
inline constexpr const char* kNotAvailableYet = "not available yet";

// Host → interface events ("menu", "open-file", "agent"). Safe from any thread.
using EventSink = std::function<void(const std::string& event, Json payload)>;

}  // namespace mirelto
