// The native menu: its model (labels, ids, accelerators, recent and map
// submenus), the reading of the menu state, and its GTK form on a live app.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"
#include "facilities.hpp"
#include "menu.hpp"

using namespace mirelto;

namespace {

// Depth-first, parent before its children, so the first match in menu order wins. Items with an
// empty id never match, so asking for "" always gives nullptr. The pointer points into `items` and
// is valid only while that vector lives unchanged.
const MenuItem* find_id(const std::vector<MenuItem>& items, const std::string& id) {
  for (const auto& item : items) {
    if (!item.id.empty() && item.id == id) return &item;
    if (auto* found = find_id(item.items, id)) return found;
  }
  return nullptr;
}

// Same depth-first order as find_id, but by label, and submenu titles count too. A label that
// repeats anywhere resolves to its earliest occurrence.
const MenuItem* find_label(const std::vector<MenuItem>& items, const std::string& label) {
  for (const auto& item : items) {
    if (item.label == label) return &item;
    if (auto* found = find_label(item.items, label)) return found;
  }
  return nullptr;
}

// One line per item: the id, "—" for a separator, "[label]" for a submenu,
// "std:label" for a platform item.
std::vector<std::string> outline(const MenuItem& menu) {
  std::vector<std::string> lines;
  for (const auto& item : menu.items) {
    // Any kind not listed, such as plain actions and check items, is shown by its id.
    switch (item.kind) {
      case MenuItemKind::Separator: lines.push_back("—"); break;
      case MenuItemKind::Submenu: lines.push_back("[" + item.label + "]"); break;
      case MenuItemKind::Standard: lines.push_back("std:" + item.label); break;
      default: lines.push_back(item.id); break;
    }
  }
  return lines;
}

// Omitted arguments leave no recent files, no map languages and an empty shown language, so the
// Recent and Map language submenus stay empty.
MenuInput input_with(std::string lang, std::vector<std::string> recent = {}, std::vector<std::string> langs = {},
                     std::string current = {}) {
  MenuInput input;
  input.lang = std::move(lang);
  input.recent = std::move(recent);
  input.map_langs = std::move(langs);
  input.map_current = std::move(current);
  return input;
}

}  // namespace

// Later tests reach Recent as menus[0].items[2] and Map language as menus[2].items[2] by position,
// so this ordering is what keeps those indexes meaningful.
TEST(MenuModel, HasTheSixMenusWithEveryItemInOrder) {
  auto menus = build_menu_model(input_with("en"));
  ASSERT_EQ(menus.size(), 6u);
  using Lines = std::vector<std::string>;
  EXPECT_EQ(outline(menus[0]), (Lines{"new", "open", "[Recent]", "close-tab", "—", "save", "save-as", "—",
                                      "export-player", "—", "prefs", "—", "std:Quit Mirelto Graph Editor"}));
  EXPECT_EQ(outline(menus[1]), (Lines{"undo", "redo", "—", "std:Cut", "std:Copy", "std:Paste", "std:Select all", "—",
                                      "duplicate", "delete"}));
  EXPECT_EQ(outline(menus[2]), (Lines{"fit", "layout", "[Map language]", "—", "tab-canvas", "tab-json",
                                      "tab-preview", "—", "problems", "agent", "sidebar", "—", "fullscreen"}));
  EXPECT_EQ(outline(menus[3]),
            (Lines{"insert:static-md", "insert:static-html", "insert:dynamic-md", "insert:dynamic-html", "—",
                   "insert:quiz", "insert:form", "insert:bool", "—", "insert:choice", "insert:score", "insert:noul"}));
  EXPECT_EQ(outline(menus[4]), (Lines{"minimize", "std:Zoom", "—", "next-tab", "prev-tab"}));
  EXPECT_EQ(outline(menus[5]), (Lines{"help", "—", "std:About Mirelto Graph Editor"}));

  const StandardAction expected[] = {StandardAction::Quit, StandardAction::Cut, StandardAction::Copy,
                                     StandardAction::Paste, StandardAction::SelectAll, StandardAction::Maximize,
                                     StandardAction::About};
  // Standard items are gathered across all six menus in menu order, so `expected` lists the seven
  // of them in that order. The Window menu's "Zoom" entry is the Maximize action.
  std::vector<StandardAction> found;
  for (const auto& menu : menus)
    for (const auto& item : menu.items)
      if (item.kind == MenuItemKind::Standard) found.push_back(item.standard);
  EXPECT_EQ(found, std::vector<StandardAction>(std::begin(expected), std::end(expected)));
}

