#include "facilities.hpp"

namespace mirelto {

void install_service_commands(CommandTable&, HostContext&) {}

}  // namespace mirelto
