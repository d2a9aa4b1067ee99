// Recovery entries: what an editor that is gone left behind is found, what a
// running editor holds is not, damaged entries are reported and kept; and the
// state of a file on disk.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/service_support.hpp"
#include "recovery.hpp"

using namespace mirelto;
using namespace mirelto::testing_support;

namespace {

// Lists a folder's entries, sorted and without "." and "..". A folder that does not exist gives an
// empty list, which later tests read as "nothing was created".
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* item = ::readdir(dir)) {
      std::string name = item->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An editor that writes entries and is then killed: nothing of its own cleans up.
void editor_killed_after_writing(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& entries) {
  // In the child, the store is never destroyed, and SIGKILL stops any destructor or exit handler
  // from running. A failed write exits with status 3 instead. The parent requires death by signal,
  // so such a failure shows up as the reported exit status.
  pid_t child = ::fork();
  if (child == 0) {
    auto* store = new recovery::Store(folder);  // never destroyed, as in a crash
    for (const auto& [id, text] : entries) {
      if (!store->write(id, text)) ::_exit(3);
    }
    ::kill(::getpid(), SIGKILL);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
}

TEST(RecoveryStore, FindsWhatAKilledEditorLeftAndNotWhatARunningOneHolds) {
  TempDir dir;
  const std::string folder = dir / "state/org.mirelto.grapheditor/recovery";
  editor_killed_after_writing(folder, {{"doc-a", "{\"text\":\"A\"}"}, {"doc-b", "{\"text\":\"B\"}"}});

  // Three stores now share the folder: the killed one, one still running, and me.
  recovery::Store running(folder);
  ASSERT_TRUE(running.write("doc-c", "{\"text\":\"C\"}"));
  recovery::Store me(folder);
  ASSERT_TRUE(me.write("doc-mine", "{}"));

  // From me, left_behind lists only the killed editor's two entries. It leaves out both the
  // running store's doc-c and me's own entry. A key is the store's subfolder name, a slash, and
  // the id.
  auto left = me.left_behind();
  std::sort(left.begin(), left.end(), [](auto& a, auto& b) { return a.key < b.key; });
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(left[0].key.ends_with("/doc-a"));
  EXPECT_EQ(left[0].text.value_or(""), "{\"text\":\"A\"}");
  EXPECT_EQ(left[1].text.value_or(""), "{\"text\":\"B\"}");

  // A running editor's entry cannot be discarded by another.
  int running_folders = 0;
  // Each store writes under its own subfolder. Only the running store's subfolder holds doc-c. me
  // must be refused when discarding that entry, and the file must stay.
  for (const auto& name : names_in(folder)) {
    if (!std::filesystem::exists(folder + "/" + name + "/doc-c.json")) continue;
    ++running_folders;
    auto refused = me.discard(name + "/doc-c");
    ASSERT_FALSE(refused) << "discarded a running editor's entry";
    EXPECT_NE(refused.error().find("belongs to a running editor"), std::string::npos) << refused.error();
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + name + "/doc-c.json"));
  }
  EXPECT_EQ(running_folders, 1);

  // Each discard removes one entry from the list. Once the dead subfolder is empty it goes too,
  // leaving the running store's subfolder and me's.
  ASSERT_TRUE(me.discard(left[0].key));
  EXPECT_EQ(me.left_behind().size(), 1u);
  ASSERT_TRUE(me.discard(left[1].key));
  EXPECT_TRUE(me.left_behind().empty());
  // The killed editor's folder is gone once empty; the two running ones stay.
  EXPECT_EQ(names_in(folder).size(), 2u);
}

TEST(RecoveryStore, ACleanExitLeavesTheFolderEmptyOnceEntriesAreRemoved) {
  TempDir dir;
  const std::string folder = dir / "recovery";
  {
    // Writing the same id twice and then removing it leaves nothing. Removing an id that was never
    // written still succeeds. The folder is checked after the store goes out of scope.
    recovery::Store store(folder);
    ASSERT_TRUE(store.write("doc-1", "one"));
    ASSERT_TRUE(store.write("doc-1", "two"));
    ASSERT_TRUE(store.remove("doc-1"));
    ASSERT_TRUE(store.remove("doc-never-written"));
  }
  EXPECT_TRUE(names_in(folder).empty());
  {
    recovery::Store untouched(dir / "other");
  }
  // A store that never writes creates no folder at all.
  EXPECT_TRUE(names_in(dir / "other").empty()) << "nothing is made before the first write";
}