// Only the exact codes "pt", "en" and "es" select their own labels. A region form ("en-GB"), an
// upper-case code ("EN") or an unknown one ("fr") all fall back to the Portuguese set, as the last
// three cases show.
TEST(MenuModel, LabelsFollowTheLanguageWithPortugueseForAnyOtherCode) {
  struct Case {
    std::string lang;
    std::vector<std::string> tops;
    std::string save_as, insert_quiz, tab_preview, recent, quit;
  };
  const Case cases[] = {
      {"pt", {"Arquivo", "Editar", "Ver", "Inserir", "Janela", "Ajuda"}, "Salvar como…", "Quiz", "Preview",
       "Recentes", "Encerrar o Mirelto Graph Editor"},
      {"en", {"File", "Edit", "View", "Insert", "Window", "Help"}, "Save as…", "Quiz", "Preview", "Recent",
       "Quit Mirelto Graph Editor"},
      {"es", {"Archivo", "Editar", "Ver", "Insertar", "Ventana", "Ayuda"}, "Guardar como…", "Cuestionario",
       "Vista previa", "Recientes", "Salir de Mirelto Graph Editor"},
      {"fr", {"Arquivo", "Editar", "Ver", "Inserir", "Janela", "Ajuda"}, "Salvar como…", "Quiz", "Preview",
       "Recentes", "Encerrar o Mirelto Graph Editor"},
      {"en-GB", {"Arquivo", "Editar", "Ver", "Inserir", "Janela", "Ajuda"}, "Salvar como…", "Quiz", "Preview",
       "Recentes", "Encerrar o Mirelto Graph Editor"},
      {"EN", {"Arquivo", "Editar", "Ver", "Inserir", "Janela", "Ajuda"}, "Salvar como…", "Quiz", "Preview",
       "Recentes", "Encerrar o Mirelto Graph Editor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    // Quit is the File menu's last item and is reached by position, like Recent at index 2, rather
    // than through find_id.
    auto menus = build_menu_model(input_with(c.lang, {"/a/x.mgf"}));
    std::vector<std::string> tops;
    for (const auto& m : menus) tops.push_back(m.label);
    EXPECT_EQ(tops, c.tops);
    EXPECT_EQ(find_id(menus, "save-as")->label, c.save_as);
    EXPECT_EQ(find_id(menus, "insert:quiz")->label, c.insert_quiz);
    EXPECT_EQ(find_id(menus, "tab-preview")->label, c.tab_preview);
    EXPECT_EQ(menus[0].items[2].label, c.recent);
    EXPECT_EQ(menus[0].items.back().label, c.quit);
  }
  // A few more items whose three labels all differ.
  struct Item {
    std::string id, pt, en, es;
  };
  const Item items[] = {
      {"recent-clear", "Limpar histórico", "Clear history", "Borrar historial"},
      {"close-tab", "Fechar aba", "Close tab", "Cerrar pestaña"},
      {"layout", "Organizar automaticamente", "Auto layout", "Organizar automáticamente"},
      {"insert:noul", "Probabilidade (IA)", "Probability (AI)", "Probabilidad (IA)"},
      {"next-tab", "Próxima aba", "Next tab", "Pestaña siguiente"},
      {"help", "Guia de uso", "User guide", "Guía de uso"},
  };
  // Each model is built with one recent path because "recent-clear" exists only when the history
  // has entries. Without it find_id would return nullptr and `->label` would dereference it.
  for (const auto& item : items) {
    SCOPED_TRACE(item.id);
    EXPECT_EQ(find_id(build_menu_model(input_with("pt", {"/x"})), item.id)->label, item.pt);
    EXPECT_EQ(find_id(build_menu_model(input_with("en", {"/x"})), item.id)->label, item.en);
    EXPECT_EQ(find_id(build_menu_model(input_with("es", {"/x"})), item.id)->label, item.es);
  }
}

// The model keeps a neutral accelerator string and gtk_accelerator turns it into GTK syntax. For
// example "CmdOrCtrl+Shift+S" becomes "<Control><Shift>s": CmdOrCtrl maps to Control, the letter
// is lower-cased and "," is named "comma". An empty accelerator stays empty.
TEST(MenuModel, AcceleratorsAndTheirGtkForm) {
  struct Case {
    std::string id, accelerator, gtk;
  };
  const Case cases[] = {
      {"new", "CmdOrCtrl+N", "<Control>n"},          {"open", "CmdOrCtrl+O", "<Control>o"},
      {"close-tab", "CmdOrCtrl+W", "<Control>w"},    {"save", "CmdOrCtrl+S", "<Control>s"},
      {"save-as", "CmdOrCtrl+Shift+S", "<Control><Shift>s"},
      {"prefs", "CmdOrCtrl+,", "<Control>comma"},    {"undo", "CmdOrCtrl+Z", "<Control>z"},
      {"redo", "CmdOrCtrl+Shift+Z", "<Control><Shift>z"},
      {"duplicate", "CmdOrCtrl+D", "<Control>d"},    {"fit", "CmdOrCtrl+0", "<Control>0"},
      {"layout", "CmdOrCtrl+Shift+L", "<Control><Shift>l"},
      {"tab-canvas", "CmdOrCtrl+M", "<Control>m"},   {"tab-json", "CmdOrCtrl+J", "<Control>j"},
      {"tab-preview", "CmdOrCtrl+P", "<Control>p"},  {"problems", "CmdOrCtrl+Shift+M", "<Control><Shift>m"},
      {"agent", "CmdOrCtrl+Shift+A", "<Control><Shift>a"},
      {"sidebar", "CmdOrCtrl+Alt+0", "<Control><Alt>0"},
      {"fullscreen", "F11", "F11"},                  {"next-tab", "Ctrl+Tab", "<Control>Tab"},
      {"prev-tab", "Ctrl+Shift+Tab", "<Control><Shift>Tab"},
      {"export-player", "", ""},                     {"delete", "", ""},
      {"minimize", "", ""},                          {"help", "", ""},
      {"insert:quiz", "", ""},
  };
  auto menus = build_menu_model(input_with("pt"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const MenuItem* item = find_id(menus, c.id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->accelerator, c.accelerator);
    EXPECT_EQ(gtk_accelerator(item->accelerator), c.gtk);
    // A non-empty translation is also fed back to GTK's own parser, which must accept it and find
    // a real key.
    if (!c.gtk.empty()) {
      guint key = 0;
      GdkModifierType mods{};
      EXPECT_TRUE(gtk_accelerator_parse(c.gtk.c_str(), &key, &mods)) << c.gtk;
      EXPECT_NE(key, 0u);
    }
  }
  // Quit is a standard item without an id, so it is found by its Portuguese label. Unlike the
  // editing items, it still carries a real accelerator.
  EXPECT_EQ(find_label(menus, "Encerrar o Mirelto Graph Editor")->accelerator, "CmdOrCtrl+Q");
  // The web view answers the editing keys itself; the menu only shows them.
  for (auto [label, hint] : {std::pair{"Recortar", "CmdOrCtrl+X"}, {"Copiar", "CmdOrCtrl+C"},
                             {"Colar", "CmdOrCtrl+V"}, {"Selecionar tudo", "CmdOrCtrl+A"}}) {
    // For these items the shortcut lives only in key_hint, as display text, and the accelerator
    // stays empty.
    EXPECT_EQ(find_label(menus, label)->accelerator, "") << label;
    EXPECT_EQ(find_label(menus, label)->key_hint, hint) << label;
  }

  // A missing key, an unknown modifier, a non-ASCII key, a modifier with no key, an F-number GTK
  // rejects, or trailing junk after an F-key each yield an empty string rather than a partial
  // accelerator.
  for (const char* bad : {"CmdOrCtrl+", "Hyper+X", "CmdOrCtrl+Ñ", "CmdOrCtrl+Alt", "Ctrl+F1234", "F1a"}) {
    EXPECT_EQ(gtk_accelerator(bad), "") << bad;
  }
}

// A label is the path's final name. Only names that occur more than once get " — parent" added,
// with the immediate parent folder. For instance, three "c.json" entries under a, e and f become
// "c.json — a", "c.json — e" and "c.json — f", while the single "d.mgf" stays bare.
TEST(MenuModel, RecentLabelsAddTheFolderOnlyForRepeatedNames) {
  using Lines = std::vector<std::string>;
  struct Case {
    Lines paths, labels;
  };
  // Paths with no parent folder ("x.mgf", "/x.mgf") keep the bare name even when repeated. Paths
  // with no final name ("/", "/a/..") are shown whole. A trailing slash or a "." segment is
  // skipped to reach the real name ("b", "c.mgf").
  const Case cases[] = {
      {{"/home/u/a/x.mgf", "/home/u/b/x.mgf"}, {"x.mgf — a", "x.mgf — b"}},
      {{"/home/u/a/x.mgf"}, {"x.mgf"}},
      {{"/home/u/a/x.mgf", "/home/u/b/y.mgf"}, {"x.mgf", "y.mgf"}},
      // A repeated name without a parent folder keeps the bare name.
      {{"x.mgf", "/p/x.mgf"}, {"x.mgf", "x.mgf — p"}},
      {{"/x.mgf", "/q/x.mgf"}, {"x.mgf", "x.mgf — q"}},
      // Three of a kind, and a different name in between.
      {{"/a/c.json", "/b/d.mgf", "/e/c.json", "/f/c.json"}, {"c.json — a", "d.mgf", "c.json — e", "c.json — f"}},
      // A path without a final name is shown whole.
      {{"/", "/a/.."}, {"/", "/a/.."}},
      {{"/a/b/", "/a/./c.mgf"}, {"b", "c.mgf"}},
      {{"/d/ação_1.mgf"}, {"ação_1.mgf"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recent_labels(c.paths), c.labels);
  }
}

// An empty history gives a Submenu item that is disabled and has no children, not even the clear
// entry.
TEST(MenuModel, RecentSubmenuIsDisabledAndEmptyWithoutEntries) {
  auto empty = build_menu_model(input_with("pt"));
  const MenuItem& recent = empty[0].items[2];
  EXPECT_EQ(recent.kind, MenuItemKind::Submenu);
  EXPECT_FALSE(recent.enabled);
  EXPECT_TRUE(recent.items.empty());
  EXPECT_EQ(find_id(empty, "recent-clear"), nullptr);

  auto full = build_menu_model(input_with("es", {"/a/x.mgf", "rel/y.json", "/b/x.mgf"}));
  const MenuItem& filled = full[0].items[2];
  EXPECT_TRUE(filled.enabled);
  // Three paths give three entries in the given order, plus a separator and "recent-clear": five
  // children. Each id is "recent:" followed by the path exactly as given, and both x.mgf entries
  // get their folder.
  ASSERT_EQ(filled.items.size(), 5u);
  EXPECT_EQ(filled.items[0].id, "recent:/a/x.mgf");
  EXPECT_EQ(filled.items[0].label, "x.mgf — a");
  EXPECT_EQ(filled.items[1].id, "recent:rel/y.json");
  EXPECT_EQ(filled.items[1].label, "y.json");
  EXPECT_EQ(filled.items[2].id, "recent:/b/x.mgf");
  EXPECT_EQ(filled.items[3].kind, MenuItemKind::Separator);
  EXPECT_EQ(filled.items[4].id, "recent-clear");
  EXPECT_EQ(filled.items[4].label, "Borrar historial");
  for (const auto& item : filled.items) EXPECT_EQ(item.accelerator, "");
}

// Each map language becomes a Check item whose id is "map-lang:" plus the code and whose label is
// the bare code. It is checked only when the code equals map_current exactly.
TEST(MenuModel, MapLanguagesAreCheckItemsWithOnlyTheCurrentChecked) {
  auto none = build_menu_model(input_with("en"));
  const MenuItem& empty = none[2].items[2];
  EXPECT_EQ(empty.label, "Map language");
  EXPECT_FALSE(empty.enabled);
  EXPECT_TRUE(empty.items.empty());

  auto two = build_menu_model(input_with("en", {}, {"pt", "en"}, "en"));
  const MenuItem& map = two[2].items[2];
  EXPECT_TRUE(map.enabled);
  ASSERT_EQ(map.items.size(), 2u);
  EXPECT_EQ(map.items[0].kind, MenuItemKind::Check);
  EXPECT_EQ(map.items[0].id, "map-lang:pt");
  EXPECT_EQ(map.items[0].label, "pt");
  EXPECT_FALSE(map.items[0].checked);
  EXPECT_EQ(map.items[1].id, "map-lang:en");
  EXPECT_TRUE(map.items[1].checked);

  // A shown language outside the list checks nothing; a regional code is matched exactly.
  auto other = build_menu_model(input_with("en", {}, {"pt", "pt-BR"}, "es"));
  for (const auto& item : other[2].items[2].items) EXPECT_FALSE(item.checked) << item.id;
  auto regional = build_menu_model(input_with("en", {}, {"pt", "pt-BR"}, "pt-BR"));
  // "pt" stays unchecked although "pt-BR" begins with it: matching is whole-string.
  EXPECT_FALSE(regional[2].items[2].items[0].checked);
  EXPECT_TRUE(regional[2].items[2].items[1].checked);
}

// read_menu_input reports either the decoded MenuInput or an error message. "lang" must be a
// string and "recent" an array of strings. "map" may be absent or null, both giving no languages;
// otherwise it needs a "langs" array of strings and a "current" string.
TEST(MenuInputReading, AcceptsTheStateAndRejectsMalformedParts) {
  auto good = read_menu_input(Json::parse(R"({"lang":"es","recent":["/a.mgf","b.json"],
      "map":{"langs":["pt","en"],"current":"en"}})"));
  ASSERT_TRUE(good.has_value()) << good.error();
  EXPECT_EQ(good->lang, "es");
  EXPECT_EQ(good->recent, (std::vector<std::string>{"/a.mgf", "b.json"}));
  EXPECT_EQ(good->map_langs, (std::vector<std::string>{"pt", "en"}));
  EXPECT_EQ(good->map_current, "en");

  for (const char* text : {R"({"lang":"pt","recent":[]})", R"({"lang":"pt","recent":[],"map":null})"}) {
    auto input = read_menu_input(Json::parse(text));
    ASSERT_TRUE(input.has_value()) << text;
    EXPECT_TRUE(input->map_langs.empty());
  }

  struct Bad {
    const char* args;
    const char* error;
  };
  // "lang" is checked before "recent", so an object missing both reports the language. "recent
  // file 2" counts from one: the 3 is the array's second element.
  const Bad bad[] = {
      {R"({"recent":[]})", "the menu language must be a string"},
      {R"({"lang":1,"recent":[]})", "the menu language must be a string"},
      {R"({"lang":"pt"})", "the recent files must be an array"},
      {R"({"lang":"pt","recent":["/a.mgf",3]})", "recent file 2 is not a path"},
      {R"({"lang":"pt","recent":[],"map":"pt"})", "the map languages must be an object"},
      {R"({"lang":"pt","recent":[],"map":{"current":"pt"}})", "the map languages need a list `langs`"},
      {R"({"lang":"pt","recent":[],"map":{"langs":["pt",null],"current":"pt"}})",
       "every map language must be a string"},
      {R"({"lang":"pt","recent":[],"map":{"langs":["pt"]}})", "the map language shown must be a string"},
      {R"([1])", "the menu state must be an object"},
  };
  for (const auto& b : bad) {
    auto input = read_menu_input(Json::parse(b.args));
    ASSERT_FALSE(input.has_value()) << b.args;
    EXPECT_EQ(input.error(), b.error) << b.args;
  }
  // The bytes here are not valid UTF-8 text. The Json value is built directly, and only the
  // rejection is checked, not its message.
  Json broken = {{"lang", "pt"}, {"recent", Json::array({std::string("/a/\xff.mgf")})}};
  EXPECT_FALSE(read_menu_input(broken).has_value());
}

// stored_menu_input never fails: anything it can't use falls back to "pt" and an empty history. It
// keeps only the string entries of "recent", in order, ignores the other keys ("theme"), and never
// fills the map languages.
TEST(MenuFromStoredPrefs, TakesTheLanguageAndRecentFilesTheInterfaceWillSend) {
  struct Case {
    const char* prefs;
    const char* lang;
    std::vector<std::string> recent;
  };
  const Case cases[] = {
      {R"({"uiLang":"es","theme":"dark","recent":["/c/a.mgf","/c/b.mgf"]})", "es", {"/c/a.mgf", "/c/b.mgf"}},
      {R"({"uiLang":"en"})", "en", {}},
      // Nothing stored yet (a first start), or not an object.
      {R"({})", "pt", {}},
      {R"([])", "pt", {}},
      // A language the interface does not have, or not text: its default.
      {R"({"uiLang":"fr","recent":["/a.mgf"]})", "pt", {"/a.mgf"}},
      {R"({"uiLang":["en"]})", "pt", {}},
      // Only the list's text entries, in their order; a list that is not one gives none.
      {R"({"uiLang":"en","recent":[3,"/a.mgf",null,"/b.mgf",{}]})", "en", {"/a.mgf", "/b.mgf"}},
      {R"({"uiLang":"en","recent":"/a.mgf"})", "en", {}},
  };
  for (const auto& c : cases) {
    MenuInput input = stored_menu_input(Json::parse(c.prefs));
    EXPECT_EQ(input.lang, c.lang) << c.prefs;
    EXPECT_EQ(input.recent, c.recent) << c.prefs;
    EXPECT_TRUE(input.map_langs.empty()) << c.prefs;
  }
  // What the interface then sends for the same record is the same state.
  auto sent = read_menu_input(Json::parse(R"({"lang":"es","recent":["/c/a.mgf","/c/b.mgf"],"map":null})"));
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(*sent, stored_menu_input(Json::parse(cases[0].prefs)));
}

// ---- the GTK form, on a live application (needs the test session's display) ----

namespace {

// One captured call to the context's emit callback, kept in call order.
struct Emitted {
  std::string event;
  Json payload;
};

class MenuGtk : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP here skips the test body too, so these tests pass silently on machines without a
    // display.
    if (!gtk_init_check()) GTEST_SKIP() << "no display";
    // Each test gets its own application object, exported under its own id.
    static int serial = 0;
    std::string id = "org.mirelto.grapheditor.menutest" + std::to_string(++serial);
    app_ = gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE);
    GError* error = nullptr;
    bool registered = g_application_register(G_APPLICATION(app_), nullptr, &error);
    ASSERT_TRUE(registered) << (error ? error->message : "");
    context_.app = app_;
    // Instead of reaching the web interface, emitted events pile up in emitted_ for the tests to
    // inspect.
    context_.emit = [this](const std::string& event, Json payload) { emitted_.push_back({event, payload}); };
  }
  void TearDown() override {
    // The window is destroyed before the application reference from gtk_application_new is
    // dropped.
    if (window_) gtk_window_destroy(window_);
    if (app_) g_object_unref(app_);
  }
  // Names are given without the "app." prefix because they are looked up directly on the
  // application's action group.
  void activate(const char* action, GVariant* parameter = nullptr) {
    g_action_group_activate_action(G_ACTION_GROUP(app_), action, parameter);
  }
  GMenuModel* submenu(GMenuModel* model, int index) {
    // GIO returns a new reference, or nullptr when the item has no submenu link, so callers unref
    // what they receive.
    return g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU);
  }
  // Items of a menu with its sections flattened.
  std::vector<std::pair<GMenuModel*, int>> flat(GMenuModel* menu) {
    // Every top-level item of `menu` is assumed to be a section link, since separators in the
    // model become section boundaries. The sections are unreffed at once, so the returned pointers
    // stay usable only while `menu` holds them.
    std::vector<std::pair<GMenuModel*, int>> out;
    for (int s = 0; s < g_menu_model_get_n_items(menu); ++s) {
      GMenuModel* section = g_menu_model_get_item_link(menu, s, G_MENU_LINK_SECTION);
      for (int i = 0; i < g_menu_model_get_n_items(section); ++i) out.emplace_back(section, i);
      g_object_unref(section);
    }
    return out;
  }
  std::string label(GMenuModel* model, int index) {
    gchar* text = nullptr;
    // An item without a label gives an empty string rather than failing.
    if (!g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &text)) return {};
    std::string out = text;
    g_free(text);
    return out;
  }
  std::string action(GMenuModel* model, int index) {
    gchar* text = nullptr;
    // Returns "" for items with no action attribute; a populated Recent submenu is checked that
    // way below.
    if (!g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_ACTION, "s", &text)) return {};
    std::string out = text;
    g_free(text);
    return out;
  }
  // Accelerators are compared by parsed key and modifiers, not as text, since equal shortcuts can
  // be written differently. The result is false when either string fails to parse.
  static bool same_accel(const std::string& a, const std::string& b) {
    guint ka = 0, kb = 0;
    GdkModifierType ma{}, mb{};
    return gtk_accelerator_parse(a.c_str(), &ka, &ma) && gtk_accelerator_parse(b.c_str(), &kb, &mb) && ka == kb &&
           ma == mb;
  }
  std::string first_accel(const char* detailed) {
    // GTK returns a NULL-terminated array that may be empty. Only the first entry matters here,
    // and "" means nothing is registered for the detailed action name.
    gchar** accels = gtk_application_get_accels_for_action(app_, detailed);
    std::string out = accels && accels[0] ? accels[0] : "";
    g_strfreev(accels);
    return out;
  }

  GtkApplication* app_ = nullptr;
  GtkWindow* window_ = nullptr;
  // Handed to every menu function under test; SetUp fills in the application and the recording
  // emit callback.
  HostContext context_;
  std::vector<Emitted> emitted_;
};

}  // namespace

