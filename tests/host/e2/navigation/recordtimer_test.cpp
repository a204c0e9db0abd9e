// The record timers in C++: timers.xml read and written, the tuner conflicts, the states on the
// host's clock, the after-event actions, the guide's lookup and the next recording.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <pugixml.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/log.hpp"
#include "e2/base/notice.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/navigation/recordtimer_file.hpp"
#include "e2/navigation/timerchecks.hpp"
#include "e2/service/database.hpp"
#include "e2/text/time.hpp"

namespace {

using e2::AfterEvent;
using e2::RecordTimer;
using e2::RecordTimerEntry;
using e2::RecordTimerEntryPtr;
using e2::TimerEntry;

constexpr const char* kOne = "1:0:19:1001:401:1:C00000:0:0:0:";
constexpr const char* kTwo = "1:0:19:1002:401:1:C00000:0:0:0:";
constexpr const char* kSport = "1:0:19:2001:402:1:C00000:0:0:0:";

class Timers : public kelvo::test::BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    timers().reset();
    timers().setAfterEventHook(nullptr);
  }
  void TearDown() override {
    timers().reset();
    for (int id : listeners_) timers().removeStateListener(id);
    BoxTest::TearDown();
  }
  static RecordTimer& timers() { return RecordTimer::instance(); }
  std::time_t now() { return clock().seconds(); }

  RecordTimerEntryPtr timer(const std::string& ref, std::time_t begin, std::time_t end, const std::string& name = "T") {
    return std::make_shared<RecordTimerEntry>(e2::eServiceReference(ref), begin, end, name, "", std::nullopt);
  }
  // Notes every state change as "name:state".
  std::vector<std::string>& watchStates() {
    listeners_.push_back(timers().addStateListener(
        [this](const RecordTimerEntryPtr& e) { states_.push_back(e->name + ":" + std::to_string(e->state)); }));
    return states_;
  }
  std::string fileText() { return kelvo::test::readFile(box("/etc/enigma2/timers.xml")); }

 private:
  std::vector<int> listeners_;
  std::vector<std::string> states_;
};

// The attributes of each <timer> and its log lines, in order.
struct TimerElement {
  std::map<std::string, std::string> attributes;
  std::vector<std::string> log;
};
std::vector<TimerElement> timerElements(const std::string& xml) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(xml.c_str()));
  std::vector<TimerElement> out;
  for (auto node : doc.document_element().children("timer")) {
    TimerElement t;
    for (auto a : node.attributes()) t.attributes[a.name()] = a.value();
    for (auto l : node.children("log")) {
      t.log.push_back(std::string(l.attribute("code").value()) + "@" + l.attribute("time").value() + ":" + l.child_value());
    }
    out.push_back(std::move(t));
  }
  return out;
}

TEST_F(Timers, RealFilesLoadWithEveryAttributeAndWriteBackEqual) {
  KELVO_REAL_DATA_OR_SKIP(real, "timers");
  for (const char* box : {"enigma2pc-box", "zgemma-box"}) {
    SCOPED_TRACE(box);
    const std::string original = kelvo::test::readFile(real / box / "timers.xml");
    writeBoxFile("/etc/enigma2/timers.xml", original);
    timers().load();
    ASSERT_EQ(timers().processedTimers().size(), 1u);  // both lie in the past
    EXPECT_TRUE(timers().timerList().empty());
    ASSERT_TRUE(timers().save());
    const std::string written = fileText();
    const auto before = timerElements(original), after = timerElements(written);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    for (const auto& [name, value] : before[0].attributes) {
      EXPECT_EQ(after[0].attributes.count(name) ? after[0].attributes.at(name) : "<missing>", value) << name;
    }
    EXPECT_EQ(after[0].log, before[0].log);
    // And what the box wrote reads back to the same text.
    timers().load();
    ASSERT_TRUE(timers().save());
    EXPECT_EQ(fileText(), written);
  }
  const auto& e = *timers().processedTimers().front();  // the modern file's
  EXPECT_EQ(e.marginBefore, 180);
  EXPECT_EQ(e.eventBegin, 1731009900);
  EXPECT_TRUE(e.isAutoTimer);
  EXPECT_EQ(e.logEntries.size(), 2u);
}

// A timer the box cannot use (one that ends before it begins among them) is not scheduled, and
// stays in the file as it was read, after the box's own.
TEST_F(Timers, TimersTheBoxCannotUseAreKeptInTheFileAsTheyAre) {
  kelvo::test::LogCapture log;
  const std::vector<std::string> unusable = {
      R"(<timer end="1800003600" serviceref="1:0:19:1001:401:1:C00000:0:0:0:" name="no begin"/>)",
      R"(<timer begin="1800000000" serviceref="1:0:19:1001:401:1:C00000:0:0:0:" name="no end"/>)",
      R"(<timer begin="1800000000" end="1800003600" name="no service"/>)",
      R"(<timer begin="soon" end="1800003600" serviceref="1:0:19:1001:401:1:C00000:0:0:0:"/>)",
      R"(<timer begin="1800003600" end="1800000000" serviceref="1:0:19:1001:401:1:C00000:0:0:0:" name="backwards &amp; &lt;kept>" tags="a b"><log code="15" time="1700000000">once set</log></timer>)",
      R"(<timer begin="1800000000" end="1800003600" serviceref="not a reference"/>)",
      R"(<timer begin="1800000000" end="1800003600" serviceref="1:0:19:1001:401:1:C00000:0:0:0:" repeated="often"/>)",
      R"(<timer begin="1800000000" end="1800003600" serviceref="1:0:19:1001:401:1:C00000:0:0:0:" afterevent="reboot"/>)",
      R"(<note text="not a timer"/>)",
  };
  std::string file = R"(<?xml version="1.0" ?>
<timers>
  <timer begin="1800000000" end="1800003600" serviceref="1:0:19:1001:401:1:C00000:0:0:0:" name="Kept" eit="None" ownAttribute="mine &amp; yours" afterevent="standby">
    <log code="1" time="1700000000">fine</log>
    <log code="x" time="1700000000">no code</log>
  </timer>
)";
  for (const auto& element : unusable) file += "  " + element + "\n";
  file += "</timers>\n";
  writeBoxFile("/etc/enigma2/timers.xml", file);
  timers().load();
  ASSERT_EQ(timers().timerList().size(), 1u);
  EXPECT_TRUE(timers().processedTimers().empty());
  const auto& kept = *timers().timerList().front();
  EXPECT_EQ(kept.name, "Kept");
  EXPECT_FALSE(kept.eit);
  EXPECT_EQ(kept.afterEvent, AfterEvent::Standby);
  EXPECT_EQ(kept.logEntries.size(), 1u);
  EXPECT_EQ(timers().keptElements(), unusable);
  EXPECT_TRUE(log.contains("it has no begin"));
  EXPECT_TRUE(log.contains("it ends before it begins"));
  EXPECT_TRUE(log.contains("'soon' is no time"));
  EXPECT_TRUE(log.contains("kept in the file as it is"));

  // Written: the box's timer, then each kept element as it was read.
  ASSERT_TRUE(timers().save());
  const std::string written = fileText();
  const auto elements = timerElements(written);
  ASSERT_EQ(elements.size(), 1u + unusable.size() - 1);  // the <note> is no <timer>
  EXPECT_EQ(elements[0].attributes.at("ownAttribute"), "mine & yours");
  EXPECT_EQ(elements[0].log, std::vector<std::string>{"1@1700000000:fine"});
  for (const auto& element : unusable) EXPECT_NE(written.find("\t" + element + "\n"), std::string::npos) << element;

  // Read again and written again: the same text; and a timer added later keeps them too.
  timers().load();
  EXPECT_EQ(timers().keptElements(), unusable);
  ASSERT_TRUE(timers().save());
  EXPECT_EQ(fileText(), written);
  EXPECT_EQ(timers().record(timer(kOne, now() + 600, now() + 1200)), std::nullopt);
  for (const auto& element : unusable) EXPECT_NE(fileText().find(element), std::string::npos) << element;
}

