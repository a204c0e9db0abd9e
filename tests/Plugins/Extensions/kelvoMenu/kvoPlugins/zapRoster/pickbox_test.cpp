// The choice box driven in C++ and by keys: its heading and the texts it translates, the cursor's
// wrap, what OK, green, red and back close with, where the window goes, an empty list and
// entries without a value; and the module as Python sees it.
#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/pickbox.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/lists.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/toolkit.hpp"
#include "pluginbox.hpp"

namespace kelvo::test {
namespace {

namespace py = pybind11;
using kelvo::pickbox::PickBox;

class PickBoxTest : public PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
  }
  void TearDown() override {
    e2::i18n::setLanguage("en_GB");
    e2::i18n::bindHostDomain();
    dropModule();
    PluginSessionTest::TearDown();
  }

  // The host's catalogue replaced by one of these translations, in Spanish (a text it does not
  // hold stays as it is).
  void translateWith(const std::map<std::string, std::string>& table) {
    const TempDir& locale = locales.emplace_back();
    writeFile(locale.path(), "es/LC_MESSAGES/enigma2.mo", moCatalogue(table));
    e2::i18n::bindTextDomain(e2::i18n::kHostDomain, locale.path());
    e2::i18n::setLanguage("es");
  }
  // The next import loads the module afresh.
  void dropModule() { run("import sys\nsys.modules.pop('" + std::string(pickbox::kModuleName) + "', None)\n"); }

  // Opens a box over the Python list `entries`; what it closes with goes to `closes`.
  PickBox& open(const std::string& entries, std::optional<std::string> heading = std::nullopt,
                std::optional<int> x = std::nullopt, std::optional<int> y = std::nullopt) {
    return session->openWithCallback<PickBox>(
        [this](const e2::CloseValues& v) {
          closes.push_back(py::repr(e2::python::object(v.all())).cast<std::string>());
        },
        e2::python::ref(py::eval(entries)), std::move(heading), x, y);
  }
  bool boxOnTop() const { return current() == "pickbox"; }

  std::list<TempDir> locales;
  std::vector<std::string> closes;
};

// A heading goes through `_` as it is shown, the default one twice (it is a message id whose
// translation is taken for a heading); the window title is the skin's, translated when the
// module loads, markup and all.
TEST_F(PickBoxTest, HeadingsAndTheTitleGoThroughTheHostsTranslation) {
  translateWith({{"Select an option...", "Elija una opcion..."},
                 {"Elija una opcion...", "[Elija]"},
                 {"Pick a channel", "Elija un canal"},
                 {"velmora ChoiceBox", "Caja \"velmora\" & <cia>"}});
  dropModule();
  struct Case {
    std::optional<std::string> heading;
    const char* shown;
  };
  const Case cases[] = {
      {std::nullopt, "[Elija]"},
      {"Pick a channel", "Elija un canal"},
      {"Canal 4", "Canal 4"},
      {"", " "},  // the skin's blank, as for any label without a text of its own
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shown);
    PickBox& box = open("[('Uno', 1)]", k.heading);
    EXPECT_EQ(box.heading().getText(), k.shown);
    EXPECT_EQ(box.title(), "Caja \"velmora\" & <cia>");
    box.exit();
    advance(0);
  }
  // Loaded again under another translation, the module's skin takes the new title.
  translateWith({{"velmora ChoiceBox", "Seleccion"}});
  dropModule();
  EXPECT_EQ(open("[('Uno', 1)]").title(), "Seleccion");
}

TEST_F(PickBoxTest, TheCursorWrapsAtBothEnds) {
  struct Case {
    const char* entries;
    const char* keys;
    int cursor;
  };
  const Case cases[] = {
      {"[('a', 1), ('b', 2), ('c', 3)]", "KEY_DOWN", 1},
      {"[('a', 1), ('b', 2), ('c', 3)]", "KEY_DOWN KEY_DOWN KEY_DOWN", 0},
      {"[('a', 1), ('b', 2), ('c', 3)]", "KEY_UP", 2},
      {"[('a', 1), ('b', 2), ('c', 3)]", "KEY_UP KEY_UP KEY_UP KEY_UP", 2},
      {"[('a', 1), ('b', 2), ('c', 3)]", "KEY_DOWN KEY_DOWN KEY_UP", 1},
      {"[('a', 1)]", "KEY_UP", 0},
      {"[('a', 1)]", "KEY_DOWN KEY_DOWN", 0},
      {"[]", "KEY_UP KEY_DOWN", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.entries) + " " + k.keys);
    PickBox& box = open(k.entries);
    EXPECT_EQ(box.cursor(), 0);
    press(k.keys);
    EXPECT_EQ(box.cursor(), k.cursor);
    EXPECT_EQ(box.menu().index(), k.cursor);
    box.exit();
    advance(0);
  }
}

