// The command table: argument checking, dispatch to the right thread, exactly
// one answer per call, and the rows the interface relies on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "bridge.hpp"
#include "command_table.hpp"
#include "commands.hpp"
#include "facilities.hpp"

namespace mirelto {
namespace {

// Declares one argument of each kind. The third field marks flag, list and map optional, so path,
// count and body are required. The row runs on the main thread and has no handler.
Command sample() {
  return {"sample",
          {{"path", ArgKind::String}, {"count", ArgKind::Integer}, {"flag", ArgKind::Boolean, true},
           {"body", ArgKind::Any}, {"list", ArgKind::Array, true}, {"map", ArgKind::Object, true}},
          RunOn::MainThread,
          {}};
}

// One case is a JSON text plus the exact refusal check_args must give, or null when the text is
// accepted.
struct ArgCase {
  const char* args;
  const char* error;  // nullptr: accepted
};

TEST(CheckArgs, RefusesMissingAndWronglyTypedArguments) {
  // Optional arguments may be null. 2.0 counts as a whole number, and unknown extra arguments are
  // ignored. A required argument given as null is a type error, not a missing one. Kind Any
  // accepts every value but must still be present. Every message is prefixed with the command
  // name.
  const ArgCase cases[] = {
      {R"({"path":"a","count":1,"body":null})", nullptr},
      {R"({"path":"a","count":1,"body":{},"flag":null,"list":null,"map":null})", nullptr},
      {R"({"path":"a","count":2.0,"body":[1]})", nullptr},
      {R"({"path":"a","count":1,"body":1,"extra":true})", nullptr},
      {R"({"count":1,"body":1})", "sample: missing argument \"path\""},
      {R"({"path":null,"count":1,"body":1})", "sample: argument \"path\" must be a string"},
      {R"({"path":7,"count":1,"body":1})", "sample: argument \"path\" must be a string"},
      {R"({"path":"a","count":1.5,"body":1})", "sample: argument \"count\" must be a whole number"},
      {R"({"path":"a","count":"1","body":1})", "sample: argument \"count\" must be a whole number"},
      {R"({"path":"a","count":1})", "sample: missing argument \"body\""},
      {R"({"path":"a","count":1,"body":1,"flag":"yes"})", "sample: argument \"flag\" must be a boolean"},
      {R"({"path":"a","count":1,"body":1,"list":{}})", "sample: argument \"list\" must be an array"},
      {R"({"path":"a","count":1,"body":1,"map":[]})", "sample: argument \"map\" must be an object"},
      {R"([1,2])", "sample: arguments must be an object"},
      {R"("text")", "sample: arguments must be an object"},
  };
  const Command command = sample();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // check_args returns an empty optional on acceptance, or the refusal text.
    const auto error = CommandTable::check_args(command, Json::parse(c.args));
    if (c.error) {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(*error, c.error);
    } else {
      EXPECT_FALSE(error.has_value()) << *error;
    }
  }
  // No arguments at all is fine for a command that takes none, and missing for one that does.
  EXPECT_FALSE(CommandTable::check_args(Command{"none", {}, RunOn::MainThread, {}}, nullptr));
  // Null arguments behave like an empty object: the first required argument, "path", is reported
  // missing.
  EXPECT_EQ(CommandTable::check_args(command, nullptr), "sample: missing argument \"path\"");
}

// implement attaches a handler only to a row already added. For an unknown name it returns false
// and adds no row.
TEST(CommandTableRows, ImplementOnlyAttachesToDeclaredCommands) {
  CommandTable table;
  table.add(sample());
  EXPECT_TRUE(table.implement("sample", [](const Json&, Respond r) { r(Outcome::success()); }));
  EXPECT_FALSE(table.implement("nonexistent", [](const Json&, Respond r) { r(Outcome::success()); }));
  EXPECT_EQ(table.find("nonexistent"), nullptr);
  ASSERT_NE(table.find("sample"), nullptr);
  EXPECT_TRUE(static_cast<bool>(table.find("sample")->run));
}

// Answers arrive through a posted task, as on the GTK thread; tests drain them.
class Dispatch : public ::testing::Test {
 protected:
  // Guards posted, which post() may fill from a worker thread while drain empties it on the test
  // thread.
  std::mutex lock;
  std::condition_variable posted_cv;
  std::vector<std::function<void()>> posted;
  // Written only by tasks that drain runs on the test thread, so it needs no lock.
  std::vector<Outcome> answers;
  // The thread that builds the fixture, which is also the one that drains, so an answer recorded
  // on it arrived through post.
  std::thread::id main_id = std::this_thread::get_id();
  WorkerPool pool{2};
  CommandTable table;

