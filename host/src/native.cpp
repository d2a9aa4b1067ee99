/*
 * Implements the host's native commands on GTK, GIO and WebKit: file and message dialogs,
 * launching an address, revealing a file, and the window's title, destruction and close
 * interception. Each asynchronous command moves its Respond onto the heap and passes it as user
 * data to a GLib callback, which takes it back into a unique_ptr and answers once. open_url and
 * navigation both go through outside_address, which checks is_openable_url first. intercept_close
 * writes the shared CloseControl flag, the web view's signals clear it, and the close-request
 * handler from connect_close_request reads it.
 */
#include "native.hpp"

#include "facilities.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "os_error.hpp"

namespace mirelto {
namespace {

// The path, a colon and os_error_text's form, e.g. "notes.mgf: <description> (os error N)".
std::string path_error(const std::string& path, int code) { return path + ": " + os_error_text(code); }

// Each extension becomes a suffix pattern. The caller owns the returned reference and drops it
// once a dialog or list holds the filter.
GtkFileFilter* make_filter(const FileFilterSpec& spec) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, spec.name.c_str());
  for (const auto& ext : spec.extensions) gtk_file_filter_add_suffix(filter, ext.c_str());
  return filter;
}

// The answer of a file dialog: the chosen path, or null when dismissed.
Outcome chosen_path(GFile* file) {
  if (!file) return Outcome::success(nullptr);
  char* path = g_file_get_path(file);
  if (!path) return Outcome::success(nullptr);  // not a local file
  // The path is copied into the outcome before the GLib string is freed.
  Outcome out = Outcome::success(std::string(path));
  g_free(path);
  return out;
}

// Filters are read first, so a malformed list rejects before any dialog appears. The title falls
// back to "Save" or "Open", and the proposed path is used only when saving. The GTK version at
// build time picks GtkFileDialog (4.10 on) or GtkFileChooserNative.
void file_dialog(HostContext& context, bool save, const Json& args, Respond respond) {
  std::string error;
  // An absent filters argument is passed as null, which parse_filters turns into the single
  // default filter.
  auto filters = parse_filters(args.contains("filters") ? args.at("filters") : Json(nullptr), error);
  if (!filters) return respond(Outcome::failure(error));
  std::string title = text_arg(args, "title");
  if (title.empty()) title = save ? "Save" : "Open";
  const std::string proposed = text_arg(args, "default_path");

#if GTK_CHECK_VERSION(4, 10, 0)
  GtkFileDialog* dialog = gtk_file_dialog_new();
  gtk_file_dialog_set_title(dialog, title.c_str());
  gtk_file_dialog_set_modal(dialog, TRUE);
  // The store takes its own reference to each filter, and the dialog takes one to the store, so
  // both local references are dropped right away.
  GListStore* list = g_list_store_new(GTK_TYPE_FILE_FILTER);
  for (const auto& spec : *filters) {
    GtkFileFilter* filter = make_filter(spec);
    g_list_store_append(list, filter);
    g_object_unref(filter);
  }
  gtk_file_dialog_set_filters(dialog, G_LIST_MODEL(list));
  g_object_unref(list);
  // For "/home/a/x.mgf" the dialog starts in /home/a if that folder exists and proposes the name
  // x.mgf. A bare "x.mgf" has no parent and sets only the name.
  if (save && !proposed.empty()) {
    const std::filesystem::path p(proposed);
    if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path())) {
      GFile* folder = g_file_new_for_path(p.parent_path().c_str());
      gtk_file_dialog_set_initial_folder(dialog, folder);
      g_object_unref(folder);
    }
    gtk_file_dialog_set_initial_name(dialog, p.filename().c_str());
  }
  // The callback is a plain function pointer, so the responder travels as user data and the
  // callback deletes it.
  auto* pending = new Respond(std::move(respond));
  auto done = +[](GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Respond> answer(static_cast<Respond*>(data));
    GtkFileDialog* d = GTK_FILE_DIALOG(source);
    GError* err = nullptr;
    // The finish call must match the start call; the mark set before gtk_file_dialog_save tells
    // this shared callback which one it was.
    GFile* file = g_object_get_data(source, "mirelto-save") ? gtk_file_dialog_save_finish(d, result, &err)
                                                              : gtk_file_dialog_open_finish(d, result, &err);
    // Any failure, not only dismissal, ends here with a null file and so a null answer.
    if (err) g_error_free(err);  // dismissed
    (*answer)(chosen_path(file));
    if (file) g_object_unref(file);
    // Releases the reference from gtk_file_dialog_new, the dialog's only owner here.
    g_object_unref(d);
  };
  if (save) {
    g_object_set_data(G_OBJECT(dialog), "mirelto-save", GINT_TO_POINTER(1));
    gtk_file_dialog_save(dialog, context.window, nullptr, done, pending);
  } else {
    gtk_file_dialog_open(dialog, context.window, nullptr, done, pending);
  }