// Names in a namespace (another tool's element kept in the file, its attributes on a timer and on
// <timers>) are written with prefixes declared where they are used, as ElementTree's writer writes
// them: the file reads back with the same timers and the same kept element, and written again gives
// the same text.
TEST_F(Timers, NamesInANamespaceAreWrittenBackAsTheyWereRead) {
  const std::string note =
      R"(<x:note xmlns:x="urn:example:notes" x:kind="reminder" plain="1"><x:text>tape &amp; keep</x:text>)"
      R"(<other xmlns="urn:example:other"/></x:note>)";
  writeBoxFile("/etc/enigma2/timers.xml",
               fmt::format(R"(<?xml version="1.0" ?>
<timers xmlns:t="urn:example:tool" t:by="tool" version="2">
  <timer begin="{}" end="{}" serviceref="{}" name="Set" xmlns:s="urn:example:series" s:episode="4x03" xml:lang="en"/>
  {}
</timers>
)",
                           now() + 600, now() + 1200, kOne, note));
  const std::vector<std::pair<std::string, std::string>> extra{
      {"{urn:example:series}episode", "4x03"}, {"{http://www.w3.org/XML/1998/namespace}lang", "en"}};
  const std::vector<std::string> kept{
      R"(<ns0:note xmlns:ns0="urn:example:notes" xmlns:ns1="urn:example:other" ns0:kind="reminder" plain="1">)"
      R"(<ns0:text>tape &amp; keep</ns0:text><ns1:other/></ns0:note>)"};
  timers().load();
  ASSERT_EQ(timers().timerList().size(), 1u);
  EXPECT_EQ(timers().timerList().front()->extraAttributes, extra);
  EXPECT_EQ(timers().keptElements(), kept);

  ASSERT_TRUE(timers().save());
  const std::string written = fileText();
  EXPECT_NE(written.find("<timers xmlns:ns0=\"urn:example:tool\" ns0:by=\"tool\" version=\"2\">\n"), std::string::npos)
      << written;
  EXPECT_NE(written.find(R"( xmlns:ns0="urn:example:series" ns0:episode="4x03" xml:lang="en" />)"), std::string::npos)
      << written;
  timers().load();
  ASSERT_EQ(timers().timerList().size(), 1u);
  EXPECT_EQ(timers().timerList().front()->name, "Set");
  EXPECT_EQ(timers().timerList().front()->extraAttributes, extra);
  EXPECT_EQ(timers().keptElements(), kept);
  ASSERT_TRUE(timers().save());
  EXPECT_EQ(fileText(), written);
}

// Elements within a <timer> that the box does not use (another tool's, plain or in a namespace,
// beside its log lines) are kept and written back within it, so that they read back as they were
// read; a timer's log is still the box's own.
TEST_F(Timers, ATimersOwnElementsTheBoxDoesNotUseAreKept) {
  writeBoxFile("/etc/enigma2/timers.xml",
               fmt::format(R"(<?xml version="1.0" ?>
<timers>
  <timer begin="{}" end="{}" serviceref="{}" name="Set">
    <series id="7"><season>4</season></series>
    <log code="1" time="1700000000">fine</log>
    <s:note xmlns:s="urn:example:series" s:kind="tape">keep &amp; label</s:note>
    <s:log xmlns:s="urn:example:series">not the box's</s:log>
  </timer>
</timers>
)",
                           now() + 600, now() + 1200, kOne));
  const std::vector<std::string> extra{
      R"(<series id="7"><season>4</season></series>)",
      R"(<ns0:note xmlns:ns0="urn:example:series" ns0:kind="tape">keep &amp; label</ns0:note>)",
      R"(<ns0:log xmlns:ns0="urn:example:series">not the box's</ns0:log>)"};
  timers().load();
  ASSERT_EQ(timers().timerList().size(), 1u);
  EXPECT_EQ(timers().timerList().front()->extraElements, extra);
  EXPECT_EQ(timers().timerList().front()->logEntries.size(), 1u);

  ASSERT_TRUE(timers().save());
  const std::string written = fileText();
  for (const auto& element : extra) EXPECT_NE(written.find("\t\t" + element + "\n"), std::string::npos) << written;
  timers().load();
  ASSERT_EQ(timers().timerList().size(), 1u);
  EXPECT_EQ(timers().timerList().front()->extraElements, extra);
  EXPECT_EQ(timers().timerList().front()->logEntries.size(), 1u);
  ASSERT_TRUE(timers().save());
  EXPECT_EQ(fileText(), written);
}

// A document element in a namespace (`<timers xmlns="...">`) holds no <timer> as ElementTree reads
// it: no timer loads, and each element is kept. The box writes the file back as it read it, its
// own timers beside what it keeps: a timer added is saved, and loads at the next start.
TEST_F(Timers, ATimersElementInANamespaceIsKeptAndTheBoxsTimersAddedToIt) {
  kelvo::test::LogCapture log;
  const std::string foreign = fmt::format(R"(<timer begin="{}" end="{}" serviceref="{}" name="Foreign"/>)", now() + 600,
                                          now() + 1200, kOne);
  writeBoxFile("/etc/enigma2/timers.xml", R"(<timers xmlns="urn:example:timers">)" + foreign + "</timers>\n");
  timers().load();
  EXPECT_TRUE(timers().timerList().empty());
  const std::vector<std::string> kept{R"(<ns0:timer xmlns:ns0="urn:example:timers")" + foreign.substr(6)};
  EXPECT_EQ(timers().keptElements(), kept);
  EXPECT_TRUE(log.contains("'{urn:example:timers}timer' is no timer"));

  EXPECT_EQ(timers().record(timer(kOne, now() + 1800, now() + 2400, "Mine")), std::nullopt);
  const std::string written = fileText();
  EXPECT_EQ(written.substr(0, written.find('\n', 23) + 1),
            "<?xml version=\"1.0\" ?>\n<ns0:timers xmlns:ns0=\"urn:example:timers\">\n");
  timers().load();
  ASSERT_EQ(timers().timerList().size(), 1u);
  EXPECT_EQ(timers().timerList().front()->name, "Mine");
  EXPECT_EQ(timers().keptElements(), kept);
  ASSERT_TRUE(timers().save());
  EXPECT_EQ(fileText(), written);
}

// A name the file's encoding takes but UTF-8 does not (expat's Latin-1 reading takes U+00B5 as a
// name character) cannot be written so that it reads back, wherever it is kept: the timers load,
// and the file is left as it is.
TEST_F(Timers, AFileWithANameThatCannotBeWrittenBackIsLeftAsItIs) {
  const std::string timer = fmt::format(R"(<timer begin="{}" end="{}" serviceref="{}" name="Set")", now() + 600,
                                        now() + 1200, kOne);
  for (const auto& [where, body] : std::vector<std::pair<std::string, std::string>>{
           {"a kept element", "<timers>" + timer + "/><note\xb5/></timers>"},
           {"a timer's attribute", "<timers>" + timer + " own\xb5=\"1\"/></timers>"},
           {"a timer's element", "<timers>" + timer + "><note\xb5/></timer></timers>"},
           {"the document element", "<timers\xb5>" + timer + "/></timers\xb5>"},
       }) {
    SCOPED_TRACE(where);
    kelvo::test::LogCapture log;
    const std::string file = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + body + "\n";
    writeBoxFile("/etc/enigma2/timers.xml", file);
    timers().load();
    EXPECT_EQ(timers().timerList().size(), 1u);
    EXPECT_TRUE(log.contains("which cannot be written so that it reads back")) << testing::PrintToString(log.lines);
    timers().removeEntry(timers().timerList().front());
    EXPECT_FALSE(timers().save());
    EXPECT_EQ(fileText(), file);
  }
}

