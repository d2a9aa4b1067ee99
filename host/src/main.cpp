// Mirelto Graph Editor's host: single instance, managed state, command table,
// the main window on the interface's index.html, then the event loop.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "agent_process.hpp"
#include "assets.hpp"
#include "bridge.hpp"
#include "commands.hpp"
#include "course_args.hpp"
#include "facilities.hpp"
#include "menu.hpp"
#include "native.hpp"
#include "navigation.hpp"
#include "opened_files.hpp"
#include "prefs.hpp"
#include "single_instance.hpp"
#include "software_drawing.hpp"
#include "theme.hpp"
#include "worker_pool.hpp"

namespace {
using namespace mirelto;

constexpr int kWidth = 1440, kHeight = 900, kMinWidth = 960, kMinHeight = 600;
constexpr const char* kProduct = "Mirelto Graph Editor";

// Milliseconds since this process was started by the kernel (before the
// dynamic loader ran), for the launch-to-ready trace.
double ms_since_process_start() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  unsigned long long start_ticks = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 22) start_ticks = std::stoull(field);
  }
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double now_ms = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
  return now_ms - start_ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool tracing() { return g_getenv("MIRELTO_TRACE_READY") != nullptr; }

// With MIRELTO_TRACE_READY set, the stages of the start on stderr.
void trace(const char* stage) {
  if (tracing()) std::fprintf(stderr, "mirelto: %s after %.0f ms\n", stage, ms_since_process_start());
}

// Milliseconds of the wall clock (the page's performance.timeOrigin is on it).
double wall_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// With tracing on, the page's own stages (its performance timeline: the
// document, each file it loaded, the interface's marks) on the process's clock.
void trace_page_stages(WebKitWebView* view) {
  if (!tracing() || !view) return;
  static constexpr const char* kScript = R"JS((() => {
  const out = [];
  const nav = performance.getEntriesByType('navigation')[0];
  if (nav) out.push(['navigation started', nav.startTime], ['page received', nav.responseEnd], ['page parsed', nav.domInteractive]);
  for (const r of performance.getEntriesByType('resource')) out.push(['file ' + r.name.replace(/^.*\//, ''), r.responseEnd]);
  for (const m of performance.getEntriesByType('mark')) if (m.name.startsWith('mirelto:')) out.push([m.name.slice(8), m.startTime]);
  return JSON.stringify({ origin: performance.timeOrigin, stages: out });
})())JS";
  webkit_web_view_evaluate_javascript(
      view, kScript, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          char* text = jsc_value_to_string(value);
          const Json timeline = Json::parse(text ? text : "", nullptr, false);
          g_free(text);
          g_object_unref(value);
          // The wall-clock time at which this process started.
          const double start = wall_ms() - ms_since_process_start();
          std::vector<std::pair<double, std::string>> stages;
          if (timeline.is_object() && timeline["origin"].is_number() && timeline["stages"].is_array()) {
            const double origin = timeline["origin"].get<double>();
            for (const auto& stage : timeline["stages"]) {
              if (stage.is_array() && stage.size() == 2 && stage[0].is_string() && stage[1].is_number())
                stages.emplace_back(origin + stage[1].get<double>() - start, stage[0].get<std::string>());
            }
          }
          std::stable_sort(stages.begin(), stages.end());
          for (const auto& [ms, name] : stages) std::fprintf(stderr, "mirelto: %s after %.0f ms\n", name.c_str(), ms);
        } else {
          std::fprintf(stderr, "mirelto: page timeline unavailable: %s\n", error ? error->message : "");
          if (error) g_error_free(error);
        }
        std::fprintf(stderr, "mirelto: timeline done\n");
      },
      nullptr);
}

// The interface files were decompressed into the heap one request at a time and
// freed once served; hand the freed pages back instead of keeping them resident.
void release_freed_memory() { malloc_trim(0); }

void post_to_main(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool inside(GtkWidget* widget, GType type) {
  for (; widget; widget = gtk_widget_get_parent(widget)) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return true;
  }
  return false;
}

// Any of the bar's drop-down menus open (keyboard travel between them included).
bool bar_menu_open(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) return true;
    if (bar_menu_open(child)) return true;
  }
  return false;
}