TEST_F(MenuGtk, BuildsTheMenubarWithSectionsAccelsAndDisabledSubmenus) {
  // No input is given, so the bar comes out in Portuguese.
  build_initial_menu(context_);
  GMenuModel* bar = gtk_application_get_menubar(app_);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(g_menu_model_get_n_items(bar), 6);
  EXPECT_EQ(label(bar, 0), "Arquivo");
  EXPECT_EQ(label(bar, 5), "Ajuda");

  GMenuModel* insert = submenu(bar, 3);
  // The Insert menu's twelve items with two separators form three sections.
  EXPECT_EQ(g_menu_model_get_n_items(insert), 3);  // two separators: three sections
  g_object_unref(insert);

  GMenuModel* file = submenu(bar, 0);
  auto items = flat(file);
  // File's thirteen outline lines minus four separators leave nine items. Ordinary items all share
  // the "app.menu" action, with their id as the target.
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(label(items[0].first, items[0].second), "Novo curso");
  EXPECT_EQ(action(items[0].first, items[0].second), "app.menu");
  // The empty Recent submenu points at the disabled action.
  EXPECT_EQ(label(items[2].first, items[2].second), "Recentes");
  // An empty submenu is tied to an action that is disabled, so GTK greys the entry out.
  EXPECT_EQ(action(items[2].first, items[2].second), "app.menu-disabled");
  EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(app_), "menu-disabled"));
  g_object_unref(file);

  EXPECT_EQ(first_accel("app.menu::new"), "<Control>n");
  EXPECT_TRUE(same_accel(first_accel("app.menu::save-as"), "<Control><Shift>s"));
  EXPECT_EQ(first_accel("app.menu::prefs"), "<Control>comma");
  EXPECT_EQ(first_accel("app.menu::fullscreen"), "F11");
  // Standard items get their own actions ("app.menu-quit", "app.menu-copy"). Quit registers its
  // key; Copy does not, since the web view handles it.
  EXPECT_EQ(first_accel("app.menu-quit"), "<Control>q");
  EXPECT_EQ(first_accel("app.menu-copy"), "");
  GMenuModel* edit = submenu(bar, 1);
  auto edit_items = flat(edit);
  // Edit: ten lines minus two separators; after undo, redo and cut, Copy sits at index 3.
  ASSERT_EQ(edit_items.size(), 8u);
  EXPECT_EQ(label(edit_items[3].first, edit_items[3].second), "Copiar");
  EXPECT_EQ(action(edit_items[3].first, edit_items[3].second), "app.menu-copy");
  gchar* shown = nullptr;
  // Copy's shortcut is only shown, through the item's "accel" attribute, without registering a
  // real accelerator.
  ASSERT_TRUE(g_menu_model_get_item_attribute(edit_items[3].first, edit_items[3].second, "accel", "s", &shown));
  EXPECT_EQ(std::string(shown), "<Control>c");
  g_free(shown);
  g_object_unref(edit);

  // Rebuilding in English with entries changes the menubar and enables Recent.
  MenuInput input;
  input.lang = "en";
  input.recent = {"/a/my_file.mgf"};
  input.map_langs = {"pt", "en"};
  input.map_current = "en";
  ASSERT_TRUE(apply_menu(context_, input).has_value());
  bar = gtk_application_get_menubar(app_);
  EXPECT_EQ(label(bar, 0), "File");
  file = submenu(bar, 0);
  items = flat(file);
  // Once it has entries, Recent is an ordinary submenu with no action attribute.
  EXPECT_EQ(action(items[2].first, items[2].second), "");
  GMenuModel* recent = submenu(items[2].first, items[2].second);
  auto entries = flat(recent);
  ASSERT_EQ(entries.size(), 2u);
  // The file name's single underscore is doubled so GTK shows it literally.
  EXPECT_EQ(label(entries[0].first, entries[0].second), "my__file.mgf");  // underscore is not a mnemonic
  EXPECT_EQ(label(entries[1].first, entries[1].second), "Clear history");
  g_object_unref(recent);
  g_object_unref(file);
}

