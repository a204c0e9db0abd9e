// The home menu screen driven by keys on the manual clock: the strip over rings of every size,
// icons, the status lines, the submenu pop-up delay, the inactivity close, the re-read after an
// editor save, and every way out; and the same screen driven through its C++ class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include <filesystem>

#include "Plugins/Extensions/kelvoMenu/plugin/homemenu.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "pluginbox.hpp"

namespace {

namespace py = pybind11;
namespace plugin = kelvo::plugin;

TEST(HomeMenuStrip, SlotsFollowTheFocusRoundTheRing) {
  // Ten entries: the examples of a focused entry in a slot.
  struct Case {
    long long focus, focusSlot;
    std::vector<long long> entries;  // 1-based, slots 1 to 7
  };
  for (const auto& c : std::vector<Case>{{1, 2, {10, 1, 2, 3, 4, 5, 6}},
                                         {5, 4, {2, 3, 4, 5, 6, 7, 8}},
                                         {9, 4, {6, 7, 8, 9, 10, 1, 2}},
                                         {1, 4, {8, 9, 10, 1, 2, 3, 4}}}) {
    plugin::Strip s{c.focus, c.focusSlot, 10, 7};
    std::vector<long long> got;
    for (long long slot = 1; slot <= 7; ++slot) got.push_back(*plugin::slotEntry(s, slot) + 1);
    EXPECT_EQ(got, c.entries) << c.focus << "/" << c.focusSlot;
    EXPECT_EQ(plugin::slotEntry(s, 8), std::nullopt);
  }
  EXPECT_EQ(plugin::slotEntry(plugin::initialStrip(0), 1), std::nullopt);
  EXPECT_EQ(plugin::initialStrip(1), (plugin::Strip{1, 1, 1, 1}));
  EXPECT_EQ(plugin::initialStrip(12), (plugin::Strip{1, 2, 12, 7}));
  EXPECT_EQ(plugin::iconName(-22), "nm_22-fs8.png");
  EXPECT_EQ(plugin::iconName(44), "nm_44-fs8.png");
  EXPECT_EQ(plugin::oneLine("a\nb\n"), "a b ");
  EXPECT_FALSE(plugin::menuProtected(false, true));
  EXPECT_TRUE(plugin::menuProtected(true, std::nullopt));
  EXPECT_FALSE(plugin::menuProtected(true, false));
}

class HomeMenuTest : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    py::module_::import("Plugins.Extensions.kelvoMenu.plugin");
    startInfoBar();
  }
  void TearDown() override {
    e2::skin::setWindowAnimation(0);
    PluginSessionTest::TearDown();
  }
  std::string prelude() const override {
    return "import builtins\nfrom Plugins.Extensions.kelvoMenu import plugin\n"
           "def menu():\n"
           "    return [d for d, shown in session.dialog_stack if type(d).__name__ == 'kelvoTeamMenu'] + \\\n"
           "        ([session.current_dialog] if type(session.current_dialog).__name__ == 'kelvoTeamMenu' else [])\n"
           "def entries(n, code=3):\n"
           "    plugin.guardaxml([['E%d' % i, 'help %d\\nline' % i, code, '', 1] for i in range(1, n + 1)])\n"
           "def rows():\n"
           "    d = menu()[-1].SUBMENUdialog\n"
           "    return None if d is None else [r[0] for r in d['lista'].list]\n";
  }
  // Window animations available and on (the animation plug-in and its setting), or not.
  void animations(bool on) {
    const std::string file = "/usr/lib/enigma2/python/Plugins/SystemPlugins/AnimationSetup/plugin.py";
    if (on) {
      writeBoxFile(file, "");
      run("from Components.config import config, ConfigSelection\n"
          "config.misc.window_animation_default = ConfigSelection(default='6', choices=['0', '6'])\n");
    } else {
      std::filesystem::remove(box(file));
    }
    run("plugin.setAnim_cur = None");
  }
  // The strip as shown: the slots in use, the focused one in brackets (its caption is the only
  // one visible), then the help line, the position line and the title.
  std::string strip() {
    run(R"(
m = menu()[-1]
slots = []
for i in range(1, m.maxpantalla + 1):
    text = m['texto%d' % i].getText()
    assert m['texto%dp' % i].getText() == text
    slots.append('[%s]' % text if m['texto%d' % i].visible else text)
builtins.result = '%s | %s | %s | %s' % (' '.join(slots), m['estado'].getText(), m['estado2'].getText(), m.getTitle())
)");
    return py::str(py::module_::import("builtins").attr("result"));
  }
  void open() {
    run("session.open(plugin.kelvoTeamMenu)");
    advance(0);
  }
};

