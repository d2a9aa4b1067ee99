// The OpenRouter key in the real Secret Service (gnome-keyring on a private
// session bus): store, status, delete, trimming, and the time limit on calls.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "fixtures/service_support.hpp"
#include "keystore.hpp"

using namespace mirelto;
using namespace mirelto::testing_support;
using namespace std::chrono_literals;

namespace {

// How another tool (secret-tool, a password manager) would write the entry:
// the same service and account under a schema of its own.
const SecretSchema kOtherTool = {"org.example.OtherTool",
                                 SECRET_SCHEMA_NONE,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void store_as_other_tool(const char* secret) {
  GError* error = nullptr;
  secret_password_store_sync(&kOtherTool, SECRET_COLLECTION_DEFAULT, "other tool", secret, nullptr, &error,
                             "service", keystore::kService, "account", keystore::kAccount, nullptr);
  ASSERT_EQ(error, nullptr) << error->message;
}

// Every item in the store under our service and account, whoever wrote it.
int entries() {
  GHashTable* attributes = secret_attributes_build(&kOtherTool, "service", keystore::kService, "account",
                                                   keystore::kAccount, nullptr);
  g_hash_table_remove(attributes, "xdg:schema");
  GError* error = nullptr;
  GList* items = secret_service_search_sync(nullptr, nullptr, attributes,
                                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL), nullptr, &error);
  g_hash_table_unref(attributes);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return -1;
  }
  int count = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return count;
}

// Run in a throwaway session of its own (see the test below): stores a key,
// locks every collection, then reports what each command answers.
const bool kIsLockedKeyringChild = [] {
  if (!std::getenv("MIRELTO_LOCKED_KEYRING_CHILD")) return false;
  Json report = Json::object();
  report["stored"] = static_cast<bool>(keystore::store("sk-or-v1-locked", 10s));
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  if (service) {
    GList* collections = secret_service_get_collections(service);
    report["locked"] = secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
    g_list_free_full(collections, g_object_unref);
  }
  if (error) report["setup_error"] = error->message;
  ServiceTable services;
  auto status = services.call("key_status");
  report["status"] = status.ok ? status.value : Json(status.error);
  auto set = services.call("key_set", {{"key", "sk-or-v1-new"}});
  report["set"] = set.ok ? Json(true) : Json(set.error);
  report["reader"] = keystore::read_stored_key().has_value();
  ScopedEnv base("MIRELTO_OPENROUTER_BASE", std::string("http://127.0.0.1:9/"));
  ServiceTable proxied;
  auto post = proxied.call("ai_post", {{"url", "http://127.0.0.1:9/x"}, {"body", Json::object()}});
  report["post"] = post.ok ? Json(post.value) : Json(post.error);
  std::fputs(report.dump().c_str(), stdout);
  std::fflush(stdout);
  std::_Exit(0);
}();

class KeyStoreTest : public ::testing::Test {
 protected:
  KeyringLock lock;
  void SetUp() override {
    auto cleared = keystore::remove(10s);
    if (!cleared) GTEST_SKIP() << "no Secret Service here (run inside scripts/with-test-session.sh): "
                               << cleared.error();
  }
  void TearDown() override { (void)keystore::remove(10s); }
  ServiceTable services;
};

TEST_F(KeyStoreTest, SetTrimsStatusAndReaderSeeTheKey) {
  Outcome set = services.call("key_set", {{"key", "  \tsk-or-v1-abc123\n "}});
  ASSERT_TRUE(set.ok) << set.error;
  EXPECT_TRUE(set.value.is_null());
  EXPECT_EQ(services.call("key_status").value, true);
  EXPECT_EQ(keystore::read_stored_key(), "sk-or-v1-abc123");
  EXPECT_EQ(entries(), 1);
  // A second key replaces the first: still one entry.
  ASSERT_TRUE(services.call("key_set", {{"key", "sk-or-v1-second"}}).ok);
  EXPECT_EQ(keystore::read_stored_key(), "sk-or-v1-second");
  EXPECT_EQ(entries(), 1);
}

