// The web view's navigation rules: the editor's page is the only document the
// main frame keeps; web and mail addresses go to the user's own programs.
#include <gtest/gtest.h>

#include "navigation.hpp"

namespace mirelto {
namespace {

// Turns each verdict into a word, so that a failed EXPECT_STREQ prints "allow" or "refuse" rather
// than an enum value. The trailing "?" is reached only for a value outside the three cases.
const char* name(Verdict v) {
  switch (v) {
    case Verdict::Allow: return "allow";
    case Verdict::Refuse: return "refuse";
    case Verdict::OpenOutside: return "open outside";
  }
  return "?";
}

// navigation_verdict weighs a URI together with whether the user clicked and whether a new window
// was asked for. A click or a new window sends http, https and mailto out to the user's programs.
// The same mailto with neither flag is refused. Page-internal schemes and a frame's https load
// pass when neither flag is set. file and ftp are refused even when clicked, and about:blank is
// refused in a new window.
TEST(Navigation, RequestsKeepFramesWorkingAndSendClicksOutside) {
  struct Case {
    const char* uri;
    bool clicked, new_window;
    Verdict verdict;
  } cases[] = {
      {"mirelto://app/index.html", false, false, Verdict::Allow},
      {"mirelto://frame/ab12.html", false, false, Verdict::Allow},
      {"about:srcdoc", false, false, Verdict::Allow},
      {"blob:mirelto://app/1234", false, false, Verdict::Allow},
      {"data:text/html,<p>x</p>", false, false, Verdict::Allow},
      // A frame's own page (an embedded video, say); a main-frame load is stopped at its response.
      {"https://www.example.org/embed", false, false, Verdict::Allow},
      {"https://example.org/", true, false, Verdict::OpenOutside},
      {"http://example.org/", false, true, Verdict::OpenOutside},
      {"mailto:a@example.org", true, false, Verdict::OpenOutside},
      {"mailto:a@example.org", false, false, Verdict::Refuse},
      {"about:blank", false, true, Verdict::Refuse},
      {"file:///etc/passwd", true, false, Verdict::Refuse},
      {"file:///home/u/course.mgf", false, false, Verdict::Refuse},
      {"javascript:alert(1)", false, false, Verdict::Refuse},
      {"ftp://example.org/", true, false, Verdict::Refuse},
  };
  // Comparing names and streaming the URI with its flags makes each failure show exactly which
  // case broke.
  for (const auto& c : cases) {
    EXPECT_STREQ(name(navigation_verdict(c.uri, c.clicked, c.new_window)), name(c.verdict))
        << c.uri << (c.clicked ? " clicked" : "") << (c.new_window ? " new window" : "");
  }
}

// main_frame_verdict gets no click or window flags. Only the editor's own page, with any query or
// fragment, is kept. Any http or https address, even a local one with a port, opens outside. Frame
// pages, data, blob and file URIs, which subframes may load, are refused here.
TEST(Navigation, TheMainFrameKeepsOnlyTheEditorsPage) {
  const std::pair<const char*, Verdict> cases[] = {
      {"mirelto://app/index.html", Verdict::Allow},
      {"mirelto://app/index.html?x#y", Verdict::Allow},
      {"https://example.org/", Verdict::OpenOutside},
      {"http://127.0.0.1:8080/", Verdict::OpenOutside},
      {"mirelto://frame/ab12.html", Verdict::Refuse},
      {"data:text/html,<script>x</script>", Verdict::Refuse},
      {"blob:mirelto://app/1234", Verdict::Refuse},
      {"file:///etc/passwd", Verdict::Refuse},
  };
  for (const auto& [uri, verdict] : cases) EXPECT_STREQ(name(main_frame_verdict(uri)), name(verdict)) << uri;
}

}  // namespace
}  // namespace mirelto
