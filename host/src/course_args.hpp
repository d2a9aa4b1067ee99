// Which command-line arguments are course files, and the paths they stand for:
// absolute and normalised, so Recent works from any folder and one file opened
// two ways is still one file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mirelto {

// Ends with ".mgf" or ".json", whatever the case.
bool has_course_extension(const std::string& argument);

// A course extension and an existing regular file, tested against `cwd`.
bool is_course_file(const std::string& argument, const std::filesystem::path& cwd);

// `argument` joined onto `cwd` (an absolute one replaces it), with "." and ".."
// steps and doubled slashes removed. A ".." after a symbolic link is kept, where
// dropping it would name another file.
std::string absolute_course_path(const std::string& argument, const std::filesystem::path& cwd);

// Any launch, first or later: the arguments that are course files, in order, as
// absolute normalised paths (relative ones taken from that launch's folder).
std::vector<std::string> course_file_paths(const std::vector<std::string>& arguments,
                                           const std::filesystem::path& cwd);

}  // namespace mirelto
