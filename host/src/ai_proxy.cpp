/*
 * Relays requests to an HTTP API with libcurl: post sends a JSON body with a bearer key to a URL
 * under the configured base, and models fetches the model list. Both build a fresh Client per
 * call, which sets shared limits, collects the body into a string and, when the stop token can
 * fire, aborts through the progress callback. post refuses URLs outside the base before reading
 * the key, zeroes the key string, the header text and the header list once they are used, and
 * turns every response into an object with status, json, raw, error and ms.
 */
#include "ai_proxy.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "utf8.hpp"
#include "json_input.hpp"

namespace mirelto::ai_proxy {
namespace {

// Both in seconds: connecting may take up to 10, and a models request up to 30 in total.
constexpr long kConnectLimit = 10;
constexpr long kModelsLimit = 30;

struct EasyCleanup {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, ListFree>;

// curl_global_init is not thread-safe, so call_once runs it exactly once per process before any
// handle is made.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returning the full byte count tells libcurl the data was taken; any other value would abort the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Joins the code's text and the error buffer's detail, trailing newlines removed, with ": ",
// unless the detail is empty or repeats the text.
std::string client_error(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail && detail[0]) {
    std::string more = detail;
    while (!more.empty() && (more.back() == '\n' || more.back() == '\r')) more.pop_back();
    if (!more.empty() && more != text) text += ": " + more;
  }
  return text;
}

// One request's client: a fresh handle with the limits every call shares.
struct Client {
  Easy easy;
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::string body;

  // Set before build(); build installs the progress callback only when this token can be stopped.
  std::stop_token stop;

  // libcurl asks at least once a second; a nonzero answer ends the transfer.
  static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Client*>(self)->stop.stop_requested() ? 1 : 0;
  }

  std::optional<std::string> build(const std::string& url, long total_limit) {
    global_init();
    easy.reset(curl_easy_init());
    if (!easy) return std::string("could not create the HTTP client");
    CURL* c = easy.get();
    CURLcode code = CURLE_OK;
    // Applies options in order until one fails; that first failing code is kept, the rest are
    // skipped, and it is reported at the end.
    auto set = [&](CURLoption option, auto value) {
      if (code == CURLE_OK) code = curl_easy_setopt(c, option, value);
    };
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_NOSIGNAL, 1L);  // time limits from several threads at once
    set(CURLOPT_TIMEOUT, total_limit);
    set(CURLOPT_CONNECTTIMEOUT, kConnectLimit);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed: the key must reach no address but the one checked.
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_WRITEFUNCTION, collect);
    set(CURLOPT_WRITEDATA, &body);
    if (stop.stop_possible()) {
      set(CURLOPT_XFERINFOFUNCTION, &Client::progress);
      set(CURLOPT_XFERINFODATA, this);
      set(CURLOPT_NOPROGRESS, 0L);
    }
    if (code != CURLE_OK) return client_error(code, error_buffer);
    return std::nullopt;
  }

  // The status (0 when no response came) and the transport's error text.
  std::pair<long, std::optional<std::string>> perform() {
    CURLcode code = curl_easy_perform(easy.get());
    // Stays 0 when no response arrived, which post treats as a transport failure.
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK) return {status, std::nullopt};
    return {status, client_error(code, error_buffer)};
  }
};

// Reads {"error": {"message": "..."}}; any other shape gives nothing.
std::optional<std::string> error_message(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto error = value.find("error");
  if (error == value.end() || !error->is_object()) return std::nullopt;
  auto message = error->find("message");
  if (message == error->end() || !message->is_string()) return std::nullopt;
  return message->get<std::string>();
}

}  // namespace

Settings Settings::from_environment() {
  // Starts from the built-in base and site; environment values are used only when set and
  // non-empty.
  Settings settings{kDefaultBase, kDefaultSite};
  if (const char* base = std::getenv("MIRELTO_OPENROUTER_BASE"); base && base[0]) settings.base = base;
  if (const char* site = std::getenv("MIRELTO_SITE_URL"); site && site[0]) settings.site = site;
  // Without the final "/" the prefix check would also pass look-alike hosts
  // ("https://openrouter.ai.example.com/").
  if (settings.base.back() != '/') settings.base += '/';
  return settings;
}

// Examples: 2 gives 5, 1000 gives 600, 7.9 gives 7, NaN and non-numbers give 45. Unsigned values
// get their own branch, since one above the int64 range would not fit the signed clamp.
long effective_timeout(const Json& timeout) {
  constexpr std::int64_t kDefault = 45, kMin = 5, kMax = 600;
  if (timeout.is_number_unsigned()) {
    auto seconds = timeout.get<std::uint64_t>();
    return static_cast<long>(seconds > std::uint64_t(kMax) ? kMax : std::max<std::int64_t>(seconds, kMin));
  }
  if (timeout.is_number_integer()) return static_cast<long>(std::clamp(timeout.get<std::int64_t>(), kMin, kMax));
  if (timeout.is_number_float()) {
    double seconds = timeout.get<double>();
    if (seconds != seconds) return kDefault;
    return static_cast<long>(std::clamp(seconds, double(kMin), double(kMax)));
  }
  return kDefault;
}