TEST_F(HomeMenuTest, KeysMoveTheFocusRoundTheRing) {
  struct Case {
    int entries;
    std::string keys;
    std::string shown;
  };
  for (const auto& c : std::vector<Case>{
           {12, "", "E12 [E1] E2 E3 E4 E5 E6 | help 1 line | 1/12 | E1 - Menu"},
           {12, "KEY_RIGHT", "E12 E1 [E2] E3 E4 E5 E6 | help 2 line | 2/12 | E2 - Menu"},
           {12, "KEY_RIGHT KEY_RIGHT KEY_RIGHT KEY_RIGHT", "E12 E1 E2 E3 E4 [E5] E6 | help 5 line | 5/12 | E5 - Menu"},
           {12, "KEY_RIGHT KEY_RIGHT KEY_RIGHT KEY_RIGHT KEY_RIGHT",
            "E1 E2 E3 E4 E5 [E6] E7 | help 6 line | 6/12 | E6 - Menu"},
           {12, "KEY_LEFT", "E11 [E12] E1 E2 E3 E4 E5 | help 12 line | 12/12 | E12 - Menu"},
           {12, "KEY_LEFT KEY_RIGHT", "E11 E12 [E1] E2 E3 E4 E5 | help 1 line | 1/12 | E1 - Menu"},
           {7, "KEY_RIGHT KEY_RIGHT KEY_RIGHT KEY_RIGHT KEY_RIGHT KEY_RIGHT",
            "E2 E3 E4 E5 E6 [E7] E1 | help 7 line | 7/7 | E7 - Menu"},
           {7, "KEY_LEFT KEY_LEFT", "E5 [E6] E7 E1 E2 E3 E4 | help 6 line | 6/7 | E6 - Menu"},
           {3, "", "E3 [E1] E2 | help 1 line | 1/3 | E1 - Menu"},
           {3, "KEY_RIGHT", "E1 [E2] E3 | help 2 line | 2/3 | E2 - Menu"},
           {3, "KEY_LEFT", "E2 [E3] E1 | help 3 line | 3/3 | E3 - Menu"},
           {2, "", "E2 [E1] | help 1 line | 1/2 | E1 - Menu"},
           {2, "KEY_RIGHT", "E1 [E2] | help 2 line | 2/2 | E2 - Menu"},
           {2, "KEY_RIGHT KEY_RIGHT", "E2 [E1] | help 1 line | 1/2 | E1 - Menu"},
           {2, "KEY_LEFT", "E1 [E2] | help 2 line | 2/2 | E2 - Menu"},
           {1, "", "[E1] | help 1 line | 1/1 | E1 - Menu"},
           {1, "KEY_RIGHT KEY_LEFT KEY_LEFT", "[E1] | help 1 line | 1/1 | E1 - Menu"},
           {0, "", " | The home menu has no entries. Add them with the menu editor. |  | Menu"},
           {0, "KEY_RIGHT KEY_LEFT KEY_OK KEY_UP", " | The home menu has no entries. Add them with the menu editor. |  | Menu"},
       }) {
    run("entries(" + std::to_string(c.entries) + ")");
    open();
    ASSERT_EQ(current(), "kelvoTeamMenu") << c.entries;
    press(c.keys);
    EXPECT_EQ(strip(), c.shown) << c.entries << " entries, keys " << c.keys;
    press("KEY_EXIT");
    ASSERT_EQ(current(), "InfoBar");
  }
}