  // Tasks are only queued here. Nothing runs until drain picks them up, so every answer reaches
  // the sink on the draining thread.
  PostToMain post() {
    return [this](std::function<void()> task) {
      std::lock_guard guard(lock);
      posted.push_back(std::move(task));
      posted_cv.notify_all();
    };
  }
  Respond respond() {
    // Wraps the sink so each answer goes through post, and so the once-only delivery checked below
    // applies.
    return guarded_respond([this](Outcome o) { answers.push_back(std::move(o)); }, post());
  }
  // Runs posted answers until `count` answers arrived or `ms` passed.
  void drain(std::size_t count, int ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (answers.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::vector<std::function<void()>> now;
      {
        std::unique_lock guard(lock);
        // Waits at most 20 ms per round, so the deadline is rechecked even when nothing is posted.
        posted_cv.wait_for(guard, std::chrono::milliseconds(20), [&] { return !posted.empty(); });
        // Swapping under the lock and running outside it lets a running task post again without
        // deadlocking on lock.
        now.swap(posted);
      }
      for (auto& task : now) task();
    }
  }
  void call(const std::string& name, const char* args) {
    // Arguments are parsed from text, so a malformed literal in a test would throw here rather
    // than be refused.
    dispatch_command(table, pool, name, Json::parse(args), respond());
  }
};

// Four refusals: an unknown command, a wrongly typed argument, a missing argument, and a row
// without a handler. Each is answered with a failure and never runs the handler. Only the valid
// call afterwards runs it.
TEST_F(Dispatch, RefusalsNeverRunTheHandler) {
  int runs = 0;
  table.add({"read_text", {{"path", ArgKind::String}}, RunOn::MainThread,
             [&](const Json&, Respond r) { ++runs, r(Outcome::success("text")); }});
  table.add({"later", {}, RunOn::MainThread, {}});
  call("format_disk", "{}");
  call("read_text", R"({"path":1})");
  call("read_text", "{}");
  call("later", "{}");
  // Even refusals arrive through post, so they exist only after drain runs them.
  drain(4);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].error, "unknown command \"format_disk\"");
  EXPECT_EQ(answers[1].error, "read_text: argument \"path\" must be a string");
  EXPECT_EQ(answers[2].error, "read_text: missing argument \"path\"");
  EXPECT_EQ(answers[3].error, "not available yet");
  for (const auto& a : answers) EXPECT_FALSE(a.ok);
  EXPECT_EQ(runs, 0);
  call("read_text", R"({"path":"/a"})");
  drain(5);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(answers[4].ok);
  EXPECT_EQ(answers[4].value, "text");
}

