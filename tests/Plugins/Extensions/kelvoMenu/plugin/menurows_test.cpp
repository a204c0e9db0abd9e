// The home menu's submenu: row layout, window geometry, filtering of items, the host's main-menu
// plug-ins, and a home menu driven by keys on the manual clock (pop-up after the delays, moving
// through the rows, OK reaching the actions engine, plug-ins started by name).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/plugin/menurows.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/screens/channelselection.hpp"
#include "e2/screens/infobar.hpp"
#include "pluginbox.hpp"

namespace {

namespace py = pybind11;
namespace plugin = kelvo::plugin;

// ---- plain computation -------------------------------------------------------------------

class Desktop : public ::testing::Test {
 protected:
  void TearDown() override { e2::skin::setDesktopSize({1280, 720}); }
};

TEST_F(Desktop, SubmenuRowLayout) {
  struct Case {
    int width;
    bool icon;
    e2::eRect title, info;
    long long iconX, iconY, rowHeight;
  };
  for (const auto& c : std::vector<Case>{
           {1280, true, {{40, 1}, {1000, 30}}, {{42, 23}, {760, 25}}, 5, 7, 50},
           {1280, false, {{15, 1}, {1000, 30}}, {{17, 23}, {760, 25}}, 5, 7, 50},
           {1920, true, {{60, 2}, {1000, 45}}, {{63, 34}, {760, 38}}, 8, 10, 75},
           {1920, false, {{22, 2}, {1000, 45}}, {{25, 34}, {760, 38}}, 8, 10, 75},
       }) {
    e2::skin::setDesktopSize({c.width, c.width == 1920 ? 1080 : 720});
    const auto at = plugin::subRowLayout(c.icon);
    EXPECT_EQ(at.title, c.title) << c.width << c.icon;
    EXPECT_EQ(at.info, c.info) << c.width << c.icon;
    EXPECT_EQ(at.iconX, c.iconX);
    EXPECT_EQ(at.iconY, c.iconY);
    EXPECT_EQ(plugin::subRowHeight(), c.rowHeight);
  }
}

TEST_F(Desktop, SubmenuWindowX) {
  struct Case {
    int width;
    long long iconX, x;
  };
  for (const auto& c : std::vector<Case>{{1280, 1000, 840}, {1280, 200, 180}, {1280, 860, 840}, {1280, 861, 840},
                                         {1920, 1500, 1470}, {1920, 1700, 1480}, {1920, 300, 270}}) {
    e2::skin::setDesktopSize({c.width, c.width == 1920 ? 1080 : 720});
    EXPECT_EQ(plugin::submenuX(c.iconX), c.x) << c.width << " " << c.iconX;
  }
}

e2::eRect rect(long long x, long long y, long long w, long long h) {
  return {{static_cast<int>(x), static_cast<int>(y)}, {static_cast<int>(w), static_cast<int>(h)}};
}

TEST_F(Desktop, SubmenuWindowGeometry) {
  // At 1280x720: anchor 600, strips of 10, no border, 440 wide.
  plugin::SubmenuFrame sd{10, 10, 10, 0, 0, 440, 600};
  struct Case {
    long long rows, height, windowY, listaH;
  };
  for (const auto& c : std::vector<Case>{
           {0, 20, 580, 0},       // the frame alone
           {1, 70, 530, 50},      // one row of 50
           {10, 520, 80, 500},    // up to y 80
           {11, 545, 55, 525},    // 600 - 570 < 65: limited, the top strip reaching into the band
           {12, 545, 55, 525},
           {40, 545, 55, 525},
       }) {
    const auto at = plugin::submenuLayout(c.rows, 840, sd);
    EXPECT_EQ(at.height, c.height) << c.rows;
    EXPECT_EQ(at.windowY, c.windowY) << c.rows;
    EXPECT_EQ(at.windowX, 840);
    EXPECT_EQ(at.listBox, rect(10, 10, 420, c.listaH)) << c.rows;
    EXPECT_EQ(at.bottom, rect(0, c.height - 10, 440, 10));
    EXPECT_EQ(at.right, rect(430, 10, 10, c.height - 20));
    EXPECT_EQ(at.background, rect(10, 10, 420, c.height - 20));
  }
  // A title band lowers the window by its height; a border widens it and insets the list.
  plugin::SubmenuFrame banded = sd;
  banded.titleHeight = 2;
  banded.innerBorder = 3;
  auto at = plugin::submenuLayout(1, 0, banded);
  EXPECT_EQ(at.height, 76);
  EXPECT_EQ(at.width, 446);
  EXPECT_EQ(at.windowY, 526);
  EXPECT_EQ(at.listBox, rect(13, 13, 420, 50));

  // At 1920x1080 everything counts in screen pixels: rows of 75, strips as the HD skin has them,
  // and the window stops 98 pixels below the top (the top strip reaching into that band).
  e2::skin::setDesktopSize({1920, 1080});
  plugin::SubmenuFrame hd{15, 15, 15, 0, 0, 440, 900};
  for (const auto& c : std::vector<Case>{
           {1, 105, 795, 75},
           {10, 780, 120, 750},   // the list exactly ten rows high
           {12, 817, 83, 787},    // limited: 900 - 98 + 15
           {30, 817, 83, 787},
       }) {
    const auto hdAt = plugin::submenuLayout(c.rows, 1480, hd);
    EXPECT_EQ(hdAt.height, c.height) << c.rows;
    EXPECT_EQ(hdAt.windowY, c.windowY) << c.rows;
    EXPECT_EQ(hdAt.listBox.size.h, c.listaH) << c.rows;
  }

  // An anchor that could not be read (0), or one so high that the limit leaves nothing: no
  // negative size, and never above the screen.
  e2::skin::setDesktopSize({1280, 720});
  for (long long anchor : {0LL, 30LL, 70LL}) {
    plugin::SubmenuFrame high = sd;
    high.skinY = anchor;
    const auto h = plugin::submenuLayout(3, 100, high);
    EXPECT_GE(h.height, 0) << anchor;
    EXPECT_GE(h.windowY, 0) << anchor;
    for (const auto& part : {h.listBox, h.top, h.bottom, h.left, h.right, h.background}) {
      EXPECT_GE(part.size.w, 0) << anchor;
      EXPECT_GE(part.size.h, 0) << anchor;
    }
  }
}

TEST(MenuRows, RowMovesWrapAround) {
  struct Case {
    long long index, count;
    std::optional<long long> up, down;
  };
  for (const auto& c : std::vector<Case>{{0, 3, 2, 1}, {1, 3, 0, 2}, {2, 3, 1, 0}, {0, 1, 0, 0},
                                         {0, 0, std::nullopt, std::nullopt}}) {
    EXPECT_EQ(plugin::rowUp(c.index, c.count), c.up) << c.index << "/" << c.count;
    EXPECT_EQ(plugin::rowDown(c.index, c.count), c.down) << c.index << "/" << c.count;
  }
  EXPECT_EQ(plugin::lastRow(4), 3);
  EXPECT_EQ(plugin::lastRow(0), std::nullopt);
}

TEST(MenuRows, ColoursAndShortNames) {
  EXPECT_EQ(plugin::skinColour("#ff0000"), 0x00FF0000u);
  EXPECT_EQ(plugin::skinColour("#80ff0000"), 0x80FF0000u);
  EXPECT_EQ(plugin::skinColour(""), std::nullopt);
  EXPECT_EQ(plugin::skinColour(std::nullopt), std::nullopt);
  EXPECT_EQ(plugin::skinColour("not a colour"), std::nullopt);
  EXPECT_EQ(plugin::skinColour("#zzzzzz"), std::nullopt);

  EXPECT_EQ(plugin::shortServiceName("123456789012345678"), "123456789012345678");
  EXPECT_EQ(plugin::shortServiceName("1234567890123456789"), "1234567890123456...");
  EXPECT_EQ(plugin::shortServiceName("ñññññññññññññññññññ"), "ññññññññññññññññ...");
}

plugin::SubItemHost fakeHost(std::string mode, std::string skin, std::vector<int> browserOn, bool kodi,
                             bool browserPresent = true) {
  return {[mode] { return mode; },
          [skin] { return skin; },
          [browserOn, browserPresent](int n) {
            if (!browserPresent) throw std::runtime_error("no browser settings");
            return std::find(browserOn.begin(), browserOn.end(), n) != browserOn.end();
          },
          [kodi](const std::string& name) { return kodi && name == "KodiLite"; },
          [](const std::string& t) { return "<" + t + ">"; }};
}

std::vector<std::string> values(const std::vector<plugin::SubItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.value);
  return out;
}

