// The AI proxy against a local stand-in of the service: the address check,
// the host answer for every kind of response, limits, parallel calls, and
// where the key goes (the Authorization header and nowhere else).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <set>

#include "ai_proxy.hpp"
#include "utf8.hpp"
#include "fixtures/service_support.hpp"
#include "keystore.hpp"

using namespace mirelto;
using namespace mirelto::testing_support;
using namespace std::chrono_literals;

namespace {

// A fixed, recognisable value, so the tests can search every answer, error, request and output for
// it.
constexpr const char* kKey = "sk-or-v1-test-7f3a9c1e55d04b2b";

// A port on 127.0.0.1 that is bound but never listens: connections are refused.
class RefusingPort {
 public:
  // The address is zeroed, so port 0 lets the system pick a free port, which getsockname then
  // reads back. Because listen is never called, connecting to that port is refused.
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { ::close(fd_); }
  // Ends with "/", so it can serve both as a base and as the prefix of addresses under it.
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_;
  int port_;
};

class AiProxyTest : public ::testing::Test {
 protected:
  AiServer server;
  ai_proxy::Settings settings{server.base(), "https://site.example/graph/"};
  std::atomic<int> key_reads{0};
  // Counts reads, so tests can check that the key is read once per sent request and never for
  // refused ones.
  ai_proxy::KeyReader reader = [this]() -> std::optional<std::string> {
    ++key_reads;
    return std::string(kKey);
  };

  // A null timeout selects the default limit. A rejection is reported and turned into null, so the
  // shape checks that follow fail as well.
  Json post(const std::string& path, const Json& body = Json::object(), const Json& timeout = nullptr) {
    auto answer = ai_proxy::post(settings, server.base() + path, body, timeout, reader);
    if (!answer) {
      ADD_FAILURE() << path << " was rejected: " << answer.error();
      return nullptr;
    }
    return *answer;
  }
};

void expect_answer_shape(const Json& answer) {
  ASSERT_TRUE(answer.is_object());
  std::vector<std::string> members;
  for (auto it = answer.begin(); it != answer.end(); ++it) members.push_back(it.key());
  // The member order is checked along with the member names.
  EXPECT_EQ(members, (std::vector<std::string>{"status", "json", "raw", "error", "ms"}));
  EXPECT_TRUE(answer["status"].is_number_integer());
  EXPECT_TRUE(answer["raw"].is_string());
  EXPECT_TRUE(answer["error"].is_null() || answer["error"].is_string());
  EXPECT_TRUE(answer["ms"].is_number_integer());
  EXPECT_GE(answer["ms"].get<std::int64_t>(), 0);
}

TEST(AiProxyAddress, AnythingOutsideTheBaseIsRefusedWithoutReadingTheKey) {
  ai_proxy::Settings settings{"https://openrouter.ai/", "https://site.example/graph/"};
  int reads = 0;
  auto reader = [&]() -> std::optional<std::string> {
    ++reads;
    return std::string(kKey);
  };
  for (std::string url : {"https://OPENROUTER.AI/api/v1/chat/completions", "https://openrouter.ai",
                          "https://openrouter.ai.example.com/api/v1/chat/completions",
                          "http://openrouter.ai/api/v1/chat/completions", "https://example.com/?https://openrouter.ai/",
                          " https://openrouter.ai/api/v1/chat/completions", ""}) {
    auto answer = ai_proxy::post(settings, url, Json::object(), nullptr, reader);
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error(), "refused: " + url + " is not an OpenRouter address");
  }
  EXPECT_EQ(reads, 0);
}

TEST(AiProxyAddress, SettingsComeFromTheEnvironment) {
  {
    // A null value unsets the variable for the scope, so the built-in defaults are used.
    ScopedEnv base("MIRELTO_OPENROUTER_BASE", std::nullopt), site("MIRELTO_SITE_URL", std::nullopt);
    auto settings = ai_proxy::Settings::from_environment();
    EXPECT_EQ(settings.base, "https://openrouter.ai/");
    EXPECT_EQ(settings.site, "https://mirelto.org/graph/");
  }
  {
    // Without its final "/" the base would also admit look-alike hosts.
    ScopedEnv base("MIRELTO_OPENROUTER_BASE", std::string("http://127.0.0.1:9")),
        site("MIRELTO_SITE_URL", std::string("https://other.example/graph/"));
    auto settings = ai_proxy::Settings::from_environment();
    EXPECT_EQ(settings.base, "http://127.0.0.1:9/");
    EXPECT_EQ(settings.site, "https://other.example/graph/");
    auto refused = ai_proxy::post(settings, "http://127.0.0.1:90/x", Json::object(), nullptr,
                                  [] { return std::optional<std::string>(kKey); });
    EXPECT_FALSE(refused);
  }
}

