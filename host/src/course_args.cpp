#include "course_args.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace mirelto {
namespace fs = std::filesystem;

bool has_course_extension(const std::string& argument) {
  std::string lower(argument);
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
  return fs::is_regular_file(path.is_absolute() ? path : cwd / path, ec);
}

std::vector<std::string> course_files_as_written(const std::vector<std::string>& arguments, const fs::path& cwd) {
  std::vector<std::string> out;
  for (const auto& argument : arguments) {
    if (is_course_file(argument, cwd)) out.push_back(argument);
  }
  return out;
}

std::vector<std::string> course_files_joined(const std::vector<std::string>& arguments, const fs::path& launch_cwd) {
  std::vector<std::string> out;
  for (const auto& argument : arguments) {
    if (argument.empty()) continue;
    const std::string joined = (launch_cwd / fs::path(argument)).string();
    if (is_course_file(joined, launch_cwd)) out.push_back(joined);
  }
  return out;
}

}  // namespace mirelto