TEST(MenuRows, SubmenuItemsAreFiltered) {
  EXPECT_EQ(plugin::splitSubmenuCode("A;B"), std::nullopt);
  EXPECT_EQ(plugin::splitSubmenuCode("A#x#a"), std::nullopt);
  ASSERT_TRUE(plugin::splitSubmenuCode("A;B;C#x#a;b;c#x#10;43;24#x#ignored"));

  const auto code = *plugin::splitSubmenuCode("A;B;C#x#a;b;c#x#10;43;24");
  EXPECT_EQ(plugin::submenuItems(code, fakeHost("tv", "/usr/share/enigma2/kelvoHD/", {}, false)),
            (std::vector<plugin::SubItem>{{"<A>", "10", "<a>"}}));
  EXPECT_EQ(values(plugin::submenuItems(code, fakeHost("tv", "/usr/share/enigma2/BlackVYX/", {1}, false))),
            (std::vector<std::string>{"10", "43", "24"}));
  EXPECT_EQ(values(plugin::submenuItems(code, fakeHost("tv", "/usr/share/enigma2/BlackVYX", {1}, false))),
            (std::vector<std::string>{"10", "24"}));  // the folder is compared whole

  // Fewer help texts or values than texts: those items go.
  EXPECT_EQ(values(plugin::submenuItems(*plugin::splitSubmenuCode("A;B;C#x#a;b#x#1;2;3"), fakeHost("tv", "", {}, false))),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(values(plugin::submenuItems(*plugin::splitSubmenuCode("A;B;C#x#a;b;c#x#1;2"), fakeHost("tv", "", {}, false))),
            (std::vector<std::string>{"1", "2"}));

  // Radio mode replaces "7", even without a help text of its own.
  const auto seven = *plugin::splitSubmenuCode("X;Radio#x#x#x#1;7");
  EXPECT_EQ(plugin::submenuItems(seven, fakeHost("radio", "", {}, false)),
            (std::vector<plugin::SubItem>{{"<X>", "1", "<x>"}, {"<View Tv>", "1", "<Toggle to tv view>"}}));
  EXPECT_EQ(values(plugin::submenuItems(seven, fakeHost("tv", "", {}, false))), (std::vector<std::string>{"1"}));

  // The browser's items follow their settings (27 with 5, 28 with 4); no settings, no items.
  const auto browser = *plugin::splitSubmenuCode("a;b;c;d;e;f;k#x#a;b;c;d;e;f;k#x#24;25;26;27;28;29;73");
  EXPECT_EQ(values(plugin::submenuItems(browser, fakeHost("tv", "", {5}, false))), (std::vector<std::string>{"27"}));
  EXPECT_EQ(values(plugin::submenuItems(browser, fakeHost("tv", "", {4}, true))),
            (std::vector<std::string>{"28", "73"}));
  EXPECT_EQ(values(plugin::submenuItems(browser, fakeHost("tv", "", {0, 1, 2, 3}, false))),
            (std::vector<std::string>{"24", "25", "26", "29"}));
  // Without the browser's settings (every box without the browser) its items go without a
  // message: a debug line of the log at most.
  std::vector<std::pair<e2::log::Level, std::string>> logged;
  auto previous = e2::log::setSink([&](e2::log::Level level, std::string_view l) { logged.emplace_back(level, l); });
  const auto withoutBrowser = plugin::submenuItems(browser, fakeHost("tv", "", {}, true, false));
  e2::log::setSink(std::move(previous));
  EXPECT_EQ(values(withoutBrowser), (std::vector<std::string>{"73"}));
  ASSERT_FALSE(logged.empty());
  for (const auto& [level, line] : logged) EXPECT_EQ(level, e2::log::Level::Debug) << line;
  EXPECT_NE(logged.front().second.find("no browser settings"), std::string::npos) << logged.front().second;
}

TEST(MenuRows, MainMenuPluginsOrder) {
  using P = plugin::MenuPlugin;
  // Weights 10, none and 60; the suite's own, "information" and the movie center left out; a
  // later entry of an id replaces the earlier one, even when it is itself left out.
  std::vector<P> entries{
      {"a", "A", 10},       {"b", "B", std::nullopt}, {"c", "C", 60},
      {"kelvoTeamMenu", "K", 1}, {"information", "I", 1}, {"emc", "Enhanced Movie Center", 1},
      {"d", "D old", 5},    {"d", "D new", 55},        {"e", "E", 0},
      {"f", "F", std::nullopt}, {"f", "Enhanced Movie Center x", 1},
  };
  EXPECT_EQ(plugin::mainMenuPlugins(entries), (std::vector<std::size_t>{0, 1, 8, 7, 2}));
  EXPECT_TRUE(plugin::mainMenuPlugins({}).empty());
}

// ---- the home menu with keys -------------------------------------------------------------

// The home menu over entries of the test's own, written to the menu file.
constexpr const char* kHome = R"(
import builtins
from Plugins.Extensions.kelvoMenu import plugin

def record(s, v, sv):
    builtins.answers.append((v, s is sv, s.SUBMENUdialog is None))

def home():
    return session.dialog_stack[-1][0] if type(session.current_dialog).__name__ != 'kelvoTeamMenu' \
        else session.current_dialog

def sub():
    return home().SUBMENUdialog

def rows():
    d = sub()
    return None if d is None else [r[0] for r in d["lista"].list]

def selected():
    return sub()["lista"].getSelectionIndex()

from Tools import Notifications

def popups():
    return [(n[2][0], n[3]['type'], n[3]['timeout'], n[4]) for n in Notifications.notifications]

SETUP = ["Setup", "Settings", -1, "System;Parental control;Standby#x#Receiver;Protection;Sleep#x#10;12;13", 1]
)";