TEST_F(KeyStoreTest, BlankKeysAreRefusedAndThePreviousKeyStays) {
  ASSERT_TRUE(services.call("key_set", {{"key", "sk-or-v1-keep"}}).ok);
  for (const char* blank : {"", "   ", "\t\r\n", "\xC2\xA0\xE3\x80\x80 "}) {
    Outcome set = services.call("key_set", {{"key", blank}});
    EXPECT_FALSE(set.ok);
    EXPECT_EQ(set.error, "empty key");
  }
  EXPECT_EQ(keystore::read_stored_key(), "sk-or-v1-keep");
}

TEST_F(KeyStoreTest, StatusIsFalseWithoutAKey) {
  Outcome status = services.call("key_status");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value, false);
  EXPECT_EQ(keystore::read_stored_key(), std::nullopt);
  auto found = keystore::lookup();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, std::nullopt);
}

TEST_F(KeyStoreTest, DeleteSucceedsTwiceInARow) {
  ASSERT_TRUE(services.call("key_set", {{"key", "sk-or-v1-gone"}}).ok);
  for (int round = 0; round < 2; ++round) {
    Outcome deleted = services.call("key_delete");
    EXPECT_TRUE(deleted.ok) << deleted.error;
    EXPECT_TRUE(deleted.value.is_null());
  }
  EXPECT_EQ(services.call("key_status").value, false);
  EXPECT_EQ(entries(), 0);
}

TEST_F(KeyStoreTest, EntryWrittenByAnotherToolIsTheSameEntry) {
  store_as_other_tool("  sk-or-v1-spaced  ");
  EXPECT_EQ(services.call("key_status").value, true);
  EXPECT_EQ(keystore::read_stored_key(), "  sk-or-v1-spaced  ");  // exactly as stored

  store_as_other_tool(" \t ");
  EXPECT_EQ(services.call("key_status").value, false);
  EXPECT_EQ(keystore::read_stored_key(), std::nullopt);

  // Storing over the other tool's entry leaves one entry, with our key.
  ASSERT_TRUE(services.call("key_set", {{"key", "sk-or-v1-ours"}}).ok);
  EXPECT_EQ(keystore::read_stored_key(), "sk-or-v1-ours");
  EXPECT_EQ(entries(), 1);

  ASSERT_TRUE(services.call("key_delete").ok);
  EXPECT_EQ(entries(), 0);
}

TEST_F(KeyStoreTest, CommandsAnswerInTheOrderTheyWereMade) {
  // The calls overlap on the main loop; each must see the one before it.
  std::vector<std::string> order;
  std::optional<Json> status_after_set, status_after_delete;
  auto record = [&](const char* name, std::optional<Json>* slot) {
    return [&, name, slot](Outcome outcome) {
      order.push_back(name);
      if (slot) *slot = outcome.value;
    };
  };
  services.table.find("key_set")->run({{"key", "sk-or-v1-order"}}, record("set", nullptr));
  services.table.find("key_status")->run(Json::object(), record("status", &status_after_set));
  services.table.find("key_delete")->run(Json::object(), record("delete", nullptr));
  services.table.find("key_status")->run(Json::object(), record("status", &status_after_delete));
  while (order.size() < 4) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(order, (std::vector<std::string>{"set", "status", "delete", "status"}));
  EXPECT_EQ(status_after_set, Json(true));
  EXPECT_EQ(status_after_delete, Json(false));
}

TEST(KeyStoreLocked, ALockedStoreReadsAsNoKeyAndRefusesToStore) {
  // A locked keyring that cannot ask for its password, in a session bus and
  // keyring of its own so the shared one stays unlocked. (A prompt nobody
  // answers is the time limit's case, tested below with a call that never ends.)
  TempDir home;
  // No display: the unlock prompt cannot be shown, as on a headless login.
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.path() + "' XDG_DATA_HOME='" + home.path() +
                        "/data' MIRELTO_LOCKED_KEYRING_CHILD=1 dbus-run-session -- sh -c "
                        "'echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
                        "exec /proc/" + std::to_string(::getpid()) + "/exe' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  Json report = Json::parse(out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << out;
  if (!report.value("stored", false) || report.contains("setup_error"))
    GTEST_SKIP() << "no keyring could be started here: " << report.dump();
  EXPECT_EQ(report["status"], false);
  EXPECT_EQ(report["set"], "Cannot create an item in a locked collection");  // the store's own words
  EXPECT_EQ(report["reader"], false);
  EXPECT_EQ(report["post"], "no OpenRouter key in the Keychain");
}

