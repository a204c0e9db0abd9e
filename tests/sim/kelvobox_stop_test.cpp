// Stopping kelvobox by signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <utility>

#include "boxtest.hpp"
#include "kelvobox_run.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::test::Kelvobox;
using kelvo::test::readFile;
using kelvo::test::TempDir;
using kelvo::test::writeFile;

// Stop signals that come together are one stop: `timeout` signals the program and then its process
// group, and a service manager may send SIGHUP right after its own signal. The receiver shuts down
// as on any other end (the settings written) and kelvobox ends by the signal taken first.
TEST(KelvoboxStop, SignalsThatComeTogetherAreOneStop) {
  const std::pair<int, int> pairs[] = {{SIGINT, SIGINT}, {SIGTERM, SIGHUP}};
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
    TempDir root;
    writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Started/plugin.py", R"PY(
from Plugins.Plugin import PluginDescriptor
from Tools.Directories import resolveFilename, SCOPE_SYSETC
from Components.config import config, ConfigYesNo

config.misc.stopProbe = ConfigYesNo(default=False)

def start(reason, session=None, **kwargs):
    if session is not None:
        config.misc.stopProbe.value = True
        config.misc.stopProbe.save()
        open(resolveFilename(SCOPE_SYSETC, 'started'), 'w').close()

def Plugins(**kwargs):
    return [PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=start)]
)PY");
    writeFile(root.path(), "etc/enigma2/settings", "config.unknown.section=kept\n");
    Kelvobox run({"--root", root.path().string(), "--run-for", "inf"});
    ASSERT_TRUE(run.waitFor([&] { return fs::exists(root.path() / "etc/started"); })) << run.output();
    // Back to back: two different signals are both taken, one after the other; the same one twice
    // may be merged into one while pending.
    run.signal(first);
    run.signal(second);
    // (Two signals pending at once are taken lowest number first.)
    const int status = run.wait();
    EXPECT_TRUE(status == 128 + first || status == 128 + second) << status << "\n" << run.output();
    const std::string output = run.output();
    EXPECT_EQ(output.find("ending at once"), std::string::npos) << output;
    EXPECT_NE(output.find("kelvobox: shut down (stopped by SIG"), std::string::npos) << output;
    const std::string settings = readFile(root.path() / "etc/enigma2/settings");
    EXPECT_NE(settings.find("config.unknown.section=kept\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("config.misc.stopProbe=true\n"), std::string::npos) << settings;
  }
}

}  // namespace
