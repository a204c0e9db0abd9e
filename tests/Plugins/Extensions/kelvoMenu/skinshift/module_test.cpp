// The conversion module in the host: its published names, the skin loader's hook on screens a
// session opens (the geometry in the rendered stack), and the first-run question with its
// restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/skin.hpp"
#include "e2/screens/standby.hpp"
#include "e2/text/unicode.hpp"
#include "loopbackserver.hpp"
#include "pluginbox.hpp"

namespace {

namespace fs = std::filesystem;
namespace py = pybind11;
namespace ss = kelvo::skinshift;

// A screen of another plug-in laid out for 1280x720 in its own skin text.
constexpr const char* kProbe = R"PY(
from Screens.Screen import Screen
from Components.Label import Label

class Probe(Screen):
    skin = """<screen position="center,center" size="640,360" title="Probe">
        <widget name="text" position="20,10" size="600,40" font="Regular;20" />
        <widget name="note" position="20,e-50" size="600,30" font="Regular;18" />
    </screen>"""

    def __init__(self, session):
        Screen.__init__(self, session)
        self["text"] = Label("hello")
        self["note"] = Label("note")
)PY";

class SkinShiftModuleTest : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    // An HD receiver.
    session->clear();
    e2::skin::setDesktopSize({1920, 1080});
    session = std::make_unique<e2::Session>(e2::eSize{1920, 1080});
    py::module_::import("builtins").attr("session") = sessionObject();
    e2::resetQuitRequest();
    writeBoxFile("/usr/lib/enigma2/python/skinshift_probe.py", kProbe);
  }
  void TearDown() override {
    e2::resetQuitRequest();
    e2::skin::setDesktopSize({1280, 720});
    SessionTest::TearDown();
  }
  std::string prelude() const override {
    // Imported by its full name: a fresh load of the module for each test.
    return "import builtins\nimport Plugins.Extensions.kelvoMenu.skinshift.skinshift as skinshift\n"
           "from Components.config import config\nfrom Screens.MessageBox import MessageBox\n"
           "from skinshift_probe import Probe\n";
  }
  std::string boxText(const char* path) { return fs::exists(box(path)) ? kelvo::test::readFile(box(path)) : ""; }
};

TEST_F(SkinShiftModuleTest, PublishesTheNamesOthersUse) {
  EXPECT_EQ(eval("sorted(n for n in vars(skinshift) if not n.startswith('__'))"),
            "['autostart', 'avisoBox', 'devConf', 'devLog', 'getElemento', 'guardaconfig', 'guardalog', 'sautostart']");
  EXPECT_EQ(eval("list(config.plugins.sdhdmaster.dict())"), "['ready', 'enable', 'auto', 'debug', 'scale']");
  EXPECT_EQ(eval("(config.plugins.sdhdmaster.scale.value, config.plugins.sdhdmaster.scale.choices)"),
            "('1.5', ['1.2', '1.3', '1.4', '1.5', '1.6', '1.7', '1.8'])");
  EXPECT_EQ(eval("skinshift.getElemento('InfoBar • [+INC] • En incluidos')"), "('InfoBar', '[+INC]', 'En incluidos')");
  EXPECT_EQ(eval("skinshift.getElemento('InfoBar • [+INC]')"), "(None, None, None, None)");
  EXPECT_EQ(eval("skinshift.devConf()"), "[('', '', '')]");  // the shipped list names nothing

  // The saves: None changes nothing; an entry that is no (name, tag) fails before the file.
  const std::string shipped = boxText("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/skin_list.conf");
  EXPECT_EQ(eval("(skinshift.guardalog(), skinshift.guardaconfig(None))"), "(False, False)");
  run("for bad in ([('A',)], [(1, '[+INC]')]):\n"
      "    try:\n"
      "        skinshift.guardaconfig(bad)\n"
      "        raise SystemExit('accepted')\n"
      "    except (IndexError, TypeError):\n"
      "        pass\n");
  EXPECT_EQ(boxText("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/skin_list.conf"), shipped);
  EXPECT_EQ(eval("(skinshift.guardalog([('Probe', '[++FOR]', 'x')]), skinshift.devConf())"),
            "(True, [('Probe', '[++FOR]', 'En forzados')])");
  EXPECT_EQ(ss::conversion().lists.force, ",Probe,");
}