std::expected<Json, std::string> post(const Settings& settings, const std::string& url, const Json& body,
                                      const Json& timeout, const KeyReader& read_key, std::stop_token stop) {
  const std::string& base = settings.base;
  if (url.size() < base.size() || url.compare(0, base.size(), base) != 0)
    return std::unexpected("refused: " + url + " is not an OpenRouter address");

  // The key is read only after the URL check, and a missing reader counts as no key.
  std::optional<std::string> key = read_key ? read_key() : std::nullopt;
  if (!key) return std::unexpected(std::string("no OpenRouter key in the Keychain"));
  const auto start = std::chrono::steady_clock::now();

  Client client;
  client.stop = std::move(stop);
  if (auto failure = client.build(url, effective_timeout(timeout))) return std::unexpected(*failure);
  HeaderList headers;
  bool headers_ok = true;
  auto add_header = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) {
      headers_ok = false;
      return;
    }
    // curl_slist_append returns the same head once the list exists; release first so reset does
    // not free the list it is taking back.
    headers.release();
    headers.reset(grown);
  };
  std::string authorization = "Authorization: Bearer " + *key;
  std::fill(key->begin(), key->end(), '\0');
  add_header("Accept: */*");
  add_header(authorization);
  add_header("HTTP-Referer: " + settings.site);
  add_header(std::string("X-Title: ") + kTitle);
  add_header("Content-Type: application/json");
  add_header("Expect:");  // no 100-continue round trip for large bodies
  std::fill(authorization.begin(), authorization.end(), '\0');
  if (!headers_ok) return std::unexpected(std::string("could not build the request headers"));

  // POSTFIELDS does not copy, so payload must stay alive until perform returns; invalid UTF-8 in
  // the body is replaced rather than thrown on.
  const std::string payload = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  CURL* c = client.easy.get();
  CURLcode code = curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (code == CURLE_OK) code = curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  if (code == CURLE_OK) code = curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
  if (code != CURLE_OK) return std::unexpected(client_error(code, client.error_buffer));

  auto [status, transport_error] = client.perform();
  // The slist held the key; wipe it before it is freed.
  for (curl_slist* item = headers.get(); item; item = item->next)
    std::fill(item->data, item->data + std::char_traits<char>::length(item->data), '\0');

  auto elapsed_ms = [&] {
    auto elapsed = std::chrono::steady_clock::now() - start;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
    // Example: 2.3456 s elapsed gives 2000 + 345 = 2345 ms.
    return static_cast<std::int64_t>(seconds.count()) * 1000 + nanos.count() / 1'000'000;
  };

  Json answer = Json::object();
  // No status means no response: json is null, raw is empty, and error carries the transport text.
  if (status == 0) {
    answer["status"] = 0;
    answer["json"] = nullptr;
    answer["raw"] = "";
    answer["error"] = transport_error.value_or("no response");
    answer["ms"] = elapsed_ms();
    return answer;
  }
  // A failure while reading the body counts as an empty body.
  std::string raw = transport_error ? std::string() : lossy_utf8(client.body);
  auto parsed = parse_outside_json(raw);
  answer["status"] = status;
  if (!parsed) {
    answer["json"] = nullptr;
    answer["raw"] = std::move(raw);
    answer["error"] = "unreadable answer";
  } else {
    Json error = nullptr;
    // For statuses of 400 and up, the API's own error message is preferred; otherwise, for
    // example, "request failed (502)".
    if (status >= 400) error = error_message(*parsed).value_or("request failed (" + std::to_string(status) + ")");
    answer["json"] = std::move(*parsed);
    answer["raw"] = std::move(raw);
    answer["error"] = std::move(error);
  }
  answer["ms"] = elapsed_ms();
  return answer;
}

std::expected<Json, std::string> models(const Settings& settings, std::stop_token stop) {
  Client client;
  client.stop = std::move(stop);
  if (auto failure = client.build(settings.base + "api/v1/models", kModelsLimit)) return std::unexpected(*failure);
  auto [status, transport_error] = client.perform();
  (void)status;  // an error page that is valid JSON is passed on as it is
  if (transport_error) return std::unexpected(*transport_error);
  return parse_outside_json(client.body);
}

}  // namespace mirelto::ai_proxy