// A Pool row runs on a worker thread, and its answer is still delivered on the thread that drains.
TEST_F(Dispatch, PoolCommandsRunOffTheCallingThreadAndAnswerOnIt) {
  // Atomic because it is written on a worker and read on the test thread.
  std::atomic<bool> on_pool{false};
  table.add({"ai_post", {}, RunOn::Pool, [&](const Json&, Respond r) {
               on_pool = std::this_thread::get_id() != main_id;
               r(Outcome::success(42));
             }});
  std::thread::id answered_on;
  // Uses its own sink so it can record which thread the answer was delivered on.
  dispatch_command(table, pool, "ai_post", Json::object(),
                   guarded_respond([&](Outcome o) { answered_on = std::this_thread::get_id(), answers.push_back(o); },
                                   post()));
  drain(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(on_pool);
  EXPECT_EQ(answered_on, main_id);
  EXPECT_EQ(answers[0].value, 42);
}

TEST_F(Dispatch, SlowPoolCommandDoesNotHoldUpTheNextCall) {
  // The slow command waits on a future it owns a share of, and the gate opens on
  // every way out of the test: a failed assertion must not leave a pool thread
  // blocked on a lock that no longer exists.
  auto gate = std::make_shared<std::promise<void>>();
  // The handler captures the shared_future by value, so its share outlives the test body.
  std::shared_future<void> opened = gate->get_future().share();
  // The destructor opens the gate if the test left early. done stops a second set_value, which a
  // promise refuses with an exception.
  struct Opener {
    std::shared_ptr<std::promise<void>> gate;
    bool done = false;
    void open() {
      if (!done) done = true, gate->set_value();
    }
    ~Opener() { open(); }
  } opener{gate};
  // Blocking on the gate ties up one of the two workers, but not the main-thread path.
  table.add({"slow", {}, RunOn::Pool, [opened](const Json&, Respond r) {
               opened.wait();
               r(Outcome::success("slow"));
             }});
  table.add({"fast", {}, RunOn::MainThread, [](const Json&, Respond r) { r(Outcome::success("fast")); }});
  call("slow", "{}");
  call("fast", "{}");
  // While slow is blocked, exactly one answer, fast, may arrive.
  drain(1, 30000);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value, "fast");
  opener.open();
  drain(2, 30000);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].value, "slow");
}

// Four ways a handler can miss answering exactly once: throwing a standard exception, throwing a
// non-exception value on the pool, answering twice, and never answering. Each call still yields
// one answer.
TEST_F(Dispatch, EveryCallGetsExactlyOneAnswer) {
  table.add({"throws", {}, RunOn::MainThread, [](const Json&, Respond) { throw std::runtime_error("boom"); }});
  table.add({"throws_on_pool", {}, RunOn::Pool, [](const Json&, Respond) { throw 7; }});
  table.add({"twice", {}, RunOn::MainThread, [](const Json&, Respond r) {
               r(Outcome::success(1));
               r(Outcome::failure("second"));
             }});
  table.add({"forgets", {}, RunOn::MainThread, [](const Json&, Respond) {}});
  call("throws", "{}");
  call("throws_on_pool", "{}");
  call("twice", "{}");
  call("forgets", "{}");
  drain(4);
  // A little longer: nothing else may arrive.
  drain(5, 300);
  ASSERT_EQ(answers.size(), 4u);
  std::vector<std::string> texts;
  for (const auto& a : answers) texts.push_back(a.ok ? a.value.dump() : a.error);
  // Sorted because the pool answer may arrive before or after the main-thread ones. Expected: "1"
  // from twice (its second answer is dropped), "internal error" for the thrown 7, the exception
  // text for "boom", and the message for a handler that never answered.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "internal error", "internal error: boom",
                                             "the command ended without an answer"}));
}

