// The menu editor (show, hide, delete, reorder, add plug-in entries, save through the store)
// and the menu settings screen, driven by keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/plugin/editor.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "Plugins/suite.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/lists.hpp"
#include "e2/gui/session.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/screens/standby.hpp"
#include "pluginbox.hpp"

namespace {

namespace py = pybind11;
namespace plugin = kelvo::plugin;

TEST(MenuEditorOffer, DescriptionsAreShortenedByCharacters) {
  const std::string a26(26, 'a'), b26(26, 'b'), c23(23, 'c');
  for (auto [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"", ""},
           {a26, a26},
           {a26 + "b", a26 + "\nb"},
           {a26 + b26, a26 + "\n" + b26},
           {a26 + c23 + "dddd", a26 + "\n" + c23 + "..."},
           {a26 + b26 + b26, a26 + "\n" + std::string(23, 'b') + "..."},
           // Code points, not bytes: 27 characters of two bytes each.
           {"ñññññññññññññññññññññññññññ", "ññññññññññññññññññññññññññ\nñ"},
       }) {
    EXPECT_EQ(plugin::shortDescription(in), want) << in;
  }
}

TEST(MenuEditorOffer, SortedByNameEachNameOnce) {
  auto got = plugin::pluginChoices({{"beta", "first beta"},
                                    {"", "nameless"},
                                    {"Zeta", "z"},
                                    {"alpha", "a"},
                                    {"beta", "second beta"},
                                    {"Ñu", "accented"}});
  EXPECT_EQ(got, (std::vector<plugin::PluginChoice>{
                     {"Zeta", "z"}, {"alpha", "a"}, {"beta", "first beta"}, {"Ñu", "accented"}}));
  EXPECT_TRUE(plugin::pluginChoices({}).empty());
}

TEST(MenuEditorOffer, MovesAndLeaving) {
  EXPECT_EQ(plugin::movedTo(0, 3, -1), std::nullopt);
  EXPECT_EQ(plugin::movedTo(1, 3, -1), 0u);
  EXPECT_EQ(plugin::movedTo(1, 3, +1), 2u);
  EXPECT_EQ(plugin::movedTo(2, 3, +1), std::nullopt);
  EXPECT_EQ(plugin::movedTo(0, 0, +1), std::nullopt);
  EXPECT_EQ(plugin::leaveDecision(true, true), plugin::Leave::AskSave);
  EXPECT_EQ(plugin::leaveDecision(false, true), plugin::Leave::AskRestart);
  EXPECT_EQ(plugin::leaveDecision(false, false), plugin::Leave::Close);
}

class EditorTest : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    py::module_::import("Plugins.Extensions.kelvoMenu.plugin");
    run("plugin.guardaxml([['Films', 'Your films', 3, '12', 1], ['Hidden', 'h', 0, 'Hidden', 0],\n"
        "    ['Tools', 't', -1, 'A;B#x#a;b#x#1;2', 1], ['Radio', 'r', 0, 'Radio', 1]])\n");
    e2::resetQuitRequest();
    startInfoBar();
  }
  void TearDown() override {
    e2::resetQuitRequest();
    SessionTest::TearDown();
  }
  std::string prelude() const override {
    return "import builtins\nfrom Plugins.Extensions.kelvoMenu import plugin\n"
           "def rows():\n"
           "    return [(r[0], r[1].value, r[3]) for r in session.current_dialog['config'].list]\n";
  }
  void openEditor() {
    run("session.open(plugin.editaLista)");
    ASSERT_EQ(current(), "editaLista");
  }
  std::string stored() { return eval("[(e[0], e[4]) for e in plugin.cargaxml2(True)]"); }
  std::string index() { return eval("session.current_dialog['config'].getCurrentIndex()"); }
};

