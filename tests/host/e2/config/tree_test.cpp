// The configuration tree and the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config_testing.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/notice.hpp"
#include "e2/config/config.hpp"

namespace {

using kelvo::test::BoxTest;
using kelvo::test::LogCapture;
using kelvo::test::readFile;
using kelvo::test::stored;

class ConfigTree : public BoxTest {};

TEST_F(ConfigTree, MissingNamesAndPathsRaiseConfigError) {
  auto& foo = e2::config().plugins().emplace<e2::ConfigSubsection>("foo");
  foo.emplace<e2::ConfigYesNo>("bar", true);

  EXPECT_THROW(foo.get("nope"), e2::ConfigError);
  EXPECT_THROW(foo.get("nope"), std::out_of_range);
  EXPECT_THROW(foo.at<e2::ConfigText>("bar"), e2::ConfigError);  // there, but another kind
  EXPECT_THROW(e2::configAt("config.plugins.foo.nope"), e2::ConfigError);
  EXPECT_THROW(e2::configAt("config.plugins.foo.bar.deeper"), e2::ConfigError);
  EXPECT_THROW(e2::configAt<e2::ConfigText>("config.plugins.foo.bar"), e2::ConfigError);
  EXPECT_THROW(e2::config().at<e2::ConfigSubsection>("other"), e2::ConfigError);
  for (const char* bad : {"plugins.foo.bar", "config.plugins..bar", "config.plugins.foo.bar.", "", "configx.plugins"}) {
    EXPECT_EQ(e2::configFind(bad), nullptr) << bad;
  }
  try {
    e2::configAt("config.plugins.foo.nope");
  } catch (const e2::ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("config.plugins.foo.nope"), std::string::npos);
  }

  EXPECT_TRUE(e2::configAt<e2::ConfigYesNo>("config.plugins.foo.bar").value());
  EXPECT_EQ(&e2::configAt("config"), &e2::config());
  EXPECT_EQ(&e2::configAt("config.misc"), &e2::config().misc());
}

TEST_F(ConfigTree, AttachingTakesTheStoredValueAndPath) {
  e2::config().store().parse("config.plugins.foo.bar=true\nconfig.plugins.foo.num=42\n");
  // A subsection built before it is attached: its elements load when it enters the tree.
  auto foo = std::make_shared<e2::ConfigSubsection>();
  auto& bar = foo->emplace<e2::ConfigYesNo>("bar");
  EXPECT_EQ(bar.path(), "");
  EXPECT_FALSE(bar.value());
  e2::config().plugins().set("foo", foo);
  EXPECT_EQ(bar.path(), "config.plugins.foo.bar");
  EXPECT_TRUE(bar.value());
  EXPECT_FALSE(bar.isChanged());

  // Re-assigning a name replaces the element; the new one loads the stored value too.
  auto first = foo->findShared("num");
  EXPECT_EQ(first, nullptr);
  auto& num = foo->emplace<e2::ConfigNumber>("num", 1);
  EXPECT_EQ(num.value(), 42);
  auto old = foo->findShared("num");
  auto& replacement = foo->emplace<e2::ConfigInteger>("num", 0, e2::ConfigInteger::Limits{0, 10});
  EXPECT_EQ(replacement.value(), 10);
  EXPECT_EQ(old->path(), "");
  EXPECT_EQ(old->parent(), nullptr);
  EXPECT_EQ(&e2::configAt("config.plugins.foo.num"), &replacement);

  // No stored value: the element keeps the value it has, its saved state is the default.
  auto& text = foo->emplace<e2::ConfigText>("text", "d");
  EXPECT_EQ(text.value(), "d");
  EXPECT_FALSE(text.savedValue().has_value());

  // Children in the order they were added; removal detaches.
  ASSERT_EQ(foo->children().size(), 3u);
  EXPECT_EQ(foo->children()[1]->name(), "num");
  EXPECT_TRUE(foo->remove("text"));
  EXPECT_FALSE(foo->contains("text"));
  EXPECT_FALSE(foo->remove("text"));
}

TEST_F(ConfigTree, MovingANodeAndRefusingCycles) {
  auto& a = e2::config().plugins().emplace<e2::ConfigSubsection>("a");
  auto& b = e2::config().plugins().emplace<e2::ConfigSubsection>("b");
  auto& x = a.emplace<e2::ConfigText>("x", "v");
  b.set("y", x.shared_from_this());
  EXPECT_FALSE(a.contains("x"));
  EXPECT_EQ(x.path(), "config.plugins.b.y");
  EXPECT_THROW(b.set("self", b.shared_from_this()), std::invalid_argument);
  EXPECT_THROW(b.set("loop", e2::config().plugins().shared_from_this()), std::invalid_argument);
}