// check_message returns nothing on acceptance. A missing, different or non-string token gives
// kNotTheEditor, a missing cmd has its own refusal, and a non-object has another.
TEST(BridgeMessage, OnlyWellFormedCallsWithTheTokenPass) {
  const std::string token = "abc123";
  EXPECT_FALSE(check_message(Json::parse(R"({"cmd":"read_text","args":{},"token":"abc123"})"), token));
  EXPECT_EQ(check_message(Json::parse(R"({"cmd":"read_text","args":{}})"), token), kNotTheEditor);
  EXPECT_EQ(check_message(Json::parse(R"({"cmd":"read_text","token":"abc124"})"), token), kNotTheEditor);
  EXPECT_EQ(check_message(Json::parse(R"({"cmd":"read_text","token":7})"), token), kNotTheEditor);
  EXPECT_EQ(check_message(Json::parse(R"({"token":"abc123"})"), token), "a host call needs a command name");
  EXPECT_EQ(check_message(Json::parse(R"([1])"), token), "a host call must be an object {cmd, args}");

  // The text the page's value turned into, as the bridge reads it.
  const std::string deep = std::string(R"({"cmd":"prefs_save","token":"abc123","args":{"prefs":)") +
                           std::string(200000, '[') + std::string(200000, ']') + "}}";
  // One raw message text and the refusal read_message must give for it.
  struct Case {
    const char* text;
    std::string refusal;  // empty: accepted
  };
  // Covers a null text, unparseable JSON, a missing token, and 200000 nested arrays, which exceed
  // the 512-level limit.
  const Case cases[] = {
      {R"({"cmd":"read_text","args":{"path":"a"},"token":"abc123"})", ""},
      {nullptr, "a host call must be JSON"},
      {"{", "a host call must be JSON"},
      {R"({"cmd":"read_text"})", kNotTheEditor},
      {deep.c_str(), "a host call must not have nesting deeper than 512 levels"},
  };
  for (const auto& c : cases) {
    auto read = read_message(c.text, token);
    // Only the first 60 characters are printed, so the deep case does not flood the failure
    // output.
    EXPECT_EQ(read ? std::string() : read.error(), c.refusal) << (c.text ? std::string(c.text).substr(0, 60) : "null");
  }
  // On acceptance read_message hands back the parsed message, arguments included.
  EXPECT_EQ(read_message(cases[0].text, token).value()["args"]["path"], "a");

  // Two tokens of 32 characters each must differ.
  const auto a = random_token(), b = random_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

struct Row {
  std::string name;
  std::vector<std::pair<std::string, std::string>> args;  // name, kind (with "?" when optional)
};

// The names match the kind strings in the interface copy's arg('name', 'kind') calls, so rows from
// both sides compare as plain text. "?" covers values outside the listed kinds.
std::string kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::String: return "string";
    case ArgKind::Number: return "number";
    case ArgKind::Integer: return "integer";
    case ArgKind::Boolean: return "boolean";
    case ArgKind::Object: return "object";
    case ArgKind::Array: return "array";
    case ArgKind::Any: return "any";
  }
  return "?";
}

// Renders each command's arguments in declared order as "name:kind " with "?" on optional ones.
// For example, ai_post gives "url:string body:any timeout:integer? ". The map is keyed by name, so
// command order does not matter.
std::map<std::string, std::string> rows_of(const CommandTable& table) {
  std::map<std::string, std::string> out;
  for (const auto& name : table.names()) {
    std::string args;
    for (const auto& a : table.find(name)->args) args += a.name + ":" + kind_name(a.kind) + (a.optional ? "?" : "") + " ";
    out[name] = args;
  }
  return out;
}

// Pins the rows the interface calls. Only the listed names are checked, so an extra row would not
// fail here.
TEST(DeclaredCommands, CarryTheArgumentsAndThreadsTheInterfaceUses) {
  CommandTable table;
  declare_commands(table);
  const auto rows = rows_of(table);
  const std::map<std::string, std::string> expected = {
      {"read_text", "path:string "},
      {"write_text", "path:string contents:string "},
      {"take_opened_files", ""},
      {"file_info", "path:string "},
      {"recovery_write", "id:string text:string "},
      {"recovery_remove", "id:string "},
      {"recovery_list", ""},
      {"recovery_discard", "key:string "},
      {"prefs_load", ""},
      {"prefs_save", "prefs:any "},
      {"key_set", "key:string "},
      {"key_status", ""},
      {"key_delete", ""},
      {"ai_post", "url:string body:any timeout:integer? "},
      {"ai_models", ""},
      {"agent_start", ""},
      {"agent_send", "msg:any "},
      {"agent_stop", ""},
      {"set_menu", "lang:string recent:array map:object? "},
  };
  for (const auto& [name, args] : expected) {
    ASSERT_TRUE(rows.count(name)) << name;
    EXPECT_EQ(rows.at(name), args) << name;
  }
  // These four commands must run on the pool. Only read_text is checked for the main thread.
  for (const auto* pooled : {"ai_post", "ai_models", "agent_start", "file_info"}) {
    EXPECT_EQ(table.find(pooled)->run_on, RunOn::Pool) << pooled;
  }
  EXPECT_EQ(table.find("read_text")->run_on, RunOn::MainThread);
}

