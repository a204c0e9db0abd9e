// The scheduled EPG download driven in C++ on the manual clock: a run from its due time to each
// way it ends, the box as the run finds it, and a chain broken at each step.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/grabwarden.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/config/config.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/console.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/screens/parental.hpp"
#include "e2/screens/standby.hpp"
#include "e2/service/database.hpp"
#include "fixtures.hpp"
#include "pluginbox.hpp"

namespace kelvo::test {
namespace {

namespace gw = kelvo::grabwarden;

// Local time (CET) of a day of January 2026.
constexpr std::time_t january(int day, int hour, int minute = 0) {
  // 1767225600 is midnight UTC on 1 January 2026, and CET is an hour ahead, hence hour - 1.
  // january(1, 3) gives 1767225600 + 0 + 7200, which is 02:00 UTC. An hour of 0 steps back into
  // the previous UTC day, which is still the right instant.
  return 1767225600 + (day - 1) * 86400 + (hour - 1) * 3600 + minute * 60;
}

// Written as a user's setting may hold it, in lower case and without the last colon. The countdown
// receives this text unchanged, while the navigation reports the same service in upper case with a
// closing colon, so the tests compare against both forms.
constexpr const char* kFeed = "1:0:1:75c6:422:1:c00000:0:0:0";
// Service 1 of the lamedb, Canal Uno, already in the form the navigation gives back, so it can be
// compared directly once a run has returned to it.
constexpr const char* kWatching = "1:0:1:1:422:1:C00000:0:0:0:";

// Fetches the child section or creates it when absent, so the same path can be set up again over a
// config tree that already has it.
e2::ConfigSubsection& section(e2::ConfigSubsection& parent, const char* name) {
  return parent.contains(name) ? parent.at<e2::ConfigSubsection>(name) : parent.emplace<e2::ConfigSubsection>(name);
}

// The arguments count only when the element is created. An element that already exists keeps its
// old value, which is why SetUp calls setValue on each one instead of relying on a default.
template <typename T, typename... Args>
T& define(e2::ConfigSubsection& s, const char* name, Args&&... args) {
  return s.contains(name) ? s.at<T>(name) : s.emplace<T>(name, std::forward<Args>(args)...);
}

// Runs the real scheduler against files in the test box and a clock that moves only through
// advance() and setWall(). The screens, the series search, the HDMI-CEC loader and the light are
// replaced by lambdas that record what was asked and answer through the same clock, so a whole
// night's run takes no real time and each wait can be checked to the second.
class DownloadSchedulerTest : public PluginSessionTest {
 protected:
  // The files come first, then the resets of the shared service database, navigation and timers,
  // then the settings, and the scheduler last. A test that needs other settings changes them after
  // this and before it starts a run.
  void SetUp() override {
    PluginSessionTest::SetUp();
    writeBoxFile("/etc/enigma2/lamedb", kLamedb);
    writeBoxFile("/etc/enigma2/bouquets.tv", kBouquetsTv);
    writeBoxFile("/etc/enigma2/userbouquet.favourites.tv", "#NAME Favourites (TV)\n#SERVICE 1:0:1:1:422:1:C00000:0:0:0:\n");
    writeBoxFile("/etc/enigma2/userbouquet.mhw2_sd.tv", "#NAME MHW2 SD\n#SERVICE 1:0:1:2:422:1:C00000:0:0:0:\n");
    writeBoxFile("/etc/mhw_Chann.epg", "# MHW2\n(Canal Uno) 1:422:1\n(Canal Dos) 2:422:1\n");
    writeBoxFile("/etc/mhw_ChannHD.epg", "(Canal HD) 19:3:422:1\n");
    e2::ServiceDatabase::instance().reset();
    e2::Navigation::instance().reset();
    e2::resetQuitRequest();
    e2::RecordTimer::instance().reset();

    auto& m = section(section(e2::config(), "plugins"), "mwhepg");
    define<e2::ConfigYesNo>(m, "activar").setValue(true);
    // The window opens at 03:00, the very time the clock is set to below, so a plain
    // restartTimerStart() finds the download due at once.
    define<e2::ConfigClock>(m, "script_begin").setValue({3, 0});
    define<e2::ConfigClock>(m, "script_end").setValue({5, 0});
    // With these sources off and dplus on, the list of a run holds the single entry "Digital+",
    // which is what makes the progress read 1/1 in most tests.
    for (const char* key : {"netlineup", "remote", "plutotv", "clearepg", "enigmalight", "hdmicec"}) {
      define<e2::ConfigYesNo>(m, key).setValue(false);
    }
    for (const char* key : {"dplus", "saveepg", "createbouquet", "createbouquetHD"}) define<e2::ConfigYesNo>(m, key).setValue(true);
    define<e2::ConfigText>(m, "service").setValue(kFeed);
    // Seconds to stay on the feed channel. It is the 20 in the countdown's arguments and in the
    // arithmetic of runToTheEnd().
    define<e2::ConfigInteger>(m, "standbyOnChannel").setValue(20);
    define<e2::ConfigText>(m, "bouquet").setValue("MHW2 SD");
    define<e2::ConfigText>(m, "bouquetHD").setValue("MHW2 HD");
    // "0" asks for nothing after the run, so a test that leaves it alone sees neither a quit
    // request nor a standby notification.
    define<e2::ConfigText>(m, "action_after").setValue("0");
    define<e2::ConfigText>(m, "standbyOnBoot").setValue("0");
    define<e2::ConfigSubList>(m, "extras");
    auto& series = section(section(e2::config(), "plugins"), "VyxTimerEntry");
    define<e2::ConfigYesNo>(series, "airguide").setValue(true);
    define<e2::ConfigYesNo>(section(e2::config(), "hdmicec"), "enabled").setValue(true);
    define<e2::ConfigYesNo>(section(e2::config(), "usage"), "multibouquet").setValue(true);
    // The elements must be defined before the next line looks one up by its path. Protection
    // starts on, so that a run has something to switch off and put back.
    e2::defineParentalControlSettings();
    e2::configAt<e2::ConfigBoolean>("config.ParentalControl.configured").setValue(true);

    clock().setWall(january(1, 3));
    // Gives the run a service to remember and return to when it ends.
    e2::Navigation::instance().playService(e2::eServiceReference(kWatching));

    scheduler = std::make_unique<gw::DownloadScheduler>();
    scheduler->setSession(*session, e2::python::ref(sessionObject()));
    // Stands in for the countdown screen. The chain moves on only when closed is called, so the
    // lambda either schedules that call after the countdown's own seconds or keeps it back to
    // imitate a screen that hangs.
    scheduler->openCountdown = [this](const std::string& name, long long seconds, const std::string& service,
                                      const std::string& progress, std::function<void()> closed) {
      opened.push_back(progress + " " + name + " " + std::to_string(seconds) + " " + service);
      if (countdownCloses) {
        pending = e2::delayedCall(seconds * 1000, std::move(closed));
      } else {
        lateClose = std::move(closed);
      }
    };
    // Stands in for the screens of the sources that bring their own module. PlutoTV throws before
    // anything is recorded, as a failed import would, so it leaves no entry in opened; the others
    // close after one second.
    scheduler->openSource = [this](const std::string& module, const std::string& cls, const std::string& progress,
                                   std::function<void()> closed) {
      if (module.find("PlutoTV") != std::string::npos) throw std::runtime_error("no module named PlutoTV");
      opened.push_back(progress + " " + cls);
      pending = e2::delayedCall(1000, std::move(closed));
      return true;
    };
    // The count goes up before the throw, so a failing search still counts as an attempt.
    scheduler->seriesSearch = [this] {
      ++searches;
      if (searchFails) throw std::runtime_error("the definitions do not read");
    };
    scheduler->loadHdmiCec = [] {};
    // The light is reduced to one flag and a counter. setStandby only changes the flag, while
    // backToSleep also counts, which lets a test tell a light sent to sleep at the end of a run
    // from one that was merely switched.
    scheduler->light = [this]() -> std::optional<gw::DownloadScheduler::Light> {
      gw::DownloadScheduler::Light l;
      l.isStandby = [this] { return lightStandby; };
      l.setStandby = [this](bool v) { lightStandby = v; };
      l.backToSleep = [this] { lightStandby = true, ++lightSleeps; };
      return l;
    };
  }
  // The scheduler goes first, while the session it was given and the fixture members its lambdas
  // use still exist. The Python notifications, the quit request and the record timer are shared by
  // the whole process and would otherwise leak into the next test.
  void TearDown() override {
    scheduler.reset();
    run("__import__('Tools.Notifications', fromlist=['x']).notifications.clear()");
    e2::resetQuitRequest();
    e2::RecordTimer::instance().reset();
    PluginSessionTest::TearDown();
  }

