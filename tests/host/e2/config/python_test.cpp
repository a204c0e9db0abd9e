// Components.config as Python plug-ins use it.
#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config_testing.hpp"
#include "e2/base/notice.hpp"
#include "e2/config/config.hpp"
#include "e2/python/interpreter.hpp"

namespace {

using kelvo::test::BoxTest;
using kelvo::test::LogCapture;
using kelvo::test::readFile;
using kelvo::test::stored;

// Python scripts embedded in C++ tests build and change the configuration tree through
// Components.config, and C++ then checks what arrived in the tree, the store, the settings file,
// the log and the user notices. Both languages work on the one tree behind e2::config(), so a test
// can seed the store before its script runs and look elements up by path afterwards. A script goes
// through run(), where a failed Python assert comes back as a C++ exception and becomes a test
// failure. Saving has two steps: save() on an element or section updates the store, and
// configfile.save() writes the store to the file.
class ConfigPython : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    python();
  }
  // Runs Python source; a Python exception fails the test with its message.
  void run(const std::string& source) {
    try {
      e2::python::exec("from Components.config import *\n" + source);
    } catch (const std::exception& e) {
      // ADD_FAILURE does not end the test, so the C++ checks after run() still execute and may
      // fail as a consequence of the script's error.
      ADD_FAILURE() << e.what();
    }
  }
};

// Names with a leading underscore stay on the Python object and do not become tree nodes, which is
// why dict() lists just "bar". The scripts raise SystemExit when an expected error is missing,
// because the except clauses for AttributeError or TypeError do not catch it.
TEST_F(ConfigPython, AttributeAccessAndMissingNames) {
  run(R"(
config.plugins.foo = ConfigSubsection()
config.plugins.foo.bar = ConfigYesNo(default=True)
assert config.plugins.foo.bar.value is True
assert not hasattr(config.plugins, "nope")
assert not hasattr(config.plugins.foo, "bar2")
assert hasattr(config, "misc")
try:
    config.plugins.nope.x
    raise SystemExit("no AttributeError")
except AttributeError as e:
    assert "config.plugins.nope" in str(e), str(e)
try:
    config.plugins.foo.bad = 5
    raise SystemExit("a plain value was accepted")
except TypeError:
    pass
config.plugins.foo._private = 5      # Python attributes of the object itself
assert config.plugins.foo._private == 5
assert sorted(config.plugins.foo.dict()) == ["bar"]
del config.plugins.foo.bar
assert not hasattr(config.plugins.foo, "bar")
config.plugins.foo.bar = ConfigYesNo(default=True)
assert getConfigListEntry("Label", config.plugins.foo.bar, "help") == ("Label", config.plugins.foo.bar, "help")
)");
  // The element was deleted and then assigned again in the script, so this finds the second one.
  // The typed lookup throws for a missing path or another kind of element.
  EXPECT_TRUE(e2::configAt<e2::ConfigYesNo>("config.plugins.foo.bar").value());
}

