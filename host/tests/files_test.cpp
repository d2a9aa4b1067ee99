// Text files: whole-file UTF-8 reads, and writes through a temporary file that
// never harm the previous file, whichever step fails.
#include <gtest/gtest.h>

#include "files.hpp"
#include "fixtures/service_support.hpp"

using namespace mirelto;
using namespace mirelto::testing_support;

namespace {

// The read must hand back the file's bytes as they are: the leading byte order mark is kept, CRLF
// line ends are not folded, and multi-byte sequences of two, three and four bytes pass through
// untouched.
TEST(ReadText, GivesTheBytesUnchangedWithTheByteOrderMark) {
  TempDir dir;
  const std::string text = "\xEF\xBB\xBF{\r\n  \"title\": \"Ol\xC3\xA1 \xE2\x80\x94 \xF0\x9F\x98\x80\"\r\n}";
  put(dir / "bom.mgf", text);
  auto read = files::read_text(dir / "bom.mgf");
  // ASSERT rather than EXPECT, so `*read` below is only reached when the read succeeded.
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, text);
  // An empty file must read as an empty text, not as a failure.
  put(dir / "empty.mgf", "");
  EXPECT_EQ(files::read_text(dir / "empty.mgf").value(), "");
}

// Every failure reads as the path exactly as it was passed, then ": ", then a detail; OS failures
// give the system's message followed by "(os error N)", while the UTF-8 check gives a detail with
// no number.
TEST(ReadText, FailuresStartWithThePathAsSent) {
  TempDir dir;
  // The byte after "caf" cannot stand alone in UTF-8, so this file opens and reads but fails the
  // text check.
  put(dir / "latin1.mgf", "{\"t\":\"caf\xE9\"}");
  put(dir / "plain.txt", "x");
  ::mkdir((dir / "folder.mgf").c_str(), 0755);
  // The FIFO and /dev/zero both expect EINVAL (22), an error open itself would not give, so the
  // reader must refuse anything that is not a regular file on its own.
  ASSERT_EQ(::mkfifo((dir / "pipe.mgf").c_str(), 0600), 0);
  struct Case {
    std::string path, expected_detail;
  } cases[] = {
      {dir / "missing.mgf", "No such file or directory (os error 2)"},
      {dir / "folder.mgf", "Is a directory (os error 21)"},
      {dir / "plain.txt/inner.mgf", "Not a directory (os error 20)"},
      {dir / "latin1.mgf", "stream did not contain valid UTF-8"},
      {dir.path() + "//./missing.mgf", "No such file or directory (os error 2)"},
      {dir / "pipe.mgf", "Invalid argument (os error 22)"},  // would otherwise wait for a writer forever
      {"/dev/zero", "Invalid argument (os error 22)"},       // would otherwise never end
  };
  for (const auto& c : cases) {
    auto read = files::read_text(c.path);
    // Stops the loop before `read.error()` would be asked of a successful result.
    ASSERT_FALSE(read) << c.path;
    // The "//./" case shows the path is not normalised before it is echoed: the message repeats it
    // with the doubled slash and the dot.
    EXPECT_EQ(read.error(), c.path + ": " + c.expected_detail);
  }
}