// Past the most timers the box keeps, the first ones are loaded and the file is left as it is
// (a file rewritten with the first ones alone would lose the rest for good).
TEST_F(Timers, AFileOverTheBoundIsLoadedInPartAndNeverWritten) {
  kelvo::test::LogCapture log;
  std::string file = "<?xml version=\"1.0\" ?>\n<timers>\n";
  const std::time_t t0 = now() + 3600;
  for (std::size_t i = 0; i < RecordTimer::kMaxTimers + 2; ++i) {
    file += fmt::format("<timer begin=\"{}\" end=\"{}\" serviceref=\"{}\" name=\"t{}\"/>\n", t0 + i, t0 + i + 60, kOne, i);
  }
  file += "</timers>\n";
  writeBoxFile("/etc/enigma2/timers.xml", file);
  timers().load();
  EXPECT_EQ(timers().timerList().size(), RecordTimer::kMaxTimers);
  EXPECT_EQ(timers().timerList().back()->name, fmt::format("t{}", RecordTimer::kMaxTimers - 1));
  EXPECT_TRUE(log.contains(fmt::format("holds more than {} timers", RecordTimer::kMaxTimers)));
  EXPECT_TRUE(log.contains("the file is left as it is"));
  // Neither a change nor the shut-down's save writes it.
  timers().removeEntry(timers().timerList().front());
  EXPECT_FALSE(timers().save());
  EXPECT_EQ(fileText(), file);
}

TEST_F(Timers, ADamagedFileIsKeptAsideAndAnUnreadableOneNotWrittenOver) {
  writeBoxFile("/etc/enigma2/timers.xml", "<timers><timer begin=");
  timers().load();
  EXPECT_TRUE(timers().timerList().empty());
  EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/timers.xml_old")), "<timers><timer begin=");
  EXPECT_EQ(timers().record(timer(kOne, now() + 600, now() + 1200)), std::nullopt);
  EXPECT_EQ(timerElements(fileText()).size(), 1u);

  // A link someone else may have placed (into /tmp) is neither read nor replaced.
  std::filesystem::remove(box("/etc/enigma2/timers.xml"));
  std::filesystem::permissions(box("/tmp"), static_cast<std::filesystem::perms>(01777));
  writeBoxFile("/tmp/elsewhere.xml", "<timers/>");
  std::filesystem::create_symlink(box("/tmp/elsewhere.xml"), box("/etc/enigma2/timers.xml"));
  timers().load();
  EXPECT_EQ(timers().record(timer(kOne, now() + 600, now() + 1200)), std::nullopt);
  EXPECT_FALSE(timers().save());
  EXPECT_TRUE(std::filesystem::is_symlink(box("/etc/enigma2/timers.xml")));
  EXPECT_EQ(kelvo::test::readFile(box("/tmp/elsewhere.xml")), "<timers/>");
}

// timers.xml kept on a disk through a link its owner placed is the box's timers file: read
// through the link, saved over the file it leads to (the link stays), and, damaged, kept aside
// beside that file; a link to a disk that is not there is a missing file: no timers, saved there
// once it is.
TEST_F(Timers, TheTimersAreReadAndSavedThroughALinkTheOwnerPlaced) {
  namespace fs = std::filesystem;
  const auto link = box("/etc/enigma2/timers.xml");
  const std::string one = fmt::format("<timers>\n\t<timer begin=\"{}\" end=\"{}\" serviceref=\"{}\" name=\"a\"/>\n</timers>\n",
                                      now() + 600, now() + 1200, kOne);
  writeBoxFile("/etc/enigma2/timers.xml", one);
  const auto target = kelvo::test::keepOnDisk(link, box("/media/hdd"));
  timers().load();
  ASSERT_EQ(timers().timerList().size(), 1u);
  EXPECT_EQ(timers().record(timer(kTwo, now() + 1800, now() + 2400)), std::nullopt);
  EXPECT_EQ(timerElements(kelvo::test::readFile(target)).size(), 2u);
  EXPECT_EQ(fs::read_symlink(link), target);

  kelvo::test::writeFile(target.parent_path(), "timers.xml", "<timers><timer begin=");
  timers().load();
  EXPECT_TRUE(timers().timerList().empty());
  EXPECT_EQ(kelvo::test::readFile(box("/media/hdd/timers.xml_old")), "<timers><timer begin=");
  EXPECT_FALSE(fs::exists(fs::symlink_status(box("/etc/enigma2/timers.xml_old"))));
  EXPECT_EQ(timers().record(timer(kOne, now() + 600, now() + 1200)), std::nullopt);
  EXPECT_EQ(timerElements(kelvo::test::readFile(target)).size(), 1u);
  EXPECT_EQ(fs::read_symlink(link), target);

  fs::remove(link);
  fs::create_symlink(box("/media/usb/timers.xml"), link);
  kelvo::test::LogCapture log;
  timers().load();
  EXPECT_TRUE(timers().timerList().empty());
  EXPECT_FALSE(log.contains("cannot be read")) << testing::PrintToString(log.lines);
  // Its folder is missing: nothing is written, the link stays.
  EXPECT_EQ(timers().record(timer(kOne, now() + 600, now() + 1200)), std::nullopt);
  EXPECT_TRUE(log.contains("cannot write the timers")) << testing::PrintToString(log.lines);
  EXPECT_FALSE(fs::exists(box("/media/usb")));
  EXPECT_EQ(fs::read_symlink(link), box("/media/usb/timers.xml"));
  fs::create_directories(box("/media/usb"));
  fs::permissions(box("/media/usb"), static_cast<fs::perms>(0755));
  EXPECT_TRUE(timers().save());
  EXPECT_EQ(timerElements(kelvo::test::readFile(box("/media/usb/timers.xml"))).size(), 1u);
}

