// The series auto-timers driven in C++: searches over a small EPG on the manual clock, the
// timers they set, the daily run and the schedule; and the module as Python sees it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seriesbook.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/taskwarden.hpp"
#include "e2/base/notice.hpp"
#include "e2/config/config.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/python/interpreter.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/service/database.hpp"
#include "pluginbox.hpp"

namespace kelvo::test {
namespace {

namespace tw = kelvo::taskwarden;

// Local time (CET) of a day of January 2026.
constexpr std::time_t january(int day, int hour, int minute = 0) {
  return 1767225600 + (day - 1) * 86400 + (hour - 1) * 3600 + minute * 60;
}

const std::string kOne = "1:0:19:1001:401:1:C00000:0:0:0:";   // HD (type 25)
const std::string kNews = "1:0:1:1003:401:1:C00000:0:0:0:";   // SD (type 1)
const std::string kUhd = "1:0:1F:4001:404:1:C00000:0:0:0:";   // 4K (type 31)

e2::EpgEvent event(int id, std::time_t begin, int minutes, std::string name, std::string shortText = {},
                   std::string extended = {}) {
  e2::EpgEvent e;
  e.id = id;
  e.begin = begin;
  e.duration = minutes * 60;
  e.name = std::move(name);
  e.shortDescription = std::move(shortText);
  e.extendedDescription = std::move(extended);
  return e;
}

e2::ConfigSubsection& section(e2::ConfigSubsection& parent, const char* name) {
  return parent.contains(name) ? parent.at<e2::ConfigSubsection>(name) : parent.emplace<e2::ConfigSubsection>(name);
}

class SeriesTaskerTest : public PluginBoxTest {
 protected:
  void SetUp() override {
    PluginBoxTest::SetUp();
    for (const char* f : {"lamedb", "bouquets.tv", "userbouquet.favourites.tv"}) {
      writeBoxFile(std::string("/etc/enigma2/") + f, readText(std::string(KELVO_SOURCE_DIR) + "/box/etc/enigma2/" + f));
    }
    std::filesystem::create_directories(box("/home/root/logs"));
    auto& plugins = section(e2::config(), "plugins");
    auto& mine = section(plugins, "VyxTimerEntry");
    if (!mine.contains("time")) mine.emplace<e2::ConfigClock>("time");
    if (!mine.contains("airguide")) mine.emplace<e2::ConfigYesNo>("airguide");
    if (!mine.contains("phone")) mine.emplace<e2::ConfigYesNo>("phone");
    daily(6, 0);
    e2::configAt<e2::ConfigYesNo>("config.plugins.VyxTimerEntry.airguide").setValue(false);
    e2::defineRecordingSettings();
    e2::configAt<e2::ConfigInteger>("config.recording.margin_before").setValue(0);
    e2::configAt<e2::ConfigInteger>("config.recording.margin_after").setValue(0);
    clock().setWall(january(1, 10));
    e2::RecordTimer::instance().reset();
    epg.flush();
    python();
    tasker = std::make_unique<tw::SeriesTasker>();
    tasker->epg = &epg;
  }
  void TearDown() override {
    tasker.reset();
    e2::RecordTimer::instance().reset();
    PluginBoxTest::TearDown();
  }
  static std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void daily(int hour, int minute) {
    e2::configAt<e2::ConfigClock>("config.plugins.VyxTimerEntry.time").setValue({hour, minute});
  }
  tw::SeriesSearch series(std::string name, std::string type = "episodes") {
    tw::SeriesSearch s;
    s.name = std::move(name);
    s.type = std::move(type);
    s.justPlay = "record";
    s.path = "/media/hdd/movie/";
    s.afterEvent = "auto";
    s.recordType = "normal";
    s.maxServiceType = 25;
    return s;
  }
  std::vector<std::string> timers() const {
    std::vector<std::string> out;
    for (const auto& t : e2::RecordTimer::instance().timerList()) {
      out.push_back(t->serviceRef.toString() + " " + t->name + " @" + std::to_string(t->begin - january(1, 0)));
    }
    return out;
  }
  std::string log() const { return readText(box("/home/root/logs/vyxTimerEntry.log").string()); }
  std::string file() const { return readText(box(tw::kSeriesFile).string()); }

