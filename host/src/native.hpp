// The native facilities the interface uses directly, offered as commands of
// the host's own: file dialogs, message and yes/no dialogs, opening an address,
// showing a file, the window's title, close request and destruction.
#pragma once

#include <optional>
#include <string>

#include "command_table.hpp"
#include "host_context.hpp"

namespace mirelto {

// The close-request state shared by the window and the commands.
struct CloseControl {
  bool intercept = false;  // the interface listens and decides
};

// Connects the window's close request: handed to the interface while it listens.
void connect_close_request(HostContext& context, CloseControl& close);

// http and https addresses with a host, and mailto addresses; nothing else.
bool is_openable_url(const std::string& url);

// The address to hand to the system for `url`, or nothing when it may not
// leave: a mailto address keeps only its to, cc, bcc, subject and body fields
// (others, such as attachments, would let a page make the mail client do more
// than write a message).
std::optional<std::string> outside_address(const std::string& url);

struct FileFilterSpec {
  std::string name;
  std::vector<std::string> extensions;
};
// Reads the `filters` argument: absent or null means the course filter.
std::optional<std::vector<FileFilterSpec>> parse_filters(const Json& filters, std::string& error);

}  // namespace mirelto
