// JSON that comes from outside the host (files, the page, the AI service, the
// agent's output): read with a limit on nesting, because the JSON library
// copies and writes values recursively and a deep enough document would
// overflow the stack of whichever thread touches it next.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mirelto {

using Json = nlohmann::ordered_json;

// Deeper than any document the editor writes or reads by far.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The offset of the bracket that opens level `limit` + 1 of `text` (brackets
// inside strings do not count), or nothing when `text` stays within `limit`.
// Works on any text, JSON or not.
std::optional<std::size_t> nesting_beyond(std::string_view text, std::size_t limit = kMaxJsonDepth);

// "nesting deeper than 512 levels"
std::string too_deep_text(std::size_t limit = kMaxJsonDepth);

// Parses `text`; the error is the JSON reader's message (without its
// "[json.exception…]" tag) or `too_deep_text()`, each followed by
// " at line L, column C" of the fault when `with_place` is set.
std::expected<Json, std::string> parse_outside_json(std::string_view text, bool with_place = false);

}  // namespace mirelto
