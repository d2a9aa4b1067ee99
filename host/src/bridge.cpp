/*
 * Carries host calls from the page to the command table and sends the answers back. on_message
 * reads the call's JSON text through read_message and builds a deliver callback that holds
 * references to the reply and the script context. It wraps that callback in guarded_respond, and
 * dispatch_command then runs the command in place or on the worker pool. ReplyState lets only the
 * first answer through, posts it to the main thread, and sends a failure if every copy is dropped
 * unanswered. Events flow the other way through emit, whose weak_ptr keeps a late event from
 * touching a destroyed Impl.
 */
#include "bridge.hpp"

#include <webkit/webkit.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <random>

#include "assets.hpp"
#include "json_input.hpp"

namespace mirelto {
namespace {

// Shared by every copy of one Respond; it is destroyed when the last copy goes, which may happen
// on a pool thread.
struct ReplyState {
  std::function<void(Outcome)> deliver;
  PostToMain post;
  std::atomic<bool> answered{false};

  void answer(Outcome outcome) {
    // The atomic exchange lets exactly one caller through even when two threads answer at once.
    if (answered.exchange(true)) return;
    // deliver is moved into the posted task, so it runs once, on whatever thread post runs tasks
    // on.
    post([deliver = std::move(deliver), outcome = std::move(outcome)]() mutable { deliver(std::move(outcome)); });
  }
  // An answer from the destructor still goes through post, so the page hears of the failure on the
  // main thread.
  ~ReplyState() {
    if (!answered.load()) answer(Outcome::failure("the command ended without an answer"));
  }
};

void run_guarded(const Command& command, const Json& args, const Respond& respond) {
  answer_guarded(respond, [&] { command.run(args, respond); });
}

// Compact output; invalid UTF-8 is replaced with U+FFFD instead of throwing, so any command result
// can be sent.
std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

// Each returned function is a copy that shares one ReplyState; copying it into pool tasks keeps
// the state alive until the last copy is gone.
Respond guarded_respond(std::function<void(Outcome)> deliver, PostToMain post_to_main) {
  auto state = std::make_shared<ReplyState>();
  state->deliver = std::move(deliver);
  state->post = std::move(post_to_main);
  return [state](Outcome outcome) { state->answer(std::move(outcome)); };
}

// Refusals are answered at once on the calling thread, in this order: unknown name, bad arguments,
// then a command with no run function.
void dispatch_command(const CommandTable& table, WorkerPool& pool, const std::string& name, const Json& args,
                      Respond respond) {
  const Command* command = table.find(name);
  if (!command) return respond(Outcome::failure(unknown_command_error(name)));
  if (auto refusal = CommandTable::check_args(*command, args)) return respond(Outcome::failure(*refusal));
  if (!command->run) return respond(Outcome::failure(kNotAvailableYet));
  // A null args value becomes an empty object; any other value is passed on as it is.
  const Json normalized = args.is_null() ? Json::object() : args;
  if (command->run_on == RunOn::Pool) {
    // The table outlives the pool's tasks: both live for the whole process.
    if (!pool.submit([command, normalized, respond] { run_guarded(*command, normalized, respond); })) {
      respond(Outcome::failure("the editor is shutting down"));
    }
    return;
  }
  // Any other run_on value runs here, on the calling thread, before dispatch_command returns.
  run_guarded(*command, normalized, respond);
}

// The token is checked before the name, so a caller with a wrong token learns only that it is
// refused; a missing "args" is allowed.
std::optional<std::string> check_message(const Json& message, const std::string& token) {
  if (!message.is_object()) return std::string("a host call must be an object {cmd, args}");
  auto t = message.find("token");
  if (t == message.end() || !t->is_string() || t->get<std::string>() != token) return std::string(kNotTheEditor);
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return std::string("a host call needs a command name");
  return std::nullopt;
}

std::expected<Json, std::string> read_message(const char* text, const std::string& token) {
  if (!text) return std::unexpected(std::string("a host call must be JSON"));
  // Refused before parsing: a value this deep would overflow the stack wherever it is copied or written.
  if (nesting_beyond(text)) return std::unexpected("a host call must not have " + too_deep_text());
  // Parsing without exceptions: bad text yields a discarded value, which is checked next.
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded()) return std::unexpected(std::string("a host call must be JSON"));
  if (auto refusal = check_message(message, token)) return std::unexpected(std::move(*refusal));
  return message;
}

// Each byte is the low 8 bits of one random_device draw, written high nibble first: 0xa7 becomes
// "a7", so the default 16 bytes give 32 characters.
std::string random_token(std::size_t bytes) {
  std::random_device device;  // /dev/urandom on this platform
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (std::size_t i = 0; i < bytes; ++i) {
    const auto b = static_cast<unsigned>(device()) & 0xffu;
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

struct Bridge::Impl {
  const CommandTable& table;
  WorkerPool& pool;
  PostToMain post;
  std::string token;
  WebKitWebView* view = nullptr;  // weak: cleared when the view goes

  Impl(const CommandTable& t, WorkerPool& p, PostToMain post_to_main, std::string tok)
      : table(t), pool(p), post(std::move(post_to_main)), token(std::move(tok)) {}

  // Always returns TRUE, telling WebKit the reply will be given, possibly later on; a refused
  // message is also answered, through the same respond path.
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer user_data) {
    auto* self = static_cast<Impl*>(user_data);
    JSCContext* context = jsc_value_get_context(value);
    // The call is JSON text, read here with member order kept: WebKit's own
    // conversion of page objects loses it, and prefs.json must keep it.
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    auto message = read_message(text, self->token);
    g_free(text);

    // The reply and context are referenced here because deliver may run after this handler has
    // returned; deliver releases both.
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    auto deliver = [reply, context](Outcome outcome) {
      if (outcome.ok) {
        // As JSON text too, for the same reason; the page parses it.
        const std::string json = dump_json(outcome.value);
        JSCValue* result = jsc_value_new_string(context, json.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
      } else {
        webkit_script_message_reply_return_error_message(reply, outcome.error.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    Respond respond = guarded_respond(std::move(deliver), self->post);

    if (!message) {
      respond(Outcome::failure(message.error()));
      return TRUE;
    }
    // An absent "args" becomes null, which dispatch_command turns into an empty object.
    const Json args = message->contains("args") ? message->at("args") : Json(nullptr);
    dispatch_command(self->table, self->pool, message->at("cmd").get<std::string>(), args, std::move(respond));
    return TRUE;
  }

  // The event is dropped once the view is gone, or while the view shows anything other than the
  // editor's app origin.
  void deliver_event(const std::string& event, const Json& payload) {
    if (!view) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || g_str_has_prefix(uri, "mirelto://app/") == FALSE) return;
    // Name and payload travel as arguments, never spliced into the script.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(dump_json(payload).c_str()));
    // Built once; name and payload arrive as the function's arguments, and the payload is JSON
    // text that the page parses back into a value.
    static const std::string body = std::string("const f = window.") + kEventDispatcher +
                                    "; if (typeof f === 'function') f(name, JSON.parse(payload));";
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, g_variant_builder_end(&builder), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }
};

// The token is made once per Bridge; Impl keeps its own copy to check messages against.
Bridge::Bridge(const CommandTable& table, WorkerPool& pool, PostToMain post_to_main)
    : token_(random_token()) {
  impl_ = std::make_shared<Impl>(table, pool, std::move(post_to_main), token_);
}

// Unregistering the weak pointer means the view's later destruction no longer writes into Impl,
// which may outlive the Bridge through a posted event.
Bridge::~Bridge() {
  if (impl_->view) g_object_remove_weak_pointer(G_OBJECT(impl_->view), reinterpret_cast<gpointer*>(&impl_->view));
}

void Bridge::attach(WebKitWebView* view) {
  impl_->view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&impl_->view));
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, "script-message-with-reply-received::mirelto", G_CALLBACK(Impl::on_message), impl_.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeName, nullptr);

  // Only the editor's own top frame learns the token; framed content cannot reach it.
  const std::string source = std::string("window.") + kTokenGlobal + " = \"" + token_ + "\";";
  // Only top frames loaded from the app origin get the script, at document start, before the
  // page's own scripts run.
  const char* const allow[] = {"mirelto://app/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// The payload is moved into the task; if the Bridge is gone by the time it runs, the lock fails
// and the event is dropped.
void Bridge::emit(const std::string& event, Json payload) {
  std::weak_ptr<Impl> weak = impl_;
  impl_->post([weak, event, payload = std::move(payload)] {
    if (auto impl = weak.lock()) impl->deliver_event(event, payload);
  });
}

}  // namespace mirelto
