// Host services for the interface: text files, preferences, the OpenRouter
// key in the credential store and the AI proxy, attached to the command table.
#include <deque>
#include <memory>
#include <thread>

#include "ai_proxy.hpp"
#include "facilities.hpp"
#include "files.hpp"
#include "keystore.hpp"
#include "prefs.hpp"

namespace mirelto {
namespace {

// The key commands run one after another, as if synchronous, while their
// store calls wait on the GTK main loop instead of blocking the window.
class KeyQueue : public std::enable_shared_from_this<KeyQueue> {
 public:
  using Job = std::function<void(std::function<void()> finished)>;
  void push(Job job) {
    jobs_.push_back(std::move(job));
    if (!busy_) next();
  }

 private:
  void next() {
    if (jobs_.empty()) {
      busy_ = false;
      return;
    }
    busy_ = true;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    job([self = shared_from_this()] { self->next(); });
  }
  std::deque<Job> jobs_;
  bool busy_ = false;
};

}  // namespace

void install_service_commands(CommandTable& table, HostContext& context) {
  table.implement("read_text", [](const Json& args, Respond respond) {
    respond(outcome_of(files::read_text(text_arg(args, "path"))));
  });
  table.implement("write_text", [](const Json& args, Respond respond) {
    respond(outcome_of(files::write_text(text_arg(args, "path"), text_arg(args, "contents"))));
  });
  // Lets the start page mark recent files that are gone without reading them.
  table.implement("files_exist", [](const Json& args, Respond respond) {
    Json found = Json::array();
    for (const Json& path : value_arg(args, "paths")) {
      found.push_back(path.is_string() && files::is_file(path.get<std::string>()));
    }
    respond(Outcome::success(std::move(found)));
  });
  table.implement("prefs_load", [](const Json&, Respond respond) { respond(outcome_of(prefs::load())); });
  table.implement("prefs_save", [](const Json& args, Respond respond) {
    respond(outcome_of(prefs::save(value_arg(args, "prefs"))));
  });

  auto keys = std::make_shared<KeyQueue>();
  table.implement("key_set", [keys](const Json& args, Respond respond) {
    std::string key = keystore::trim(text_arg(args, "key"));
    if (key.empty()) return respond(Outcome::failure("empty key"));
    keys->push([key = std::move(key), respond](std::function<void()> finished) mutable {
      keystore::store_async(std::move(key), keystore::kDefaultLimit,
                            [respond, finished](std::expected<void, std::string> result) {
                              respond(outcome_of(std::move(result)));
                              finished();
                            });
    });
  });
  table.implement("key_status", [keys](const Json&, Respond respond) {
    keys->push([respond](std::function<void()> finished) {
      keystore::lookup_async(keystore::kDefaultLimit,
                             [respond, finished](std::expected<std::optional<std::string>, std::string> found) {
                               respond(Outcome::success(found.has_value() && found->has_value()));
                               finished();
                             });
    });
  });
  table.implement("key_delete", [keys](const Json&, Respond respond) {
    keys->push([respond](std::function<void()> finished) {
      keystore::remove_async(keystore::kDefaultLimit, [respond, finished](std::expected<void, std::string> result) {
        respond(outcome_of(std::move(result)));
        finished();
      });
    });
  });

  // Both are declared to run on the worker pool; each call then goes to a
  // thread of its own, so a slow request (up to ten minutes) never holds a
  // pool worker and any number of calls are in flight at once. When the host
  // closes, the calls still running are cut short and waited for.
  auto settings = std::make_shared<const ai_proxy::Settings>(ai_proxy::Settings::from_environment());
  std::shared_ptr<CallThreads> calls = context.calls;
  table.implement("ai_post", [settings, calls](const Json& args, Respond respond) {
    const bool started = calls->start([settings, args, respond](std::stop_token stop) {
      answer_guarded(respond, [&] {
        respond(outcome_of(ai_proxy::post(*settings, text_arg(args, "url"), value_arg(args, "body"),
                                          value_arg(args, "timeout"), [] { return keystore::read_stored_key(); }, stop)));
      });
    });
    if (!started) respond(Outcome::failure("the editor is shutting down"));
  });
  table.implement("ai_models", [settings, calls](const Json&, Respond respond) {
    const bool started = calls->start([settings, respond](std::stop_token stop) {
      answer_guarded(respond, [&] { respond(outcome_of(ai_proxy::models(*settings, stop))); });
    });
    if (!started) respond(Outcome::failure("the editor is shutting down"));
  });
}

}  // namespace mirelto
