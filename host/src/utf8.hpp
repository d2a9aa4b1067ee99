// UTF-8 as the host checks it: file contents, output lines of the agent,
// answers of the AI service.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirelto {

// The UTF-8 sequence at the start of non-empty `bytes`: its length when it is
// well-formed (no overlong forms, surrogates or values past U+10FFFF);
// otherwise the length of its longest prefix that could still have begun one
// (at least 1), which is what a decoder replaces by one U+FFFD.
struct Utf8Step {
  std::size_t length;
  bool valid;
};
Utf8Step utf8_step(std::string_view bytes);

// True when all of `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Text of `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace mirelto
