// The home-key switch: the chosen key opens the home menu from the info bar (or over the host's
// main menu, which it closes), and nothing elsewhere; enabling, disabling and a key-map file
// that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/plugin/homekey.hpp"
#include "Plugins/suite.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/keys.hpp"
#include "e2/gui/skin.hpp"
#include "pluginbox.hpp"

namespace {

namespace py = pybind11;
namespace plugin = kelvo::plugin;

// ---- the switch's decisions over a recording host ---------------------------------------

class RecordingHost : public plugin::HomeKeyHost {
 public:
  std::string key = "home";
  std::optional<std::string> readError;
  std::vector<std::string> calls;

  std::string mapkey() override { return key; }
  std::vector<std::pair<std::string, std::string>> keymappings() override {
    return {{"home", "H"}, {"stop", "S"}, {"help", "E"}, {"menu_long", "M"}, {"recordlist", "R"}, {"radio", "A"}};
  }
  std::optional<std::string> readKeymap(const std::string& path) override {
    calls.push_back("read " + path);
    return readError;
  }
  void removeKeymap(const std::string& path) override { calls.push_back("remove " + path); }
  void bindAction() override { calls.push_back("bind"); }
  void unbindAction() override { calls.push_back("unbind"); }
  void forget() override { calls.push_back("forget"); }
  void popup(const std::string& text) override { calls.push_back("popup " + text); }
  void keyPressed() override { calls.push_back("pressed"); }
  void openHomeMenu(e2::Session&) override { calls.push_back("open"); }
};

TEST(HomeKeySwitch, ChangingTheKeyMap) {
  const std::vector<std::string> unloadAll{"remove H", "remove S", "remove E", "remove M", "remove R", "remove A",
                                           "unbind"};
  {
    RecordingHost host;
    plugin::changeKeymap(host, "radio");
    auto want = unloadAll;
    want.insert(want.end(), {"read A", "bind"});
    EXPECT_EQ(host.calls, want);
  }
  {
    RecordingHost host;  // the setting, not the argument, switches the key off
    host.key = "none";
    plugin::changeKeymap(host, "home");
    EXPECT_TRUE(host.calls.empty());
  }
  for (const char* choice : {"tv", "none", ""}) {
    RecordingHost host;
    plugin::changeKeymap(host, choice);
    EXPECT_TRUE(host.calls.empty()) << choice;
  }
  {
    // A file that cannot be read leaves the switch off (everything unloaded, home_menu_sw
    // emptied), and the action entry is set after the pop-up all the same.
    RecordingHost host;
    host.readError = "keymap-home.xml: no such file";
    plugin::enableSwitch(host);
    auto want = unloadAll;
    want.push_back("read H");
    want.insert(want.end(), unloadAll.begin(), unloadAll.end());
    want.insert(want.end(), {"forget", "popup Changing keymap failed (keymap-home.xml: no such file).", "bind"});
    EXPECT_EQ(host.calls, want);
  }
  EXPECT_EQ(plugin::homeCheck(e2::python::Ref()), plugin::HomeCheck::Refuse);
  EXPECT_EQ(plugin::fillIn("a (%s) %s", "x"), "a (x) %s");
  EXPECT_EQ(plugin::fillIn("none", "x"), "none");
}

// ---- the switch in the plug-in module, driven by keys -----------------------------------

class HomeKeyTest : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    py::module_::import("Plugins.Extensions.kelvoMenu.plugin");
    run(R"(
# The global action map outlives an earlier test's session, whose end unbound every map.
globalActionMap.execEnd()
globalActionMap.execBegin()
)");
    startInfoBar();
  }
  std::string prelude() const override {
    return "import builtins\nfrom Plugins.Extensions.kelvoMenu import plugin\nfrom GlobalActions import globalActionMap\n";
  }
  void enable(const std::string& key) {
    run("plugin.config.plugins.kvoMenu.mapkey.value = '" + key + "'\n"
        "plugin.home_menu_sw = plugin.HomeMenuSw()\nplugin.home_menu_sw.enable()\n");
  }
  void pressLong(const std::string& key) {
    const int code = *e2::keyCode(key);
    for (int flag : {0, 3, 1}) {
      e2::ActionDispatcher::instance().keyPressed(code, flag);
      advance(0);
    }
  }
  // Every dialog, the current one last.
  std::string stack() {
    return eval("[type(d).__name__ for d, shown in session.dialog_stack] + [type(session.current_dialog).__name__]");
  }
};

TEST_F(HomeKeyTest, EachChosenKeyOpensTheHomeMenuFromTheInfoBar) {
  struct Case {
    const char* choice;
    const char* key;
    bool longPress;
  };
  for (auto c : std::vector<Case>{{"home", "KEY_HOME", false},
                                  {"stop", "KEY_STOP", true},
                                  {"help", "KEY_HELP", false},
                                  {"menu_long", "KEY_MENU", true},
                                  {"recordlist", "KEY_PVR", false},
                                  {"radio", "KEY_RADIO", false}}) {
    enable(c.choice);
    if (c.longPress) {
      press(c.key);  // a short press is not the home key
      EXPECT_NE(current(), "kelvoTeamMenu") << c.choice;
      if (current() != "InfoBar") run("session.current_dialog.close()");
      advance(0);
      pressLong(c.key);
    } else {
      press(c.key);
    }
    EXPECT_EQ(stack(), "['InfoBar', 'kelvoTeamMenu']") << c.choice;
    EXPECT_EQ(eval("plugin.home_pulsado"), "True");
    run("session.current_dialog.close()\nplugin.home_menu_sw.disable()");
    advance(0);
    EXPECT_EQ(current(), "InfoBar");
  }
}