// The interface only ever sees such names with U+FFFD where the bytes were.
TEST(ReadText, NamesThatAreNotUtf8AreReportedAsSuchNotAsMissing) {
  TempDir dir;
  const std::string fffd = "\xEF\xBF\xBD";
  // The file name holds a raw byte that is not UTF-8, so a caller holding only the replacement
  // form can never spell it exactly.
  put(dir / "caf\xE9.mgf", "{}");
  ::mkdir((dir / "f\xFF\xFEs").c_str(), 0755);
  put(dir / "f\xFF\xFEs/in.mgf", "{}");
  // The name is joined as `(dir / "real") + fffd + ".mgf"`, so the replacement character sits
  // inside the file name.
  put(dir / "real" + fffd + ".mgf", "{}");  // a name that truly holds U+FFFD opens as it is
  const std::string bad_name = "Invalid or incomplete multibyte or wide character (os error 84)";
  const std::string missing = "No such file or directory (os error 2)";
  struct Case {
    std::string path, detail;  // empty detail: read
  } cases[] = {
      {dir / "caf" + fffd + ".mgf", bad_name},
      {dir / "f" + fffd + fffd + "s/in.mgf", bad_name},
      {dir / "f" + fffd + "s/in.mgf", bad_name},  // one replacement for the two bytes
      {dir / "f" + fffd + "s/other.mgf", bad_name},  // nothing in that folder can be reached by its name
      {dir / "caf" + fffd + "2.mgf", missing},
      {dir / "real" + fffd + ".mgf", ""},
  };
  for (const auto& c : cases) {
    auto read = files::read_text(c.path);
    // On success the left side is empty and must match an empty expected detail; on failure the
    // whole "path: detail" must match, so an unexpected success or the wrong errno both fail. The
    // cases show that replacement characters alone do not trigger the bad-name detail: "caf" +
    // U+FFFD + "2.mgf" matches no entry and is reported as missing.
    EXPECT_EQ(read ? std::string() : read.error(), c.detail.empty() ? "" : c.path + ": " + c.detail) << c.path;
  }
  // A write into the folder whose real name holds non-UTF-8 bytes fails with the same bad-name
  // detail as a read, echoing the path as sent.
  auto written = files::write_text(dir / "f" + fffd + "s/new.mgf", "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), dir / "f" + fffd + "s/new.mgf: " + bad_name);
}

// A link to a regular file counts, so links are followed; folders, FIFOs, dangling links, missing
// names, a path through a file and the empty path all give false rather than an error.
TEST(IsFile, OnlyAnExistingRegularFileCounts) {
  TempDir dir;
  put(dir / "course.mgf", "{}");
  ::mkdir((dir / "folder.mgf").c_str(), 0755);
  ASSERT_EQ(::symlink((dir / "course.mgf").c_str(), (dir / "link.mgf").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "gone.mgf").c_str(), (dir / "dangling.mgf").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.mgf").c_str(), 0600), 0);
  EXPECT_TRUE(files::is_file(dir / "course.mgf"));
  EXPECT_TRUE(files::is_file(dir / "link.mgf"));
  EXPECT_FALSE(files::is_file(dir / "folder.mgf"));
  EXPECT_FALSE(files::is_file(dir / "dangling.mgf"));
  EXPECT_FALSE(files::is_file(dir / "pipe.mgf"));
  EXPECT_FALSE(files::is_file(dir / "missing.mgf"));
  EXPECT_FALSE(files::is_file(dir / "course.mgf" + "/inside"));
  EXPECT_FALSE(files::is_file(""));
}

TEST(ReadText, RelativePathsAreTakenFromTheCurrentFolder) {
  TempDir dir;
  put(dir / "here.mgf", "{}");
  // getcwd returns null if the current path does not fit in these 4096 bytes, which the assert
  // turns into a failure before any chdir.
  char previous[4096];
  ASSERT_TRUE(::getcwd(previous, sizeof previous));
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  // Both results are kept and the old folder is restored before any check runs, so a wrong value
  // cannot leave later tests working inside the temporary folder.
  auto found = files::read_text("here.mgf");
  auto missing = files::read_text("./gone.mgf");
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(found.value(), "{}");
  // The message keeps "./gone.mgf" as given, not an absolute path built from the current folder.
  EXPECT_EQ(missing.error(), "./gone.mgf: No such file or directory (os error 2)");
}

TEST(ReadText, PermissionFailureNamesTheNumber) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to read as another user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  put(dir / "private.mgf", "{}");
  ::chmod((dir / "private.mgf").c_str(), 0600);
  // uid 65534 is a user other than root, so the owner-only mode applies and the read must fail
  // with EACCES.
  Json report = run_write_child({{"op", "read"}, {"dir", dir.path()}, {"name", "private.mgf"}, {"uid", 65534}});
  ASSERT_FALSE(report.contains("setup_error")) << report.dump();
  EXPECT_EQ(report["error"], dir / "private.mgf" + ": Permission denied (os error 13)");
  // The refused read must not touch the file.
  EXPECT_EQ(slurp(dir / "private.mgf"), "{}");
}

// The cases require shortest-form encodings, refuse surrogates and values above U+10FFFF, and
// reject cut-short sequences, lone continuation bytes and five-byte leads; the noncharacter U+FFFF
// is still valid.
TEST(Utf8, AcceptsWellFormedTextOnly) {
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},  // é € 😀
      {"\xEF\xBF\xBF", true},                          // U+FFFF
      {"\xF4\x8F\xBF\xBF", true},                      // U+10FFFF
      {"caf\xE9", false},                              // Latin-1
      {"\xC0\xAF", false},                             // overlong "/"
      {"\xE0\x80\xAF", false},                         // overlong, three bytes
      {"\xED\xA0\x80", false},                         // surrogate
      {"\xF4\x90\x80\x80", false},                     // past U+10FFFF
      {"\xE2\x82", false},                             // cut short
      {"\x80", false},                                 // lone continuation
      {"\xF8\x88\x80\x80\x80", false},                 // five-byte form
  };
  // Each case is a NUL-terminated C string, so its length ends at the first zero byte and no case
  // can test an embedded NUL.
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(WriteText, TemporaryFileSitsBesideTheTarget) {
  // ".tmp" is appended to the whole name, never swapped for the extension ("c.json" gives
  // "c.json.tmp"), and relative paths stay relative.
  EXPECT_EQ(files::temporary_path_for("course.mgf"), "course.mgf.tmp");
  EXPECT_EQ(files::temporary_path_for("/home/a/b/course.mgf"), "/home/a/b/course.mgf.tmp");
  EXPECT_EQ(files::temporary_path_for("rel/dir/c.json"), "rel/dir/c.json.tmp");
  EXPECT_EQ(files::temporary_path_for("/c.mgf"), "/c.mgf.tmp");
}