// A call that never completes until it is cancelled, as a store waiting on an
// unanswered unlock prompt behaves.
void begin_endless(GCancellable* cancellable, GAsyncReadyCallback callback, void* data) {
  GTask* task = g_task_new(nullptr, cancellable, callback, data);
  g_cancellable_connect(
      cancellable, G_CALLBACK(+[](GCancellable*, gpointer t) { g_task_return_error_if_cancelled(G_TASK(t)); }),
      task, g_object_unref);
}

TEST(KeyStoreLimit, AStoreThatNeverAnswersIsGivenUp) {
  // Blocking form, as the AI proxy uses it from a worker thread.
  bool timed_out = false, finished = false;
  bool done = keystore::run_on_private_context(
      [&] {
        keystore::run_with_limit(begin_endless, 200ms, [&](GObject*, GAsyncResult*, bool t) {
          timed_out = t;
          finished = true;
        });
      },
      [&] { return finished; }, 200ms);
  EXPECT_TRUE(done);
  EXPECT_TRUE(timed_out);

  // Asynchronous form, as the commands use it: the main loop keeps running
  // other work meanwhile and the answer still comes.
  finished = timed_out = false;
  int ticks = 0;
  guint ticker = g_timeout_add(10, [](gpointer n) -> gboolean { ++*static_cast<int*>(n); return G_SOURCE_CONTINUE; },
                               &ticks);
  keystore::run_with_limit(begin_endless, 300ms, [&](GObject*, GAsyncResult*, bool t) {
    timed_out = t;
    finished = true;
  });
  while (!finished) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(ticker);
  EXPECT_TRUE(timed_out);
  EXPECT_GT(ticks, 5);
}

TEST(KeyStoreLimit, ACallThatIgnoresItsCancellationIsGivenUpAfterTheGrace) {
  // The call's callback is kept and never invoked, not even on cancellation.
  struct Stuck {
    GAsyncReadyCallback callback = nullptr;
    void* data = nullptr;
  } stuck;
  int calls = 0;
  bool timed_out = false;
  GAsyncResult* result = reinterpret_cast<GAsyncResult*>(1);
  keystore::run_with_limit(
      [&](GCancellable*, GAsyncReadyCallback callback, void* data) {
        stuck.callback = callback;
        stuck.data = data;
      },
      100ms,
      [&](GObject*, GAsyncResult* r, bool t) {
        ++calls;
        result = r;
        timed_out = t;
      },
      100ms);
  while (calls == 0) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(result, nullptr);
  EXPECT_TRUE(timed_out);
  // A late answer after that is ignored: `finish` runs once only.
  GTask* late = g_task_new(nullptr, nullptr, stuck.callback, stuck.data);
  g_task_return_boolean(late, TRUE);
  g_object_unref(late);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(calls, 1);
}

TEST(KeyStoreLimit, ACompletedCallIsNotMarkedTimedOut) {
  bool timed_out = true, finished = false;
  keystore::run_with_limit(
      [](GCancellable* cancellable, GAsyncReadyCallback callback, void* data) {
        GTask* task = g_task_new(nullptr, cancellable, callback, data);
        g_task_return_boolean(task, TRUE);
        g_object_unref(task);
      },
      10s,
      [&](GObject*, GAsyncResult*, bool t) {
        timed_out = t;
        finished = true;
      });
  while (!finished) g_main_context_iteration(nullptr, TRUE);
  EXPECT_FALSE(timed_out);
}

TEST(KeyStoreTrim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"  key  ", "key"},
      {"\t\n\r\v\fkey\n", "key"},
      {"\xC2\xA0key\xE2\x80\x83", "key"},  // no-break space, em space
      {"a b", "a b"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(keystore::trim(c.in), c.out) << c.in;
}

}  // namespace
