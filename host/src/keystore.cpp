/*
 * Stores, reads and clears one Secret Service entry through libsecret's asynchronous calls. Each
 * call goes through run_with_limit, which gives it a Pending record holding a cancellable, a timer
 * that cancels it at the limit and a later guard that gives up if no reply comes. Storing then
 * chains into a search for items with the same service and account under other schemas, and
 * deletes them one at a time. The blocking forms run the same calls on a private main context
 * pushed for the calling thread, and iterate it until a result lands in a shared slot. trim and
 * the white-space helpers decide whether a looked-up secret counts as blank.
 */
#include "keystore.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>

namespace mirelto::keystore {
namespace {

// Entries are matched by service and account only, so an entry written by
// another tool (secret-tool, a password manager) is the same entry.
const SecretSchema kSchema = {
    "org.mirelto.grapheditor.OpenRouterKey",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

constexpr const char* kLabel = "Mirelto Graph Editor: OpenRouter API key";

// Deleters, so that each GLib resource taken in a callback is released on every early return.
struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct SecretFree {
  void operator()(gchar* s) const { secret_password_free(s); }
};
using SecretPtr = std::unique_ptr<gchar, SecretFree>;

struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};

// Destroying detaches the source from its context, so its callback can no longer run. The unref
// then drops the reference held here; Pending relies on this when it resets timer or guard.
struct SourceDestroy {
  void operator()(GSource* s) const {
    g_source_destroy(s);
    g_source_unref(s);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

struct ContextUnref {
  void operator()(GMainContext* c) const { g_main_context_unref(c); }
};

// Whole seconds, truncated, once the limit reaches one second: 60000 ms gives "60 s", 1500 ms
// gives "1 s", 500 ms gives "500 ms".
std::string limit_text(std::chrono::milliseconds limit) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  if (seconds >= 1) return std::to_string(seconds) + " s";
  return std::to_string(limit.count()) + " ms";
}

// A timeout takes precedence over whatever error the cancelled call reported. A missing or empty
// message falls back to a generic text.
std::string failure_text(const GError* error, bool timed_out, std::chrono::milliseconds limit) {
  if (timed_out) return "the credential store did not answer within " + limit_text(limit);
  if (error && error->message && error->message[0]) return error->message;
  return "the credential store failed";
}

// One operation in flight, shared by its completion callback and its guard.
struct Pending {
  std::unique_ptr<GCancellable, ObjectUnref> cancellable{g_cancellable_new()};
  SourcePtr timer;  // cancels the call at the limit
  SourcePtr guard;  // gives up on a call that does not even report its cancellation
  // Set by the timer and passed to finish, so that an error which follows the cancellation is
  // reported as a timeout.
  bool timed_out = false;
  // Set by whichever of on_ready and on_guard runs first; the other then does nothing, which keeps
  // finish to a single call.
  bool finished = false;
  Finish finish;
};
using PendingRef = std::shared_ptr<Pending>;

// Takes ownership of the heap PendingRef that was handed to begin, and copies it so the Pending
// stays alive while its own sources are reset. Resetting timer and guard before finish stops
// either from firing later; destroying the guard also frees the guard's own PendingRef.
void on_ready(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingRef> ref(static_cast<PendingRef*>(data));
  PendingRef pending = *ref;
  if (pending->finished) return;  // already given up
  pending->finished = true;
  pending->timer.reset();
  pending->guard.reset();
  pending->finish(source, result, pending->timed_out);
}

// Keeps no reference of its own. It only marks the timeout and cancels; the outcome still arrives
// through the operation's callback, on_ready.
gboolean on_timer(gpointer data) {
  auto* pending = static_cast<Pending*>(data);  // the timer dies with its Pending
  pending->timed_out = true;
  g_cancellable_cancel(pending->cancellable.get());
  return G_SOURCE_REMOVE;
}

// Fires grace after the limit when on_ready has not run yet: finish then gets a null source and
// result, which each caller turns into a timeout message. If on_ready arrives later, it sees
// finished and returns.
gboolean on_guard(gpointer data) {
  PendingRef pending = *static_cast<PendingRef*>(data);
  if (!pending->finished) {
    pending->finished = true;
    pending->timed_out = true;
    pending->timer.reset();
    pending->finish(nullptr, nullptr, true);
  }
  return G_SOURCE_REMOVE;
}

// Unicode White_Space code points, as a UTF-8 sequence starting at `s`.
size_t white_space_length(std::string_view s) {
  static constexpr std::string_view kMultiByte[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
      "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  // A space or a byte from 0x09 to 0x0D counts as one byte. Otherwise the first listed sequence
  // that s starts with gives the length, and anything else gives 0.
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  for (auto w : kMultiByte)
    if (s.starts_with(w)) return w.size();
  return 0;
}

bool ends_with_white_space(std::string_view s, size_t& length) {
  // Returns at the first n whose last n bytes form exactly one white-space sequence. On false,
  // length is left untouched.
  for (size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    if (white_space_length(s.substr(s.size() - n)) == n) {
      length = n;
      return true;
    }
  }
  return false;
}

// Waits on a private context for an asynchronous call made by `start_call`.
template <typename Result>
Result blocking(std::chrono::milliseconds limit, Result on_abandon,
                const std::function<void(std::function<void(Result)>)>& start_call) {
  // The completion lambda holds the slot by value, not this frame. When the private loop gives up
  // before a result arrives, on_abandon is returned instead.
  auto slot = std::make_shared<std::optional<Result>>();
  bool done = run_on_private_context(
      [&] { start_call([slot](Result r) { *slot = std::move(r); }); }, [&] { return slot->has_value(); }, limit);
  if (!done) return on_abandon;
  return std::move(**slot);
}

}  // namespace

// Strips whole white-space sequences from the front, then from the back; an all-white-space text
// ends up empty.
std::string trim(std::string_view text) {
  size_t n;
  while ((n = white_space_length(text)) > 0) text.remove_prefix(n);
  while (ends_with_white_space(text, n)) text.remove_suffix(n);
  return std::string(text);
}

void run_with_limit(const Begin& begin, std::chrono::milliseconds limit, Finish finish,
                    std::chrono::milliseconds grace) {
  auto pending = std::make_shared<Pending>();
  pending->finish = std::move(finish);
  // The timer, the guard and the operation itself all attach to the thread-default context taken
  // here. So the caller's loop, or the private one that run_on_private_context pushes, drives all
  // three.
  GMainContext* context = g_main_context_get_thread_default();
  pending->timer.reset(g_timeout_source_new(static_cast<guint>(limit.count())));
  g_source_set_callback(pending->timer.get(), on_timer, pending.get(), nullptr);
  g_source_attach(pending->timer.get(), context);
  // With limit 60000 and grace 2000, the timer cancels at 60 s and the guard gives up at 62 s.
  pending->guard.reset(g_timeout_source_new(static_cast<guint>((limit + grace).count())));
  // The guard and the operation each get their own heap PendingRef. The guard's is deleted by its
  // destroy notify and the operation's by on_ready, so the Pending lives until both are done with
  // it.
  g_source_set_callback(pending->guard.get(), on_guard, new PendingRef(pending),
                        [](gpointer ref) { delete static_cast<PendingRef*>(ref); });
  g_source_attach(pending->guard.get(), context);
  GCancellable* cancellable = pending->cancellable.get();
  // begin runs synchronously here, before run_with_limit returns.
  begin(cancellable, on_ready, new PendingRef(std::move(pending)));
}

bool run_on_private_context(const std::function<void()>& start, const std::function<bool()>& finished,
                            std::chrono::milliseconds limit) {
  // Pushing the new context as the thread default makes the calls that start makes attach their
  // sources and callbacks to it. Iterating it then dispatches only those, and nothing else on this
  // thread.
  std::unique_ptr<GMainContext, ContextUnref> context(g_main_context_new());
  g_main_context_push_thread_default(context.get());
  start();
  // The operation's own limit cancels it; the grace period only guards
  // against a call that never reports back even after being cancelled.
  bool expired = false;
  // Twice the default grace over the limit, later than the guard of any call started with the
  // default grace, so normally on_guard reports first. The bound covers the whole chain that start
  // begins, not each call in it; with the default 60 s limit the wait ends by about 64 s.
  SourcePtr guard(g_timeout_source_new(static_cast<guint>((limit + 2 * kDefaultGrace).count())));
  g_source_set_callback(
      guard.get(), [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; },
      &expired, nullptr);
  g_source_attach(guard.get(), context.get());
  while (!finished() && !expired) g_main_context_iteration(context.get(), TRUE);
  // The guard points at the local expired flag, so it is destroyed before the function returns.
  guard.reset();
  g_main_context_pop_thread_default(context.get());
  // False only when the loop ended on the guard with no result.
  return finished();
}

namespace {

struct ListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ListFree>;

// Deletes, one after another, the items of `items` from `next` on; then `done`.
void delete_items(std::shared_ptr<ItemList> items, GList* next, std::chrono::milliseconds limit, Done done) {
  // Each deletion starts only after the previous one has reported, and the first error ends the
  // chain with that error. items keeps the list and its references alive while next walks it; an
  // empty list reports success at once.
  if (!next) return done({});
  auto* item = SECRET_ITEM(next->data);
  run_with_limit(
      [item](GCancellable* cancellable, GAsyncReadyCallback callback, void* data) {
        secret_item_delete(item, cancellable, callback, data);
      },
      limit,
      [items, next, limit, done = std::move(done)](GObject* source, GAsyncResult* result, bool timed_out) mutable {
        // A null result means the guard gave up on this call.
        if (!result) return done(std::unexpected(failure_text(nullptr, true, limit)));
        GError* raw = nullptr;
        secret_item_delete_finish(SECRET_ITEM(source), result, &raw);
        ErrorPtr error(raw);
        if (error) return done(std::unexpected(failure_text(error.get(), timed_out, limit)));
        delete_items(std::move(items), next->next, limit, std::move(done));
      });
}

// After our entry is stored, other items for the same service and account
// (written by another tool under its own schema) are removed, so that there
// is one entry and every reader finds the key just stored.
void remove_other_entries(std::chrono::milliseconds limit, Done done) {
  run_with_limit(
      [](GCancellable* cancellable, GAsyncReadyCallback callback, void* data) {
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(kService));
        g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(kAccount));
        // With no schema and SECRET_SEARCH_ALL, the search finds every item carrying these two
        // attributes, whatever schema wrote it.
        secret_service_search(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, cancellable, callback, data);
        g_hash_table_unref(attributes);
      },
      limit,
      [limit, done = std::move(done)](GObject* source, GAsyncResult* result, bool timed_out) mutable {
        if (!result) return done(std::unexpected(failure_text(nullptr, true, limit)));
        GError* raw = nullptr;
        GList* found = secret_service_search_finish(SECRET_SERVICE(source), result, &raw);
        ErrorPtr error(raw);
        if (error) return done(std::unexpected(failure_text(error.get(), timed_out, limit)));
        GList* others = nullptr;
        for (GList* at = found; at; at = at->next) {
          std::unique_ptr<gchar, decltype(&g_free)> schema(secret_item_get_schema_name(SECRET_ITEM(at->data)),
                                                            g_free);
          // Items whose schema name is missing or differs from kSchema's are kept, each with a
          // reference of its own, so the search list can be freed at once.
          if (!schema || std::string_view(schema.get()) != kSchema.name)
            others = g_list_prepend(others, g_object_ref(at->data));
        }
        g_list_free_full(found, g_object_unref);
        auto items = std::make_shared<ItemList>(others);
        delete_items(items, others, limit, std::move(done));
      });
}

}  // namespace

void store_async(std::string secret, std::chrono::milliseconds limit, Done done) {
  run_with_limit(
      [&secret](GCancellable* cancellable, GAsyncReadyCallback callback, void* data) {
        secret_password_store(&kSchema, SECRET_COLLECTION_DEFAULT, kLabel, secret.c_str(), cancellable, callback,
                              data, "service", kService, "account", kAccount, nullptr);
      },
      limit,
      [limit, done = std::move(done)](GObject*, GAsyncResult* result, bool timed_out) mutable {
        if (!result) return done(std::unexpected(failure_text(nullptr, true, limit)));
        GError* raw = nullptr;
        gboolean ok = secret_password_store_finish(result, &raw);
        ErrorPtr error(raw);
        if (!ok || error) return done(std::unexpected(failure_text(error.get(), timed_out, limit)));
        // On success, done is called by the cleanup chain, not here.
        remove_other_entries(limit, std::move(done));
      });
  // libsecret copied the secret; do not leave it lying in freed memory.
  std::fill(secret.begin(), secret.end(), '\0');
}

void lookup_async(std::chrono::milliseconds limit, LookupDone done) {
  run_with_limit(
      [](GCancellable* cancellable, GAsyncReadyCallback callback, void* data) {
        secret_password_lookup(&kSchema, cancellable, callback, data, "service", kService, "account", kAccount,
                               nullptr);
      },
      limit,
      [limit, done = std::move(done)](GObject*, GAsyncResult* result, bool timed_out) {
        if (!result) return done(std::unexpected(failure_text(nullptr, true, limit)));
        GError* raw = nullptr;
        SecretPtr secret(secret_password_lookup_finish(result, &raw));
        ErrorPtr error(raw);
        if (error) return done(std::unexpected(failure_text(error.get(), timed_out, limit)));
        // A missing entry, and one that trims to empty, are both reported as no key. A key that is
        // found is passed on untrimmed, as stored.
        if (!secret) return done(std::optional<std::string>{});
        std::string value(secret.get());
        if (trim(value).empty()) return done(std::optional<std::string>{});
        done(std::optional<std::string>(std::move(value)));
      });
}

void remove_async(std::chrono::milliseconds limit, Done done) {
  run_with_limit(
      [](GCancellable* cancellable, GAsyncReadyCallback callback, void* data) {
        secret_password_clear(&kSchema, cancellable, callback, data, "service", kService, "account", kAccount,
                              nullptr);
      },
      limit,
      [limit, done = std::move(done)](GObject*, GAsyncResult* result, bool timed_out) {
        if (!result) return done(std::unexpected(failure_text(nullptr, true, limit)));
        GError* raw = nullptr;
        secret_password_clear_finish(result, &raw);  // false without an error: there was no entry
        ErrorPtr error(raw);
        if (error) return done(std::unexpected(failure_text(error.get(), timed_out, limit)));
        done({});
      });
}

std::expected<void, std::string> store(std::string_view secret, std::chrono::milliseconds limit) {
  using R = std::expected<void, std::string>;
  // When the private loop gives up without any answer, the result is the timeout message for
  // limit.
  return blocking<R>(limit, std::unexpected(failure_text(nullptr, true, limit)),
                     [&](std::function<void(R)> done) { store_async(std::string(secret), limit, std::move(done)); });
}

std::expected<std::optional<std::string>, std::string> lookup(std::chrono::milliseconds limit) {
  using R = std::expected<std::optional<std::string>, std::string>;
  return blocking<R>(limit, std::unexpected(failure_text(nullptr, true, limit)),
                     [&](std::function<void(R)> done) { lookup_async(limit, std::move(done)); });
}

std::expected<void, std::string> remove(std::chrono::milliseconds limit) {
  using R = std::expected<void, std::string>;
  return blocking<R>(limit, std::unexpected(failure_text(nullptr, true, limit)),
                     [&](std::function<void(R)> done) { remove_async(limit, std::move(done)); });
}

std::optional<std::string> read_stored_key(std::chrono::milliseconds limit) {
  auto found = lookup(limit);
  // Any store error becomes nothing, the same as a missing key.
  if (!found) return std::nullopt;
  return std::move(*found);
}

}  // namespace mirelto::keystore
