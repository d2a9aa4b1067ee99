// The colour theme of the native parts (menu bar, dialogs): the interface's
// choice, light, dark, or the system's, applied through GTK's settings, which
// the web view's prefers-color-scheme follows as well.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command_table.hpp"
#include "host_context.hpp"

namespace mirelto {

// What the desktop asked for before the editor changed anything.
struct SystemLook {
  std::string theme_name;    // gtk-theme-name as it was at start
  bool prefer_dark = false;  // gtk-application-prefer-dark-theme as it was at start
  // The desktop's colour scheme (settings portal): 0 no preference, 1 dark, 2 light; -1 unknown.
  int color_scheme = -1;
};

struct GtkLook {
  std::string theme_name;
  bool prefer_dark = false;
  bool operator==(const GtkLook&) const = default;
};

// The GTK settings for `choice` ("light", "dark" or "system"); nothing for any other text.
std::optional<GtkLook> look_for(std::string_view choice, const SystemLook& system);

// Reads the current GTK settings as the system's look and starts following the
// desktop's colour scheme. Call once the display is open, before the window shows.
void start_theme(HostContext& context);

// Applies `choice` now; false for an unknown choice.
bool apply_theme(std::string_view choice);

// `set_theme` {theme}: the interface's choice.
void install_theme_commands(CommandTable& table);

}  // namespace mirelto
