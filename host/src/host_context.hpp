// What every facility may use from the running host.
#pragma once

#include <functional>
#include <memory>

#include "command_table.hpp"
#include "software_drawing.hpp"
#include "worker_pool.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace mirelto {

struct HostContext {
  EventSink emit;                                          // any thread
  std::function<void(std::function<void()>)> run_on_main;  // posts to the GTK thread
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;  // null until the main window exists
  WebKitWebView* web_view = nullptr;
  SoftwareDrawing drawing;  // what this run set in its environment to draw without a GPU
  // Calls that run on threads of their own; closed (stopped and joined) before the host's objects go.
  std::shared_ptr<CallThreads> calls = std::make_shared<CallThreads>();
};

}  // namespace mirelto