TEST_F(EditorTest, ListsEveryEntryWithItsChoices) {
  openEditor();
  EXPECT_EQ(eval("rows()"), "[('Films', '1', 3), ('Hidden', '0', 0), ('Tools', '1', -1), ('Radio', '1', 0)]");
  EXPECT_EQ(eval("[list(r[1].choices) for r in session.current_dialog['config'].list]"),
            "[['1', '0'], ['1', '0', '2'], ['1', '0'], ['1', '0', '2']]");
  EXPECT_EQ(eval("session.current_dialog['config'].list[2][4]"), "'A;B#x#a;b#x#1;2'");
  // The entries the rows were made of, hidden ones too, as the store reads them.
  EXPECT_EQ(eval("session.current_dialog.lista == plugin.cargaxml2(True)"), "True");
  EXPECT_EQ(eval("session.current_dialog.getTitle()"), "'velmora Menu Setup'");
  EXPECT_EQ(eval("[session.current_dialog[k].getText() for k in ('key_red', 'key_green', 'key_yellow', 'key_blue')]"),
            "['Add Extension', 'Options', 'Up', 'Down']");
  // The skin of the plug-in places the list.
  EXPECT_EQ(eval("session.current_dialog['config'].getSize()"), "(820, 440)");
  // The plug-in's catalogue carries the screen's texts.
  e2::i18n::setLanguage("es_ES");
  openEditor();
  EXPECT_EQ(eval("[session.current_dialog[k].getText() for k in ('key_red', 'key_green', 'key_yellow', 'key_blue')]"),
            "['Añadir extensión', 'Opciones', 'Subir', 'Bajar']");
  EXPECT_EQ(eval("(session.current_dialog.getTitle(), session.current_dialog['config'].list[1][1].getText())"),
            "('Menú velmora Configuración', 'Ocultar')");
  e2::i18n::setLanguage("en_GB");
}

// Every text of the screens comes through the module's `_` as it is bound when shown.
TEST_F(EditorTest, TextsFollowTheModulesTranslation) {
  run("plugin._ = lambda text: text.upper()");
  openEditor();
  EXPECT_EQ(eval("(session.current_dialog.getTitle(), session.current_dialog['key_red'].getText(), rows()[0])"),
            "('VELMORA MENU SETUP', 'ADD EXTENSION', ('FILMS', '1', 3))");
  EXPECT_EQ(eval("session.current_dialog['config'].list[1][1].getText()"), "'HIDE'");
  press("KEY_GREEN");
  EXPECT_EQ(eval("session.current_dialog['config'].list[0][0]"), "'OVERWRITE MENU ENIGMA WITH VELMORA MENU'");
}

TEST_F(EditorTest, HideDeleteReorderAndSave) {
  openEditor();
  press("KEY_DOWN KEY_DOWN KEY_DOWN KEY_RIGHT KEY_RIGHT");  // Radio: Show -> Hide -> Delete
  press("KEY_UP KEY_UP KEY_LEFT");                         // Hidden: Hide -> Show
  press("KEY_BLUE");                                       // Hidden below Tools, the cursor with it
  EXPECT_EQ(index(), "2");
  press("KEY_UP KEY_UP KEY_RIGHT KEY_BLUE");               // Films hidden, then one down
  EXPECT_EQ(eval("rows()"), "[('Tools', '1', -1), ('Films', '0', 3), ('Hidden', '1', 0), ('Radio', '2', 0)]");
  EXPECT_EQ(index(), "1");
  EXPECT_EQ(eval("plugin.cambiadalista"), "False");
  press("KEY_OK");
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(stored(), "[('Tools', 1), ('Films', 0), ('Hidden', 1)]");
  EXPECT_EQ(eval("plugin.cargaxml2(True)[0]"), "['Tools', 't', -1, 'A;B#x#a;b#x#1;2', 1]");
  EXPECT_EQ(eval("plugin.cambiadalista"), "True");
}

