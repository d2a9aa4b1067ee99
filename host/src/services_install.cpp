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

std::string text_arg(const Json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json value_arg(const Json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() ? *it : Json(nullptr);
}

template <typename T>
Outcome outcome_of(std::expected<T, std::string> result) {
  if (!result) return Outcome::failure(std::move(result.error()));
  if constexpr (std::is_void_v<T>) {
    return Outcome::success();
  } else {
    return Outcome::success(Json(std::move(*result)));
  }
}

// Nothing may escape a handler: an unexpected failure still answers the call.
Handler guarded(Handler handler) {
  return [handler = std::move(handler)](const Json& args, Respond respond) {
    try {
      handler(args, respond);
    } catch (const std::exception& error) {
      respond(Outcome::failure(error.what()));
    } catch (...) {
      respond(Outcome::failure("internal error"));
    }
  };
}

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
  table.implement("read_text", guarded([](const Json& args, Respond respond) {
    respond(outcome_of(files::read_text(text_arg(args, "path"))));
  }));
  table.implement("write_text", guarded([](const Json& args, Respond respond) {
    respond(outcome_of(files::write_text(text_arg(args, "path"), text_arg(args, "contents"))));
  }));
  // Lets the start page mark recent files that are gone without reading them.
  table.implement("files_exist", guarded([](const Json& args, Respond respond) {
    Json found = Json::array();
    for (const Json& path : value_arg(args, "paths")) {
      found.push_back(path.is_string() && files::is_file(path.get<std::string>()));
    }
    respond(Outcome::success(std::move(found)));
  }));
  table.implement("prefs_load", guarded([](const Json&, Respond respond) { respond(outcome_of(prefs::load())); }));
  table.implement("prefs_save", guarded([](const Json& args, Respond respond) {
    respond(outcome_of(prefs::save(value_arg(args, "prefs"))));
  }));

  auto keys = std::make_shared<KeyQueue>();
  table.implement("key_set", guarded([keys](const Json& args, Respond respond) {
    std::string key = keystore::trim(text_arg(args, "key"));
    if (key.empty()) return respond(Outcome::failure("empty key"));
    keys->push([key = std::move(key), respond](std::function<void()> finished) mutable {
      keystore::store_async(std::move(key), keystore::kDefaultLimit,
                            [respond, finished](std::expected<void, std::string> result) {
                              respond(outcome_of(std::move(result)));
                              finished();
                            });
    });
  }));
  table.implement("key_status", guarded([keys](const Json&, Respond respond) {
    keys->push([respond](std::function<void()> finished) {
      keystore::lookup_async(keystore::kDefaultLimit,
                             [respond, finished](std::expected<std::optional<std::string>, std::string> found) {
                               respond(Outcome::success(found.has_value() && found->has_value()));
                               finished();
                             });
    });
  }));
  table.implement("key_delete", guarded([keys](const Json&, Respond respond) {
    keys->push([respond](std::function<void()> finished) {
      keystore::remove_async(keystore::kDefaultLimit, [respond, finished](std::expected<void, std::string> result) {
        respond(outcome_of(std::move(result)));
        finished();
      });
    });
  }));

  // Both are declared to run on the worker pool; each call then goes to a
  // thread of its own, so a slow request (up to ten minutes) never holds a
  // pool worker and any number of calls are in flight at once. When the host
  // closes, the calls still running are cut short and waited for.
  auto settings = std::make_shared<const ai_proxy::Settings>(ai_proxy::Settings::from_environment());
  std::shared_ptr<CallThreads> calls = context.calls;
  table.implement("ai_post", guarded([settings, calls](const Json& args, Respond respond) {
    const bool started = calls->start([settings, args, respond](std::stop_token stop) {
      guarded([&](const Json& a, Respond r) {
        r(outcome_of(ai_proxy::post(*settings, text_arg(a, "url"), value_arg(a, "body"), value_arg(a, "timeout"),
                                    [] { return keystore::read_stored_key(); }, stop)));
      })(args, respond);
    });
    if (!started) respond(Outcome::failure("the editor is shutting down"));
  }));
  table.implement("ai_models", guarded([settings, calls](const Json&, Respond respond) {
    const bool started = calls->start([settings, respond](std::stop_token stop) {
      guarded([&](const Json&, Respond r) { r(outcome_of(ai_proxy::models(*settings, stop))); })(nullptr, respond);
    });
    if (!started) respond(Outcome::failure("the editor is shutting down"));
  }));
}

}  // namespace mirelto