class HomeMenuTest : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    e2::skin::setDesktopSize(desktop());
    py::module_::import("Plugins.Extensions.kelvoMenu.plugin");
  }
  virtual e2::eSize desktop() const { return {1280, 720}; }
  void TearDown() override {
    e2::skin::setDesktopSize({1280, 720});
    e2::skin::setWindowAnimation(0);
    SessionTest::TearDown();
  }
  std::string prelude() const override { return kHome; }
  void openHome(const std::string& entries) {
    run("plugin.guardaxml(" + entries + ")\nsession.open(plugin.kelvoTeamMenu)");
  }
  std::string title() { return eval("home().getTitle()"); }
  void animationsInstalled(const std::string& value) {
    writeBoxFile("/usr/lib/enigma2/python/Plugins/SystemPlugins/AnimationSetup/plugin.py", "");
    run("from Components.config import config, ConfigSelection\n"
        "config.misc.window_animation_default = ConfigSelection(default='" + value +
        "', choices=['0', '2', '6'])\n");
  }
};

TEST_F(HomeMenuTest, PopUpAfterTheDelaysWithoutWindowAnimations) {
  openHome("[SETUP, ['Films', 'f', 3, '', 1], ['Tools', 't', -1, 'A;B#x#a;b#x#20;21', 1]]");
  EXPECT_EQ(eval("plugin.setAnim_cur"), "0");  // no animation plug-in: known from now on
  EXPECT_EQ(title(), "'Setup - Menu'");
  advance(149);
  EXPECT_EQ(eval("rows()"), "None");
  advance(1);
  ASSERT_EQ(eval("rows()"), "['10', '12', '13']");
  EXPECT_EQ(eval("(selected(), home().activadalista, sub().getTitle(), sub().filas)"),
            "(2, True, 'Setup', 3)");
  // The window is shown over the menu, above the focused icon (slot 2 at x 235).
  const std::string stack = e2::renderStack(*session);
  EXPECT_NE(stack.find("kvoSubMenu [kvoSubMenu] \"Setup\""), std::string::npos) << stack;
  EXPECT_NE(stack.find("> Standby | Sleep | [ico13.png]"), std::string::npos) << stack;
  EXPECT_EQ(eval("(sub().instance.position().x(), sub().instance.position().y(), sub().instance.size().height())"),
            "(215, 290, 170)");

  // RIGHT onto an entry without submenu closes it and nothing follows; RIGHT onto the next
  // submenu entry pops that one up after the move delay.
  press("KEY_RIGHT");
  EXPECT_EQ(eval("(rows(), home().activadalista)"), "(None, False)");
  EXPECT_EQ(title(), "'Films - Menu'");
  advance(1000);
  EXPECT_EQ(eval("rows()"), "None");
  press("KEY_RIGHT");
  advance(99);
  EXPECT_EQ(eval("rows()"), "None");
  advance(1);
  EXPECT_EQ(eval("rows()"), "['20', '21']");
  EXPECT_EQ(e2::skin::windowAnimation(), 0);

  // A move away cancels a pending pop-up.
  press("KEY_LEFT KEY_LEFT");  // Tools -> Films -> Setup: pending
  press("KEY_RIGHT");          // onto Films: cancelled
  advance(1000);
  EXPECT_EQ(eval("rows()"), "None");
}

