// What every facility may use from the running host.
#pragma once

#include <functional>

#include "command_table.hpp"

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
};

}  // namespace mirelto
