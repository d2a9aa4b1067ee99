// The agent's child process: runtime choice, the start with its environment,
// line forwarding, the error tail, sending, and stopping — with real children.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "agent_process.hpp"
#include "commands.hpp"
#include "facilities.hpp"
#include "os_error.hpp"

using namespace mirelto;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// MIRELTO_SOURCE_DIR must be defined when the tests are built, since every fixture path starts
// from it.
const std::string kFixtures = std::string(MIRELTO_SOURCE_DIR) + "/host/tests/fixtures/agent";

// For example, runtime("v20") is the fixtures folder plus "/runtimes/v20/node".
std::string runtime(const std::string& name) { return kFixtures + "/runtimes/" + name + "/node"; }

// Returns the first executable node found along PATH, or along /usr/local/bin and /usr/bin when
// PATH is unset; otherwise it falls back to /usr/bin/node. The children receive the result as
// MIRELTO_TEST_NODE.
std::string real_node() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin";
  size_t start = 0;
  // The test is <= rather than <, so an empty last entry, as after a trailing ':', is still tried,
  // as "/node"; the loop ends when start becomes size + 1.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/node";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "/usr/bin/node";
}

// Running, and not merely a zombie waiting to be collected. A leader thread
// that has ended while other threads run also shows "Z": count the threads.
bool alive(pid_t pid) {
  // Signal 0 only checks that the process exists and may be signalled; nothing is delivered.
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself hold spaces or ')', so fields are read only after
  // the last ')'.
  size_t paren = text.rfind(')');
  if (paren == std::string::npos) return true;
  std::istringstream fields(text.substr(paren + 1));
  std::vector<std::string> after;
  for (std::string field; fields >> field;) after.push_back(field);
  // after[0] is the state field and after[17] the thread count; a line too short to hold both
  // counts as running.
  if (after.size() < 18) return true;
  return after[0] != "Z" || std::stoi(after[17]) > 1;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "mirelto-agent-test.XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the writable data() of a local
    // copy is passed.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Collects the events a host sends, from its reader threads.
class Events {
 public:
  EventSink sink() {
    return [this](const std::string& event, Json payload) {
      // Reader threads call the sink concurrently, so every append happens under the lock and
      // wakes all waiters.
      std::lock_guard lock(mutex_);
      events_.emplace_back(event, std::move(payload));
      changed_.notify_all();
    };
  }
  // Waits until an "exit" event of `gen` arrived; false after the time limit.
  bool wait_exit(unsigned long long gen, std::chrono::milliseconds limit = 15s) {
    std::unique_lock lock(mutex_);
    // The predicate rescans every event on each wake-up, so the result is false only when the
    // limit passes with no match.
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& [event, payload] : events_)
        if (payload.is_object() && payload.value("t", "") == "exit" && payload.value("gen", 0ull) == gen) return true;
      return false;
    });
  }
  // Waits for the first payload that is an object with this `t`.
  Json wait_for(const std::string& t, std::chrono::milliseconds limit = 15s) {
    std::unique_lock lock(mutex_);
    // On timeout `found` stays null; callers check is_object() before indexing it.
    Json found;
    changed_.wait_for(lock, limit, [&] {
      for (const auto& [event, payload] : events_) {
        if (payload.is_object() && payload.value("t", "") == t) {
          // The scan runs in arrival order, so repeated calls for the same `t` return the same
          // first payload.
          found = payload;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<std::pair<std::string, Json>> all() {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can iterate without holding the lock while readers keep
    // appending.
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Json>> events_;
};

class AgentTest : public ::testing::Test {
 protected:
  // A host that finds the runtime only through MIRELTO_NODE and PATH, runs
  // `script`, and keeps its data under a temporary folder.
  AgentPlaces places(const std::string& script, const std::string& node = runtime("v20"),
                     const std::string& path = "") {
    AgentPlaces p;
    p.program_folder = home_.path();
    p.env.set("HOME", home_.path());
    p.env.set("XDG_DATA_HOME", home_.path() + "/data");
    p.env.set("MIRELTO_TEST_NODE", node_);
    p.env.set("MIRELTO_NODE", node);
    // An empty `path` means a PATH of only /usr/bin and /bin, so tests that need a runtime on PATH
    // pass their own.
    p.env.set("PATH", path.empty() ? "/usr/bin:/bin" : path);
    p.env.set("MIRELTO_AGENT_SCRIPT", script);
    return p;
  }
  std::unique_ptr<AgentHost> make_host(AgentPlaces p) {
    return std::make_unique<AgentHost>(std::move(p), events_.sink());
  }
  // Records the "pid" and "helper" numbers a fixture reports, so TearDown can check that every one
  // of them has ended.
  void remember(const Json& hello) {
    for (const char* key : {"pid", "helper"})
      if (hello.is_object() && hello.contains(key) && hello[key].is_number()) pids_.push_back(hello[key].get<pid_t>());
  }
  void TearDown() override {
    // The host is destroyed before the checks, so they see the state after its stop.
    host_.reset();  // stops the child and joins the readers
    for (pid_t pid : pids_) EXPECT_FALSE(alive(pid)) << "process " << pid << " is still running";
  }

  std::string node_ = real_node();
  TempFolder home_;
  Events events_;
  std::unique_ptr<AgentHost> host_;
  std::vector<pid_t> pids_;
};

}  // namespace

// ---- choosing the runtime ---------------------------------------------------

TEST(AgentRuntime, VersionOutputNeedsMajorEighteenOrMore) {
  struct Case {
    const char* output;
    bool passes;
  };
  // Leading blanks and repeated v's pass, while a blank after v, a minus sign, a non-numeric
  // suffix or a major below 18 fails. The twenty-digit number fails instead of wrapping into
  // range.
  const Case cases[] = {
      {"v18.0.0", true},  {"v17.9.1", false}, {"20", true},      {"v16.20.2", false}, {"  v20.1.0\n", true},
      {"vv19.0", true},   {"v22", true},      {"", false},       {"node", false},     {"18abc.1", false},
      {"v 18.0", false},  {"-18", false},     {"v1.18", false},  {"17", false},       {"99999999999999999999", false},
  };
  for (const auto& c : cases) EXPECT_EQ(version_output_passes(c.output), c.passes) << '"' << c.output << '"';
}

TEST(AgentRuntime, VersionListsSortNewestFirstWithLongerListsBeforeTheirPrefixes) {
  // Non-numeric parts are skipped, so "vv8.x.3" gives {8, 3}, and a name with no digits gives an
  // empty list, which sorts last.
  EXPECT_EQ(version_list("v20.10.1"), (std::vector<unsigned long long>{20, 10, 1}));
  EXPECT_EQ(version_list("vv8.x.3"), (std::vector<unsigned long long>{8, 3}));
  EXPECT_EQ(version_list("system"), (std::vector<unsigned long long>{}));

  std::vector<std::string> names = {"v9.11.2", "v20", "v20.1.0", "system", "v20.10.1", "v20.1"};
  std::stable_sort(names.begin(), names.end(),
                   [](const auto& a, const auto& b) { return newer_version(version_list(a), version_list(b)); });
  // stable_sort uses newer_version as its ordering. The list {20,10,1} comes before {20,1,0}, and
  // a longer list comes before its own prefix, so v20.1.0 precedes v20.1, which precedes v20.
  EXPECT_EQ(names, (std::vector<std::string>{"v20.10.1", "v20.1.0", "v20.1", "v20", "v9.11.2", "system"}));
}

TEST(AgentRuntime, NvmFoldersAreTriedNewestFirst) {
  TempFolder nvm;
  // Only the bin folders are made, with no node file inside, so nvm_runtimes lists candidates by
  // folder name alone.
  for (const char* version : {"v9.11.2", "v20.1.0", "v20.10.1"})
    fs::create_directories(nvm.path() + "/versions/node/" + version + "/bin");
  auto runtimes = nvm_runtimes(nvm.path());
  std::string base = nvm.path() + "/versions/node/";
  EXPECT_EQ(runtimes, (std::vector<std::string>{base + "v20.10.1/bin/node", base + "v20.1.0/bin/node",
                                                base + "v9.11.2/bin/node"}));
  // A missing nvm root gives an empty list, not an error.
  EXPECT_TRUE(nvm_runtimes(nvm.path() + "/absent").empty());
}

TEST(AgentRuntime, CandidatesFollowTheSourcesInOrderWithoutRepeats) {
  TempFolder nvm;
  // Here not even bin exists, yet both versions still appear as candidates; whether they run is
  // left to choose_runtime.
  for (const char* version : {"v18.2.0", "v21.0.0"}) fs::create_directories(nvm.path() + "/versions/node/" + version);
  Environment env;
  env.set("MIRELTO_NODE", "/chosen/node");
  // This PATH has an empty entry and repeats. The empty entry is skipped, and /p1 appears once.
  // /usr/bin, already taken from PATH, is dropped again from the fixed folders, so those add only
  // /usr/local/bin and /opt/homebrew/bin.
  env.set("PATH", "/p1::/p2:/p1:/usr/bin");
  env.set("HOME", "/home/u");
  env.set("NVM_DIR", nvm.path());
  AgentPlaces places = AgentPlaces::from_environment(env, "/opt/app");
  std::string base = nvm.path() + "/versions/node/";
  EXPECT_EQ(runtime_candidates(places),
            (std::vector<std::string>{"/chosen/node", "/p1/node", "/p2/node", "/usr/bin/node", "/usr/local/bin/node",
                                      "/opt/homebrew/bin/node", "/home/u/.volta/bin/node",
                                      "/home/u/.local/share/fnm/aliases/default/bin/node",
                                      base + "v21.0.0/bin/node", base + "v18.2.0/bin/node"}));

  // Without NVM_DIR the nvm root is ~/.nvm; without HOME there are no per-user places.
  Environment bare;
  // With neither HOME nor NVM_DIR there are only the three fixed folders and no nvm root.
  EXPECT_EQ(AgentPlaces::from_environment(bare, "/x").fixed_folders,
            (std::vector<std::string>{"/usr/local/bin", "/usr/bin", "/opt/homebrew/bin"}));
  EXPECT_FALSE(AgentPlaces::from_environment(bare, "/x").nvm_folder.has_value());
  bare.set("HOME", "/h");
  EXPECT_EQ(AgentPlaces::from_environment(bare, "/x").nvm_folder, std::optional<std::string>("/h/.nvm"));
}

TEST(AgentRuntime, TheFirstCandidatePassingTheVersionTestIsChosen) {
  // The candidates run as children of this process, so the variable is set in its own environment
  // for them to inherit.
  ASSERT_EQ(::setenv("MIRELTO_TEST_NODE", real_node().c_str(), 1), 0);
  TempFolder scratch;
  std::string plain = scratch.path() + "/plain";
  // Written without execute permission, so running it fails even though its output would pass.
  std::ofstream(plain) << "#!/bin/sh\necho v20.0.0\n";  // not executable
  // A folder named node is a candidate that cannot be run.
  fs::create_directories(scratch.path() + "/dir/node");

  struct Case {
    std::vector<std::string> candidates;
    std::optional<std::string> chosen;
  };
  // In the first case v16 and v17 fail the version test and "failing" fails to run, so v18 is
  // chosen ahead of the newer v20. The order of candidates decides, not the version.
  const Case cases[] = {
      {{runtime("v16"), runtime("v17"), runtime("failing"), runtime("v18"), runtime("v20")}, runtime("v18")},
      {{runtime("v16"), runtime("v20")}, runtime("v20")},
      {{scratch.path() + "/missing", plain, scratch.path() + "/dir/node", runtime("v17")}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_runtime(c.candidates), c.chosen);

  // MIRELTO_NODE naming version 16 loses to version 20 on PATH.
  Environment env;
  env.set("MIRELTO_NODE", runtime("v16"));
  env.set("PATH", kFixtures + "/runtimes/v17:" + kFixtures + "/runtimes/v20");
  AgentPlaces places = AgentPlaces::from_environment(env, "/x");
  // Clearing the fixed folders keeps a node installed on the machine from being chosen.
  places.fixed_folders.clear();
  EXPECT_EQ(choose_runtime(runtime_candidates(places)), runtime("v20"));
}

TEST(AgentRuntime, ChildPathPutsTheRuntimeFirstAndDropsRepeats) {
  // /rt moves to the front, and the second /usr/bin is dropped as a repeat.
  EXPECT_EQ(child_path("/rt", "/usr/bin:/rt:/bin:/usr/bin"), "/rt:/usr/bin:/bin");
  EXPECT_EQ(child_path("/rt", ""), "/rt");
  // A runtime folder containing ':' cannot be a PATH entry, so it is left out and PATH passes
  // through unchanged.
  EXPECT_EQ(child_path("/r:t", "/usr/bin"), "/usr/bin");
  // The error text is the system message followed by the errno number in parentheses.
  EXPECT_EQ(os_error_text(EPIPE), "Broken pipe (os error 32)");
}

TEST(AgentRuntime, DataFolderFollowsXdgDataHome) {
  Environment env;
  env.set("HOME", "/home/u");
  EXPECT_EQ(agent_data_folder(env).value(), "/home/u/.local/share/org.mirelto.grapheditor/agent");
  env.set("XDG_DATA_HOME", "/d");
  EXPECT_EQ(agent_data_folder(env).value(), "/d/org.mirelto.grapheditor/agent");
  // Only an absolute XDG_DATA_HOME is used; a relative value falls back to HOME/.local/share.
  env.set("XDG_DATA_HOME", "relative");  // not absolute: ignored
  EXPECT_EQ(agent_data_folder(env).value(), "/home/u/.local/share/org.mirelto.grapheditor/agent");
  Environment none;
  EXPECT_FALSE(agent_data_folder(none).has_value());
}

// ---- the running child ------------------------------------------------------

TEST_F(AgentTest, StartsTheScriptWithItsEnvironmentAndEchoesWithGen) {
  // MIRELTO_NODE names v16, which fails the version test, so v20 from PATH is chosen. PATH also
  // repeats /usr/bin, so the child's PATH shows the repeat removed.
  AgentPlaces p = places(kFixtures + "/echo.mjs", runtime("v16"), kFixtures + "/runtimes/v20:/usr/bin:/bin:/usr/bin");
  // Both credential variables are set only to show they are removed from the child's environment,
  // while an unrelated variable is kept.
  p.env.set("ANTHROPIC_API_KEY", "sk-secret");
  p.env.set("ANTHROPIC_AUTH_TOKEN", "token");
  p.env.set("MIRELTO_TEST_KEPT", "kept");
  host_ = make_host(p);

  auto first = host_->start();
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->generation, 1u);
  EXPECT_TRUE(first->fresh);

  Json hello = events_.wait_for("hello");
  ASSERT_TRUE(hello.is_object());
  remember(hello);
  std::string data = home_.path() + "/data/org.mirelto.grapheditor/agent";
  EXPECT_EQ(hello["runtime"], "v20");
  // The child runs in the agent data folder, which start creates, while the script's own folder is
  // reported as "cwd".
  EXPECT_EQ(hello["agentCwd"], data);
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_EQ(hello["cwd"], kFixtures);
  EXPECT_EQ(hello["path"], kFixtures + "/runtimes/v20:/usr/bin:/bin");
  EXPECT_TRUE(hello["apiKey"].is_null());
  EXPECT_TRUE(hello["authToken"].is_null());
  EXPECT_EQ(hello["kept"], "kept");
  // The script path is the only argument the script sees.
  EXPECT_EQ(hello["argv"], Json::array({kFixtures + "/echo.mjs"}));
  EXPECT_EQ(hello["gen"], 1);

  // A second start while it runs hands back the same child.
  auto second = host_->start();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->generation, 1u);
  EXPECT_FALSE(second->fresh);
  EXPECT_EQ(host_->child_pid(), std::optional<pid_t>(hello["pid"].get<pid_t>()));

  // `gen` replaces a member of that name in place; the rest keeps its order.
  ASSERT_TRUE(host_->send(Json::parse(R"({"t":"ping","gen":"stale","n":[1,"é"]})")).has_value());
  Json echoed = events_.wait_for("ping");
  EXPECT_EQ(echoed.dump(), R"({"t":"ping","gen":1,"n":[1,"é"]})");

  host_->stop();
  EXPECT_TRUE(events_.wait_exit(1));
  EXPECT_FALSE(host_->child_pid().has_value());
  // After an explicit stop the record is cleared, so send reports "not running". A child that
  // ended on its own instead keeps its record, as shown further down.
  auto after = host_->send(Json::object());
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error(), "the agent is not running");
  for (pid_t pid : pids_) EXPECT_FALSE(alive(pid));
}

TEST_F(AgentTest, TheChildGetsOnlyItsThreeDescriptors) {
  // Opened without close-on-exec, as libraries inside the host do.
  const std::string marker = home_.path() + "/leak-marker";
  // Opened without O_CLOEXEC, so the descriptor would pass into children unless start closes it; 0
  // to 2 are taken, hence at least 3.
  int leaked = ::open(marker.c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(leaked, 3);
  host_ = make_host(places(kFixtures + "/echo.mjs"));
  ASSERT_TRUE(host_->start().has_value());
  Json hello = events_.wait_for("hello");
  ::close(leaked);
  ASSERT_TRUE(hello.is_object());
  remember(hello);
  const std::string fds = "/proc/" + std::to_string(hello["pid"].get<pid_t>()) + "/fd";
  std::vector<std::string> targets;
  for (const auto& entry : fs::directory_iterator(fds)) {
    std::error_code ec;
    // The error_code overload turns a link that vanishes between listing and reading into an empty
    // target instead of an exception.
    targets.push_back(fs::read_symlink(entry.path(), ec).string());
  }
  EXPECT_EQ(std::count(targets.begin(), targets.end(), marker), 0) << "the child holds the host's descriptor";
  // Standard input, output and error are all pipes to the host.
  for (int fd : {0, 1, 2}) EXPECT_TRUE(fs::read_symlink(fds + "/" + std::to_string(fd)).string().starts_with("pipe:"));
}

TEST_F(AgentTest, NonJsonLinesBecomeLogsAndOnlyObjectsGetGen) {
  host_ = make_host(places(kFixtures + "/mixed.mjs"));
  auto started = host_->start();
  ASSERT_TRUE(started.has_value()) << started.error();
  // mixed.mjs ends on its own, so every event has arrived once its exit event is seen.
  ASSERT_TRUE(events_.wait_exit(1));

  std::vector<std::string> payloads;
  for (const auto& [event, payload] : events_.all()) {
    EXPECT_EQ(event, "agent");
    payloads.push_back(payload.dump());
  }
  // Lines that are not JSON become log objects. JSON arrays and strings pass without "gen". The
  // line of 100000 nested brackets is forwarded as log text rather than as JSON. The exit event
  // comes last and carries the empty error tail.
  EXPECT_EQ(payloads, (std::vector<std::string>{
                          R"({"t":"log","text":"hello","gen":1})",
                          R"([1,2])",
                          R"({"t":"x","gen":1,"z":1})",
                          R"("str")",
                          R"({"t":"log","text":")" + std::string(100000, '[') + std::string(100000, ']') +
                              R"(","gen":1})",
                          R"({"t":"last","gen":1})",
                          R"({"t":"exit","gen":1,"stderr":""})",
                      }));

  // Sending to the ended child fails with the pipe's error; the record stays until a new start.
  auto pid = host_->child_pid();
  ASSERT_TRUE(pid.has_value());
  // Polls up to two seconds until the child has really ended, so the write meets a pipe with no
  // reader.
  for (int i = 0; i < 100 && alive(*pid); ++i) std::this_thread::sleep_for(20ms);
  auto sent = host_->send(Json{{"t", "late"}});
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), "the agent stopped: Broken pipe (os error 32)");

  auto again = host_->start();
  ASSERT_TRUE(again.has_value()) << again.error();
  // A start after the child ended makes a new child with the next generation.
  EXPECT_EQ(again->generation, 2u);
  EXPECT_TRUE(again->fresh);
  EXPECT_TRUE(events_.wait_exit(2));
}