TEST_F(HomeMenuTest, MarkerSitsAboveTheFocusedIcon) {
  run("entries(12)");
  open();
  auto marker = [&] {
    return eval("(menu()[0]['seleccion'].getPosition(), menu()[0]['imagen%d' % menu()[0].actual].getPosition())");
  };
  EXPECT_EQ(marker(), "((235, 461), (235, 470))");
  press("KEY_RIGHT KEY_RIGHT");
  EXPECT_EQ(marker(), "((575, 461), (575, 470))");
}

TEST_F(HomeMenuTest, IconsByActionCodeWithTheirFallback) {
  // The picture each slot shows, as the stack renders it ("-" for none).
  auto pictures = [&] {
    const std::string shown = e2::renderStack(*session);
    std::string out;
    for (int slot = 1; slot <= 3; ++slot) {
      const std::string key = "imagen" + std::to_string(slot) + " ePixmap";
      auto at = shown.rfind(key);
      auto end = shown.find('\n', at);
      auto pic = shown.find("picture ", at);
      out += (out.empty() ? "" : " ") + (pic < end ? shown.substr(pic + 8, end - pic - 8) : std::string("-"));
    }
    return out;
  };
  // -22 takes the icon of 22 (not shipped: the fallback), 3 its own, 7 the fallback.
  run("plugin.guardaxml([['Velmora', 'v', -22, 'A#x#a#x#1', 1], ['Films', 'f', 3, '', 1], ['Odd', 'o', 7, '', 1]])");
  open();
  EXPECT_EQ(pictures(), "nm_0-fs8.png nm_0-fs8.png nm_3-fs8.png");
  press("KEY_EXIT");

  // With its own icon the entry shows it; with neither file a slot keeps what it showed.
  const std::string folder = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/iconosMenus/";
  writeBoxFile(folder + "nm_22-fs8.png", "not really a picture");
  open();
  EXPECT_EQ(pictures(), "nm_0-fs8.png nm_22-fs8.png nm_3-fs8.png");
  std::filesystem::remove(box(folder + "nm_0-fs8.png"));
  press("KEY_RIGHT");  // three entries: every move scrolls
  EXPECT_EQ(pictures(), "nm_22-fs8.png nm_3-fs8.png nm_3-fs8.png");
}

TEST_F(HomeMenuTest, OneByOneIconSlotTurnsIconsOff) {
  writeBoxFile("/usr/share/enigma2/kelvoHD/tiny.xml",
               "<skin><screen name=\"kelvoTeamMenu\" position=\"0,0\" size=\"1280,720\">"
               "<widget name=\"imagen1\" position=\"10,10\" size=\"1,1\" /><widget name=\"imagen2\" position=\"20,10\" size=\"100,100\" />"
               "<widget name=\"texto1\" position=\"10,200\" size=\"100,30\" /><widget name=\"texto2\" position=\"120,200\" size=\"100,30\" />"
               "<widget name=\"seleccion\" position=\"0,0\" size=\"100,100\" />"
               "<widget name=\"estado\" position=\"10,600\" size=\"600,30\" /><widget name=\"estado2\" position=\"700,600\" size=\"100,30\" />"
               "</screen></skin>");
  run("plugin.loadSkin(plugin.resolveFilename(plugin.SCOPE_SKIN, 'kelvoHD/tiny.xml'), replace=True)");
  run("entries(2)");
  open();
  EXPECT_EQ(eval("(menu()[0].hayiconos, menu()[0]['texto1'].getText())"), "(False, 'E2')");
  EXPECT_EQ(e2::renderStack(*session).find("picture nm_"), std::string::npos) << e2::renderStack(*session);
}

