/*
 * Formats an errno value as its untranslated description plus the number, with a fallback for
 * unknown numbers.
 */
#include "os_error.hpp"

#include <cstring>

namespace mirelto {

std::string os_error_text(int error_number) {
  const char* description = strerrordesc_np(error_number);
  std::string text = description ? description : "Unknown error " + std::to_string(error_number);
  return text + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace mirelto