TEST(AiProxyLimits, TimeoutIsClampedToFiveToSixHundredSeconds) {
  // A null or non-numeric timeout gives the default of 45. Numbers are clamped to 5..600, so 2^63
  // gives 600 and 0 or -30 give 5. A fraction is cut down, so 7.9 gives 7.
  struct Case {
    Json timeout;
    long seconds;
  } cases[] = {
      {nullptr, 45}, {1, 5},        {5, 5},   {45, 45},   {600, 600},
      {601, 600},    {10000, 600},  {0, 5},   {-30, 5},   {Json(std::uint64_t(1) << 63), 600},
      {7.9, 7},      {"12", 45},
  };
  for (const auto& c : cases) EXPECT_EQ(ai_proxy::effective_timeout(c.timeout), c.seconds) << c.timeout.dump();
}

TEST(AiProxyText, InvalidSequencesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9", "caf" + fffd},
      {"a\xFF" "b", "a" + fffd + "b"},
      {"\xF0\x9F\x98", fffd},                  // cut short: one replacement
      {"\xE0\x80", fffd + fffd},               // overlong start, then a stray byte
      {"\xED\xA0\x80", fffd + fffd + fffd},    // surrogate
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
}

TEST_F(AiProxyTest, NoKeyRejectsWithoutARequest) {
  // A reader that finds no key rejects the post before any connection is made.
  auto answer = ai_proxy::post(settings, server.base() + "echo", Json::object(), nullptr,
                               [] { return std::optional<std::string>(); });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "no OpenRouter key in the Keychain");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(AiProxyTest, EachKindOfResponseGivesItsHostAnswer) {
  const std::string fffd = "\xEF\xBF\xBD";
  // The error comes from error.message only when the status is not 2xx and that member is a
  // string; other failures read "request failed (status)". A body that is not JSON gives a null
  // json and "unreadable answer" whatever its status. Invalid UTF-8 is replaced before parsing, in
  // raw as well.
  struct Case {
    std::string path;
    int status;
    Json json;
    std::string raw;
    Json error;
  } cases[] = {
      {"status/200/json", 200, {{"choices", {{{"message", {{"content", "hi"}}}}}}},
       R"({"choices":[{"message":{"content":"hi"}}]})", nullptr},
      {"status/200/json-message", 200, {{"error", {{"message", "only a notice"}}}, {"ok", true}},
       R"({"error":{"message":"only a notice"},"ok":true})", nullptr},
      {"status/401/json-message", 401, {{"error", {{"message", "User not found."}, {"code", 401}}}},
       R"({"error":{"message":"User not found.","code":401}})", "User not found."},
      {"status/500/json-no-message", 500, {{"error", {{"code", 500}, {"message", 17}}}},
       R"({"error":{"code":500,"message":17}})", "request failed (500)"},
      {"status/404/json-array", 404, Json::array({1, 2}), "[1,2]", "request failed (404)"},
      {"status/500/plain", 500, nullptr, "Internal Server Error", "unreadable answer"},
      {"status/200/letters", 200, nullptr, "ok", "unreadable answer"},
      {"status/200/empty", 200, nullptr, "", "unreadable answer"},
      {"status/200/deep", 200, nullptr, std::string(200000, '[') + std::string(200000, ']'), "unreadable answer"},
      {"status/200/invalid-utf8", 200, {{"t", "caf" + fffd}}, "{\"t\":\"caf" + fffd + "\"}", nullptr},
      // Redirects are answered as they are, never followed with the key.
      {"redirect", 302, {{"moved", true}}, R"({"moved":true})", nullptr},
  };
  for (const auto& c : cases) {
    Json answer = post(c.path);
    SCOPED_TRACE(c.path);
    expect_answer_shape(answer);
    EXPECT_EQ(answer["status"], c.status);
    EXPECT_EQ(answer["json"], c.json);
    EXPECT_EQ(answer["raw"], c.raw);
    EXPECT_EQ(answer["error"], c.error);
  }
  // None of the paths above is echo, so a request for /echo could only come from following the
  // redirect.
  for (const auto& request : server.requests()) EXPECT_NE(request["url"], "/echo");
}

