/*
 * Picks the course files out of launch arguments and turns each into an absolute, normalised path.
 * `course_file_paths` filters with `is_course_file` and converts with `absolute_course_path`, and
 * both resolve relative arguments against the given `cwd`.
 */
#include "course_args.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace mirelto {
namespace fs = std::filesystem;

bool has_course_extension(const std::string& argument) {
  std::string lower(argument);
  // The cast to unsigned char keeps `tolower` defined for bytes above 127; "Lesson.MGF" matches.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto ends = [&](std::string_view tail) {
    return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends(".mgf") || ends(".json");
}

bool is_course_file(const std::string& argument, const fs::path& cwd) {
  if (argument.empty() || !has_course_extension(argument)) return false;
  const fs::path path(argument);
  std::error_code ec;
  // The error_code form means an unreadable path counts as not a file instead of throwing.
  return fs::is_regular_file(path.is_absolute() ? path : cwd / path, ec);
}

std::string absolute_course_path(const std::string& argument, const fs::path& cwd) {
  const fs::path given(argument);
  fs::path joined = given.is_absolute() ? given : cwd / given;
  std::error_code ec;
  // Needed only when `cwd` itself is relative.
  if (!joined.is_absolute()) joined = fs::absolute(joined, ec);
  const fs::path normal = joined.lexically_normal();
  // A path already in normal form is returned as is.
  if (normal.native() == joined.native()) return joined.string();
  // "link/../a.mgf" is not "a.mgf" when link points elsewhere: keep the steps then.
  if (fs::exists(joined, ec) && !fs::equivalent(joined, normal, ec)) return joined.string();
  return normal.string();
}

std::vector<std::string> course_file_paths(const std::vector<std::string>& arguments, const fs::path& cwd) {
  std::vector<std::string> out;
  for (const auto& argument : arguments) {
    if (is_course_file(argument, cwd)) out.push_back(absolute_course_path(argument, cwd));
  }
  return out;
}

}  // namespace mirelto
