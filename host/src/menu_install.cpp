#include "facilities.hpp"
#include "menu.hpp"

namespace mirelto {

// `set_menu` rebuilds the whole menu; a state it cannot read leaves the
// previous menu in place and rejects with the reason.
void install_menu_commands(CommandTable& table, HostContext& context) {
  HostContext* host = &context;
  table.implement("set_menu", [host](const Json& args, Respond respond) {
    auto input = read_menu_input(args);
    if (!input) {
      respond(Outcome::failure(input.error()));
      return;
    }
    auto applied = apply_menu(*host, *input);
    respond(applied ? Outcome::success(nullptr) : Outcome::failure(applied.error()));
  });
}

}  // namespace mirelto