TEST_F(AiProxyTest, RequestCarriesTheHeadersAndTheCompactBody) {
  Json body = Json::parse(R"({"model":"openai/gpt-4o","messages":[{"role":"user","content":"Ol\u00e1 \"x\""}],)"
                          R"("temperature":0.2})");
  Json answer = post("echo", body, 30);
  EXPECT_EQ(answer["status"], 200);
  EXPECT_EQ(answer["json"]["received"], body);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const Json& request = requests[0];
  EXPECT_EQ(request["method"], "POST");
  EXPECT_EQ(request["url"], "/echo");
  // The body is sent as its compact dump, with the escapes of the parsed text rewritten in that
  // form.
  EXPECT_EQ(request["body"], body.dump());
  const Json& headers = request["headers"];
  EXPECT_EQ(headers["authorization"], std::string("Bearer ") + kKey);
  EXPECT_EQ(headers["http-referer"], "https://site.example/graph/");
  EXPECT_EQ(headers["x-title"], "Mirelto Graph Editor");
  EXPECT_EQ(headers["content-type"], "application/json");
  EXPECT_EQ(headers["accept"], "*/*");
  EXPECT_EQ(key_reads, 1);
}

TEST_F(AiProxyTest, NoResponseResolvesWithStatusZero) {
  RefusingPort refusing;
  settings.base = refusing.base();
  auto answer = ai_proxy::post(settings, refusing.base() + "api/v1/chat/completions", Json::object(), nullptr, reader);
  // A failure to connect still resolves, with status 0, an empty raw, and the transport's message
  // as the error; only refusals reject.
  ASSERT_TRUE(answer) << answer.error();
  expect_answer_shape(*answer);
  EXPECT_EQ((*answer)["status"], 0);
  EXPECT_EQ((*answer)["json"], nullptr);
  EXPECT_EQ((*answer)["raw"], "");
  EXPECT_NE((*answer)["error"].get<std::string>().find("Couldn't connect to server"), std::string::npos)
      << (*answer)["error"];
}

TEST_F(AiProxyTest, SlowAnswerIsCutAtTheClampedLimit) {
  // timeout 1 is raised to 5 s; the stand-in would answer after 9 s.
  Json answer = post("slow?ms=9000", Json::object(), 1);
  expect_answer_shape(answer);
  EXPECT_EQ(answer["status"], 0);
  EXPECT_EQ(answer["json"], nullptr);
  EXPECT_EQ(answer["raw"], "");
  EXPECT_NE(answer["error"].get<std::string>().find("Timeout was reached"), std::string::npos) << answer["error"];
  EXPECT_GE(answer["ms"].get<std::int64_t>(), 5000);
  EXPECT_LT(answer["ms"].get<std::int64_t>(), 9000);
}

TEST_F(AiProxyTest, BodyCutOffAfterTheHeadersCountsAsEmpty) {
  // The headers arrive but the body stalls until the 5 s limit. The 200 status is kept and the
  // missing body counts as unreadable.
  Json answer = post("stall-body", Json::object(), 5);
  expect_answer_shape(answer);
  EXPECT_EQ(answer["status"], 200);
  EXPECT_EQ(answer["json"], nullptr);
  EXPECT_EQ(answer["raw"], "");
  EXPECT_EQ(answer["error"], "unreadable answer");
}

TEST_F(AiProxyTest, TwentyCallsAreInFlightAtOnce) {
  // The stand-in answers nobody until all twenty wait together, so calls
  // made one after another would all run into the 5 s limit instead.
  constexpr int kCalls = 20;
  std::vector<Json> answers(kCalls);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCalls; ++i) {
    threads.emplace_back([&, i] {
      auto answer = ai_proxy::post(settings, server.base() + "barrier?n=20", Json{{"i", i}}, 5, reader);
      // A rejection is stored as a plain string, so the shape check on it fails visibly.
      answers[i] = answer ? *answer : Json(answer.error());
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i);
    expect_answer_shape(answers[i]);
    EXPECT_EQ(answers[i]["status"], 200);
    EXPECT_EQ(answers[i]["error"], nullptr);
    // Each thread sent its own index, so matching it back shows that no answers were crossed
    // between concurrent calls.
    EXPECT_EQ(answers[i]["json"]["received"]["i"], i);  // each call gets its own answer
    EXPECT_EQ(answers[i]["json"]["together"], kCalls);
  }
  EXPECT_EQ(server.requests().size(), static_cast<size_t>(kCalls));
  EXPECT_EQ(key_reads, kCalls);
}

