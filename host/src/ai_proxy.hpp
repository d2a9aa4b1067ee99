// The AI proxy: posts the interface's requests to OpenRouter with the stored
// key, refusing every other address, and fetches the public model list.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mirelto::ai_proxy {

using Json = nlohmann::ordered_json;

struct Settings {
  std::string base;  // every ai_post address must start with it; ends with "/"
  std::string site;  // sent as HTTP-Referer
  // MIRELTO_OPENROUTER_BASE and MIRELTO_SITE_URL, else the service's origin
  // and the maker's site.
  static Settings from_environment();
};

inline constexpr const char* kDefaultBase = "https://openrouter.ai/";
inline constexpr const char* kDefaultSite = "https://mirelto.org/graph/";
inline constexpr const char* kTitle = "Mirelto Graph Editor";

// Gives the stored key, or nothing when none can be had.
using KeyReader = std::function<std::optional<std::string>()>;

// Total time limit in seconds for a `timeout` argument: 45 when absent or
// null, otherwise clamped to 5..600.
long effective_timeout(const Json& timeout);

// The host answer {status, json, raw, error, ms}, or the rejection text
// ("refused: …", "no OpenRouter key in the Keychain", a client set-up error).
// A request still running when `stop` is requested ends within about a second,
// as if the service had not answered.
std::expected<Json, std::string> post(const Settings& settings, const std::string& url, const Json& body,
                                      const Json& timeout, const KeyReader& read_key, std::stop_token stop = {});

// The model list as the service returns it, or the client's or JSON reader's error.
std::expected<Json, std::string> models(const Settings& settings, std::stop_token stop = {});

}  // namespace mirelto::ai_proxy
