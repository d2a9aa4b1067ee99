// Each facility attaches the handlers of its commands to the table.
#pragma once

#include "command_table.hpp"
#include "host_context.hpp"
#include "recovery.hpp"

namespace mirelto {

void install_service_commands(CommandTable& table, HostContext& context);  // files, prefs, key store, AI proxy
void install_menu_commands(CommandTable& table, HostContext& context);     // native menu
void install_agent_commands(CommandTable& table, HostContext& context);    // agent child process
// Unsaved-work entries (their store, and the queue their commands run on in
// order) and the state of course files on disk.
struct RecoveryState {
  recovery::Store store{recovery::folder_from_environment()};
  recovery::SerialQueue queue;  // declared last: drained before the store goes
};
void install_recovery_commands(CommandTable& table, RecoveryState& state);
// Stops whatever the facilities still run (the agent child) when the host exits.
void shutdown_agent();

}  // namespace mirelto
