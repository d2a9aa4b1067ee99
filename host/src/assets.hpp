// The interface files carried inside the program (Brotli-compressed) and the
// custom scheme that serves them, and nothing else, to the web view.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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
    "worker-src 'self' blob:; frame-src 'self' blob: about:; child-src 'self' blob:; "
    "media-src 'self' data: blob: https:; object-src 'none'; base-uri 'none'; form-action 'none'";

// The path a request asks for: "/" and "" mean "/index.html"; query and fragment dropped.
std::string request_path(std::string_view path);
const Asset* find_asset(const AssetTable& table, std::string_view path);
// The file's bytes; nothing when the stored stream is damaged.
std::optional<std::string> decompress(const Asset& asset);
std::string_view mime_type(std::string_view path);

// Registers the scheme (secure, CORS-enabled) on `context`, serving `table`.
void install_asset_scheme(WebKitWebContext* context, AssetTable table);

}  // namespace mirelto
