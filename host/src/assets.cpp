/*
 * Serves the interface to the web view over the custom scheme. serve sends each request by host:
 * "frame" requests go to the FrameDocuments store, and "app" requests go to the sorted embedded
 * table, which find_asset searches and decompress expands from Brotli. finish_with then wraps the
 * bytes in a response that carries the policy, nosniff and no-store headers. install_asset_scheme
 * registers serve with a heap SchemeData, which WebKit frees through the destroy callback.
 * FrameDocuments guards its deque with a mutex, so put and get may run on different threads.
 */
#include "assets.hpp"

#include "bridge.hpp"

#include <brotli/decode.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace mirelto {
namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The table is held by value (pointer and count); frames is borrowed and may be null, in which
// case every frame request is answered as not found.
struct SchemeData {
  AssetTable table;
  FrameDocuments* frames;
};

// Shown when the interface was not built into this binary.
constexpr const char* kMissingPage =
    "<!doctype html><meta charset=utf-8><title>Mirelto Graph Editor</title>"
    "<body style=\"font:14px sans-serif;padding:2em\"><h1>Mirelto Graph Editor</h1>"
    "<p>The interface files are missing from this build. Build it with <code>make run</code>.</p>";

// The body is copied into g_malloc memory owned by a GBytes; an empty body still gets one byte
// because g_malloc(0) returns null.
void finish_with(WebKitURISchemeRequest* request, std::string body, std::string_view type, int status,
                 const char* policy = kContentSecurityPolicy) {
  const gsize length = body.size();
  auto* copy = static_cast<char*>(g_malloc(length ? length : 1));
  if (length) std::memcpy(copy, body.data(), length);
  GBytes* bytes = g_bytes_new_take(copy, length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, so dropping ours leaves the stream as their
  // only owner; the same holds for the stream once the response has it.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  const std::string content_type(type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // WebKit takes the type from this map, not from the response's own content
  // type: without it, nosniff refuses scripts, style sheets and workers.
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", policy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Ends the request with a GIO not-found error instead of an HTTP response, so no status, headers
// or body are sent.
void not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not part of the interface");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* data = static_cast<const SchemeData*>(user_data);
  // Only the one origin "mirelto://app" exists; anything else is unknown.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  // A URI that fails to parse or has no host yields an empty host, which the check below refuses.
  const std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  const std::string path = uri ? request_path(g_uri_get_path(uri)) : std::string();
  if (uri) g_uri_unref(uri);
  // A null method is not refused; HEAD is answered with the full body, exactly like GET.
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if ((host != "app" && host != "frame") ||
      (method && std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0)) {
    not_found(request);
    return;
  }
  if (host == "frame") {
    auto html = data->frames ? data->frames->get(path) : std::nullopt;
    if (!html) return not_found(request);
    finish_with(request, std::move(*html), "text/html; charset=utf-8", 200, kFrameContentSecurityPolicy);
    return;
  }
  const Asset* asset = find_asset(data->table, path);
  if (!asset) {
    // Only the start page has a fallback, so a build without the interface still shows a message;
    // any other missing path is not found.
    if (path == "/index.html") {
      finish_with(request, kMissingPage, "text/html; charset=utf-8", 200);
      return;
    }
    not_found(request);
    return;
  }
  // Each request decompresses again; nothing is cached here, and responses are marked no-store.
  auto bytes = decompress(*asset);
  if (!bytes) {
    finish_with(request, "damaged interface file", "text/plain; charset=utf-8", 500);
    return;
  }
  finish_with(request, std::move(*bytes), mime_type(path), 200);
}

}  // namespace

// Example: "/a.js?v=2#x" gives "/a.js", "?q" gives "" and so "/index.html", and "app.css" gives
// "/app.css".
std::string request_path(std::string_view path) {
  const auto cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  if (path.empty() || path == "/") return "/index.html";
  std::string out(path);
  if (out.front() != '/') out.insert(out.begin(), '/');
  return out;
}

// Binary search, so the table must be sorted by path in plain byte order, the order string_view
// comparison uses; only an exact match is returned, and "/a" never matches "/a.js".
const Asset* find_asset(const AssetTable& table, std::string_view path) {
  const Asset* begin = table.items;
  const Asset* end = table.items + table.count;
  const Asset* it = std::lower_bound(begin, end, path, [](const Asset& a, std::string_view p) {
    return std::string_view(a.path) < p;
  });
  return it != end && std::string_view(it->path) == path ? it : nullptr;
}

// decoded goes in as the buffer's capacity and comes back as the bytes written; a stream that
// expands past raw_size fails, and one that stops short fails the size check.
std::optional<std::string> decompress(const Asset& asset) {
  std::string out(asset.raw_size, '\0');
  std::size_t decoded = asset.raw_size;
  auto* target = reinterpret_cast<std::uint8_t*>(out.data());
  // An empty string's buffer cannot receive output, so a one-byte scratch buffer is lent and the
  // decoder must report that it wrote nothing.
  if (asset.raw_size == 0) {
    // An empty file still has a valid (tiny) stream; decode into a scratch byte.
    std::uint8_t scratch = 0;
    std::size_t size = 1;
    if (BrotliDecoderDecompress(asset.size, asset.data, &size, &scratch) != BROTLI_DECODER_RESULT_SUCCESS || size != 0)
      return std::nullopt;
    return std::string();
  }
  if (BrotliDecoderDecompress(asset.size, asset.data, &decoded, target) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != asset.raw_size) {
    return std::nullopt;
  }
  return out;
}

// Matching is by suffix on a lowercased copy, so "/Logo.PNG" gives "image/png"; any unlisted
// extension, or none, gives "application/octet-stream".
std::string_view mime_type(std::string_view path) {
  struct Entry {
    std::string_view ext, type;
  };
  static constexpr Entry kTypes[] = {
      {".html", "text/html; charset=utf-8"},        {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},   {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},                {".map", "application/json"},
      {".svg", "image/svg+xml"},                    {".png", "image/png"},
      {".jpg", "image/jpeg"},                       {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                        {".webp", "image/webp"},
      {".ico", "image/x-icon"},                     {".woff2", "font/woff2"},
      {".woff", "font/woff"},                       {".ttf", "font/ttf"},
      {".otf", "font/otf"},                         {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},        {".xml", "application/xml"},
  };
  std::string lower(path);
  // The unsigned char parameter keeps bytes above 127 valid input to std::tolower.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& entry : kTypes) {
    if (ends_with(lower, entry.ext)) return entry.type;
  }
  return "application/octet-stream";
}

std::string FrameDocuments::put(std::string html) {
  std::string path = "/" + random_token(12) + ".html";
  std::lock_guard guard(lock_);
  docs_.emplace_back(path, std::move(html));
  while (docs_.size() > kKept) docs_.pop_front();
  return std::string(kScheme) + "://frame" + path;
}

// The document is copied out under the lock, so the caller keeps nothing that a later put could
// drop.
std::optional<std::string> FrameDocuments::get(std::string_view path) const {
  std::lock_guard guard(lock_);
  for (const auto& [p, html] : docs_) {
    if (p == path) return html;
  }
  return std::nullopt;
}

// Secure makes pages from the scheme count as secure contexts; CORS-enabled lets requests to the
// scheme go through CORS checks.
void install_asset_scheme(WebKitWebContext* context, AssetTable table, FrameDocuments* frames) {
  auto* data = new SchemeData{table, frames};
  webkit_web_context_register_uri_scheme(
      context, kScheme, serve, data, [](gpointer p) { delete static_cast<SchemeData*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace mirelto