// The browser stand-in checks calls from its own copy of the table; a row
// that differs would let the interface pass tests the editor then refuses.
TEST(DeclaredCommands, MatchTheInterfaceCopy) {
  // Reads the interface's copy of the table from the source tree, at a path fixed relative to
  // MIRELTO_SOURCE_DIR.
  std::ifstream file(std::string(MIRELTO_SOURCE_DIR) + "/workbench/host/commands.ts");
  ASSERT_TRUE(file.good());
  std::stringstream text;
  text << file.rdbuf();
  const std::string source = text.str();
  // A row is a line indented by exactly two spaces: a word, a colon, a bracketed list with no ']'
  // inside, and a trailing comma. A row written another way is not matched, and the map comparison
  // then fails.
  const std::regex row(R"(\n  (\w+): \[([^\]]*)\],)");
  // Matches arg('name', 'kind'), where an added ", true" marks the argument optional. Both are
  // rendered the same way rows_of renders them.
  const std::regex arg(R"(arg\('(\w+)', '(\w+)'(, true)?\))");
  std::map<std::string, std::string> copy;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), row); it != std::sregex_iterator(); ++it) {
    std::string args;
    const std::string list = (*it)[2];
    for (auto a = std::sregex_iterator(list.begin(), list.end(), arg); a != std::sregex_iterator(); ++a) {
      args += (*a)[1].str() + ":" + (*a)[2].str() + ((*a)[3].matched ? "?" : "") + " ";
    }
    copy[(*it)[1]] = args;
  }
  CommandTable table;
  declare_commands(table);
  // Equal maps need the same command names and identical argument strings, in the same order, on
  // both sides.
  EXPECT_EQ(copy, rows_of(table));
}

// take_opened_files answers with the pending paths and empties the queue, so the second call gets
// an empty array. The callback runs on every take, including an empty one.
TEST(CoreCommands, TakeOpenedFilesHandsEachPathOutOnce) {
  CommandTable table;
  declare_commands(table);
  OpenedFiles opened;
  int takes = 0;
  install_core_commands(table, opened, [&] { ++takes; });
  opened.push({"a.mgf", "/w/b.json"});
  std::vector<Json> answers;
  // The handler is called directly, not through dispatch, so each answer is recorded before run
  // returns.
  auto run = [&] { table.find("take_opened_files")->run(Json::object(), [&](Outcome o) { answers.push_back(o.value); }); };
  run();
  run();
  EXPECT_EQ(answers, (std::vector<Json>{Json::array({"a.mgf", "/w/b.json"}), Json::array()}));
  EXPECT_EQ(takes, 2);
}

TEST(WorkerPoolTasks, AThrowingTaskDoesNotStopTheWorkers) {
  // With a single worker, the five later tasks run on the same thread as the throwing task, so
  // they complete only if that thread survives the throw.
  WorkerPool pool(1);
  std::atomic<int> done{0};
  pool.submit([] { throw std::runtime_error("bad task"); });
  for (int i = 0; i < 5; ++i) pool.submit([&] { ++done; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (done < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(done, 5);
}

// At exit nothing may run on: a task still running is waited for, a queued one
// is dropped (its answer reports the loss) and later ones are refused.
TEST(WorkerPoolTasks, ClosingWaitsForTheRunningTaskAndDropsTheRest) {
  WorkerPool pool(1);
  std::atomic<bool> entered{false}, finished{false}, ran_queued{false};
  pool.submit([&] {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    finished = true;
  });
  pool.submit([&] { ran_queued = true; });
  while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  pool.close();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(ran_queued);
  // After close, submit reports refusal by returning false.
  EXPECT_FALSE(pool.submit([] {}));
}

// Each call gets a stop_token. close requests a stop on every call and waits for them all, and a
// call that throws does not block close.
TEST(CallThreadsTasks, ClosingAsksEachCallToStopAndWaitsForIt) {
  CallThreads calls;
  std::atomic<int> stopped{0}, started{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(calls.start([&](std::stop_token stop) {
      ++started;
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // finishing takes a moment
      ++stopped;
    }));
  }
  ASSERT_TRUE(calls.start([](std::stop_token) { throw std::runtime_error("a call that fails"); }));
  while (started < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  calls.close();
  // Three completed stops show that close waited through each call's 50 ms of finishing.
  EXPECT_EQ(stopped, 3);
  // After close, start refuses new calls.
  EXPECT_FALSE(calls.start([](std::stop_token) {}));
}

}  // namespace
}  // namespace mirelto