#else
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), context.window, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
      save ? "_Save" : "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  for (const auto& spec : *filters) {
    GtkFileFilter* filter = make_filter(spec);
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
  }
  if (save && !proposed.empty()) {
    const std::filesystem::path p(proposed);
    std::error_code ec;
    if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec)) {
      GFile* folder = g_file_new_for_path(p.parent_path().c_str());
      gtk_file_chooser_set_current_folder(chooser, folder, nullptr);
      g_object_unref(folder);
    }
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  }
  auto* pending = new Respond(std::move(respond));
  // Only GTK_RESPONSE_ACCEPT yields a file; cancelling or closing the chooser answers null. The
  // chooser is unreferenced after its single response.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer data) {
                     std::unique_ptr<Respond> answer(static_cast<Respond*>(data));
                     GFile* file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d))
                                                                   : nullptr;
                     (*answer)(chosen_path(file));
                     if (file) g_object_unref(file);
                     g_object_unref(d);
                   }),
                   pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
#endif
}

// message_box checks kind before this is called, so only an empty kind reaches the info fallback.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "error") return GTK_MESSAGE_ERROR;
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  return GTK_MESSAGE_INFO;
}

// GtkMessageDialog is deprecated from 4.10 but is what 4.8 offers; the same
// modal look on both.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void message_box(HostContext& context, const Json& args, bool ask, Respond respond) {
  const std::string message = args.at("message").get<std::string>();
  const std::string title = text_arg(args, "title");
  const std::string kind = text_arg(args, "kind");
  // The rejection names the command, e.g. "yes_no_dialog: argument ...".
  if (!kind.empty() && kind != "info" && kind != "warning" && kind != "error") {
    return respond(Outcome::failure(std::string(ask ? "yes_no_dialog" : "message_dialog") +
                                    ": argument \"kind\" must be \"info\", \"warning\" or \"error\""));
  }
  // With a title, the title is the primary text and also the window title, and the message goes
  // below as secondary text. Without one, the message is the primary text. "%s" keeps percent
  // signs in the texts from being read as format directives.
  GtkWidget* dialog = gtk_message_dialog_new(
      context.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      ask ? GTK_MESSAGE_QUESTION : message_type(kind), ask ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
      title.empty() ? message.c_str() : title.c_str());
  if (!title.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  }
  struct Pending {
    Respond respond;
    bool ask;
  };
  // ask travels with the responder so the shared callback knows whether to answer a boolean.
  auto* pending = new Pending{std::move(respond), ask};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                     std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                     // A yes/no dialog answers true only for Yes; No or closing the window answers
                     // false. The dialog is destroyed after answering.
                     p->respond(p->ask ? Outcome::success(response == GTK_RESPONSE_YES) : Outcome::success());
                     gtk_window_destroy(GTK_WINDOW(d));
                   }),
                   pending);
  gtk_window_present(GTK_WINDOW(dialog));
}
G_GNUC_END_IGNORE_DEPRECATIONS

void launch_uri(HostContext& context, const std::string& uri, Respond respond) {
  // With a window, the launch context comes from its display; without one, a plain context is
  // used.
  GAppLaunchContext* launch = nullptr;
  if (context.window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(context.window));
    launch = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
  } else {
    launch = g_app_launch_context_new();
  }
  keep_out_of_launched_apps(context.drawing, launch);
  auto* pending = new Respond(std::move(respond));
  // The local launch-context reference is dropped just after the launch starts. The callback's
  // answer is the only result.
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), launch, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Respond> answer(static_cast<Respond*>(data));
        GError* err = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &err)) {
          (*answer)(Outcome::success());
        } else {
          (*answer)(Outcome::failure(err ? err->message : "could not open the address"));
          if (err) g_error_free(err);
        }
      },
      pending);
  if (launch) g_object_unref(launch);
}

