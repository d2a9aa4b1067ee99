/*
 * Declares every command row the interface may call, each with its argument specs and the thread
 * it runs on, and attaches the handlers of two of them. Each row starts with an empty handler, so
 * `declare_commands` must run before any install function. Until then `implement` finds no row for
 * the name and attaches nothing, and the install functions here ignore its false result.
 */
#include "commands.hpp"

#include "facilities.hpp"

namespace mirelto {
namespace {

// Shorthand for rows: `req` arguments must be present and non-null, and `opt` ones may be absent
// or null.
ArgSpec req(const char* name, ArgKind kind) { return {name, kind, false}; }
ArgSpec opt(const char* name, ArgKind kind) { return {name, kind, true}; }

}  // namespace

void declare_commands(CommandTable& table) {
  using enum ArgKind;
  const RunOn main = RunOn::MainThread;
  const RunOn pool = RunOn::Pool;
  const Command rows[] = {
      {"read_text", {req("path", String)}, main, {}},
      {"write_text", {req("path", String), req("contents", String)}, main, {}},
      {"files_exist", {req("paths", Array)}, main, {}},
      {"take_opened_files", {}, main, {}},
      {"file_info", {req("path", String)}, pool, {}},
      {"recovery_write", {req("id", String), req("text", String)}, main, {}},
      {"recovery_remove", {req("id", String)}, main, {}},
      {"recovery_list", {}, main, {}},
      {"recovery_discard", {req("key", String)}, main, {}},
      {"prefs_load", {}, main, {}},
      {"prefs_save", {req("prefs", Any)}, main, {}},
      {"key_set", {req("key", String)}, main, {}},
      {"key_status", {}, main, {}},
      {"key_delete", {}, main, {}},
      {"ai_post", {req("url", String), req("body", Any), opt("timeout", Integer)}, pool, {}},
      {"ai_models", {}, pool, {}},
      // Trying candidate runtimes can take seconds: never on the window's thread.
      {"agent_start", {}, pool, {}},
      {"agent_send", {req("msg", Any)}, main, {}},
      {"agent_stop", {}, main, {}},
      {"set_menu", {req("lang", String), req("recent", Array), opt("map", Object)}, main, {}},
      // The native facilities, as commands of the host's own.
      {"open_file_dialog", {opt("title", String), opt("filters", Array)}, main, {}},
      {"save_file_dialog", {opt("title", String), opt("default_path", String), opt("filters", Array)}, main, {}},
      {"message_dialog", {req("message", String), opt("title", String), opt("kind", String)}, main, {}},
      {"yes_no_dialog", {req("message", String), opt("title", String), opt("kind", String)}, main, {}},
      {"open_url", {req("url", String)}, main, {}},
      {"reveal_file", {req("path", String)}, main, {}},
      {"set_window_title", {req("title", String)}, main, {}},
      {"set_theme", {req("theme", String)}, main, {}},
      {"destroy_window", {}, main, {}},
      {"intercept_close", {req("on", Boolean)}, main, {}},
      {"frame_document", {req("html", String)}, main, {}},
  };
  // `add` takes its row by value and these rows are const, so each row is copied into the table.
  for (const auto& row : rows) table.add(row);
}

void install_core_commands(CommandTable& table, OpenedFiles& opened, std::function<void()> on_take) {
  // `opened` is captured by reference, so it must outlive the table's handler; `on_take` is copied
  // and runs before the files are taken.
  table.implement("take_opened_files", [&opened, on_take](const Json&, Respond respond) {
    if (on_take) on_take();
    Json list = Json::array();
    // Paths go into the JSON array in the order `take()` returns them.
    for (auto& path : opened.take()) list.push_back(std::move(path));
    respond(Outcome::success(std::move(list)));
  });
}

void install_frame_commands(CommandTable& table, FrameDocuments& frames) {
  table.implement("frame_document", [&frames](const Json& args, Respond respond) {
    // `at("html")` cannot miss here, because `check_args` has already required `html` to be a
    // string before any handler runs.
    respond(Outcome::success(frames.put(args.at("html").get<std::string>())));
  });
}

}  // namespace mirelto
