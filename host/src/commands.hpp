// The rows of the command table, declared in one place: every command the
// interface may call, with its arguments and the thread it runs on.
#pragma once

#include <functional>

#include "assets.hpp"
#include "command_table.hpp"
#include "opened_files.hpp"

namespace mirelto {

void declare_commands(CommandTable& table);

// `take_opened_files`; `on_take` runs (on the GTK thread) before each answer.
void install_core_commands(CommandTable& table, OpenedFiles& opened, std::function<void()> on_take = {});

// `frame_document`: stores a document for a frame and answers its address.
void install_frame_commands(CommandTable& table, FrameDocuments& frames);

}  // namespace mirelto