// Resolves the path to an absolute one and requires it to exist. It then asks the session bus file
// manager to show the item, and on any failure opens the containing folder through launch_uri
// instead. The root has no parent, so its own URI serves as the folder.
void reveal(HostContext& context, const std::string& path, Respond respond) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  // A failed resolution and a missing path both report ENOENT with the given, unresolved path.
  if (ec || !std::filesystem::exists(absolute, ec)) return respond(Outcome::failure(path_error(path, ENOENT)));
  GFile* file = g_file_new_for_path(absolute.c_str());
  char* uri = g_file_get_uri(file);
  GFile* parent = g_file_get_parent(file);
  char* folder_uri = parent ? g_file_get_uri(parent) : g_strdup(uri);
  g_object_unref(file);
  if (parent) g_object_unref(parent);

  // The file manager's own "show this item"; failing that, open the folder.
  struct Pending {
    HostContext* context;
    Respond respond;
    std::string folder_uri;
  };
  // folder_uri is copied into the struct because the GLib string is freed at the end of this
  // function, before the reply can arrive.
  auto* pending = new Pending{&context, std::move(respond), folder_uri};
  const char* uris[] = {uri, nullptr};
  // With no session bus, the folder opens at once. No callback will run, so the struct is deleted
  // here.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    launch_uri(context, pending->folder_uri, std::move(pending->respond));
    delete pending;
  } else {
    // ShowItems takes a list of URIs and a second string left empty; the call waits at most 5000
    // milliseconds.
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> p(static_cast<Pending*>(data));
          GError* err = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &err);
          if (reply) {
            g_variant_unref(reply);
            p->respond(Outcome::success());
          } else {
            // Any bus error, such as no file manager answering, falls back to the folder, and
            // launch_uri then answers.
            g_error_free(err);
            launch_uri(*p->context, p->folder_uri, std::move(p->respond));
          }
        },
        pending);
    g_object_unref(bus);
  }
  // The variant built for the call already holds its own copy of the URI list.
  g_free(uri);
  g_free(folder_uri);
}

}  // namespace

std::optional<std::string> outside_address(const std::string& url) {
  if (!is_openable_url(url)) return std::nullopt;
  if (g_ascii_strncasecmp(url.c_str(), "mailto:", 7) != 0) return url;
  std::string address = url.substr(0, url.find('#'));
  const auto question = address.find('?');
  if (question == std::string::npos) return address;
  std::string kept;
  std::string_view query = std::string_view(address).substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    // The last field has no '&' after it, which empties the query and ends the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // The name is the text before '='; a field with no '=' is all name.
    const std::string name(field.substr(0, field.find('=')));
    // Field names are compared decoded and without case, as mail clients read them.
    char* decoded = g_uri_unescape_string(name.c_str(), nullptr);
    // A name that cannot be decoded compares as empty and is dropped.
    gchar* lower = g_ascii_strdown(decoded ? decoded : "", -1);
    const std::string key = lower;
    g_free(lower);
    g_free(decoded);
    if (key == "to" || key == "cc" || key == "bcc" || key == "subject" || key == "body") {
      kept += (kept.empty() ? "" : "&") + std::string(field);
    }
  }
  return address.substr(0, question) + (kept.empty() ? "" : "?" + kept);
}

bool is_openable_url(const std::string& url) {
  if (url.find_first_of(" \t\r\n") != std::string::npos) return false;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  gchar* lower = g_ascii_strdown(scheme ? scheme : "", -1);
  const std::string s(lower);
  g_free(lower);
  bool ok = false;
  if (s == "http" || s == "https") {
    const char* host = g_uri_get_host(uri);
    ok = host && *host;
  } else if (s == "mailto") {
    const char* path = g_uri_get_path(uri);
    ok = path && *path;
  }
  g_uri_unref(uri);
  return ok;
}

