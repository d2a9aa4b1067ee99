// The rows of the command table, declared in one place: every command the
// interface may call, with its arguments and the thread it runs on.
#pragma once

#include <functional>

#include "command_table.hpp"
#include "opened_files.hpp"

namespace mirelto {

void declare_commands(CommandTable& table);

// `take_opened_files`; `on_take` runs (on the GTK thread) before each answer.
void install_core_commands(CommandTable& table, OpenedFiles& opened, std::function<void()> on_take = {});

}  // namespace mirelto
