// The keyboard module inside the main plug-in module's load: the names it binds, its
// translation, its file functions and word suggestions as Python calls them, and its two list
// widgets on the keyboard laid out by its skin.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/keyquill/keyquill.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/lists.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "e2/screens/infobar.hpp"
#include "keyboardtest.hpp"

namespace {

namespace py = pybind11;
namespace kq = kelvo::keyquill;

// Fixture for calling the keyboard module through Python. Expressions passed to eval name it kq
// and the main module plugin, and come back as repr text, which is why the expected values below
// carry Python quotes and brackets. load() gives C++ the module object itself, for tests that need
// their own scope or an attribute check.
class Keyboard : public kelvo::test::KeyboardTest {
 protected:
  py::module_ load() { return keyboardModule(); }
};

TEST_F(Keyboard, LoadsInsideThePluginModuleAndBindsItsNames) {
  auto m = load();
  // Names the module takes from the host count as much as its own: Python code may reach them as
  // attributes of this module, so dropping one breaks a caller even if nothing here uses it.
  for (const char* name :
       {"Label", "MenuList", "eListboxPythonMultiContent", "gFont", "RT_HALIGN_LEFT", "RT_VALIGN_CENTER", "eTimer",
        "getPrevAsciiCode", "Pixmap", "eSize", "ePoint", "Screen", "MessageBox", "ActionMap", "ChoiceBox", "config",
        "Notifications", "os", "localtime", "strftime", "fileExists", "resolveFilename", "SCOPE_PLUGINS",
        "SCOPE_LANGUAGE", "language", "velmoraSB", "esHD", "fhd", "fontHD", "environ", "gettext", "lang", "_",
        "loadSkin", "savefilerecent", "getfilerecent", "devpredicion", "vkEntryListPred", "vkEntryList"}) {
    EXPECT_TRUE(py::hasattr(m, name)) << name;
  }
  // The comparison is by identity, not equality: the keyboard has to expose the very objects of
  // the main module, so a second wrapper around the same function would fail.
  EXPECT_EQ(eval("(kq.esHD is plugin.esHD, kq.fhd is plugin.fhd, kq.fontHD is plugin.fontHD)"), "(True, True, True)");
  EXPECT_EQ(eval("kq.velmoraSB is __import__('Plugins.Extensions.kelvoMenu.statusrail', fromlist=['_']).velmoraSB"),
            "True");
  EXPECT_EQ(eval("(kq.Notifications.__name__, kq.os.__name__, kq.gettext.__name__)"),
            "('Tools.Notifications', 'os', 'gettext')");
  EXPECT_EQ(eval("plugin.keyquill is kq.keyquill"), "True");
  // Entry 1 of __mro__ is the class that follows the list class itself, so this pins MenuList as
  // the direct first base.
  EXPECT_EQ(eval("[c.__mro__[1].__name__ for c in (kq.vkEntryListPred, kq.vkEntryList)]"), "['MenuList', 'MenuList']");
  EXPECT_EQ(eval("(kq.keyquill.__module__, kq.keyquill.__bases__[0].__name__, len(kq.keyquill.__bases__))"),
            "('Plugins.Extensions.kelvoMenu.keyquill', 'Screen', 1)");
  EXPECT_EQ(eval("kq.lang"), "'en_GB'");
  // The locale en_GB is cut to en for LANGUAGE. It is checked in the C environment here and in
  // Python's environ next, because os.environ is a copy filled when os is first imported and does
  // not see a later setenv made from C++.
  EXPECT_STREQ(std::getenv("LANGUAGE"), "en");
  EXPECT_EQ(eval("kq.environ['LANGUAGE']"), "'en'");
  EXPECT_TRUE(e2::skin::findScreen({"keyquill"})) << "the keyboard's skin is loaded";
}

TEST_F(Keyboard, TranslationTakesItsOwnCatalogueFirstThenTheHosts) {
  e2::i18n::setLanguage("es_ES");
  EXPECT_EQ(eval("kq.lang"), "'es_ES'");
  EXPECT_STREQ(std::getenv("LANGUAGE"), "es");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Type the text", "Escriba el texto"}, {"Sport", "Deporte"}, {"Saturday", "Sábado"},
      {"Yes", "Sí"},                                      // only the host has it
      {"nobody knows this", "nobody knows this"},
  };
  // The rows cover three outcomes in lookup order: found in the keyboard's catalogue, found only
  // in the host's, and found in neither, where the text comes back unchanged.
  for (const auto& [text, want] : cases) EXPECT_EQ(eval("kq._('" + text + "')"), "'" + want + "'") << text;
  EXPECT_EQ(kq::translate("Cinema"), "Cine");