TEST_F(EditorTest, EdgeMovesChangeNothingAndLeavingAsks) {
  openEditor();
  press("KEY_YELLOW KEY_DOWN KEY_DOWN KEY_DOWN KEY_BLUE");
  EXPECT_EQ(eval("[r[0] for r in rows()]"), "['Films', 'Hidden', 'Tools', 'Radio']");
  press("KEY_EXIT");  // nothing touched: no question
  EXPECT_EQ(current(), "InfoBar");

  // Left then right, back where it started, still counts as a change.
  openEditor();
  press("KEY_LEFT KEY_RIGHT KEY_EXIT");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("(session.current_dialog['text'].getText(), session.current_dialog.type)"),
            "('List changed. Save this changes?', 0)");
  run("import os\nos.remove(plugin.resolveFilename(plugin.SCOPE_PLUGINS, 'Extensions/kelvoMenu/homemenu.xml'))");
  press("KEY_EXIT");  // no: nothing written, the flag untouched
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(stored(), "[]");
  EXPECT_EQ(eval("plugin.cambiadalista"), "False");

  // Yes saves, here the unchanged list.
  run("plugin.guardaxml([['Films', 'Your films', 3, '12', 1]])");
  openEditor();
  press("KEY_RIGHT KEY_EXIT KEY_OK");
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(stored(), "[('Films', 0)]");
  EXPECT_EQ(eval("plugin.cambiadalista"), "True");
}

TEST_F(EditorTest, AddingPluginEntries) {
  run(R"(
from Plugins.Plugin import PluginDescriptor
def start(session, **kwargs):
    pass
for name, where, text in [('beta', PluginDescriptor.WHERE_EXTENSIONSMENU, 'Second of two'),
                          ('beta', PluginDescriptor.WHERE_PLUGINMENU, 'First of two'),
                          ('Radio', PluginDescriptor.WHERE_PLUGINMENU, 'Listen'),
                          ('', PluginDescriptor.WHERE_PLUGINMENU, 'No name'),
                          ('Zeta', PluginDescriptor.WHERE_EVENTINFO, 'A rather long description of the plug-in'),
                          ('Other', PluginDescriptor.WHERE_MAINMENU, 'Not offered')]:
    plugin.plugins.addPlugin(PluginDescriptor(name=name, where=where, description=text, fnc=start))
)");
  openEditor();
  EXPECT_EQ(eval("session.current_dialog.getPluginsList()"),
            "[('Radio', 'Listen'), ('Zeta', 'A rather long description \\nof the plug-in'), ('beta', 'Second of two')]");
  EXPECT_EQ(eval("session.current_dialog.getPluginsList(True)"), "[('Radio', 'Listen'), ('beta', 'First of two')]");

  // Back out of the choice box: nothing changes.
  press("KEY_RED");
  ASSERT_EQ(current(), "ChoiceBox");
  EXPECT_EQ(eval("session.current_dialog.getTitle()"), "'Plugins'");
  press("KEY_EXIT");
  EXPECT_EQ(current(), "editaLista");
  EXPECT_EQ(eval("(len(rows()), session.current_dialog.cambiado)"), "(4, False)");

  // A name that is already a row's text is refused.
  press("KEY_RED KEY_OK");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("(session.current_dialog['text'].getText(), session.current_dialog.type, "
                 "session.current_dialog.timeout)"),
            "('Entry Radio already exists.', 3, 5)");
  advance(5000);
  EXPECT_EQ(current(), "editaLista");
  EXPECT_EQ(eval("(len(rows()), session.current_dialog.cambiado)"), "(4, False)");

  // Zeta becomes the last row, with the cursor on it.
  press("KEY_RED KEY_DOWN KEY_OK");
  EXPECT_EQ(current(), "editaLista");
  EXPECT_EQ(eval("rows()[-1]"), "('Zeta', '1', 0)");
  EXPECT_EQ(eval("list(session.current_dialog['config'].list[-1][1].choices)"), "['1', '0', '2']");
  EXPECT_EQ(index(), "4");
  EXPECT_EQ(eval("session.current_dialog.list is session.current_dialog['config'].list"), "True");
  // Added once, it is refused the second time.
  press("KEY_RED KEY_DOWN KEY_OK");
  EXPECT_EQ(eval("session.current_dialog['text'].getText()"), "'Entry Zeta already exists.'");
  advance(5000);
  press("KEY_RED KEY_DOWN KEY_DOWN KEY_OK");  // beta added too, then saved
  EXPECT_EQ(index(), "5");
  press("KEY_OK");
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(eval("[(e[0], e[1], e[2], e[3], e[4]) for e in plugin.cargaxml2(True)][3:]"),
            "[('Radio', 'r', 0, 'Radio', 1), ('Zeta', 'A rather long description \\nof the plug-in', 0, 'Zeta', 1), "
            "('beta', 'Second of two', 0, 'beta', 1)]");
}

