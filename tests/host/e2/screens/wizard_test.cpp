// The wizard: its step file's reader and bounds, a walk through steps with conditions, codes,
// a list, an async step, BACK, and completion, driven by keys; the package manager component
// with a small script as the box's package tool, and without one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/gui/component.hpp"
#include "e2/python/python.hpp"
#include "e2/screens/opkg.hpp"
#include "e2/screens/wizard.hpp"
#include "e2/screens/wizardsteps.hpp"
#include "sessiontest.hpp"

namespace kelvo::test {
namespace {

namespace py = pybind11;

// Builds the inputs that sit at or just past a count limit; n of 0 gives an empty string.
std::string repeated(const std::string& piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(WizardSteps, ReadsStepsListsConditionsAndCodes) {
  const auto read = e2::parseWizardSteps(R"(<wizard>
  <step id="a" nextstep="c"><text value="Hello"/>
    <code>
        x = 1
        y = 2
    </code>
    <code async="yes" pos="after"><![CDATA[self.go()]]></code>
  </step>
  <step id="b"><condition>self.condition = False</condition>
    <list><listentry caption="One" step="a"/><listentry caption="Two"/></list></step>
  <step id="c"><list type="dynamic" source="rows" evaluation="chosen"/></step>
</wizard>)");
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.steps.size(), 3u);
  const auto& a = read.steps[0];
  EXPECT_EQ(a.id, "a");
  EXPECT_EQ(a.nextStep, "c");
  EXPECT_EQ(a.text, "Hello");
  ASSERT_EQ(a.code.size(), 2u);
  // The indentation the lines share is removed so that the block compiles as Python, while the
  // line break after the tag stays. The last line, holding only blanks, is reduced to nothing.
  EXPECT_EQ(a.code[0].source, "\nx = 1\ny = 2\n");
  EXPECT_FALSE(a.code[0].async);
  EXPECT_FALSE(a.code[0].after);
  EXPECT_EQ(a.code[1].source, "self.go()");
  EXPECT_TRUE(a.code[1].async);
  EXPECT_TRUE(a.code[1].after);
  // The condition is optional: a step without the element holds no value, which differs from a
  // condition with empty text.
  EXPECT_FALSE(a.condition);
  const auto& b = read.steps[1];
  EXPECT_EQ(b.condition.value_or(""), "self.condition = False");
  ASSERT_EQ(b.list.size(), 2u);
  EXPECT_EQ(b.list[0].caption, "One");
  EXPECT_EQ(b.list[0].step, "a");
  // An entry without a step attribute reads as an empty step name and is no error.
  EXPECT_EQ(b.list[1].step, "");
  // A dynamic list has no entries of its own at this point. The reader only notes that there is a
  // list and keeps the two names as text; the wizard resolves them when it shows the step.
  const auto& c = read.steps[2];
  EXPECT_TRUE(c.hasList);
  EXPECT_EQ(c.listSource, "rows");
  EXPECT_EQ(c.listEvaluation, "chosen");
}

// Each bound is tried with one element or byte too many, and the parser's own errors with the
// position they name. A limit that changes in the header moves these inputs with it, since they
// are built from the constants.
TEST(WizardSteps, RefusesFilesPastItsBoundsAndFilesThatAreNoStepFile) {
  const std::string step = "<step id=\"s\"/>";
  // Columns count from 0: in the second case 8 characters of the opening tag, 14 of the step and 9
  // of the closing tag put the stray "x" at column 31.
  const std::pair<std::string, const char*> cases[] = {
      {"", "no element found: line 1, column 0"},
      {"<wizard><step id=\"a\"/></wizard>x", "junk after document element: line 1, column 31"},
      {"<steps/>", "no <wizard> element"},
      {"<wizard></wizard>", "no steps"},
      {"<wizard><step>", "no element found: line 1, column 14"},
      {"<wizard>" + repeated(step, e2::kWizardStepsMax + 1) + "</wizard>", "more steps than allowed"},
      {"<wizard><step><list>" + repeated("<listentry caption=\"x\"/>", e2::kWizardListEntriesMax + 1) +
           "</list></step></wizard>",
       "more than the entries allowed"},
      {"<wizard><step><code>" + std::string(e2::kWizardCodeMax + 1, 'x') + "</code></step></wizard>",
       "larger than allowed"},
      {"<wizard><step>" + repeated("<code>x</code>", e2::kWizardCodesMax + 1) + "</step></wizard>",
       "more codes than allowed"},
      {"<wizard>" + std::string(e2::kWizardFileMax, ' ') + step + "</wizard>", "the file is larger than allowed"},
  };
  for (const auto& [xml, error] : cases) {
    SCOPED_TRACE(error);
    const auto read = e2::parseWizardSteps(xml);
    // A refused file gives no steps at all, not even those read before the error, so callers can
    // go by an empty list.
    EXPECT_TRUE(read.steps.empty());
    // Only a part of the message has to match, so the reader may put more words around it.
    EXPECT_NE(read.error.find(error), std::string::npos) << read.error;
  }
  // Right at the bounds the file reads.
  EXPECT_EQ(e2::parseWizardSteps("<wizard>" + repeated(step, e2::kWizardStepsMax) + "</wizard>").steps.size(),
            e2::kWizardStepsMax);
}

// Steps are numbered from 1 in file order: first 1, hidden 2, shown 3, orphan 4, menu 5, wait 6,
// end 7. The tests rely on this order. The conditions come in both forms, a bare expression and an
// assignment to self.condition, and the entry "Nowhere" names a step that does not exist.
constexpr const char* kSteps = R"(<wizard>
  <step id="first"><text value="First"/>
    <code>self.log.append('enter first')</code>
    <code pos="after">self.log.append('leave first')</code>
  </step>
  <step id="hidden"><text value="Hidden"/><condition>False</condition></step>
  <step id="shown" nextstep="menu"><text value="Shown"/><condition>self.condition = self.flag</condition></step>
  <step id="orphan"><text value="Orphan"/></step>
  <step id="menu"><text value="Menu"/>
    <list><listentry caption="To wait" step="wait"/><listentry caption="To end" step="end"/>
          <listentry caption="Nowhere" step="missing"/></list>
  </step>
  <step id="wait"><text value="Waiting"/><code async="yes">self.log.append('wait')</code></step>
  <step id="end"><text value="Done"/></step>
</wizard>)";

// The log of W is the answers list itself, so step code, back, markDone, list choices and the
// closing callback all write to one list, and the tests can compare their order. W reads
// builtins.stepfile in its constructor, so that must be set before the screen opens.
constexpr const char* kPrelude = R"PY(
import builtins
from Screens.WizardLanguage import WizardLanguage
from Screens.HelpMenu import ShowRemoteControl
answers = builtins.answers

class W(WizardLanguage, ShowRemoteControl):
    flag = True
    def __init__(self, session):
        self.xmlfile = builtins.stepfile
        self.log = answers
        WizardLanguage.__init__(self, session, showSteps=True, showStepSlider=True)
        ShowRemoteControl.__init__(self)
    def markDone(self):
        self.log.append('done')
    def back(self):
        self.log.append('back')
        WizardLanguage.back(self)
    def rows(self):
        return [('Red', 'r'), ('Green', 'g')]
    def chosen(self, value):
        self.log.append('chose ' + value)

def closed(*values):
    answers.append(('closed',) + values)
)PY";

