/*
 * A mutex-guarded list: push appends paths in order, and take swaps the whole list out, leaving it
 * empty.
 */
#include "opened_files.hpp"

namespace mirelto {

void OpenedFiles::push(const std::vector<std::string>& paths) {
  std::lock_guard guard(lock_);
  paths_.insert(paths_.end(), paths.begin(), paths.end());
}

std::vector<std::string> OpenedFiles::take() {
  std::vector<std::string> out;
  {
    std::lock_guard guard(lock_);
    out.swap(paths_);
  }
  return out;
}

}  // namespace mirelto