TEST_F(AgentTest, ExitCarriesTheLastThirtyErrorLines) {
  host_ = make_host(places(kFixtures + "/stderr40.mjs"));
  ASSERT_TRUE(host_->start().has_value());
  ASSERT_TRUE(events_.wait_exit(1));
  Json exit = events_.wait_for("exit");
  std::string expected;
  // Forty error lines leave the last thirty: "problem 11" through "problem 40", joined by "\n"
  // with no newline at the end.
  for (int i = 11; i <= 40; ++i) expected += (i > 11 ? "\n" : "") + std::string("problem ") + std::to_string(i);
  EXPECT_EQ(exit["stderr"], expected);

  auto all = events_.all();
  ASSERT_EQ(all.size(), 2u);  // the output line, then the one exit event
  EXPECT_EQ(all[0].second["t"], "bye");
  EXPECT_EQ(all[1].second["t"], "exit");
}

TEST_F(AgentTest, StopTerminatesAChildThatIgnoresTheEndOfItsInput) {
  host_ = make_host(places(kFixtures + "/stubborn.mjs"));
  ASSERT_TRUE(host_->start().has_value());
  Json ready = events_.wait_for("ready");
  ASSERT_TRUE(ready.is_object());
  remember(ready);
  ASSERT_TRUE(alive(ready["pid"].get<pid_t>()));

  auto began = std::chrono::steady_clock::now();
  host_->stop();
  auto took = std::chrono::steady_clock::now() - began;
  // stop gives a child that ignores its input closing about one second before terminating it; 950
  // ms allows for timer slack.
  EXPECT_GE(took, 950ms);
  EXPECT_LT(took, 5s);
  EXPECT_FALSE(alive(ready["pid"].get<pid_t>()));
  // Its own helper process went with it.
  for (int i = 0; i < 40 && alive(ready["helper"].get<pid_t>()); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(alive(ready["helper"].get<pid_t>()));
  EXPECT_TRUE(events_.wait_exit(1));
  host_->stop();  // nothing left: does nothing
}

// Sending never waits on the child: 1 MiB to a child that never reads used to
// block the window's thread, and a stop behind it, for as long as the child lived.
TEST_F(AgentTest, SendingToAChildThatDoesNotReadNeverBlocks) {
  host_ = make_host(places(kFixtures + "/deaf.mjs"));
  ASSERT_TRUE(host_->start().has_value());
  Json ready = events_.wait_for("ready");
  ASSERT_TRUE(ready.is_object());
  remember(ready);
  const pid_t pid = ready["pid"].get<pid_t>();

  // Four sends of 1 MiB each are far more than a pipe buffer holds, so a send that wrote directly
  // would block here.
  const Json big = {{"t", "user"}, {"text", std::string(1 << 20, 'x')}};
  auto sending = std::async(std::launch::async, [&] {
    for (int i = 0; i < 4; ++i)
      if (!host_->send(big)) return false;
    return true;
  });
  const bool returned = sending.wait_for(2s) == std::future_status::ready;
  if (!returned) ::kill(pid, SIGKILL);  // the only way a blocked write ever ends
  ASSERT_TRUE(returned) << "agent_send blocked on a child that does not read";
  EXPECT_TRUE(sending.get());

  auto began = std::chrono::steady_clock::now();
  host_->stop();  // the child never sees its input end: terminated after about a second
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  EXPECT_FALSE(alive(pid));
  EXPECT_TRUE(events_.wait_exit(1));
}

TEST_F(AgentTest, QueuedMessagesReachALateReaderWholeAndInOrder) {
  host_ = make_host(places(kFixtures + "/late-reader.mjs"));
  ASSERT_TRUE(host_->start().has_value());
  ASSERT_TRUE(events_.wait_for("ready").is_object());
  // Calling wait_for again returns the same first ready event, because it scans from the start.
  remember(events_.wait_for("ready"));
  const std::string text(1 << 20, 'y');
  ASSERT_TRUE(host_->send(Json{{"n", 1}, {"text", text}}).has_value());
  ASSERT_TRUE(host_->send(Json{{"n", 2}}).has_value());
  ASSERT_TRUE(host_->send(Json{{"n", 3}, {"text", text}}).has_value());
  std::vector<std::string> got;
  for (int i = 0; i < 300 && got.size() < 3; ++i) {
    got.clear();
    for (const auto& [event, payload] : events_.all())
      if (payload.value("t", "") == "got") got.push_back(payload["head"].get<std::string>() + " " + payload["length"].dump());
    std::this_thread::sleep_for(50ms);
  }
  // {"n":1,"text":""} is 17 characters, so the long messages measure text.size() + 17, and {"n":2}
  // measures 7. Equal lengths show each message arrived whole, and the order shows nothing was
  // interleaved.
  const std::string long_length = std::to_string(text.size() + 17);  // {"n":1,"text":"…"}
  EXPECT_EQ(got, (std::vector<std::string>{R"({"n":1,"text)" " " + long_length, R"({"n":2})" " 7",
                                           R"({"n":3,"text)" " " + long_length}));
}

TEST_F(AgentTest, StartFailuresLeaveTheRecordAndTheCounterAlone) {
  // No runtime of version 18 or newer anywhere it looks.
  host_ = make_host(places(kFixtures + "/echo.mjs", runtime("v16"), kFixtures + "/runtimes/v17"));
  auto missing = host_->start();
  ASSERT_FALSE(missing.has_value());
  // Start failures that have no system error come back as short keys rather than sentences.
  EXPECT_EQ(missing.error(), "node-missing");

  // No script: neither the variable's file nor one beside the program.
  host_ = make_host(places(home_.path() + "/absent.mjs"));
  auto no_script = host_->start();
  ASSERT_FALSE(no_script.has_value());
  EXPECT_EQ(no_script.error(), "sidecar-missing");

  // The carried script beside the program is used when the variable is unset.
  {
    AgentPlaces p = places("");
    // With the variable removed, start falls back to agent/sidecar.mjs under the program folder.
    p.env.remove("MIRELTO_AGENT_SCRIPT");
    fs::create_directories(home_.path() + "/agent");
    fs::copy_file(kFixtures + "/mixed.mjs", home_.path() + "/agent/sidecar.mjs");
    host_ = make_host(p);
    auto carried = host_->start();
    ASSERT_TRUE(carried.has_value()) << carried.error();
    ASSERT_TRUE(events_.wait_exit(1));
    EXPECT_EQ(events_.wait_for("last")["gen"], 1);
  }

  // A data folder that cannot be made.
  AgentPlaces p = places(kFixtures + "/echo.mjs");
  std::ofstream(home_.path() + "/file") << "x";
  // The data folder would go under a regular file, so creating it fails with ENOTDIR. The error
  // names the path, followed by the system text.
  p.env.set("XDG_DATA_HOME", home_.path() + "/file");
  host_ = make_host(p);
  auto no_folder = host_->start();
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error(), home_.path() + "/file/org.mirelto.grapheditor/agent: Not a directory (os error 20)");

  // The failures above used no generation: the next start is number 1.
  host_ = make_host(places(kFixtures + "/echo.mjs"));
  auto ok = host_->start();
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(ok->generation, 1u);
  remember(events_.wait_for("hello"));
}

TEST_F(AgentTest, SendBeforeAnyStartAndStopWithoutAChild) {
  host_ = make_host(places(kFixtures + "/echo.mjs"));
  auto sent = host_->send(Json{{"t", "x"}});
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), "the agent is not running");
  host_->stop();
  // Neither a send nor a stop without a child produces any event.
  EXPECT_TRUE(events_.all().empty());
}

