/*
 * Turns a small menu state (interface language, recent files, map languages) into the
 * application's GTK menu bar and routes the chosen items back out. `read_menu_input` or
 * `stored_menu_input` produce a `MenuInput`, and `build_menu_model` walks the fixed `kMenuTable`
 * to make a tree of `MenuItem`s. `apply_menu` then turns that tree into `GMenu` sections inside
 * one menubar model that lives in a `MenuHost` attached to the application. `ensure_host`
 * registers the shared actions once; only the map-language check actions are replaced on each
 * rebuild. Custom and check items end in `handle_menu_choice`, which handles a few window ids
 * itself and emits the rest, while standard items run directly on the window or web view.
 */
#include "menu.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <cstdio>
#include <memory>
#include <optional>

#ifndef MIRELTO_VERSION
// Fallback version string shown in the About dialog when the build does not define one.
#define MIRELTO_VERSION "0.1.0"
#endif

namespace mirelto {

namespace {

// One label in each of the three interface languages; `pick` chooses among them.
struct Texts {
  const char* pt;
  const char* en;
  const char* es;
};

// Kinds of table rows; `build_menu_model` gives each kind its own handling, and the table's order
// decides where every row lands.
enum class Row {
  Menu,         // starts a top-level submenu
  Item,         // custom item
  Standard,     // platform item
  Separator,
  Recent,       // the Recent submenu, filled from the input
  RecentClear,  // its last item, only with entries
  MapLangs,     // the Map language submenu, filled from the input
};

// One table row. `accelerator` registers a real key binding, while `key_hint` is only displayed
// next to the label. `standard` matters only for `Standard` rows.
struct TableRow {
  Row row;
  const char* id;
  Texts texts;
  const char* accelerator = "";
  StandardAction standard = StandardAction::None;
  const char* key_hint = "";
};

// The whole menu, top to bottom; every build reads it.
const TableRow kMenuTable[] = {
    {Row::Menu, "", {"Arquivo", "File", "Archivo"}},
    {Row::Item, "new", {"Novo curso", "New course", "Nuevo curso"}, "CmdOrCtrl+N"},
    {Row::Item, "open", {"Abrir…", "Open…", "Abrir…"}, "CmdOrCtrl+O"},
    {Row::Recent, "", {"Recentes", "Recent", "Recientes"}},
    {Row::RecentClear, "recent-clear", {"Limpar histórico", "Clear history", "Borrar historial"}},
    {Row::Item, "close-tab", {"Fechar aba", "Close tab", "Cerrar pestaña"}, "CmdOrCtrl+W"},
    {Row::Separator, "", {}},
    {Row::Item, "save", {"Salvar", "Save", "Guardar"}, "CmdOrCtrl+S"},
    {Row::Item, "save-as", {"Salvar como…", "Save as…", "Guardar como…"}, "CmdOrCtrl+Shift+S"},
    {Row::Separator, "", {}},
    {Row::Item, "export-player", {"Exportar curso…", "Export course…", "Exportar curso…"}},
    {Row::Separator, "", {}},
    {Row::Item, "prefs", {"Preferências…", "Preferences…", "Preferencias…"}, "CmdOrCtrl+,"},
    {Row::Separator, "", {}},
    {Row::Standard, "", {"Encerrar o Mirelto Graph Editor", "Quit Mirelto Graph Editor", "Salir de Mirelto Graph Editor"}, "CmdOrCtrl+Q", StandardAction::Quit},

    {Row::Menu, "", {"Editar", "Edit", "Editar"}},
    {Row::Item, "undo", {"Desfazer", "Undo", "Deshacer"}, "CmdOrCtrl+Z"},
    {Row::Item, "redo", {"Refazer", "Redo", "Rehacer"}, "CmdOrCtrl+Shift+Z"},
    {Row::Separator, "", {}},
    // Cut, Copy, Paste and Select all take no accelerator of their own: the
    // web view already answers those keys, and the page sees them first (its
    // map selects all nodes on Ctrl+A). The keys are only shown.
    {Row::Standard, "", {"Recortar", "Cut", "Cortar"}, "", StandardAction::Cut, "CmdOrCtrl+X"},
    {Row::Standard, "", {"Copiar", "Copy", "Copiar"}, "", StandardAction::Copy, "CmdOrCtrl+C"},
    {Row::Standard, "", {"Colar", "Paste", "Pegar"}, "", StandardAction::Paste, "CmdOrCtrl+V"},
    {Row::Standard, "", {"Selecionar tudo", "Select all", "Seleccionar todo"}, "", StandardAction::SelectAll, "CmdOrCtrl+A"},
    {Row::Separator, "", {}},
    {Row::Item, "duplicate", {"Duplicar", "Duplicate", "Duplicar"}, "CmdOrCtrl+D"},
    {Row::Item, "delete", {"Excluir", "Delete", "Eliminar"}},

    {Row::Menu, "", {"Ver", "View", "Ver"}},
    {Row::Item, "fit", {"Enquadrar grafo", "Fit graph", "Ajustar grafo"}, "CmdOrCtrl+0"},
    {Row::Item, "layout", {"Organizar automaticamente", "Auto layout", "Organizar automáticamente"}, "CmdOrCtrl+Shift+L"},
    {Row::MapLangs, "", {"Idioma do mapa", "Map language", "Idioma del mapa"}},
    {Row::Separator, "", {}},
    {Row::Item, "tab-canvas", {"Mapa", "Map", "Mapa"}, "CmdOrCtrl+M"},
    {Row::Item, "tab-json", {"Json", "Json", "Json"}, "CmdOrCtrl+J"},
    {Row::Item, "tab-preview", {"Preview", "Preview", "Vista previa"}, "CmdOrCtrl+P"},
    {Row::Separator, "", {}},
    {Row::Item, "problems", {"Problemas", "Problems", "Problemas"}, "CmdOrCtrl+Shift+M"},
    {Row::Item, "agent", {"Agente de IA", "AI agent", "Agente de IA"}, "CmdOrCtrl+Shift+A"},
    {Row::Item, "sidebar", {"Barra lateral", "Sidebar", "Barra lateral"}, "CmdOrCtrl+Alt+0"},
    {Row::Separator, "", {}},
    {Row::Item, "fullscreen", {"Tela cheia", "Full screen", "Pantalla completa"}, "F11"},

    {Row::Menu, "", {"Inserir", "Insert", "Insertar"}},
    {Row::Item, "insert:static-md", {"Texto", "Text", "Texto"}},
    {Row::Item, "insert:static-html", {"HTML", "HTML", "HTML"}},
    {Row::Item, "insert:dynamic-md", {"Texto com IA", "AI text", "Texto con IA"}},
    {Row::Item, "insert:dynamic-html", {"HTML com IA", "AI HTML", "HTML con IA"}},
    {Row::Separator, "", {}},
    {Row::Item, "insert:quiz", {"Quiz", "Quiz", "Cuestionario"}},
    {Row::Item, "insert:form", {"Formulário", "Form", "Formulario"}},
    {Row::Item, "insert:bool", {"Sim/não", "Yes/no", "Sí/no"}},
    {Row::Separator, "", {}},
    {Row::Item, "insert:choice", {"Escolha (IA)", "Choice (AI)", "Elección (IA)"}},
    {Row::Item, "insert:score", {"Nota (IA)", "Score (AI)", "Nota (IA)"}},
    {Row::Item, "insert:noul", {"Probabilidade (IA)", "Probability (AI)", "Probabilidad (IA)"}},

    {Row::Menu, "", {"Janela", "Window", "Ventana"}},
    {Row::Item, "minimize", {"Minimizar", "Minimize", "Minimizar"}},
    {Row::Standard, "", {"Zoom", "Zoom", "Zoom"}, "", StandardAction::Maximize},
    {Row::Separator, "", {}},
    {Row::Item, "next-tab", {"Próxima aba", "Next tab", "Pestaña siguiente"}, "Ctrl+Tab"},
    {Row::Item, "prev-tab", {"Aba anterior", "Previous tab", "Pestaña anterior"}, "Ctrl+Shift+Tab"},

    {Row::Menu, "", {"Ajuda", "Help", "Ayuda"}},
    {Row::Item, "help", {"Guia de uso", "User guide", "Guía de uso"}},
    {Row::Separator, "", {}},
    {Row::Standard, "", {"Sobre o Mirelto Graph Editor", "About Mirelto Graph Editor", "Acerca de Mirelto Graph Editor"}, "", StandardAction::About},
};

// Matches the codes exactly: "en" and "es" pick their text, and anything else, including "" or
// "pt-BR", falls back to the Portuguese text.
const char* pick(const Texts& texts, const std::string& lang) {
  if (lang == "en") return texts.en;
  if (lang == "es") return texts.es;
  return texts.pt;
}

// Path components the way a path library reads them: empty and "." parts
// say nothing, ".." and the root have no name.
std::vector<std::string> components(const std::string& path) {
  // Splits on '/' and drops empty and "." parts, e.g. "/a//b/./c" gives ["a","b","c"] and "/"
  // gives [].
  std::vector<std::string> parts;
  size_t start = 0;
  // The `<=` bound lets the text after the last slash be read as well; when the path ends in '/',
  // that text is empty and dropped.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// Empty when there is nothing to name, e.g. for "/" or "x/..".
std::string final_name(const std::vector<std::string>& parts) {
  if (parts.empty() || parts.back() == "..") return {};
  return parts.back();
}

// The explicit length makes GLib also reject strings holding a NUL byte, not only invalid UTF-8.
bool valid_text(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace

// Returns one label per path, in the same order. A label is the file name, plus " — parent folder"
// when two or more paths share that name. Example: ["/a/x/c.json", "/b/y/c.json", "/d.json"] gives
// "c.json — x", "c.json — y", "d.json".
std::vector<std::string> recent_labels(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  std::vector<std::string> folders;
  std::map<std::string, int> counts;
  for (const auto& path : paths) {
    auto parts = components(path);
    std::string name = final_name(parts);
    std::string folder;
    // A path with no final name, e.g. "/", is shown whole and never gets a folder suffix.
    if (name.empty()) {
      name = path;
    } else {
      // Drops the name so that `final_name` now reads the parent. A parent of ".." or none leaves
      // `folder` empty, and such an entry keeps its bare name even when the name is shared.
      parts.pop_back();
      folder = final_name(parts);
    }
    counts[name]++;
    names.push_back(std::move(name));
    folders.push_back(std::move(folder));
  }
  std::vector<std::string> labels;
  for (size_t i = 0; i < names.size(); ++i) {
    // Every name was counted in the first loop, so `counts[...]` only reads here and never
    // inserts.
    if (counts[names[i]] >= 2 && !folders[i].empty()) {
      labels.push_back(names[i] + " \u2014 " + folders[i]);
    } else {
      labels.push_back(names[i]);
    }
  }
  return labels;
}

namespace {

// Fields not set here keep the defaults declared on `MenuItem`.
MenuItem make_item(MenuItemKind kind, std::string id, std::string label, std::string accelerator = {}) {
  MenuItem item;
  item.kind = kind;
  item.id = std::move(id);
  item.label = std::move(label);
  item.accelerator = std::move(accelerator);
  return item;
}

MenuItem make_separator() { return make_item(MenuItemKind::Separator, {}, {}); }

}  // namespace

// Each `Menu` row opens a new top-level entry, and every other row is appended to the most recent
// one. The table starts with a `Menu` row, so `menus.back()` always exists.
std::vector<MenuItem> build_menu_model(const MenuInput& input) {
  std::vector<MenuItem> menus;
  for (const auto& row : kMenuTable) {
    const char* label = pick(row.texts, input.lang);
    if (row.row == Row::Menu) {
      menus.push_back(make_item(MenuItemKind::Submenu, {}, label));
      continue;
    }
    auto& items = menus.back().items;
    switch (row.row) {
      case Row::Item:
        items.push_back(make_item(MenuItemKind::Custom, row.id, label, row.accelerator));
        break;
      case Row::Standard: {
        MenuItem item = make_item(MenuItemKind::Standard, {}, label, row.accelerator);
        item.standard = row.standard;
        item.key_hint = row.key_hint;
        items.push_back(std::move(item));
        break;
      }
      case Row::Separator:
        items.push_back(make_separator());
        break;
      // The Recent submenu is always present but disabled when the list is empty. Each entry's id
      // is "recent:" plus the full path, and its label comes from the same index of
      // `recent_labels`.
      case Row::Recent: {
        MenuItem recent = make_item(MenuItemKind::Submenu, {}, label);
        recent.enabled = !input.recent.empty();
        auto labels = recent_labels(input.recent);
        for (size_t i = 0; i < input.recent.size(); ++i) {
          recent.items.push_back(make_item(MenuItemKind::Custom, "recent:" + input.recent[i], labels[i]));
        }
        items.push_back(std::move(recent));
        break;
      }
      // Relies on this row following the Recent row in the table: `items.back()` is then that
      // submenu, so the separator and the clear item go inside it rather than into the File menu.
      case Row::RecentClear:
        if (!input.recent.empty()) {
          auto& recent = items.back().items;
          recent.push_back(make_separator());
          recent.push_back(make_item(MenuItemKind::Custom, row.id, label));
        }
        break;
      // Each code becomes a check item with id "map-lang:<code>", checked when it equals
      // `map_current`. With no codes the submenu stays, empty and disabled.
      case Row::MapLangs: {
        MenuItem map = make_item(MenuItemKind::Submenu, {}, label);
        map.enabled = !input.map_langs.empty();
        for (const auto& code : input.map_langs) {
          MenuItem check = make_item(MenuItemKind::Check, "map-lang:" + code, code);
          check.checked = code == input.map_current;
          map.items.push_back(std::move(check));
        }
        items.push_back(std::move(map));
        break;
      }
      // `Menu` rows are handled before the switch; this case only completes it.
      case Row::Menu:
        break;
    }
  }
  return menus;
}

// Checks the state sent by the page and stops at the first problem with a message. "lang" and
// "recent" are required; "lang" is not limited to known codes, since `pick` falls back anyway.
// Recent errors count from 1, e.g. {"lang":"en","recent":["/a.json",3]} gives "recent file 2 is
// not a path".
std::expected<MenuInput, std::string> read_menu_input(const Json& args) {
  if (!args.is_object()) return std::unexpected("the menu state must be an object");
  MenuInput input;
  auto lang = args.find("lang");
  if (lang == args.end() || !lang->is_string()) return std::unexpected("the menu language must be a string");
  input.lang = lang->get<std::string>();

  auto recent = args.find("recent");
  if (recent == args.end() || !recent->is_array()) return std::unexpected("the recent files must be an array");
  for (size_t i = 0; i < recent->size(); ++i) {
    const auto& entry = (*recent)[i];
    if (!entry.is_string() || !valid_text(entry.get_ref<const std::string&>())) {
      return std::unexpected("recent file " + std::to_string(i + 1) + " is not a path");
    }
    input.recent.push_back(entry.get<std::string>());
  }

  auto map = args.find("map");
  // An absent or null "map" leaves the map languages empty. Once present, it needs both a "langs"
  // array of strings and a string "current".
  if (map != args.end() && !map->is_null()) {
    if (!map->is_object()) return std::unexpected("the map languages must be an object");
    auto langs = map->find("langs");
    if (langs == map->end() || !langs->is_array()) return std::unexpected("the map languages need a list `langs`");
    for (const auto& code : *langs) {
      if (!code.is_string() || !valid_text(code.get_ref<const std::string&>())) {
        return std::unexpected("every map language must be a string");
      }
      input.map_langs.push_back(code.get<std::string>());
    }
    auto current = map->find("current");
    if (current == map->end() || !current->is_string() || !valid_text(current->get_ref<const std::string&>())) {
      return std::unexpected("the map language shown must be a string");
    }
    input.map_current = current->get<std::string>();
  }
  return input;
}

// Never fails: any bad part is skipped and keeps the `MenuInput` default. "map" is never read, so
// the map-language submenu starts empty and disabled.
MenuInput stored_menu_input(const Json& prefs) {
  MenuInput input;
  if (!prefs.is_object()) return input;
  if (auto lang = prefs.find("uiLang"); lang != prefs.end() && lang->is_string()) {
    const auto& code = lang->get_ref<const std::string&>();
    // Unlike `read_menu_input`, only the three known codes are taken here.
    if (code == "pt" || code == "en" || code == "es") input.lang = code;
  }
  // The page keeps the text entries of the list and drops the rest; so does this.
  if (auto recent = prefs.find("recent"); recent != prefs.end() && recent->is_array()) {
    for (const auto& entry : *recent) {
      if (entry.is_string() && valid_text(entry.get_ref<const std::string&>())) input.recent.push_back(entry.get<std::string>());
    }
  }
  return input;
}

// Converts the table's key notation to GTK's: "CmdOrCtrl+Shift+S" gives "<Control><Shift>s",
// "CmdOrCtrl+," gives "<Control>comma" and "F11" stays "F11". Any unknown modifier or key returns
// empty, which callers treat as no binding.
std::string gtk_accelerator(std::string_view accelerator) {
  if (accelerator.empty()) return {};
  std::string out;
  std::string_view rest = accelerator;
  while (true) {
    // Searching from index 1 makes a leading '+' part of the key. For "Ctrl++", "Ctrl" is taken as
    // the modifier, then "+" is left and maps to "plus".
    size_t plus = rest.find('+', 1);  // a lone "+" key is the last part
    if (plus == std::string_view::npos) break;
    std::string_view modifier = rest.substr(0, plus);
    if (modifier == "CmdOrCtrl" || modifier == "Ctrl" || modifier == "Control") {
      out += "<Control>";
    } else if (modifier == "Shift") {
      out += "<Shift>";
    } else if (modifier == "Alt") {
      out += "<Alt>";
    } else {
      return {};
    }
    rest = rest.substr(plus + 1);
  }
  static const std::map<std::string_view, std::string_view> named = {
      {",", "comma"}, {".", "period"}, {"+", "plus"}, {"-", "minus"}, {"Tab", "Tab"},
      {"Enter", "Return"}, {"Space", "space"}, {"Delete", "Delete"}, {"Backspace", "BackSpace"},
  };
  if (auto it = named.find(rest); it != named.end()) {
    out += it->second;
  } else if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
  } else if (rest.size() >= 2 && rest.size() <= 3 && rest[0] == 'F' &&
             std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    out += rest;
  } else {
    return {};
  }
  return out;
}

// ---- GTK form ---------------------------------------------------------------

namespace {

// Lives as long as the application; the actions' callbacks reach the host through it.
struct MenuHost {
  // Replaced on every `ensure_host` call, so callbacks always use the latest context.
  HostContext* context = nullptr;
  // Names run from "menu-map-0" to "menu-map-<map_actions-1>"; `apply_menu` removes exactly these
  // before a rebuild.
  int map_actions = 0;  // how many "menu-map-<n>" actions exist now
  // Empty until the first build, so the first `apply_menu` always builds.
  std::optional<MenuInput> shown;  // the state the bar shows now
  // The one menubar model the application ever gets: GTK 4.8's window bar does
  // not follow a replaced model, only changes made inside the model it has.
  GMenu* menubar = nullptr;
  // Releases the host's reference to the menubar when the application drops the host.
  ~MenuHost() {
    if (menubar) g_object_unref(menubar);
  }
};

// Key under which the `MenuHost` is stored on the application object; the destroy notify set with
// it deletes the host.
constexpr const char* kHostKey = "mirelto-menu-host";

// Lets `GRef` drop one GObject reference when it goes out of scope.
struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectDeleter>;

// Labels are read for mnemonics; underscores in file names and codes stay as written.
std::string escape_mnemonics(const std::string& label) {
  std::string out;
  for (char c : label) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// Names of the actions registered in `ensure_host`; `None` has no action.
const char* standard_action_name(StandardAction action) {
  switch (action) {
    case StandardAction::Quit: return "menu-quit";
    case StandardAction::Cut: return "menu-cut";
    case StandardAction::Copy: return "menu-copy";
    case StandardAction::Paste: return "menu-paste";
    case StandardAction::SelectAll: return "menu-select-all";
    case StandardAction::Maximize: return "menu-zoom";
    case StandardAction::About: return "menu-about";
    case StandardAction::None: break;
  }
  return "";
}

// Each case does nothing when its target (window or web view) is missing.
void run_standard(HostContext& context, StandardAction action) {
  GtkWindow* window = context.window;
  WebKitWebView* view = context.web_view;
  switch (action) {
    case StandardAction::Quit:
      // The interface decides whether the window may close (unsaved changes).
      if (window) {
        gtk_window_close(window);
      } else if (context.app) {
        // The application is quit outright only when there is no window to ask.
        g_application_quit(G_APPLICATION(context.app));
      }
      break;
    case StandardAction::Cut:
      if (view) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case StandardAction::Copy:
      if (view) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case StandardAction::Paste:
      if (view) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case StandardAction::SelectAll:
      if (view) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case StandardAction::Maximize:
      if (window) {
        if (gtk_window_is_maximized(window)) {
          gtk_window_unmaximize(window);
        } else {
          gtk_window_maximize(window);
        }
      }
      break;
    case StandardAction::About:
      // The parent window is optional here, so the dialog is shown even when `window` is null.
      gtk_show_about_dialog(window, "program-name", "Mirelto Graph Editor", "version", MIRELTO_VERSION, "modal",
                            TRUE, nullptr);
      break;
    case StandardAction::None:
      break;
  }
}

// "app.menu" carries the item id as a string target; activations without one are ignored.
void on_menu_action(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* host = static_cast<MenuHost*>(data);
  if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) return;
  handle_menu_choice(*host->context, g_variant_get_string(parameter, nullptr));
}

// One per standard action; freed by the closure's destroy notify when the handler goes away.
struct StandardBinding {
  MenuHost* host;
  StandardAction action;
};

void on_standard_action(GSimpleAction*, GVariant*, gpointer data) {
  auto* binding = static_cast<StandardBinding*>(data);
  run_standard(*binding->host->context, binding->action);
}

// Check items send their id; the check mark itself changes only by the next build.
void on_map_action(GSimpleAction* action, GVariant*, gpointer data) {
  auto* host = static_cast<MenuHost*>(data);
  // The check actions take no parameter, so the id is read from the object data attached in
  // `fill_menu`.
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(action), "mirelto-menu-id"));
  if (id) handle_menu_choice(*host->context, id);
}

// The action map keeps its own reference; dropping the creator's leaves the map as the only owner,
// so removing the action frees it.
void add_action(GActionMap* map, GSimpleAction* action) {
  g_action_map_add_action(map, G_ACTION(action));
  g_object_unref(action);
}

// Without map languages the map's current one shows nowhere.
bool shows_same(const MenuInput& a, const MenuInput& b) {
  // Compares only what the bar displays, so an unchanged state can skip the rebuild in
  // `apply_menu`.
  return a.lang == b.lang && a.recent == b.recent && a.map_langs == b.map_langs &&
         (a.map_langs.empty() || a.map_current == b.map_current);
}

// The first call creates the host and its empty menubar, then registers "menu", the seven standard
// actions and "menu-disabled". Later calls only refresh the context, so these actions are never
// added twice. Needs a non-null `context.app`, which `apply_menu` checks.
MenuHost* ensure_host(HostContext& context) {
  auto* app = context.app;
  if (auto* host = static_cast<MenuHost*>(g_object_get_data(G_OBJECT(app), kHostKey))) {
    host->context = &context;
    return host;
  }
  auto* host = new MenuHost{&context, 0, std::nullopt, g_menu_new()};
  g_object_set_data_full(G_OBJECT(app), kHostKey, host, [](gpointer p) { delete static_cast<MenuHost*>(p); });
  auto* map = G_ACTION_MAP(app);

  auto* menu = g_simple_action_new("menu", G_VARIANT_TYPE_STRING);
  g_signal_connect(menu, "activate", G_CALLBACK(on_menu_action), host);
  add_action(map, menu);

  for (auto standard : {StandardAction::Quit, StandardAction::Cut, StandardAction::Copy, StandardAction::Paste,
                        StandardAction::SelectAll, StandardAction::Maximize, StandardAction::About}) {
    auto* action = g_simple_action_new(standard_action_name(standard), nullptr);
    g_signal_connect_data(action, "activate", G_CALLBACK(on_standard_action), new StandardBinding{host, standard},
                          [](gpointer p, GClosure*) { delete static_cast<StandardBinding*>(p); },
                          GConnectFlags(0));
    add_action(map, action);
  }
  // A submenu that must look unavailable points at this never-enabled action.
  auto* disabled = g_simple_action_new("menu-disabled", nullptr);
  g_simple_action_set_enabled(disabled, FALSE);
  add_action(map, disabled);
  return host;
}

// Does nothing when the key cannot be converted. Otherwise it sets the NULL-terminated list for
// this detailed action, replacing any keys it had before.
void set_accels(GtkApplication* app, const std::string& detailed, const std::string& accelerator) {
  std::string gtk = gtk_accelerator(accelerator);
  if (gtk.empty()) return;
  std::vector<std::string> accels = {gtk};
  // Shift+Tab arrives as ISO_Left_Tab on X11.
  if (gtk.ends_with("<Shift>Tab")) accels.push_back(gtk.substr(0, gtk.size() - 3) + "ISO_Left_Tab");
  std::vector<const char*> list;
  // The pointers point into `accels`, which stays alive until the GTK call below.
  for (const auto& a : accels) list.push_back(a.c_str());
  list.push_back(nullptr);
  gtk_application_set_accels_for_action(app, detailed.c_str(), list.data());
}

// Appends `items` to `menu`, one section per run between separators.
void fill_menu(GMenu* menu, const std::vector<MenuItem>& items, MenuHost* host, GtkApplication* app,
               int& map_index) {
  // Separators become boundaries between sections rather than items, and GTK draws the line
  // between sections. Empty sections are skipped, so leading or doubled separators add nothing.
  // `map_index` is shared by the whole build, so check action names stay unique across submenus.
  GRef<GMenu> section(g_menu_new());
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
    }
    section.reset(g_menu_new());
  };
  for (const auto& item : items) {
    std::string label = escape_mnemonics(item.label);
    switch (item.kind) {
      case MenuItemKind::Separator:
        flush();
        break;
      case MenuItemKind::Custom: {
        GRef<GMenuItem> entry(g_menu_item_new(label.c_str(), nullptr));
        // Floating variant; `g_menu_item_set_action_and_target_value` takes ownership of it.
        GVariant* target = g_variant_new_string(item.id.c_str());
        g_menu_item_set_action_and_target_value(entry.get(), "app.menu", target);
        g_menu_append_item(section.get(), entry.get());
        if (!item.accelerator.empty()) {
          // Sunk because printing the name does not consume the variant; it is unreferenced after
          // use. Accelerators attach to the detailed name, so each id gets its own key.
          GVariant* accel_target = g_variant_ref_sink(g_variant_new_string(item.id.c_str()));
          char* detailed = g_action_print_detailed_name("app.menu", accel_target);
          set_accels(app, detailed, item.accelerator);
          g_free(detailed);
          g_variant_unref(accel_target);
        }
        break;
      }
      case MenuItemKind::Check: {
        std::string name = "menu-map-" + std::to_string(map_index++);
        // A stateful boolean action makes GTK draw the entry as a check item, with the state taken
        // from `checked`.
        auto* action = g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(item.checked));
        g_object_set_data_full(G_OBJECT(action), "mirelto-menu-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(action, "activate", G_CALLBACK(on_map_action), host);
        add_action(G_ACTION_MAP(app), action);
        std::string detailed = "app." + name;
        GRef<GMenuItem> entry(g_menu_item_new(label.c_str(), detailed.c_str()));
        g_menu_append_item(section.get(), entry.get());
        break;
      }
      case MenuItemKind::Standard: {
        std::string detailed = std::string("app.") + standard_action_name(item.standard);
        GRef<GMenuItem> entry(g_menu_item_new(label.c_str(), detailed.c_str()));
        // The "accel" attribute only shows the key beside the label; no binding is made, so the
        // web view keeps answering that key.
        if (std::string hint = gtk_accelerator(item.key_hint); !hint.empty()) {
          g_menu_item_set_attribute(entry.get(), "accel", "s", hint.c_str());
        }
        g_menu_append_item(section.get(), entry.get());
        // In the table only Quit has a real accelerator among the standard rows.
        if (!item.accelerator.empty()) set_accels(app, detailed, item.accelerator);
        break;
      }
      case MenuItemKind::Submenu: {
        GRef<GMenu> sub(g_menu_new());
        // Recurses into the same section logic and the same `map_index` counter.
        fill_menu(sub.get(), item.items, host, app, map_index);
        GRef<GMenuItem> entry(g_menu_item_new_submenu(label.c_str(), G_MENU_MODEL(sub.get())));
        if (!item.enabled) g_menu_item_set_attribute(entry.get(), G_MENU_ATTRIBUTE_ACTION, "s", "app.menu-disabled");
        g_menu_append_item(section.get(), entry.get());
        break;
      }
    }
  }
  // Appends the last run of items, which no separator follows.
  flush();
}

}  // namespace