TEST_F(EditorTest, SettingsScreenStoresAndTheEditorOffersTheRestart) {
  auto& velmora = e2::configAt<e2::ConfigYesNo>("config.misc.kelvoMenuVelmora");
  auto& mapkey = e2::configAt<e2::ConfigSelection>("config.plugins.kvoMenu.mapkey");
  openEditor();
  press("KEY_GREEN");
  ASSERT_EQ(current(), "configurakvomenu");
  EXPECT_EQ(eval("[r[0] for r in session.current_dialog['config'].list]"),
            "['Overwrite menu enigma with velmora Menu', 'Activate home menu with', "
            "'Show audio/subtitles in main menu', 'Show record options in main menu', "
            "'Show scaling options in main menu']");
  EXPECT_EQ(eval("[session.current_dialog[k].getText() for k in ('key_red', 'key_green', 'key_blue')]"),
            "['Cancel', 'Save', 'About']");
  // Saving without a change: no restart.
  press("KEY_OK");
  EXPECT_EQ(eval("(type(session.current_dialog).__name__, session.current_dialog.needrestart)"),
            "('editaLista', False)");

  // Changed and cancelled (red): every row back to its stored value.
  press("KEY_GREEN KEY_LEFT KEY_DOWN KEY_RIGHT KEY_RED");
  EXPECT_EQ(current(), "editaLista");
  EXPECT_TRUE(velmora.value());
  EXPECT_EQ(mapkey.valueText(), "menu_long");
  EXPECT_EQ(eval("session.current_dialog.needrestart"), "False");

  // The about box opens over the screen and leaves it open.
  press("KEY_GREEN KEY_BLUE");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("(session.current_dialog.type, session.current_dialog.timeout, session.current_dialog.getTitle())"),
            "(1, 0, 'velmora Menu')");
  EXPECT_EQ(eval("session.current_dialog['text'].getText().startswith('Home Menu ')"), "True");
  press("KEY_OK");
  EXPECT_EQ(current(), "configurakvomenu");

  // Only the override setting changed: it is stored, and it needs the restart.
  press("KEY_LEFT KEY_GREEN");
  EXPECT_EQ(current(), "editaLista");
  EXPECT_FALSE(velmora.value());
  EXPECT_FALSE(velmora.isChanged());
  EXPECT_EQ(eval("session.current_dialog.needrestart"), "True");

  // The list untouched: BACK asks for the restart at once; no closes the editor.
  press("KEY_EXIT");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("session.current_dialog['text'].getText()"), "'Restart GUI to apply changes?'");
  press("KEY_EXIT");
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(e2::quitRequest(), std::nullopt);

  // The home key changed: after the save the restart question; yes restarts the interface.
  openEditor();
  press("KEY_GREEN KEY_DOWN KEY_RIGHT KEY_OK");
  EXPECT_EQ(mapkey.valueText(), "recordlist");
  EXPECT_FALSE(mapkey.isChanged());
  press("KEY_RIGHT KEY_OK");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(stored(), "[('Films', 0), ('Hidden', 0), ('Tools', 1), ('Radio', 1)]");
  press("KEY_OK");
  EXPECT_EQ(current(), "TryQuitMainloop");
  EXPECT_EQ(e2::quitRequest(), 3);
}

