#include "prefs.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>

#include "files.hpp"
#include "json_input.hpp"

namespace mirelto::prefs {
namespace {

constexpr const char* kIdentifier = "org.mirelto.grapheditor";
constexpr const char* kFileName = "prefs.json";

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
    return entry->pw_dir;
  return {};
}

std::expected<std::string, std::string> ready_folder() {
  auto folder = config_folder();
  if (!folder) return folder;
  // The application's own folder is private, like every XDG folder.
  if (int e = files::make_private_folders(*folder)) return std::unexpected(os_error_text(e));
  return folder;
}

}  // namespace

std::expected<std::string, std::string> config_folder() {
  // A relative XDG_CONFIG_HOME is invalid and is ignored, as the XDG rules say.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
    return std::string(xdg) + "/" + kIdentifier;
  std::string home = home_folder();
  if (home.empty()) return std::unexpected(std::string("could not find the configuration folder: no home folder is known"));
  return home + "/.config/" + kIdentifier;
}

std::string format(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::expected<Json, std::string> load() {
  auto folder = ready_folder();
  if (!folder) return std::unexpected(folder.error());
  auto text = files::read_file_bytes(*folder + "/" + kFileName);
  // A first start, an unreadable file or one that is not text: the
  // interface fills in its defaults.
  if (!text || !is_valid_utf8(*text)) return Json::object();
  return parse_outside_json(*text, /*with_place=*/true);
}

std::expected<void, std::string> save(const Json& value) {
  auto folder = ready_folder();
  if (!folder) return std::unexpected(folder.error());
  const std::string path = *folder + "/" + kFileName;
  // Through a temporary file like any other save: a full disk or a crash
  // mid-write must not cost the author every preference.
  if (auto written = files::replace_file(path, format(value)); !written)
    return std::unexpected(os_error_text(written.error()));
  return {};
}

}  // namespace mirelto::prefs