// Runs W, the Python subclass from the prelude, over a step file written into the box, and looks
// at it through the C++ Wizard on top of the session's screens.
class WizardTest : public SessionTest {
 protected:
  std::string prelude() const override { return kPrelude; }

  // Opens W over the steps given; the first step shows at the first exec.
  e2::Wizard& open(const std::string& steps, bool flag = true) {
    start(steps, flag);
    // Needs a wizard that is still open, since the pointer is dereferenced here; a test whose
    // wizard may close at once calls start and then text().
    return *wizard();
  }
  // The same for a wizard that may close at once.
  void start(const std::string& steps, bool flag = true) {
    // The file, its path and the flag are in place before the screen opens. The flag is set on the
    // class, so it is written at each start and not left over from an earlier one.
    const auto file = writeBoxFile("/usr/share/enigma2/test.xml", steps);
    py::module_::import("builtins").attr("stepfile") = file.string();
    run(std::string("W.flag = ") + (flag ? "True" : "False") + "\nsession.openWithCallback(closed, W)\n");
    advance(0);
  }
  // Gives null when no screen is open and also when the top screen is not a wizard; text() turns
  // both into "(closed)".
  e2::Wizard* wizard() const {
    auto screens = session->screens();
    return screens.empty() ? nullptr : dynamic_cast<e2::Wizard*>(screens.back());
  }
  std::string text() const { return wizard() ? wizard()->text().getText() : "(closed)"; }
};