namespace {

// The labels the window's own menu bar shows, left to right (its drop-down
// popovers are not part of the bar).
void bar_labels(GtkWidget* widget, bool in_bar, std::vector<std::string>& out) {
  // Popovers are skipped, so the labels inside drop-downs are not collected. Once inside a
  // GtkPopoverMenuBar, every label below counts.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child)) continue;
    const bool bar = in_bar || GTK_IS_POPOVER_MENU_BAR(child);
    if (bar && GTK_IS_LABEL(child)) out.emplace_back(gtk_label_get_text(GTK_LABEL(child)));
    bar_labels(child, bar, out);
  }
}

}  // namespace

// The window binds to the menubar model once, at creation, so it follows rebuilds only because
// apply_menu changes that same model in place.
TEST_F(MenuGtk, TheWindowsBarFollowsEveryRebuild) {
  build_initial_menu(context_);
  GMenuModel* first = gtk_application_get_menubar(app_);
  window_ = GTK_WINDOW(gtk_application_window_new(app_));
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), TRUE);
  gtk_window_present(window_);
  auto shown = [&] {
    // Fifty non-blocking iterations give the bar widget time to react to model changes before it
    // is read.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    std::vector<std::string> labels;
    bar_labels(GTK_WIDGET(window_), false, labels);
    return labels;
  };
  EXPECT_EQ(shown(), (std::vector<std::string>{"Arquivo", "Editar", "Ver", "Inserir", "Janela", "Ajuda"}));

  MenuInput english;
  english.lang = "en";
  ASSERT_TRUE(apply_menu(context_, english).has_value());
  EXPECT_EQ(gtk_application_get_menubar(app_), first);  // the same model, changed in place
  EXPECT_EQ(shown(), (std::vector<std::string>{"File", "Edit", "View", "Insert", "Window", "Help"}));

  MenuInput spanish;
  spanish.lang = "es";
  ASSERT_TRUE(apply_menu(context_, spanish).has_value());
  EXPECT_EQ(shown(), (std::vector<std::string>{"Archivo", "Editar", "Ver", "Insertar", "Ventana", "Ayuda"}));
}

