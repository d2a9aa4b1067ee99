// Unsaved work kept on disk while the editor runs, so a killed editor gives it
// back on the next start; and the state of a course file on disk, so a save
// never silently overwrites what another program wrote.
//
// Each running editor keeps its entries in a folder of its own under the
// recovery folder and holds a lock on it for as long as it lives: the lock is
// released by the kernel however the process ends, so a folder whose lock can
// be taken belongs to an editor that is gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fd.hpp"

namespace mirelto::recovery {

// $XDG_STATE_HOME/org.mirelto.grapheditor/recovery, with $HOME/.local/state
// when XDG_STATE_HOME is unset or not absolute.
std::string folder_from_environment();

// A name the store accepts for an entry or an editor's folder: 1–100 of
// A–Z, a–z, 0–9, '-', '_' (never a path).
bool is_plain_name(std::string_view name);

// An entry left by an editor that is no longer running: its text, or why it
// could not be read.
struct LeftEntry {
  std::string key;  // "<editor folder>/<entry id>"
  std::optional<std::string> text;
  std::string error;
};

class Store {
 public:
  // Nothing is created on disk before the first write.
  explicit Store(std::string folder);
  // A clean exit: the editor's own folder goes when no entry is left in it.
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& folder() const { return folder_; }

  // Replaces the entry `id` of this editor through the same flushed,
  // renamed-over write as a course save.
  std::expected<void, std::string> write(const std::string& id, std::string_view text);
  // Removes this editor's entry `id`; an entry that is not there is fine.
  std::expected<void, std::string> remove(const std::string& id);
  // Entries of editors that are no longer running; those of running editors
  // (this one included) and anything that is not an entry are left out.
  std::vector<LeftEntry> left_behind() const;
  // Removes one entry returned by `left_behind`, and its editor's folder once
  // empty. Entries of a running editor are refused.
  std::expected<void, std::string> discard(const std::string& key);

 private:
  std::expected<void, std::string> claim();
  std::string own_folder() const;

  std::string folder_;
  std::string own_name_;
  Fd lock_;  // held while this editor lives; the kernel lets go however it ends
};

// The state of a file: absent, or its size, modification time and content hash.
struct FileInfo {
  bool exists = false;
  unsigned long long size = 0;
  double mtime_ms = 0;  // milliseconds since the epoch, with the fraction
  std::string sha256;   // lower-case hex of the bytes
};

// The state of `path`; "does not exist" (also a missing folder on the way) is
// an answer, any other failure is "<path>: <I/O error text>".
std::expected<FileInfo, std::string> file_info(const std::string& path);

// Runs jobs one after another on a thread of its own, so recovery writes keep
// their order and never hold up the window; jobs still queued run before the
// destructor returns.
class SerialQueue {
 public:
  SerialQueue();
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;
  void push(std::function<void()> job);

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace mirelto::recovery
