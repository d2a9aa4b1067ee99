/*
 * Keeps unsaved entries as .json files in a folder per editor, named from the process id and a
 * random suffix. The folder is created only on first write, by claim, which also takes a
 * non-blocking exclusive flock on a .lock file inside and keeps that descriptor for the Store's
 * lifetime. A folder of another editor counts as abandoned when that lock can be taken, and only
 * then are its entries listed or discarded. file_info hashes a file's bytes for conflict checks,
 * and SerialQueue runs jobs in push order on one worker thread.
 */
#include "recovery.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <utility>

#include "fd.hpp"
#include "files.hpp"
#include "os_error.hpp"

namespace mirelto::recovery {
namespace {

constexpr const char* kLockName = ".lock";
constexpr std::string_view kEntrySuffix = ".json";

std::string with_path(const std::string& path, int error_number) { return path + ": " + os_error_text(error_number); }

// Accepts "draft-1.json" with id "draft-1"; rejects ".json" (no stem), "a.b.json" (the dot fails
// is_plain_name) and any other suffix. The id is written only when a pointer is given.
bool is_entry_file(std::string_view name, std::string* id) {
  if (name.size() <= kEntrySuffix.size() || !name.ends_with(kEntrySuffix)) return false;
  std::string_view stem = name.substr(0, name.size() - kEntrySuffix.size());
  if (!is_plain_name(stem)) return false;
  if (id) *id = std::string(stem);
  return true;
}

// True when the editor owning `folder` is gone: its lock can be taken (or it
// never made one). The lock is let go again at once.
bool is_abandoned(const std::string& folder) {
  const std::string lock_path = folder + "/" + kLockName;
  Fd fd(::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  // No lock file means the folder was never claimed, or it was already cleaned up, and that counts
  // as abandoned; any other open failure counts as still owned.
  if (!fd) return errno == ENOENT;
  // A running owner holds LOCK_EX, so this non-blocking attempt fails and the folder is left
  // alone.
  return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;  // closing lets go of the lock
}

// A missing or unreadable folder gives an empty list rather than an error, so callers treat it as
// empty.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* item = ::readdir(dir)) {
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return names;
}

bool is_directory(const std::string& path) {
  struct stat info{};
  // lstat, so a symbolic link to a folder is not taken for an editor's folder.
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Eight lowercase hex digits; with the process id this makes names like "4242-09afc31e", which
// pass is_plain_name, so other editors' left_behind and discard accept them.
std::string random_suffix() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string text;
  for (int i = 0; i < 8; ++i) text.push_back("0123456789abcdef"[digit(device)]);
  return text;
}

}  // namespace

std::string folder_from_environment() {
  std::string base;
  // A relative or empty XDG_STATE_HOME is ignored; the fallback uses HOME when it is set and
  // non-empty, else GLib's home folder.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && home[0] ? home : g_get_home_dir()) + "/.local/state";
  }
  return base + "/org.mirelto.grapheditor/recovery";
}