TEST_F(ConfigTree, SavingASectionSavesEverythingBelowIt) {
  auto& foo = e2::config().plugins().emplace<e2::ConfigSubsection>("foo");
  foo.emplace<e2::ConfigYesNo>("a").setValue(true);
  auto& inner = foo.emplace<e2::ConfigSubsection>("inner");
  inner.emplace<e2::ConfigText>("t").setValue("hello");
  auto& other = e2::config().misc().emplace<e2::ConfigNumber>("n");
  other.setValue(3);
  EXPECT_TRUE(foo.isChanged());
  foo.save();
  EXPECT_FALSE(foo.isChanged());
  EXPECT_EQ(stored("config.plugins.foo.a"), "true");
  EXPECT_EQ(stored("config.plugins.foo.inner.t"), "hello");
  EXPECT_EQ(stored("config.misc.n"), std::nullopt);
  EXPECT_TRUE(other.isChanged());
  foo.at<e2::ConfigYesNo>("a").setValue(false);
  foo.cancel();
  EXPECT_TRUE(foo.at<e2::ConfigYesNo>("a").value());
}

TEST_F(ConfigTree, ResetDropsEverythingAndRecreatesTheBaseSections) {
  auto& foo = e2::config().plugins().emplace<e2::ConfigSubsection>("foo");
  auto& flag = foo.emplace<e2::ConfigYesNo>("flag");
  auto keep = flag.shared_from_this();
  flag.addNotifier([](e2::ConfigElement&) {});
  e2::config().emplace<e2::ConfigSubsection>("usage");
  e2::config().store().set("config.x", "1");
  e2::config().reset();
  EXPECT_EQ(e2::config().children().size(), 2u);
  EXPECT_TRUE(e2::config().contains("plugins"));
  EXPECT_TRUE(e2::config().contains("misc"));
  EXPECT_FALSE(e2::config().plugins().contains("foo"));
  EXPECT_TRUE(e2::config().store().empty());
  EXPECT_EQ(flag.notifierCount(), 0u);
  EXPECT_EQ(flag.path(), "");
}

TEST_F(ConfigTree, NoSaveElementsNeverTouchTheSettings) {
  e2::config().store().parse("config.plugins.ns.flag=true\n");
  auto& ns = e2::config().plugins().emplace<e2::ConfigSubsection>("ns");
  auto flag = e2::NoSave(std::make_shared<e2::ConfigYesNo>());
  ns.set("flag", flag);
  EXPECT_FALSE(flag->value());  // nothing taken from the settings
  auto other = e2::NoSave(std::make_shared<e2::ConfigText>("d"));
  ns.set("other", other);
  flag->setValue(true);
  other->setValue("changed");
  ns.save();
  EXPECT_FALSE(flag->isChanged());
  EXPECT_EQ(stored("config.plugins.ns.flag"), "true");  // left as it was
  EXPECT_EQ(stored("config.plugins.ns.other"), std::nullopt);
  other->setValue("again");
  other->cancel();
  EXPECT_EQ(other->value(), "changed");
}

TEST_F(ConfigTree, SubListItemsArePlacesInTheSettings) {
  e2::config().store().parse(
      "config.plugins.x.count=3\n"
      "config.plugins.x.list.0.name=A\n"
      "config.plugins.x.list.1.name=B\n"
      "config.plugins.x.list.2.name=C\n"
      "config.plugins.x.list.2.on=true\n"
      "config.plugins.x.listing=keep\n");
  auto& x = e2::config().plugins().emplace<e2::ConfigSubsection>("x");
  auto& count = x.emplace<e2::ConfigNumber>("count");
  auto& list = x.emplace<e2::ConfigSubList>("list");
  for (std::int64_t i = 0; i < count.value(); ++i) {
    auto& item = list.emplaceBack<e2::ConfigSubsection>();
    item.emplace<e2::ConfigText>("name");
    item.emplace<e2::ConfigYesNo>("on");
  }
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.at<e2::ConfigSubsection>(1).at<e2::ConfigText>("name").value(), "B");
  EXPECT_EQ(e2::configAt<e2::ConfigText>("config.plugins.x.list.2.name").value(), "C");
  EXPECT_THROW(list[3], e2::ConfigError);
  EXPECT_EQ(e2::configFind("config.plugins.x.list.3.name"), nullptr);

  // Taking one out moves the ones behind it up, values and all.
  auto& last = list.at<e2::ConfigSubsection>(2);
  list.removeAt(1);
  EXPECT_EQ(last.name(), "1");
  EXPECT_EQ(last.at<e2::ConfigText>("name").path(), "config.plugins.x.list.1.name");
  EXPECT_EQ(last.at<e2::ConfigText>("name").value(), "C");
  count.setValue(static_cast<std::int64_t>(list.size()));
  x.save();
  e2::config().saveFile();
  EXPECT_EQ(readFile(box("/etc/enigma2/settings")),
            "config.plugins.x.count=2\n"
            "config.plugins.x.list.0.name=A\n"
            "config.plugins.x.list.1.name=C\n"
            "config.plugins.x.list.1.on=true\n"
            "config.plugins.x.listing=keep\n");
  EXPECT_TRUE(list.remove(list[0]));
  EXPECT_FALSE(list.remove(x));
}