// Input that does not fit is adjusted rather than refused: 9 is not among the choices 1 to 3 and
// gives the default 2, 150 is cut to the limit 99, and the text "7" becomes the number 7. A
// default that is not a choice, "nope", gives the first choice, "a".
TEST_F(ConfigPython, ValuesKeepTheirPythonTypes) {
  run(R"(
c = config.plugins
c.ints = ConfigSelection(choices=[1, 2, 3], default=2)
assert c.ints.value == 2 and type(c.ints.value) is int
c.ints.value = 3
assert c.ints.value == 3
c.ints.value = 9                       # not a choice: the default
assert c.ints.value == 2
c.pairs = ConfigSelection([("a", "Alpha"), ("b", "Beta")], default="nope")
assert c.pairs.value == "a" and c.pairs.getText() == "Alpha"
assert c.pairs.choices == ["a", "b"] and c.pairs.description == {"a": "Alpha", "b": "Beta"}
c.pairs.index = 1
assert c.pairs.value == "b"
c.pairs.setChoices([("x", "X"), ("y", "Y")], default="x")
assert c.pairs.value == "x"
c.pairs.value = "y"
c.d = ConfigSelection(choices={"k1": "One", "k2": "Two"}, default="k2")
assert c.d.value == "k2" and c.d.getText() == "Two"
c.nothing = ConfigNothing()
assert c.nothing.value == "" and c.nothing.getText() == ""
c.num = ConfigInteger(default=5, limits=(0, 99))
c.num.value = 150
assert c.num.value == 99 and c.num.limits == (0, 99)
c.num.value = "7"
assert c.num.value == 7
c.n = ConfigNumber(default=3)
assert c.n.value == 3
c.t = ConfigText(default="hi", fixed_size=False, visible_width=20)
c.t.value = "hello"
assert c.t.value == "hello" and c.t.getText() == "hello"
c.clock = ConfigClock(default=0)       # 01:00 in the tests' time zone
assert c.clock.value == [1, 0], c.clock.value
c.clock.value = [7, 30]
assert c.clock.value == [7, 30] and c.clock.getText() == "07:30"
c.when = ConfigDateTime(default=1767294900, formatstring="%d.%m.%Y %H:%M", increment=60)
assert (c.when.value, c.when.getText()) == (1767294900, "01.01.2026 20:15")
c.when.value = 1767294960
assert c.when.getText() == "01.01.2026 20:16"
c.yn = ConfigYesNo()
assert c.yn.getText() == "no"
c.yn.value = 1
assert c.yn.value is True and c.yn.getText() == "yes"
c.b = ConfigBoolean(default=True, descriptions={False: "off!", True: "on!"})
assert c.b.getText() == "on!"
c.oo = ConfigOnOff(default=True)
c.ed = ConfigEnableDisable()
assert (c.oo.getText(), c.ed.getText()) == ("on", "disable")
assert c.yn.getValue() is True
c.yn.setValue(False)
assert c.yn.value is False
assert isinstance(c.yn, ConfigElement) and not isinstance(c, ConfigElement)
for e in (c.ints, c.pairs, c.num, c.t, c.clock, c.yn, c.when):
    e.save()
assert c.clock.saved_value == "7:30" and c.ints.saved_value is None
)");
  // The stored form has no padding: a time of 7:05 would be stored as "7:5", while getText() shows
  // two digits for the hour, as in "07:30".
  EXPECT_EQ(stored("config.plugins.clock"), "7:30");
  // The number of seconds is stored, not the formatted text: 1767294900 plus 60, shown as 20:16.
  EXPECT_EQ(stored("config.plugins.when"), "1767294960");
  EXPECT_EQ(stored("config.plugins.pairs"), "y");
  EXPECT_EQ(stored("config.plugins.num"), "7");
  EXPECT_EQ(stored("config.plugins.t"), "hello");
  // The value went from 2 to 3, and the refused 9 put it back to 2 before the save.
  EXPECT_EQ(stored("config.plugins.ints"), std::nullopt);  // the default
  // It was set to true and then to False again, its starting value, so the save leaves no entry.
  EXPECT_EQ(stored("config.plugins.yn"), std::nullopt);
}

TEST_F(ConfigPython, SettingsFileRoundTrip) {
  // None of these keys has an element when load() runs. The texts wait in the store, and an
  // element picks up its own when it is attached.
  writeBoxFile("/etc/enigma2/settings",
               "config.plugins.foo.level=3\n"
               "config.plugins.foo.mode=2\n"
               "config.plugins.notyet.x=kept\n"
               "garbage line\n");
  // The capture has to exist before the script runs, since load() is what logs the malformed line.
  LogCapture log;
  run(R"(
configfile.load()
config.plugins.foo = ConfigSubsection()
config.plugins.foo.level = ConfigInteger(default=0, limits=(0, 10))
config.plugins.foo.mode = ConfigSelection(choices=[1, 2, 3], default=1)
config.plugins.foo.flag = ConfigYesNo(default=False)
assert config.plugins.foo.level.value == 3
assert config.plugins.foo.mode.value == 2 and type(config.plugins.foo.mode.value) is int
assert configfile.getResolvedKey("config.plugins.notyet.x") == "kept"
assert configfile.getResolvedKey("config.plugins.none") is None
config.plugins.foo.level.value = 0
config.plugins.foo.flag.value = True
assert config.plugins.foo.isChanged()
config.plugins.foo.save()
configfile.save()
)");
  EXPECT_TRUE(log.contains("garbage line"));
  // The whole text is compared. Level went from 3 to its default 0, so its line is gone; flag now
  // differs from its default and gains one; mode stays because 2 is not its default 1; the key
  // without an element is carried over.
  EXPECT_EQ(readFile(box("/etc/enigma2/settings")),
            "config.plugins.foo.flag=true\n"
            "config.plugins.foo.mode=2\n"
            "config.plugins.notyet.x=kept\n");
}

