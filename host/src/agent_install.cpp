#include <memory>

#include "agent_process.hpp"
#include "facilities.hpp"

namespace mirelto {

namespace {

// The `Agent` record: one for the life of the host.
std::unique_ptr<AgentHost>& agent() {
  static std::unique_ptr<AgentHost> host;
  return host;
}

}  // namespace

void install_agent_commands(CommandTable& table, HostContext& context) {
  HostContext* host_context = &context;
  agent() = std::make_unique<AgentHost>(AgentPlaces::current(), [host_context](const std::string& event, Json payload) {
    if (host_context->emit) host_context->emit(event, std::move(payload));
  });
  AgentHost* host = agent().get();

  table.implement("agent_start", [host](const Json&, Respond respond) {
    auto started = host->start();
    if (!started) {
      respond(Outcome::failure(started.error()));
      return;
    }
    respond(Outcome::success(Json{{"generation", started->generation}, {"fresh", started->fresh}}));
  });
  table.implement("agent_send", [host](const Json& args, Respond respond) {
    auto msg = args.find("msg");
    auto sent = host->send(msg == args.end() ? Json(nullptr) : *msg);
    respond(sent ? Outcome::success(nullptr) : Outcome::failure(sent.error()));
  });
  table.implement("agent_stop", [host](const Json&, Respond respond) {
    host->stop();
    respond(Outcome::success(nullptr));
  });
}

void shutdown_agent() {
  if (agent()) agent()->shutdown();
}

}  // namespace mirelto
