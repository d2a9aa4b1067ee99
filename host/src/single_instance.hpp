// Single instance, keyed by the identifier: the first launch starts the
// editor; a later one hands its course files to it and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "command_table.hpp"
#include "opened_files.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace mirelto {

inline constexpr const char* kAppId = "org.mirelto.grapheditor";

struct Launch {
  std::vector<std::string> arguments;  // after the program path
  std::filesystem::path cwd;           // the launching process's folder
};

// The application, registered to handle command lines: `first` runs for this
// process's own launch, `later` for each launch handed over by another process.
GtkApplication* create_single_instance_app(std::function<void(const Launch&)> first,
                                           std::function<void(const Launch&)> later);

// What a later launch does: queue its course files (joined onto its folder),
// send one "open-file" per path, in order, and bring the window forward.
// Returns the queued paths.
std::vector<std::string> hand_over(const Launch& launch, OpenedFiles& opened, const EventSink& emit,
                                   GtkWindow* window);

}  // namespace mirelto