TEST_F(HomeMenuTest, SubmenuPopsUpAfterTheFirstShowOnly) {
  struct Case {
    bool animations;
    long long code;
    int delay;  // 0: no pop-up
  };
  for (auto c : std::vector<Case>{{false, -1, 150}, {true, -1, 500}, {false, 0, 0}, {true, 3, 0}}) {
    animations(c.animations);
    run("plugin.guardaxml([['Tools', 't', " + std::to_string(c.code) + ", 'A;B#x#a;b#x#1;2', 1], ['Films', 'f', 3, '', 1]])");
    open();
    EXPECT_EQ(eval("(menu()[0].retardoabrir, menu()[0].retardomover)"), c.animations ? "(500, 200)" : "(150, 100)");
    if (c.delay > 0) {
      advance(c.delay - 1);
      EXPECT_EQ(eval("rows()"), "None");
      advance(1);
      EXPECT_EQ(eval("rows()"), "['1', '2']") << c.delay;
      run("menu()[0].cierraSub()");
    }
    // Back from a screen opened over it: no pop-up by itself.
    run("from Screens.MessageBox import MessageBox\nsession.open(MessageBox, 'over', MessageBox.TYPE_INFO)");
    advance(0);
    run("session.current_dialog.close()");
    advance(0);
    ASSERT_EQ(current(), "kelvoTeamMenu");
    advance(1000);
    EXPECT_EQ(eval("rows()"), "None");
    press("KEY_EXIT");
  }
}

TEST_F(HomeMenuTest, InactivityClosesTheMenuButNotFromBeneathAnotherScreen) {
  run("entries(12)");
  open();
  advance(179999);
  press("KEY_RIGHT");  // activity restarts the wait
  advance(179999);
  EXPECT_EQ(current(), "kelvoTeamMenu");
  advance(1);
  advance(0);
  EXPECT_EQ(current(), "InfoBar");

  open();
  run("from Screens.MessageBox import MessageBox\nsession.open(MessageBox, 'over', MessageBox.TYPE_INFO)");
  advance(0);
  advance(400000);
  EXPECT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("len(menu())"), "1");
  run("session.current_dialog.close()");
  advance(0);
  ASSERT_EQ(current(), "kelvoTeamMenu");
  advance(179999);
  EXPECT_EQ(current(), "kelvoTeamMenu");
  advance(1);
  advance(0);
  EXPECT_EQ(current(), "InfoBar");
}

TEST_F(HomeMenuTest, EachWayOutClosesWithNoTimerLeft) {
  struct Case {
    std::string how;  // keys, or Python run on the menu `m`
    bool velmora = true;
    std::string after = "InfoBar";
  };
  for (const auto& c : std::vector<Case>{{"KEY_EXIT"},
                                         {"KEY_HOME"},
                                         {"KEY_MENU"},
                                         {"KEY_MENU", false},
                                         {"KEY_POWER", true, "Standby"},
                                         {"m['setupActions'].action('GlobalActions', 'MostrarMenuHome')"},
                                         {"m.calbacksel(True)"},
                                         {"m.exit()"}}) {
    run(std::string("plugin.config.misc.kelvoMenuVelmora.value = ") + (c.velmora ? "True" : "False") + "\nentries(12)");
    open();
    run("builtins.m = menu()[0]\nm.timerMenu.start(100000, True)\nm.TimerTemp.start(100000, True)\n"
        "builtins.timers = (m.TimerClose, m.timerMenu, m.TimerTemp)");
    if (c.how.starts_with("KEY_")) {
      press(c.how);
    } else {
      run(c.how);
    }
    advance(1000);  // notifications come a moment later
    EXPECT_EQ(current(), c.after) << c.how;
    EXPECT_EQ(eval("[t.isActive() for t in builtins.timers]"), "[False, False, False]") << c.how;
    EXPECT_EQ(eval("len(menu())"), "0") << c.how;
    if (c.after == "Standby") {
      // One press, one standby.
      EXPECT_EQ(eval("[type(d).__name__ for d, shown in session.dialog_stack]"), "['InfoBar']");
      run("session.current_dialog.close()");
      advance(0);
    }
  }
  // POWER on a standby opened from the menu wakes the box; the press's break then reaches the
  // menu again and must not send it back to standby.
  open();
  run("session.open(plugin.Standby.Standby)");
  advance(0);
  ASSERT_EQ(current(), "Standby");
  press("KEY_POWER");
  advance(1000);
  EXPECT_EQ(current(), "kelvoTeamMenu");
  press("KEY_EXIT");
  advance(1000);
  EXPECT_EQ(current(), "InfoBar");

  // Opened over another home menu, the new one goes at once and leaves no timer behind.
  open();
  run("builtins.m = session.open(plugin.kelvoTeamMenu)\nbuiltins.timers = (m.TimerClose, m.timerMenu, m.TimerTemp)");
  advance(0);
  EXPECT_EQ(eval("len(menu())"), "1");
  EXPECT_EQ(eval("[t.isActive() for t in builtins.timers]"), "[False, False, False]");
  run("del builtins.m, builtins.timers");
}