// A timers file the box did not read is never lost to a save, but read in: one that comes after
// the box found none (a disk mounted after the start) is left as it is while the box has no timer
// of its own to write; once it has one, the file's timers are scheduled beside the box's and the
// file holds both (said in the log and, as a warning, on screen). A file another program wrote
// while the box ran is a later version of the box's: what it removed ("a", recording, is
// stopped) and added ("mine" again, "c") since the box's last save stands, and the timer the box
// added since ("third") too. A damaged one is kept as "timers.xml_found".
TEST_F(Timers, AFileTheBoxDidNotReadIsReadIn) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, e2::NoticeKind>> told;
  const auto previous = e2::setUserNotice(
      [&](std::string_view, std::string_view text, e2::NoticeKind kind) { told.emplace_back(text, kind); });
  const auto link = box("/etc/enigma2/timers.xml");
  fs::create_directories(link.parent_path());
  fs::create_symlink("../../media/usb/timers.xml", link);
  timers().load();
  EXPECT_TRUE(timers().timerList().empty());
  const std::string two =
      fmt::format("<timers>\n<timer begin=\"{0}\" end=\"{1}\" serviceref=\"{2}\" name=\"a\"/>\n"
                  "<timer begin=\"{1}\" end=\"{3}\" serviceref=\"{2}\" name=\"b\"/>\n</timers>\n",
                  now() + 600, now() + 1200, kOne, now() + 1800);
  const auto usb = box("/media/usb");
  fs::create_directories(usb);
  fs::permissions(usb, static_cast<fs::perms>(0755));
  kelvo::test::writeFile(usb, "timers.xml", two);
  // The shut-down's save with nothing of the box's: the disk's file stays.
  EXPECT_TRUE(timers().save());
  EXPECT_EQ(kelvo::test::readFile(usb / "timers.xml"), two);
  EXPECT_TRUE(told.empty());
  // A timer the user adds: the disk's timers are read in, and the file holds all three.
  EXPECT_EQ(timers().record(timer(kTwo, now() + 3600, now() + 4200, "mine")), std::nullopt);
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : timers().timerList()) out.push_back(e->name);
    std::vector<std::string> written;
    for (auto& t : timerElements(kelvo::test::readFile(usb / "timers.xml"))) written.push_back(t.attributes["name"]);
    EXPECT_EQ(out, written);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "mine"}));
  EXPECT_FALSE(fs::exists(usb / "timers.xml_found"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].second, e2::NoticeKind::Warning);
  // The disk's timers are the box's now: they record at their time.
  advance(600'000);
  EXPECT_EQ(timers().timerList()[0]->state, TimerEntry::StateRunning);
  // Another program writes the file while the box runs.
  timers().removeEntry(timers().timerList().back());
  const auto a = timers().timerList().front();
  const std::string other =
      fmt::format("<timers>\n<timer begin=\"{0}\" end=\"{1}\" serviceref=\"{2}\" name=\"b\"/>\n"
                  "<timer begin=\"{3}\" end=\"{4}\" serviceref=\"{5}\" name=\"mine\"/>\n"
                  "<timer begin=\"{4}\" end=\"{6}\" serviceref=\"{2}\" name=\"c\"/>\n</timers>\n",
                  now() + 600, now() + 1200, kOne, now() + 3000, now() + 3600, kTwo, now() + 4800);
  kelvo::test::writeFile(usb, "timers.xml", other);
  EXPECT_EQ(timers().record(timer(kTwo, now() + 7200, now() + 7800, "third")), std::nullopt);
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "mine", "c", "third"}));
  EXPECT_EQ(a->state, TimerEntry::StateEnded);
  EXPECT_TRUE(timers().recordings().empty());
  EXPECT_FALSE(fs::exists(usb / "timers.xml_found"));
  // A damaged one cannot be read in: it is kept aside, and the box's timers are written.
  kelvo::test::writeFile(usb, "timers.xml", "<timers><timer begin=");
  told.clear();
  EXPECT_TRUE(timers().save());
  EXPECT_EQ(kelvo::test::readFile(usb / "timers.xml_found"), "<timers><timer begin=");
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "mine", "c", "third"}));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].first.find("timers.xml_found"), std::string::npos) << told[0].first;
  e2::setUserNotice(previous);
}

// Another program edits the timers file while the box runs (an editor over FTP, a script): it
// renames the zap timer in place (the same size, its time put back), disables it and moves its
// end, moves another timer's times, removes the film and adds a timer. The box meanwhile changed
// a timer of its own without saving. At the box's next save (a timer added) the file is a later
// version of the one the box read: each side's changes stand, an edited timer stays one timer
// (matched to the one it was, whichever of its times moved), and the user is told so.
TEST_F(Timers, AnotherProgramsEditsAreMergedWithTheBoxs) {
  namespace fs = std::filesystem;
  std::vector<std::string> told;
  const auto previous = e2::setUserNotice([&](std::string_view, std::string_view text, e2::NoticeKind kind) {
    EXPECT_EQ(kind, e2::NoticeKind::Warning);
    told.emplace_back(text);
  });
  const std::time_t at = now() + 86400;
  const auto line = [](std::time_t begin, std::time_t end, const char* ref, const char* name, const char* more) {
    return fmt::format("\t<timer begin=\"{}\" end=\"{}\" serviceref=\"{}\" name=\"{}\" {}/>\n", begin, end, ref, name,
                       more);
  };
  const std::string film = line(at, at + 5400, kOne, "Kelvo Evening Film", "eit=\"4711\" ");
  const std::string zap = line(at + 7200, at + 7200, kSport, "Kelvo Sport kick-off", "justplay=\"1\" disabled=\"0\" ");
  const std::string news = line(at + 9000, at + 9900, kTwo, "News", "");
  const std::string weather = line(at + 9900, at + 10200, kTwo, "Weather", "");
  const auto file = writeBoxFile("/etc/enigma2/timers.xml", "<timers>\n" + film + zap + news + weather + "</timers>\n");
  timers().load();
  ASSERT_EQ(timers().timerList().size(), 4u);
  // The box's own change, not saved yet (as Python code sets a field).
  timers().timerList()[2]->description = "Changed on the box";

  std::string edited = zap;
  edited.replace(edited.find("kick-off"), 8, "KICK-OFF");
  edited.replace(edited.find("disabled=\"0\""), 12, "disabled=\"1\"");
  edited.replace(edited.find(fmt::format("end=\"{}\"", at + 7200)), 16, fmt::format("end=\"{}\"", at + 7800));
  const std::string moved = line(at + 13500, at + 13800, kTwo, "Weather", "");
  const std::string late = line(at + 14400, at + 16200, kOne, "Late Show", "");
  ASSERT_EQ(edited.size(), zap.size());
  const auto time = fs::last_write_time(file);
  kelvo::test::writeFile(file.parent_path(), "timers.xml", "<timers>\n" + edited + news + moved + late + "</timers>\n");
  fs::last_write_time(file, time);

  EXPECT_EQ(timers().record(timer(kOne, at + 18000, at + 19800, "Added by the box")), std::nullopt);
  std::vector<std::string> held;
  for (const auto& e : timers().timerList()) {
    held.push_back(fmt::format("{} {}..{}{}{}", e->name, e->begin - at, e->end - at, e->disabled ? " disabled" : "",
                               e->description.empty() ? "" : " (" + e->description + ")"));
  }
  EXPECT_EQ(held, (std::vector<std::string>{"Kelvo Sport KICK-OFF 7200..7800 disabled",
                                            "News 9000..9900 (Changed on the box)", "Weather 13500..13800",
                                            "Late Show 14400..16200", "Added by the box 18000..19800"}));
  std::vector<std::string> written;
  for (auto& t : timerElements(fileText())) written.push_back(t.attributes["name"]);
  EXPECT_EQ(written,
            (std::vector<std::string>{"Kelvo Sport KICK-OFF", "News", "Weather", "Late Show", "Added by the box"}));
  EXPECT_FALSE(fs::exists(box("/etc/enigma2/timers.xml_found")));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "The timers file was changed by another program while the box was using it:\n/etc/enigma2/timers.xml\n"
            "Its changes and the box's changes since are both kept.");
  // Saved again: the box's file is the base now, and nothing more is read in.
  EXPECT_TRUE(timers().save());
  EXPECT_EQ(told.size(), 1u);
  e2::setUserNotice(previous);
}