TEST(WriteText, CreatesAndReplacesLeavingNoTemporaryFile) {
  TempDir dir;
  const std::string target = dir / "course.mgf";
  // Create, then shrink, then empty: the last text is shorter than each earlier one, so leftover
  // bytes from an older save would show.
  ASSERT_TRUE(files::write_text(target, "\xEF\xBB\xBF{\"v\":1}"));
  EXPECT_EQ(slurp(target), "\xEF\xBB\xBF{\"v\":1}");
  ASSERT_TRUE(files::write_text(target, "{}"));
  EXPECT_EQ(slurp(target), "{}");
  ASSERT_TRUE(files::write_text(target, ""));
  EXPECT_EQ(slurp(target), "");
  // After three saves only the target remains, so no temporary file outlives a successful write.
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"course.mgf"});
}

TEST(WriteText, ReplacementKeepsThePermissionsOfTheOldFile) {
  TempDir dir;
  const std::string target = dir / "private.mgf";
  put(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(files::write_text(target, "new"));
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits of st_mode and keeps the permission, setuid,
  // setgid and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(WriteText, StaleTemporaryLinkIsReplacedNotFollowed) {
  TempDir dir;
  put(dir / "victim.txt", "must stay");
  // A link already sits at the temporary name and points at another file; the save must write a
  // file of its own there rather than write through the link.
  ASSERT_EQ(::symlink((dir / "victim.txt").c_str(), (dir / "c.mgf.tmp").c_str()), 0);
  ASSERT_TRUE(files::write_text(dir / "c.mgf", "course"));
  EXPECT_EQ(slurp(dir / "victim.txt"), "must stay");
  EXPECT_EQ(slurp(dir / "c.mgf"), "course");
  // The temporary name is gone afterwards, link included.
  EXPECT_FALSE(exists(dir / "c.mgf.tmp"));
}

TEST(WriteText, SavingThroughALinkReplacesTheFileItLeadsTo) {
  TempDir dir;
  ::mkdir((dir / "real").c_str(), 0755);
  put(dir / "real/course.mgf", "old");
  struct Case {
    const char* what;
    std::string link, target_text;  // the link's text
  } cases[] = {
      {"relative link", dir / "rel.mgf", "real/course.mgf"},
      {"absolute link", dir / "abs.mgf", dir / "real/course.mgf"},
      {"link to a link", dir / "chain.mgf", "rel.mgf"},
  };
  // Each case saves a different text, so a value left by an earlier case cannot pass a later
  // check.
  int n = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(::symlink(c.target_text.c_str(), c.link.c_str()), 0) << c.what;
    const std::string text = "saved " + std::to_string(++n);
    auto written = files::write_text(c.link, text);
    ASSERT_TRUE(written) << c.what << ": " << written.error();
    struct stat st{};
    // lstat looks at the link itself; if the save had replaced the link's entry with a plain file,
    // S_ISLNK would be false.
    ASSERT_EQ(::lstat(c.link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what << ": the link was replaced by a file";
    EXPECT_EQ(slurp(dir / "real/course.mgf"), text) << c.what;
    // Only the one file remains in the folder the links lead to, so no temporary file is left
    // beside it.
    EXPECT_EQ(listing(dir / "real"), std::vector<std::string>{"course.mgf"}) << c.what;
  }
  // A dangling link names the file to create; a loop is an error, not a hang.
  ASSERT_EQ(::symlink("real/new.mgf", (dir / "dangling.mgf").c_str()), 0);
  // The dangling link's text is relative, so it is resolved from the link's folder, and the save
  // creates real/new.mgf.
  ASSERT_TRUE(files::write_text(dir / "dangling.mgf", "new"));
  EXPECT_EQ(slurp(dir / "real/new.mgf"), "new");
  ASSERT_EQ(::symlink("loop.mgf", (dir / "loop.mgf").c_str()), 0);
  auto looped = files::write_text(dir / "loop.mgf", "x");
  ASSERT_FALSE(looped);
  // A link that points at itself is reported with ELOOP (40) against the path as passed.
  EXPECT_EQ(looped.error(), dir / "loop.mgf" + ": Too many levels of symbolic links (os error 40)");
}

TEST(WriteText, SavingAFileWithOtherHardLinksKeepsThemOneFile) {
  // Longer, shorter and empty texts: the file's old tail must not survive.
  for (const std::string text : {std::string(200, 'n'), std::string("short"), std::string()}) {
    TempDir dir;
    ::mkdir((dir / "other").c_str(), 0755);
    const std::string course = dir / "course.mgf", other = dir / "other/copy.mgf";
    // 100 bytes of 'o' against texts of about 200, 5 and 0 bytes plus the name, so both growing
    // and truncating are checked.
    put(course, std::string(100, 'o'));
    ASSERT_EQ(::chmod(course.c_str(), 0640), 0);
    ASSERT_EQ(::link(course.c_str(), other.c_str()), 0);
    ASSERT_EQ(::symlink("course.mgf", (dir / "via-symlink.mgf").c_str()), 0);
    struct stat before{};
    ASSERT_EQ(::stat(course.c_str(), &before), 0);
    SCOPED_TRACE(text.size());
    // Saving through the first name, the second hard link and a symlink must each change the one
    // shared file, seen from both hard-linked names.
    for (const std::string& name : {course, other, std::string(dir / "via-symlink.mgf")}) {
      auto written = files::write_text(name, text + name);
      ASSERT_TRUE(written) << written.error();
      EXPECT_EQ(slurp(course), text + name);
      EXPECT_EQ(slurp(other), text + name);
    }
    struct stat after{};
    ASSERT_EQ(::stat(course.c_str(), &after), 0);
    // The same inode, still two links and the same 0640 mode show the shared file was rewritten in
    // place; a new file moved into one name would have split the two names.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"course.mgf", "other", "via-symlink.mgf"}));
    EXPECT_EQ(listing(dir / "other"), std::vector<std::string>{"copy.mgf"});
  }
}

// Each failure: the exact error, the old file byte-identical, and no
// temporary file left behind.
TEST(WriteText, FailuresInTheSameProcessLeaveTheOldFileAlone) {
  TempDir dir;
  const std::string old_text = "\xEF\xBB\xBF{\"old\":true}";
  put(dir / "plain.txt", old_text);
  ::mkdir((dir / "folder.mgf").c_str(), 0755);
  put(dir / "folder.mgf/inside.txt", old_text);
  put(dir / "busy.mgf", old_text);
  ::mkdir((dir / "busy.mgf.tmp").c_str(), 0755);
  put(dir / "busy.mgf.tmp/keep.txt", old_text);
  struct Case {
    std::string path, detail, kept;  // kept: a file whose bytes must not change
  } cases[] = {
      {dir / "no-such-folder/c.mgf", "No such file or directory (os error 2)", dir / "plain.txt"},
      {dir / "plain.txt/c.mgf", "Not a directory (os error 20)", dir / "plain.txt"},
      {dir / "plain.txt/", "Not a directory (os error 20)", dir / "plain.txt"},
      {dir / "new.mgf/", "No such file or directory (os error 2)", dir / "plain.txt"},
      {"", "No such file or directory (os error 2)", dir / "plain.txt"},
      {dir / "folder.mgf", "Is a directory (os error 21)", dir / "folder.mgf/inside.txt"},
      {dir / "folder.mgf/", "Is a directory (os error 21)", dir / "folder.mgf/inside.txt"},
      {dir / "busy.mgf", "Is a directory (os error 21)", dir / "busy.mgf"},
  };
  // Taken once, so a leftover from any case fails that case and every case after it.
  const auto before = listing(dir.path());
  for (const auto& c : cases) {
    auto written = files::write_text(c.path, "{\"new\":true}");
    ASSERT_FALSE(written) << c.path;
    EXPECT_EQ(written.error(), c.path + ": " + c.detail);
    EXPECT_EQ(slurp(c.kept), old_text) << c.path;
    EXPECT_EQ(listing(dir.path()), before) << c.path;
  }
  EXPECT_EQ(listing(dir / "folder.mgf"), std::vector<std::string>{"inside.txt"});
  // The folder found at the temporary name is neither removed nor emptied.
  EXPECT_EQ(listing(dir / "busy.mgf.tmp"), std::vector<std::string>{"keep.txt"});
}

// A save the disk refuses, made by a child with its own mounts and limits.
struct DiskFailure {
  const char* what;
  Json task;
  std::string detail;
};

// Saves over course.mgf (holding `old_text`) in a fresh folder that others may
// enter but not write, with `extra` added to the child's task; checks the exact
// error and that the old text is kept, and gives the child's report for the rest.
Json refused_write(const DiskFailure& c, const std::string& old_text, const Json& extra) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  Json task = c.task;
  // `extra` is merged first and the four keys below are set after it, so neither the case nor
  // `extra` can change the folder, name or old text.
  task.update(extra);
  task["dir"] = dir.path();
  task["name"] = "course.mgf";
  task["old"] = old_text;
  Json report = run_write_child(task);
  EXPECT_FALSE(report.contains("setup_error")) << c.what << ": " << report.dump();
  EXPECT_EQ(report["error"], dir / "course.mgf" + ": " + c.detail) << c.what;
  EXPECT_EQ(report["after"], old_text) << c.what;
  return report;
}

TEST(WriteText, FailuresOfTheDiskLeaveTheOldFileAlone) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root for mounts and other users";
  const std::string old_text = "{\"old\":true}";
  const DiskFailure cases[] = {
      {"disk full", {{"tmpfs_bytes", 16384}, {"contents_bytes", 256 * 1024}}, "No space left on device (os error 28)"},
      {"read-only disk", {{"tmpfs_bytes", 65536}, {"readonly", true}, {"contents", "{}"}},
       "Read-only file system (os error 30)"},
      {"file size limit", {{"fsize_limit", 1024}, {"contents_bytes", 256 * 1024}}, "File too large (os error 27)"},
      {"folder not writable", {{"uid", 65534}, {"contents", "{}"}}, "Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    const Json report = refused_write(c, old_text, Json::object());
    // Only the target is left, so the temporary file is removed after each refused write.
    EXPECT_EQ(report["listing"], Json::array({"course.mgf"})) << c.what;
  }
}

TEST(WriteText, FailuresOfTheDiskLeaveAHardLinkedFileAlone) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root for mounts and other users";
  const std::string old_text = "{\"old\":true}";
  const DiskFailure cases[] = {
      // Room for the temporary file, not for a second copy in the linked file.
      {"disk full", {{"tmpfs_bytes", 64 * 1024}, {"contents_bytes", 40 * 1024}}, "No space left on device (os error 28)"},
      {"file size limit", {{"fsize_limit", 1024}, {"contents_bytes", 4096}}, "File too large (os error 27)"},
      {"read-only disk", {{"tmpfs_bytes", 65536}, {"readonly", true}, {"contents", "{}"}},
       "Read-only file system (os error 30)"},
  };
  for (const auto& c : cases) {
    // `extra` adds a second hard link, same.mgf; both names must still show the old text and no
    // third name may remain.
    const Json report = refused_write(c, old_text, {{"hard_link", "same.mgf"}});
    EXPECT_EQ(report["link_after"], old_text) << c.what;
    EXPECT_EQ(report["listing"], Json::array({"course.mgf", "same.mgf"})) << c.what;
  }
}