// ---------------------------------------------------------------------------------------------

class ConfigFile : public BoxTest {};

TEST_F(ConfigFile, RoundTripKeepsUndefinedSectionsAndWritesSortedLines) {
  LogCapture log;
  writeBoxFile("/etc/enigma2/settings",
               "config.plugins.foo.name=Kitchen box\n"
               "config.other.section.value=kept\n"
               "config.plugins.foo.enabled=True\r\n"
               "this line is broken\n"
               "\n"
               "config.plugins.foo.mode=hd\n"
               "config.plugins.foo.level=77\n"
               "config.plugins.foo.alarm=6:45\n"
               "config.misc.zzz=last\n");
  e2::config().load();
  EXPECT_TRUE(log.contains(":4:"));

  auto& foo = e2::config().plugins().emplace<e2::ConfigSubsection>("foo");
  auto& enabled = foo.emplace<e2::ConfigYesNo>("enabled");
  auto& name = foo.emplace<e2::ConfigText>("name");
  auto& mode = foo.emplace<e2::ConfigSelection>("mode", e2::choicesOf({"sd", "hd", "uhd"}), e2::ConfigValue("sd"));
  auto& level = foo.emplace<e2::ConfigInteger>("level", 10, e2::ConfigInteger::Limits{0, 100});
  auto& alarm = foo.emplace<e2::ConfigClock>("alarm", std::time_t{0});
  auto& fresh = foo.emplace<e2::ConfigYesNo>("fresh", true);
  EXPECT_TRUE(enabled.value());
  EXPECT_EQ(name.value(), "Kitchen box");
  EXPECT_EQ(mode.valueText(), "hd");
  EXPECT_EQ(level.value(), 77);
  EXPECT_EQ(alarm.value(), (e2::ClockTime{6, 45}));
  EXPECT_TRUE(fresh.value());

  level.setValue(10);           // back to the default: its line goes
  name.setValue("Living room");
  mode.setValue("uhd");
  fresh.setValue(false);        // a new line
  alarm.setValue({7, 5});
  foo.save();
  e2::config().saveFile();
  EXPECT_EQ(readFile(box("/etc/enigma2/settings")),
            "config.misc.zzz=last\n"
            "config.other.section.value=kept\n"
            "config.plugins.foo.alarm=7:5\n"
            "config.plugins.foo.enabled=true\n"
            "config.plugins.foo.fresh=false\n"
            "config.plugins.foo.mode=uhd\n"
            "config.plugins.foo.name=Living room\n");

  // What was written reads back into the same values.
  e2::config().reset();
  e2::config().load();
  auto& again = e2::config().plugins().emplace<e2::ConfigSubsection>("foo");
  EXPECT_EQ(again.emplace<e2::ConfigText>("name").value(), "Living room");
  EXPECT_EQ(again.emplace<e2::ConfigClock>("alarm").valueText(), "7:5");
  EXPECT_EQ(again.emplace<e2::ConfigInteger>("level", 10, e2::ConfigInteger::Limits{0, 100}).value(), 10);
}

TEST_F(ConfigFile, DefaultsAreNotWritten) {
  auto& foo = e2::config().plugins().emplace<e2::ConfigSubsection>("foo");
  auto& a = foo.emplace<e2::ConfigYesNo>("a", true);
  auto& b = foo.emplace<e2::ConfigText>("b", "x");
  auto& forced = foo.emplace<e2::ConfigNumber>("forced", 5);
  forced.setSaveForced(true);
  a.setValue(true);
  b.setValue("x");
  foo.save();
  e2::config().saveFile();
  EXPECT_EQ(readFile(box("/etc/enigma2/settings")), "config.plugins.foo.forced=5\n");
}