// Where the box and another program both changed one timer, each its own way, the box's change
// stands and the file found is kept as "timers.xml_found" first, so that nothing of either side
// is lost; the rest of the other program's changes (a timer disabled) stands all the same. Where
// both made the same change, or both removed the timer, nothing is kept aside.
TEST_F(Timers, WhereBothChangedATimerTheBoxsChangeStandsAndTheFileIsKeptAside) {
  namespace fs = std::filesystem;
  const std::time_t at = now() + 3600;
  const auto named = [](const std::string& name) {
    return [name](std::string text) {
      const auto from = text.find("name=\"X\"");
      return text.replace(from, 8, "name=\"" + name + "\"");
    };
  };
  const auto removed = [](std::string text) {
    const auto from = text.rfind('\n', text.find("name=\"X\"")) + 1;
    return text.erase(from, text.find('\n', from) + 1 - from);
  };
  const auto endMoved = [at](std::string text) {
    const std::string end = fmt::format("end=\"{}\"", at + 600);
    return text.replace(text.find(end), end.size(), fmt::format("end=\"{}\"", at + 1200));
  };
  using Edit = std::function<std::string(std::string)>;
  const struct {
    const char* what;
    std::function<void(const RecordTimerEntryPtr&)> boxChange;
    Edit fileChange;
    const char* left;  // what stands of X
    bool keptAside;
  } cases[] = {
      {"box renames, file moves the end", [](auto& x) { x->name = "box's"; }, endMoved, "box's 0..600", true},
      {"box removes, file renames", [](auto& x) { timers().removeEntry(x); }, named("file's"), "", true},
      {"box renames, file removes", [](auto& x) { x->name = "box's"; }, removed, "box's 0..600", true},
      {"both remove", [](auto& x) { timers().removeEntry(x); }, removed, "", false},
      {"both rename alike", [](auto& x) { x->name = "same"; }, named("same"), "same 0..600", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBoxFile("/etc/enigma2/timers.xml",
                 fmt::format("<timers>\n\t<timer begin=\"{}\" end=\"{}\" serviceref=\"{}\" name=\"X\" />\n"
                             "\t<timer begin=\"{}\" end=\"{}\" serviceref=\"{}\" name=\"Y\" />\n</timers>\n",
                             at, at + 600, kOne, at + 1800, at + 2400, kTwo));
    fs::remove(box("/etc/enigma2/timers.xml_found"));
    timers().load();
    ASSERT_TRUE(timers().save());  // the box's own text is the base
    std::string theirs = c.fileChange(fileText());
    theirs.replace(theirs.find("disabled=\"0\"", theirs.find("name=\"Y\"")), 12, "disabled=\"1\"");
    writeBoxFile("/etc/enigma2/timers.xml", theirs);
    std::vector<std::string> told;
    const auto previous =
        e2::setUserNotice([&](std::string_view, std::string_view text, e2::NoticeKind) { told.emplace_back(text); });
    c.boxChange(timers().timerList().front());
    EXPECT_TRUE(timers().save());
    e2::setUserNotice(previous);
    std::string left;
    bool yDisabled = false;
    for (const auto& e : timers().timerList()) {
      if (e->name == "Y") {
        yDisabled = e->disabled;
      } else {
        left += fmt::format("{}{} {}..{}", left.empty() ? "" : ", ", e->name, e->begin - at, e->end - at);
      }
    }
    EXPECT_EQ(left, c.left);
    EXPECT_TRUE(yDisabled);
    EXPECT_EQ(timerElements(fileText()).size(), timers().timerList().size());
    ASSERT_EQ(told.size(), 1u);
    if (c.keptAside) {
      EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/timers.xml_found")), theirs);
      EXPECT_NE(told[0].find("where both changed the same entry, the box's change stands, and the file found is kept "
                             "as /etc/enigma2/timers.xml_found."),
                std::string::npos)
          << told[0];
    } else {
      EXPECT_FALSE(fs::exists(box("/etc/enigma2/timers.xml_found")));
      EXPECT_NE(told[0].find("Its changes and the box's changes since are both kept."), std::string::npos) << told[0];
    }
  }
}

// A disk mounted over /etc/enigma2 after the box saved this run's changes (a timer removed,
// another moved) holds the file the box first read, and a timer of its own. It is no later
// version of what the box wrote: its timers the box does not hold are scheduled beside the box's
// own, but none of those this run removed or changed comes back in its old form.
TEST_F(Timers, ALateDiskKeepsThisRunsRemovalsAndChanges) {
  kelvo::test::LateDisk disk(root());
  if (!disk.available()) GTEST_SKIP() << disk.why();
  const std::time_t at = now() + 3600;
  const auto file = [&](const std::vector<std::tuple<std::time_t, std::time_t, const char*>>& list) {
    std::string text = "<timers>\n";
    for (const auto& [begin, end, name] : list) {
      text += fmt::format("\t<timer begin=\"{}\" end=\"{}\" serviceref=\"{}\" name=\"{}\" />\n", begin, end, kOne,
                          name);
    }
    return text + "</timers>\n";
  };
  writeBoxFile("/etc/enigma2/timers.xml", file({{at, at + 600, "A"}, {at + 1800, at + 2400, "B"}}));
  timers().load();
  timers().removeEntry(timers().timerList().front());
  const auto b = timers().timerList().front();
  b->end += 600;
  timers().timeChanged(b);
  kelvo::test::writeFile(disk.path(), "timers.xml",
                         file({{at, at + 600, "A"}, {at + 1800, at + 2400, "B"}, {at + 7200, at + 9000, "C"}}));
  disk.mountOver(box("/etc/enigma2"));
  std::vector<std::string> told;
  const auto previous =
      e2::setUserNotice([&](std::string_view, std::string_view text, e2::NoticeKind) { told.emplace_back(text); });
  EXPECT_EQ(timers().record(timer(kTwo, at + 10800, at + 11400, "D")), std::nullopt);
  e2::setUserNotice(previous);
  std::vector<std::string> held;
  for (const auto& e : timers().timerList()) {
    held.push_back(fmt::format("{} {}..{}", e->name, e->begin - at, e->end - at));
  }
  EXPECT_EQ(held, (std::vector<std::string>{"B 1800..3000", "C 7200..9000", "D 10800..11400"}));
  EXPECT_EQ(timerElements(kelvo::test::readFile(disk.path() / "timers.xml")).size(), 3u);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "A timers file from elsewhere is in its place (a disk mounted since, or a file where the box found none):\n"
            "/etc/enigma2/timers.xml\nIts entries are kept, with this run's changes over them.");
}

// Past a bound on what the box reads of one file is no damage: a file nested deeper than the
// box's tree takes, or whose entities expand past the box's bound (ElementTree reads both), loads
// no timer and is left as it is, neither kept aside as damaged nor written while the box runs.
// The user is told which file, and the bound it passed.
TEST_F(Timers, AFilePastABoundIsNoDamage) {
  const std::string three = fmt::format(
      "<timer begin=\"{0}\" end=\"{1}\" serviceref=\"{2}\" name=\"a\"/><timer begin=\"{1}\" end=\"{3}\" "
      "serviceref=\"{2}\" name=\"b\"/><timer begin=\"{3}\" end=\"{4}\" serviceref=\"{2}\" name=\"c\"/>",
      now() + 600, now() + 1200, kOne, now() + 1800, now() + 2400);
  std::string deep = "<timers>" + three;
  for (int i = 0; i < 300; ++i) deep += "<note>";
  for (int i = 0; i < 300; ++i) deep += "</note>";
  deep += "</timers>";
  std::string entities = "<!DOCTYPE timers [<!ENTITY a \"" + std::string(1000, 'x') + "\">";
  entities += "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">";
  entities += "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><timers>" + three + "<note>&d;&d;</note></timers>";
  const struct {
    const char* what;
    std::string file;
    const char* bound;
  } cases[] = {{"nested 300 deep", deep, "(elements nested deeper than 256: line 1, column "},
               {"entities", entities, "(limit on input amplification factor"}};
  for (const auto& [what, file, bound] : cases) {
    SCOPED_TRACE(what);
    writeBoxFile("/etc/enigma2/timers.xml", file);
    kelvo::test::LogCapture log;
    timers().load();
    EXPECT_TRUE(timers().timerList().empty());
    EXPECT_TRUE(log.contains("is more than the box reads of a timers file")) << testing::PrintToString(log.lines);
    EXPECT_FALSE(log.contains("damaged")) << testing::PrintToString(log.lines);
    EXPECT_FALSE(std::filesystem::exists(box("/etc/enigma2/timers.xml_old")));
    std::vector<std::string> told;
    const auto previous =
        e2::setUserNotice([&](std::string_view, std::string_view text, e2::NoticeKind) { told.emplace_back(text); });
    EXPECT_EQ(timers().record(timer(kOne, now() + 600, now() + 1200)), std::nullopt);
    EXPECT_FALSE(timers().save());
    EXPECT_EQ(fileText(), file);
    // The timer added is not kept past the run: the user is told so, once.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("\n/etc/enigma2/timers.xml: the file passes a bound of what the box reads "),
              std::string::npos)
        << told[0];
    EXPECT_NE(told[0].find(bound), std::string::npos) << told[0];
    e2::setUserNotice(previous);
  }
}