// ---- the commands, as the interface calls them ------------------------------

TEST(AgentCommands, StartSendAndStopThroughTheCommandTable) {
  TempFolder data;
  // AgentPlaces::current reads this process's environment, so the test sets the variables there
  // and unsets all but MIRELTO_TEST_NODE at the end.
  ASSERT_EQ(::setenv("MIRELTO_TEST_NODE", real_node().c_str(), 1), 0);
  ASSERT_EQ(::setenv("MIRELTO_NODE", runtime("v20").c_str(), 1), 0);
  ASSERT_EQ(::setenv("MIRELTO_AGENT_SCRIPT", (kFixtures + "/echo.mjs").c_str(), 1), 0);
  ASSERT_EQ(::setenv("XDG_DATA_HOME", data.path().c_str(), 1), 0);

  Events events;
  HostContext context;
  context.emit = events.sink();
  CommandTable table;
  declare_commands(table);
  AgentHost agent(AgentPlaces::current(), context.emit);
  install_agent_commands(table, agent);
  auto call = [&](const char* name, Json args) {
    // The placeholder failure makes a command that never calls back show up as "no answer". The
    // answer is read as soon as run returns, so these commands must answer before returning.
    Outcome answer = Outcome::failure("no answer");
    const Command* command = table.find(name);
    if (command && command->run) command->run(args, [&](Outcome outcome) { answer = std::move(outcome); });
    return answer;
  };

  Outcome not_running = call("agent_send", Json{{"msg", {{"t", "x"}}}});
  EXPECT_FALSE(not_running.ok);
  EXPECT_EQ(not_running.error, "the agent is not running");

  Outcome started = call("agent_start", Json::object());
  ASSERT_TRUE(started.ok) << started.error;
  // The start answer is the generation number with the fresh flag, as JSON.
  EXPECT_EQ(started.value.dump(), R"({"generation":1,"fresh":true})");
  Json hello = events.wait_for("hello");
  ASSERT_TRUE(hello.is_object());
  EXPECT_EQ(hello["agentCwd"], data.path() + "/org.mirelto.grapheditor/agent");

  Outcome sent = call("agent_send", Json{{"msg", {{"t", "ping"}, {"text", "olá"}}}});
  ASSERT_TRUE(sent.ok) << sent.error;
  // The message had no "gen", so it is appended after the existing members.
  EXPECT_EQ(events.wait_for("ping").dump(), R"({"t":"ping","text":"olá","gen":1})");

  Outcome stopped = call("agent_stop", Json::object());
  EXPECT_TRUE(stopped.ok);
  EXPECT_TRUE(events.wait_exit(1));
  EXPECT_FALSE(alive(hello["pid"].get<pid_t>()));
  // The agent is shut down before the variables go, so nothing started later can read a
  // half-cleared environment.
  agent.shutdown();
  for (const char* name : {"MIRELTO_NODE", "MIRELTO_AGENT_SCRIPT", "XDG_DATA_HOME"}) ::unsetenv(name);
}

TEST_F(AgentTest, ShutdownDoesNotWaitForAProcessThatKeepsTheOutputOpen) {
  host_ = make_host(places(kFixtures + "/lingering.mjs"));
  ASSERT_TRUE(host_->start().has_value());
  Json ready = events_.wait_for("ready");
  ASSERT_TRUE(ready.is_object());
  remember(ready);
  // "keeper" is a process the fixture started that holds the child's output open after the child
  // itself is gone.
  pid_t keeper = ready["keeper"].get<pid_t>();
  // No exit event arrives within 300 ms, since the output pipe never reaches its end.
  EXPECT_FALSE(events_.wait_exit(1, 300ms));  // its output is still open

  auto began = std::chrono::steady_clock::now();
  host_->shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  // A limit of zero only accepts an event that is already there, so shutdown must have sent the
  // exit itself before returning.
  EXPECT_TRUE(events_.wait_exit(1, 0ms));  // sent once, before shutdown returned

  ::kill(keeper, SIGKILL);
  // The keeper is not part of the host's cleanup, so the test kills it and then waits up to two
  // seconds for it to go.
  for (int i = 0; i < 100 && alive(keeper); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(alive(keeper));
}