TEST_F(HomeMenuTest, PopUpAfterTheDelaysWithWindowAnimations) {
  animationsInstalled("6");
  e2::skin::setWindowAnimation(6);
  openHome("[SETUP]");
  advance(499);
  EXPECT_EQ(eval("rows()"), "None");
  advance(1);
  EXPECT_EQ(eval("rows()"), "['10', '12', '13']");
  EXPECT_EQ(e2::skin::windowAnimation(), 0);  // the pop-up opens without animation
  EXPECT_EQ(eval("plugin.setAnim_cur"), "True");

  // The single entry: LEFT closes and the focus wraps onto it; it pops up again 200 ms later.
  press("KEY_LEFT");
  EXPECT_EQ(eval("rows()"), "None");
  advance(199);
  EXPECT_EQ(eval("rows()"), "None");
  advance(1);
  EXPECT_EQ(eval("rows()"), "['10', '12', '13']");

  // Another screen over the menu hides it: the configured animation is back.
  run("from Screens.MessageBox import MessageBox\nsession.open(MessageBox, 'x', MessageBox.TYPE_INFO)");
  EXPECT_EQ(e2::skin::windowAnimation(), 6);

  // Switched off in the setting: neither helper touches the host.
  run("from Components.config import config\nconfig.misc.window_animation_default.value = '0'\n"
      "builtins.result = (plugin.hayanimaciones(), plugin.estableceAnim(0), plugin.estableceAnim(), plugin.setAnim_cur)");
  EXPECT_EQ(eval("builtins.result"), "(False, False, False, True)");
  EXPECT_EQ(e2::skin::windowAnimation(), 6);
}

TEST_F(HomeMenuTest, AnimationFacilityMissing) {
  // The plug-in is there but the setting is not: the first call finds out, later ones answer at once.
  writeBoxFile("/usr/lib/enigma2/python/Plugins/SystemPlugins/AnimationSetup/plugin.py", "");
  EXPECT_EQ(eval("(plugin.estableceAnim(), plugin.setAnim_cur)"), "(False, 0)");
  animationsInstalled("2");
  EXPECT_EQ(eval("(plugin.hayanimaciones(), plugin.estableceAnim())"), "(False, False)");
  EXPECT_EQ(e2::skin::windowAnimation(), 0);
}

