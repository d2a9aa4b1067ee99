// The command table: rows declared once, handlers attached by name, and the
// argument check every call passes before its handler runs.
#include "command_table.hpp"

#include <cmath>

namespace mirelto {
namespace {

// Integer also takes a float with no fractional part (3.0 passes, 3.5 fails), and Number refuses
// infinities and NaN.
bool fits(ArgKind kind, const Json& value) {
  switch (kind) {
    case ArgKind::String: return value.is_string();
    case ArgKind::Number: return value.is_number() && std::isfinite(value.get<double>());
    case ArgKind::Integer:
      if (value.is_number_integer()) return true;
      if (value.is_number_float()) {
        const double d = value.get<double>();
        return std::isfinite(d) && std::trunc(d) == d;
      }
      return false;
    case ArgKind::Boolean: return value.is_boolean();
    case ArgKind::Object: return value.is_object();
    case ArgKind::Array: return value.is_array();
    case ArgKind::Any: return true;
  }
  // Reached only for a value outside the listed kinds.
  return false;
}

// Phrases that complete the "must be" error text in `check_args`.
const char* kind_text(ArgKind kind) {
  switch (kind) {
    case ArgKind::String: return "a string";
    case ArgKind::Number: return "a number";
    case ArgKind::Integer: return "a whole number";
    case ArgKind::Boolean: return "a boolean";
    case ArgKind::Object: return "an object";
    case ArgKind::Array: return "an array";
    case ArgKind::Any: return "a JSON value";
  }
  return "a JSON value";
}

}  // namespace

// The name is copied before the command is moved away. A second add under the same name replaces
// the whole row, including any handler already attached.
void CommandTable::add(Command command) {
  auto name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

// Only declared rows take a handler, and a later call for the same name replaces the earlier one.
bool CommandTable::implement(const std::string& name, Handler handler) {
  auto it = commands_.find(name);
  if (it == commands_.end()) return false;
  it->second.run = std::move(handler);
  return true;
}

// The pointer refers into the map, whose elements stay in place when other rows are inserted.
const Command* CommandTable::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::optional<std::string> CommandTable::check_args(const Command& command, const Json& args) {
  // Null arguments count as an empty object, so only commands whose arguments are all optional
  // accept them.
  if (!args.is_null() && !args.is_object()) return command.name + ": arguments must be an object";
  for (const auto& spec : command.args) {
    const bool present = args.is_object() && args.contains(spec.name);
    const Json* value = present ? &args.at(spec.name) : nullptr;
    // A null counts as absent only for optional arguments.
    if (!present || (value->is_null() && spec.optional)) {
      if (spec.optional) continue;
      return command.name + ": missing argument \"" + spec.name + "\"";
    }
    if (!fits(spec.kind, *value)) {
      return command.name + ": argument \"" + spec.name + "\" must be " + kind_text(spec.kind);
    }
  }
  // Only the first failing argument is reported, in declaration order.
  return std::nullopt;
}

// The names come out sorted, because `std::map` orders its keys.
std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& [name, command] : commands_) out.push_back(name);
  return out;
}

std::string text_arg(const Json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json value_arg(const Json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() ? *it : Json(nullptr);
}

void answer_guarded(const Respond& respond, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    respond(Outcome::failure(std::string("internal error: ") + e.what()));
  } catch (...) {
    respond(Outcome::failure("internal error"));
  }
}

std::string unknown_command_error(const std::string& name) { return "unknown command \"" + name + "\""; }

}  // namespace mirelto
