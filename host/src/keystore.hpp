// The OpenRouter key in the desktop's credential store (the Secret Service):
// one entry, service "org.mirelto.grapheditor", account "openrouter".
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GCancellable GCancellable;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GObject GObject;
typedef void (*GAsyncReadyCallback)(GObject*, GAsyncResult*, void*);

namespace mirelto::keystore {

inline constexpr const char* kService = "org.mirelto.grapheditor";
inline constexpr const char* kAccount = "openrouter";

// How long one call to the store may take before it is given up; long
// enough to type a password into the store's unlock prompt.
inline constexpr std::chrono::milliseconds kDefaultLimit{60'000};

// Removes Unicode white space at both ends.
std::string trim(std::string_view text);

using Done = std::function<void(std::expected<void, std::string>)>;
// nullopt: no entry (or a blank one); an error: the store failed.
using LookupDone = std::function<void(std::expected<std::optional<std::string>, std::string>)>;

// Asynchronous calls: they start at once and call `done` later from the
// calling thread's default main context, which must be running (the GTK
// thread's is). They never block the caller.
void store_async(std::string secret, std::chrono::milliseconds limit, Done done);
void lookup_async(std::chrono::milliseconds limit, LookupDone done);
void remove_async(std::chrono::milliseconds limit, Done done);

// Blocking forms for any thread: the same calls on a private main context.
std::expected<void, std::string> store(std::string_view secret, std::chrono::milliseconds limit = kDefaultLimit);
std::expected<std::optional<std::string>, std::string> lookup(std::chrono::milliseconds limit = kDefaultLimit);
std::expected<void, std::string> remove(std::chrono::milliseconds limit = kDefaultLimit);

// The stored-key reader: the secret exactly as stored when its trimmed form
// is not empty; nothing when it is missing, blank or cannot be read.
std::optional<std::string> read_stored_key(std::chrono::milliseconds limit = kDefaultLimit);

// Runs one GIO-style asynchronous operation with a time limit on the calling
// thread's default main context: `begin` starts it with the given
// cancellable and callback; `finish` is called exactly once with its result,
// `timed_out` set when the limit cancelled it. A call that does not report
// back within `grace` after its cancellation is given up: `finish` then gets
// a null result. Exposed for the store's own tests.
inline constexpr std::chrono::milliseconds kDefaultGrace{2000};
using Begin = std::function<void(GCancellable*, GAsyncReadyCallback, void*)>;
using Finish = std::function<void(GObject* source, GAsyncResult* result, bool timed_out)>;
void run_with_limit(const Begin& begin, std::chrono::milliseconds limit, Finish finish,
                    std::chrono::milliseconds grace = kDefaultGrace);

// Runs `start` (which begins asynchronous calls) on a fresh private main
// context pushed for this thread, iterating it until `finished()` is true or
// `limit` plus a short grace period has passed. Returns whether it finished.
bool run_on_private_context(const std::function<void()>& start, const std::function<bool()>& finished,
                            std::chrono::milliseconds limit);

}  // namespace mirelto::keystore
