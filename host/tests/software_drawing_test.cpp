// Drawing without a GPU: what this process sets in its environment, what the
// WebKit processes started later inherit, and what the programs opened for the
// author get.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "software_drawing.hpp"

namespace mirelto {
namespace {

const char* const kNames[] = {"GSK_RENDERER", "GDK_DEBUG", "__EGL_VENDOR_LIBRARY_FILENAMES"};

// Sets the variables as given (nothing: unset) and puts them back afterwards.
class Environment {
 public:
  explicit Environment(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) {
      if (const char* v = g_getenv(name)) saved_[name] = v;
      g_unsetenv(name);
    }
    for (const auto& [name, value] : values) g_setenv(name.c_str(), value.c_str(), TRUE);
  }
  ~Environment() {
    for (const char* name : kNames) {
      auto it = saved_.find(name);
      if (it == saved_.end()) g_unsetenv(name);
      else g_setenv(name, it->second.c_str(), TRUE);
    }
  }

 private:
  std::map<std::string, std::string> saved_;
};

std::optional<std::string> env(const char* name) {
  const char* v = g_getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// The environment a program opened with this launch context starts with.
std::optional<std::string> launched_env(GAppLaunchContext* launch, const char* name) {
  char** all = g_app_launch_context_get_environment(launch);
  const char* v = g_environ_getenv(all, name);
  std::optional<std::string> out = v ? std::optional<std::string>(v) : std::nullopt;
  g_strfreev(all);
  return out;
}

TEST(SoftwareDrawing, WithoutAGpuTheWebKitProcessesKeepGtkOffGlButGetEglBack) {
  Environment clean({});
  SoftwareDrawing drawing = choose_software_drawing(false);
  EXPECT_EQ(env("GSK_RENDERER"), "cairo");
  EXPECT_EQ(env("GDK_DEBUG"), "gl-disable");
  EXPECT_EQ(env("__EGL_VENDOR_LIBRARY_FILENAMES"), "/dev/null");

  web_context_made(drawing);
  // The web process aborts without an EGL display; GTK's probe stays off for it.
  EXPECT_EQ(env("__EGL_VENDOR_LIBRARY_FILENAMES"), std::nullopt);
  EXPECT_EQ(env("GDK_DEBUG"), "gl-disable");
  EXPECT_EQ(env("GSK_RENDERER"), "cairo");

  // A browser or file manager opened for the author draws as it would anyway.
  GAppLaunchContext* launch = g_app_launch_context_new();
  keep_out_of_launched_apps(drawing, launch);
  for (const char* name : kNames) EXPECT_EQ(launched_env(launch, name), std::nullopt) << name;
  g_object_unref(launch);
}

TEST(SoftwareDrawing, WhatTheUserSetIsKeptHereAndInOpenedPrograms) {
  Environment user({{"GSK_RENDERER", "ngl"}, {"GDK_DEBUG", "misc"}});
  SoftwareDrawing drawing = choose_software_drawing(false);
  EXPECT_EQ(env("GSK_RENDERER"), "ngl");
  EXPECT_EQ(env("GDK_DEBUG"), "misc");
  web_context_made(drawing);

  GAppLaunchContext* launch = g_app_launch_context_new();
  keep_out_of_launched_apps(drawing, launch);
  EXPECT_EQ(launched_env(launch, "GSK_RENDERER"), "ngl");
  EXPECT_EQ(launched_env(launch, "GDK_DEBUG"), "misc");
  g_object_unref(launch);
}

TEST(SoftwareDrawing, WithAGpuNothingChanges) {
  Environment clean({});
  SoftwareDrawing drawing = choose_software_drawing(true);
  for (const char* name : kNames) EXPECT_EQ(env(name), std::nullopt) << name;
  EXPECT_TRUE(drawing.set.empty());
}

}  // namespace
}  // namespace mirelto