// Notices made in the box's language of the moment, while it lives; the language and the
// translator put back when it goes.
struct NoticesInTheBoxsLanguage {
  NoticesInTheBoxsLanguage() { e2::setNoticeTranslator([](std::string_view id) { return e2::i18n::gettext(id); }); }
  ~NoticesInTheBoxsLanguage() {
    e2::setNoticeTranslator({});
    e2::i18n::setLanguage(e2::i18n::kDefaultLanguage);
  }
};

// What the timers' saves tell is in the box's language, each line at the moment it is told: a
// file another program wrote is read in (a warning), and one past what the box reads is left as
// it is, the timer added not kept (an error).
TEST_F(Timers, WhatTheSavesTellIsInTheBoxsLanguage) {
  installStage();
  const NoticesInTheBoxsLanguage translated;
  std::vector<std::pair<std::string, e2::NoticeKind>> told;
  const auto previous = e2::setUserNotice(
      [&](std::string_view, std::string_view text, e2::NoticeKind kind) { told.emplace_back(text, kind); });
  timers().load();
  e2::i18n::setLanguage("es_ES");
  writeBoxFile("/etc/enigma2/timers.xml",
               fmt::format("<timers>\n<timer begin=\"{}\" end=\"{}\" serviceref=\"{}\" name=\"a\"/>\n</timers>\n",
                           now() + 600, now() + 1200, kOne));
  EXPECT_EQ(timers().record(timer(kTwo, now() + 1800, now() + 2400, "mine")), std::nullopt);
  std::string deep = "<timers>";
  for (int i = 0; i < 300; ++i) deep += "<note>";
  for (int i = 0; i < 300; ++i) deep += "</note>";
  writeBoxFile("/etc/enigma2/timers.xml", deep + "</timers>");
  EXPECT_EQ(timers().record(timer(kTwo, now() + 3600, now() + 4200, "lost")), std::nullopt);
  e2::setUserNotice(previous);
  ASSERT_EQ(told.size(), 2u) << testing::PrintToString(told);
  EXPECT_EQ(told[0].first,
            "Hay en su lugar un archivo de temporizadores de otra procedencia (un disco montado despu\u00e9s, o un "
            "archivo donde el receptor no encontr\u00f3 ninguno):\n/etc/enigma2/timers.xml\n"
            "Se conservan sus entradas, con los cambios de esta sesi\u00f3n sobre ellas.");
  EXPECT_EQ(told[0].second, e2::NoticeKind::Warning);
  EXPECT_EQ(told[1].first,
            "No se pueden guardar los temporizadores:\n"
            "/etc/enigma2/timers.xml: el archivo pasa un l\u00edmite de lo que lee el receptor (elements nested "
            "deeper than 256: line 1, column 1538), y se deja como est\u00e1.");
  EXPECT_EQ(told[1].second, e2::NoticeKind::Error);
}

// Why the timers cannot be saved is told in the box's language too, naming the receiver's paths:
// a folder put where the file goes (the save leaves it as it is), a file system mounted read-only
// (no file can be made beside it), a folder found there at the start (the timers are not saved in
// that run).
TEST_F(Timers, WhyTheTimersCannotBeSavedIsToldInTheBoxsLanguage) {
  namespace fs = std::filesystem;
  installStage();
  const NoticesInTheBoxsLanguage translated;
  std::vector<std::string> told;
  const auto previous =
      e2::setUserNotice([&](std::string_view, std::string_view text, e2::NoticeKind) { told.emplace_back(text); });
  e2::i18n::setLanguage("es_ES");
  const auto file = box("/etc/enigma2/timers.xml");
  timers().load();
  fs::create_directories(file / "inside");
  EXPECT_EQ(timers().record(timer(kOne, now() + 600, now() + 1200)), std::nullopt);
  fs::remove_all(file);
  {
    kelvo::test::FileSystemCallsReplaced readOnly({.create = [](int, const char*, int, mode_t) {
      errno = EROFS;
      return -1;
    }});
    EXPECT_EQ(timers().record(timer(kTwo, now() + 1800, now() + 2400)), std::nullopt);
  }
  fs::create_directories(file);
  timers().load();
  EXPECT_FALSE(timers().save());
  e2::setUserNotice(previous);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "No se pueden guardar los temporizadores:\nno se puede escribir /etc/enigma2/timers.xml: "
                      "/etc/enigma2/timers.xml es una carpeta, no un archivo, y se deja como est\u00e1",
                      "No se pueden guardar los temporizadores:\nno se puede crear un archivo junto a "
                      "/etc/enigma2/timers.xml: Sistema de archivos de solo lectura",
                      "No se pueden guardar los temporizadores:\n/etc/enigma2/timers.xml no se pudo leer (una "
                      "carpeta, no un archivo), y se deja como est\u00e1."}));
}

// A save that fails (its disk not there) is said once, in the log and on screen, naming the folder
// that is missing as the box names it, however many changes try to save; once a save succeeds, a
// new failure is said again.
TEST_F(Timers, AFailedSaveIsToldOnceNamingTheFolder) {
  namespace fs = std::filesystem;
  std::vector<std::string> told;
  const auto previous = e2::setUserNotice([&](std::string_view, std::string_view text, e2::NoticeKind) { told.emplace_back(text); });
  const auto link = box("/etc/enigma2/timers.xml");
  fs::create_directories(link.parent_path());
  fs::create_directories(box("/media"));
  fs::create_symlink("../../media/usb/timers.xml", link);
  timers().load();
  kelvo::test::LogCapture log;
  EXPECT_EQ(timers().record(timer(kOne, now() + 600, now() + 1200)), std::nullopt);
  EXPECT_EQ(timers().record(timer(kTwo, now() + 1800, now() + 2400)), std::nullopt);
  EXPECT_FALSE(timers().save());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("the folder /media/usb is not there"), std::string::npos) << told[0];
  EXPECT_EQ(told[0].find(root().string()), std::string::npos) << told[0];
  std::size_t said = 0;
  for (const auto& line : log.lines) said += line.find("cannot write the timers") != std::string::npos;
  EXPECT_EQ(said, 1u) << testing::PrintToString(log.lines);
  fs::create_directories(box("/media/usb"));
  fs::permissions(box("/media/usb"), static_cast<fs::perms>(0755));
  EXPECT_TRUE(timers().save());
  fs::remove_all(box("/media/usb"));
  EXPECT_FALSE(timers().save());
  EXPECT_EQ(told.size(), 2u);
  e2::setUserNotice(previous);
}

// On a file system that makes no hard link (vfat, many FUSE file systems) a damaged file is kept
// aside by a copy, and the timers of the session are saved.
TEST_F(Timers, ADamagedFileIsKeptByACopyWhereNoLinkCanBeMade) {
  for (int err : {EPERM, EOPNOTSUPP}) {
    SCOPED_TRACE(std::strerror(err));
    std::filesystem::remove(box("/etc/enigma2/timers.xml_old"));
    const kelvo::test::FileSystemCallsReplaced noLinks({.link = kelvo::test::failingWith(err)});
    writeBoxFile("/etc/enigma2/timers.xml", "<timers><timer begin=");
    timers().load();
    EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/timers.xml_old")), "<timers><timer begin=");
    EXPECT_EQ(timers().record(timer(kOne, now() + 600, now() + 1200)), std::nullopt);
    EXPECT_EQ(timerElements(fileText()).size(), 1u);
  }
}

