// kelvobox on an HD desktop with the conversion turned on by settings lines: a plug-in's screen
// laid out for 1280x720 in its own skin text shows scaled in the printed stack; on the sample
// box's settings (the conversion off) it keeps its layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "boxtest.hpp"
#include "e2/base/process.hpp"
#include "e2/text/str.hpp"

namespace {

using kelvo::test::readFile;
using kelvo::test::TempDir;
using kelvo::test::writeFile;

// A plug-in that opens its screen when the session starts.
constexpr const char* kProbe = R"PY(
from Plugins.Plugin import PluginDescriptor
from Screens.Screen import Screen
from Components.Label import Label

class Probe(Screen):
    skin = """<screen position="center,center" size="640,360" title="Probe">
        <widget name="text" position="20,10" size="600,40" font="Regular;20" />
    </screen>"""

    def __init__(self, session):
        Screen.__init__(self, session)
        self["text"] = Label("hello")

def start(reason, session=None, **kwargs):
    if session is not None:
        session.open(Probe)

def Plugins(**kwargs):
    return [PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=start)]
)PY";

std::string runOn(const std::filesystem::path& root) {
  TempDir out;
  e2::SpawnOptions options;
  options.output = out.path() / "output";
  const int status =
      e2::runProcess({KELVOBOX_BIN, "--root", root.string(), "--hd", "--keys", "KEY_1"}, options);
  const std::string output = readFile(out.path() / "output");
  EXPECT_EQ(status, 0) << output;
  return output;
}

TEST(SkinShiftKelvobox, TheSettingsTurnTheConversionOn) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Probe/plugin.py", kProbe);
  // The sample box: the conversion off.
  std::string output = runOn(root.path());
  EXPECT_NE(output.find("== Plugins.Extensions.Probe.plugin.Probe [] \"Probe\"\n   text eLabel @20,10 600x40: \"hello\"\n"),
            std::string::npos) << output;
  // On, in automatic mode: the plug-in's own skin is scaled to the HD desktop.
  const auto settings = root.path() / "etc/enigma2/settings";
  writeFile(root.path(), "etc/enigma2/settings",
            e2::text::replace(readFile(settings), "config.plugins.sdhdmaster.enable=false\n",
                              "config.plugins.sdhdmaster.auto=true\nconfig.plugins.sdhdmaster.enable=true\n"));
  output = runOn(root.path());
  EXPECT_NE(output.find("== Plugins.Extensions.Probe.plugin.Probe [] \"Probe\"\n   text eLabel @30,15 900x60: \"hello\"\n"),
            std::string::npos) << output;
}

}  // namespace