TEST_F(HomeMenuTest, BackClosesAnOpenSubmenuFirst) {
  run("plugin.guardaxml([['Tools', 't', -1, 'A;B#x#a;b#x#1;2', 1]] + [['E%d' % i, 'h', 3, '', 1] for i in range(2, 13)])");
  open();
  advance(150);
  ASSERT_EQ(eval("rows()"), "['1', '2']");
  press("KEY_EXIT");
  EXPECT_EQ(current(), "kelvoTeamMenu");
  EXPECT_EQ(eval("(rows(), menu()[0].activadalista, menu()[0].getTitle())"), "(None, False, 'Tools - Menu')");
  press("KEY_EXIT");
  EXPECT_EQ(current(), "InfoBar");
  // A move closes it too, before the focus moves.
  open();
  advance(150);
  ASSERT_EQ(eval("rows()"), "['1', '2']");
  press("KEY_RIGHT");
  EXPECT_EQ(eval("(rows(), menu()[0].menuactivo)"), "(None, 2)");
}

TEST_F(HomeMenuTest, EditorSaveIsReadOnTheNextShow) {
  run("entries(12)");
  open();
  press("KEY_RIGHT KEY_RIGHT KEY_RIGHT");
  // Shown again without a save: as it was.
  run("from Screens.MessageBox import MessageBox\nsession.open(MessageBox, 'over', MessageBox.TYPE_INFO)");
  advance(0);
  run("session.current_dialog.close()");
  advance(0);
  EXPECT_EQ(strip(), "E12 E1 E2 E3 [E4] E5 E6 | help 4 line | 4/12 | E4 - Menu");

  // The editor: no timer of the menu runs while it is open.
  run("menu()[0].edita_menu()");
  advance(0);
  ASSERT_EQ(current(), "editaLista");
  EXPECT_EQ(eval("[t.isActive() for t in (menu()[0].TimerClose, menu()[0].timerMenu)]"), "[False, False]");
  advance(400000);
  ASSERT_EQ(eval("len(menu())"), "1");
  press("KEY_DOWN KEY_RIGHT KEY_OK");  // E2 hidden, saved
  advance(0);
  ASSERT_EQ(current(), "kelvoTeamMenu");
  EXPECT_EQ(strip(), "E12 [E1] E3 E4 E5 E6 E7 | help 1 line | 1/11 | E1 - Menu");
  EXPECT_EQ(eval("(plugin.cambiadalista, menu()[0].maxentry, menu()[0].TimerClose.isActive())"), "(False, 11, True)");
}

// A save that leaves fewer entries than slots: the slots no entry fills any more show nothing
// of the entries they showed before, neither their texts nor their icons.
TEST_F(HomeMenuTest, SlotsLeftOverAfterAnEditorSaveAreCleared) {
  run("entries(5)");
  open();
  press("KEY_RIGHT KEY_RIGHT");  // E3 focused in slot 4
  EXPECT_EQ(strip(), "E5 E1 E2 [E3] E4 | help 3 line | 3/5 | E3 - Menu");
  run("menu()[0].edita_menu()");
  advance(0);
  ASSERT_EQ(current(), "editaLista");
  press("KEY_DOWN KEY_DOWN KEY_DOWN KEY_RIGHT KEY_DOWN KEY_RIGHT KEY_OK");  // E4 and E5 hidden, saved
  advance(0);
  ASSERT_EQ(current(), "kelvoTeamMenu");
  EXPECT_EQ(strip(), "E3 [E1] E2 | help 1 line | 1/3 | E1 - Menu");
  EXPECT_EQ(eval("[(m['texto%d' % i].getText(), m['texto%d' % i].visible, m['texto%dp' % i].getText())"
                 " for m in menu() for i in (4, 5)]"),
            "[('', False, ''), ('', False, '')]");
  const std::string shown = e2::renderStack(*session);
  for (const char* icon : {"imagen4 ePixmap", "imagen5 ePixmap"}) {
    const auto at = shown.find(icon);
    ASSERT_NE(at, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(at, shown.find('\n', at) - at).find("picture"), std::string::npos) << shown;
  }
  EXPECT_EQ(shown.find("\"E4\""), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\"E5\""), std::string::npos) << shown;
}