  e2::EpgCache epg;
  std::unique_ptr<tw::SeriesTasker> tasker;
};

TEST_F(SeriesTaskerTest, EachEpisodeIsRecordedOnceAcrossRuns) {
  epg.add(e2::eServiceReference(kOne),
          {event(1, january(1, 20), 60, "Los casos (T2)", "Ep.1 ", "Robo."),
           event(2, january(1, 21), 60, "Los casos (T2)", "Ep.2 ", "Fuga."),
           event(3, january(1, 22), 60, "Los casos (T2)", "Ep.2 ", "Repetición."),
           event(4, january(1, 23), 60, "Los casos (T2)", "Sin número", "")});
  EXPECT_EQ(tasker->search(series("Los casos (T2)")), 2);
  EXPECT_EQ(timers(), (std::vector<std::string>{kOne + " Los casos  (T2) (E1) @72000", kOne + " Los casos  (T2) (E2) @75600"}));
  const std::string l = log();
  EXPECT_NE(l.find("start search in EPG for Los casos \n"), std::string::npos) << l;
  EXPECT_NE(l.find("No Append. Event duplicate [T:2 E:2]"), std::string::npos) << l;
  EXPECT_NE(l.find("Event found. [Los casos (T2)] - Kelvo One - [01/01/26 21:00:00] ... "), std::string::npos) << l;
  EXPECT_NE(l.find("Search End."), std::string::npos) << l;
  // The file holds the series and an entry per timer; the next run finds them and adds nothing.
  const std::string f = file();
  EXPECT_NE(f.find("<name>Los casos </name>"), std::string::npos) << f;
  EXPECT_NE(f.find("<episode>2</episode>"), std::string::npos) << f;
  EXPECT_EQ(tasker->search(series("Los casos (T2)")), 0);
  EXPECT_EQ(timers().size(), 2u);
}

// The box keeps a timer the moment it is set, the series file its entry at the end of the
// search: cut off in between (a power cut), the timers are on the box and the file is as it
// was. The next run finds each timer already set and only writes its entry.
TEST_F(SeriesTaskerTest, TimersSetBeforeACutAreNotSetAgain) {
  epg.add(e2::eServiceReference(kOne), {event(1, january(1, 20), 60, "Serie", "Ep.1 ", ""),
                                        event(2, january(1, 21), 60, "Serie", "Ep.2 ", "")});
  EXPECT_EQ(tasker->search(series("Serie")), 2);
  const std::string before = file();
  // The box starts again with its timers file; the series file as it was before the run.
  ASSERT_TRUE(e2::RecordTimer::instance().save());
  e2::RecordTimer::instance().load();
  std::filesystem::remove(box(tw::kSeriesFile));
  tasker->search(series("Serie"));
  EXPECT_EQ(timers(), (std::vector<std::string>{kOne + " Serie (T1) (E1) @72000", kOne + " Serie (T1) (E2) @75600"}));
  EXPECT_EQ(file(), before);
  EXPECT_NE(log().find("already set"), std::string::npos) << log();
  // Known by its broadcast, not by its margins (changed since it was set).
  e2::configAt<e2::ConfigInteger>("config.recording.margin_before").setValue(5);
  std::filesystem::remove(box(tw::kSeriesFile));
  tasker->search(series("Serie"));
  EXPECT_EQ(timers().size(), 2u);
  EXPECT_EQ(file(), before);
}

// A box that cannot keep its timers (its timers file a folder or a FIFO at the boot, or made a
// folder since): the timers are set for the session, but no episode counts as set, so a later run
// sets none twice and, once the file is mended and the box started again, sets them all.
TEST_F(SeriesTaskerTest, AnEpisodeCountsAsSetOnlyWhenTheBoxKeepsItsTimer) {
  epg.add(e2::eServiceReference(kOne), {event(1, january(1, 20), 60, "Serie", "Ep.1 ", ""),
                                        event(2, january(1, 21), 60, "Serie", "Ep.2 ", "")});
  const auto timersFile = box("/etc/enigma2/timers.xml");
  const auto folder = [&] { std::filesystem::create_directory(timersFile); };
  const auto fifo = [&] { ASSERT_EQ(::mkfifo(timersFile.c_str(), 0600), 0); };
  const struct {
    const char* fault;
    std::function<void()> make;
    bool atBoot;
  } cases[] = {{"a folder", folder, true}, {"a FIFO", fifo, true}, {"a folder since the boot", folder, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    std::filesystem::remove_all(timersFile);
    std::filesystem::remove(box(tw::kSeriesFile));
    if (c.atBoot) c.make();
    e2::RecordTimer::instance().load();
    if (!c.atBoot) c.make();
    EXPECT_EQ(tasker->search(series("Serie")), 0);
    EXPECT_EQ(timers().size(), 2u);
    EXPECT_EQ(file().find("<entry>"), std::string::npos) << file();
    EXPECT_NE(log().find("the box cannot keep its timers"), std::string::npos) << log();
    EXPECT_EQ(tasker->search(series("Serie")), 0);
    EXPECT_EQ(timers().size(), 2u);
    EXPECT_EQ(file().find("<entry>"), std::string::npos) << file();

    std::filesystem::remove_all(timersFile);
    e2::RecordTimer::instance().load();
    EXPECT_EQ(tasker->search(series("Serie")), 2);
    EXPECT_EQ(timers().size(), 2u);
    EXPECT_NE(file().find("<episode>2</episode>"), std::string::npos) << file();
  }
}

// A timer set from a stream of the bouquets is known again after the channel was renamed there
// (the name is part of the stream's reference text, not of the service).
TEST_F(SeriesTaskerTest, ATimerOfARenamedStreamIsNotSetTwice) {
  const std::string stream = "4097:0:1F:4001:404:1:C00000:0:0:0:http%3a//example.invalid/uhd:";
  const auto bouquet = [&](const std::string& name) {
    writeBoxFile("/etc/enigma2/userbouquet.favourites.tv", "#NAME Favourites\n#SERVICE " + stream + name + "\n");
    e2::ServiceDatabase::instance().reset();
  };
  bouquet("Kelvo UHD");
  epg.add(e2::eServiceReference(kUhd), {event(1, january(1, 20), 60, "Serie", "Ep.1 ", "")});
  EXPECT_EQ(tasker->search(series("Serie")), 1);
  bouquet("Kelvo UHD Plus");
  std::filesystem::remove(box(tw::kSeriesFile));
  EXPECT_EQ(tasker->search(series("Serie")), 1);
  EXPECT_EQ(timers(), (std::vector<std::string>{stream + "Kelvo UHD Serie (T1) (E1) @72000"}));
  EXPECT_NE(log().find("Timer already set on the box"), std::string::npos) << log();
}

TEST_F(SeriesTaskerTest, TheBestQualityAllowedAmongTwinsIsRecorded) {
  // One episode on SD, HD and 4K at once, then the next one on SD alone; the limit is HD.
  epg.add(e2::eServiceReference(kNews), {event(1, january(1, 20), 60, "Serie", "Ep.1 ", ""),
                                         event(2, january(1, 22), 60, "Serie", "Ep.2 ", "")});
  epg.add(e2::eServiceReference(kOne), {event(3, january(1, 20), 60, "Serie", "Ep.1 ", "")});
  epg.add(e2::eServiceReference(kUhd), {event(4, january(1, 20), 60, "Serie", "Ep.1 ", "")});
  EXPECT_EQ(tasker->search(series("Serie")), 2);
  // The SD broadcast of the last episode waited for a twin that never came: it is recorded.
  EXPECT_EQ(timers(), (std::vector<std::string>{kOne + " Serie (T1) (E1) @72000", kNews + " Serie (T1) (E2) @79200"}));
  const std::string l = log();
  EXPECT_NE(l.find("Quality Not Allowed"), std::string::npos) << l;
  EXPECT_NE(l.find("Best Quality is [Serie]"), std::string::npos) << l;
}

TEST_F(SeriesTaskerTest, ASeasonOrTheTitleAlone) {
  epg.add(e2::eServiceReference(kOne), {event(1, january(1, 20), 60, "Serie", "T1 Ep.4 ", ""),
                                        event(2, january(1, 21), 60, "Serie", "T2 Ep.4 ", "")});
  auto s = series("Serie");
  s.season = 2;
  EXPECT_EQ(tasker->search(s), 1);
  EXPECT_EQ(timers(), (std::vector<std::string>{kOne + " Serie (T2) (E4) @75600"}));
  EXPECT_NE(log().find("No Append. Season 1 and Only record season 2"), std::string::npos) << log();
  // By title: every broadcast is an episode numbered by its begin, the name kept as it is.
  e2::RecordTimer::instance().reset();
  std::filesystem::remove(box(tw::kSeriesFile));
  EXPECT_EQ(tasker->search(series("Serie", "by_title")), 2);
  EXPECT_EQ(timers(), (std::vector<std::string>{kOne + " Serie @72000", kOne + " Serie @75600"}));
  EXPECT_NE(file().find("<season>0</season><episode>2601012100</episode>"), std::string::npos) << file();
  EXPECT_NE(log().find("Event Append. [2601012000]"), std::string::npos) << log();
}

TEST_F(SeriesTaskerTest, TwinsAtTheEndOfTheList) {
  // Twins of the one episode as the last matches: the best allowed is recorded, whatever comes
  // last (one still waiting when the list ends is no longer dropped).
  struct Case {
    std::vector<std::string> channels;  // in the cache's order for the same begin
    std::string recorded;
    const char* line;  // the log line of the timer
  };
  for (const Case& c : {Case{{kNews, kOne, kUhd}, kOne, "Best Quality is [Serie]"},
                        Case{{kOne, kNews}, kOne, "Best Quality is [Serie]"},
                        Case{{kNews, kOne}, kOne, "Event found. [Serie] - Kelvo One"}}) {
    epg.flush();
    e2::RecordTimer::instance().reset();
    std::filesystem::remove(box(tw::kSeriesFile));
    std::filesystem::remove(box(tasker->log.path().native()));
    // The same begin: the cache gives them by service; the channels' order is made by the ids.
    for (const auto& ch : c.channels) epg.add(e2::eServiceReference(ch), {event(1, january(1, 20), 60, "Serie", "Ep.1 ", "")});
    EXPECT_EQ(tasker->search(series("Serie")), 1);
    ASSERT_EQ(timers().size(), 1u);
    EXPECT_EQ(timers()[0].substr(0, c.recorded.size()), c.recorded);
    // The line of the timer: after its date, the text the timer was asked for with.
    const std::string l = log();
    const auto appended = l.find("Event Append.");
    ASSERT_NE(appended, std::string::npos) << l;
    const auto start = l.rfind('\n', appended) + 1 + std::string("01/01/26 10:00:00 ").size();
    EXPECT_EQ(l.substr(start, std::string(c.line).size()), c.line) << l;
  }
}

TEST_F(SeriesTaskerTest, TheTimersFields) {
  e2::configAt<e2::ConfigInteger>("config.recording.margin_before").setValue(5);
  e2::configAt<e2::ConfigInteger>("config.recording.margin_after").setValue(10);
  epg.add(e2::eServiceReference(kOne), {event(7, january(1, 20), 60, "Serie", "T3 Ep.4 ", "Vuelve.")});
  struct Case {
    const char* justPlay;
    const char* afterEvent;
    const char* recordType;
    bool zap, alwaysZap, descramble, ecm;
    e2::AfterEvent after;
  };
  for (const Case& c : {Case{"zap", "nothing", "normal", true, false, true, false, e2::AfterEvent::None},
                        Case{"zap+record", "standby", "descrambled+ecm", false, true, true, true, e2::AfterEvent::Standby},
                        Case{"record", "deepstandby", "scrambled+ecm", false, false, false, true,
                             e2::AfterEvent::DeepStandby}}) {
    e2::RecordTimer::instance().reset();
    std::filesystem::remove(box(tw::kSeriesFile));
    auto s = series("Serie");
    s.justPlay = c.justPlay;
    s.afterEvent = c.afterEvent;
    s.recordType = c.recordType;
    ASSERT_EQ(tasker->search(s), 1) << c.justPlay;
    const auto& t = *e2::RecordTimer::instance().timerList().front();
    EXPECT_EQ(t.begin, january(1, 20) - 300);
    EXPECT_EQ(t.end, january(1, 21) + 600);
    EXPECT_EQ(t.name, "Serie (T3) (E4)");
    EXPECT_EQ(t.description, "T3 Ep.4 Vuelve.");
    EXPECT_EQ(t.eit, 7);
    EXPECT_EQ(t.dirname, "/media/hdd/movie/");
    EXPECT_EQ(t.justplay, c.zap);
    EXPECT_EQ(t.alwaysZap, c.alwaysZap);
    EXPECT_EQ(t.descramble, c.descramble);
    EXPECT_EQ(t.recordEcm, c.ecm);
    EXPECT_EQ(t.afterEvent, c.after);
  }
  // The entry keeps the event's own times and title.
  const std::string f = file();
  EXPECT_NE(f.find("<entry><serviceref>" + kOne + "</serviceref><name>Serie</name><begin>" +
                   std::to_string(january(1, 20)) + "</begin><duration>3600</duration><season>3</season>"
                   "<episode>4</episode></entry>"),
            std::string::npos)
      << f;
}

TEST_F(SeriesTaskerTest, ARefusedTimerLeavesTheSeriesToTryAgain) {
  epg.add(e2::eServiceReference(kOne), {event(1, january(1, 20), 60, "Serie", "Ep.1 ", "")});
  // An action after the recording the box does not know: nothing is set, nothing kept.
  auto s = series("Serie");
  s.afterEvent = "poweroff";
  EXPECT_EQ(tasker->search(s), 0);
  EXPECT_TRUE(timers().empty());
  EXPECT_EQ(file().find("<entry>"), std::string::npos) << file();
  EXPECT_NE(log().find("unknown action after the recording poweroff"), std::string::npos) << log();
  // The box refuses it (every tuner busy): no entry either; once the conflict is gone it is set.
  std::vector<e2::RecordTimerEntryPtr> busy;
  for (const char* ref : {"1:0:19:2001:402:1:C00000:0:0:0:", "1:0:2:3001:403:1:C00000:0:0:0:",
                          "1:0:1:2002:402:1:C00000:0:0:0:", "1:0:19:2003:402:1:C00000:0:0:0:"}) {
    auto t = std::make_shared<e2::RecordTimerEntry>(e2::eServiceReference(ref), january(1, 19), january(1, 23), "busy",
                                                    "", std::nullopt);
    if (!e2::RecordTimer::instance().record(t)) busy.push_back(t);
  }
  EXPECT_EQ(tasker->search(series("Serie")), 0);
  EXPECT_EQ(file().find("<entry>"), std::string::npos) << file();
  EXPECT_NE(log().find("Timer refused by the box"), std::string::npos) << log();
  for (const auto& t : busy) e2::RecordTimer::instance().removeEntry(t);
  EXPECT_EQ(tasker->search(series("Serie")), 1);
}

TEST_F(SeriesTaskerTest, NoticesGoOutForTimersTheBoxTook) {
  std::vector<std::vector<std::string>> notices;
  tasker->notifierActive = [] { return true; };
  tasker->sendNotice = [&](const std::string& title, const std::string& message, const std::string& mark) {
    notices.push_back({title, message, mark});
  };
  tasker->translate = [](const std::string& text) { return "<" + text + ">"; };
  epg.add(e2::eServiceReference(kOne), {event(1, january(1, 20), 60, "Serie", "T2 Ep.5 ", "")});
  // The switch of the series-timer plug-in is off: no notice.
  EXPECT_EQ(tasker->search(series("Serie")), 1);
  EXPECT_TRUE(notices.empty());
  e2::configAt<e2::ConfigYesNo>("config.plugins.VyxTimerEntry.phone").setValue(true);
  e2::RecordTimer::instance().reset();
  std::filesystem::remove(box(tw::kSeriesFile));
  EXPECT_EQ(tasker->search(series("Serie")), 1);
  ASSERT_EQ(notices.size(), 1u);
  // Kelvo One is on a satellite transponder: the satellite mark before its name.
  EXPECT_EQ(notices[0], (std::vector<std::string>{
                            "<TV Series Timers>",
                            "\U0001F4FA <Scheduled recording:>\n\U0001F3ACSerie -  [T:2 E:5]\n\U0001F4E1 Kelvo One\n"
                            "\u23F0 01/01/26 20:00:00",
                            "\U0001F17E\uFE0F"}));
  // A timer the box refuses sends none.
  auto s = series("Serie");
  s.afterEvent = "poweroff";
  std::filesystem::remove(box(tw::kSeriesFile));
  EXPECT_EQ(tasker->search(s), 0);
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(SeriesTaskerTest, AFailurePartWayKeepsWhatWasDone) {
  // The notifier fails at the second notice: the search ends there, with the two timers set
  // in the file, so the next run sets only the third episode.
  int sent = 0;
  tasker->notifierActive = [] { return true; };
  tasker->sendNotice = [&](const std::string&, const std::string&, const std::string&) {
    if (++sent == 2) throw std::runtime_error("notifier down");
  };
  e2::configAt<e2::ConfigYesNo>("config.plugins.VyxTimerEntry.phone").setValue(true);
  epg.add(e2::eServiceReference(kOne), {event(1, january(1, 20), 60, "Serie", "Ep.1 ", ""),
                                        event(2, january(1, 21), 60, "Serie", "Ep.2 ", ""),
                                        event(3, january(1, 22), 60, "Serie", "Ep.3 ", "")});
  auto s = series("Serie");
  s.channel = kOne;
  EXPECT_THROW(tasker->search(s), std::runtime_error);
  EXPECT_EQ(timers().size(), 2u);
  EXPECT_NE(file().find("<episode>2</episode>"), std::string::npos) << file();
  tasker->notifierActive = nullptr;
  EXPECT_EQ(tasker->search(s), 1);
  EXPECT_EQ(timers().size(), 3u);
}

// A series file that cannot be written (a full disk) is told on screen, once however many
// searches try, in the box's language through the suite's catalogue (the package's `_` knows only
// its own texts), and the search that could not keep its entries says so to its caller.
TEST_F(SeriesTaskerTest, ASeriesFileThatCannotBeSavedIsTold) {
  pybind11::module_::import("Plugins.Extensions.kelvoMenu.plugin");  // the suite's catalogue, bound
  e2::i18n::setLanguage("es_ES");
  struct Back {
    ~Back() { e2::i18n::setLanguage(e2::i18n::kDefaultLanguage); }
  } back;
  tasker->translate = [](const std::string& text) { return text; };  // the package's `_`
  std::vector<std::string> told;
  const auto previous = e2::setUserNotice([&](std::string_view id, std::string_view text, e2::NoticeKind) {
    told.push_back(std::string(id) + ": " + std::string(text));
  });
  epg.add(e2::eServiceReference(kOne), {event(1, january(1, 20), 60, "Serie", "Ep.1 ", "")});
  {
    // Only the series file's writes fail: the timers are kept.
    const std::string name = std::filesystem::path(tw::kSeriesFile).filename().string();
    kelvo::test::FileSystemCallsReplaced full({.setMode = [name](int fd, mode_t mode) {
      std::error_code error;
      const auto open = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
      if (open.filename().string().find(name) == std::string::npos) return ::fchmod(fd, mode);
      errno = ENOSPC;
      return -1;
    }});
    EXPECT_THROW(tasker->search(series("Serie")), std::exception);
    EXPECT_THROW(tasker->search(series("Serie")), std::exception);
  }
  ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
  EXPECT_NE(told[0].find("No se puede guardar el archivo de series:\n"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find(tw::kSeriesFile), std::string::npos) << told[0];
  EXPECT_EQ(told[0].find(root().string()), std::string::npos) << told[0];
  EXPECT_EQ(timers().size(), 1u);
  EXPECT_EQ(tasker->search(series("Serie")), 1);
  EXPECT_NE(file().find("<episode>1</episode>"), std::string::npos) << file();
  e2::setUserNotice(previous);
}

TEST_F(SeriesTaskerTest, AChannelNoTunerReceivesIsRecordedFromItsStream) {
  // The 4K channel is in no service list of the box: no tuner receives it, but a bouquet holds
  // its stream (after a marker and before the service itself).
  const std::string stream = "4097:0:1F:4001:404:1:C00000:0:0:0:http%3a//example.invalid/uhd:Kelvo UHD";
  writeBoxFile("/etc/enigma2/userbouquet.favourites.tv",
               "#NAME Favourites\n#SERVICE 1:64:0:0:0:0:0:0:0:0::Streams\n#DESCRIPTION Streams\n#SERVICE " + stream +
                   "\n#SERVICE " + kUhd + "\n");
  e2::ServiceDatabase::instance().reset();
  EXPECT_EQ(tw::streamReference(kUhd), stream);
  EXPECT_EQ(tw::streamReference("1:0:1F:4002:404:1:C00000:0:0:0:"), std::nullopt);
  epg.add(e2::eServiceReference(kUhd), {event(1, january(1, 20), 60, "Serie", "Ep.1 ", "")});
  EXPECT_EQ(tasker->search(series("Serie")), 1);
  EXPECT_EQ(e2::RecordTimer::instance().timerList().front()->serviceRef.toString(), stream);
  // A series of that channel records the channel itself.
  e2::RecordTimer::instance().reset();
  std::filesystem::remove(box(tw::kSeriesFile));
  auto s = series("Serie");
  s.channel = kUhd;
  EXPECT_EQ(tasker->search(s), 1);
  EXPECT_EQ(e2::RecordTimer::instance().timerList().front()->serviceRef.toString(), kUhd);
}

TEST_F(SeriesTaskerTest, TheSearchWindowAndTheChannel) {
  // At 10:00 with the daily time 06:00 the window ends tomorrow at 06:00.
  epg.add(e2::eServiceReference(kOne), {event(1, january(1, 9), 60, "Serie", "Ep.1 ", ""),
                                        event(2, january(2, 6), 60, "Serie", "Ep.2 ", ""),
                                        event(3, january(2, 7), 60, "Serie", "Ep.3 ", "")});
  epg.add(e2::eServiceReference(kNews), {event(4, january(1, 12), 60, "Serie", "Ep.4 ", "")});
  auto s = series("Serie");
  s.channel = kOne + ":Kelvo One";  // a name behind the tenth field still names the channel
  EXPECT_EQ(tasker->search(s), 1) << log();
  EXPECT_EQ(timers(), (std::vector<std::string>{kOne + ":Kelvo One Serie (T1) (E2) @108000"}));
  EXPECT_NE(log().find("Search Limit: 02/01/2026 06:00"), std::string::npos) << log();
  // A title that is only its season mark is not searched as every event.
  EXPECT_EQ(tasker->search(series("(T2)")), 0);
  EXPECT_NE(log().find("no title left to search"), std::string::npos) << log();
}

TEST_F(SeriesTaskerTest, TheDailyRunGoesOnPastABrokenDefinition) {
  epg.add(e2::eServiceReference(kOne), {event(1, january(1, 20), 60, "Uno", "Ep.1 ", ""),
                                        event(2, january(1, 21), 60, "Tres", "Ep.1 ", "")});
  auto item = [](const std::string& name, const std::string& season, const std::string& start = "0.5") {
    return "<vyxtimer><name>" + name + "</name><StartDate>" + start + "</StartDate><Serviceref />" + season +
           "<justplay>record</justplay><type>episodes</type><path>/media/hdd/movie/</path>"
           "<afterevent>auto</afterevent><recordtype>normal</recordtype></vyxtimer>";
  };
  // Dos has no season; a second Tres starts at no date a calendar has (read as some time, it would
  // search too).
  writeBoxFile(tw::kSeriesFile, "<vyxtimers>" + item("Uno", "<Season>0</Season>") + item("Dos", "") +
                                    item("Tres", "<Season>0</Season>") +
                                    item("Tres", "<Season>0</Season>", "1e300") + "</vyxtimers>");
  LogCapture host;
  tasker->runAll();
  EXPECT_EQ(timers().size(), 2u);
  const std::string l = log();
  EXPECT_NE(l.find("Series Dos skipped"), std::string::npos) << l;
  EXPECT_NE(l.find("Series Tres skipped: the start date '1e300' is out of range"), std::string::npos) << l;
  EXPECT_NE(l.find(" 1 Records Append"), std::string::npos) << l;
  EXPECT_TRUE(host.contains("run without a schedule to re-arm"));

  // A file that is no XML: the run says so and still re-arms the schedule.
  writeBoxFile(tw::kSeriesFile, "<vyxtimers><vyxtimer>");
  tasker->session = e2::python::ref(pybind11::none());
  tasker->runAll();
  EXPECT_NE(log().find("Series file not read"), std::string::npos) << log();
  advance(60000);
  EXPECT_TRUE(tasker->timerActive);
}

// A definition's fields as the run reads them: a start that is no number, or no moment of years 1
// to 9999, makes the definition unreadable, never a time of some other day.
TEST(SeriesDefinition, FieldsAreReadOrTheDefinitionRefused) {
  tw::SeriesFields f;
  f.name = "Uno", f.season = " 2 ", f.justPlay = "0", f.type = "series", f.path = "/media/hdd/movie/";
  f.afterEvent = "auto", f.recordType = "normal";
  const struct {
    const char* start;
    std::optional<long long> read;
  } cases[] = {
      {"1767225600.9", 1767225600}, {"-1.5", -1}, {" 1_000 ", 1000}, {"1e10", 10000000000LL},
      {"1e300", std::nullopt},      {"-1e300", std::nullopt},          {"inf", std::nullopt},
      {"nan", std::nullopt},        {"9.3e18", std::nullopt},          {"253402300799", std::nullopt},
      {"soon", std::nullopt},       {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    f.startDate = c.start;
    if (c.read) {
      const tw::SeriesSearch s = tw::searchOf(f);
      EXPECT_EQ(s.startDate, *c.read);
      EXPECT_EQ(s.season, 2);
      EXPECT_EQ(s.maxServiceType, 31);
    } else {
      EXPECT_THROW(tw::searchOf(f), tw::DefinitionError);
    }
  }
  f.startDate = "0";
  f.season = "99999999999999999999";
  EXPECT_THROW(tw::searchOf(f), tw::DefinitionError);
  f.season = "1";
  f.path.reset();
  EXPECT_THROW(tw::searchOf(f), tw::DefinitionError);
}

TEST_F(SeriesTaskerTest, TheDailySchedule) {
  epg.add(e2::eServiceReference(kOne), {event(1, january(1, 20), 60, "Uno", "Ep.1 ", "")});
  writeBoxFile(tw::kSeriesFile,
               "<vyxtimers><vyxtimer><name>Uno</name><StartDate>0</StartDate><Serviceref /><Season>0</Season>"
               "<justplay>record</justplay><type>episodes</type><path>/media/hdd/movie/</path>"
               "<afterevent>auto</afterevent><recordtype>normal</recordtype></vyxtimer></vyxtimers>");
  daily(3, 0);
  clock().setWall(january(1, 2, 58) + 20);
  tasker->initialize(e2::python::ref(pybind11::none()));
  EXPECT_FALSE(tasker->timerActive);
  advance(60000);  // 02:59:20: armed for the minute to go
  EXPECT_TRUE(tasker->timerActive);
  EXPECT_EQ(tasker->minutes, 1);
  advance(60000);  // 03:00:20: the daily time: the run follows 4 seconds later
  EXPECT_FALSE(tasker->timerActive);
  EXPECT_TRUE(timers().empty());
  advance(4000);
  EXPECT_EQ(timers().size(), 1u);
  advance(60000);  // a minute after the run: armed for tomorrow
  EXPECT_TRUE(tasker->timerActive);
  EXPECT_EQ(tasker->minutes, 1439);
  EXPECT_NE(log().find("1 minutes to go"), std::string::npos) << log();

  // Chained to the EPG download, the daily time only re-arms.
  auto& mhw = section(section(e2::config(), "plugins"), "mwhepg");
  if (!mhw.contains("activar")) mhw.emplace<e2::ConfigYesNo>("activar").setValue(true);
  e2::configAt<e2::ConfigYesNo>("config.plugins.VyxTimerEntry.airguide").setValue(true);
  e2::RecordTimer::instance().reset();
  std::filesystem::remove(box(tw::kSeriesFile + std::string()));
  advance(1439LL * 60000);
  advance(64000);
  EXPECT_TRUE(timers().empty());
  EXPECT_TRUE(tasker->timerActive);

  // Without the series time the schedule retries every 30 minutes.
  tasker->restartTimerStop();
  EXPECT_FALSE(tasker->timerActive);
  e2::config().at<e2::ConfigSubsection>("plugins").at<e2::ConfigSubsection>("VyxTimerEntry").remove("time");
  tasker->restartTimerStart(true);
  EXPECT_TRUE(tasker->timerActive);
  EXPECT_EQ(tasker->minutes, 0);
  clock().setWall(january(3, 12));
  advance(30LL * 60000 - 1);
  EXPECT_TRUE(tasker->restartTimer.isActive());
}

TEST_F(SeriesTaskerTest, TheModuleAsPythonSeesIt) {
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/__init__.py",
               "def _(txt):\n    return txt.upper()\n");
  e2::python::exec(R"PY(
import builtins
from Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry import taskwarden as module
from Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry.taskwarden import taskwarden, timerScriptTasker
assert isinstance(taskwarden, timerScriptTasker)
assert module._('x') == 'X' and module.Isactive() is False
assert taskwarden.extractSeason('Serie (T2)', "'Episodio 3'") == (2, 3)
assert (taskwarden.minutes, taskwarden.timerActive, taskwarden.oldtimer, taskwarden.TimerTemp) == (0, False, None, None)
assert module.GetStreamRef('1:0:19:9999:401:1:C00000:0:0:0:') is None
module.writelog('from Python')
taskwarden.RestartTimerStop()
)PY");
  EXPECT_NE(log().find("from Python\n"), std::string::npos) << log();
}

// appendTimer as another party's search calls it: the box's timer list gets the timer, and the
// series element of the caller's own tree the entry; a timer the box cannot make adds nothing.
TEST_F(SeriesTaskerTest, AppendTimerFromPythonSetsTheTimerAndKeepsTheEntryInTheCallersTree) {
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/__init__.py",
               "def _(txt):\n    return txt\n");
  e2::python::exec(R"PY(
import builtins, xml.etree.ElementTree as ET
from Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry.taskwarden import taskwarden
series = ET.fromstring('<vyxtimer><name>Serie</name></vyxtimer>')
taskwarden.appendTimer(series, ')PY" + kOne + R"PY(', 'Serie', 1767294000, 3600, 3, 4, '/media/hdd/movie/',
                       'zap+record', 'normal', 'standby', ' [T:3 E:4]', 'Short ', 'Long', 7, None, 'Found ')
taskwarden.appendTimer(series, ')PY" + kOne + R"PY(', 'Other', 1767301200, 60, 0, 0, '/', 'record', 'normal',
                       'sometimes', ' [1]', '', '', 8, '')
builtins.entries = ET.tostring(series).decode()
)PY");
  ASSERT_EQ(timers(), (std::vector<std::string>{kOne + " Serie (T3) (E4) @72000"}));
  const auto& t = *e2::RecordTimer::instance().timerList().front();
  EXPECT_TRUE(t.alwaysZap);
  EXPECT_EQ(t.afterEvent, e2::AfterEvent::Standby);
  EXPECT_EQ(t.description, "Short Long");
  EXPECT_EQ(pybind11::module_::import("builtins").attr("entries").cast<std::string>(),
            "<vyxtimer><name>Serie</name><entry><serviceref>" + kOne +
                "</serviceref><name>Serie</name><begin>1767294000</begin><duration>3600</duration>"
                "<season>3</season><episode>4</episode></entry></vyxtimer>");
  EXPECT_NE(log().find("Found Event Append. [T:3 E:4]"), std::string::npos) << log();
}

}  // namespace
}  // namespace kelvo::test
