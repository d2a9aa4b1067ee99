// Where the web view may go: the editor's page stays the only document of the
// main frame; web and mail addresses open outside, in the user's own programs.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace mirelto {

enum class Verdict {
  Allow,        // the frame loads it
  Refuse,       // nothing happens
  OpenOutside,  // refused here and handed to the default program
};

// A navigation request, before it is known which frame it is for (WebKit does
// not say): frames may load the editor's own documents, local content and web
// pages their sandbox allows; a link the user clicks, a new window and every
// mail address go outside; anything else is refused.
Verdict navigation_verdict(const std::string& uri, bool link_clicked, bool new_window);

// The first response of a main-frame load: only the editor's own page stays.
Verdict main_frame_verdict(const std::string& uri);

// Connects both checks, and keeps a refused main-frame load from putting an
// error page in the editor's place.
void connect_navigation_policy(WebKitWebView* view);

}  // namespace mirelto
