// The preferences file: one JSON value in prefs.json inside the per-user
// configuration folder, written with two-space indentation and member order kept.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace mirelto::prefs {

using Json = nlohmann::ordered_json;

// $XDG_CONFIG_HOME/org.mirelto.grapheditor (an absolute XDG_CONFIG_HOME only),
// else ~/.config/org.mirelto.grapheditor; an error text when no home is known.
std::expected<std::string, std::string> config_folder();

// The file's text form: two-space indentation, no final newline.
std::string format(const Json& value);

// The parsed file; {} when it is missing or cannot be read. Errors: the
// folder lookup or creation failure, or the JSON reader's message with the
// line and column of the fault.
std::expected<Json, std::string> load();

// Replaces prefs.json with `value` (through a temporary file beside it).
std::expected<void, std::string> save(const Json& value);

}  // namespace mirelto::prefs
