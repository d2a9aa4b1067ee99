// Each facility attaches the handlers of its commands to the table.
#pragma once

#include "command_table.hpp"
#include "host_context.hpp"

namespace mirelto {

void install_service_commands(CommandTable& table, HostContext& context);  // files, prefs, key store, AI proxy
void install_menu_commands(CommandTable& table, HostContext& context);     // native menu
void install_agent_commands(CommandTable& table, HostContext& context);    // agent child process
// Stops whatever the facilities still run (the agent child) when the host exits.
void shutdown_agent();

}  // namespace mirelto
