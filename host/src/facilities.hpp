// Every facility installs the handlers of its own commands (declared in
// commands.cpp) from here: one header, one call per facility at start.
#pragma once

#include <functional>

#include "agent_process.hpp"
#include "assets.hpp"
#include "command_table.hpp"
#include "host_context.hpp"
#include "native.hpp"
#include "opened_files.hpp"
#include "recovery.hpp"

namespace mirelto {

// `take_opened_files`; `on_take` runs (on the GTK thread) before each answer.
void install_core_commands(CommandTable& table, OpenedFiles& opened, std::function<void()> on_take = {});
// `frame_document`: stores a document for a frame and answers its address.
void install_frame_commands(CommandTable& table, FrameDocuments& frames);
// Dialogs, opening addresses, showing files, the window's title and closing.
void install_native_commands(CommandTable& table, HostContext& context, CloseControl& close);
// Files, preferences, the key store and the AI proxy.
void install_service_commands(CommandTable& table, HostContext& context);
// The native menu.
void install_menu_commands(CommandTable& table, HostContext& context);
// The agent's child process, on the host's `Agent` record.
void install_agent_commands(CommandTable& table, AgentHost& agent);
// Unsaved-work entries (their store, and the queue their commands run on in
// order) and the state of course files on disk.
struct RecoveryState {
  recovery::Store store{recovery::folder_from_environment()};
  recovery::SerialQueue queue;  // declared last: drained before the store goes
};
void install_recovery_commands(CommandTable& table, RecoveryState& state);

}  // namespace mirelto