  // The whole log as text, or an empty string when nothing has been written yet, since a stream
  // that failed to open yields no characters.
  std::string log() const {
    std::ifstream in(box(gw::kLogFile), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string file(const std::string& path) const {
    std::ifstream in(box(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The text must follow a space and run to the end of its line, so a message with something after
  // it does not match. A longer message that merely ends in the same words does.
  bool logHas(const std::string& line) const { return log().find(" " + line + "\n") != std::string::npos; }
  // Sets an element of whatever type from its text form, so "True" reaches a yes/no and "2" a text
  // through the same call.
  void setting(const char* key, const char* value) {
    e2::configAt<e2::ConfigElement>(std::string("config.plugins.mwhepg.") + key).setValueText(value);
  }
  // Looks only at the topmost screen. It gives null both when no screen is open and when something
  // other than a message box is on top.
  e2::MessageBox* messageBox() const {
    auto screens = session->screens();
    return screens.empty() ? nullptr : dynamic_cast<e2::MessageBox*>(screens.back());
  }
  bool parental() const { return e2::configAt<e2::ConfigBoolean>("config.ParentalControl.configured").value(); }
  bool cec() const { return e2::configAt<e2::ConfigBoolean>("config.hdmicec.enabled").value(); }
  // The class names of the queued screens, printed as a Python list: "[]" for none, "['Standby']"
  // when a standby is waiting.
  std::string notifications() {
    return eval("[n[1].__name__ for n in __import__('Tools.Notifications', fromlist=['x']).notifications]");
  }
  // The due time on the schedule's timer with the box in use: the question, answered yes.
  void dueAndConfirmed() {
    // An ASSERT in here leaves only this helper and not the calling test, which goes on with the
    // failure recorded. advance(0) runs what is due now without moving the clock: first for the
    // question to open, then for its answer to be handled.
    scheduler->restartTimerStart();
    ASSERT_EQ(scheduler->state, gw::kOn) << log();
    advance(0);
    e2::MessageBox* question = messageBox();
    ASSERT_NE(question, nullptr);
    question->ok();
    advance(0);
  }
  // From the launch to the end of the run: 4 s, the feed's 20 s, 4 s, 6 s.
  void runToTheEnd() { advance((4 + 20 + 4 + 6 + 1) * 1000); }

  std::unique_ptr<gw::DownloadScheduler> scheduler;
  // One entry for each screen that opened, led by its progress, such as "1/1 Movistar+ 20 "
  // followed by the service. Its size tells how many steps really put up a screen.
  std::vector<std::string> opened;
  // Holds the scheduled close of the latest screen. A single slot is enough because the chain
  // opens one screen at a time.
  std::shared_ptr<e2::DelayedCall> pending;
  // The close callback held back while countdownCloses is false; each new countdown replaces it.
  std::function<void()> lateClose;
  bool countdownCloses = true;
  int searches = 0;
  bool searchFails = false;
  bool lightStandby = true;
  int lightSleeps = 0;
};

TEST_F(DownloadSchedulerTest, ARunFromItsDueTimeToTheEndRebuildsTheBouquetsAndPutsTheBoxBack) {
  dueAndConfirmed();
  // The yes has been taken as the go-ahead for an automatic run, but the launch itself waits
  // another 4 seconds, so nothing is running yet.
  EXPECT_TRUE(scheduler->program);
  EXPECT_FALSE(scheduler->running());
  advance(4000);
  ASSERT_TRUE(scheduler->running());
  EXPECT_EQ(scheduler->sources, std::vector<std::string>{"Digital+"});
  // The source is listed as "Digital+" but shown as "Movistar+"; the 20 is standbyOnChannel and
  // the service is the setting's own text.
  EXPECT_EQ(opened, std::vector<std::string>{std::string("1/1 Movistar+ 20 ") + kFeed});
  // The box has really moved to the feed, now in the navigation's form with capitals and the
  // closing colon.
  EXPECT_EQ(e2::Navigation::instance().currentlyPlaying().toString(), "1:0:1:75C6:422:1:C00000:0:0:0:");
  EXPECT_FALSE(parental());  // off for the run, not saved
  runToTheEnd();
  EXPECT_FALSE(scheduler->running());
  EXPECT_EQ(searches, 1);
  EXPECT_TRUE(parental());
  EXPECT_EQ(e2::Navigation::instance().currentlyPlaying().toString(), kWatching);
  // The bouquet held only service 2. The channel file lists 1 and then 2, so the rebuilt bouquet
  // follows that order and service 2 appears once, not twice.
  EXPECT_EQ(file("/etc/enigma2/userbouquet.mhw2_sd.tv"),
            "#NAME MHW2 SD\n#SERVICE 1:0:1:1:422:1:C00000:0:0:0:\n#SERVICE 1:0:1:2:422:1:C00000:0:0:0:\n");
  // The HD list puts the service type first: 19:3:422:1 becomes type 19, service 3. The SD lines
  // have no such field and get type 1.
  EXPECT_EQ(file("/etc/enigma2/userbouquet.mhw2_hd.tv"), "#NAME MHW2 HD\n#SERVICE 1:0:19:3:422:1:C00000:0:0:0:\n");
  // The last of these lines shows the schedule computed again at the end: from 03:00 to the next
  // 03:00 is 24 hours and 0 minutes.
  for (const char* line : {"STB is ON", "AtemptLaunch", "LAUNCH AUTOMATIC SCRIPT", "Parental control is True",
                           "Disabling Parental control", "1/1 Waiting for download Movistar+",
                           "Find series for recording", "Saving epg", "Update bouquet: MHW2 SD",
                           "Create bouquet: MHW2 HD", "Update bouquet: MHW2 HD", "Activating Parental control",
                           "24 Hours 0 Minutes to go"}) {
    EXPECT_TRUE(logHas(line)) << line << "\n" << log();
  }
  // Re-armed for tomorrow; nothing else happened.
  EXPECT_TRUE(scheduler->timerActive);
  EXPECT_FALSE(e2::quitRequest());
  EXPECT_EQ(notifications(), "[]");
}

// A new bouquet's file is written before the index that names it: when the file cannot be
// written, the index is left as it was. An index entry whose file is missing is said at the start.
TEST_F(DownloadSchedulerTest, ANewBouquetsFileComesBeforeTheIndexThatNamesIt) {
  // A directory with something in it occupies the path of the new bouquet, so it can be neither
  // opened as a file nor replaced by one.
  std::filesystem::create_directories(box("/etc/enigma2/userbouquet.mhw2_hd.tv/taken"));
  dueAndConfirmed();
  advance(4000);
  runToTheEnd();
  // The attempt is logged even though the write fails, so this line alone does not prove that the
  // bouquet exists; the unchanged index below does the proving.
  EXPECT_TRUE(logHas("Create bouquet: MHW2 HD")) << log();
  EXPECT_EQ(file("/etc/enigma2/bouquets.tv"), kBouquetsTv);
  // The failure stays with the HD bouquet: the SD one is still rebuilt in the same run.
  EXPECT_EQ(file("/etc/enigma2/userbouquet.mhw2_sd.tv"),
            "#NAME MHW2 SD\n#SERVICE 1:0:1:1:422:1:C00000:0:0:0:\n#SERVICE 1:0:1:2:422:1:C00000:0:0:0:\n");

  // The index still names this file, and initialize() is called again because that is where the
  // entries are checked against the disk.
  std::filesystem::remove(box("/etc/enigma2/userbouquet.mhw2_sd.tv"));
  LogCapture captured;
  scheduler->initialize(*session, e2::python::ref(sessionObject()));
  std::string warnings;
  for (const auto& line : captured.lines) warnings += line + "\n";
  EXPECT_NE(warnings.find("bouquets.tv names 'userbouquet.mhw2_sd.tv', which is missing"), std::string::npos) << warnings;
  // The favourites file is present, so the warning must name the missing one alone.
  EXPECT_EQ(warnings.find("favourites"), std::string::npos) << warnings;
}

// One way to end a run and what it leaves behind. answerYes matters only for actions "4" and "5",
// which ask first; an empty quit means that no quit was requested, and a null line means that no
// log line is checked.
struct AfterAction {
  const char* action;
  bool answerYes;
  std::optional<int> quit;
  const char* notifications;
  const char* line;
};

// Each row gets a fresh fixture, so a quit request or notification from one action cannot satisfy
// the next.
class AfterActionTest : public DownloadSchedulerTest, public ::testing::WithParamInterface<AfterAction> {};

TEST_P(AfterActionTest, EndsTheRunAsConfigured) {
  const AfterAction& c = GetParam();
  setting("action_after", c.action);
  dueAndConfirmed();
  advance(4000);
  runToTheEnd();
  // Protection comes back before the question is answered, so a box whose user never answers is
  // not left without it.
  EXPECT_TRUE(parental());
  if (std::string(c.action) == "4" || std::string(c.action) == "5") {
    e2::MessageBox* question = messageBox();
    ASSERT_NE(question, nullptr);
    if (c.answerYes) {
      question->ok();
    } else {
      question->cancel();
    }
    // The quit follows the answer after a delay, and 2.1 seconds is enough to pass it.
    advance(2100);
    // The flags file belongs to the restart: a yes creates it and a no must leave none for the
    // next start to find. It is empty here because neither HDMI-CEC nor the light was switched for
    // this run.
    EXPECT_EQ(std::filesystem::exists(box(gw::kFlagsFile)), c.answerYes);
    if (c.answerYes) {
      EXPECT_EQ(file(gw::kFlagsFile), "");
    }
  }
  EXPECT_EQ(e2::quitRequest(), c.quit);
  EXPECT_EQ(notifications(), c.notifications);
  if (c.line) {
    EXPECT_TRUE(logHas(c.line)) << log();
  }
  // The next night is armed whatever the ending, even with a quit requested, so a quit that is not
  // carried out does not stop the schedule.
  EXPECT_TRUE(scheduler->timerActive);
}

// The expected quit codes are 1 for deep standby, 2 for a reboot and 3 for a restart of the GUI.
// The second "4" row answers no and expects nothing to happen.
INSTANTIATE_TEST_SUITE_P(
    Actions, AfterActionTest,
    ::testing::Values(AfterAction{"2", false, std::nullopt, "['Standby']", "Force to Standby"},
                      AfterAction{"3", false, 1, "[]", "Force to DeepStandby"},
                      AfterAction{"4", true, 3, "[]", "RESTARTGUI"}, AfterAction{"5", true, 2, "[]", "REBOOT"},
                      AfterAction{"4", false, std::nullopt, "[]", nullptr},
                      // the box was on: it stays on
                      AfterAction{"1", false, std::nullopt, "[]", nullptr}));

TEST_F(DownloadSchedulerTest, ABoxInStandbyWakesWithoutAQuestionAndGoesBackWithCecAndLightRestored) {
  // The device node and the component are both needed before a run touches HDMI-CEC, and the
  // plug-in's file has to be there for the light. The contents do not matter here, so they are
  // empty.
  writeBoxFile("/dev/hdmi_cec", "");
  writeBoxFile("/usr/lib/enigma2/python/Components/HdmiCec.py", "");
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/EnigmaLight/plugin.py", "");
  setting("hdmicec", "True");
  setting("enigmalight", "True");
  setting("action_after", "1");
  // The standby screen becomes the current one on the next turn of the loop, so the advance has to
  // come before the scheduler looks at the box.
  session->open<e2::Standby>();
  advance(0);
  ASSERT_NE(e2::Standby::current(), nullptr);
  // The state is settled within this call, while the waking itself happens on the next turn of the
  // loop.
  scheduler->restartTimerStart();
  EXPECT_EQ(scheduler->state, gw::kStandby);
  advance(0);
  EXPECT_EQ(e2::Standby::current(), nullptr);  // woken
  EXPECT_EQ(messageBox(), nullptr);
  EXPECT_FALSE(cec());
  EXPECT_FALSE(lightStandby);
  EXPECT_TRUE(scheduler->hdmiCecOff);
  for (const char* line : {"EnigmaLight Disable", "Wakeup from standby", "HDMI-CEC value is True", "Disabling HDMI-CEC"}) {
    EXPECT_TRUE(logHas(line)) << line;
  }
  advance(7000);  // then as a confirmed launch
  advance(4000);
  ASSERT_TRUE(scheduler->running());
  runToTheEnd();
  EXPECT_TRUE(cec());
  EXPECT_TRUE(logHas("Activating HDMI-CEC"));
  EXPECT_TRUE(logHas("Go to Standby"));
  // Standby is entered through the notification queue, so the test looks for the queued screen and
  // not for a current standby.
  EXPECT_EQ(notifications(), "['Standby']");
  EXPECT_EQ(lightSleeps, 0);  // back to the former state: the light stays as the run left it
  // The box back in use, HDMI-CEC switched off by its user: a run by hand neither switches it back
  // on nor sends the light to sleep, whatever the last scheduled run found.
  setting("action_after", "2");
  e2::configAt<e2::ConfigBoolean>("config.hdmicec.enabled").setValue(false);
  // A run by hand starts inside this call, without the question or the 4 seconds before the
  // launch, which is why the advance below leaves out the first 4 of runToTheEnd().
  scheduler->run(false);
  ASSERT_TRUE(scheduler->running());
  advance((20 + 4 + 6 + 1) * 1000);
  EXPECT_FALSE(scheduler->running());
  EXPECT_FALSE(cec());
  EXPECT_EQ(lightSleeps, 0);
  EXPECT_NE(scheduler->state, gw::kStandby);
  // The next run starts with nothing switched: what this one changed is not carried on.
  clock().setWall(january(2, 3));
  scheduler->restartTimerStart();
  EXPECT_FALSE(scheduler->hdmiCecOff);
  EXPECT_FALSE(scheduler->lightWasStandby);
}

// A run that found the box in standby sends the light back to sleep at its end only when it
// forces standby; the other after-actions leave it as the run left it.
TEST_F(DownloadSchedulerTest, TheLightSleepsAgainOnlyAfterAForcedStandby) {
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/EnigmaLight/plugin.py", "");
  setting("enigmalight", "True");
  // Action_after and the number of times the light should be sent to sleep. Only "2", the forced
  // standby, expects one; "1" goes back to standby as well but leaves the light alone.
  const std::pair<const char*, int> cases[] = {{"2", 1}, {"1", 0}, {"3", 0}, {"0", 0}};
  int day = 1;
  for (const auto& [action, sleeps] : cases) {
    SCOPED_TRACE(action);
    // Action "3" leaves a quit request and each case leaves screens behind, so both are cleared,
    // and the clock moves to the next night's 03:00 to make the run due again.
    e2::resetQuitRequest();
    session->clear();
    lightStandby = true;
    lightSleeps = 0;
    setting("action_after", action);
    clock().setWall(january(++day, 3));
    session->open<e2::Standby>();
    advance(0);
    scheduler->restartTimerStart();
    ASSERT_EQ(scheduler->state, gw::kStandby);
    // 7 seconds for the box to wake, then the 4 seconds before the launch. A box in use has the
    // user's answer in place of the first wait.
    advance(7000 + 4000);
    runToTheEnd();
    EXPECT_FALSE(scheduler->running());
    EXPECT_EQ(lightSleeps, sleeps);
  }
}

// A run that found the box in standby and ends in a restart: HDMI-CEC stays off until the
// restart (the flags file carries it), the light's autostart goes into the file before it is set
// off; a flags file that cannot be written changes nothing and gives HDMI-CEC back at once.
TEST_F(DownloadSchedulerTest, TheRestartFlagsAreWrittenBeforeTheRestartAndTheLightsSettingAfterThem) {
  writeBoxFile("/dev/hdmi_cec", "");
  writeBoxFile("/usr/lib/enigma2/python/Components/HdmiCec.py", "");
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/EnigmaLight/plugin.py", "");
  auto& light = section(section(e2::config(), "plugins"), "enigmalight");
  // The light's own setting, outside the scheduler's section. The flags file carries its old value
  // after "ENIGMALIGHT_", so "2" becomes ENIGMALIGHT_2.
  define<e2::ConfigText>(light, "autostart").setValue("2");
  setting("hdmicec", "True");
  setting("enigmalight", "True");
  // Anything but "0" lets a reboot carry the light. A test of the first case with "0" here would
  // expect other flags.
  setting("standbyOnBoot", "1");
  struct Case {
    const char* action;
    bool flagsWritable;
    const char* flags;
    const char* autostart;
    int quit;
    // Applies to the cases that do not give a value of their own; only the last one starts from an
    // empty autostart.
    const char* autostartBefore = "2";
  } cases[] = {
      {"5", true, "HDMICEC ENIGMALIGHT_2", "0", 2},  // a reboot carries the light unless standbyOnBoot is "0"
      {"4", true, "HDMICEC ", "2", 3},               // a GUI restart only when it is "2"
      {"5", false, nullptr, "2", 2},
      {"5", true, "HDMICEC ENIGMALIGHT_", "0", 2, ""},  // an empty autostart is carried as it is
  };
  int day = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.flagsWritable ? "" : " unwritable") + " autostart '" + c.autostartBefore + "'");
    // The cases share one fixture, so calls still waiting from the previous case are dropped
    // before the clock jumps to another night.
    e2::MainLoop::instance().reset();
    e2::resetQuitRequest();
    session->clear();
    // An earlier case may have left a directory here and not a file, so the removal has to be
    // recursive.
    std::filesystem::remove_all(box(gw::kFlagsFile));
    // Makes the write fail in the same way as for the bouquet: a directory that is not empty sits
    // at the file's path.
    if (!c.flagsWritable) std::filesystem::create_directories(box(gw::kFlagsFile) / "taken");
    e2::configAt<e2::ConfigText>("config.plugins.enigmalight.autostart").setValue(c.autostartBefore);
    e2::configAt<e2::ConfigBoolean>("config.hdmicec.enabled").setValue(true);
    lightStandby = true;
    setting("action_after", c.action);
    clock().setWall(january(++day, 3));
    session->open<e2::Standby>();
    advance(0);
    scheduler->restartTimerStart();
    advance(7000 + 4000);
    runToTheEnd();
    // The run is over but the restart is still waiting for its answer, and HDMI-CEC must remain
    // off through that wait.
    EXPECT_FALSE(cec());  // left off for the restart
    e2::MessageBox* question = messageBox();
    ASSERT_NE(question, nullptr);
    question->ok();
    advance(2100);
    // The restart goes ahead even when the flags could not be written; only the settings differ.
    EXPECT_EQ(e2::quitRequest(), c.quit);
    // The autostart turns to "0" only once its old value is in the file. With the file unwritable
    // it keeps "2", as otherwise the user's value would be lost at the restart.
    EXPECT_EQ(e2::configAt<e2::ConfigText>("config.plugins.enigmalight.autostart").value(), c.autostart);
    if (c.flags) {
      EXPECT_EQ(file(gw::kFlagsFile), c.flags);
    } else {
      // Without the file nothing would tell the next start to switch HDMI-CEC back on, so it comes
      // back before the quit.
      EXPECT_TRUE(cec());
      EXPECT_TRUE(log().find("ERROR [/etc/standbyEPG") != std::string::npos) << log();
    }
  }
}

// HDMI-CEC is switched off for a run only on a box with a CEC device node and the image's HDMI-CEC
// component (any of its files).
TEST_F(DownloadSchedulerTest, HdmiCecIsSwitchedOnlyWithItsDeviceAndItsComponent) {
  setting("hdmicec", "True");
  // A node alone, a component alone, then one of each. The last case uses the other node path and
  // a .pyo file, so it also covers the alternative names.
  struct Case {
    const char* node;
    const char* component;
    bool switched;
  } cases[] = {
      {"/dev/hdmi_cec", nullptr, false},
      {nullptr, "/usr/lib/enigma2/python/Components/HdmiCec.pyc", false},
      {"/dev/misc/hdmi_cec0", "/usr/lib/enigma2/python/Components/HdmiCec.pyo", true},
  };
  int day = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node ? c.node : "no node") + ", " + (c.component ? c.component : "no component"));
    // Clears what the previous case wrote; a node left from the first case would complete the pair
    // in the second.
    for (const char* file : {"/dev/hdmi_cec", "/dev/misc/hdmi_cec0", "/usr/lib/enigma2/python/Components/HdmiCec.pyc",
                             "/usr/lib/enigma2/python/Components/HdmiCec.pyo"}) {
      std::filesystem::remove(box(file));
    }
    if (c.node) writeBoxFile(c.node, "");
    if (c.component) writeBoxFile(c.component, "");
    e2::configAt<e2::ConfigBoolean>("config.hdmicec.enabled").setValue(true);
    // The log grows over all the cases, so the search below starts from this length and sees only
    // the lines of this case.
    const std::size_t logged = log().size();
    clock().setWall(january(++day, 3));
    session->clear();
    session->open<e2::Standby>();
    advance(0);
    scheduler->restartTimerStart();
    EXPECT_EQ(scheduler->state, gw::kStandby);
    EXPECT_EQ(scheduler->hdmiCecOff, c.switched);
    // The setting starts on, so it is off during the run exactly when the run switched it.
    EXPECT_EQ(cec(), !c.switched);
    EXPECT_EQ(log().find("HDMI-CEC value is", logged) != std::string::npos, c.switched) << log();
    advance(7000 + 4000);
    runToTheEnd();
    // True in every case, either because the setting was put back or because it was never touched.
    EXPECT_TRUE(cec());
  }
}

TEST_F(DownloadSchedulerTest, ATimerWakeUpCountsForItsOwnRunOnly) {
  writeBoxFile("/proc/stb/fp/was_timer_wakeup", "1\n");
  // The wake-up lies 250 seconds before the clock, the largest distance that still counts as a
  // timer wake-up; the test with 251 covers the other side of the limit.
  writeBoxFile("/proc/stb/fp/wakeup_time", std::to_string(january(1, 3) - 250) + "\n");
  setting("action_after", "1");
  scheduler->restartTimerStart();
  EXPECT_EQ(scheduler->state, gw::kDeepStandby);
  EXPECT_TRUE(logHas("Control time for deepstandby is 250.0"));
  EXPECT_TRUE(logHas("Wakeup from Deepstandby"));
  // Nobody is taken to be watching after a timer wake-up, so the run goes ahead without asking.
  EXPECT_EQ(messageBox(), nullptr);
  advance(7000 + 4000);
  runToTheEnd();
  // Action "1" returns to the state the run found, which here is deep standby and so a quit with
  // code 1.
  EXPECT_TRUE(logHas("Go to DeepStandby"));
  EXPECT_EQ(e2::quitRequest(), 1);
  // Still up the next night (the quit was not carried out): this run finds the box on and asks.
  e2::resetQuitRequest();
  session->clear();
  // The files still report the wake-up of the night before, now a day away, so they no longer
  // describe this run.
  clock().setWall(january(2, 3));
  scheduler->restartTimerStart();
  EXPECT_EQ(scheduler->state, gw::kOn);
  EXPECT_NE(messageBox(), nullptr);
}

TEST_F(DownloadSchedulerTest, ARunLongAfterATimerWakeUpAsksAsOnABoxInUse) {
  // Woken at 01:00 (for a recording, say) and still up when the window opens at 03:00.
  clock().setWall(january(1, 1));
  writeBoxFile("/proc/stb/fp/was_timer_wakeup", "1\n");
  writeBoxFile("/proc/stb/fp/wakeup_time", std::to_string(january(1, 1)) + "\n");
  // At 01:00 the wake-up is 0 seconds old and counts. The call only arms the timer here, as the
  // window is still two hours away.
  scheduler->restartTimerStart(true);
  EXPECT_EQ(scheduler->state, gw::kDeepStandby);
  // Two hours bring the clock to 03:00. The state is worked out afresh at the due time, when the
  // wake-up is 7200 seconds old and well past the limit of 250.
  advance(120 * 60 * 1000);
  EXPECT_EQ(scheduler->state, gw::kOn);
  advance(0);
  EXPECT_NE(messageBox(), nullptr);
}

TEST_F(DownloadSchedulerTest, AWakeUp251SecondsAwayIsNoTimerWakeUp) {
  writeBoxFile("/proc/stb/fp/was_timer_wakeup", "1\n");
  writeBoxFile("/proc/stb/fp/wakeup_time", std::to_string(january(1, 3) - 251) + "\n");
  scheduler->restartTimerStart(true);
  EXPECT_EQ(scheduler->state, gw::kOn);
}

TEST_F(DownloadSchedulerTest, AChainBrokenAtAnyStepStillEndsAndPutsProtectionBack) {
  // A source whose module does not load, a feed whose channel the box does not know, an extra
  // whose name and time are missing, a series search that fails: each is logged, the chain goes on.
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions//PlutoTV/PlutoDownload.py", "");
  writeBoxFile("/usr/lib/enigma2/python/Plugins/SystemPlugins/NetLineup/EPGImport.so", "");
  setting("plutotv", "True");
  setting("netlineup", "True");
  auto& extras = e2::configAt<e2::ConfigSubList>("config.plugins.mwhepg.extras");
  // The first channel has a service id that is not in the lamedb. The second is Canal Dos, which
  // the box knows, so its faults are the empty name and the time of 0.
  for (const char* channel : {"1:0:1:9999:422:1:c00000:0:0:0", "1:0:1:2:422:1:c00000:0:0:0"}) {
    auto& entry = extras.emplaceBack<e2::ConfigSubsection>();
    entry.emplace<e2::ConfigYesNo>("enabled", true);
    entry.emplace<e2::ConfigText>("channel", channel);
    entry.emplace<e2::ConfigText>("name", std::string(channel).find("9999") != std::string::npos ? "Lost" : "");
    entry.emplace<e2::ConfigInteger>("timeron", std::string(channel).find("9999") != std::string::npos ? 10 : 0);
  }
  searchFails = true;
  dueAndConfirmed();
  advance(4000);
  // The extras come last and appear by their index in the list, "0" and "1". With five sources the
  // progress runs from 1/5 to 5/5, and a broken one keeps its number.
  EXPECT_EQ(scheduler->sources, (std::vector<std::string>{"NetLineup", "PlutoTV", "Digital+", "0", "1"}));
  advance(1000);  // NetLineup's screen closes
  runToTheEnd();
  EXPECT_FALSE(scheduler->running());
  EXPECT_TRUE(parental());
  // Only NetLineup and the feed put up a screen. PlutoTV threw before it was recorded, and both
  // extras were turned down before their countdown.
  EXPECT_EQ(opened.size(), 2u);
  // The extra's name stands between the progress and "Error", as in "4/5 Lost Error". An empty
  // name leaves two spaces there, so the spacing in the last "5/5" line matters to the match.
  for (const char* line : {"1/5 Waiting for download NetLineup", "2/5 ERROR [no module named PlutoTV]",
                           "4/5 Lost Error: *** CHANNEL NOT FOUND ***", "5/5 Error: *** NAME NOT CONFIGURED ***",
                           "5/5  Error: *** TIME IN CHANNEL NOT CONFIGURED ***",
                           "ERROR [series search: the definitions do not read]", "Activating Parental control"}) {
    EXPECT_TRUE(logHas(line)) << line << "\n" << log();
  }
}

TEST_F(DownloadSchedulerTest, AStalledCountdownIsLeftBehindByTheWatchdogAndItsLateCloseDoesNothing) {
  countdownCloses = false;
  dueAndConfirmed();
  advance(4000);
  ASSERT_TRUE(scheduler->running());
  // The countdown asked for 20 seconds and the screen is 40 seconds late by now, but the watchdog
  // allows a margin on top before it gives up.
  advance(60 * 1000);
  EXPECT_TRUE(scheduler->running());  // still within its time
  // The countdown's 20 seconds, the margin and one second more are enough for the watchdog to move
  // on; the 11 seconds after it cover the closing steps of 4 and 6 seconds.
  advance((gw::DownloadScheduler::kCountdownMarginSeconds + 21) * 1000);
  advance(11 * 1000);
  EXPECT_FALSE(scheduler->running());
  EXPECT_TRUE(parental());
  EXPECT_TRUE(log().find("ERROR [no answer after its time") != std::string::npos) << log();
  // A second run, then the stalled screen finally closes: it moves nothing.
  scheduler->run(false);
  ASSERT_TRUE(scheduler->running());
  const auto steps = opened.size();
  ASSERT_TRUE(lateClose);
  lateClose();
  EXPECT_EQ(opened.size(), steps);
}

TEST_F(DownloadSchedulerTest, OneRunAtATimeAndNoneWhileSwitchedOffOrRecording) {
  scheduler->run(false);
  ASSERT_TRUE(scheduler->running());
  scheduler->run(false);
  EXPECT_TRUE(logHas("A download is running: the new one is not started"));
  // A run by hand needs about 30 seconds with these settings, so a minute sees it finished.
  advance(60 * 1000);
  EXPECT_FALSE(scheduler->running());
  EXPECT_EQ(searches, 0);  // a run by hand never searches series
  // The refused second call opened no screen of its own.
  EXPECT_EQ(opened.size(), 1u);

  setting("activar", "False");
  scheduler->restartTimerStart();
  EXPECT_EQ(messageBox(), nullptr);
  EXPECT_FALSE(scheduler->timerActive);
  // Initialize arms the schedule a minute later by itself, so the 61 seconds check that this path
  // respects the switch too.
  scheduler->initialize(*session, e2::python::ref(sessionObject()));
  advance(61 * 1000);
  EXPECT_FALSE(scheduler->timerActive);
  setting("activar", "True");

  // The film starts at 03:06, a few minutes from now, so a recording that is only about to begin
  // also holds the download back.
  auto entry = std::make_shared<e2::RecordTimerEntry>(e2::eServiceReference(kWatching), january(1, 3, 6),
                                                      january(1, 4), "Film", "", 0);
  // A result that counts as false means that the timer was accepted without a conflict; otherwise
  // there would be no recording to wait for.
  ASSERT_FALSE(e2::RecordTimer::instance().record(entry));
  scheduler->restartTimerStart();
  EXPECT_TRUE(logHas("RECORDING. Wait 15 min"));
  EXPECT_EQ(scheduler->minutes, 15);
  EXPECT_EQ(messageBox(), nullptr);
}

TEST_F(DownloadSchedulerTest, AFailingScheduleIsRetriedOnItsTimerAndThenTomorrow) {
  // Without the start time the due time cannot be computed, so every attempt to arm the schedule
  // fails until the setting returns.
  e2::configAt<e2::ConfigSubsection>("config.plugins.mwhepg").remove("script_begin");
  clock().setWall(january(1, 2));
  scheduler->restartTimerStart(true);
  // Counts the errors in the whole log, so the expectations below are running totals and not the
  // errors of one step.
  auto errors = [this] {
    const std::string text = log();
    int n = 0;
    for (auto at = text.find("ERROR ["); at != std::string::npos; at = text.find("ERROR [", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(errors(), 1);
  EXPECT_TRUE(scheduler->timerActive);
  // Each half hour brings one retry, so the total becomes the first failure plus kMaxRetries.
  for (int i = 0; i < gw::DownloadScheduler::kMaxRetries; ++i) advance(30 * 60 * 1000);
  EXPECT_EQ(errors(), gw::DownloadScheduler::kMaxRetries + 1);
  advance(30 * 60 * 1000);
  EXPECT_EQ(errors(), gw::DownloadScheduler::kMaxRetries + 1);  // the next try is a day on
  // Together with the quiet half hour before it this makes 24 hours since the last retry, and
  // exactly one more failure is expected.
  advance((24 * 60 - 30) * 60 * 1000);
  EXPECT_EQ(errors(), gw::DownloadScheduler::kMaxRetries + 2);
}

TEST_F(DownloadSchedulerTest, TheUsersMessages) {
  // Returns the text unchanged, so the messages can be compared in English whatever the language
  // of the box.
  scheduler->translate = [](const std::string& t) { return t; };
  scheduler->minutes = 0;
  // From 00:55 to 03:00 is 125 minutes, shown as 2 hours 5 minutes. The minutes are zeroed first,
  // so the 125 must come from this call.
  clock().setWall(january(1, 0, 55));
  scheduler->showAutoRestartInfo();
  ASSERT_NE(messageBox(), nullptr);
  EXPECT_EQ(scheduler->minutes, 125);
  EXPECT_NE(shown().find("Next timer EPG download execution: 2 hours 5 minutes"), std::string::npos) << shown();
  // Closes the message, so that the next check cannot be met by the text of the one before.
  session->clear();
  setting("activar", "False");
  scheduler->showAutoRestartInfo();
  EXPECT_NE(shown().find("EPG download MediaHighway execution is currently not active."), std::string::npos);
  session->clear();
  scheduler->showGrabberLog();
  EXPECT_NE(shown().find("not found (/etc/mhw_Log.epg)"), std::string::npos) << shown();
  session->clear();
  writeBoxFile(gw::kGrabberLog, "grab done: 3 channels\n");
  scheduler->showGrabberLog();
  auto* console = dynamic_cast<e2::Console*>(session->screens().back());
  ASSERT_NE(console, nullptr);
  // The console shows the output of a command, which arrives a little after the screen opens.
  advance(200);
  EXPECT_NE(console->text().find("grab done: 3 channels"), std::string::npos);
}

// The module as the MHW2 timer plug-in reaches it: its names, the instance, the schedule's start,
// a run by hand and the bouquet operations on Python's references.
TEST_F(DownloadSchedulerTest, TheModuleAsPythonSeesIt) {
  // A package with a translation for one phrase only: it shows that the module's _ goes through
  // the package, and that other texts come back unchanged.
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/__init__.py",
               "def _(txt):\n    return {'Reboot Now?': 'Reiniciar ahora?'}.get(txt, txt)\n");
  // SystemExit is not an AttributeError, so an attribute that exists too early fails the script
  // and is not swallowed by the except. appendservices adds to what is there: the bouquet has
  // Canal Dos and the file brings Uno and Dos, which gives three entries with Dos twice. Removing
  // entry 1 takes Uno out and leaves both of the others.
  run("from Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest import grabwarden as m\n"
      "from Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.airguide import airguide\n"
      "from enigma import eServiceReference\n"
      "g = m.grabwarden\n"
      "assert (m.UNKNOWN, m.ON, m.STANDBY, m.DEEPSTANDBY) == (0, 1, 2, 3)\n"
      "assert m.airguide is airguide and isinstance(g, m.timerScriptTasker)\n"
      "assert m._('Reboot Now?') == 'Reiniciar ahora?'\n"
      "assert m.service_types_tv.endswith('(type == 195)')\n"
      "assert g.buildBouquetID('Cine HD 1') == 'cine_hd_1'\n"
      "assert g.TimerTemp is None and g.state == m.UNKNOWN\n"
      "try:\n    g.session\n    raise SystemExit('a session before Initialize')\nexcept AttributeError:\n    pass\n"
      "g.Initialize(session)\n"
      "assert g.session is session\n"
      "try:\n    g.bouquet_root\n    raise SystemExit('a root before getBouquetList')\nexcept AttributeError:\n    pass\n"
      "names = [n for n, r in g.getBouquetList()]\n"
      "assert names == ['Favourites (TV)', 'MHW2 SD'], names\n"
      "assert g.bouquet_rootstr == '1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"bouquets.tv\" ORDER BY bouquet'\n"
      "assert g.bouquet_root.toString() == g.bouquet_rootstr and g.service_types == m.service_types_tv\n"
      "sd = g.getBouquet('MHW2 SD')\n"
      "g.appendservices(sd, '/etc/mhw_Chann.epg')\n"
      "assert [n for n, r in g.getBouquetServices(sd)] == ['Canal Dos', 'Canal Uno', 'Canal Dos'], g.getBouquetServices(sd)\n"
      // the bouquet's editor is the database's: one service out, written, seen by the next listing
      "edit = g.getMutableList(sd)\n"
      "assert type(edit).__name__ == 'iMutableServiceList' and g.getMutableList() is None\n"
      "g.removeServiceFromBouquet(sd, g.getBouquetServices(sd)[1][1])\n"
      "assert [n for n, r in g.getBouquetServices(sd)] == ['Canal Dos', 'Canal Dos']\n"
      "g.addServiceToBouquet(sd, eServiceReference('1:0:1:1:422:1:C00000:0:0:0:'))\n"
      "assert [n for n, r in g.getBouquetServices(sd)] == ['Canal Dos', 'Canal Dos', 'Canal Uno']\n"
      "g.ejecuta(False)\n"
      "assert g.lista == ['Digital+'] and g.index == 0 and g.automatic is False\n"
      "assert g.oldService.toString() == '" + std::string(kWatching) + "'\n");
  // The minute puts the clock at 03:01, past today's start, so the wait is 24 * 60 - 1 = 1439
  // minutes. The run by hand started above also ends within it.
  advance(60 * 1000);  // a minute after Initialize the schedule is armed: for 03:00 tomorrow
  // A fromlist that is not empty makes __import__ return the innermost module; without it the
  // result would be the top package, Plugins.
  const std::string m = "__import__('Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.grabwarden', fromlist=['x'])";
  EXPECT_EQ(eval("(" + m + ".grabwarden.timerActive, " + m + ".grabwarden.minutes)"), "(True, 1439)");
  EXPECT_TRUE(logHas("LAUNCH MANUAL SCRIPT"));
  // Python's writelog goes to the same log that the scheduler writes, and stopping the timer also
  // clears the minutes left.
  run(m + ".writelog('from Python')\n" + m + ".grabwarden.RestartTimerStop()\n");
  EXPECT_TRUE(logHas("from Python"));
  EXPECT_EQ(eval("(" + m + ".grabwarden.timerActive, " + m + ".grabwarden.minutes)"), "(False, 0)");
}

}  // namespace
}  // namespace kelvo::test