TEST_F(ConfigFile, MissingFileIsAnEmptyStoreAndSavingCreatesIt) {
  std::filesystem::remove_all(box("/etc/enigma2"));
  e2::config().store().set("config.stale", "1");
  EXPECT_NO_THROW(e2::config().load());
  EXPECT_TRUE(e2::config().store().empty());
  e2::config().misc().emplace<e2::ConfigText>("t").setValue("line one\nline two");
  e2::config().misc().save();
  e2::config().saveFile();
  EXPECT_EQ(readFile(box("/etc/enigma2/settings")), "config.misc.t=line one line two\n");
  // Writing replaces the file whole: no temporary files are left beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(box("/etc/enigma2"))) ++files;
  EXPECT_EQ(files, 1u);
}

// A settings file that is there but cannot be read gives the defaults, and is never replaced by
// them: the user's settings in it stay for a run that can read it.
TEST_F(ConfigFile, AFileThatCannotBeReadIsLeftAsItIs) {
  namespace fs = std::filesystem;
  const auto settings = box("/etc/enigma2/settings");
  const std::string text = "config.osd.language=es_ES\n";
  const auto outside = box("/outside");
  using kelvo::test::BadFile;
  for (const BadFile kind : {BadFile::Link, BadFile::Fifo, BadFile::Folder, BadFile::Huge}) {
    SCOPED_TRACE(kelvo::test::nameOf(kind));
    e2::log::forgetRepeats();  // each case a run of its own: its refusal is told again
    LogCapture log;
    kelvo::test::layBadFile(settings, kind, text, outside);
    const auto type = fs::symlink_status(settings).type();
    e2::config().load();
    EXPECT_TRUE(e2::config().store().empty());
    ASSERT_TRUE(e2::config().unreadFile());
    EXPECT_TRUE(log.contains("the defaults are used, and the file is left as it is"));
    auto& t = e2::config().misc().emplace<e2::ConfigText>("t");
    t.setValue("changed");
    t.save();
    EXPECT_FALSE(e2::config().saveFile());
    EXPECT_TRUE(log.contains("the settings are not saved"));
    EXPECT_EQ(fs::symlink_status(settings).type(), type);
    if (kind == BadFile::Link) {
      EXPECT_EQ(readFile(outside / "settings.target"), text);
    }
    if (type == fs::file_type::directory) {
      EXPECT_TRUE(fs::is_regular_file(settings / "inside"));
    }
    // Another file may still be written; the settings once readable are read and written again.
    EXPECT_TRUE(e2::config().saveFileTo(box("/etc/enigma2/settings.copy")));
    fs::remove_all(settings);
    writeBoxFile("/etc/enigma2/settings", "config.misc.u=1\n");
    e2::config().load();
    EXPECT_FALSE(e2::config().unreadFile());
    EXPECT_TRUE(e2::config().saveFile());
    e2::config().reset();
  }
}

// A settings file the box did not read is not lost to the save at the shut-down: one that came
// after the box found none (a disk mounted late), or that another program changed since the box
// read it, is read in first, and what the box changed in this run goes over its settings. The
// mode of the file replaced is kept.
TEST_F(ConfigFile, ASettingsFileTheBoxDidNotReadIsReadIn) {
  namespace fs = std::filesystem;
  std::vector<std::string> told;
  const auto previous = e2::setUserNotice([&](std::string_view, std::string_view text, e2::NoticeKind) { told.emplace_back(text); });
  const auto settings = box("/etc/enigma2/settings");
  fs::remove_all(settings);
  e2::config().load();
  auto& t = e2::config().misc().emplace<e2::ConfigText>("t");
  t.setValue("the box's");
  t.save();
  writeBoxFile("/etc/enigma2/settings", "config.misc.t=the user's\nconfig.osd.language=es_ES\n");
  fs::permissions(settings, static_cast<fs::perms>(0600));
  EXPECT_TRUE(e2::config().saveFile());
  EXPECT_EQ(readFile(settings), "config.misc.t=the box's\nconfig.osd.language=es_ES\n");
  EXPECT_EQ(fs::status(settings).permissions(), static_cast<fs::perms>(0600));
  EXPECT_EQ(told.size(), 1u);
  // Saved again as the box wrote it: nothing read in; another program's edit: read in again, a
  // setting the box set back to its default dropped.
  EXPECT_TRUE(e2::config().saveFile());
  EXPECT_EQ(told.size(), 1u);
  writeBoxFile("/etc/enigma2/settings", "config.misc.t=the box's\nconfig.osd.language=es_ES\nconfig.misc.edited=1\n");
  t.setValue("");
  t.save();
  EXPECT_TRUE(e2::config().saveFile());
  EXPECT_EQ(readFile(settings), "config.misc.edited=1\nconfig.osd.language=es_ES\n");
  EXPECT_EQ(told.size(), 2u);
  for (const auto& entry : fs::directory_iterator(settings.parent_path())) {
    EXPECT_EQ(entry.path(), settings) << "nothing kept aside: nothing was lost";
  }
  e2::setUserNotice(previous);
}