bool is_plain_name(std::string_view name) {
  if (name.empty() || name.size() > 100) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Store::Store(std::string folder)
    : folder_(std::move(folder)), own_name_(std::to_string(::getpid()) + "-" + random_suffix()) {}

Store::~Store() {
  // An editor that never wrote never claimed, so it has no folder to tidy.
  if (!lock_) return;
  const std::string own = own_folder();
  bool empty = true;
  for (const auto& name : folder_names(own)) {
    if (is_entry_file(name, nullptr)) empty = false;
  }
  // Only with no entry left does every remaining name go, lock file included; a folder that still
  // holds entries stays for a later editor's left_behind.
  if (empty) {
    for (const auto& name : folder_names(own)) ::unlink((own + "/" + name).c_str());
    ::rmdir(own.c_str());
  }
}

std::string Store::own_folder() const { return folder_ + "/" + own_name_; }

std::expected<void, std::string> Store::claim() {
  if (lock_) return {};
  const std::string own = own_folder();
  if (int error = files::make_private_folders(own)) return std::unexpected(with_path(own, error));
  const std::string lock_path = own + "/" + kLockName;
  Fd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return std::unexpected(with_path(lock_path, errno));
  // Non-blocking, so a lock held elsewhere fails with its errno instead of waiting.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::unexpected(with_path(lock_path, errno));
  // The kernel keeps the lock until this descriptor closes.
  lock_ = std::move(fd);
  return {};
}

std::expected<void, std::string> Store::write(const std::string& id, std::string_view text) {
  if (!is_plain_name(id)) return std::unexpected("not a recovery entry name: " + id);
  // Claiming first means an entry never sits in a folder whose lock this editor does not hold.
  if (auto claimed = claim(); !claimed) return claimed;
  return files::write_text(own_folder() + "/" + id + std::string(kEntrySuffix), text);
}

std::expected<void, std::string> Store::remove(const std::string& id) {
  if (!is_plain_name(id)) return std::unexpected("not a recovery entry name: " + id);
  // Without a claim this editor has no folder, so there is nothing to remove.
  if (!lock_) return {};
  const std::string path = own_folder() + "/" + id + std::string(kEntrySuffix);
  // A missing entry is success, so removing twice is harmless.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(with_path(path, errno));
  return {};
}

std::vector<LeftEntry> Store::left_behind() const {
  std::vector<LeftEntry> found;
  for (const auto& editor : folder_names(folder_)) {
    if (editor == own_name_ || !is_plain_name(editor)) continue;
    const std::string folder = folder_ + "/" + editor;
    if (!is_directory(folder) || !is_abandoned(folder)) continue;
    for (const auto& name : folder_names(folder)) {
      std::string id;
      if (!is_entry_file(name, &id)) continue;
      LeftEntry entry{editor + "/" + id, std::nullopt, {}};
      // A read failure still yields the entry, with its error in place of text, so it can be shown
      // and discarded.
      if (auto text = files::read_text(folder + "/" + name)) {
        entry.text = std::move(*text);
      } else {
        entry.error = std::move(text.error());
      }
      found.push_back(std::move(entry));
    }
  }
  return found;
}

std::expected<void, std::string> Store::discard(const std::string& key) {
  // Splits at the first slash: "4242-09afc31e/draft" gives editor "4242-09afc31e" and id "draft".
  // A key with no slash gives an empty editor, and a second slash leaves '/' in the id;
  // is_plain_name refuses both.
  const auto slash = key.find('/');
  const std::string editor = slash == std::string::npos ? std::string() : key.substr(0, slash);
  const std::string id = slash == std::string::npos ? std::string() : key.substr(slash + 1);
  if (!is_plain_name(editor) || !is_plain_name(id)) return std::unexpected("not a recovery entry: " + key);
  const std::string folder = folder_ + "/" + editor;
  // The lock is tested again here, since the key is not checked against an earlier listing.
  if (editor == own_name_ || !is_abandoned(folder)) {
    return std::unexpected("the recovery entry belongs to a running editor: " + key);
  }
  const std::string path = folder + "/" + id + std::string(kEntrySuffix);
  // A missing file, or a missing folder, is success; a folder that is gone then meets an rmdir
  // whose failure is ignored.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(with_path(path, errno));
  bool empty = true;
  for (const auto& name : folder_names(folder)) {
    if (is_entry_file(name, nullptr)) empty = false;
  }
  if (empty) {
    // Only the lock and leftover temporary files remain.
    for (const auto& name : folder_names(folder)) {
      // Any other file stays, so rmdir then fails and the folder is kept.
      if (name == kLockName || name.ends_with(".tmp")) ::unlink((folder + "/" + name).c_str());
    }
    ::rmdir(folder.c_str());
  }
  return {};
}

std::expected<FileInfo, std::string> file_info(const std::string& path) {
  struct stat info{};
  // stat comes first so that a missing file or folder is told apart from a read failure; the size
  // is taken from the bytes actually read.
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileInfo{};
    return std::unexpected(with_path(path, errno));
  }
  auto bytes = files::read_file_bytes(path);
  if (!bytes) return std::unexpected(path + ": " + bytes.error());
  FileInfo result;
  result.exists = true;
  result.size = bytes->size();
  // Example: tv_sec 12 and tv_nsec 345678901 give 12000 + 345.678901 = 12345.678901 ms.
  result.mtime_ms = static_cast<double>(info.st_mtim.tv_sec) * 1000.0 + static_cast<double>(info.st_mtim.tv_nsec) / 1e6;
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes->data()),
                                           bytes->size());
  result.sha256 = hex;
  g_free(hex);
  return result;
}

SerialQueue::SerialQueue() {
  // The worker holds the mutex except while a job runs, so push and the destructor only wait for
  // queue bookkeeping.
  thread_ = std::thread([this] {
    std::unique_lock held(lock_);
    for (;;) {
      wake_.wait(held, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and everything ran
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      held.unlock();
      try {
        job();
      } catch (...) {
        // A job answers its own call; one that throws never ends the queue.
      }
      held.lock();
    }
  });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard held(lock_);
    // Set under the mutex so the worker cannot miss it between its predicate check and its wait.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SerialQueue::push(std::function<void()> job) {
  {
    std::lock_guard held(lock_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

}  // namespace mirelto::recovery
