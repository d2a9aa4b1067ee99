#include "facilities.hpp"

namespace mirelto {

void install_menu_commands(CommandTable&, HostContext&) {}

}  // namespace mirelto
