#include "files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "fd.hpp"

namespace mirelto::files {
namespace {

std::string with_path(const std::string& path, const std::string& detail) {
  return path + ": " + detail;
}

// Folder part of a path ("." when it has none).
std::string parent_of(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

// Final component of a path, trailing slashes ignored; empty for "/", "." or "..".
std::string final_name(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name == "." || name == ".." || name == "/") return {};
  return name;
}

int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Where a save through `path` must land: `path` itself, or, when it is a
// symbolic link, the file the chain of links ends at (a dangling link names
// the file to create). Saving there keeps the link a link.
std::expected<std::string, int> save_target(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(errno);
    target.resize(static_cast<size_t>(n));
    if (target.empty()) return std::unexpected(ENOENT);
    current = target.front() == '/' ? target : parent_of(current) + "/" + target;
  }
  return std::unexpected(ELOOP);
}

// Writes all of `data` at `offset` onward.
int pwrite_all(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
  return 0;
}

int fsync_all(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Makes the file behind `fd` hold exactly `contents`, flushed; 0 or the errno
// of the step that failed.
int overwrite(int fd, std::string_view contents) {
  if (int e = pwrite_all(fd, contents, 0)) return e;
  if (::ftruncate(fd, static_cast<off_t>(contents.size())) != 0) return errno;
  return fsync_all(fd);
}

}  // namespace

namespace {

std::expected<std::string, int> read_bytes(const std::string& path) {
  // Non-blocking open: a named pipe with no writer must not hang the window.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::unexpected(errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  // Pipes, sockets and devices are not text files, and some never end.
  if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

// `text` with each run of U+FFFD as one: encoders differ in how many they
// put in for one bad sequence.
std::string fold_replacements(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  while (!text.empty()) {
    Utf8Step step = utf8_step(text);
    const bool replaced = !step.valid || text.substr(0, step.length) == kReplacement;
    if (!replaced) out.append(text.substr(0, step.length));
    else if (!out.ends_with(kReplacement)) out.append(kReplacement);
    text.remove_prefix(step.length);
  }
  return out;
}

// A path whose file or folder could not be found, checked for the one reason the
// interface cannot see: a name that is not UTF-8 reached it with U+FFFD in place
// of the bytes, so it asks for a name that does not exist. `error` becomes
// EILSEQ when a name on disk that is not UTF-8 reads as the one asked for.
int explain_missing(const std::string& path, int error) {
  if (error != ENOENT || path.find("\xEF\xBF\xBD") == std::string::npos) return error;
  std::string folder = path.front() == '/' ? "/" : ".";
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (name.empty()) continue;
    const std::string next = (folder == "/" ? "/" : folder + "/") + name;
    struct stat st{};
    if (::lstat(next.c_str(), &st) == 0) {
      folder = next;
      continue;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return error;
    const std::string wanted = fold_replacements(name);
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view on_disk = entry->d_name;
      if (!is_valid_utf8(on_disk) && fold_replacements(on_disk) == wanted) found = true;
    }
    ::closedir(dir);
    return found ? EILSEQ : error;
  }
  return error;
}

}  // namespace

std::expected<std::string, std::string> read_file_bytes(const std::string& path) {
  auto bytes = read_bytes(path);
  if (!bytes) return std::unexpected(os_error_text(bytes.error()));
  return std::move(*bytes);
}

int make_private_folders(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (int e = make_private_folders(path.substr(0, slash))) return e;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool is_file(const std::string& path) {
  if (path.empty()) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::expected<std::string, std::string> read_text(const std::string& path) {
  auto bytes = read_bytes(path);
  if (!bytes) return std::unexpected(with_path(path, os_error_text(explain_missing(path, bytes.error()))));
  if (!is_valid_utf8(*bytes)) return std::unexpected(with_path(path, "stream did not contain valid UTF-8"));
  return std::move(*bytes);
}

std::string temporary_path_for(const std::string& path) {
  std::string name = final_name(path) + ".tmp";
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (final_name(path).empty()) {
    // No file name to extend: the temporary file goes inside the path itself.
    if (!p.empty() && p.back() != '/') p += '/';
    return p + name;
  }
  auto slash = p.rfind('/');
  return slash == std::string::npos ? name : p.substr(0, slash + 1) + name;
}

namespace {

// The in-place write of a hard-linked file, once the new text is flushed to
// `temporary`. The disk space it needs is reserved first, so a full disk fails
// with the old text untouched; a failure while writing puts the old text back.
// What this gives up against a rename: a crash or power loss in the middle of
// the write can leave the file part old, part new. The temporary file then
// still holds the whole new text beside it (it goes only once the file is
// flushed), as does the editor's own recovery entry.
std::expected<void, int> overwrite_linked(Fd& file, std::string_view old_text, const std::string& temporary,
                                          std::string_view contents) {
  const off_t size = static_cast<off_t>(contents.size());
  if (size > 0 && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  }
  if (int e = overwrite(file.get(), contents)) {
    // Only when the old text is back does the new one have no other copy to keep.
    if (overwrite(file.get(), old_text) == 0) ::unlink(temporary.c_str());
    return std::unexpected(e);
  }
  ::unlink(temporary.c_str());
  if (int e = file.close_now()) return std::unexpected(e);
  return {};
}

}  // namespace

std::expected<void, int> replace_file(const std::string& given, std::string_view contents) {
  auto resolved = save_target(given);
  if (!resolved) return std::unexpected(resolved.error());
  const std::string& path = *resolved;
  struct stat target{};
  bool target_exists = ::stat(path.c_str(), &target) == 0;
  int stat_error = target_exists ? 0 : errno;
  // A folder can never be replaced by a file; say so before writing anything.
  if (target_exists && S_ISDIR(target.st_mode)) return std::unexpected(EISDIR);
  if (path.empty()) return std::unexpected(ENOENT);
  if (final_name(path).empty()) return std::unexpected(EISDIR);
  // "name/" can only ever name a folder, and this one is not there.
  if (path.back() == '/') return std::unexpected(stat_error);

  // A file with other hard links is written in place, so that every name
  // keeps seeing one file; a rename would give this name a new file and leave
  // the old text under the others. Opened first: a file that cannot be written
  // fails before anything is made.
  Fd linked;
  std::string old_text;
  if (target_exists && S_ISREG(target.st_mode) && target.st_nlink > 1) {
    linked = Fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!linked) return std::unexpected(errno);
    auto old = read_bytes(path);
    if (!old) return std::unexpected(old.error());
    old_text = std::move(*old);
  }

  const std::string temporary = temporary_path_for(path);
  // Start from a new file: a stale temporary file, or a link planted under
  // its name, is removed rather than written through.
  int unlink_error = ::unlink(temporary.c_str()) == 0 ? 0 : errno;
  Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) {
    int open_error = errno;
    if (open_error == EEXIST && unlink_error != 0 && unlink_error != ENOENT) return std::unexpected(unlink_error);
    return std::unexpected(open_error);
  }
  auto abandon = [&](int error_number) -> std::expected<void, int> {
    fd.reset();
    ::unlink(temporary.c_str());  // a partial copy is of no use to anyone
    return std::unexpected(error_number);
  };
  if (target_exists && S_ISREG(target.st_mode)) {
    // The replacement keeps the old file's permissions (a private file stays
    // private) and, where allowed, its owner.
    if (::fchown(fd.get(), target.st_uid, target.st_gid) != 0) { /* keep our own */ }
    ::fchmod(fd.get(), target.st_mode & 07777);
  }
  if (int e = write_all(fd.get(), contents)) return abandon(e);
  if (int e = fsync_all(fd.get())) return abandon(e);
  if (int e = fd.close_now()) {
    ::unlink(temporary.c_str());
    return std::unexpected(e);
  }
  if (linked) return overwrite_linked(linked, old_text, temporary, contents);
  // On failure the new text stays in the temporary file.
  if (::rename(temporary.c_str(), path.c_str()) != 0) return std::unexpected(errno);

  // Make the rename itself survive a power loss; some file systems cannot
  // sync a folder, which is no reason to call the save failed.
  Fd folder(::open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  return {};
}

std::expected<void, std::string> write_text(const std::string& path, std::string_view contents) {
  auto replaced = replace_file(path, contents);
  if (!replaced) return std::unexpected(with_path(path, os_error_text(explain_missing(path, replaced.error()))));
  return {};
}

}  // namespace mirelto::files