TEST_F(AiProxyTest, ModelListIsReturnedAsTheServiceSendsIt) {
  settings.base = server.base() + "models/";
  auto list = ai_proxy::models(settings);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->dump(),
            R"({"data":[{"id":"openai/gpt-4o","pricing":{"prompt":"0.0000025"}},{"id":"z/y"}]})");

  settings.base = server.base() + "error-page/";
  auto error_page = ai_proxy::models(settings);
  ASSERT_TRUE(error_page) << error_page.error();
  // An error page that is valid JSON is returned as data, not as a failure.
  EXPECT_EQ((*error_page)["error"]["message"], "down for maintenance");

  settings.base = server.base() + "not-json/";
  auto not_json = ai_proxy::models(settings);
  ASSERT_FALSE(not_json);
  EXPECT_NE(not_json.error().find("parse error at line 1, column 1"), std::string::npos) << not_json.error();

  settings.base = server.base() + "deep/";
  auto deep = ai_proxy::models(settings);
  ASSERT_FALSE(deep);
  // The parser stops at 512 levels, so the deep page fails with that message.
  EXPECT_EQ(deep.error(), "parse error: nesting deeper than 512 levels");

  for (const auto& request : server.requests()) {
    EXPECT_EQ(request["method"], "GET");
    EXPECT_FALSE(request["headers"].contains("authorization"));
    EXPECT_FALSE(request["headers"].contains("x-title"));
    EXPECT_FALSE(request["headers"].contains("http-referer"));
  }
  // The model list is fetched without the key and without the site headers.
  EXPECT_EQ(key_reads, 0);

  RefusingPort refusing;
  settings.base = refusing.base();
  // Unlike post, models rejects when the service cannot be reached.
  auto unreachable = ai_proxy::models(settings);
  ASSERT_FALSE(unreachable);
  EXPECT_NE(unreachable.error().find("Couldn't connect to server"), std::string::npos) << unreachable.error();
}

// Through the commands, with the key in the real Secret Service: the key is
// in the Authorization header of every posted request and nowhere else, not
// in any answer, error or output.
TEST(AiProxyCommands, KeyGoesOnlyIntoTheAuthorizationHeader) {
  KeyringLock lock;
  AiServer server;
  RefusingPort refusing;
  ScopedEnv base("MIRELTO_OPENROUTER_BASE", server.base());
  ScopedEnv site("MIRELTO_SITE_URL", std::string("https://site.example/graph/"));
  // The two leading spaces are stored and sent as they are.
  const std::string key = std::string("  ") + kKey;  // as another tool may store it: sent unchanged
  if (auto stored = keystore::store(key, 10s); !stored)
    GTEST_SKIP() << "no Secret Service here (run inside scripts/with-test-session.sh): " << stored.error();
  ServiceTable services;

  std::vector<Outcome> outcomes;
  OutputCapture capture;
  outcomes.push_back(services.call("ai_post", {{"url", server.base() + "echo"}, {"body", {{"q", 1}}}}));
  outcomes.push_back(services.call("ai_post", {{"url", server.base() + "status/401/json-message"}, {"body", nullptr}}));
  outcomes.push_back(services.call("ai_post", {{"url", server.base() + "status/200/letters"}, {"body", "text"},
                                               {"timeout", 10}}));
  // The refusing port is not the configured base, so this post is refused before the key is read;
  // so is the other host on the next line.
  outcomes.push_back(services.call("ai_post", {{"url", refusing.base() + "x"}, {"body", Json::object()}}));
  outcomes.push_back(services.call("ai_post", {{"url", "https://evil.example/"}, {"body", Json::object()}}));
  outcomes.push_back(services.call("ai_models"));
  const std::string output = capture.finish();
  (void)keystore::remove(10s);

  ASSERT_TRUE(outcomes[0].ok) << outcomes[0].error;
  EXPECT_EQ(outcomes[0].value["json"]["received"], Json({{"q", 1}}));
  EXPECT_EQ(outcomes[1].value["error"], "User not found.");
  EXPECT_EQ(outcomes[2].value["error"], "unreadable answer");
  EXPECT_FALSE(outcomes[3].ok);
  EXPECT_EQ(outcomes[3].error, "refused: " + refusing.base() + "x is not an OpenRouter address");
  EXPECT_FALSE(outcomes[4].ok);
  EXPECT_TRUE(outcomes[5].ok) << outcomes[5].error;  // the stand-in's 404 page is JSON

  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.value.dump().find(kKey), std::string::npos);
    EXPECT_EQ(outcome.error.find(kKey), std::string::npos);
  }
  EXPECT_EQ(output.find(kKey), std::string::npos) << output;

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);  // three posts and the model list
  int with_key = 0;
  for (Json request : requests) {
    if (request["method"] == "POST") {
      // Header values lose their trailing spaces in transit, never the leading ones.
      EXPECT_EQ(request["headers"]["authorization"], "Bearer " + key);
      ++with_key;
      // With the one expected header removed, the rest of the request is searched for the key.
      request["headers"].erase("authorization");
    } else {
      EXPECT_FALSE(request["headers"].contains("authorization"));
    }
    EXPECT_EQ(request.dump().find(kKey), std::string::npos) << request.dump();
  }
  EXPECT_EQ(with_key, 3);
}