TEST_F(HomeMenuTest, MinorKeysAndLateClose) {
  run("entries(12)");
  open();
  press("KEY_RED KEY_YELLOW KEY_INFO");
  EXPECT_EQ(eval("menu()[0].scrKvo"), "True");
  press("KEY_RED");
  EXPECT_EQ(eval("menu()[0].scrKvo"), "False");
  EXPECT_EQ(strip(), "E12 [E1] E2 E3 E4 E5 E6 | help 1 line | 1/12 | E1 - Menu");
  run("m = menu()[0]\nm.resh(False)\nm.calbacksel(False)\nm.mainMenuClosed()\nm.MenuClosed(None)\nm.key_up()\nm.key_down()");
  advance(5000);
  EXPECT_EQ(current(), "kelvoTeamMenu");
  run("menu()[0].resh(True)");
  advance(999);
  EXPECT_EQ(current(), "kelvoTeamMenu");
  advance(1);
  advance(0);
  EXPECT_EQ(current(), "InfoBar");
}

TEST_F(HomeMenuTest, ProtectionAndIconSizes) {
  run("entries(1)");
  open();
  struct Case {
    bool pin, section;
    const char* protectedMenu;
  };
  for (auto c : std::vector<Case>{{false, true, "False"}, {false, false, "False"}, {true, true, "True"}, {true, false, "False"}}) {
    run(std::string("pc = plugin.config.ParentalControl\npc.setuppinactive.value = ") + (c.pin ? "True" : "False") +
        "\npc.config_sections.kvomenu.value = " + (c.section ? "True" : "False"));
    EXPECT_EQ(eval("menu()[0].isProtected()"), c.protectedMenu) << c.pin << c.section;
  }
  // Protected, the menu asks for the setup PIN before it shows.
  run("pc = plugin.config.ParentalControl\npc.configured.value = True\npc.setuppin.value = 1234\n"
      "pc.setuppinactive.value = True\npc.config_sections.kvomenu.value = True");
  open();
  EXPECT_EQ(current(), "PinInput");
  press("KEY_1 KEY_2 KEY_3 KEY_4");  // a full field is checked at once
  EXPECT_EQ(current(), "kelvoTeamMenu");
  run("plugin.config.ParentalControl.setuppinactive.value = False\nplugin.config.ParentalControl.configured.value = False");

  struct Size {
    const char* file;  // nothing: no icons.info
    const char* ic;
    bool hd = false;
  };
  const std::string tooLong = "40,30" + std::string(kelvo::plugin::kIconsInfoMax, ',');  // past the bound: not read
  for (auto c : std::vector<Size>{{"40,30\n", "['40', '30\\n']"},
                                  {tooLong.c_str(), "[25, 25]"},
                                  {"40,30\n", "['40', '30\\n']", true},
                                  {nullptr, "[25, 25]"},
                                  {nullptr, "[38, 38]", true},
                                  {"forty,30", "[25, 25]"},
                                  {"40", "[25, 25]"}}) {
    const auto info = box("/usr/share/enigma2/kelvoHD/icons.info");
    std::filesystem::remove(info);
    if (c.file) writeBoxFile("/usr/share/enigma2/kelvoHD/icons.info", c.file);
    e2::skin::setDesktopSize(c.hd ? e2::eSize{1920, 1080} : e2::eSize{1280, 720});
    EXPECT_EQ(eval("menu()[0].icondata()"), c.ic) << (c.file ? c.file : "none") << c.hd;
  }
  e2::skin::setDesktopSize({1280, 720});
}