// The page's own keys (tab numbers, the map's Delete, Escape, Ctrl+A) only
// reach it while the web view holds the keyboard focus: give it back whenever
// the focus is left on the menu bar with no menu open, e.g. after Escape.
void focus_page(WebKitWebView* view) {
  if (view) gtk_widget_grab_focus(GTK_WIDGET(view));
}

void keep_page_focus(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect(window, "notify::focus-widget", G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer data) {
                     GtkWidget* focus = gtk_window_get_focus(w);
                     if (!focus || !inside(focus, GTK_TYPE_POPOVER_MENU_BAR) || inside(focus, GTK_TYPE_POPOVER)) return;
                     // After the bar has settled: moving from one menu to the next passes through here.
                     g_idle_add_once(
                         [](gpointer p) {
                           auto* v = static_cast<WebKitWebView*>(p);
                           auto* win = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(v)));
                           GtkWidget* now = win ? gtk_window_get_focus(win) : nullptr;
                           if (win && (!now || inside(now, GTK_TYPE_POPOVER_MENU_BAR)) && !bar_menu_open(GTK_WIDGET(win)))
                             focus_page(v);
                           g_object_unref(v);
                         },
                         g_object_ref(data));
                   }),
                   view);
}

struct Host {
  CommandTable table;
  OpenedFiles opened;
  CloseControl close;
  FrameDocuments frames;
  WorkerPool pool{std::max(2u, std::min(4u, std::thread::hardware_concurrency()))};
  Bridge bridge{table, pool, post_to_main};
  HostContext context;
  RecoveryState recovery;
  // The `Agent` record: stops its child and joins its readers when it goes.
  AgentHost agent{AgentPlaces::current(), [this](const std::string& event, Json payload) {
                    if (context.emit) context.emit(event, std::move(payload));
                  }};
  bool traced_ready = false;

  // Nothing may run on after the objects it uses are gone: AI calls are cut
  // short, the agent stops (which also ends a start still trying runtimes),
  // then the pool finishes what it is running.
  ~Host() {
    context.calls->close();
    agent.shutdown();
    pool.close();
  }
};

// The native parts start in the theme the author chose last time, before the
// page has loaded and can say so itself.
void start_in_stored_theme(HostContext& context, const Json& stored) {
  start_theme(context);
  if (!stored.is_object()) return;
  auto theme = stored.find("theme");
  if (theme != stored.end() && theme->is_string()) apply_theme(theme->get<std::string>());
}

// The icon: found in the icon theme once installed; an install under a prefix
// the desktop does not search carries it beside the program (lib/<name>/../../share/icons).
void find_icon() {
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto icons = exe.parent_path().parent_path().parent_path() / "share" / "icons";
    if (std::filesystem::is_directory(icons, ec)) gtk_icon_theme_add_search_path(theme, icons.c_str());
  }
  gtk_window_set_default_icon_name(kAppId);
}

void create_window(Host& host, GtkApplication* app) {
  WebKitWebContext* web_context = webkit_web_context_get_default();
  web_context_made(host.context.drawing);
  trace("web context made");
  // One local page, no browsing: no page cache and small memory caches.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  install_asset_scheme(web_context, embedded_assets(), &host.frames);
  g_signal_connect(web_context, "initialize-web-process-extensions",
                   G_CALLBACK(+[](WebKitWebContext*, gpointer) { trace("web process starting"); }), nullptr);

  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), kProduct);
  gtk_window_set_icon_name(GTK_WINDOW(window), kAppId);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  gtk_widget_set_size_request(window, kMinWidth, kMinHeight);

  // Nothing the interface does is kept between runs (no cookies, storage or
  // disk cache), so the network process opens no databases on disk.
  WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "network-session", session, nullptr));
  g_object_unref(session);
  trace("web view made");
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(settings, g_getenv("MIRELTO_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (!has_gpu()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // The page's console on standard output, for diagnosing a run.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("MIRELTO_CONSOLE") != nullptr);
  connect_navigation_policy(WEBKIT_WEB_VIEW(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_COMMITTED) trace("page committed");
                     if (event == WEBKIT_LOAD_FINISHED) {
                       trace("page loaded");
                       release_freed_memory();
                     }
                   }),
                   nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) focus_page(v);
                   }),
                   nullptr);
  gtk_window_set_child(GTK_WINDOW(window), view);

  host.context.window = GTK_WINDOW(window);
  host.context.web_view = WEBKIT_WEB_VIEW(view);
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&host.context.window));
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&host.context.web_view));
  host.bridge.attach(WEBKIT_WEB_VIEW(view));
  connect_close_request(host.context, host.close);
  keep_page_focus(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view));
}

}  // namespace