// A disk mounted over /etc/enigma2 after the box saved this run's settings (the volume set to
// 77) holds the settings as the box first read them, and one of its own. It is no later version
// of what the box wrote: every change this run made since the load goes over it, and the rest of
// it is kept.
TEST_F(ConfigFile, ASettingsFileOnALateDiskTakesEveryChangeOfThisRun) {
  kelvo::test::LateDisk disk(root());
  if (!disk.available()) GTEST_SKIP() << disk.why();
  const std::string read = "config.audio.volume=50\nconfig.misc.kept=1\n";
  writeBoxFile("/etc/enigma2/settings", read);
  e2::config().load();
  e2::config().store().set("config.audio.volume", "77");
  e2::config().store().erase("config.misc.kept");
  ASSERT_TRUE(e2::config().saveFile());
  kelvo::test::writeFile(disk.path(), "settings", read + "config.misc.disk=yes\n");
  disk.mountOver(box("/etc/enigma2"));
  std::vector<std::string> told;
  const auto previous =
      e2::setUserNotice([&](std::string_view, std::string_view text, e2::NoticeKind) { told.emplace_back(text); });
  EXPECT_TRUE(e2::config().saveFile());
  EXPECT_TRUE(e2::config().saveFile());
  e2::setUserNotice(previous);
  EXPECT_EQ(readFile(disk.path() / "settings"), "config.audio.volume=77\nconfig.misc.disk=yes\n");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "A settings file from elsewhere is in its place (a disk mounted since, or a file where the box found "
            "none):\n/etc/enigma2/settings\nIts entries are kept, with this run's changes over them.");
}

// Where another program and the box both changed one setting since the box last read or wrote
// the file, each its own way (a value, a setting the box dropped), the box's stands, the other
// program's other changes too, and the file found is kept as "settings_found" first.
TEST_F(ConfigFile, WhereBothChangedASettingTheBoxsStandsAndTheFileIsKeptAside) {
  writeBoxFile("/etc/enigma2/settings", "config.misc.a=1\nconfig.misc.b=1\nconfig.misc.c=1\n");
  e2::config().load();
  e2::config().store().set("config.misc.a", "the box's");
  e2::config().store().erase("config.misc.c");
  const std::string theirs = "config.misc.a=theirs\nconfig.misc.b=2\nconfig.misc.c=2\n";
  writeBoxFile("/etc/enigma2/settings", theirs);
  std::vector<std::string> told;
  const auto previous =
      e2::setUserNotice([&](std::string_view, std::string_view text, e2::NoticeKind) { told.emplace_back(text); });
  EXPECT_TRUE(e2::config().saveFile());
  e2::setUserNotice(previous);
  EXPECT_EQ(readFile(box("/etc/enigma2/settings")), "config.misc.a=the box's\nconfig.misc.b=2\n");
  EXPECT_EQ(readFile(box("/etc/enigma2/settings_found")), theirs);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "The settings file was changed by another program while the box was using it:\n/etc/enigma2/settings\n"
            "Its changes and the box's changes since are both kept; where both changed the same entry, the box's "
            "change stands, and the file found is kept as /etc/enigma2/settings_found.");
}

TEST_F(ConfigFile, LoadingAgainGivesDefinedElementsTheFileValues) {
  auto& foo = e2::config().plugins().emplace<e2::ConfigSubsection>("foo");
  auto& a = foo.emplace<e2::ConfigYesNo>("a");
  auto& b = foo.emplace<e2::ConfigNumber>("b", 1);
  b.setValue(9);
  b.save();
  std::vector<std::string> seen;
  a.addNotifier([&](e2::ConfigElement& e) { seen.push_back(e.valueText()); }, false);
  auto file = kelvo::test::writeFile(root(), "/tmp/other-settings", "config.plugins.foo.a=yes\n");
  e2::config().loadFrom(file);
  EXPECT_TRUE(a.value());
  EXPECT_EQ(b.value(), 1);  // not in the file: the default
  EXPECT_EQ(seen, (std::vector<std::string>{"true"}));
  EXPECT_FALSE(a.isChanged());
}

}  // namespace
