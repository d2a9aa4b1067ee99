// Recovery entries and the state of course files on disk, as commands. The
// recovery commands run in order on a thread of their own: a write of a large
// course is flushed to disk without holding up the window, and a removal never
// overtakes the write before it.
#include "facilities.hpp"
#include "recovery.hpp"

namespace mirelto {
namespace {

// A job on the recovery queue answers its own call, past the bridge's guard.
void queue_guarded(RecoveryState* s, Respond respond, std::function<void()> body) {
  s->queue.push([respond = std::move(respond), body = std::move(body)] { answer_guarded(respond, body); });
}

}  // namespace

void install_recovery_commands(CommandTable& table, RecoveryState& state) {
  RecoveryState* s = &state;
  table.implement("recovery_write", [s](const Json& args, Respond respond) {
    queue_guarded(s, respond, [s, id = text_arg(args, "id"), text = text_arg(args, "text"), respond] {
      respond(outcome_of(s->store.write(id, text)));
    });
  });
  table.implement("recovery_remove", [s](const Json& args, Respond respond) {
    queue_guarded(s, respond, [s, id = text_arg(args, "id"), respond] { respond(outcome_of(s->store.remove(id))); });
  });
  table.implement("recovery_list", [s](const Json&, Respond respond) {
    queue_guarded(s, respond, [s, respond] {
      Json list = Json::array();
      for (auto& entry : s->store.left_behind()) {
        Json item = {{"key", entry.key}};
        if (entry.text) {
          item["text"] = std::move(*entry.text);
        } else {
          item["error"] = std::move(entry.error);
        }
        list.push_back(std::move(item));
      }
      respond(Outcome::success(std::move(list)));
    });
  });
  table.implement("recovery_discard", [s](const Json& args, Respond respond) {
    queue_guarded(s, respond, [s, key = text_arg(args, "key"), respond] { respond(outcome_of(s->store.discard(key))); });
  });
  // Declared to run on the worker pool: hashing a large file never holds the window.
  table.implement("file_info", [](const Json& args, Respond respond) {
    auto info = recovery::file_info(text_arg(args, "path"));
    if (!info) return respond(Outcome::failure(std::move(info.error())));
    if (!info->exists) return respond(Outcome::success(nullptr));
    respond(Outcome::success(Json{{"size", info->size}, {"mtime", info->mtime_ms}, {"sha256", info->sha256}}));
  });
}

}  // namespace mirelto
