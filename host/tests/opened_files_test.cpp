// Course-file arguments at the first and at a later launch, and the queue the
// interface takes them from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <thread>

#include <unistd.h>

#include "course_args.hpp"
#include "opened_files.hpp"
#include "single_instance.hpp"

namespace mirelto {
namespace {
namespace fs = std::filesystem;

// Each test gets its own folder, named after the process id and the test name, so that parallel
// runs and different tests never share files.
class CourseArgs : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mirelto-args-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first removes what an earlier aborted run left behind, before the fixture files are
    // written again.
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    // Besides the mixed-case course files, there are names that only look like course files: one
    // with no extension and one with .bak after .mgf.
    for (const char* name : {"course.MGF", "notes.txt", "data.Json", "sub/a.mgf", "noext", "course.mgf.bak"}) {
      std::ofstream(dir / name) << "{}";
    }
    // A folder with a course extension, so that an argument naming something other than a regular
    // file can be tested.
    fs::create_directories(dir / "x.json");
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(CourseArgs, KeepsExistingCourseFilesAsAbsoluteNormalisedPaths) {
  const std::vector<std::string> args = {"course.MGF", "notes.txt", "x.json", "missing.mgf", "data.Json",
                                         "sub/a.mgf",  "noext",     "",       "course.mgf.bak"};
  // Of the nine arguments, three survive, in their original order: course.MGF and data.Json,
  // because extension case is ignored, and sub/a.mgf. The rest are dropped for different reasons.
  // notes.txt and noext lack the extension. x.json is a folder. missing.mgf does not exist. The
  // empty string is dropped, and so is .bak, because only the last extension counts.
  EXPECT_EQ(course_file_paths(args, dir),
            (std::vector<std::string>{(dir / "course.MGF").string(), (dir / "data.Json").string(),
                                      (dir / "sub/a.mgf").string()}));
  // An absolute argument replaces the folder, which then does not matter.
  const std::string absolute = (dir / "sub/a.mgf").string();
  EXPECT_EQ(course_file_paths({absolute}, "/nonexistent"), (std::vector<std::string>{absolute}));
  // The same relative name from a folder where it does not exist is skipped.
  EXPECT_TRUE(course_file_paths({"a.mgf"}, dir).empty());
  // A relative name is resolved against the given folder and is kept only if it exists there.
  EXPECT_EQ(course_file_paths({"a.mgf"}, dir / "sub"), (std::vector<std::string>{absolute}));
}

TEST_F(CourseArgs, OneFileWrittenManyWaysGivesOnePath) {
  const std::string want = (dir / "sub/a.mgf").string();
  // Each spelling must come out as the very same string: a leading "./", a doubled slash, "..", a
  // trailing "." or "/" on the folder, and an absolute path through sub/../sub. This lets equal
  // files be compared as plain strings.
  const std::pair<std::string, fs::path> cases[] = {
      {"./sub/a.mgf", dir},
      {"sub//a.mgf", dir},
      {"../sub/./a.mgf", dir / "sub"},
      {"a.mgf", dir / "sub" / "."},
      {(dir / "sub/../sub/a.mgf").string(), "/"},
      {"a.mgf", dir.string() + "/sub/"},
  };
  for (const auto& [argument, cwd] : cases) {
    EXPECT_EQ(course_file_paths({argument}, cwd), (std::vector<std::string>{want})) << argument << " in " << cwd;
  }
}

// The link is followed before ".." is applied. Purely textual normalising would give dir/a.mgf,
// which does not exist. equivalent() is used because the returned spelling may go either through
// the link or around it.
TEST_F(CourseArgs, DotDotAfterALinkStaysWhereItLeads) {
  // link → sub/deep; "link/../a.mgf" is sub/a.mgf, not dir/a.mgf.
  fs::create_directories(dir / "sub/deep");
  fs::create_directory_symlink(dir / "sub/deep", dir / "link");
  const auto paths = course_file_paths({"link/../a.mgf"}, dir);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_TRUE(fs::equivalent(paths[0], dir / "sub/a.mgf")) << paths[0];
}

TEST(CourseExtension, IgnoresCase) {
  // ".mgf" with no stem still counts. "a.mgf.txt" and "a.jsonl" do not, because the whole last
  // extension must match.
  const std::pair<const char*, bool> cases[] = {
      {"a.mgf", true}, {"A.MGF", true}, {"a.JSON", true}, {"a.json", true}, {".mgf", true},
      {"a.mgf.txt", false}, {"a.jsonl", false}, {"amgf", false}, {"", false}, {"a.mg", false},
  };
  for (const auto& [arg, expected] : cases) EXPECT_EQ(has_course_extension(arg), expected) << arg;
}

TEST(OpenedFilesQueue, TakeReturnsTheQueueOnceInOrder) {
  OpenedFiles opened;
  opened.push({"a.mgf"});
  opened.push({"b.mgf", "c.json"});
  // take hands back everything pushed so far, across separate pushes, in push order, and empties
  // the queue. The second take is therefore empty, and a later push is seen again.
  EXPECT_EQ(opened.take(), (std::vector<std::string>{"a.mgf", "b.mgf", "c.json"}));
  EXPECT_TRUE(opened.take().empty());
  opened.push({"d.mgf"});
  EXPECT_EQ(opened.take(), (std::vector<std::string>{"d.mgf"}));
}

// Four writers push 500 distinct names each while one taker drains the queue. A total of 2000,
// with no equal neighbours after sorting, shows that nothing was lost and nothing was repeated.
TEST(OpenedFilesQueue, ConcurrentPushesAndTakesLoseNothingAndRepeatNothing) {
  OpenedFiles opened;
  constexpr int kWriters = 4, kEach = 500;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) opened.push({std::to_string(w) + "/" + std::to_string(i)});
    });
  }
  std::vector<std::string> taken;
  std::atomic<bool> writing{true};
  std::thread taker([&] {
    while (writing) {
      for (auto& p : opened.take()) taken.push_back(std::move(p));
    }
  });
  for (auto& t : writers) t.join();
  writing = false;
  taker.join();
  // Pushes that landed after the taker's last pass are still queued, so one final take collects
  // them before counting.
  for (auto& p : opened.take()) taken.push_back(std::move(p));
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(kWriters * kEach));
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());
}

