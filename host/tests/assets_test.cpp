// The interface files inside the program: lookup, decompression, types, the
// page's security policy, and the table the build generated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets.hpp"
#include "fixtures/packed_assets.hpp"
#include "native.hpp"

namespace mirelto {
namespace {

using testing::pack;

// Builds a small table by hand from three packed strings, so lookup and decompression are checked
// without the build-generated table. Each entry holds a path, the packed bytes, their size, and
// the size they must decode to.
TEST(Assets, LooksUpDecompressesAndRefusesDamage) {
  const std::string index = "<!doctype html><title>t</title>";
  // Five thousand identical bytes pack far smaller than they decode, so the packed size and
  // raw_size clearly differ and cannot be confused.
  const std::string script(5000, 'x');
  // The empty string is packed as well: a stream that decodes to zero bytes must still be accepted
  // when its recorded size is 0.
  const auto a = pack(script), b = pack(""), c = pack(index);
  // Entries are listed in ascending path order ("/assets…" < "/empty…" < "/index…"), the order
  // lookups rely on, as the embedded-table test below states.
  const Asset items[] = {
      {"/assets/app.js", a.data(), a.size(), script.size()},
      {"/empty.txt", b.data(), b.size(), 0},
      {"/index.html", c.data(), c.size(), index.size()},
  };
  // The count is given apart from the array and must match it; here it is 3 for three entries.
  const AssetTable table{items, 3};
  ASSERT_NE(find_asset(table, "/index.html"), nullptr);
  EXPECT_EQ(decompress(*find_asset(table, "/index.html")), index);
  EXPECT_EQ(decompress(*find_asset(table, "/assets/app.js")), script);
  EXPECT_EQ(decompress(*find_asset(table, "/empty.txt")), std::string());
  // Each miss is a near match: a shorter prefix, a directory with and without a slash, the path
  // without its leading slash, an unnormalised parent step, a path sorting after every entry, and
  // the empty string. Lookup must match whole paths exactly and do no normalising.
  for (const char* missing : {"/index.htm", "/assets", "/assets/", "index.html", "/../index.html", "/zzz", ""}) {
    EXPECT_EQ(find_asset(table, missing), nullptr) << missing;
  }
  // A default table has no entries, and lookup must return null for it.
  EXPECT_EQ(find_asset(AssetTable{}, "/index.html"), nullptr);

  auto damaged = a;
  // Cutting the stream in half truncates it, so decoding must fail instead of returning a partial
  // result.
  damaged.resize(damaged.size() / 2);
  EXPECT_FALSE(decompress(Asset{"/x", damaged.data(), damaged.size(), script.size()}));
  // A stream that decodes to another size than recorded is refused too.
  EXPECT_FALSE(decompress(Asset{"/x", c.data(), c.size(), index.size() + 1}));
  // A recorded size of 0 for a non-empty stream is also refused, so zero is not read as "size
  // unknown".
  EXPECT_FALSE(decompress(Asset{"/x", c.data(), c.size(), 0}));
}

// Pairs of raw request target and the asset path it maps to. An empty target, a bare root, or a
// root with only a query all give the start page. A query or fragment is cut off, and a missing
// leading slash is added.
TEST(Assets, RequestPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "/index.html"},          {"/", "/index.html"},
      {"/index.html", "/index.html"}, {"/assets/a.js?v=1", "/assets/a.js"},
      {"/a.css#top", "/a.css"},     {"x.js", "/x.js"},
      {"/?q", "/index.html"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(request_path(in), out) << in;
}

// Extensions match regardless of letter case ("B.JS" still gives JavaScript), and ".mjs" shares
// the JavaScript type. Text types carry a UTF-8 charset, and a path with no extension falls back
// to a generic binary type.
TEST(Assets, MimeTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"}, {"/a/B.JS", "text/javascript; charset=utf-8"},
      {"/w.mjs", "text/javascript; charset=utf-8"}, {"/s.css", "text/css; charset=utf-8"},
      {"/f.woff2", "font/woff2"},                   {"/i.svg", "image/svg+xml"},
      {"/x.json", "application/json"},              {"/blob", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type(path), type) << path;
}

// Checks the page policy by substring. The trailing semicolons in the searched text make 'self'
// the whole source list for scripts and connections, not one source among others.
TEST(Assets, PolicyForbidsEvalAndForeignScripts) {
  const std::string csp = kContentSecurityPolicy;
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  EXPECT_NE(csp.find("script-src 'self';"), std::string::npos);
  EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
  EXPECT_NE(csp.find("connect-src 'self';"), std::string::npos);
  EXPECT_NE(csp.find("default-src 'self'"), std::string::npos);
}

// The table the build made from the interface: sorted (lookups rely on it),
// every file intact, and the start page present when an interface was built.
TEST(Assets, EmbeddedTableIsSortedAndIntact) {
  // The table comes from the build, so each check below must hold for any count, including zero.
  const AssetTable table = embedded_assets();
  for (std::size_t i = 0; i < table.count; ++i) {
    const Asset& asset = table.items[i];
    // ASSERT stops at the first path without a leading '/', because the ordering and lookup checks
    // assume absolute paths.
    ASSERT_EQ(asset.path[0], '/') << asset.path;
    // Strict less-than between neighbours means strictly ascending order, which also rules out
    // duplicate paths.
    if (i > 0) EXPECT_LT(std::string(table.items[i - 1].path), std::string(asset.path));
    const auto bytes = decompress(asset);
    ASSERT_TRUE(bytes.has_value()) << asset.path;
    EXPECT_EQ(bytes->size(), asset.raw_size) << asset.path;
    // Comparing addresses proves that lookup lands on this very entry, which holds only with
    // unique, correctly ordered paths.
    EXPECT_EQ(find_asset(table, asset.path), &asset);
  }
  // The start page is required only when at least one asset was built.
  if (table.count > 0) EXPECT_NE(find_asset(table, "/index.html"), nullptr);
}

TEST(FrameDocumentStore, KeepsTheNewestDocumentsUnderTheirOwnOrigin) {
  FrameDocuments frames;
  const std::string first = frames.put("<p>1</p>");
  ASSERT_EQ(first.rfind("mirelto://frame/", 0), 0u) << first;
  const std::string first_path = first.substr(std::string("mirelto://frame").size());
  EXPECT_EQ(frames.get(first_path), "<p>1</p>");
  EXPECT_NE(frames.put("<p>1</p>"), first);  // every document gets a fresh, unguessable name
  // Paths of the main interface are not served from the frame store, and neither is the empty
  // path.
  EXPECT_FALSE(frames.get("/index.html"));
  EXPECT_FALSE(frames.get(""));
  // One more put came before this loop, so after kKept further puts the first document is beyond
  // the number kept, and the oldest is dropped first.
  for (std::size_t i = 0; i < FrameDocuments::kKept; ++i) frames.put("<p>more</p>");
  EXPECT_FALSE(frames.get(first_path));  // the oldest went
}

// Frame documents may run their own inline scripts, but nothing may be loaded or fetched, since
// the default is 'none'.
TEST(FrameDocumentStore, PolicyRunsInlineScriptsButFetchesNothing) {
  const std::string csp = kFrameContentSecurityPolicy;
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  EXPECT_NE(csp.find("script-src 'unsafe-inline'"), std::string::npos);
  EXPECT_NE(csp.find("connect-src 'none'"), std::string::npos);
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
  // Each frame document is an opaque origin, whatever attributes its frame has.
  EXPECT_TRUE(csp.ends_with("; sandbox allow-scripts allow-popups allow-forms allow-modals "
                            "allow-popups-to-escape-sandbox"))
      << csp;
  // Without allow-same-origin the sandboxed document cannot share an origin. Without
  // allow-top-navigation it cannot move the top window.
  EXPECT_EQ(csp.find("allow-same-origin"), std::string::npos);
  EXPECT_EQ(csp.find("allow-top-navigation"), std::string::npos);
}

// Only http and https (in any letter case), and mailto, each with something after the scheme, are
// opened. Other schemes, bare file paths, URLs containing a space, and the empty string are
// refused.
TEST(NativeFacilities, OnlyWebAndMailAddressesOpen) {
  const std::pair<const char*, bool> cases[] = {
      {"https://openrouter.ai/keys", true},
      {"http://localhost:8080/x?y=1", true},
      {"HTTPS://EXAMPLE.ORG", true},
      {"mailto:someone@example.org", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.org/", false},
      {"https://", false},
      {"mailto:", false},
      {"/home/user/course.mgf", false},
      {"https://example.org/a b", false},
      {"", false},
      {"smb://server/share", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(is_openable_url(url), ok) << url;
}

// For mailto, only the fields subject, body, cc, bcc and to are kept, whatever the letter case of
// their names. Every other field is dropped, including percent-encoded names. Encoded separators
// inside a kept value stay untouched. An empty trailing field and a fragment are removed. Web
// addresses pass through unchanged, and a refused scheme gives no address.
TEST(NativeFacilities, MailAddressesKeepOnlyTheMessageFields) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"mailto:a@example.org?subject=Hi&body=Text%20here&cc=b@example.org&bcc=c@example.org&to=d@example.org",
       "mailto:a@example.org?subject=Hi&body=Text%20here&cc=b@example.org&bcc=c@example.org&to=d@example.org"},
      {"mailto:a@example.org?attach=/home/u/.ssh/id_rsa&subject=Hi", "mailto:a@example.org?subject=Hi"},
      {"mailto:a@example.org?%61ttach=/etc/passwd&ATTACHMENT=x&Subject=Hi", "mailto:a@example.org?Subject=Hi"},
      {"MAILTO:a@example.org?in-reply-to=x&X-Mailer=y", "MAILTO:a@example.org"},
      {"mailto:a@example.org?body=a%26attach%3D%2Fetc&", "mailto:a@example.org?body=a%26attach%3D%2Fetc"},
      {"mailto:a@example.org#frag", "mailto:a@example.org"},
      {"https://example.org/?attach=x", "https://example.org/?attach=x"},
      {"file:///etc/passwd", std::nullopt},
  };
  for (const auto& [url, address] : cases) EXPECT_EQ(outside_address(url), address) << url;
}

// With no filters argument, one default filter for graph files is returned.
TEST(NativeFacilities, FileFilters) {
  std::string error;
  auto course = parse_filters(nullptr, error);
  ASSERT_TRUE(course);
  ASSERT_EQ(course->size(), 1u);
  EXPECT_EQ((*course)[0].name, "Mirelto Graph");
  EXPECT_EQ((*course)[0].extensions, std::vector<std::string>{"mgf"});

  // A leading dot on an extension is stripped, and extensions without one are kept as given.
  auto html = parse_filters(Json::parse(R"([{"name":"HTML","extensions":[".html","htm"]}])"), error);
  ASSERT_TRUE(html);
  EXPECT_EQ((*html)[0].extensions, (std::vector<std::string>{"html", "htm"}));

  // Each malformed shape fails with the same single message in error: not a list, a missing
  // extensions list, a non-string name, a non-string or empty extension, or a non-object entry.
  for (const char* bad : {R"({"name":"x"})", R"([{"name":"x"}])", R"([{"name":1,"extensions":[]}])",
                          R"([{"name":"x","extensions":[1]}])", R"([{"name":"x","extensions":[""]}])", R"([7])"}) {
    EXPECT_FALSE(parse_filters(Json::parse(bad), error)) << bad;
    EXPECT_EQ(error, "argument \"filters\" must be a list of {name, extensions}");
  }
}

}  // namespace
}  // namespace mirelto
