// The custom scheme in a real web view: WebKit must accept what it serves as
// scripts, module and classic workers and linked style sheets under the page's
// own security policy and nosniff. A header map without the file's type passes
// every lookup test and still fails all of these, so only a real page shows it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "assets.hpp"
#include "fixtures/packed_assets.hpp"

namespace mirelto {
namespace {

struct File {
  const char* path;
  std::string text;
};

// The page reports in its title what loaded, once everything has answered or failed.
const File kProbe[] = {
    {"/classic-worker.js", "self.onmessage = (e) => self.postMessage('pong:' + e.data);\n"},
    {"/classic.js", "window.classicRan = true;\n"},
    {"/index.html",
     "<!doctype html><meta charset=utf-8><title>probe</title>\n"
     "<link rel=\"stylesheet\" href=\"./probe.css\">\n"
     "<div id=\"styled\">x</div>\n"
     "<script src=\"./classic.js\"></script>\n"
     "<script type=\"module\" src=\"./probe.mjs\"></script>\n"},
    {"/probe.css", "#styled { display: block; width: 123px; }\n"},
    {"/probe.mjs",
     "const results = [['classic-script', window.classicRan === true]];\n"
     "await new Promise((r) => (document.readyState === 'complete' ? r() : addEventListener('load', r)));\n"
     "results.push(['style-sheet', getComputedStyle(document.getElementById('styled')).width === '123px']);\n"
     "const ask = (make) => new Promise((resolve) => {\n"
     "  let worker;\n"
     "  try { worker = make(); } catch { resolve(false); return; }\n"
     "  worker.onmessage = (e) => resolve(e.data === 'pong:ping');\n"
     "  worker.onerror = () => resolve(false);\n"
     "  setTimeout(() => resolve(false), 15000);\n"
     "  worker.postMessage('ping');\n"
     "});\n"
     "results.push(['module-worker', await ask(() => new Worker('./worker.mjs', { type: 'module' }))]);\n"
     "results.push(['classic-worker', await ask(() => new Worker('./classic-worker.js'))]);\n"
     "document.title = 'done ' + results.map(([k, ok]) => k + '=' + (ok ? 'ok' : 'failed')).join(' ');\n"},
    // A module worker that imports: only a module worker can.
    {"/reply.mjs", "export const reply = (x) => 'pong:' + x;\n"},
    {"/worker.mjs", "import { reply } from './reply.mjs';\nself.onmessage = (e) => self.postMessage(reply(e.data));\n"},
};

using testing::pack;

TEST(SchemeInAWebView, ServesScriptsWorkersAndStyleSheetsThePageAccepts) {
  if (!gtk_init_check()) GTEST_SKIP() << "no display";
  std::vector<std::vector<unsigned char>> packed;
  std::vector<Asset> items;
  for (const auto& file : kProbe) packed.push_back(pack(file.text));
  for (std::size_t i = 0; i < std::size(kProbe); ++i) {
    items.push_back({kProbe[i].path, packed[i].data(), packed[i].size(), kProbe[i].text.size()});
  }
  static FrameDocuments frames;
  WebKitWebContext* context = webkit_web_context_new();
  install_asset_scheme(context, AssetTable{items.data(), items.size()}, &frames);

  GtkWidget* window = gtk_window_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_window_set_child(GTK_WINDOW(window), view);
  gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kStartUri);

  auto title = [&] {
    const char* t = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    return std::string(t ? t : "");
  };
  // A tick wakes the loop so the deadline is seen even when nothing else happens.
  const guint tick = g_timeout_add(100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (title().rfind("done ", 0) != 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);

  EXPECT_EQ(title(), "done classic-script=ok style-sheet=ok module-worker=ok classic-worker=ok");
  gtk_window_destroy(GTK_WINDOW(window));
  g_object_unref(context);
}

}  // namespace
}  // namespace mirelto