TEST_F(HomeMenuTest, TextsAreTranslated) {
  e2::i18n::setLanguage("es_ES");
  run("entries(1)");
  open();
  EXPECT_EQ(strip(), "[E1] | help 1 line | 1/1 | E1 - Menú");
  press("KEY_EXIT");
  run("entries(0)");
  open();
  EXPECT_EQ(strip(), " | El menú de inicio no tiene entradas. Añádalas con el editor del menú. |  | Menú");
  e2::i18n::setLanguage("en_GB");
  // A home-menu file that is not there reads as no entry.
  press("KEY_EXIT");
  std::filesystem::remove(box("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/homemenu.xml"));
  open();
  EXPECT_EQ(strip(), " | The home menu has no entries. Add them with the menu editor. |  | Menu");
}

// The screen's behaviour through its C++ class: the menu file written by the store, the strip
// moved, the submenu popped up, moved through and run, and the way out.
TEST_F(HomeMenuTest, DrivenThroughItsClass) {
  using plugin::HomeMenuEntry;
  std::vector<HomeMenuEntry> entries{{"Tools", "t", -1, "A;B;C#x#a;b;c#x#1;2;NA", 1}};
  for (int i = 2; i <= 5; ++i) entries.push_back({"E" + std::to_string(i), "h", 3, "", 1});
  ASSERT_TRUE(plugin::saveHomeMenu(entries));
  const auto empty = [] { return e2::python::Ref::steal(PyTuple_New(0)); };
  // The class as the module publishes it (made at this first use).
  const py::object cls = py::module_::import("Plugins.Extensions.kelvoMenu.plugin").attr("kelvoTeamMenu");
  session->open(e2::python::Ref::borrow(cls.ptr()), empty(), e2::python::Ref::steal(PyDict_New()));
  advance(0);
  auto& menu = py::reinterpret_borrow<py::object>(session->currentDialog().get()).cast<plugin::HomeMenu&>();
  EXPECT_EQ(menu.strip(), (plugin::Strip{1, 2, 5, 5}));
  EXPECT_EQ(menu.title(), "Tools - Menu");

  // The focused entry's submenu pops up after the first-show delay, its last row selected.
  advance(149);
  EXPECT_EQ(menu.submenu(), nullptr);
  advance(1);
  ASSERT_NE(menu.submenu(), nullptr);
  EXPECT_EQ(menu.submenu()->list().count(), 3);
  EXPECT_EQ(menu.submenu()->list().index(), 2);
  EXPECT_TRUE(menu.listActive);
  menu.submenuDown();
  EXPECT_EQ(menu.submenu()->list().index(), 0);
  EXPECT_EQ(menu.title(), "A - Tools");
  menu.submenuUp();
  EXPECT_EQ(menu.submenu()->list().index(), 2);

  // Moves close it; the strip scrolls at its edge, and the focus wraps round the ring.
  for (auto [step, want] : std::vector<std::pair<bool, plugin::Strip>>{{true, {2, 3, 5, 5}},
                                                                       {true, {3, 4, 5, 5}},
                                                                       {true, {4, 4, 5, 5}},
                                                                       {false, {3, 3, 5, 5}},
                                                                       {false, {2, 2, 5, 5}},
                                                                       {false, {1, 2, 5, 5}}}) {
    step ? menu.moveRight() : menu.moveLeft();
    EXPECT_EQ(menu.submenu(), nullptr);
    EXPECT_EQ(menu.strip(), want);
  }
  menu.moveLeft();
  EXPECT_EQ(menu.focusedEntry()->text, "E5");
  EXPECT_EQ(menu.title(), "E5 - Menu");
  advance(1000);
  EXPECT_EQ(menu.submenu(), nullptr);  // no submenu to pop up there

  // Back on the entry with a submenu: it pops up after the move delay; OK runs the selected
  // row and closes it.
  menu.moveRight();
  advance(100);
  ASSERT_NE(menu.submenu(), nullptr);
  menu.ok();
  EXPECT_EQ(menu.submenu(), nullptr);
  EXPECT_FALSE(menu.listActive);
  EXPECT_EQ(menu.title(), "Tools - Menu");
  // OK on the strip opens it at once.
  menu.ok();
  ASSERT_NE(menu.submenu(), nullptr);
  EXPECT_EQ(session->dialogs().size(), 2u);  // the info bar and the submenu

  menu.leave();
  advance(0);
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_TRUE(session->dialogs().size() == 1u);
}

}  // namespace
