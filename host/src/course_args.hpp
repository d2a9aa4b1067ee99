// Which command-line arguments are course files, and the paths they stand for
// at the first launch (as written) and at a later one (joined on its folder).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mirelto {

// Ends with ".mgf" or ".json", whatever the case.
bool has_course_extension(const std::string& argument);

// A course extension and an existing regular file, tested against `cwd`.
bool is_course_file(const std::string& argument, const std::filesystem::path& cwd);

// The first launch: the arguments that are course files, each as written.
std::vector<std::string> course_files_as_written(const std::vector<std::string>& arguments,
                                                 const std::filesystem::path& cwd);

// A later launch: each argument joined onto that launch's folder (an absolute
// one replaces it), kept when it is a course file.
std::vector<std::string> course_files_joined(const std::vector<std::string>& arguments,
                                             const std::filesystem::path& launch_cwd);

}  // namespace mirelto