// With the flag true the walk goes through steps 1, 3, 5, 6 and 7: step 2 fails its condition, and
// step 4 is jumped by the nextstep of step 3.
TEST_F(WizardTest, KeysWalkTheStepsThroughConditionsListAndAsyncStepToTheEnd) {
  e2::Wizard& w = open(kSteps);
  EXPECT_EQ(text(), "First");
  EXPECT_EQ(w.currStep, 1);
  EXPECT_EQ(w.getStepWithID("end"), 7);
  // 0 stands for an unknown name, which cannot clash with a step because numbering starts at 1.
  EXPECT_EQ(w.getStepWithID("nothing"), 0);
  EXPECT_EQ(answers(), "['enter first']");

  press("KEY_OK");  // the after-code, "hidden" passed over
  EXPECT_EQ(text(), "Shown");
  EXPECT_EQ(answers(), "['enter first', 'leave first']");
  press("KEY_OK");  // nextstep leads past "orphan"
  EXPECT_EQ(text(), "Menu");
  EXPECT_EQ(w.listCaptions(), (std::vector<std::string>{"To wait", "To end", "Nowhere"}));
  press("KEY_UP");  // stays on the first row
  EXPECT_EQ(w.listIndex(), 0);
  press("KEY_OK");
  EXPECT_EQ(text(), "Waiting");
  EXPECT_TRUE(w.waiting());
  press("KEY_OK KEY_EXIT KEY_DOWN");  // nothing moves while the code is not done
  EXPECT_EQ(text(), "Waiting");
  // Stands in for the async code reporting that it is done; until this call the wizard ignores the
  // keys.
  run("session.current_dialog.afterAsyncCode()\n");
  EXPECT_FALSE(w.waiting());
  EXPECT_EQ(text(), "Waiting");  // the code left currStep alone: the wizard stays
  press("KEY_OK");
  EXPECT_EQ(text(), "Done");
  press("KEY_OK");
  EXPECT_EQ(text(), "(closed)");
  // The "back" comes from KEY_EXIT during the wait: W.back was called and logged, but the step did
  // not change. "done" comes before the closing callback, so completion is marked while the wizard
  // is still open.
  EXPECT_EQ(answers(), "['enter first', 'leave first', 'wait', 'back', 'done', ('closed',)]");
}

// A step passed over still decides where to go next: "shown" fails its condition, yet its nextstep
// leads to "menu", so "orphan" does not appear. Going on by file order would show "Orphan" here.
TEST_F(WizardTest, AConditionThatIsFalsePassesOverItsStepByItsNextStep) {
  open(kSteps, false);
  press("KEY_OK");
  EXPECT_EQ(text(), "Menu");
}

// BACK follows the steps that were really shown, so from "Menu" it reaches "Shown" and then
// "First", without stopping at "orphan" or "hidden".
TEST_F(WizardTest, BackGoesToTheStepShownBeforeAndRunsItsCodeAgain) {
  e2::Wizard& w = open(kSteps);
  press("KEY_OK KEY_OK");
  EXPECT_EQ(text(), "Menu");
  press("KEY_EXIT");
  EXPECT_EQ(text(), "Shown");
  press("KEY_EXIT");
  EXPECT_EQ(text(), "First");
  EXPECT_EQ(w.currStep, 1);
  press("KEY_EXIT");  // the first step: nothing to go back to
  EXPECT_EQ(text(), "First");
  // The second "enter first" is the code run on returning to the step. The third BACK logs only
  // itself: on the first step nothing is entered again, and the after-code does not run.
  EXPECT_EQ(answers(), "['enter first', 'leave first', 'back', 'back', 'enter first', 'back']");
}

TEST_F(WizardTest, TheChosenListEntryLeadsToItsStep) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Waiting"},
      {"KEY_DOWN", "Done"},
      {"KEY_DOWN KEY_DOWN KEY_DOWN", "Waiting"},  // "Nowhere" names no step: the next one of the file
  };
  for (const auto& [keys, target] : cases) {
    SCOPED_TRACE(keys);
    open(kSteps);
    // Two OKs lead from "First" over "Shown" to "Menu", where the first row is selected.
    press("KEY_OK KEY_OK");
    press(keys);
    press("KEY_OK");
    EXPECT_EQ(text(), target);
    // Empties the screen stack so that the next case starts with its own wizard.
    session->clear();
  }
}

// The async code may choose the next step by setting currStep before it calls afterAsyncCode. Here
// it goes from 6 to 7 without a key, whereas an unchanged currStep leaves the wizard where it is.
TEST_F(WizardTest, AfterAsyncCodeGoesOnFromTheStepTheCodeSet) {
  e2::Wizard& w = open(kSteps);
  press("KEY_OK KEY_OK KEY_OK");
  ASSERT_TRUE(w.waiting());
  run("d = session.current_dialog\nd.currStep = d.getStepWithID('end')\nd.afterAsyncCode()\n");
  EXPECT_EQ(text(), "Done");
  press("KEY_EXIT");  // back to the step that waited, whose code runs again
  EXPECT_EQ(text(), "Waiting");
  EXPECT_TRUE(w.waiting());
}