// More after "</timers>" (a second block, as a hand edit or a bad merge leaves it; the NULs a
// power cut leaves; a DOCTYPE) is damage, as ElementTree reads the file, not timers to drop on the
// next save. Each damaged text is kept under a name of its own, never over the one an earlier
// damage left; a text kept already is not kept twice.
TEST_F(Timers, MoreAfterTheTimersIsDamageAndNoKeptTextIsReplaced) {
  const std::string block = fmt::format("<timers>\n\t<timer begin=\"{}\" end=\"{}\" serviceref=\"{}\" name=\"a\"/>\n</timers>\n",
                                        now() + 600, now() + 1200, kOne);
  const std::string twice = block + block, cut = "<timers><timer begin=";
  const std::string zeros = block + std::string(4096, '\0'), doctype = block + "<!DOCTYPE timers>\n";
  const auto old = box("/etc/enigma2/timers.xml_old");
  const struct {
    std::string text, keptIn, why;
  } boots[] = {
      {twice, "timers.xml_old", "junk after document element: line 4, column 0"},
      {cut, "timers.xml_old.1", "unclosed token: line 1, column 8"},
      {twice, "timers.xml_old", "junk after document element"},  // kept already
      {zeros, "timers.xml_old.2", "not well-formed (invalid token): line 4, column 0"},
      {doctype, "timers.xml_old.3", "junk after document element: line 4, column 0"},
  };
  for (const auto& boot : boots) {
    SCOPED_TRACE(boot.keptIn);
    writeBoxFile("/etc/enigma2/timers.xml", boot.text);
    kelvo::test::LogCapture log;
    timers().load();
    EXPECT_TRUE(timers().timerList().empty());
    EXPECT_TRUE(log.contains(boot.why)) << testing::PrintToString(log.lines);
    EXPECT_TRUE(log.contains("its text is kept in " + e2::log::quotePath(box("/etc/enigma2/" + boot.keptIn))))
        << testing::PrintToString(log.lines);
  }
  EXPECT_EQ(kelvo::test::readFile(old), twice);
  EXPECT_EQ(kelvo::test::readFile(old.string() + ".1"), cut);
  EXPECT_EQ(kelvo::test::readFile(old.string() + ".2"), zeros);
  EXPECT_EQ(kelvo::test::readFile(old.string() + ".3"), doctype);
  EXPECT_FALSE(std::filesystem::exists(old.string() + ".4"));
  // The file is the box's again: the next save writes the timers it has.
  EXPECT_EQ(timers().record(timer(kOne, now() + 600, now() + 1200)), std::nullopt);
  EXPECT_EQ(timerElements(fileText()).size(), 1u);
}

TEST_F(Timers, RecordRefusesConflictsOverTheBoxsTuners) {
  const std::size_t tuners = e2::ServiceDatabase::instance().tuners().size();
  ASSERT_GE(tuners, 1u);
  const std::time_t t0 = now() + 3600;
  // A service of its own transponder for each number.
  auto on = [](int transponder) { return fmt::format("1:0:19:{:X}:{:X}:1:C00000:0:0:0:", 0x100 + transponder, 0x500 + transponder); };
  // All but one tuner busy from t0 to t0+1000; A from +100 to +200, B from +300 to +400.
  std::vector<RecordTimerEntryPtr> busy;
  for (std::size_t i = 0; i + 1 < tuners; ++i) {
    busy.push_back(timer(on(static_cast<int>(i)), t0, t0 + 1000, "busy"));
    ASSERT_EQ(timers().record(busy.back()), std::nullopt);
  }
  auto a = timer(on(50), t0 + 100, t0 + 200, "A"), b = timer(on(51), t0 + 300, t0 + 400, "B");
  ASSERT_EQ(timers().record(a), std::nullopt);
  ASSERT_EQ(timers().record(b), std::nullopt);

  struct Case {
    const char* what;
    std::string ref;
    std::time_t begin, end;
    bool justplay, disabled, ignore;
    std::vector<std::string> answer;  // names: empty for None
  };
  std::vector<std::string> all{"C"};
  for (std::size_t i = 0; i + 1 < tuners; ++i) all.push_back("busy");
  all.push_back("A");
  all.push_back("B");
  std::vector<std::string> withA(all.begin(), all.end() - 1);
  const Case cases[] = {
      {"over A and B, another transponder", on(60), t0 + 150, t0 + 350, false, false, false, all},
      {"only while A runs", on(61), t0 + 120, t0 + 180, false, false, false, withA},
      {"between A and B (ends are open)", on(62), t0 + 200, t0 + 300, false, false, false, {}},
      {"A's transponder shares A's tuner", fmt::format("1:0:1:{:X}:{:X}:1:C00000:0:0:0:", 0x999, 0x500 + 50), t0 + 100,
       t0 + 200, false, false, false, {}},
      {"a zap timer takes no tuner", on(63), t0 + 150, t0 + 350, true, false, false, {}},
      {"a disabled timer takes none", on(64), t0 + 150, t0 + 350, false, true, false, {}},
      {"conflicts ignored when asked", on(65), t0 + 150, t0 + 350, false, false, true, {}},
      {"a stream takes no tuner", "4097:0:1:0:0:0:0:0:0:0:http%3a//example.org/tv:Stream", t0 + 150, t0 + 350, false,
       false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto c1 = timer(c.ref, c.begin, c.end, "C");
    c1->justplay = c.justplay;
    c1->disabled = c.disabled;
    auto answer = timers().record(c1, c.ignore);
    std::vector<std::string> names;
    if (answer) {
      for (const auto& t : *answer) names.push_back(t->name);
    }
    EXPECT_EQ(names, c.answer);
    EXPECT_EQ(timers().holds(c1.get()), c.answer.empty());
    timers().removeEntry(c1);
  }
  // A timer that ends before it begins is refused with itself as the answer.
  auto backwards = timer(kOne, t0 + 10, t0);
  auto answer = timers().record(backwards);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, std::vector<RecordTimerEntryPtr>{backwards});
  EXPECT_FALSE(timers().holds(backwards.get()));
}

// Timers of a file are all loaded, even those that cannot all record on the box's tuners: the
// load names those, as the tuner check of record() would find them, and keeps them.
TEST_F(Timers, LoadingNamesTheTimersThatCannotAllRecord) {
  const std::size_t tuners = e2::ServiceDatabase::instance().tuners().size();
  ASSERT_GE(tuners, 1u);
  const std::time_t t0 = now() + 3600;
  auto on = [](int transponder) { return fmt::format("1:0:19:{:X}:{:X}:1:C00000:0:0:0:", 0x100 + transponder, 0x500 + transponder); };
  auto line = [](const std::string& name, const std::string& ref, std::time_t begin, std::time_t end, const char* extra = "") {
    return fmt::format("<timer begin=\"{}\" end=\"{}\" serviceref=\"{}\" name=\"{}\" description=\"\" {} />\n", begin,
                       end, ref, name, extra);
  };
  // One recording more than the box has tuners, each on its own transponder, all running from
  // the last one's begin on. Besides: a zap timer, a disabled timer and a recording after them.
  std::string xml = "<timers>\n";
  for (std::size_t i = 0; i <= tuners; ++i) {
    xml += line("R" + std::to_string(i), on(static_cast<int>(i)), t0 + 100 * static_cast<std::time_t>(i), t0 + 1000);
  }
  xml += line("zap", on(40), t0, t0 + 1000, "justplay=\"1\"");
  xml += line("off", on(41), t0, t0 + 1000, "disabled=\"1\"");
  xml += line("later", on(42), t0 + 1000, t0 + 2000);
  xml += "</timers>\n";
  kelvo::test::writeFile(box("/"), "etc/enigma2/timers.xml", xml);

  kelvo::test::LogCapture log;
  timers().load();
  EXPECT_EQ(timers().timerList().size(), tuners + 4);
  std::vector<std::string> names;
  for (const auto& t : e2::conflictingTimers(timers())) names.push_back(t->name);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i <= tuners; ++i) expected.push_back("R" + std::to_string(i));
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(log.contains(fmt::format("{} timers record more transponders at once than the box has tuners ({})",
                                       tuners + 1, tuners)))
      << fmt::format("{}", fmt::join(log.lines, "\n"));
  // Each of them is one that record() would refuse beside the others.
  for (const auto& t : e2::conflictingTimers(timers())) EXPECT_FALSE(timers().conflicts(*t).empty()) << t->name;

  // Without the last recording, all fit.
  auto last = e2::conflictingTimers(timers()).back();
  timers().removeEntry(last);
  EXPECT_TRUE(e2::conflictingTimers(timers()).empty());
}

