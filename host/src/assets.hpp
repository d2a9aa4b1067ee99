// The interface files carried inside the program (Brotli-compressed) and the
// custom scheme that serves them, and nothing else, to the web view.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

typedef struct _WebKitWebContext WebKitWebContext;

namespace mirelto {

struct Asset {
  const char* path;           // "/index.html", "/assets/…"
  const unsigned char* data;  // Brotli stream
  std::size_t size;           // compressed size
  std::size_t raw_size;       // size once decompressed
};

struct AssetTable {
  const Asset* items = nullptr;  // sorted by path
  std::size_t count = 0;
};

// The table generated from the built interface at build time.
AssetTable embedded_assets();

inline constexpr const char* kScheme = "mirelto";
inline constexpr const char* kStartUri = "mirelto://app/index.html";

// No eval of any kind; inline style only (the code editor injects style elements).
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: https:; font-src 'self' data:; connect-src 'self'; "
    "worker-src 'self' blob:; frame-src 'self' mirelto://frame blob: about:; child-src 'self' mirelto://frame blob:; "
    "media-src 'self' data: blob: https:; object-src 'none'; base-uri 'none'; form-action 'none'";

// Documents made at run time for frames (the player preview): served from
// their own origin "mirelto://frame", where inline scripts may run and nothing
// may be fetched; the editor's page keeps its strict policy (frames made from
// blob: or srcdoc would inherit it and could run no script at all). The
// sandbox directive makes each one an opaque origin of its own even in a frame
// made without the sandbox attribute, so no frame can reach another's document.
inline constexpr const char* kFrameContentSecurityPolicy =
    "default-src 'none'; script-src 'unsafe-inline' https:; style-src 'unsafe-inline' https:; "
    "img-src data: blob: https:; font-src data: https:; media-src data: blob: https:; "
    "frame-src blob: about: data:; connect-src 'none'; base-uri 'none'; form-action 'none'; "
    "sandbox allow-scripts allow-popups allow-forms allow-modals allow-popups-to-escape-sandbox";

class FrameDocuments {
 public:
  static constexpr std::size_t kKept = 16;  // the oldest goes when more are made
  // Stores `html`; returns the address a frame loads it from.
  std::string put(std::string html);
  // The document at `path` ("/<name>.html"), if it is still kept.
  std::optional<std::string> get(std::string_view path) const;

 private:
  mutable std::mutex lock_;
  std::deque<std::pair<std::string, std::string>> docs_;  // path, html
};

// The path a request asks for: "/" and "" mean "/index.html"; query and fragment dropped.
std::string request_path(std::string_view path);
const Asset* find_asset(const AssetTable& table, std::string_view path);
// The file's bytes; nothing when the stored stream is damaged.
std::optional<std::string> decompress(const Asset& asset);
std::string_view mime_type(std::string_view path);

// Registers the scheme (secure, CORS-enabled) on `context`, serving `table`
// at "mirelto://app" and `frames` (which must outlive the context) at "mirelto://frame".
void install_asset_scheme(WebKitWebContext* context, AssetTable table, FrameDocuments* frames);

}  // namespace mirelto