TEST(RecoveryStore, DamagedAndForeignFilesAreReportedOrIgnoredNeverDeleted) {
  TempDir dir;
  const std::string folder = dir / "recovery";
  editor_killed_after_writing(folder, {{"doc-ok", "{}"}});
  const std::string dead = folder + "/" + names_in(folder)[0];
  // This file is not valid UTF-8. Next to it is a file without the .json suffix, a stray file at
  // the top level, and a subfolder whose name contains a space.
  put(dead + "/doc-bad.json", "caf\xE9");
  put(dead + "/notes.txt", "x");
  put(folder + "/stray-file", "x");
  ::mkdir((folder + "/with space").c_str(), 0700);
  put(folder + "/with space/doc.json", "{}");

  recovery::Store me(folder);
  auto left = me.left_behind();
  std::sort(left.begin(), left.end(), [](auto& a, auto& b) { return a.key < b.key; });
  // Only the dead editor's two .json entries are listed; the other files are ignored. The damaged
  // entry has no text, only an error, and it is kept on disk.
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(left[0].key.ends_with("/doc-bad"));
  EXPECT_FALSE(left[0].text);
  EXPECT_NE(left[0].error.find("stream did not contain valid UTF-8"), std::string::npos) << left[0].error;
  EXPECT_EQ(left[1].text.value_or("?"), "{}");
  EXPECT_TRUE(std::filesystem::exists(dead + "/doc-bad.json"));
}

TEST(RecoveryStore, RefusesNamesThatAreNotPlain) {
  TempDir dir;
  recovery::Store store(dir / "recovery");
  // An id must be non-empty, at most 100 characters, and free of slashes, "..", and spaces. This
  // holds for both write and remove.
  for (const std::string& id : std::vector<std::string>{"", "../x", "a/b", "a b", std::string(101, 'a')}) {
    EXPECT_FALSE(store.write(id, "x")) << id;
    EXPECT_FALSE(store.remove(id)) << id;
  }
  // A discard key must be exactly two plain names joined by one slash.
  for (const std::string& key : std::vector<std::string>{"", "x", "../x/y", "a/../b", "a/b/c"}) {
    EXPECT_FALSE(store.discard(key)) << key;
  }
  // Either the folder or its recovery subfolder is empty, so refused names created nothing.
  EXPECT_TRUE(names_in(dir.path()).empty() || names_in(dir / "recovery").empty());
}

// The state path is a regular file, so the store's folder cannot be made. The error names the path
// under state/recovery/ and ends with the system message.
TEST(RecoveryStore, AStateFolderThatCannotBeMadeIsOneClearError) {
  TempDir dir;
  put(dir / "state", "a file where the folder should be");
  recovery::Store store(dir / "state/recovery");
  auto written = store.write("doc-1", "x");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with(dir / "state/recovery/")) << written.error();
  EXPECT_TRUE(written.error().ends_with(": Not a directory (os error 20)")) << written.error();
  // Remove succeeds because no entry was ever written.
  EXPECT_TRUE(store.remove("doc-1"));  // nothing was written, so nothing to remove
}

TEST(FileInfo, GivesSizeTimeAndHashOrAbsence) {
  TempDir dir;
  put(dir / "a.mgf", "abc");
  // An existing file reports its size, its SHA-256 as hex, and its modification time in
  // milliseconds since the epoch.
  auto info = recovery::file_info(dir / "a.mgf");
  ASSERT_TRUE(info) << info.error();
  EXPECT_TRUE(info->exists);
  EXPECT_EQ(info->size, 3u);
  EXPECT_EQ(info->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_GT(info->mtime_ms, 1.6e12);
  // A missing file, or a path that continues under a regular file, is not an error: it answers
  // exists = false.
  for (const auto& missing : {dir / "gone.mgf", dir / "a.mgf/inner"}) {
    auto none = recovery::file_info(missing);
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(none->exists);
  }
  auto fifo = dir / "pipe.mgf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO is refused with EINVAL, and the error is prefixed with its path.
  auto refused = recovery::file_info(fifo);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), fifo + ": Invalid argument (os error 22)");
}

// The destructor waits for queued jobs. A job that throws does not stop the later ones, and the
// jobs run one at a time in push order, so seen holds 0 to 50 in order.
TEST(SerialQueue, RunsJobsInOrderAndFinishesThemBeforeGoing) {
  std::vector<int> seen;
  {
    recovery::SerialQueue queue;
    for (int i = 0; i < 50; ++i) queue.push([&seen, i] { seen.push_back(i); });
    queue.push([] { throw std::runtime_error("one bad job"); });
    queue.push([&seen] { seen.push_back(50); });
  }
  ASSERT_EQ(seen.size(), 51u);
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(seen[i], i);
}

}  // namespace
