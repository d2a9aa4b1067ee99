// The preferences file: where it lives, its exact text form, and what loading
// answers for a missing, unreadable or malformed file.
#include <gtest/gtest.h>

#include "fixtures/service_support.hpp"
#include "prefs.hpp"

using namespace mirelto;
using namespace mirelto::testing_support;

namespace {

class PrefsTest : public ::testing::Test {
 protected:
  TempDir home;
  // Members are initialised in declaration order, so home exists before xdg points XDG_CONFIG_HOME
  // at home/config.
  ScopedEnv xdg{"XDG_CONFIG_HOME", home / "config"};
  std::string folder() const { return home / "config/org.mirelto.grapheditor"; }
  std::string file() const { return folder() + "/prefs.json"; }
};

// An absolute XDG_CONFIG_HOME is used directly. If it is relative or unset, the folder falls back
// to $HOME/.config, so HOME is pinned here as well.
TEST_F(PrefsTest, FolderFollowsTheXdgRules) {
  ScopedEnv home_var("HOME", home.path());
  EXPECT_EQ(prefs::config_folder().value(), home / "config/org.mirelto.grapheditor");
  {
    ScopedEnv relative("XDG_CONFIG_HOME", std::string("relative/config"));  // invalid: ignored
    EXPECT_EQ(prefs::config_folder().value(), home / ".config/org.mirelto.grapheditor");
  }
  {
    ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(prefs::config_folder().value(), home / ".config/org.mirelto.grapheditor");
  }
}

// A missing file is not an error: loading answers an empty object and creates the folder readable
// only by its owner (mode 0700).
TEST_F(PrefsTest, MissingFileGivesAnEmptyObjectAndCreatesTheFolder) {
  auto loaded = prefs::load();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, Json::object());
  struct stat st{};
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PrefsTest, LoadAnswersForEachKindOfFile) {
  // The first load creates the folder, so that put() below has somewhere to write the file.
  ASSERT_TRUE(prefs::load());  // creates the folder
  // In each case exactly one of value and error is set, choosing between the two branches of the
  // loop below.
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<Json> value;       // expected value
    std::optional<std::string> error;  // or expected error
  } cases[] = {
      {"an array", "[1]", Json::array({1}), std::nullopt},
      {"a byte-order mark", "\xEF\xBB\xBF{\"lang\":\"en\"}", Json{{"lang", "en"}}, std::nullopt},
      {"not UTF-8", "{\"lang\":\"caf\xE9\"}", Json::object(), std::nullopt},
      {"cut short", "{", std::nullopt,
       "parse error at line 1, column 2: syntax error while parsing object key - unexpected end of input; "
       "expected string literal"},
      {"a fault on line 3", "{\n  \"a\": 1,\n  \"b\": tru\n}", std::nullopt,
       "parse error at line 3, column 11: syntax error while parsing value - invalid literal; last read: "
       "'\"b\": tru<U+000A>'"},
      {"empty", "", std::nullopt,
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
       "'[', '{', or a literal"},
      // Deep nesting once crashed every launch: the value was written back recursively.
      {"nested 200,000 levels", std::string(200000, '[') + std::string(200000, ']'), std::nullopt,
       "parse error at line 1, column 513: nesting deeper than 512 levels"},
      {"nested 513 levels on line 2", "\n" + std::string(513, '{'), std::nullopt,
       "parse error at line 2, column 513: nesting deeper than 512 levels"},
      {"nested 512 levels", std::string(512, '[') + std::string(512, ']'), Json::parse(std::string(512, '[') + std::string(512, ']')),
       std::nullopt},
      {"brackets inside a string", "\"" + std::string(1000, '[') + "\"", Json(std::string(1000, '[')), std::nullopt},
  };
  // The cases cover several rules. A byte-order mark is skipped. Text that is not UTF-8 loads as
  // an empty object rather than failing. A syntax error gives its line and column. The nesting
  // limit is 512. At 512 levels the text parses. At 513, or at 200,000, parsing fails at column
  // 513, where the 513th bracket stands, so the depth is rejected while reading instead of being
  // handled afterwards. Brackets inside a string do not count toward the depth.
  for (const auto& c : cases) {
    put(file(), c.bytes);
    auto loaded = prefs::load();
    if (c.value) {
      ASSERT_TRUE(loaded) << c.what << ": " << loaded.error();
      EXPECT_EQ(*loaded, *c.value) << c.what;
    } else {
      ASSERT_FALSE(loaded) << c.what;
      EXPECT_EQ(loaded.error(), *c.error) << c.what;
    }
  }
}

TEST_F(PrefsTest, UnreadableFileGivesAnEmptyObject) {
  ASSERT_TRUE(prefs::load());
  // A folder where the file should be counts as unreadable, and it too loads as an empty object.
  ASSERT_EQ(::mkdir(file().c_str(), 0700), 0);  // a folder where the file should be
  EXPECT_EQ(prefs::load().value(), Json::object());
}