// OK and green hand back the second element of the entry under the cursor, never its text (a
// value of any type, None too); red and back hand back None; no other key closes the box.
TEST_F(PickBoxTest, WhatEachKeyClosesWith) {
  const std::string entries = "[('Uno', 'uno'), ('Dos', None), ('Tres', 3, 'more', 'and more'), ('Cuatro', [4])]";
  struct Case {
    const char* keys;
    const char* closed;  // nullptr: still open
  };
  const Case cases[] = {
      {"KEY_OK", "('uno',)"},
      {"KEY_GREEN", "('uno',)"},
      {"KEY_DOWN KEY_OK", "(None,)"},
      {"KEY_DOWN KEY_DOWN KEY_GREEN", "(3,)"},
      {"KEY_UP KEY_OK", "([4],)"},
      {"KEY_RED", "(None,)"},
      {"KEY_EXIT", "(None,)"},
      {"KEY_LEFT KEY_RIGHT KEY_YELLOW KEY_BLUE KEY_INFO", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    closes.clear();
    open(entries);
    press(k.keys);
    if (k.closed == nullptr) {
      EXPECT_TRUE(closes.empty());
      ASSERT_TRUE(boxOnTop());
      press("KEY_EXIT");
    } else {
      EXPECT_EQ(closes, std::vector<std::string>{k.closed});
      EXPECT_FALSE(session->currentDialog());
    }
  }
}

// The window goes to the given corner only when both coordinates are given; 0 is one.
TEST_F(PickBoxTest, ThePlaceNeedsBothCoordinates) {
  struct Case {
    std::optional<int> x, y;
    e2::ePoint at;
  };
  const e2::ePoint centred{(1280 - 250) / 2, (720 - 310) / 2};
  const Case cases[] = {
      {std::nullopt, std::nullopt, centred}, {100, std::nullopt, centred}, {std::nullopt, 50, centred},
      {0, 0, {0, 0}},                        {10, 20, {10, 20}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.at.x) + "," + std::to_string(k.at.y));
    PickBox& box = open("[('a', 1)]", std::nullopt, k.x, k.y);
    EXPECT_EQ(box.instance().position(), k.at);
    EXPECT_EQ(box.instance().size().width(), 250);
    EXPECT_EQ(box.instance().size().height(), 310);
    box.exit();
    advance(0);
  }
}

// OK on an empty list, or on an entry without a second element, chooses nothing: the box stays
// open, with one log line for such entries and no error; back still closes it.
TEST_F(PickBoxTest, NothingToChooseLeavesTheBoxOpen) {
  LogCapture log;
  PickBox& empty = open("[]");
  empty.keyOk();
  press("KEY_OK KEY_GREEN");
  advance(0);
  EXPECT_TRUE(closes.empty());
  ASSERT_TRUE(boxOnTop());
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  press("KEY_EXIT");
  EXPECT_EQ(closes, std::vector<std::string>{"(None,)"});

  closes.clear();
  PickBox& box = open("['texto', ('solo',), 42, (), ['lista', 'valor']]");
  for (int entry = 0; entry < 4; ++entry) {
    SCOPED_TRACE(entry);
    box.keyOk();
    press("KEY_GREEN");
    advance(0);
    EXPECT_TRUE(closes.empty());
    ASSERT_TRUE(boxOnTop());
    box.down();
  }
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.contains("'texto'")) << log.lines.front();
  EXPECT_FALSE(log.contains("Traceback"));
  // A list of two is an entry like a tuple.
  box.keyOk();
  advance(0);
  EXPECT_EQ(closes, std::vector<std::string>{"('valor',)"});
}

TEST_F(PickBoxTest, TheModuleAsPythonSeesIt) {
  run(R"PY(
from Screens.Screen import Screen
from Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster.pickbox import pickbox
assert issubclass(pickbox, Screen)
lista = [('Uno', 'u'), ('Dos', 'd'), ('Tres', 't')]
s = session.openWithCallback(lambda *v: answers.append(v), pickbox, lista, "titulo", 10, 20)
assert s['menu'].list is lista and s['menu'].l.getCurrentSelection() == ('Uno', 'u')
assert s.session is session and (s.posx, s.posy) == (10, 20)
assert s['texto'].getText() == 'titulo' and s.getTitle() == 'velmora ChoiceBox'
assert s.nada() is None
s.kup()
assert s['menu'].getSelectionIndex() == 2
s.kdown()
assert s['menu'].getSelectionIndex() == 0
s.kdown()
s.posx = 0
s.actualiza()
assert s.instance.position().x() == 0 and s.instance.position().y() == 20
s.key_ok()
)PY");
  advance(0);
  EXPECT_EQ(answers(), "[('d',)]");
  run(R"PY(
from Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster.pickbox import pickbox
answers.clear()
s = session.openWithCallback(lambda *v: answers.append(v), pickbox, [('A', 'a')])
assert (s.posx, s.posy) == (None, None) and s['texto'].getText() == 'Select an option...'
s.exit()
)PY");
  advance(0);
  EXPECT_EQ(answers(), "[(None,)]");
}

}  // namespace
}  // namespace kelvo::test