TEST_F(HomeKeyTest, OnlyOverTheInfoBarOrTheMainMenu) {
  enable("home");
  EXPECT_EQ(eval("globalActionMap.actions['MostrarMenuHome'].__self__ is plugin.home_menu_sw"), "True");
  EXPECT_EQ(plugin::homeCheck(session->currentDialog()), plugin::HomeCheck::Open);
  // Over the host's main menu: the menu is closed and the home menu opens.
  press("KEY_MENU");
  EXPECT_EQ(current(), "MainMenu");
  EXPECT_EQ(plugin::homeCheck(session->currentDialog()), plugin::HomeCheck::CloseMainMenuFirst);
  press("KEY_HOME");
  EXPECT_EQ(stack(), "['InfoBar', 'kelvoTeamMenu']");
  // The same key closes the home menu again: its own key map takes the action first.
  press("KEY_HOME");
  EXPECT_EQ(current(), "InfoBar");
  // Over any other screen nothing opens.
  run("plugin.home_pulsado = None\nfrom Screens.MessageBox import MessageBox\n"
      "session.open(MessageBox, 'over', MessageBox.TYPE_INFO)");
  advance(0);
  EXPECT_EQ(plugin::homeCheck(session->currentDialog()), plugin::HomeCheck::Refuse);
  press("KEY_HOME");
  EXPECT_EQ(eval("plugin.home_pulsado"), "True");
  EXPECT_EQ(stack(), "['InfoBar', 'MessageBox']");
  // A home menu that fails to open leaves the key press without effect.
  run("session.current_dialog.close()\n"
      "def broken(session):\n    raise RuntimeError('no menu')\n"
      "plugin.kelvoTeamMenu = broken\n");
  advance(0);
  press("KEY_HOME");
  EXPECT_EQ(current(), "InfoBar");
}

TEST_F(HomeKeyTest, DisableAndChangeOfKey) {
  enable("home");
  run("plugin.home_menu_sw.change_keymap('radio')");
  press("KEY_HOME");
  EXPECT_EQ(current(), "InfoBar");  // the old key is unbound
  press("KEY_RADIO");
  EXPECT_EQ(current(), "kelvoTeamMenu");
  run("session.current_dialog.close()\nplugin.home_menu_sw.disable()");
  advance(0);
  EXPECT_EQ(eval("(plugin.home_menu_sw, 'MostrarMenuHome' in globalActionMap.actions)"), "(None, False)");
  press("KEY_RADIO");  // the key's own again: the radio channels
  EXPECT_EQ(current(), "ChannelSelection");
  press("KEY_EXIT");
  // Disabling a switch that never loaded a key map is harmless.
  run("plugin.HomeMenuSw().disable()");
  // With the key switched off in the settings nothing is loaded.
  enable("none");
  EXPECT_EQ(eval("'MostrarMenuHome' in globalActionMap.actions"), "False");
}

// The switch is off without its key map, but the action entry is set: a key another key map
// binds to the action still opens the home menu.
TEST_F(HomeKeyTest, AKeyMapThatCannotBeReadLeavesTheSwitchOff) {
  const auto file = box("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/keymap-help.xml");
  for (const char* content : {"", "<keymap><map context="}) {
    if (*content) {
      writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/keymap-help.xml", content);
    } else {
      std::filesystem::remove(file);
    }
    enable("help");
    EXPECT_EQ(eval("(plugin.home_menu_sw, type(globalActionMap.actions['MostrarMenuHome'].__self__).__name__, "
                   "globalActionMap.actions['MostrarMenuHome'].__name__)"),
              "(None, 'HomeMenuSw', 'cambiaraMenuHome')");
    advance(100);  // notifications show over the info bar
    ASSERT_EQ(current(), "MessageBox");
    EXPECT_EQ(eval("session.current_dialog['text'].getText().startswith('Changing keymap failed (')"), "True");
    EXPECT_EQ(eval("(session.current_dialog.type, session.current_dialog.timeout, session.current_dialog.msgBoxID)"),
              "(3, 10, 'HomeMenuSw')");
    // The key map as the receiver names it, not where the box root lies on this machine.
    const std::string text = eval("session.current_dialog['text'].getText()");
    EXPECT_NE(text.find("'/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/keymap-help.xml'"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(root().string()), std::string::npos) << text;
    advance(10000);
    EXPECT_EQ(current(), "InfoBar");
    press("KEY_HELP");
    EXPECT_EQ(current(), "InfoBar");
  }
  ASSERT_TRUE(e2::readKeymap(writeBoxFile("/etc/enigma2/keymap_user.xml",
                                          "<keymap><map context=\"GlobalActions\">"
                                          "<key id=\"KEY_HELP\" mapto=\"MostrarMenuHome\" flags=\"m\" />"
                                          "</map></keymap>"))
                  .ok);
  press("KEY_HELP");
  EXPECT_EQ(stack(), "['InfoBar', 'kelvoTeamMenu']");
}

}  // namespace
