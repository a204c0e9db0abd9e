// What an ordinary plug-in of another party meets on the sample box: a screen of its own skinned
// with conditional widgets, a plain list it leaves the list keys to, and the info bar's window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "kelvobox_run.hpp"

namespace {

using kelvo::test::kelvobox;
using kelvo::test::TempDir;
using kelvo::test::writeFile;

// At the session start the plug-in opens its screen and notes the info bar and its window.
constexpr const char* kPlainPlugin = R"PY(
from Plugins.Plugin import PluginDescriptor
from Screens.Screen import Screen
from Screens.InfoBar import InfoBar
from Components.ActionMap import ActionMap
from Components.MenuList import MenuList
from Components.Label import Label


class Plain(Screen):
    skin = """<screen name="PlainProbe" position="center,center" size="400,300" title="Plain">
        <widget name="list" position="0,0" size="400,200" itemHeight="20" />
        <widget name="nosuch" conditional="nosuch" position="0,200" size="400,20" />
        <widget source="nosrc" render="Label" conditional="nosrc" position="0,220" size="400,20" />
        <widget name="note" conditional="nosuch,note" position="0,240" size="400,20" />
    </screen>"""

    def __init__(self, session):
        Screen.__init__(self, session)
        self["list"] = MenuList(["one", "two", "three"])
        self["note"] = Label("shown")
        self["actions"] = ActionMap(["OkCancelActions"], {"cancel": self.close, "ok": self.close}, -1)


def start(reason, session=None, **kwargs):
    session.open(Plain)
    bar = InfoBar.instance
    size = bar.instance.size()
    print("info bar %s, window %dx%d" % (type(bar).__name__, size.width(), size.height()))


def Plugins(**kwargs):
    return [PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=start)]
)PY";

TEST(KelvoboxPlugins, APlainPluginScreenIsSkinnedAndMovedAsOnAReceiver) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Plain/plugin.py", kPlainPlugin);
  auto run = kelvobox({"--root", root.path().string(), "--keys", "KEY_DOWN KEY_DOWN KEY_UP"});
  EXPECT_EQ(run.status, 0) << run.output;
  // The class's instance is the info bar, the info bar's own instance its window.
  EXPECT_NE(run.output.find("info bar InfoBar, window 1280x232\n"), std::string::npos) << run.output;
  // Widgets for items the screen lacks are left out without a word; one naming an item it has
  // among others is shown.
  EXPECT_EQ(run.output.find("no component named"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("no source named"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("   note eLabel @0,240 400x20: \"shown\"\n"), std::string::npos) << run.output;
  // The list takes the UP and DOWN its screen leaves: what each key shows.
  std::vector<std::string> shown;
  for (auto at = run.output.find("\n-- "); at != std::string::npos;) {
    const auto next = run.output.find("\n-- ", at + 1);
    shown.push_back(run.output.substr(at + 1, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  ASSERT_EQ(shown.size(), 3u) << run.output;
  const char* expected[] = {"-- KEY_DOWN", "-- KEY_DOWN", "-- KEY_UP"};
  const char* selected[] = {"selected 1", "selected 2", "selected 1"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(shown[i].starts_with(expected[i])) << shown[i];
    EXPECT_NE(shown[i].find(std::string("list eListbox @0,0 400x200: 3 rows, ") + selected[i] + "\n"),
              std::string::npos) << shown[i];
  }
  EXPECT_EQ(run.output.find("Traceback"), std::string::npos) << run.output;
}

// A real 1080 skin's remote-control panel holds widgets for the items of a help screen only
// (conditional): a screen skinned with it that has the picture alone shows it, and nothing else is
// said of the rest.
TEST(KelvoboxPlugins, ARealSkinsConditionalWidgetsAreLeftOutQuietly) {
  KELVO_REAL_DATA_OR_SKIP(skin, "skins/PLi-FullNightHD");
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  std::filesystem::copy(skin, root.path() / "usr/share/enigma2/PLi-FullNightHD", std::filesystem::copy_options::recursive);
  const std::string settings = kelvo::test::readFile(root.path() / "etc/enigma2/settings");
  writeFile(root.path(), "etc/enigma2/settings", settings + "config.skin.primary_skin=PLi-FullNightHD/skin.xml\n");
  writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Remote/plugin.py", R"PY(
from Plugins.Plugin import PluginDescriptor
from Screens.Screen import Screen
from Components.Pixmap import Pixmap


class Remote(Screen):
    def __init__(self, session):
        Screen.__init__(self, session)
        self.skinName = "RcPanel"
        self["rc"] = Pixmap()


def Plugins(**kwargs):
    return [PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=lambda reason, session=None, **kwargs: session.open(Remote))]
)PY");
  auto run = kelvobox({"--root", root.path().string(), "--hd", "--run-for", "0"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("== Plugins.Extensions.Remote.plugin.Remote [RcPanel]"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("   rc ePixmap @0,0 154x500"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("no component named"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Traceback"), std::string::npos) << run.output;
}

}  // namespace