TEST_F(HomeMenuTest, RowsWrapAroundAndTitleFollows) {
  openHome("[SETUP]");
  press("KEY_UP KEY_DOWN");  // nothing open: the strip's own keys, the pop-up still pending
  EXPECT_EQ(eval("rows()"), "None");
  advance(150);
  ASSERT_EQ(eval("selected()"), "2");
  struct Step {
    const char* key;
    const char* index;
    const char* title;
  };
  for (const auto& s : std::vector<Step>{{"KEY_DOWN", "0", "'System - Setup'"},
                                         {"KEY_UP", "2", "'Standby - Setup'"},
                                         {"KEY_UP", "1", "'Parental control - Setup'"},
                                         {"KEY_UP", "0", "'System - Setup'"},
                                         {"KEY_UP", "2", "'Standby - Setup'"},
                                         {"KEY_DOWN", "0", "'System - Setup'"},
                                         {"KEY_DOWN", "1", "'Parental control - Setup'"}}) {
    press(s.key);
    EXPECT_EQ(eval("selected()"), s.index) << s.key;
    EXPECT_EQ(title(), s.title) << s.key;
  }
  // OK runs the selected row; afterwards the title is the entry's again.
  run("plugin.newrunVyxActions = record");
  press("KEY_OK");
  EXPECT_EQ(answers(), "[('12', True, True)]");
  EXPECT_EQ(eval("(rows(), home().activadalista)"), "(None, False)");
  EXPECT_EQ(title(), "'Setup - Menu'");
}

TEST_F(HomeMenuTest, OkOpensAtOnceAndRunsRows) {
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/Kodi/plugin.py", "");  // the store keeps 44 then
  run("plugin.newrunVyxActions = record");
  openHome("[['Tools', 't', -1, 'Nothing;Films#x#n;f#x#NA;30', 1], ['Films', 'f', 44, '', 1], ['Main', 'm', 3, '', 1],"
           " ['Other', 'o', 7, '', 1]]");
  press("KEY_OK");  // while pending: opens at once, with the last row selected
  EXPECT_EQ(eval("(rows(), selected())"), "(['NA', '30'], 1)");
  advance(1000);  // the stopped timer opens nothing more
  EXPECT_EQ(session->dialogs().size(), 1u);
  press("KEY_UP KEY_OK");  // "NA" goes to the engine like any value
  EXPECT_EQ(answers(), "[('NA', True, True)]");
  EXPECT_EQ(eval("rows()"), "None");

  // OK on the strip: 44 and 3 go to the engine as numbers; 3 stops the inactivity timer first.
  press("KEY_RIGHT KEY_OK KEY_RIGHT");
  run("home().TimerClose.start(1000, True)");
  press("KEY_OK");
  EXPECT_EQ(answers(), "[('NA', True, True), (44, True, True), (3, True, True)]");
  advance(200000);
  EXPECT_EQ(current(), "kelvoTeamMenu");  // 3 left the inactivity timer stopped
  press("KEY_RIGHT KEY_OK");     // any other code: nothing
  EXPECT_EQ(answers(), "[('NA', True, True), (44, True, True), (3, True, True)]");
  press("KEY_RIGHT KEY_OK");  // the submenu again, then OK on its last row
  press("KEY_OK");
  EXPECT_EQ(answers(), "[('NA', True, True), (44, True, True), (3, True, True), ('30', True, True)]");
}

// An entry whose items are all filtered out (here the browser's, without its settings) still
// opens its window, with no row; moving does nothing, OK runs nothing and closes it.
TEST_F(HomeMenuTest, EveryItemFilteredOutOpensAnEmptyWindow) {
  run("plugin.newrunVyxActions = record");
  openHome("[['Web', 'w', -1, 'Browser;Other#x#b;o#x#24;25', 1]]");
  press("KEY_OK");
  ASSERT_EQ(eval("rows()"), "[]");
  EXPECT_EQ(eval("(sub().filas, sub().getTitle(), home().activadalista)"), "(0, 'Web', True)");
  press("KEY_DOWN KEY_UP");
  EXPECT_EQ(eval("rows()"), "[]");
  press("KEY_OK");
  EXPECT_EQ(answers(), "[]");
  EXPECT_EQ(eval("(rows(), home().activadalista)"), "(None, False)");
  EXPECT_EQ(title(), "'Web - Menu'");
}

TEST_F(HomeMenuTest, SubmenuShownWithAnInactiveList) {
  run("plugin.newrunVyxActions = record");
  openHome("[SETUP]");
  run("h = home()\nh.timerMenu.stop()\nh.activadalista = False\nh.runMenu()");
  EXPECT_EQ(eval("rows()"), "['10', '12', '13']");
  std::string stack = e2::renderStack(*session);
  EXPECT_EQ(stack.find("> "), std::string::npos) << stack;  // no highlight
  // Another run of the entry while it is open opens no second window; it only restarts the
  // inactivity timer.
  run("h = home()\nh.TimerClose.stop()\nh.runMenu()");
  EXPECT_EQ(session->dialogs().size(), 1u);
  EXPECT_EQ(eval("home().TimerClose.isActive()"), "True");
  press("KEY_DOWN");  // the first row, highlighted now
  EXPECT_EQ(eval("(selected(), home().activadalista)"), "(0, True)");
  EXPECT_EQ(title(), "'System - Setup'");

  // OK on an inactive list runs its last row.
  run("h = home()\nh.cierraSub()\nh.activadalista = False\nh.runMenu()");
  press("KEY_OK");
  EXPECT_EQ(answers(), "[('13', True, True)]");
  EXPECT_EQ(eval("rows()"), "None");
}