// A settings file that cannot be written (a full disk) does not fail the plug-in that saves it:
// the save is said in the log and told on screen, once until a save succeeds; so is one held back
// because the file there could not be read.
TEST_F(ConfigPython, ASaveThatFailsIsToldNotRaised) {
  std::vector<std::string> told;
  // The handler refers to the local told, so it must not outlive this test. The one it replaces is
  // kept for the last line to put back.
  const auto previous =
      e2::setUserNotice([&](std::string_view, std::string_view text, e2::NoticeKind) { told.emplace_back(text); });
  LogCapture log;
  {
    // The replacement lasts until the enclosing block closes. It reports failure as the system
    // call would, with errno set and -1 returned, and the notice checked below must carry the text
    // for ENOSPC.
    kelvo::test::FileSystemCallsReplaced full({.setMode = [](int, mode_t) {
      errno = ENOSPC;
      return -1;
    }});
    run(R"(
config.plugins.full = ConfigSubsection()
config.plugins.full.x = ConfigInteger(default=0)
config.plugins.full.x.value = 5
config.plugins.full.x.save()
configfile.save()
configfile.save()
)");
  }
  EXPECT_TRUE(log.contains("cannot write the settings")) << testing::PrintToString(log.lines);
  // Two saves failed and one notice came. The check is fatal because told[0] is read next.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("No space left on device"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("/etc/enigma2/settings"), std::string::npos) << told[0];
  // The notice names the path as the box knows it, without the test's root directory in front.
  EXPECT_EQ(told[0].find(root().string()), std::string::npos) << told[0];
  // The real calls are back. The value 5 is still in the store from the failed attempts, so it
  // reaches the file without being set again.
  run("configfile.save()\n");
  EXPECT_NE(readFile(box("/etc/enigma2/settings")).find("config.plugins.full.x=5\n"), std::string::npos);
  // A file that could not be read is left as it is: told once.
  told.clear();
  // The regular file has to go first, because a directory cannot be created over it. A directory
  // in that place exists but cannot be read as settings.
  std::filesystem::remove(box("/etc/enigma2/settings"));
  std::filesystem::create_directories(box("/etc/enigma2/settings"));
  run("configfile.load()\nconfigfile.save()\nconfigfile.save()\n");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("/etc/enigma2/settings"), std::string::npos) << told[0];
  e2::setUserNotice(previous);
}

// With immediate_feedback=False a notifier waits for save(), so "final" is missing after the
// assignment and appears after e.save(). In the last step, first and broken are removed and
// nothing is saved, which leaves "last" as the sole call.
TEST_F(ConfigPython, Notifiers) {
  LogCapture log;
  run(R"(
calls = []
config.plugins.n = ConfigSubsection()
e = config.plugins.n.e = ConfigYesNo()
def first(el):
    calls.append(("first", el.value))
def broken(el):
    raise ValueError("boom from python")
def last(el, *extra):
    calls.append(("last", el.value) + extra)
def final(el):
    calls.append(("final", el.value))
e.addNotifier(first)
e.addNotifier(broken, initial_call=False)
e.addNotifier(last, initial_call=False, extra_args=("x",))
e.addNotifier(final, initial_call=False, immediate_feedback=False)
assert calls == [("first", False)], calls
e.value = True                          # the broken one does not stop the set
assert e.value is True
assert calls[1:] == [("first", True), ("last", True, "x")], calls
e.save()
assert calls[-1] == ("final", True), calls
e.removeNotifier(first)
e.removeNotifier(broken)
del calls[:]
e.value = False
assert calls == [("last", False, "x")], calls
assert e is config.plugins.n.e
)");
  // The exception does not reach the assignment in Python; it goes to the log together with the
  // path of the element.
  EXPECT_TRUE(log.contains("boom from python"));
  EXPECT_TRUE(log.contains("config.plugins.n.e"));
}