// The bar starts from the stored state; the interface's later confirmation of
// that same state leaves the bar's items as they are, a different one rebuilds.
TEST_F(MenuGtk, TheSameStateAgainLeavesTheBarAlone) {
  MenuInput stored;
  stored.lang = "es";
  stored.recent = {"/c/a.mgf"};
  build_initial_menu(context_, stored);
  GMenuModel* bar = gtk_application_get_menubar(app_);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(label(bar, 0), "Archivo");
  GMenuModel* file = submenu(bar, 0);

  int changes = 0;
  // The unary + turns the capture-free lambda into the plain function pointer G_CALLBACK needs.
  // The handler counts every "items-changed" emission on the bar into `changes`, and it is
  // disconnected before that local goes away.
  const gulong watch = g_signal_connect(bar, "items-changed", G_CALLBACK(+[](GMenuModel*, int, int, int, gpointer data) {
                                          ++*static_cast<int*>(data);
                                        }),
                                        &changes);
  // Re-applying the stored state, and then one that differs only in map_current while there are no
  // map languages, must both leave the bar untouched.
  ASSERT_TRUE(apply_menu(context_, stored).has_value());
  // The page names the map's language even while there are none to list.
  MenuInput confirmed = stored;
  confirmed.map_current = "es";
  ASSERT_TRUE(apply_menu(context_, confirmed).has_value());
  EXPECT_EQ(changes, 0);
  GMenuModel* same = submenu(bar, 0);
  // Comparing addresses is sound because `file` still holds a reference, so the old submenu can't
  // have been freed and its address reused.
  EXPECT_EQ(same, file);  // the very same submenu: nothing was rebuilt
  g_object_unref(same);

  MenuInput more = stored;
  more.recent.push_back("/c/b.mgf");
  ASSERT_TRUE(apply_menu(context_, more).has_value());
  // One more recent path is a real change: the bar emits changes and File is replaced by a new
  // submenu object.
  EXPECT_GT(changes, 0);
  GMenuModel* rebuilt = submenu(bar, 0);
  EXPECT_NE(rebuilt, file);
  g_object_unref(rebuilt);
  g_signal_handler_disconnect(bar, watch);
  g_object_unref(file);
}