// The list mode is the host's own setting, which follows the channel list's switch to radio.
TEST_F(HomeMenuTest, ItemsFollowTheBoxSkinAndListMode) {
  const std::string entry = "[['Tools', 't', -1, 'Skin;Radio;Kodi#x#s;r;k#x#43;7;73', 1]]";
  e2::Navigation::defineSettings();
  startInfoBar();
  openHome(entry);
  advance(150);
  EXPECT_EQ(eval("rows()"), "['7']");  // kelvoHD offers no "43"; no KodiLite
  run("home().exit()");
  advance(0);

  std::filesystem::create_directories(box("/usr/share/enigma2/BlackVYX"));
  e2::setCurrentSkin("BlackVYX/skin.xml");
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/KodiLite/plugin.py", "");
  e2::InfoBar::instance()->channelSelection()->channels().setMode(true);
  openHome(entry);
  advance(150);
  EXPECT_EQ(eval("[(r[0], r[1][7], r[2][7]) for r in sub()['lista'].list]"),
            "[('43', 'Skin', 's'), ('1', 'View Tv', 'Toggle to tv view'), ('73', 'Kodi', 'k')]");
  e2::setCurrentSkin("kelvoHD/skin.xml");
}

TEST_F(HomeMenuTest, RowsReachTheRealActionsEngine) {
  startInfoBar();
  openHome("[SETUP]");
  advance(150);
  press("KEY_OK");  // the last row, "13": the shipped actions file opens the host's standby
  EXPECT_EQ(current(), "Standby");
  EXPECT_EQ(eval("session.dialog_stack[-1][0].SUBMENUdialog"), "None");
}

TEST_F(HomeMenuTest, RowIconsAndColours) {
  openHome("[['Tools', 't', -1, 'A;B;C#x#a;b;c#x#12;99;7x', 1]]");
  advance(150);
  // ico12.png for 12; icon.png for values without an icon; the info line in the skin's colour.
  EXPECT_EQ(eval("[(r[3][5] if len(r) > 3 else None) for r in sub()['lista'].list]"),
            "[<gPixmapPtr " + (root() / "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/iconosMenus/ico12.png").string() +
                ">, <gPixmapPtr " + (root() / "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/iconosMenus/icon.png").string() +
                ">, <gPixmapPtr " + (root() / "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/iconosMenus/icon.png").string() + ">]");
  EXPECT_EQ(eval("[r[2][8] for r in sub()['lista'].list]"), "[10528948, 10528948, 10528948]");
  EXPECT_EQ(eval("sub()['lista'].list[0][1][1:5]"), "(40, 1, 1000, 30)");

  // Without any icon file the texts move left and no picture is drawn.
  run("import os, glob\nfor f in glob.glob(plugin.rutaimagen.replace('/usr', '" + root().string() + "/usr') + '*'):\n"
      "    os.remove(f)\n");
  EXPECT_EQ(eval("[len(r) for r in plugin.IniciaSelListEntrySub('T', 'i', '12', '12', 25, 25, None)[1:]]"), "[14, 14]");
  EXPECT_EQ(eval("plugin.IniciaSelListEntrySub('T', 'i', '12', '12', 25, 25, '#zz')[1][1:3]"), "(15, 1)");
  EXPECT_EQ(eval("plugin.IniciaSelListEntrySub('T', 'i', '12', '12', 25, 25, 'bad colour')[2][8]"), "None");

  // getColorSkin: a "default" pair is passed over.
  run("class S:\n    skinAttributes = [('colorInfo', 'default'), ('x', '1'), ('colorInfo', '#00ff0000')]\n"
      "builtins.result = (home().getColorSkin(S(), 'colorInfo', None),"
      " home().getColorSkin(S(), 'nope', 'dflt'))");
  EXPECT_EQ(eval("builtins.result"), "('#00ff0000', 'dflt')");
}

TEST_F(HomeMenuTest, WideListRows) {
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/iconosMenus/ico5.png", "x");
  EXPECT_EQ(eval("[e[:5] for e in plugin.IniciaSelListEntry('1234567890123456789', 'Event', -5)[1:]]"),
            "[(4, 7, 8, 28, 28), (0, 35, 6, 236, 24), (0, 8, 33, 236, 48)]");
  EXPECT_EQ(eval("plugin.IniciaSelListEntry('1234567890123456789', 'Event', -5)[0]"), "'1234567890123456789'");
  EXPECT_EQ(eval("plugin.IniciaSelListEntry('1234567890123456789', 'Event', -5)[2][7]"), "'1234567890123456...'");
  EXPECT_EQ(eval("plugin.IniciaSelListEntry('Short', 'Event', 3)[1][1:3] + (plugin.IniciaSelListEntry('S', 'E')[2][8],)"),
            "(4, 6, 10066329)");
  EXPECT_EQ(eval("[(type(l).__name__, l.enableWrapAround) for l in (plugin.IniciaSelList([]), "
                 "plugin.IniciaSelListSub([], True))]"),
            "[('IniciaSelList', False), ('IniciaSelListSub', True)]");
}