// The sink takes the queue on every event, as the interface does. hand_over filters the arguments
// as course_file_paths does, queues all the resulting paths, and then emits one "open-file" event
// per path, with that path as the payload.
TEST_F(CourseArgs, HandOverQueuesThenSendsOneEventPerPath) {
  OpenedFiles opened;
  std::vector<std::pair<std::string, Json>> events;
  std::vector<std::vector<std::string>> taken;
  // The interface answers each event at once by taking the queue.
  const EventSink emit = [&](const std::string& name, Json payload) {
    events.emplace_back(name, std::move(payload));
    taken.push_back(opened.take());
  };
  Launch launch{{"sub/a.mgf", "notes.txt", "course.MGF"}, dir};
  const auto paths = hand_over(launch, opened, emit, nullptr);
  const std::vector<std::string> expected = {(dir / "sub/a.mgf").string(), (dir / "course.MGF").string()};
  EXPECT_EQ(paths, expected);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (std::pair<std::string, Json>{"open-file", expected[0]}));
  EXPECT_EQ(events[1], (std::pair<std::string, Json>{"open-file", expected[1]}));
  // Everything was queued before the first event: the first take has both, the second none.
  EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{expected, {}}));
}

// With no usable argument, hand_over neither queues a path nor emits any event.
TEST_F(CourseArgs, HandOverWithNothingUsableSendsNothing) {
  OpenedFiles opened;
  int events = 0;
  hand_over({{"notes.txt", "x.json", "gone.mgf"}, dir}, opened, [&](const std::string&, Json) { ++events; }, nullptr);
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(opened.take().empty());
}

}  // namespace
}  // namespace mirelto
