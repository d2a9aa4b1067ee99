/*
 * Registers start, send and stop commands that forward to one AgentHost through a captured
 * pointer, so the host must outlive the table's handlers; start reports the generation and whether
 * the child is fresh.
 */
#include "facilities.hpp"

namespace mirelto {

void install_agent_commands(CommandTable& table, AgentHost& agent) {
  AgentHost* host = &agent;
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
    // A missing "msg" is sent as JSON null.
    auto sent = host->send(msg == args.end() ? Json(nullptr) : *msg);
    respond(sent ? Outcome::success(nullptr) : Outcome::failure(sent.error()));
  });
  table.implement("agent_stop", [host](const Json&, Respond respond) {
    host->stop();
    respond(Outcome::success(nullptr));
  });
}

}  // namespace mirelto