// Null gives the single default filter. The error text is set before the checks so each rejection
// carries it, and it is cleared on success. One leading dot is stripped, so ".mgf" and "mgf" both
// give mgf. An empty extension string rejects the whole argument, while an empty list gives no
// filters.
std::optional<std::vector<FileFilterSpec>> parse_filters(const Json& filters, std::string& error) {
  if (filters.is_null()) return std::vector<FileFilterSpec>{{"Mirelto Graph", {"mgf"}}};
  error = "argument \"filters\" must be a list of {name, extensions}";
  if (!filters.is_array()) return std::nullopt;
  std::vector<FileFilterSpec> out;
  for (const auto& item : filters) {
    if (!item.is_object() || !item.contains("name") || !item.at("name").is_string() || !item.contains("extensions") ||
        !item.at("extensions").is_array()) {
      return std::nullopt;
    }
    FileFilterSpec spec{item.at("name").get<std::string>(), {}};
    for (const auto& ext : item.at("extensions")) {
      if (!ext.is_string() || ext.get<std::string>().empty()) return std::nullopt;
      std::string e = ext.get<std::string>();
      if (e.front() == '.') e.erase(e.begin());
      spec.extensions.push_back(e);
    }
    out.push_back(std::move(spec));
  }
  error.clear();
  return out;
}

// The handlers keep a pointer to context and a reference to close, so both must outlive the
// table's use of them.
void install_native_commands(CommandTable& table, HostContext& context, CloseControl& close) {
  HostContext* ctx = &context;
  table.implement("open_file_dialog", [ctx](const Json& args, Respond respond) {
    file_dialog(*ctx, false, args, std::move(respond));
  });
  table.implement("save_file_dialog", [ctx](const Json& args, Respond respond) {
    file_dialog(*ctx, true, args, std::move(respond));
  });
  table.implement("message_dialog", [ctx](const Json& args, Respond respond) {
    message_box(*ctx, args, false, std::move(respond));
  });
  table.implement("yes_no_dialog", [ctx](const Json& args, Respond respond) {
    message_box(*ctx, args, true, std::move(respond));
  });
  table.implement("open_url", [ctx](const Json& args, Respond respond) {
    const std::string url = args.at("url").get<std::string>();
    auto address = outside_address(url);
    // A refused address rejects with the original text, and nothing is launched.
    if (!address) return respond(Outcome::failure("refused: " + url + " is not a web or mail address"));
    launch_uri(*ctx, *address, std::move(respond));
  });
  table.implement("reveal_file", [ctx](const Json& args, Respond respond) {
    reveal(*ctx, args.at("path").get<std::string>(), std::move(respond));
  });
  table.implement("set_window_title", [ctx](const Json& args, Respond respond) {
    // Without a window the title is dropped, but the command still succeeds.
    if (ctx->window) gtk_window_set_title(ctx->window, args.at("title").get<std::string>().c_str());
    respond(Outcome::success());
  });
  table.implement("destroy_window", [ctx](const Json&, Respond respond) {
    // An extra reference keeps the window alive until the idle callback destroys it and releases
    // that reference.
    respond(Outcome::success());
    // After the answer is on its way; the page goes with the window.
    if (ctx->window) {
      g_idle_add_once(
          [](gpointer w) {
            gtk_window_destroy(GTK_WINDOW(w));
            g_object_unref(w);
          },
          g_object_ref(ctx->window));
    }
  });
  table.implement("intercept_close", [&close](const Json& args, Respond respond) {
    close.intercept = args.at("on").get<bool>();
    respond(Outcome::success());
  });
}

// The Link lives on the heap, and the destroy notify deletes it when the handler goes. Returning
// FALSE lets the close go ahead; the interface takes the close only while intercept is set and a
// web view exists. The other two handlers receive close directly, so it must outlive the web
// view's signals.
void connect_close_request(HostContext& context, CloseControl& close) {
  struct Link {
    HostContext* context;
    CloseControl* close;
  };
  auto* link = new Link{&context, &close};
  g_signal_connect_data(
      context.window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
        auto* l = static_cast<Link*>(data);
        if (!l->close->intercept || !l->context->web_view) return FALSE;
        l->context->emit("close-requested", nullptr);
        return TRUE;  // the interface decides and calls destroy_window
      }),
      link, +[](gpointer data, GClosure*) { delete static_cast<Link*>(data); }, G_CONNECT_DEFAULT);
  // A page that is gone or replaced can no longer decide: closing is normal again.
  // (Only a committed load replaces it; one the policy refuses never gets there.)
  g_signal_connect(context.web_view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                     static_cast<CloseControl*>(data)->intercept = false;
                   }),
                   &close);
  g_signal_connect(context.web_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<CloseControl*>(data)->intercept = false;
                   }),
                   &close);
}

}  // namespace mirelto
