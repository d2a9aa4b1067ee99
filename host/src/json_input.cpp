/*
 * Reads JSON from outside the host in two passes: a bracket count over the raw text refuses
 * anything nested beyond the limit before the JSON reader sees it, then the reader parses and its
 * exceptions become error strings. Positions in both kinds of message are recounted by place from
 * a byte offset, so a depth error and a reader error give line and column the same way.
 */
#include "json_input.hpp"

#include <algorithm>

namespace mirelto {
namespace {

std::string place(std::string_view text, std::size_t index) {
  index = std::min(index, text.size());
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(index - line_start + 1);
}

// The reader's own message without its tag, with the place of the fault counted
// from the byte it stopped at (the reader counts a newline it has just read as
// the start of the next line).
std::string reader_message(std::string_view text, const Json::parse_error& error, bool with_place) {
  std::string message = error.what();
  if (message.starts_with("[json.exception.")) {
    if (auto close = message.find("] "); close != std::string::npos) message.erase(0, close + 2);
  }
  if (!with_place) return message;
  auto at = message.find(" at line ");
  auto colon = message.find(": ", at == std::string::npos ? 0 : at);
  // The message stays as it is when it names no place, or when the reader stopped at byte 0, where
  // error.byte - 1 would wrap around.
  if (at == std::string::npos || colon == std::string::npos || error.byte == 0) return message;
  // Keeps the text before " at line", puts the place counted from the byte before error.byte in
  // its stead, and keeps everything from ": " on.
  return message.substr(0, at) + " at " + place(text, error.byte - 1) + message.substr(colon);
}

}  // namespace

// Tracks only whether it is inside a string and just after a backslash, so an escaped quote does
// not end the string. A closer never takes the depth below zero. With limit 1, "[[" returns 1, the
// offset of the second bracket.
std::optional<std::size_t> nesting_beyond(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limit) return i;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return std::nullopt;
}

std::string too_deep_text(std::size_t limit) { return "nesting deeper than " + std::to_string(limit) + " levels"; }

std::expected<Json, std::string> parse_outside_json(std::string_view text, bool with_place) {
  // The depth check runs first, so a too deep document never reaches the recursive reader.
  if (auto deep = nesting_beyond(text)) {
    return std::unexpected("parse error" + (with_place ? " at " + place(text, *deep) : std::string()) + ": " +
                           too_deep_text());
  }
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& error) {
    return std::unexpected(reader_message(text, error, with_place));
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace mirelto