TEST_F(ConfigPython, SubListsAndNoSave) {
  // Two places are seeded but three items are appended, so the third keeps its default "". A name
  // is read when its item enters the list, as the index is part of the key.
  e2::config().store().parse("config.plugins.l.items.0.name=zero\nconfig.plugins.l.items.1.name=one\n");
  run(R"(
config.plugins.l = ConfigSubsection()
config.plugins.l.items = ConfigSubList()
items = config.plugins.l.items
for i in range(3):
    s = ConfigSubsection()
    s.name = ConfigText(default="")
    items.append(s)
assert len(items) == 3
assert [s.name.value for s in items] == ["zero", "one", ""]
assert items[-1] is items[2]
try:
    items[3]
    raise SystemExit("no IndexError")
except IndexError:
    pass
del items[0]
assert [s.name.value for s in items] == ["one", ""]
items.remove(items[1])
assert len(items) == 1
config.plugins.l.temp = NoSave(ConfigText(default="a"))
config.plugins.l.temp.value = "b"
config.plugins.l.save()
)");
  // Deleting items[0] moved "one" from place 1 to place 0, and its key moved with it.
  EXPECT_EQ(stored("config.plugins.l.items.0.name"), "one");
  EXPECT_EQ(stored("config.plugins.l.items.1.name"), std::nullopt);
  EXPECT_EQ(stored("config.plugins.l.temp"), std::nullopt);
}

// The script keeps no variables for these elements, so after gc.collect() the subclass and the
// note can be found again only if the tree keeps the Python objects themselves alive.
TEST_F(ConfigPython, PythonSubclassesAndAttributesLiveInTheTree) {
  run(R"(
import gc
class Special(ConfigYesNo):
    def describe(self):
        return "special " + str(self.value)
config.plugins.s = ConfigSubsection()
config.plugins.s.x = Special(default=True)
config.plugins.s.plain = ConfigText()
config.plugins.s.plain.note = "remember me"
gc.collect()
assert isinstance(config.plugins.s.x, Special)
assert config.plugins.s.x.describe() == "special True"
assert config.plugins.s.plain.note == "remember me"
)");
}

TEST_F(ConfigPython, ResetReleasesPythonObjects) {
  // The list of released names sits in a module registered in sys.modules, so that it outlives the
  // tree and the second script can reach it.
  run(R"(
import sys, types
probe = sys.modules["config_probe"] = types.ModuleType("config_probe")
probe.released = []
class Notifier:
    def __del__(self):
        probe.released.append("notifier")
    def __call__(self, el):
        pass
class Element(ConfigYesNo):
    def __del__(self):
        probe.released.append("element")
config.plugins.r = ConfigSubsection()
config.plugins.r.e = Element()
config.plugins.r.e.addNotifier(Notifier())
)");
  e2::config().reset();
  // The collection comes before the check so that objects held in reference cycles are counted
  // too. The names are sorted because the order of release is not part of the test.
  run(R"(
import gc, sys
gc.collect()
assert sorted(sys.modules["config_probe"].released) == ["element", "notifier"], sys.modules["config_probe"].released
assert not hasattr(config.plugins, "r")
)");
}

TEST_F(ConfigPython, ConfigErrorBecomesAttributeError) {
  // The first emplace returns the new section, so the second adds "n" inside "cpp". In the script,
  // getattr falls back to its third argument on AttributeError alone, which shows how the missing
  // name is reported.
  e2::config().plugins().emplace<e2::ConfigSubsection>("cpp").emplace<e2::ConfigNumber>("n", 4);
  run(R"(
assert config.plugins.cpp.n.value == 4
assert getattr(config.plugins.cpp, "missing", "fallback") == "fallback"
)");
}

// A value whose truth cannot be told raises its own error where a switch takes it; before, the
// error was left set behind the answer and Python saw a SystemError.
TEST_F(ConfigPython, AFailingTruthRaisesItsOwnError) {
  // Both ways in are tried, value and default. The lambdas use setattr because a lambda cannot
  // hold an assignment statement, and the last assert shows that a failed assignment leaves the
  // old value True.
  run(R"(
class Undecided:
    def __bool__(self):
        raise ValueError("undecided")

config.plugins.switch = ConfigYesNo(default=True)
for assign in (lambda: setattr(config.plugins.switch, 'value', Undecided()),
               lambda: setattr(config.plugins.switch, 'default', Undecided())):
    try:
        assign()
    except ValueError as e:
        assert str(e) == "undecided", e
    else:
        raise AssertionError("no error")
assert config.plugins.switch.value is True
)");
}

}  // namespace
