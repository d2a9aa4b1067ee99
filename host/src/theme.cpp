/*
 * Keeps one process-wide ThemeState used on the GTK thread. start_theme records GTK's theme name
 * and dark preference as the system look, then asks the desktop settings portal for its colour
 * scheme, both now and on each change. Every change of choice or scheme goes through look_for to
 * compute the GTK settings and apply_look to write only those that differ. apply_theme may run
 * before start_theme, and then it only records the choice.
 */
#include "theme.hpp"

#include <gtk/gtk.h>

namespace mirelto {
namespace {

// The editor's managed theme state, on the GTK thread only.
struct ThemeState {
  bool started = false;
  SystemLook system;
  std::string choice = "system";
};

ThemeState& state() {
  static ThemeState s;
  return s;
}

void apply_look(const GtkLook& look) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gchar* name = nullptr;
  gboolean dark = FALSE;
  // Read fresh each time, so the comparison is with what GTK has now, not with the last look
  // applied.
  g_object_get(settings, "gtk-theme-name", &name, "gtk-application-prefer-dark-theme", &dark, nullptr);
  // Setting a value that did not change still reloads the theme: skip it.
  if (!look.theme_name.empty() && look.theme_name != (name ? name : "")) {
    g_object_set(settings, "gtk-theme-name", look.theme_name.c_str(), nullptr);
  }
  if (static_cast<bool>(dark) != look.prefer_dark) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", look.prefer_dark ? TRUE : FALSE, nullptr);
  }
  g_free(name);
}

void reapply() {
  if (auto look = look_for(state().choice, state().system)) apply_look(*look);
}

// Takes ownership of `value` and unrefs it; gives -1 for anything that is not a uint32 once
// unwrapped.
int scheme_of(GVariant* value) {
  // The portal wraps the number in one or two variants depending on its version.
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  int scheme = -1;
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) scheme = static_cast<int>(g_variant_get_uint32(value));
  if (value) g_variant_unref(value);
  return scheme;
}

void on_portal_signal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                      gpointer) {
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The &s strings are borrowed from `parameters`; `value` is a new reference, released by
  // scheme_of or by the else branch.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
    state().system.color_scheme = scheme_of(value);
    reapply();
  } else if (value) {
    g_variant_unref(value);
  }
}

// The desktop's colour scheme, asked without waiting; a desktop without the
// settings portal leaves GTK's own settings in charge.
void follow_portal() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  g_dbus_connection_signal_subscribe(bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings",
                                     "SettingChanged", "/org/freedesktop/portal/desktop", nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_portal_signal, nullptr, nullptr);
  // NO_AUTO_START keeps the portal from being started just for this; a 2000 ms timeout or any
  // error leaves the scheme at -1.
  g_dbus_connection_call(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
      "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (!reply) return;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        state().system.color_scheme = scheme_of(value);
        reapply();
      },
      nullptr);
  g_object_unref(bus);
}

}  // namespace

std::optional<GtkLook> look_for(std::string_view choice, const SystemLook& system) {
  std::string base = system.theme_name;
  // "Adwaita-dark" gives base "Adwaita"; a name without the suffix stays as it is.
  if (base.ends_with("-dark")) base.resize(base.size() - 5);
  if (choice == "dark") return GtkLook{system.theme_name, true};
  // A theme whose name says dark stays dark whatever GTK is asked to prefer.
  if (choice == "light") return GtkLook{base, false};
  if (choice == "system") {
    if (system.color_scheme == 1) return GtkLook{system.theme_name, true};
    // Scheme 2 with a desktop that already prefers dark keeps both settings as they were, and so
    // do schemes 0 and -1.
    if (system.color_scheme == 2 && !system.prefer_dark) return GtkLook{base, false};
    return GtkLook{system.theme_name, system.prefer_dark};
  }
  return std::nullopt;
}

void start_theme(HostContext&) {
  ThemeState& s = state();
  // Only the first call reads the settings, so the snapshot is of the desktop's look before the
  // editor changes anything.
  if (s.started) return;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  s.started = true;
  gchar* name = nullptr;
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-theme-name", &name, "gtk-application-prefer-dark-theme", &dark, nullptr);
  s.system.theme_name = name ? name : "";
  s.system.prefer_dark = dark;
  g_free(name);
  follow_portal();
}

bool apply_theme(std::string_view choice) {
  if (!look_for(choice, state().system)) return false;
  state().choice = std::string(choice);
  // Before start_theme there is no system look yet, so the choice is only stored.
  if (state().started) reapply();
  return true;
}

void install_theme_commands(CommandTable& table) {
  table.implement("set_theme", [](const Json& args, Respond respond) {
    const std::string choice = args.at("theme").get<std::string>();
    if (!apply_theme(choice)) {
      return respond(Outcome::failure("set_theme: the theme must be \"system\", \"light\" or \"dark\""));
    }
    respond(Outcome::success());
  });
}

}  // namespace mirelto
