// The native parts' theme: which GTK settings each choice gives, and that
// applying a choice changes what GTK draws with.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "theme.hpp"

namespace mirelto {
namespace {

// Each row gives look_for a choice and what the desktop reports (theme name, prefer-dark flag,
// colour scheme), and expects the theme name and dark flag GTK should get. With "system" and
// scheme 0 the desktop's own pair comes back unchanged. The last two rows show that scheme 2 swaps
// a dark-named theme for its light sibling but leaves an explicit prefer-dark flag set.
TEST(ThemeLook, EachChoiceAgainstEachDesktop) {
  struct Case {
    const char* choice;
    SystemLook system;
    GtkLook want;
  };
  const Case cases[] = {
      {"dark", {"Adwaita", false, -1}, {"Adwaita", true}},
      {"light", {"Adwaita", true, -1}, {"Adwaita", false}},
      // A theme named dark is dark whatever GTK prefers: light needs its light sibling.
      {"light", {"Adwaita-dark", false, -1}, {"Adwaita", false}},
      {"dark", {"Adwaita-dark", false, -1}, {"Adwaita-dark", true}},
      {"system", {"Adwaita", false, -1}, {"Adwaita", false}},
      {"system", {"Adwaita", true, -1}, {"Adwaita", true}},
      {"system", {"Adwaita-dark", false, 0}, {"Adwaita-dark", false}},
      // The desktop's colour scheme: 1 asks for dark, 2 for light.
      {"system", {"Adwaita", false, 1}, {"Adwaita", true}},
      {"system", {"Adwaita-dark", false, 2}, {"Adwaita", false}},
      {"system", {"Adwaita", true, 2}, {"Adwaita", true}},
  };
  for (const auto& c : cases) {
    auto look = look_for(c.choice, c.system);
    ASSERT_TRUE(look.has_value()) << c.choice;
    EXPECT_EQ(*look, c.want) << c.choice << " on " << c.system.theme_name << " prefer-dark " << c.system.prefer_dark
                             << " scheme " << c.system.color_scheme;
  }
  // Matching is exact, so a capital letter, a trailing space or an empty string are all rejected.
  // A default SystemLook is passed, so rejection cannot depend on what the desktop reports.
  for (const char* bad : {"", "Dark", "blue", "system "}) EXPECT_FALSE(look_for(bad, {}).has_value()) << bad;
}

TEST(ThemeLook, ApplyingAChoiceChangesGtksSettingsAndSystemRestoresThem) {
  // GTK settings need a display, so headless runs skip this test rather than fail it.
  if (!gtk_init_check()) GTEST_SKIP() << "no display";
  GtkSettings* settings = gtk_settings_get_default();
  auto prefer_dark = [&] {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return static_cast<bool>(dark);
  };
  // GTK settings are shared by the whole process, so the starting flag is kept to check that
  // "system" brings it back.
  const bool before = prefer_dark();
  HostContext context;
  // The apply_theme calls below all run after start_theme has been given a context.
  start_theme(context);
  ASSERT_TRUE(apply_theme("dark"));
  EXPECT_TRUE(prefer_dark());
  ASSERT_TRUE(apply_theme("light"));
  EXPECT_FALSE(prefer_dark());
  // The rejected choice returns false and leaves the flag as "light" set it.
  EXPECT_FALSE(apply_theme("purple"));
  EXPECT_FALSE(prefer_dark());  // an unknown choice changes nothing
  ASSERT_TRUE(apply_theme("system"));
  EXPECT_EQ(prefer_dark(), before);

  // The set_theme entry is declared here with one string argument before install_theme_commands
  // runs, and the calls below reach it through the table as a caller would.
  CommandTable table;
  table.add({"set_theme", {{"theme", ArgKind::String}}, RunOn::MainThread, {}});
  install_theme_commands(table);
  // It starts as a failure, so a handler that never calls back leaves ok false.
  Outcome answer = Outcome::failure("no answer");
  table.find("set_theme")->run(Json{{"theme", "sepia"}}, [&](Outcome o) { answer = std::move(o); });
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "set_theme: the theme must be \"system\", \"light\" or \"dark\"");
  table.find("set_theme")->run(Json{{"theme", "dark"}}, [&](Outcome o) { answer = std::move(o); });
  EXPECT_TRUE(answer.ok);
  EXPECT_TRUE(prefer_dark());
  // This puts GTK back on the desktop's own look for whatever runs next in the process.
  apply_theme("system");
}

}  // namespace
}  // namespace mirelto