TEST_F(WizardTest, DynamicListsFailingCodeAndAnUnreadableFile) {
  open(R"(<wizard>
    <step id="pick"><text value="Pick"/><list type="dynamic" source="rows" evaluation="chosen"/></step>
    <step id="broken"><code async="yes">raise RuntimeError('broken on purpose')</code></step>
    <step id="end"><text value="Done"/></step></wizard>)");
  // rows() gives pairs: the first part is the caption on screen, the second the value handed to
  // the evaluation method. KEY_DOWN selects "Green", so chosen receives "g".
  EXPECT_EQ(wizard()->listCaptions(), (std::vector<std::string>{"Red", "Green"}));
  // Begins to capture before the key that runs the failing code, or its message would be missed.
  LogCapture log;
  press("KEY_DOWN KEY_OK");
  EXPECT_EQ(answers(), "['chose g']");
  // A failing async code is logged and does not hold the wizard.
  EXPECT_FALSE(wizard()->waiting());
  EXPECT_TRUE(log.contains("broken on purpose"));
  press("KEY_OK");
  EXPECT_EQ(text(), "Done");
  session->clear();

  // A step file that gives no steps: the wizard closes at once and does not complete.
  run("builtins.answers.clear()\n");
  // Uses start because the wizard is gone afterwards and open would have nothing to return. The
  // missing "done" in the answers shows that markDone was not called.
  start("<wizard>");
  advance(0);
  EXPECT_EQ(text(), "(closed)");
  EXPECT_EQ(answers(), "[('closed',)]");
}

// The range from 1 to 0 holds no value; the component must still be created without an exception,
// and it reads 0.
TEST_F(WizardTest, TheSliderComponentTakesAnEmptyRange) {
  EXPECT_EQ(eval("__import__('Components.Slider', fromlist=['Slider']).Slider(1, 0).getValue()"), "0");
}

// ---- the package manager ----------------------------------------------------------------------

class OpkgTest : public BoxTest {
 protected:
  // Puts a shell script where the component looks for its tool. The script needs the execute
  // permission to be started as a program.
  void layTool(const std::string& script) {
    const auto path = writeBoxFile("/usr/bin/opkg", "#!/bin/sh\n" + script);
    ::chmod(path.c_str(), 0755);
  }
  // Runs cmd and collects its events until EVENT_DONE.
  std::vector<std::pair<int, std::string>> runCmd(int cmd, const std::string& package = {}) {
    e2::OpkgComponent opkg;
    std::vector<std::pair<int, std::string>> events;
    bool done = false;
    opkg.addCallback([&](int event, const e2::OpkgComponent::Param& param) {
      std::string text;
      if (auto* s = std::get_if<std::string>(&param)) text = *s;
      if (auto* f = std::get_if<std::vector<std::string>>(&param)) {
        for (const auto& field : *f) text += field + "|";
      }
      events.emplace_back(event, text);
      done = done || event == e2::OpkgComponent::EVENT_DONE;
    });
    opkg.startCmd(cmd, package);
    EXPECT_TRUE(events.empty());  // never from within startCmd
    while (!done) {
      advance(0);
      e2::MainLoop::instance().pollInputs(50);
    }
    EXPECT_FALSE(opkg.isRunning());
    return events;
  }
  using O = e2::OpkgComponent;
};

// The script prints the same lines whatever it is asked, so the differences between the commands
// come from the component. It also writes its arguments to a file beside itself, which shows the
// command line it was given.
TEST_F(OpkgTest, TheToolsLinesBecomeEventsThenItsEnd) {
  layTool(
      "echo \"$@\" > \"$(dirname \"$0\")/args\"\n"
      "echo 'Downloading http://feed.example/Packages.gz.'\n"
      "echo 'Configuring enigma2-plugin-x.'\n"
      "echo 'enigma2-plugin-x - 1.0 - A plug-in - with a dash'\n"
      "printf 'Installing enigma2-plugin-y (2.0) on root'\n");
  using Events = std::vector<std::pair<int, std::string>>;
  // The full stop that ends a line and the version in brackets are dropped. The line in list form
  // gives no event during an update, and the last line counts although it has no line break.
  EXPECT_EQ(runCmd(O::CMD_UPDATE),
            (Events{{O::EVENT_DOWNLOAD, "http://feed.example/Packages.gz"},
                    {O::EVENT_CONFIGURING, "enigma2-plugin-x"},
                    {O::EVENT_INSTALL, "enigma2-plugin-y"},
                    {O::EVENT_DONE, ""}}));
  EXPECT_EQ(readFile(box("/usr/bin/args")), "update\n");
  const Events listed = runCmd(O::CMD_LIST);
  ASSERT_GE(listed.size(), 3u);
  // Only the first two " - " separate the name, version and description; a later one belongs to
  // the description.
  EXPECT_EQ(listed[2], (std::pair<int, std::string>{O::EVENT_LISTITEM, "enigma2-plugin-x|1.0|A plug-in - with a dash|"}));
  runCmd(O::CMD_INSTALL, "enigma2-plugin-z");
  EXPECT_EQ(readFile(box("/usr/bin/args")), "install enigma2-plugin-z\n");
}

