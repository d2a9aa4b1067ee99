// The native application menu: one table of items in three languages, a pure
// model built from the interface's menu state, and its GTK form on the app.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "command_table.hpp"
#include "host_context.hpp"

namespace mirelto {

enum class MenuItemKind { Custom, Check, Standard, Separator, Submenu };

// The platform's own items; they act by themselves and never reach the interface.
enum class StandardAction { None, Quit, Cut, Copy, Paste, SelectAll, Maximize, About };

struct MenuItem {
  MenuItemKind kind = MenuItemKind::Custom;
  std::string id;           // custom and check items: the id sent as the "menu" event
  std::string label;        // as shown, before any mnemonic escaping
  std::string accelerator;  // "CmdOrCtrl+Shift+S" form; empty for none
  std::string key_hint;     // shown only: keys the web view itself answers
  bool checked = false;     // check items
  bool enabled = true;      // submenus
  StandardAction standard = StandardAction::None;
  std::vector<MenuItem> items;  // submenus
};

// The arguments of `set_menu`, read and checked.
struct MenuInput {
  std::string lang = "pt";
  std::vector<std::string> recent;
  std::vector<std::string> map_langs;
  std::string map_current;
  bool operator==(const MenuInput&) const = default;
};

// Reads `set_menu`'s arguments; a malformed value gives the text to reject with.
std::expected<MenuInput, std::string> read_menu_input(const Json& args);

// The six top-level submenus, File to Help.
std::vector<MenuItem> build_menu_model(const MenuInput& input);

// Labels of the Recent entries, in order: the file name, with " — folder"
// added only where two or more entries share that name.
std::vector<std::string> recent_labels(const std::vector<std::string>& paths);

// "CmdOrCtrl+Shift+S" → "<Control><Shift>s"; empty when the text is not an accelerator.
std::string gtk_accelerator(std::string_view accelerator);

// Builds the model in GTK form and makes it the application's menubar,
// replacing the previous one; the state already shown leaves the bar as it
// is. Runs on the GTK thread.
std::expected<void, std::string> apply_menu(HostContext& context, const MenuInput& input);

// The menu state the stored preferences give before the page has loaded: their
// interface language and recent files, as the page itself will send them. An
// unknown language or a malformed list gives the default (Portuguese, none).
MenuInput stored_menu_input(const Json& prefs);

// The start sequence's menu, from `stored_menu_input`, so the bar shows the
// author's language from its first frame on; no map languages yet.
void build_initial_menu(HostContext& context, const MenuInput& input = {});

// What choosing a custom item does: "fullscreen" and "minimize" act on the
// main window; every other id (and those two without a window) becomes the
// "menu" event.
void handle_menu_choice(HostContext& context, const std::string& id);

}  // namespace mirelto
