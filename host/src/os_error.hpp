// The one form every operating-system failure is reported in.
#pragma once

#include <string>

namespace mirelto {

// "<description> (os error N)": the untranslated description, so the text is
// the same whatever the desktop's locale; the interface maps the number.
std::string os_error_text(int error_number);

}  // namespace mirelto
