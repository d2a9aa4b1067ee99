/*
 * Applies the verdict functions to each WebKit policy decision. A refusal ignores the request, and
 * OpenOutside also hands the address through outside_address to the default program without
 * waiting for an answer. Response decisions are judged only for the main frame's main resource;
 * navigation and new-window decisions carry whether a link was clicked. A load-failed handler
 * keeps WebKit's error page out for any address other than the app's.
 */
#include "navigation.hpp"

#include <webkit/webkit.h>

#include "native.hpp"

namespace mirelto {
namespace {

bool starts_with(const std::string& text, const char* prefix) {
  return g_ascii_strncasecmp(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

bool is_app(const std::string& uri) { return uri.starts_with("mirelto://app/"); }
bool is_ours(const std::string& uri) { return is_app(uri) || uri.starts_with("mirelto://frame/"); }
bool is_local(const std::string& uri) {
  return starts_with(uri, "about:") || starts_with(uri, "blob:") || starts_with(uri, "data:");
}
bool is_web(const std::string& uri) { return starts_with(uri, "http:") || starts_with(uri, "https:"); }

void open_outside(const std::string& uri) {
  if (auto address = outside_address(uri))
    g_app_info_launch_default_for_uri_async(address->c_str(), nullptr, nullptr, nullptr, nullptr);
}

// A response for a subframe or subresource returns FALSE, leaving WebKit's default, and so does
// Allow. Other verdicts ignore the decision and return TRUE to say it was handled.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  Verdict verdict = Verdict::Allow;
  std::string uri;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* text = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    uri = text ? text : "";
    verdict = main_frame_verdict(uri);
  } else {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    uri = text ? text : "";
    verdict = navigation_verdict(
        uri, webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  }
  if (verdict == Verdict::Allow) return FALSE;
  webkit_policy_decision_ignore(decision);
  if (verdict == Verdict::OpenOutside) open_outside(uri);
  return TRUE;
}

}  // namespace

Verdict navigation_verdict(const std::string& uri, bool link_clicked, bool new_window) {
  if (!new_window && (is_ours(uri) || is_local(uri))) return Verdict::Allow;
  if (is_web(uri)) return link_clicked || new_window ? Verdict::OpenOutside : Verdict::Allow;
  if (starts_with(uri, "mailto:") && (link_clicked || new_window)) return Verdict::OpenOutside;
  return Verdict::Refuse;
}

Verdict main_frame_verdict(const std::string& uri) {
  if (is_app(uri)) return Verdict::Allow;
  return is_web(uri) || starts_with(uri, "mailto:") ? Verdict::OpenOutside : Verdict::Refuse;
}

void connect_navigation_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError*, gpointer) -> gboolean {
                     // Handled: the editor's page stays where WebKit would show its error page.
                     return uri && !is_app(uri);
                   }),
                   nullptr);
}

}  // namespace mirelto
