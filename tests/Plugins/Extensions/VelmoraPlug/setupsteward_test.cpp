// The installer's first-run wizard on the manual clock, with small stand-ins of the installer's
// package (its `_`, its step file, its screen) and a script as the box's package tool: the chain
// from the update step to "end", the status screen that only the update's end closes, the
// watchdog on an update that never ends, and a missing installer screen.
#include <gtest/gtest.h>
#include <pybind11/pybind11.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Plugins/Extensions/VelmoraPlug/setupsteward.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/gui/component.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/sources.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/screens/opkg.hpp"
#include "pluginbox.hpp"

namespace kelvo::test {
namespace {

namespace py = pybind11;
using steward::InstallopkgUpdater;
using steward::SetupSteward;

constexpr const char* kPackage = "/usr/lib/enigma2/python/Plugins/Extensions/VelmoraPlug/";

constexpr const char* kSteps = R"(<wizard>
  <step id="welcome"><text value="Welcome"/></step>
  <step id="update"><text value="Updating"/><code async="yes">self.updateopkg()</code></step>
  <step id="between"><text value="Between"/></step>
  <step id="end"><text value="Ready"/></step>
</wizard>)";

// The installer's screen: it notes what it was opened with and closes on OK without a result.
constexpr const char* kPlugin = R"PY(
import builtins
from Components.ActionMap import ActionMap
from Screens.Screen import Screen

class VelmoraPlug(Screen):
    def __init__(self, session, arg):
        Screen.__init__(self, session)
        builtins.answers.append(('installer', arg))
        self["actions"] = ActionMap(["OkCancelActions"], {"ok": self.close, "cancel": self.close}, -1)
)PY";

constexpr const char* kPrelude = R"PY(
import builtins
from Plugins.Extensions.VelmoraPlug.setupsteward import setupsteward
answers = builtins.answers
def closed(*values):
    answers.append(('closed',) + values)
)PY";

class SetupStewardTest : public PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    writeBoxFile(std::string(kPackage) + "__init__.py",
                 "def _(txt):\n    return {'Welcome...': 'Bienvenida...'}.get(txt, txt)\n");
    writeBoxFile(std::string(kPackage) + "plugin.py", kPlugin);
    writeBoxFile(std::string(kPackage) + "setupsteward.xml", kSteps);
  }
  std::string prelude() const override { return kPrelude; }

  void layTool(const std::string& script) {
    const auto path = writeBoxFile("/usr/bin/opkg", "#!/bin/sh\n" + script);
    ::chmod(path.c_str(), 0755);
  }
  SetupSteward& openWizard() {
    run("session.openWithCallback(closed, setupsteward, 'an interface')\n");
    advance(0);
    auto* w = dynamic_cast<SetupSteward*>(session->screens().back());
    EXPECT_NE(w, nullptr);
    return *w;
  }
  template <typename T>
  T* top() const {
    auto screens = session->screens();
    return screens.empty() ? nullptr : dynamic_cast<T*>(screens.back());
  }
  // Passes of the main loop with the real programs' output read, until `ready` holds.
  template <typename Ready>
  void until(Ready ready) {
    while (!ready()) {
      advance(0);
      e2::MainLoop::instance().pollInputs(20);
    }
  }
};

TEST_F(SetupStewardTest, TheWizardAsItIsMade) {
  SetupSteward& w = openWizard();
  EXPECT_EQ(w.xmlfile, box(std::string(kPackage) + "setupsteward.xml").string());
  EXPECT_EQ(eval("session.current_dialog.xmlfile") , "'" + w.xmlfile + "'");
  EXPECT_EQ(eval("session.current_dialog.skinName"), "'StartWizard'");
  EXPECT_EQ(w.title(), "Bienvenida...");
  // Python's title is the window's: read and set.
  EXPECT_EQ(eval("session.current_dialog.title"), "'Bienvenida...'");
  run("session.current_dialog.title = 'Hola'\n");
  EXPECT_EQ(w.title(), "Hola");
  EXPECT_EQ(w.text().getText(), "Welcome");
  EXPECT_EQ(eval("[c.__name__ for c in setupsteward.__mro__[1:6]]"),
            "['WizardLanguage', 'Wizard', 'Screen', 'ShowRemoteControl', 'pybind11_object']");
  EXPECT_EQ(eval("__import__('Plugins.Extensions.VelmoraPlug.setupsteward', fromlist=['_'])._('Welcome...')"),
            "'Bienvenida...'");
  EXPECT_EQ(eval("type(session.current_dialog['introduction']).__name__"), "'Slider'");
  EXPECT_EQ(eval("session.current_dialog.skin if hasattr(session.current_dialog, 'skin') else None"), "None");
  EXPECT_NE(eval("__import__('Plugins.Extensions.VelmoraPlug.setupsteward', fromlist=['x']).InstallopkgUpdater.skin")
                .find("position=\"c-300,c-25\" size=\"600,50\""),
            std::string::npos);
}

