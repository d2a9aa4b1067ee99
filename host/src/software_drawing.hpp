// Drawing without a GPU: GTK draws with cairo and the page on the CPU, and GL's
// software emulation (Mesa's llvmpipe with LLVM) is kept out of the places
// where nothing would draw with it.
#pragma once

#include <string>
#include <vector>

typedef struct _GAppLaunchContext GAppLaunchContext;

namespace mirelto {

// A GPU render node is present.
bool has_gpu();

// The variables this process set for its own drawing and its WebKit processes'.
struct SoftwareDrawing {
  std::vector<std::string> set;  // names, in the order they were set
  bool egl_hidden = false;       // EGL is hidden from this process for now
};

// Without a GPU (`gpu` false): cairo for GTK; GTK's GL probe off here and in the
// WebKit processes started later, whose displays draw nothing with GL; EGL
// hidden from this process until its web context is made. A variable already
// set is kept. With a GPU nothing changes. Call before any thread starts.
SoftwareDrawing choose_software_drawing(bool gpu);

// The web context is made: EGL is back for the processes started from now on
// (the web process needs an EGL display: it aborts without one).
void web_context_made(SoftwareDrawing& drawing);

// The programs opened for the author (browser, file manager) start with the
// environment as the editor found it.
void keep_out_of_launched_apps(const SoftwareDrawing& drawing, GAppLaunchContext* launch);

}  // namespace mirelto