TEST(WriteText, AWriteStoppedAtAnyByteLeavesTheOldFileAlone) {
  if (::getuid() != 0) GTEST_SKIP() << "the file size limit is set in a child of this binary";
  // The write is cut off by the file size limit at many different points,
  // inside the first block, on block edges and deep into the text.
  const std::string old_text = "{\"old\":true}";
  // Every limit is below the 1,500,000 bytes written, so each run must end in EFBIG, with the
  // target unchanged and no temporary file left.
  for (long limit : {0L, 1L, 13L, 511L, 4095L, 4096L, 4097L, 65536L, 1000000L}) {
    TempDir dir;
    Json report = run_write_child({{"dir", dir.path()}, {"name", "course.mgf"}, {"old", old_text},
                                   {"fsize_limit", limit}, {"contents_bytes", 1500000}});
    SCOPED_TRACE(limit);
    ASSERT_FALSE(report.contains("setup_error")) << report.dump();
    EXPECT_EQ(report["error"], dir / "course.mgf" + ": File too large (os error 27)");
    EXPECT_EQ(report["after"], old_text);
    EXPECT_EQ(report["listing"], Json::array({"course.mgf"}));
  }
}

// SIGKILL cannot be caught, so the child's own cleanup never runs; whatever moment it dies, the
// target must hold the whole old text or the whole new one.
TEST(WriteText, AProcessKilledMidWriteLeavesOldOrNewNeverAMix) {
  const std::string old_text = "{\"old\":true}";
  const size_t new_size = 8 * 1024 * 1024;
  // Start-up takes most of the first tenth of a second; the write follows.
  for (int delay_ms : {0, 40, 60, 80, 100, 120, 150, 200, 300}) {
    TempDir dir;
    put(dir / "course.mgf", old_text);
    // The child's whole task travels as JSON in this one variable, and the child gets no other
    // environment.
    const std::string variable = "MIRELTO_WRITE_CHILD=" + Json{{"dir", dir.path()},
                                                                {"name", "course.mgf"},
                                                                {"contents_bytes", new_size}}
                                                               .dump();
    std::vector<char*> env = {const_cast<char*>(variable.c_str()), nullptr};
    // posix_spawn takes argv as non-const `char*`, hence a writable array rather than a string
    // literal.
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null, so its report does not mix with the test's
    // output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, self, &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string after = slurp(dir / "course.mgf");
    SCOPED_TRACE(delay_ms);
    // Only the new text in full counts as new, 8 MiB of 'x' bytes; a partly written file would
    // fail both comparisons.
    EXPECT_TRUE(after == old_text || after == std::string(new_size, 'x')) << "a mix of " << after.size() << " bytes";
  }
}

TEST(WriteText, CommandsAnswerThroughTheTable) {
  TempDir dir;
  ServiceTable services;
  const std::string target = dir / "round.mgf";
  const std::string text = "\xEF\xBB\xBF{\n  \"t\": \"\xC3\xA7\"\n}\n";
  // Commands go through the service table by name with JSON arguments; a successful write answers
  // with null.
  Outcome written = services.call("write_text", {{"path", target}, {"contents", text}});
  ASSERT_TRUE(written.ok) << written.error;
  EXPECT_TRUE(written.value.is_null());
  Outcome read = services.call("read_text", {{"path", target}});
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.value, text);
  Outcome missing = services.call("read_text", {{"path", dir / "none.mgf"}});
  EXPECT_FALSE(missing.ok);
  // A failed command carries the same "path: detail" text as the direct call.
  EXPECT_EQ(missing.error, dir / "none.mgf" + ": No such file or directory (os error 2)");
}

}  // namespace