// The hook on screens a session opens: a plug-in's own 1280x720 skin scaled in automatic mode,
// the active skin's screens only when forced, nothing with `enable` off.
TEST_F(SkinShiftModuleTest, TheHookScalesTheScreensTheDecisionSelects) {
  startInfoBar();
  run("config.plugins.sdhdmaster.auto.value = True\n"
      "config.plugins.sdhdmaster.debug.value = True\n"
      "skinshift.autostart(0)\n"
      "builtins.probe = session.open(Probe)\n");
  advance(0);
  EXPECT_EQ(current(), "Probe");
  const std::string scaled = "== skinshift_probe.Probe [] \"Probe\"\n"
                             "   text eLabel @30,15 900x60: \"hello\"\n"
                             "   note eLabel @30,465 900x45: \"note\"\n";
  EXPECT_NE(shown().find(scaled), std::string::npos) << shown();
  EXPECT_EQ(eval("(builtins.probe.instance.position(), builtins.probe.instance.size())"),
            "(ePoint(480, 270), eSize(960, 540))");
  // The debug block names the screen's class and no path: the skin is the screen's own.
  EXPECT_NE(boxText("/tmp/skin_debug.log").find("NAME: [Probe]\nPATH: [None]\n-> Modo automatico"), std::string::npos)
      << boxText("/tmp/skin_debug.log");

  // The active skin's message box stays, unless forced.
  run("builtins.box = session.open(MessageBox, 'x')\n");
  EXPECT_EQ(eval("builtins.box.instance.size()"), "eSize(720, 300)");
  run("builtins.box.close()\n");
  advance(0);
  run("skinshift.guardaconfig([('MessageBox', '[++FOR]')])\nbuiltins.box = session.open(MessageBox, 'x')\n");
  EXPECT_EQ(eval("builtins.box.instance.size()"), "eSize(1080, 450)");
  run("builtins.box.close()\n");
  advance(0);
  run("builtins.probe.close()\n");
  advance(0);

  // With the conversion off the plug-in's screen keeps its layout.
  run("config.plugins.sdhdmaster.enable.value = False\nbuiltins.probe = session.open(Probe)\n");
  EXPECT_NE(shown().find("   text eLabel @20,10 600x40: \"hello\"\n"), std::string::npos) << shown();
  run("builtins.probe.close()\ndel builtins.probe, builtins.box\n");
  advance(0);
}

TEST_F(SkinShiftModuleTest, TheFirstRunQuestionAndTheRestart) {
  // The list server fails: the installed list stays as it is.
  kelvo::test::LoopbackServer server;
  server.server().Get("/list/screenshd/skin_list.conf",
                      [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.start();
  const std::string installed = "[include]\n# mine\nMine,\n[exclude]\n[force]\n";
  writeBoxFile(kelvo::skinmods::kInstalledList, installed);
  run("skinshift.autostart(0)\n");
  kelvo::skinmods::serverSetting().setValue(server.url("/list/"));
  startInfoBar();

  run("skinshift.sautostart(session)\n");
  advance(200);
  ASSERT_EQ(current(), "avisoBox");
  EXPECT_NE(shown().find("== Plugins.Extensions.kelvoMenu.skinshift.skinshift.avisoBox [MessageBox]"), std::string::npos)
      << shown();
  EXPECT_EQ(eval("session.current_dialog['text'].getText()"), e2::text::repr(ss::kQuestion));
  EXPECT_EQ(eval("session.current_dialog.type"), "0");  // yes or no
  // No, while the conversion is on: the answer is kept, and the GUI restarts.
  press("KEY_DOWN KEY_OK");
  advance(0);
  EXPECT_EQ(eval("config.plugins.sdhdmaster.enable.value"), "False");
  EXPECT_TRUE(boxText("/etc/sdhd.conf").ends_with("\nFalse\n")) << boxText("/etc/sdhd.conf");
  EXPECT_EQ(boxText("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/skin_list.conf"), installed);
  EXPECT_EQ(current(), "TryQuitMainloop");
  EXPECT_EQ(e2::quitRequest(), 3);

  // Answered: the next session start asks nothing.
  run("skinshift.sautostart(session)\n");
  EXPECT_EQ(eval("__import__('Tools.Notifications').Notifications.notifications"), "[]");
}

TEST_F(SkinShiftModuleTest, AnAnswerWithoutAnInfoBarRestartsNothing) {
  run("skinshift.autostart(0)\n");
  kelvo::skinmods::serverSetting().setValue("http://127.0.0.1:9/");  // nothing listens there
  ss::conversion().firstRunAnswered(false);
  EXPECT_EQ(eval("config.plugins.sdhdmaster.enable.value"), "False");
  EXPECT_TRUE(boxText("/etc/sdhd.conf").ends_with("\nFalse\n"));
  EXPECT_EQ(e2::quitRequest(), std::nullopt);
}

}  // namespace