TEST_F(HomeMenuTest, RowsAreTheFrameworksEntryTuples) {
  // Both row builders give exactly the tuples the framework's entry functions make (the wide
  // row's icon as the short picture entry); pictures compare by their files.
  const std::string icons = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/iconosMenus/";
  writeBoxFile(icons + "ico5.png", "x");
  run("from Components.MultiContent import MultiContentEntryText as T, MultiContentEntryPixmapAlphaBlend as P\n"
      "from enigma import BT_SCALE, BT_KEEP_ASPECT_RATIO\n"
      "def plain(row):\n"
      "    pic = lambda f: ('pixmap', f.path) if type(f).__name__ == 'gPixmapPtr' else f\n"
      "    return [tuple(pic(f) for f in e) if isinstance(e, tuple) else e for e in row]\n"
      "ico = lambda n: ('pixmap', '" + box(icons).string() + "' + n)\n"
      "got = plain(plugin.IniciaSelListEntrySub('Title', 'Info', 'v', '12', 25, 30, '#ff0000'))\n"
      "want = ['v', T(pos=(40, 1), size=(1000, 30), font=0, flags=0, text='Title', color=None),\n"
      "        T(pos=(42, 23), size=(760, 25), font=1, flags=0, text='Info', color=0xff0000),\n"
      "        P(pos=(5, 7), size=(25, 30), png=ico('ico12.png'), flags=BT_SCALE | BT_KEEP_ASPECT_RATIO)]\n"
      "assert got == want, got\n"
      "got = plain(plugin.IniciaSelListEntry('Name', 'Event', 5))\n"
      "want = ['Name', (4, 7, 8, 28, 28, ico('ico5.png')), T(pos=(35, 6), size=(236, 24), font=0, text='Name'),\n"
      "        T(pos=(8, 33), size=(236, 48), font=1, text='Event', color=0x999999)]\n"
      "assert got == want, got\n");
}

TEST_F(HomeMenuTest, MainMenuPluginRows) {
  run(R"(
from Plugins.Plugin import PluginDescriptor
def started(name):
    def start(session, **kwargs):
        builtins.answers.append((name, session is builtins.session))
        return 'ignored'
    return start
def menu(menuid, **kwargs):
    if menuid != 'mainmenu':
        return []
    return [('Ten', started('ten'), 'ten', 10), ('None', started('none'), 'none', None),
            ('Sixty', started('sixty'), 'sixty', 60), ('Odd', started('odd'), 'odd', 'heavy'),
            ('Mine', started('mine'), 'kelvoTeamMenu', 1), ('Info', started('info'), 'information', 1),
            ('Old', started('old'), 'dup', 5), ('New', started('new'), 'dup', 70)]
plugin.plugins.addPlugin(PluginDescriptor(name='MainEntries', where=PluginDescriptor.WHERE_MENU, fnc=menu))
)");
  openHome("[['System', 's', -22, 'Own#x#own help#x#10', 1]]");
  advance(150);
  EXPECT_EQ(eval("rows()"), "['99_0', '99_1', '99_2', '99_3', '99_4', '10']");
  EXPECT_EQ(eval("[(e[0], e[2], e[3]) for e in home().listapluginsmenu]"),
            "[('Ten', 'ten', 10), ('None', 'none', 50), ('Odd', 'odd', 'heavy'), ('Sixty', 'sixty', 60), "
            "('New', 'dup', 70)]");
  EXPECT_EQ(eval("sub()['lista'].list[1][2][7]"), "'Plugin for system main menu'");
  press("KEY_UP KEY_UP KEY_UP KEY_UP KEY_OK");  // the row "99_1": the plug-in without a weight
  EXPECT_EQ(answers(), "[('none', True)]");
  EXPECT_EQ(eval("rows()"), "None");

  // boundFunction2 calls with its arguments and gives None.
  run("f = plugin.boundFunction2(lambda a, b: builtins.answers.append((a, b)) or 5, 1, 2)\n"
      "builtins.answers.append(f())");
  EXPECT_EQ(answers(), "[('none', True), (1, 2), None]");
}