TEST_F(MenuGtk, ChoicesBecomeMenuEventsExceptWindowItems) {
  MenuInput input;
  input.map_langs = {"pt", "en"};
  input.map_current = "pt";
  // apply_menu works without a prior build_initial_menu. The check actions are named by position:
  // "menu-map-0" for "pt", "menu-map-1" for "en".
  ASSERT_TRUE(apply_menu(context_, input).has_value());

  activate("menu", g_variant_new_string("next-tab"));
  // The id is passed through untouched, spaces and non-ASCII included.
  activate("menu", g_variant_new_string("recent:/a b/ç.mgf"));
  activate("menu-map-1");
  ASSERT_EQ(emitted_.size(), 3u);
  EXPECT_EQ(emitted_[0].event, "menu");
  EXPECT_EQ(emitted_[0].payload, "next-tab");
  EXPECT_EQ(emitted_[1].payload, "recent:/a b/ç.mgf");
  EXPECT_EQ(emitted_[2].payload, "map-lang:en");
  // The check marks change only with the next build.
  GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(app_), "menu-map-1");
  EXPECT_FALSE(g_variant_get_boolean(state));
  g_variant_unref(state);
  state = g_action_group_get_action_state(G_ACTION_GROUP(app_), "menu-map-0");
  EXPECT_TRUE(g_variant_get_boolean(state));
  g_variant_unref(state);

  // Without a window, the window items reach the interface too.
  emitted_.clear();
  handle_menu_choice(context_, "fullscreen");
  ASSERT_EQ(emitted_.size(), 1u);
  EXPECT_EQ(emitted_[0].payload, "fullscreen");

  // With one, they stay in the host.
  emitted_.clear();
  window_ = GTK_WINDOW(gtk_window_new());
  context_.window = window_;
  // With a window set, "fullscreen" and "minimize" are handled by the host, and even repeated
  // calls emit nothing. Other ids such as "new" still go to the interface.
  handle_menu_choice(context_, "fullscreen");
  handle_menu_choice(context_, "fullscreen");
  handle_menu_choice(context_, "minimize");
  EXPECT_TRUE(emitted_.empty());
  handle_menu_choice(context_, "new");
  ASSERT_EQ(emitted_.size(), 1u);
  EXPECT_EQ(emitted_[0].payload, "new");
}

