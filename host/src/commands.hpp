// The rows of the command table, declared in one place: every command the
// interface may call, with its arguments and the thread it runs on.
#pragma once

#include "command_table.hpp"

namespace mirelto {

// The rows only; each facility attaches its handlers (facilities.hpp).
void declare_commands(CommandTable& table);

}  // namespace mirelto