TEST_F(Timers, StatesFollowTheClockAndEachChangeIsWritten) {
  auto& states = watchStates();
  const std::time_t t0 = now();
  auto rec = timer(kOne, t0 + 60, t0 + 120, "rec");
  auto zap = timer(kSport, t0 + 90, t0 + 90, "zap");
  zap->justplay = true;
  ASSERT_EQ(timers().record(rec), std::nullopt);
  ASSERT_EQ(timers().record(zap), std::nullopt);
  EXPECT_EQ(timers().nextRecordingTime(), t0 + 60);
  EXPECT_EQ(timers().nextZapTime(), t0 + 90);

  advance(39'000);
  EXPECT_EQ(rec->state, TimerEntry::StateWaiting);
  advance(1'000);  // 20 s before its begin
  EXPECT_EQ(rec->state, TimerEntry::StatePrepared);
  EXPECT_NE(rec->filename.find("/media/hdd/movie/"), std::string::npos) << rec->filename;
  EXPECT_NE(rec->filename.find(" - rec"), std::string::npos) << rec->filename;
  EXPECT_TRUE(timers().recordings().empty());
  advance(20'000);
  EXPECT_EQ(rec->state, TimerEntry::StateRunning);
  EXPECT_EQ(timers().recordings(), std::vector<const RecordTimerEntry*>{rec.get()});
  EXPECT_TRUE(timers().stillRecording());
  EXPECT_EQ(timers().nextRecordingTime(), -1);
  advance(30'000);
  EXPECT_EQ(e2::Navigation::instance().currentlyPlaying(), e2::eServiceReference(kSport));
  EXPECT_EQ(zap->state, TimerEntry::StateEnded);  // a zap without an end ends once it has zapped
  advance(30'000);
  EXPECT_EQ(rec->state, TimerEntry::StateEnded);
  EXPECT_TRUE(timers().timerList().empty());
  EXPECT_EQ(timers().processedTimers().size(), 2u);
  EXPECT_EQ(states, (std::vector<std::string>{"rec:1", "rec:2", "zap:1", "zap:2", "zap:3", "rec:3"}));
  // Ended timers stay in the file with their log, until cleanup().
  const auto written = timerElements(fileText());
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].log.size(), 3u);
  timers().cleanup();
  EXPECT_TRUE(timerElements(fileText()).empty());
}

TEST_F(Timers, LateDisabledAndRepeatingTimers) {
  auto& states = watchStates();
  const std::time_t t0 = now();
  auto late = timer(kOne, t0 - 60, t0 + 60, "late");         // its begin passed: it records at once
  auto off = timer(kTwo, t0 + 100, t0 + 200, "off");         // disabled: never runs
  off->disabled = true;
  auto daily = timer(kSport, t0 + 300, t0 + 400, "daily");   // every day
  daily->repeated = 0x7F;
  for (const auto& t : {late, off, daily}) ASSERT_EQ(timers().record(t), std::nullopt);
  advance(0);
  EXPECT_EQ(late->state, TimerEntry::StateRunning);
  advance(400'000);
  EXPECT_EQ(late->state, TimerEntry::StateEnded);
  EXPECT_EQ(off->state, TimerEntry::StateEnded);
  EXPECT_EQ(daily->state, TimerEntry::StateWaiting);
  EXPECT_EQ(daily->begin, t0 + 300 + 24 * 3600);
  EXPECT_EQ(timers().timerList(), std::vector<RecordTimerEntryPtr>{daily});
  EXPECT_EQ(states, (std::vector<std::string>{"late:1", "late:2", "late:3", "off:3", "daily:1", "daily:2", "daily:3",
                                              "daily:0"}));
  // A file whose timers lie in the past loads them as ended.
  timers().load();
  EXPECT_EQ(timers().processedTimers().size(), 2u);
  EXPECT_EQ(timers().timerList().size(), 1u);
}

TEST_F(Timers, AfterEventActionsGoThroughTheHook) {
  std::vector<std::string> asked;
  timers().setAfterEventHook([&](AfterEvent a, const RecordTimerEntry& e) {
    asked.push_back(e.name + ":" + e2::afterEventText(a));
  });
  const std::time_t t0 = now();
  auto make = [&](const char* name, AfterEvent a, std::time_t end) {
    auto t = timer(kOne, t0 + 30, end, name);
    t->afterEvent = a;
    t->conflictDetection = false;
    EXPECT_EQ(timers().record(t), std::nullopt);
    return t;
  };
  make("none", AfterEvent::None, t0 + 40);
  make("auto", AfterEvent::Auto, t0 + 40);
  make("standby", AfterEvent::Standby, t0 + 50);
  make("deep-while-recording", AfterEvent::DeepStandby, t0 + 60);  // "removed" still records then
  auto removed = make("removed", AfterEvent::Standby, t0 + 600);
  make("deep", AfterEvent::DeepStandby, t0 + 70);
  advance(65'000);
  EXPECT_EQ(asked, (std::vector<std::string>{"standby:standby"}));
  timers().removeEntry(removed);  // a running timer removed takes its action
  EXPECT_EQ(asked, (std::vector<std::string>{"standby:standby", "removed:standby"}));
  EXPECT_FALSE(timers().holds(removed.get()));
  advance(10'000);
  EXPECT_EQ(asked, (std::vector<std::string>{"standby:standby", "removed:standby", "deep:deepstandby"}));
}

TEST_F(Timers, IsInTimerTellsHowATimerCoversAnEvent) {
  const std::time_t b = now() + 7200, e = b + 3600;  // the event
  struct Case {
    const char* what;
    std::string ref;
    std::time_t begin, end;
    bool justplay;
    std::optional<long long> eit;
    int type;  // 0: no match
  };
  const Case cases[] = {
      {"whole", kOne, b - 60, e + 60, false, {}, 2},
      {"last part", kOne, b + 600, e + 60, false, {}, 1},
      {"first part", kOne, b - 60, b + 600, false, {}, 4},
      {"inside", kOne, b + 60, e - 60, false, {}, 3},
      {"zap over the whole", kOne, b - 60, e + 60, true, {}, 7},
      {"its event id", kOne, b + 8000, b + 9000, false, 77, 2},
      {"before it", kOne, b - 600, b, false, {}, 0},
      {"another service", kTwo, b - 60, e + 60, false, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    timers().reset();
    auto t = timer(c.ref, c.begin, c.end);
    t->justplay = c.justplay;
    t->eit = c.eit;
    ASSERT_EQ(timers().record(t), std::nullopt);
    const auto matches = timers().isInTimer(77, b, 3600, e2::eServiceReference(kOne));
    if (c.type == 0) {
      EXPECT_TRUE(matches.empty());
    } else {
      ASSERT_EQ(matches.size(), 1u);
      EXPECT_EQ(matches[0].type, c.type);
      EXPECT_EQ(matches[0].begin, c.begin);
    }
  }
  // A weekly timer counts on the event's weekday a week on.
  timers().reset();
  auto weekly = timer(kOne, b - 60, e + 60);
  weekly->repeated = 1 << ((e2::text::localtime(b).tm_wday + 6) % 7);
  ASSERT_EQ(timers().record(weekly), std::nullopt);
  const auto later = timers().isInTimer(0, b + 7 * 24 * 3600, 3600, e2::eServiceReference(kOne));
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].type, 2);
  EXPECT_TRUE(timers().isInTimer(0, b + 24 * 3600, 3600, e2::eServiceReference(kOne)).empty());
}

}  // namespace
