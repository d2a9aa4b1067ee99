#include "software_drawing.hpp"

#include <gio/gio.h>
#include <glib.h>

namespace mirelto {

bool has_gpu() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD") || g_str_has_prefix(name, "card")) found = true;
  }
  g_dir_close(dir);
  return found;
}

namespace {
constexpr const char* kEglVendors = "__EGL_VENDOR_LIBRARY_FILENAMES";

bool set_unless_present(SoftwareDrawing& drawing, const char* name, const char* value) {
  if (g_getenv(name) || !g_setenv(name, value, FALSE)) return false;
  drawing.set.emplace_back(name);
  return true;
}
}  // namespace

// Each GL probe loads the CPU emulator: GTK's when it opens the display and
// WebKit's when its context is made cost this process well over 100 ms and some
// 50 MB before the web process could start; the web process opens the display
// only to learn about the screen, and its GTK probe made an llvmpipe context
// (threads, some 60 ms of CPU before the page could start) that nothing drew with.
SoftwareDrawing choose_software_drawing(bool gpu) {
  SoftwareDrawing drawing;
  if (gpu) return drawing;
  set_unless_present(drawing, "GSK_RENDERER", "cairo");
  set_unless_present(drawing, "GDK_DEBUG", "gl-disable");
  // libglvnd then finds no EGL driver, so WebKit gets no EGL display here.
  drawing.egl_hidden = set_unless_present(drawing, kEglVendors, "/dev/null");
  return drawing;
}

void web_context_made(SoftwareDrawing& drawing) {
  if (!drawing.egl_hidden) return;
  g_unsetenv(kEglVendors);
  std::erase(drawing.set, kEglVendors);
  drawing.egl_hidden = false;
}

void keep_out_of_launched_apps(const SoftwareDrawing& drawing, GAppLaunchContext* launch) {
  if (!launch) return;
  for (const auto& name : drawing.set) g_app_launch_context_unsetenv(launch, name.c_str());
}

}  // namespace mirelto