// The window closing while a request runs: the request is cut short and its
// thread is waited for, so nothing touches the host's objects after they are gone.
TEST(AiProxyCommands, ClosingTheHostCutsRunningCallsShortAndWaitsForThem) {
  AiServer server;
  ScopedEnv base("MIRELTO_OPENROUTER_BASE", server.base() + "slow/");
  ServiceTable services;
  std::mutex guard;
  std::vector<Outcome> outcomes;
  for (int i = 0; i < 2; ++i) {
    // Answers come from the call threads, so the list is guarded.
    services.table.find("ai_models")->run(Json::object(), [&](Outcome outcome) {
      std::lock_guard hold(guard);
      outcomes.push_back(std::move(outcome));
    });
  }
  for (int i = 0; i < 500 && server.requests().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server.requests().size(), 2u);

  const auto began = std::chrono::steady_clock::now();
  // close asks both calls to stop and joins them, so both callbacks have run by the time it
  // returns.
  services.context.calls->close();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  std::lock_guard hold(guard);
  ASSERT_EQ(outcomes.size(), 2u);  // both answered before close returned
  for (const auto& outcome : outcomes) EXPECT_FALSE(outcome.ok);

  // Starts as a success, so a command that never answered would fail the check below.
  Outcome refused = Outcome::success();
  services.table.find("ai_models")->run(Json::object(), [&](Outcome outcome) { refused = std::move(outcome); });
  EXPECT_EQ(refused.error, "the editor is shutting down");
}

TEST(AiProxyCommands, CallsDoNotHoldTheWorkerThatStartedThem) {
  KeyringLock lock;
  AiServer server;
  ScopedEnv base("MIRELTO_OPENROUTER_BASE", server.base());
  if (auto stored = keystore::store(kKey, 10s); !stored)
    GTEST_SKIP() << "no Secret Service here (run inside scripts/with-test-session.sh): " << stored.error();
  ServiceTable services;
  // One worker starts twenty calls in a row; the stand-in answers none until
  // all twenty wait together, so a call that held the worker would stop the rest.
  constexpr int kCalls = 20;
  std::mutex guard;
  std::condition_variable arrived;
  std::vector<Outcome> outcomes;
  const Command* post = services.table.find("ai_post");
  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i) {
      // run must hand each call to its own thread and return at once. Otherwise the first call
      // would wait at the barrier and the other nineteen would never be sent.
      post->run({{"url", server.base() + "barrier?n=20"}, {"body", {{"i", i}}}, {"timeout", 5}},
                [&](Outcome outcome) {
                  std::lock_guard hold(guard);
                  outcomes.push_back(std::move(outcome));
                  arrived.notify_all();
                });
    }
  });
  worker.join();
  std::unique_lock wait(guard);
  // Waits up to 30 s for all twenty answers, well past the 5 s limit of each call.
  arrived.wait_for(wait, 30s, [&] { return outcomes.size() == kCalls; });
  (void)keystore::remove(10s);
  ASSERT_EQ(outcomes.size(), static_cast<size_t>(kCalls));
  std::set<int> seen;
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.value["status"], 200) << outcome.value.dump();
    seen.insert(outcome.value["json"]["received"]["i"].get<int>());
  }
  // Twenty distinct indices show that each call got its own answer.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kCalls));
}

}  // namespace