// The editor and its settings screen driven through their C++ classes.
TEST_F(EditorTest, DrivenThroughTheClasses) {
  openEditor();
  auto dialog = [this] { return py::reinterpret_borrow<py::object>(session->currentDialog().get()); };
  auto& editor = dialog().cast<plugin::MenuEditor&>();
  auto texts = [&] {
    std::vector<std::string> out;
    for (const auto& row : editor.rows()) out.push_back(row.text + "=" + row.visibility->value().str());
    return out;
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"Films=1", "Hidden=0", "Tools=1", "Radio=1"}));
  EXPECT_EQ(editor.rows()[1].visibility->choices().size(), 3u);
  EXPECT_EQ(editor.rows()[2].visibility->choices().size(), 2u);
  editor.moveCurrent(-1);  // the first row goes nowhere
  EXPECT_FALSE(editor.changed());

  auto& list = py::reinterpret_borrow<py::object>(editor.item("config").get()).cast<e2::ConfigList&>();
  list.moveToIndex(3);
  editor.changeChoice(true);  // Radio hidden
  editor.moveCurrent(-1);
  EXPECT_TRUE(editor.changed());
  EXPECT_EQ(list.index(), 2);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Films=1", "Hidden=0", "Radio=0", "Tools=1"}));
  EXPECT_TRUE(py::reinterpret_borrow<py::object>(list.list().get()).is(
      py::reinterpret_borrow<py::object>(editor.rowList().get())));

  // A plug-in already listed is refused; another becomes the last row, with the cursor on it.
  editor.pluginChosen("Films", "f");
  EXPECT_EQ(current(), "MessageBox");
  advance(5000);
  editor.pluginChosen("Zeta", "Z plug-in");
  EXPECT_EQ(editor.rows().back().code, "Zeta");
  EXPECT_EQ(editor.rows().back().help, "Z plug-in");
  EXPECT_EQ(list.index(), 4);

  // The settings screen: a change of the home key needs the restart the editor then offers.
  editor.openSettings();
  ASSERT_EQ(current(), "configurakvomenu");
  auto& settings = dialog().cast<plugin::MenuSettings&>();
  e2::configAt<e2::ConfigSelection>("config.plugins.kvoMenu.mapkey").selectNext();
  settings.save();
  advance(0);
  EXPECT_TRUE(editor.needsRestart());
  EXPECT_EQ(plugin::leaveDecision(editor.changed(), editor.needsRestart()), plugin::Leave::AskSave);
  editor.save();
  ASSERT_EQ(current(), "MessageBox");
  std::vector<std::string> saved;
  for (const auto& entry : plugin::loadHomeMenu(true)) {
    saved.push_back(entry.text + "=" + std::to_string(entry.visibility));
  }
  EXPECT_EQ(saved, (std::vector<std::string>{"Films=1", "Hidden=0", "Radio=0", "Tools=1", "Zeta=1"}));
  dialog().cast<e2::MessageBox&>().cancel();  // no restart: the editor closes
  advance(0);
  EXPECT_EQ(current(), "InfoBar");
}

// A home-menu file past the bound on what the box reads is left as it is by the editor's save,
// which says so on screen and stays open, as it does for a save that fails.
TEST_F(EditorTest, ASaveLeftUndoneIsToldAndTheEditorStays) {
  const auto file = box(plugin::kMenuFile);
  std::filesystem::resize_file(file, kelvo::test::kHugeFile);
  openEditor();
  press("KEY_OK");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("session.current_dialog['text'].getText()"),
            "'The home menu could not be saved: it is larger than the box reads, and is left as it is'");
  press("KEY_OK");
  EXPECT_EQ(current(), "editaLista");
  EXPECT_EQ(std::filesystem::file_size(file), kelvo::test::kHugeFile);
}

TEST_F(EditorTest, SettingsSaveStoresOnlyItsOwnRows) {
  auto& velmora = e2::configAt<e2::ConfigYesNo>("config.misc.kelvoMenuVelmora");
  auto& clearram = e2::configAt<e2::ConfigYesNo>("config.misc.kelvoclearram");
  auto& audio = e2::configAt<e2::ConfigYesNo>("config.plugins.kvoMenu.showaudio");
  clearram.setValue(false);  // another screen's unsaved change
  velmora.setValue(false);
  audio.setValue(false);
  EXPECT_TRUE(plugin::saveSettings());
  EXPECT_FALSE(velmora.isChanged());
  EXPECT_FALSE(audio.isChanged());
  EXPECT_TRUE(clearram.isChanged());
  EXPECT_FALSE(plugin::saveSettings());
  velmora.setValue(true);
  plugin::cancelSettings();
  EXPECT_FALSE(velmora.value());
}

}  // namespace
