// The page ↔ host channel: a script message handler with reply carries each
// command to the table; host events reach the page through one dispatcher.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "command_table.hpp"
#include "worker_pool.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace mirelto {

using PostToMain = std::function<void(std::function<void()>)>;

// Name of the message handler (`window.webkit.messageHandlers.mirelto`).
inline constexpr const char* kBridgeName = "mirelto";
// Page-global function the host calls with (event name, payload).
inline constexpr const char* kEventDispatcher = "__mireltoHostEvent";
// Page-global the host sets in the top frame: the caller's proof of being the editor's page.
inline constexpr const char* kTokenGlobal = "__mireltoBridgeToken";
inline constexpr const char* kNotTheEditor = "refused: the caller is not the editor's window";

// Wraps `deliver` (which must run on the GTK thread) so it is called exactly
// once, on that thread: later calls are ignored, and an answer dropped without
// being given reports "the command ended without an answer".
Respond guarded_respond(std::function<void(Outcome)> deliver, PostToMain post_to_main);

// Looks the command up, checks its arguments and runs it on its thread; every
// refusal and every exception becomes a failure text. Call on the GTK thread.
void dispatch_command(const CommandTable& table, WorkerPool& pool, const std::string& name, const Json& args,
                      Respond respond);

// A message from the page: {cmd, args, token}. Returns the refusal text, or
// nothing when it is well formed and carries `token`.
std::optional<std::string> check_message(const Json& message, const std::string& token);

// The page's message as JSON text (null when the page's value had no JSON
// form): the parsed message when it is JSON within the nesting limit and
// passes `check_message`, else the refusal text.
std::expected<Json, std::string> read_message(const char* text, const std::string& token);

class Bridge {
 public:
  Bridge(const CommandTable& table, WorkerPool& pool, PostToMain post_to_main);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the handler and the token script on the view's content manager.
  void attach(WebKitWebView* view);
  // Any thread: hands the event to the page on the GTK thread.
  void emit(const std::string& event, Json payload);
  const std::string& token() const { return token_; }

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::string token_;
};

// A fresh random hex string of `bytes` bytes.
std::string random_token(std::size_t bytes = 16);

}  // namespace mirelto
