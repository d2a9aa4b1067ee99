// Pieces of a child process with pipes: posix_spawn's set-up, the pipes, a
// line reader for its output and a queue for its input that never blocks.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fd.hpp"

namespace mirelto {

struct Pipe {
  Fd read, write;
};

inline std::optional<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Its own process group, so that terminating it reaches whatever it started;
    // signal handling as a fresh program expects it.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

inline std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Reads a descriptor line by line through a fixed buffer; gives up as soon
// as `wake` becomes readable.
class LineReader {
 public:
  LineReader(int fd, int wake) : fd_(fd), wake_(wake) {}
  // A line without its line feed (and a carriage return before it); false at
  // the end of the input or at a read error.
  bool next(std::string& line) {
    while (true) {
      size_t feed = pending_.find('\n', scanned_);
      if (feed != std::string::npos) {
        line.assign(pending_, 0, feed);
        pending_.erase(0, feed + 1);
        scanned_ = 0;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      scanned_ = pending_.size();
      if (ended_) {
        if (pending_.empty()) return false;
        line = std::move(pending_);
        pending_.clear();
        scanned_ = 0;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      int ready = ::poll(fds, wake_ >= 0 ? 2 : 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (fds[1].revents & POLLIN)) return false;
      char buffer[8192];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) {
        ended_ = true;
        continue;
      }
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  int wake_;
  std::string pending_;
  size_t scanned_ = 0;
  bool ended_ = false;
};

// The child's standard input. A message goes straight into the pipe as far as
// the pipe takes it; the rest waits here and a thread of its own writes it out
// as the child reads, so a child that stops reading never blocks the sender.
class InputQueue {
 public:
  explicit InputQueue(Fd fd) : fd_(std::move(fd)) {
    ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_read_ = Fd(fds[0]);
      wake_write_ = Fd(fds[1]);
    }
  }
  ~InputQueue() { close(); }
  InputQueue(const InputQueue&) = delete;
  InputQueue& operator=(const InputQueue&) = delete;

  // 0 once `text` is written or queued; otherwise the errno that ended the
  // input (the child has gone, or has left too much unread).
  int push(std::string text) {
    std::lock_guard lock(mutex_);
    if (closed_ || fd_.get() < 0) return EPIPE;
    if (error_) return error_;
    if (pending_.empty() && !in_flight_) {
      size_t written = 0;
      while (written < text.size()) {
        ssize_t n = ::write(fd_.get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n < 0) return error_ = errno;
        written += static_cast<size_t>(n);
      }
      if (written == text.size()) return 0;
      text.erase(0, written);
    }
    if (queued_ + text.size() > kMaxQueued) return ENOBUFS;
    queued_ += text.size();
    pending_.push_back(std::move(text));
    if (!writer_.joinable()) writer_ = std::thread([this] { write_out(); });
    wake_.notify_one();
    return 0;
  }

  // Stops the writer, drops what was not written and closes the pipe, which
  // tells the child its input has ended.
  void close() {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      closed_ = true;
    }
    wake_.notify_one();
    char byte = 1;
    if (wake_write_.get() >= 0) (void)!::write(wake_write_.get(), &byte, 1);
    if (writer_.joinable()) writer_.join();
    fd_.reset();
  }

 private:
  static constexpr size_t kMaxQueued = size_t(256) << 20;

  void write_out() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return closed_ || !pending_.empty(); });
      if (closed_) return;
      std::string text = std::move(pending_.front());
      pending_.pop_front();
      in_flight_ = true;
      lock.unlock();
      size_t written = 0;
      int error = 0;
      while (written < text.size() && !error) {
        pollfd fds[2] = {{fd_.get(), POLLOUT, 0}, {wake_read_.get(), POLLIN, 0}};
        int ready = ::poll(fds, wake_read_.get() >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) error = errno;
        if (fds[1].revents & POLLIN) break;  // closing
        ssize_t n = ::write(fd_.get(), text.data() + written, text.size() - written);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) error = errno;
        else written += static_cast<size_t>(n);
      }
      lock.lock();
      in_flight_ = false;
      queued_ -= text.size();
      if (error) {
        error_ = error;
        for (const auto& rest : pending_) queued_ -= rest.size();
        pending_.clear();
        return;
      }
    }
  }

  Fd fd_;
  Fd wake_read_, wake_write_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> pending_;
  size_t queued_ = 0;
  bool in_flight_ = false;
  bool closed_ = false;
  int error_ = 0;
  std::thread writer_;
};

}  // namespace mirelto