TEST_F(MenuGtk, RebuildingReplacesTheCheckActions) {
  MenuInput three;
  three.map_langs = {"pt", "en", "es"};
  three.map_current = "es";
  ASSERT_TRUE(apply_menu(context_, three).has_value());
  EXPECT_TRUE(g_action_group_has_action(G_ACTION_GROUP(app_), "menu-map-2"));

  MenuInput one;
  one.map_langs = {"de"};
  one.map_current = "de";
  ASSERT_TRUE(apply_menu(context_, one).has_value());
  // A rebuild removes check actions beyond the new list's length, and index 0 now stands for the
  // new first language.
  EXPECT_FALSE(g_action_group_has_action(G_ACTION_GROUP(app_), "menu-map-2"));
  EXPECT_FALSE(g_action_group_has_action(G_ACTION_GROUP(app_), "menu-map-1"));
  activate("menu-map-0");
  ASSERT_EQ(emitted_.size(), 1u);
  EXPECT_EQ(emitted_[0].payload, "map-lang:de");
}

namespace {

// Sensitivity of every drawn menu entry, by its text.
void collect_entries(GtkWidget* widget, std::vector<std::pair<std::string, bool>>& out) {
  // Popover menu entries are drawn as GtkModelButton widgets, found by type name; each one records
  // its "text" and sensitivity.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(child), "text") &&
        std::string(G_OBJECT_TYPE_NAME(child)) == "GtkModelButton") {
      gchar* text = nullptr;
      g_object_get(child, "text", &text, nullptr);
      out.emplace_back(text ? text : "", gtk_widget_is_sensitive(child));
      g_free(text);
    }
    collect_entries(child, out);
  }
}

}  // namespace