// Fails only when there is no application. Otherwise it either keeps the current bar or rebuilds
// it in place.
std::expected<void, std::string> apply_menu(HostContext& context, const MenuInput& input) {
  if (!context.app) return std::unexpected("the application is not ready");
  MenuHost* host = ensure_host(context);
  // The page confirms at start what the stored preferences already gave: a
  // rebuild would only make the bar flicker.
  if (host->shown && shows_same(*host->shown, input) && gtk_application_get_menubar(context.app) == G_MENU_MODEL(host->menubar))
    return {};
  if (g_getenv("MIRELTO_TRACE_READY")) std::fprintf(stderr, "mirelto: menu built in %s\n", input.lang.c_str());
  auto model = build_menu_model(input);
  auto* map = G_ACTION_MAP(context.app);

  // Replace the check actions of the previous build.
  for (int i = 0; i < host->map_actions; ++i) {
    g_action_map_remove_action(map, ("menu-map-" + std::to_string(i)).c_str());
  }
  int map_index = 0;
  // All new top-level entries are built before the menubar is touched, then swapped in together.
  std::vector<GRef<GMenuItem>> tops;
  for (const auto& top : model) {
    GRef<GMenu> sub(g_menu_new());
    fill_menu(sub.get(), top.items, host, context.app, map_index);
    tops.emplace_back(g_menu_item_new_submenu(escape_mnemonics(top.label).c_str(), G_MENU_MODEL(sub.get())));
  }
  host->map_actions = map_index;
  // Recorded here so a later identical state skips the rebuild.
  host->shown = input;

  // Rebuilt in place, so the window's bar redraws with the new items.
  GMenu* menubar = host->menubar;
  g_menu_remove_all(menubar);
  for (const auto& top : tops) g_menu_append_item(menubar, top.get());
  // Set only when the application does not already have this model, such as on the first build.
  if (gtk_application_get_menubar(context.app) != G_MENU_MODEL(menubar)) {
    gtk_application_set_menubar(context.app, G_MENU_MODEL(menubar));
  }
  // The bar is made visible on each apply, in case the window had hidden it.
  if (context.window && GTK_IS_APPLICATION_WINDOW(context.window)) {
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(context.window), TRUE);
  }
  return {};
}

// Startup form of `apply_menu`: a failure is logged to stderr instead of returned.
void build_initial_menu(HostContext& context, const MenuInput& input) {
  if (auto result = apply_menu(context, input); !result) {
    g_printerr("menu: %s\n", result.error().c_str());
  }
}

// Fullscreen and minimize are handled here when a window exists. Every other id, and these two
// without a window, is emitted to the page as a "menu" event carrying the id; without an `emit`
// callback the choice is dropped.
void handle_menu_choice(HostContext& context, const std::string& id) {
  GtkWindow* window = context.window;
  if (window && id == "fullscreen") {
    if (gtk_window_is_fullscreen(window)) {
      gtk_window_unfullscreen(window);
    } else {
      gtk_window_fullscreen(window);
    }
    return;
  }
  if (window && id == "minimize") {
    gtk_window_minimize(window);
    return;
  }
  if (context.emit) context.emit("menu", Json(id));
}

}  // namespace mirelto
