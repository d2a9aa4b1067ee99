/*
 * Decodes UTF-8 one sequence at a time. utf8_step measures the sequence at the front of the bytes.
 * is_valid_utf8 and lossy_utf8 both walk the input by those lengths: the first stops at the first
 * bad step, and the second writes one U+FFFD for each bad step.
 */
#include "utf8.hpp"

namespace mirelto {

Utf8Step utf8_step(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  // The input must be non-empty, because the lead byte is read without a size check.
  unsigned char c = s[0];
  if (c < 0x80) return {1, true};
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return {1, false};
  }
  size_t k = 1;
  // Stopping at the end of the input makes a cut-short sequence such as F0 9F 98 give k 3 against
  // len 4, so it is invalid with length 3 and becomes one replacement.
  while (k < len && k < n) {
    unsigned char b = s[k];
    // Only the second byte uses the narrowed lo..hi range. For E0 80, the 80 falls below A0, so
    // the step ends with length 1 and the stray 80 becomes a second replacement.
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
    ++k;
  }
  return {k, k == len};
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    Utf8Step step = utf8_step(bytes);
    if (!step.valid) return false;
    bytes.remove_prefix(step.length);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    Utf8Step step = utf8_step(bytes);
    if (step.valid) out.append(bytes.substr(0, step.length));
    else out.append("\xEF\xBF\xBD");
    bytes.remove_prefix(step.length);
  }
  return out;
}

}  // namespace mirelto
