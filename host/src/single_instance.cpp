/*
 * Builds a GtkApplication that handles command lines and sends each one to one of two callbacks.
 * The first command line the process receives goes to `first`; each later one, forwarded from
 * another launch, goes to `later`. The callbacks live in a heap Handlers that the signal's destroy
 * notify frees. hand_over turns a later launch into queued paths, open-file events and a raised
 * window.
 */
#include "single_instance.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "course_args.hpp"

namespace mirelto {
namespace {

struct Handlers {
  std::function<void(const Launch&)> first;
  std::function<void(const Launch&)> later;
  bool started = false;
};

int on_command_line(GApplication* app, GApplicationCommandLine* command_line, gpointer data) {
  auto* handlers = static_cast<Handlers*>(data);
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  Launch launch;
  // argv[0], the program path, is dropped.
  for (int i = 1; i < argc; ++i) launch.arguments.emplace_back(argv[i]);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  if (cwd) launch.cwd = cwd;
  // The first command line this process sees is its own launch.
  if (!handlers->started) {
    handlers->started = true;
    g_application_hold(app);  // keeps running while the first handler builds the window
    handlers->first(launch);
    g_application_release(app);
  } else {
    handlers->later(launch);
  }
  // The exit status reported to the process that launched.
  return 0;
}

}  // namespace

GtkApplication* create_single_instance_app(std::function<void(const Launch&)> first,
                                           std::function<void(const Launch&)> later) {
  GtkApplication* app = gtk_application_new(kAppId, G_APPLICATION_HANDLES_COMMAND_LINE);
  auto* handlers = new Handlers{std::move(first), std::move(later)};
  // Handlers is deleted when the handler is disconnected or the application is finalized.
  g_signal_connect_data(app, "command-line", G_CALLBACK(on_command_line), handlers,
                        +[](gpointer data, GClosure*) { delete static_cast<Handlers*>(data); }, G_CONNECT_DEFAULT);
  return app;
}

std::vector<std::string> hand_over(const Launch& launch, OpenedFiles& opened, const EventSink& emit,
                                   GtkWindow* window) {
  auto paths = course_file_paths(launch.arguments, launch.cwd);
  opened.push(paths);
  for (const auto& path : paths) emit("open-file", path);
  if (window) {
    gtk_window_unminimize(window);
    gtk_window_present(window);
    // Back to the page, so its keys work at once.
    GtkWidget* child = gtk_window_get_child(window);
    if (child) gtk_widget_grab_focus(child);
  }
  return paths;
}

}  // namespace mirelto