TEST_F(MenuGtk, EmptySubmenusAreDrawnGreyedOut) {
  window_ = GTK_WINDOW(gtk_application_window_new(app_));
  context_.window = window_;
  // The popover is parented to an application window so it can resolve the "app." actions and
  // their enabled state. The main loop is drained until idle so the entry buttons exist before
  // they are read.
  auto drawn = [&](const MenuInput& input, int menu) {
    EXPECT_TRUE(apply_menu(context_, input).has_value());
    GMenuModel* model = submenu(gtk_application_get_menubar(app_), menu);
    GtkWidget* popover = gtk_popover_menu_new_from_model(model);
    gtk_widget_set_parent(popover, GTK_WIDGET(window_));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::vector<std::pair<std::string, bool>> entries;
    collect_entries(popover, entries);
    gtk_widget_unparent(popover);
    g_object_unref(model);
    return entries;
  };
  // Returns the first drawn entry with that text, or nullopt when none was drawn.
  auto sensitive = [](const std::vector<std::pair<std::string, bool>>& entries, const std::string& text) {
    std::optional<bool> found;
    for (const auto& [label, on] : entries)
      if (label == text && !found) found = on;
    return found;
  };

  // A default MenuInput gives Portuguese labels and an empty history, so Recent is drawn
  // insensitive while ordinary entries are not.
  auto empty = drawn(MenuInput{}, 0);
  EXPECT_EQ(sensitive(empty, "Recentes"), std::optional<bool>(false));
  EXPECT_EQ(sensitive(empty, "Novo curso"), std::optional<bool>(true));

  MenuInput filled;
  filled.recent = {"/a/x.mgf"};
  filled.map_langs = {"pt"};
  filled.map_current = "pt";
  auto with_entries = drawn(filled, 0);
  EXPECT_EQ(sensitive(with_entries, "Recentes"), std::optional<bool>(true));
  EXPECT_EQ(sensitive(with_entries, "x.mgf"), std::optional<bool>(true));
  EXPECT_EQ(sensitive(drawn(MenuInput{}, 2), "Idioma do mapa"), std::optional<bool>(false));
  EXPECT_EQ(sensitive(drawn(filled, 2), "Idioma do mapa"), std::optional<bool>(true));
}

TEST_F(MenuGtk, SetMenuRejectsAnUnreadableStateAndKeepsThePreviousMenu) {
  CommandTable table;
  declare_commands(table);
  install_menu_commands(table, context_);
  // declare_commands registers "set_menu" and install_menu_commands gives it a run function bound
  // to this context.
  const Command* command = table.find("set_menu");
  ASSERT_NE(command, nullptr);
  ASSERT_TRUE(command->run);
  auto call = [&](const char* args) {
    // The preset failure stays only if run never calls back, which makes a missing answer visible
    // in the checks.
    Outcome answer = Outcome::failure("no answer");
    command->run(Json::parse(args), [&](Outcome outcome) { answer = std::move(outcome); });
    return answer;
  };

  Outcome ok = call(R"({"lang":"es","recent":["/a/x.mgf"],"map":{"langs":["es"],"current":"es"}})");
  ASSERT_TRUE(ok.ok) << ok.error;
  // On success the command answers with a null value.
  EXPECT_TRUE(ok.value.is_null());
  GMenuModel* before = gtk_application_get_menubar(app_);
  EXPECT_EQ(label(before, 0), "Archivo");

  // A "langs" that is not an array fails reading with the same message as a missing list.
  Outcome bad = call(R"({"lang":"en","recent":[],"map":{"langs":"en","current":"en"}})");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "the map languages need a list `langs`");
  // The failed call leaves the menubar, its Spanish labels and the earlier check action exactly as
  // the previous successful call set them.
  EXPECT_EQ(gtk_application_get_menubar(app_), before);
  EXPECT_EQ(label(gtk_application_get_menubar(app_), 0), "Archivo");
  EXPECT_TRUE(g_action_group_has_action(G_ACTION_GROUP(app_), "menu-map-0"));
}
