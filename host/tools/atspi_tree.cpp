// Test tool: prints what an application's windows show to assistive technology
// (its AT-SPI tree on the session's accessibility bus) as JSON lines, one per
// accessible: {"depth","role","name","states"}. The real-binary tests read menus
// with it. Usage: atspi_tree APPLICATION-NAME
// The application's own process only: a web view's page lives in another one.
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Where an accessible lives: the unique bus name of the process that serves it, and its object
// path.
struct Ref {
  std::string bus, path;
};

// Makes a blocking call with a 5-second timeout. When reply_type is given, GDBus also rejects
// replies of any other signature. Every error is dropped and nullptr returned, so callers treat a
// failed call as an empty answer.
GVariant* call(GDBusConnection* bus, const Ref& ref, const char* iface, const char* method, GVariant* args,
               const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, ref.bus.c_str(), ref.path.c_str(), iface, method, args,
                                                reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (error) g_error_free(error);
  return reply;
}

// Children come back in the order the application lists them. An accessible that does not answer
// counts as having none, which ends the walk below it.
std::vector<Ref> children(GDBusConnection* bus, const Ref& ref) {
  std::vector<Ref> out;
  GVariant* reply = call(bus, ref, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
  if (!reply) return out;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(a(so))", &iter);
  const char *name = nullptr, *path = nullptr;
  while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) out.push_back({name, path});
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return out;
}

// For methods with no arguments that return one string, such as GetRoleName; a failed call gives
// "".
std::string text_of(GDBusConnection* bus, const Ref& ref, const char* method) {
  GVariant* reply = call(bus, ref, "org.a11y.atspi.Accessible", method, nullptr, "(s)");
  if (!reply) return {};
  const char* s = nullptr;
  g_variant_get(reply, "(&s)", &s);
  std::string out = s ? s : "";
  g_variant_unref(reply);
  return out;
}

// Name is a property rather than a method, so it is read through Properties.Get, which wraps it in
// a variant. A value that is not a string gives "".
std::string name_of(GDBusConnection* bus, const Ref& ref) {
  GVariant* reply = call(bus, ref, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)");
  if (!reply) return {};
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string out = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
  g_variant_unref(value);
  g_variant_unref(reply);
  return out;
}

// GetState returns a bit set as 32-bit words, and only the first two are read; missing words stay
// zero. Bit n sits in word n/32 at position n%32, so "visible" (30) tests 1<<30 in word 0. Bits
// not in the table are ignored.
std::vector<std::string> states_of(GDBusConnection* bus, const Ref& ref) {
  static const std::pair<int, const char*> kNames[] = {{4, "checked"},    {8, "enabled"},    {9, "expandable"},
                                                        {10, "expanded"}, {12, "focused"},   {24, "sensitive"},
                                                        {25, "showing"},  {30, "visible"}};
  std::vector<std::string> out;
  GVariant* reply = call(bus, ref, "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)");
  if (!reply) return out;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(au)", &iter);
  guint32 words[2] = {0, 0};
  guint32 word = 0;
  for (int i = 0; i < 2 && g_variant_iter_next(iter, "u", &word); ++i) words[i] = word;
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  for (const auto& [bit, label] : kNames)
    if (words[bit / 32] & (1u << (bit % 32))) out.emplace_back(label);
  return out;
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);  // UTF-8 passes as it is
    }
  }
  return out + "\"";
}

}  // namespace

// Exit codes: 2 for bad usage, 1 when a bus cannot be reached, 3 when the application is not
// found, 0 after printing.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s APPLICATION-NAME\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!session) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  // The accessibility tree is on a separate bus, whose address the session bus's org.a11y.Bus
  // service hands out.
  GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                &error);
  if (!reply) {
    std::fprintf(stderr, "no accessibility bus: %s\n", error->message);
    return 1;
  }
  const char* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  // It connects as a client of a message bus, so GDBus registers the connection and can reach
  // peers by their unique names.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // The address string points into the reply, so the reply is released only after the connection
  // attempt.
  g_variant_unref(reply);
  if (!bus) {
    std::fprintf(stderr, "cannot reach the accessibility bus: %s\n", error->message);
    return 1;
  }
  // The registry root's children are the running applications. The first one whose Name matches is
  // walked and the program then exits, so a second application with the same name is never
  // printed.
  for (const Ref& app : children(bus, {"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})) {
    if (name_of(bus, app) != argv[1]) continue;
    struct Entry {
      Ref ref;
      int depth;
    };
    // An explicit stack replaces recursion; each entry carries its depth for the output, with the
    // application itself at 0.
    std::vector<Entry> stack = {{app, 0}};
    while (!stack.empty()) {
      Entry e = stack.back();
      stack.pop_back();
      const std::string role = text_of(bus, e.ref, "GetRoleName");
      std::string line = "{\"depth\":" + std::to_string(e.depth) + ",\"role\":" + json_string(role) +
                         ",\"name\":" + json_string(name_of(bus, e.ref)) + ",\"states\":[";
      auto states = states_of(bus, e.ref);
      // The labels come from the fixed table, so they are quoted without escaping.
      for (size_t i = 0; i < states.size(); ++i) line += (i ? ",\"" : "\"") + states[i] + "\"";
      std::printf("%s]}\n", line.c_str());
      auto kids = children(bus, e.ref);
      // Depth first, in order: push the children last to first.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        // A child served from another bus name belongs to another process, so it is skipped
        // together with everything below it.
        if (it->bus == app.bus) stack.push_back({*it, e.depth + 1});
      }
    }
    return 0;
  }
  // This is also reached when the registry root cannot be read, since that leaves no applications
  // to match.
  std::fprintf(stderr, "no application named %s on the accessibility bus\n", argv[1]);
  return 3;
}