TEST_F(HomeMenuTest, PluginsStartedByName) {
  run(R"(
from Plugins.Plugin import PluginDescriptor
def start(tag):
    def fn(session, **kwargs):
        builtins.answers.append((tag, session is builtins.session))
    return fn
def broken(session, **kwargs):
    raise RuntimeError('broken plug-in')
for name, where, fn in [('Radio', PluginDescriptor.WHERE_PLUGINMENU, start('menu')),
                        ('Radio', PluginDescriptor.WHERE_EXTENSIONSMENU, start('extensions')),
                        ('Broken', PluginDescriptor.WHERE_EXTENSIONSMENU, broken)]:
    plugin.plugins.addPlugin(PluginDescriptor(name=name, where=where, fnc=fn))
)");
  openHome("[['Radio', 'r', 0, 'Radio', 1], ['Nothing', 'n', 0, '', 1], ['Unknown', 'u', 0, 'Nobody', 1],"
           " ['Guide', 'g', 0, 'Cool TV Guide', 1], ['Broken', 'b', 0, 'Broken', 1]]");
  press("KEY_OK");  // started once, from the first descriptor
  EXPECT_EQ(answers(), "[('menu', True)]");
  press("KEY_RIGHT KEY_OK KEY_RIGHT KEY_OK");  // empty name, unknown name: nothing at all
  EXPECT_EQ(answers(), "[('menu', True)]");
  EXPECT_EQ(eval("popups()"), "[]");
  press("KEY_RIGHT KEY_OK");  // the guide is not installed
  EXPECT_EQ(eval("popups()"), "[('Error in Plugin or not exist (Cool TV Guide).', 3, 20, 'HomeMenu')]");
  EXPECT_EQ(current(), "kelvoTeamMenu");
  press("KEY_RIGHT KEY_OK");  // a plug-in that fails: the same pop-up, one at a time
  EXPECT_EQ(eval("popups()"), "[('Error in Plugin or not exist (Broken).', 3, 20, 'HomeMenu')]");

  // ejecutaPlugin: the same look-up, silent.
  run("Notifications.notifications[:] = []\nh = home()\n"
      "h.ejecutaPlugin('Radio')\nh.ejecutaPlugin('Broken')\nh.ejecutaPlugin('Cool TV Guide')\n"
      "builtins.answers.append(h.mostrarExtensiones(1, 2))");
  EXPECT_EQ(answers(), "[('menu', True), ('menu', True), False]");
  EXPECT_EQ(eval("popups()"), "[]");

  // With a Spanish box the name passes through the catalogue first.
  e2::i18n::setLanguage("es_ES");
  run("home().runPlugin('Cool TV Guide')");
  EXPECT_EQ(eval("popups()[0][0]"), "'Error en el plugin o no existe (Cool TV Guide).'");
  e2::i18n::setLanguage("en_GB");
}

TEST_F(HomeMenuTest, NothingLeavesTheMenuStuck) {
  run("plugin.newrunVyxActions = record");
  // A submenu entry whose code string is not three lists, one whose items are all filtered out,
  // and a good one after them.
  openHome("[['Broken', 'b', -5, 'just text', 1], ['Empty', 'e', -1, 'A#x#a#x#43', 1], SETUP]");
  advance(1000);
  EXPECT_EQ(eval("rows()"), "None");
  press("KEY_OK KEY_RIGHT");
  advance(1000);
  press("KEY_OK");
  EXPECT_EQ(eval("rows()"), "None");
  press("KEY_RIGHT");
  advance(100);
  EXPECT_EQ(eval("rows()"), "['10', '12', '13']");

  // An open submenu whose rows went: OK closes it and runs nothing.
  run("sub()['lista'].setList([])");
  press("KEY_UP KEY_DOWN KEY_OK");
  EXPECT_EQ(eval("rows()"), "None");
  EXPECT_EQ(answers(), "[]");

  // A window that fails to close: the error box, and the submenu counts as closed.
  press("KEY_OK");
  run("class Failing:\n    def stop(self):\n        raise RuntimeError('cannot stop')\n"
      "sub().TimerAnima = Failing()\nhome().cierraSub()");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("(session.current_dialog['text'].getText(), session.current_dialog.type)"), "('Error cannot stop', 1)");
  EXPECT_EQ(eval("session.dialog_stack[-1][0].SUBMENUdialog"), "None");
}

class HdHomeMenuTest : public HomeMenuTest {
 protected:
  e2::eSize desktop() const override { return {1920, 1080}; }
};

TEST_F(HdHomeMenuTest, SubmenuOnHdDesktop) {
  openHome("[['Long', 'l', -1, '" + [] {
    std::string t, h, v;
    for (int i = 0; i < 14; ++i) {
      const std::string n = std::to_string(i);
      t += (i ? ";" : "") + ("T" + n);
      h += (i ? ";" : "") + ("h" + n);
      v += (i ? ";" : "") + ("1" + n);
    }
    return t + "#x#" + h + "#x#" + v;
  }() + "', 1]]");
  advance(150);
  ASSERT_EQ(eval("len(rows())"), "14");
  // Rows of 75 in a window that stops below the screen's top band; the scrollbar is drawn.
  EXPECT_EQ(eval("(sub().instance.position().y(), sub().instance.size().height(), sub()['lista'].instance.size().height())"),
            "(83, 607, 577)");
  EXPECT_EQ(eval("sub()['lista'].list[0][1][1:5]"), "(60, 2, 1000, 45)");
  EXPECT_EQ(eval("(sub()['barrascroll_arr'].visible, sub()['barrascroll_abj'].visible)"), "(True, True)");
  EXPECT_EQ(eval("plugin.rutaimagen.endswith('/iconosMenusHD/')"), "True");
}

}  // namespace
