#include "facilities.hpp"

namespace mirelto {

void install_agent_commands(CommandTable&, HostContext&) {}
void shutdown_agent() {}

}  // namespace mirelto