TEST_F(SetupStewardTest, TheUpdateChainOpensTheInstallerAndGoesOnFromTheEnd) {
  // The tool reports progress, then waits until the test lets it end.
  layTool("echo 'Downloading http://feed.example/Packages.gz.'\necho ' * a feed is down' >&2\n"
          "while [ ! -e \"$(dirname \"$0\")/go\" ]; do sleep 0.01; done\n");
  SetupSteward& w = openWizard();
  press("KEY_OK");
  auto* status = top<InstallopkgUpdater>();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->statusbar()->text(), "Please wait while we update the opkg database...");
  EXPECT_TRUE(status->ipkg()->isRunning());
  // Progress and error events and every key leave it as it is.
  for (int i = 0; i < 20; ++i) e2::MainLoop::instance().pollInputs(10);
  status->ipkgCallback(e2::OpkgComponent::EVENT_ERROR);
  press("KEY_OK KEY_EXIT KEY_MENU");
  ASSERT_EQ(top<InstallopkgUpdater>(), status);
  EXPECT_EQ(status->statusbar()->text(), "Please wait while we update the opkg database...");
  EXPECT_EQ(answers(), "[]");

  writeBoxFile("/usr/bin/go", "");
  until([&] { return top<InstallopkgUpdater>() == nullptr; });
  EXPECT_EQ(answers(), "[('installer', True)]");
  EXPECT_TRUE(w.waiting());
  press("KEY_OK");  // the installer closes without a result: the wizard goes on from "end"
  ASSERT_EQ(top<SetupSteward>(), &w);
  EXPECT_EQ(w.text().getText(), "Ready");
  EXPECT_EQ(w.currStep, w.getStepWithID("end"));
  press("KEY_EXIT");  // back: the step that started the chain, which starts it again
  EXPECT_NE(top<InstallopkgUpdater>(), nullptr);
}

TEST_F(SetupStewardTest, AnUpdateThatNeverEndsIsStoppedByTheWatchdogAndTheWizardGoesOn) {
  layTool("exec sleep 600\n");
  SetupSteward& w = openWizard();
  press("KEY_OK");
  auto* status = top<InstallopkgUpdater>();
  ASSERT_NE(status, nullptr);
  const auto tool = status->ipkg();
  advance(steward::kUpdateWatchdogMs - 1);
  ASSERT_EQ(top<InstallopkgUpdater>(), status);
  advance(1);
  auto* message = top<e2::MessageBox>();
  ASSERT_NE(message, nullptr);
  EXPECT_NE(shown().find("The package list update did not finish in time."), std::string::npos) << shown();
  EXPECT_FALSE(tool->isRunning());
  advance(steward::kMessageSeconds * 1000);  // nobody answers: the message goes by itself
  advance(0);
  EXPECT_EQ(answers(), "[('installer', True)]");
  press("KEY_OK");
  EXPECT_EQ(w.text().getText(), "Ready");
}

TEST_F(SetupStewardTest, AMissingInstallerScreenIsToldAndTheWizardGoesOnToTheEnd) {
  const std::pair<const char*, const char*> cases[] = {
      {"no plug-in module", nullptr},
      {"no screen class", "x = 1\n"},
      {"a screen that cannot be made",
       "class VelmoraPlug(object):\n    def __init__(self, *args):\n        raise RuntimeError('broken on purpose')\n"},
  };
  for (const auto& [name, plugin] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove(box(std::string(kPackage) + "plugin.py"));
    if (plugin) writeBoxFile(std::string(kPackage) + "plugin.py", plugin);
    run("import sys\nsys.modules.pop('Plugins.Extensions.VelmoraPlug.plugin', None)\n");
    SetupSteward& w = openWizard();
    press("KEY_OK");  // no package tool: the status screen closes on the next pass
    ASSERT_NE(top<e2::MessageBox>(), nullptr) << shown();
    EXPECT_NE(shown().find("The plug-in installer is not available."), std::string::npos) << shown();
    press("KEY_OK");
    ASSERT_EQ(top<SetupSteward>(), &w);
    EXPECT_EQ(w.text().getText(), "Ready");
    press("KEY_OK");
    EXPECT_EQ(top<SetupSteward>(), nullptr);
    EXPECT_EQ(answers(), "[('closed',)]");
    run("answers.clear()\n");
  }
}

}  // namespace
}  // namespace kelvo::test