int main(int argc, char** argv) {
  trace("main");
  // The window's class names the desktop entry (org.mirelto.grapheditor.desktop).
  g_set_prgname(kAppId);
  g_set_application_name(kProduct);  // the readable name, where GTK shows one
  // Before any thread starts: the environment changes.
  SoftwareDrawing drawing = choose_software_drawing(has_gpu());
  // The page's code runs in JavaScriptCore's interpreter and baseline JIT only. Its
  // optimising tier spent some 2 s of CPU compiling while a 500-node course was laid
  // out (half again the layout itself) and held some 20 MB more with a 1,000-node
  // course on the Map; without it the layout worker used 0-30% more CPU and the
  // page's main thread less. An explicit JSC_useDFGJIT wins; the programs opened for
  // the author do not inherit it (it is kept with the drawing variables).
  if (!g_getenv("JSC_useDFGJIT") && g_setenv("JSC_useDFGJIT", "0", FALSE)) drawing.set.emplace_back("JSC_useDFGJIT");
  Host host;
  host.context.drawing = std::move(drawing);
  host.context.emit = [&host](const std::string& event, Json payload) { host.bridge.emit(event, std::move(payload)); };
  host.context.run_on_main = post_to_main;

  // 1. Single instance first: a later launch hands over before anything else runs.
  GtkApplication* app = create_single_instance_app(
      [&host](const Launch& launch) {
        trace("command line");
        GtkApplication* application = GTK_APPLICATION(g_application_get_default());
        host.context.app = application;
        // 4. The main window and its page first: the web process starts while the
        //    rest is built. This launch's course files (absolute, so Recent works
        //    from anywhere) are queued before it, and the page can ask for nothing
        //    before this function has returned (theme and menu included).
        create_window(host, application);
        host.opened.push(course_file_paths(launch.arguments, launch.cwd));
        webkit_web_view_load_uri(host.context.web_view, kStartUri);
        trace("page load started");
        // The stored preferences give the native parts their theme and the
        // menu its language and recent files, as the page will once loaded.
        const auto stored = prefs::load();
        const Json none = Json::object();
        start_in_stored_theme(host.context, stored ? *stored : none);
        find_icon();
        // 5. The menu in the author's language from the first frame on.
        build_initial_menu(host.context, stored_menu_input(stored ? *stored : none));
        trace("theme, icon and menu");
        gtk_window_present(host.context.window);
        focus_page(host.context.web_view);
        trace("window shown");
        if (tracing()) {
          gtk_widget_add_tick_callback(
              GTK_WIDGET(host.context.window),
              +[](GtkWidget*, GdkFrameClock*, gpointer) -> gboolean {
                trace("window's first frame");
                return G_SOURCE_REMOVE;
              },
              nullptr, nullptr);
        }
      },
      [&host](const Launch& launch) { hand_over(launch, host.opened, host.context.emit, host.context.window); });
  host.context.app = app;
  g_signal_connect(app, "startup", G_CALLBACK(+[](GApplication*, gpointer) {
                     trace("display open");
                   }),
                   nullptr);

  // 2–3. Managed state exists (above); the command table with every facility.
  declare_commands(host.table);
  install_core_commands(host.table, host.opened, [&host] {
    if (!host.traced_ready) {
      host.traced_ready = true;
      trace("ready");
      trace_page_stages(host.context.web_view);
      release_freed_memory();
    }
  });
  install_native_commands(host.table, host.context, host.close);
  install_theme_commands(host.table);
  install_frame_commands(host.table, host.frames);
  install_service_commands(host.table, host.context);
  install_menu_commands(host.table, host.context);
  install_agent_commands(host.table, host.agent);
  install_recovery_commands(host.table, host.recovery);

  // 6. The event loop; the menu's handler is part of the menu itself.
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  if (status != 0) std::fprintf(stderr, "error while building the editor\n");
  return status;
}