  // a text both catalogues hold is the keyboard's
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/locale/es/LC_MESSAGES/kovVirtualKeyboard.mo",
               kelvo::test::moCatalogue({{"Yes", "Vale"}}));
  // Catalogues already read stay in use until dropped, so the new file counts only after this
  // call. It replaces the whole catalogue: Yes now gives the keyboard's Vale instead of the host's
  // Sí, and Sport, which the new file lacks, comes back untranslated.
  e2::i18n::dropCatalogues();
  EXPECT_EQ(eval("(kq._('Yes'), kq._('Sport'))"), "('Vale', 'Sport')");

  e2::i18n::setLanguage("en_GB");
  EXPECT_EQ(eval("kq._('Yes')"), "'Yes'");
}

// A settings file whose language is damaged leaves the host on its default language, and both
// modules load on it.
TEST_F(Keyboard, ADamagedLanguageSettingLetsBothModulesLoad) {
  // setting is the raw text from the settings file, lang the locale both modules must then report,
  // and language the short form expected in LANGUAGE.
  struct Case {
    std::string setting, lang, language;
  };
  // Refused are a byte that is not UTF-8, an empty setting, and valid UTF-8 that is no language
  // code. pt_BR is the counter-example that must be taken as it stands.
  const std::vector<Case> cases = {
      {"es\xff_ES", "en_GB", "en"},
      {"", "en_GB", "en"},
      {"\u20AC\u00FC_\u2603", "en_GB", "en"},
      {"pt_BR", "pt_BR", "pt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // Each round starts from Spanish, so an en_GB result can only come from the fallback and not
    // from a language left over from the round before.
    e2::i18n::setLanguage("es_ES");
    kelvo::test::LogCapture log;
    e2::i18n::setLanguageFromSettings(c.setting);
    // A log line naming the setting is expected exactly when the setting was not taken: for pt_BR
    // lang equals setting and the log must stay silent.
    EXPECT_EQ(log.contains("config.osd.language"), c.lang != c.setting);
    // Removing both entries from sys.modules makes the next import run the modules' load again
    // under the new language. pop without a default raises KeyError, so both must be loaded by
    // this point.
    run("import sys\nsys.modules.pop('Plugins.Extensions.kelvoMenu.plugin')\nsys.modules.pop(kq.__name__)\n");
    EXPECT_EQ(eval("(plugin.lang, kq.lang, kq.keyquill.__name__, plugin.keyquill is kq.keyquill)"),
              "('" + c.lang + "', '" + c.lang + "', 'keyquill', True)");
    EXPECT_EQ(eval("(plugin.environ['LANGUAGE'], kq._('Type the text'))"), "('" + c.language + "', 'Type the text')");
  }
}

TEST_F(Keyboard, RecentTextsFromPython) {
  // Rows may be lists or tuples, and only their first item is kept. The new text 'a' goes to the
  // front and its old row is dropped, giving a, b, c. The second call, by keyword and without a
  // new text, replaces the file with its single row.
  run("kq.savefilerecent([['b', 1], ('a',), ['c']], 'a')\n"
      "builtins.answers.append(kq.getfilerecent())\n"
      "kq.savefilerecent(lista=[['x']])\n"
      "builtins.answers.append(kq.getfilerecent())\n");
  EXPECT_EQ(answers(), "[['a', 'b', 'c'], ['x']]");
  // a bad argument is refused before the file is touched
  for (const char* call : {"kq.savefilerecent([['ok'], [3]], 'new')", "kq.savefilerecent(None, 'new')",
                           "kq.savefilerecent([['ok']], 5)"}) {
    py::dict scope;
    scope["kq"] = load();
    EXPECT_THROW(py::exec(call, scope), py::error_already_set) << call;
    // The file still holds the x of the last good save. In the first call the row ['ok'] is valid
    // and only the second is not, so the rows have to be checked completely before writing starts.
    EXPECT_EQ(kelvo::test::readFile(box(kq::kRecentFile)), "x\n") << call;
  }
}

TEST_F(Keyboard, SuggestionsFromTheClockTheSettingAndTheHistory) {
  clock().setWall(1740989100);  // Monday 3 March 2025, 09:05 in Central Europe
  EXPECT_EQ(eval("kq.devpredicion('/media/h')"), "['/media/hdd/']");
  e2::defineInfoBarSettings();  // the host's boot defines the default recording folder
  EXPECT_EQ(eval("kq.devpredicion('/media/h')"), "['/media/hdd/', '/media/hdd/movie/']");
  // The folder setting is read at each call: the new value shows up in the next result without
  // reloading the module.
  e2::configAt<e2::ConfigText>("config.usage.default_path").setValue("/media/usb/rec/");
  EXPECT_EQ(eval("kq.devpredicion('/media/u')"), "['/media/usb/', '/media/usb/rec/']");
  EXPECT_EQ(eval("kq.devpredicion('03')"), "['03/03/2025', '03/03/2025 09:05']");
  // Both names of the arguments are part of the interface. History rows mix with the vocabulary
  // and sorting ignores case, so mobile comes before Monday and Mozart last, each in its own
  // spelling.
  EXPECT_EQ(eval("kq.devpredicion(letra='Mo', lista1=[['Mozart', 1], ('mobile',)])"),
            "['mobile', 'Monday', 'Monday, 03/March/2025', 'Monday, 03/March/2025 09:05', 'Mozart']");
  // Without arguments the whole vocabulary comes back: 53 entries plus the default recording
  // folder, which is set here.
  EXPECT_EQ(eval("len(kq.devpredicion())"), "54");
  e2::i18n::setLanguage("es_ES");  // translated at every call
  EXPECT_EQ(eval("kq.devpredicion('Lu')"), "['Lunes', 'Lunes, 03/Marzo/2025', 'Lunes, 03/Marzo/2025 09:05']");
  EXPECT_EQ(eval("kq.devpredicion('Res')"),
            "['Respaldo', 'Respaldo_03-03-2025', 'Respaldo_03-03-2025_09.05', 'Respaldo_Lunes-03-Marzo-2025', "
            "'Respaldo_Lunes-03-Marzo-2025_09.05']");
  py::dict scope;
  scope["kq"] = load();
  EXPECT_THROW(py::eval("kq.devpredicion(3)", scope), py::error_already_set);
}

// The keyboard's two lists, laid out by its skin.
class KeyboardLists : public Keyboard {
 protected:
  // Write the recent-texts file before calling this: the history list is filled while the screen
  // opens.
  void openLists() {
    open();
    history = e2::python::object(kb().item("lista"));
    pred = e2::python::object(kb().item("listapred"));
  }
  // Reads the texts from the list box itself, not from the Python list, so it shows what was
  // handed over for drawing. If the widget has no eListbox, the marker text makes the comparison
  // fail readably instead of crashing on a null pointer.
  static std::vector<std::string> shown(const py::object& widget) {
    std::vector<std::string> texts;
    auto* box = dynamic_cast<e2::eListbox*>(widget.cast<e2::MenuList&>().instance());
    if (!box) return {"no list box"};
    for (const auto& row : box->rows()) texts.push_back(row.empty() ? "" : row.front().text);
    return texts;
  }
  // The Python references go before the base class tears down. As members they would otherwise
  // live until the fixture's destructor and keep the widgets alive past their screen.
  void TearDown() override {
    history = pred = py::object();
    Keyboard::TearDown();
  }
  py::object history, pred;
};

TEST_F(KeyboardLists, HistoryRowsFromTheRecentTexts) {
  writeBoxFile(kq::kRecentFile, "first\n\nsecond\nthird\n");
  openLists();
  EXPECT_EQ(history.attr("instance").attr("getItemHeight")().cast<int>(), 20);
  EXPECT_EQ(pred.attr("instance").attr("getItemHeight")().cast<int>(), 20);
  // A row is the full text followed by one cell: type, x, y, width, height, font index, flags and
  // the text to draw. The first item is what a selection returns.
  EXPECT_EQ(py::repr(history.attr("list")[py::int_(0)]).cast<std::string>(),
            "['first', (0, 5, 0, 350, 20, 0, 8, 'first')]");
  EXPECT_EQ(shown(history), (std::vector<std::string>{"first", "second", "third"}));
  // wrap-around is on; a refill selects the first row again
  history.attr("up")();
  // With three rows, up from row 0 lands on row 2.
  EXPECT_EQ(history.attr("getCurrentIndex")().cast<int>(), 2);
  history.attr("buildList")();
  EXPECT_EQ(history.attr("getCurrentIndex")().cast<int>(), 0);
  EXPECT_EQ(py::str(history.attr("l").attr("getCurrentSelection")()[py::int_(0)]).cast<std::string>(), "first");
  EXPECT_EQ(kb().history().currentText(), "first");

  std::filesystem::remove(box(kq::kRecentFile));
  history.attr("buildList")();
  // A missing file empties the list on refill instead of leaving old rows, and the current text is
  // then an empty optional, which callers have to expect.
  EXPECT_EQ(py::len(history.attr("list")), 0u);
  EXPECT_TRUE(shown(history).empty());
  EXPECT_FALSE(kb().history().currentText());
}

TEST_F(KeyboardLists, SuggestionRowsMarkTheTypedLetters) {
  clock().setWall(1740989100);
  writeBoxFile(kq::kRecentFile, "Mozart\na\n");
  openLists();

  // Moves the selection off the first row, so that the later check for Monday proves that
  // buildList resets it.
  pred.attr("down")();
  // The history widget's own list serves as the second argument: from each row only the first
  // item, the plain text, is used.
  pred.attr("buildList")("mo", history.attr("list"));
  EXPECT_EQ(shown(pred), (std::vector<std::string>{"Mo\u00B7nday", "Mo\u00B7nday, 03/March/2025",
                                                   "Mo\u00B7nday, 03/March/2025 09:05", "Mo\u00B7zart"}));
  EXPECT_EQ(py::repr(pred.attr("list")[py::int_(3)]).cast<std::string>(),
            "['Mozart', (0, 5, 0, 350, 20, 0, 8, 'Mo\u00B7zart')]");
  // the chosen row's text is the full text, the first row selected
  EXPECT_EQ(py::str(pred.attr("l").attr("getCurrentSelection")()[py::int_(0)]).cast<std::string>(), "Monday");

  pred.attr("buildList")("a", history.attr("list"));  // a suggestion equal to the letters typed
  EXPECT_EQ(shown(pred).front(), "a\u00B7");
  pred.attr("buildList")("Sport");
  EXPECT_EQ(shown(pred), (std::vector<std::string>{"Sport\u00B7"}));
  pred.attr("buildList")();  // no letters: no dot (the vocabulary, without a default folder here)
  // The history is left out of this call, so Mozart and a from the file are not counted.
  EXPECT_EQ(shown(pred).size(), 53u);
  for (const auto& t : shown(pred)) EXPECT_EQ(t.find("\u00B7"), std::string::npos) << t;
  pred.attr("buildList")(py::arg("letra") = "zz", py::arg("listat") = history.attr("list"));
  EXPECT_EQ(py::len(pred.attr("list")), 0u);
  EXPECT_TRUE(shown(pred).empty());
  EXPECT_THROW(pred.attr("buildList")("a", py::make_tuple(py::make_tuple(3))), py::error_already_set);
}

TEST_F(KeyboardLists, LargerDesktopRowsAndFonts) {
  // The size must be set before the screen opens, since the rows are laid out for the desktop
  // found then. Compared with the smaller layout, the history's row height grows from 20 to 30 and
  // the cell width from 350 to 525.
  e2::skin::setDesktopSize({1920, 1080});
  writeBoxFile(kq::kRecentFile, "Mozart\n");
  openLists();
  EXPECT_EQ(history.attr("instance").attr("getItemHeight")().cast<int>(), 30);
  EXPECT_EQ(pred.attr("instance").attr("getItemHeight")().cast<int>(), 34);
  pred.attr("buildList")("Moz", history.attr("list"));
  EXPECT_EQ(py::repr(history.attr("list")).cast<std::string>(), "[['Mozart', (0, 8, 0, 525, 30, 0, 8, 'Mozart')]]");
  EXPECT_EQ(py::repr(pred.attr("list")).cast<std::string>(), "[['Mozart', (0, 8, 0, 525, 40, 0, 8, 'Moz\u00B7art')]]");
  for (const py::object& widget : {history, pred}) {
    const auto& content = widget.cast<e2::MenuList&>().content();
    // The cells above name font index 0, so row text is drawn at size 17; index 1 has to be
    // present in both lists as well.
    EXPECT_EQ(content.fontFor(0, nullptr), (e2::gFont{"RegularHD", 17}));
    EXPECT_EQ(content.fontFor(1, nullptr), (e2::gFont{"RegularHD", 20}));
  }
}

}  // namespace