TEST_F(PrefsTest, SavedTextHasTheFileFormatExactly) {
  Json prefs = Json::parse(R"({"uiLang":"pt","theme":"dark","ai":{"model":"x/y","temperature":0.7,"on":true},)"
                           R"("recent":["/a/c\u00e9.mgf","b.mgf"],"empty":{},"none":[],"z":null,"a":1})");
  ASSERT_TRUE(prefs::save(prefs));
  EXPECT_EQ(slurp(file()),
            "{\n"
            "  \"uiLang\": \"pt\",\n"
            "  \"theme\": \"dark\",\n"
            "  \"ai\": {\n"
            "    \"model\": \"x/y\",\n"
            "    \"temperature\": 0.7,\n"
            "    \"on\": true\n"
            "  },\n"
            "  \"recent\": [\n"
            "    \"/a/c\xC3\xA9.mgf\",\n"
            "    \"b.mgf\"\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"none\": [],\n"
            "  \"z\": null,\n"
            "  \"a\": 1\n"
            "}");
  // Member order survives the round trip.
  EXPECT_EQ(prefs::load().value().dump(), prefs.dump());
  // A shorter value replaces the whole previous content.
  ASSERT_TRUE(prefs::save(Json::array({1})));
  // A shorter document leaves none of the longer previous text behind.
  EXPECT_EQ(slurp(file()), "[\n  1\n]");
  // Only prefs.json is in the folder, so no side file outlives a save.
  EXPECT_EQ(listing(folder()), std::vector<std::string>{"prefs.json"});
}

// Here the config home is a regular file. Both load and save report only the system message with
// its errno (ENOTDIR), not the path.
TEST_F(PrefsTest, FolderFailuresAreReportedWithoutAPath) {
  put(home / "config", "a file where the folder should be");
  auto loaded = prefs::load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "Not a directory (os error 20)");
  auto saved = prefs::save(Json::object());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Not a directory (os error 20)");
}

TEST_F(PrefsTest, WriteFailureIsReportedWithoutAPath) {
  ASSERT_TRUE(prefs::load());
  ASSERT_EQ(::mkdir(file().c_str(), 0700), 0);
  auto saved = prefs::save(Json{{"lang", "en"}});
  ASSERT_FALSE(saved);
  // A folder at the file's place makes the save fail with EISDIR, again without a path.
  EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
}

// The save runs in a child process given either a tiny tmpfs or a small file-size limit. The file
// already holds old_text. After the write fails with ENOSPC or EFBIG, the file must still hold
// old_text and sit alone in the folder.
TEST(PrefsSave, AFailedSaveKeepsThePreviousPreferences) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root for mounts";
  const std::string old_text = "{\n  \"uiLang\": \"en\"\n}";
  struct Case {
    const char* what;
    Json task;
    std::string error;
  } cases[] = {
      {"disk full", {{"tmpfs_bytes", 16384}, {"contents_bytes", 256 * 1024}}, "No space left on device (os error 28)"},
      {"file size limit", {{"fsize_limit", 64}, {"contents_bytes", 4096}}, "File too large (os error 27)"},
  };
  for (auto& c : cases) {
    TempDir dir;
    c.task["op"] = "prefs_save";
    c.task["dir"] = dir.path();
    c.task["name"] = "org.mirelto.grapheditor/prefs.json";
    c.task["old"] = old_text;
    Json report = run_write_child(c.task);
    SCOPED_TRACE(c.what);
    // A setup_error means the child could not build its mount or limit, so the checks below would
    // say nothing.
    ASSERT_FALSE(report.contains("setup_error")) << report.dump();
    EXPECT_EQ(report["error"], c.error);
    EXPECT_EQ(report["after"], old_text);
    EXPECT_EQ(report["listing"], Json::array({"prefs.json"}));
  }
}

// The service table dispatches by command name. prefs_save takes the value under "prefs" and
// answers null. A later prefs_load returns the same members in the same order. A broken file turns
// into a failed outcome whose error keeps the parse position.
TEST_F(PrefsTest, CommandsAnswerThroughTheTable) {
  ServiceTable services;
  Outcome first = services.call("prefs_load");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value, Json::object());
  Json prefs = {{"uiLang", "es"}, {"sidebar", {{"left", 280}}}};
  Outcome saved = services.call("prefs_save", {{"prefs", prefs}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_TRUE(saved.value.is_null());
  Outcome again = services.call("prefs_load");
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.value.dump(), prefs.dump());
  put(file(), "{");
  Outcome broken = services.call("prefs_load");
  EXPECT_FALSE(broken.ok);
  EXPECT_NE(broken.error.find("line 1, column 2"), std::string::npos) << broken.error;
}

}  // namespace