// Lines on the error output become error events without their leading " * ". A status other than 0
// adds an error of its own, and EVENT_DONE still comes last.
TEST_F(OpkgTest, AFailingToolReportsAnErrorBeforeItsEnd) {
  layTool("echo ' * check_data_file_clashes: clash' >&2\nexit 3\n");
  using Events = std::vector<std::pair<int, std::string>>;
  EXPECT_EQ(runCmd(O::CMD_UPDATE), (Events{{O::EVENT_ERROR, "check_data_file_clashes: clash"},
                                           {O::EVENT_ERROR, "the package tool ended with status 3"},
                                           {O::EVENT_DONE, ""}}));
}

// No tool is laid here. Even this failure is not reported from within startCmd, which runCmd
// checks, so a caller can finish its own set-up first.
TEST_F(OpkgTest, ABoxWithoutTheToolGetsAnErrorAndTheEndOnTheNextPass) {
  using Events = std::vector<std::pair<int, std::string>>;
  EXPECT_EQ(runCmd(O::CMD_UPDATE),
            (Events{{O::EVENT_ERROR, "the package tool /usr/bin/opkg is not on the box"}, {O::EVENT_DONE, ""}}));
}

TEST_F(OpkgTest, RefusesAPackageNameThatReadsAsAnOptionAndASecondCommand) {
  // The long sleep keeps the first command running while the second is tried. With exec the sleep
  // takes the place of the shell, so stop() ends the sleeping process itself and leaves no child
  // behind.
  layTool("exec sleep 30\n");
  e2::OpkgComponent opkg;
  LogCapture log;
  opkg.startCmd(O::CMD_INSTALL, "--force-depends");
  // The name begins with a dash, which the tool would take as an option, so no process is started.
  EXPECT_FALSE(opkg.isRunning());
  opkg.startCmd(O::CMD_UPDATE);
  EXPECT_TRUE(opkg.isRunning());
  opkg.startCmd(O::CMD_UPGRADE);
  EXPECT_TRUE(log.contains("a command runs already"));
  opkg.stop();
  EXPECT_FALSE(opkg.isRunning());
}

// Python makes a new bound-method object at each access of self.other, so removeCallback has to
// compare by equality; comparing identity would leave the callback in place and log "removed one
// called".
TEST_F(OpkgTest, PythonSeesTheCodesAndRemovesABoundMethodItWasGiven) {
  python();
  e2::python::exec(R"PY(
import builtins
from Components.Opkg import OpkgComponent
class Watcher:
    def __init__(self):
        self.events = []
        self.ipkg = OpkgComponent()
        self.ipkg.addCallback(self.callback)
        self.ipkg.addCallback(self.other)
        self.ipkg.removeCallback(self.other)
    def callback(self, event, param=None):
        self.events.append((event, param))
    def other(self, event, param=None):
        self.events.append('removed one called')
builtins.watcher = Watcher()
builtins.watcher.ipkg.startCmd(OpkgComponent.CMD_UPDATE)
builtins.codes = (OpkgComponent.EVENT_DONE, OpkgComponent.EVENT_ERROR, OpkgComponent.EVENT_LISTITEM, OpkgComponent.CMD_UPDATE)
)PY");
  advance(0);
  auto builtins = py::module_::import("builtins");
  // Python code may use these numbers directly, so their values are fixed here and not just their
  // names.
  EXPECT_EQ(py::repr(builtins.attr("codes")).cast<std::string>(), "(10, 11, 9, 3)");
  // An event without a parameter reaches Python as None, not as an empty text.
  EXPECT_EQ(py::repr(builtins.attr("watcher").attr("events")).cast<std::string>(),
            "[(11, 'the package tool /usr/bin/opkg is not on the box'), (10, None)]");
  // The builtins module outlives the test, so the watcher and its component are removed here.
  e2::python::exec("import builtins\ndel builtins.watcher, builtins.codes\n");
}

}  // namespace
}  // namespace kelvo::test
