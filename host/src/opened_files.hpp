// `OpenedFiles`: the queue of course files waiting for the interface to open
// them, filled at start and by later launches, emptied by `take_opened_files`.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace mirelto {

class OpenedFiles {
 public:
  void push(const std::vector<std::string>& paths);
  // Moves the whole queue out: each queued path is handed out exactly once.
  std::vector<std::string> take();

 private:
  std::mutex lock_;
  std::vector<std::string> paths_;
};

}  // namespace mirelto
