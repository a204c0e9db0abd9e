/*
 * Runs a daily EPG download inside a configured time window, as a chain of timer and screen
 * callbacks on one scheduler object. restartTimerStart computes the wait; once a run is due,
 * initRestart wakes the box or asks the user, launchRestart leads to run, and step opens the
 * sources in turn. refillBouquets and finish then close the run, and endRun arms the schedule
 * again. Flags set on the way (parentalSwitched_, hdmiCecOff, lightWasStandby) tell the later
 * steps what to put back. stepId_ ties a screen's close to its own step, and a watchdog moves the
 * chain on when a screen stays open.
 */
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/grabwarden.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "Plugins/Extensions/kelvoMenu/mhwchannels.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/gui/session.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/screens/console.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/screens/notifications.hpp"
#include "e2/screens/standby.hpp"
#include "e2/service/database.hpp"
#include "e2/text/number.hpp"

namespace kelvo::grabwarden {

namespace {

constexpr const char* kStars = "*************************";

// ---- settings of other parties, read by path: a missing one throws e2::ConfigError ----

e2::ConfigElement& element(const std::string& path) { return e2::configAt<e2::ConfigElement>(path); }

// Gives the full path of one of the plug-in's own settings: "activar" becomes
// "config.plugins.mwhepg.activar", and "extras.0.enabled" reaches into the list of extra channels.
std::string setting(std::string_view key) { return std::string(kSettings) + "." + std::string(key); }

// A switch: true for a yes/no that is on, a number that is not 0, a text that is not empty.
bool on(const std::string& path) {
  e2::ConfigElement& e = element(path);
  if (auto* b = dynamic_cast<e2::ConfigBoolean*>(&e)) return b->value();
  if (auto* i = dynamic_cast<e2::ConfigInteger*>(&e)) return i->value() != 0;
  if (auto* n = dynamic_cast<e2::ConfigNumber*>(&e)) return n->value() != 0;
  // Other element types are judged by their text. The two spellings of false matter because
  // setSwitch writes "True" or "False" into elements that are not booleans, and this must read
  // them back correctly.
  const std::string text = e.valueText();
  return !text.empty() && text != "False" && text != "false" && text != "0";
}

// For settings that may not exist on this box: the fallback covers a missing path as well as a
// failing read. Callers that use on() directly let the error travel to their own catch.
bool onOr(const std::string& path, bool fallback) {
  try {
    return on(path);
  } catch (const std::exception&) {
    return fallback;
  }
}

std::string text(const std::string& path) {
  e2::ConfigElement& e = element(path);
  if (auto* t = dynamic_cast<e2::ConfigText*>(&e)) return t->value();
  return e.valueText();
}

std::string textOr(const std::string& path, std::string fallback) {
  try {
    return text(path);
  } catch (const std::exception&) {
    return fallback;
  }
}

long long number(const std::string& path) {
  e2::ConfigElement& e = element(path);
  if (auto* i = dynamic_cast<e2::ConfigInteger*>(&e)) return i->value();
  if (auto* n = dynamic_cast<e2::ConfigNumber*>(&e)) return n->value();
  const std::string t = e.valueText();
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  // The whole text must be digits with an optional sign: "90" gives 90, while "90s" stops at the
  // "s" and throws, as does an empty text. The error names the path so the log shows which setting
  // to correct.
  if (t.empty() || *end != '\0') throw e2::ConfigError(path + " is no number: " + t);
  return v;
}

// Minutes since midnight, the unit nextRun and windowOf work in: 23:30 gives 1410.
int clockMinutes(const std::string& path) {
  const e2::ClockTime t = e2::configAt<e2::ConfigClock>(path).value();
  return t.hour * 60 + t.minute;
}

// Changes the value without saving it. A caller that wants the change kept calls save() on the
// element itself, and saveFile() where the settings file must be written at once.
void setSwitch(const std::string& path, bool value) {
  e2::ConfigElement& e = element(path);
  if (auto* b = dynamic_cast<e2::ConfigBoolean*>(&e)) {
    b->setValue(value);
  } else {
    e.setValueText(value ? "True" : "False");
  }
}

const char* pythonBool(bool v) { return v ? "True" : "False"; }

bool boxFileExists(const char* path) { return e2::fileExists(e2::boxPath(path).string()); }

bool anyBoxFile(std::initializer_list<const char*> paths) {
  for (const char* p : paths) {
    if (boxFileExists(p)) return true;
  }
  return false;
}

// The other parties' download sources, in the order a run takes them.
struct PluginSource {
  // Goes into `sources` as the text step() dispatches on, so it must differ from the other keys,
  // from kMainKey and from the plain numbers that stand for the extra channels.
  const char* key;
  // Name of the on/off switch below kSettings, not a full path.
  const char* setting;
  // One existing file is enough to count the plug-in as installed. The list does not own its
  // array: it stays valid here because the entries are brace-initialised in a static table, and
  // one copied from a temporary would dangle.
  std::initializer_list<const char*> files;
  const char* module;
  const char* cls;
  const char* logText;
};

const PluginSource kPluginSources[] = {
    {"NetLineup",
     "netlineup",
     {"/usr/lib/enigma2/python/Plugins/SystemPlugins/NetLineup/EPGImport.pyc",
      "/usr/lib/enigma2/python/Plugins/SystemPlugins/NetLineup/EPGImport.py",
      "/usr/lib/enigma2/python/Plugins/SystemPlugins/NetLineup/EPGImport.so"},
     "Plugins.SystemPlugins.NetLineup.EPGImport",
     "EPGdownload",
     " Waiting for download NetLineup"},
    {"Remote",
     "remote",
     {"/usr/lib/enigma2/python/Plugins/Extensions/kvoRemoteChannels/EPGImport.pyo",
      "/usr/lib/enigma2/python/Plugins/Extensions/kvoRemoteChannels/EPGImport.py",
      "/usr/lib/enigma2/python/Plugins/Extensions/kvoRemoteChannels/EPGImport.pyc"},
     "Plugins.Extensions.kvoRemoteChannels.EPGImport",
     "EPGdownload",
     " Waiting for download RemoteChannels"},
    {"PlutoTV",
     "plutotv",
     {"/usr/lib/enigma2/python/Plugins/Extensions/PlutoTV/PlutoDownload.pyo",
      "/usr/lib/enigma2/python/Plugins/Extensions/PlutoTV/PlutoDownload.py",
      "/usr/lib/enigma2/python/Plugins/Extensions/PlutoTV/PlutoDownload.pyc"},
     "Plugins.Extensions.PlutoTV.PlutoDownload",
     "PlutoDownload",
     " Waiting for download PlutoTV Channels"},
};

// Returns nullptr for the main key and the extra channels; step() takes that as the sign to treat
// the source as an MHW2 grab.
const PluginSource* pluginSource(std::string_view key) {
  for (const auto& s : kPluginSources) {
    if (key == s.key) return &s;
  }
  return nullptr;
}

// The MHW2 channel lists and the settings of their bouquets.
struct ListBouquet {
  const char* file;
  // `name` and `build` are setting names, not values: the first setting holds the bouquet's title,
  // the second is the switch that asks for the bouquet to be built.
  const char* name;
  const char* build;
};
constexpr ListBouquet kListBouquets[] = {{kChannelList, "bouquet", "createbouquet"},
                                         {kChannelListHd, "bouquetHD", "createbouquetHD"}};

}  // namespace

// ---- the daily window --------------------------------------------------------------------------

NextRun nextRun(int now, int begin, int end, bool initializing) {
  // Example with begin 1380 and end 60: at minute 30 the end becomes 1500 and the time 1470, so
  // toGo is -90 and the run is due. At minute 120 nothing is shifted and the wait is 1260.
  int windowEnd = end;
  int at = now;
  if (begin > end) {
    // The window crosses midnight: its end is tomorrow, and a time before that end is still in
    // the window that began yesterday.
    windowEnd += 1440;
    if (at < end) at += 1440;
  }
  int toGo = begin - at;
  // Same-day example with begin 120 and end 240: at minute 300 toGo is -180, and adding a day
  // gives 1260, which is 02:00 tomorrow. The minute of `end` itself still counts as inside.
  if (at > windowEnd) toGo += 1440;  // the window is over for today
  if (!initializing && toGo <= 0) return {true, 0};
  // Only an initializing pass inside the window gets here with a negative value: begin 120, now
  // 150 gives -30, hence 1410 minutes. Exactly at the begin it waits one minute, so the timer's
  // own pass then finds the run due.
  if (toGo < 0) {
    toGo += 1440;
  } else if (toGo == 0) {
    toGo = 1;
  }
  return {false, toGo};
}

long long windowOf(int now, int begin) {
  // The day (in days since the epoch, local time) on which the window that holds `now` began.
  const std::time_t t = e2::clock().seconds() - static_cast<std::time_t>(((now - begin) % 1440 + 1440) % 1440) * 60;
  std::tm day = e2::Clock::localTime(t);
  // A label for comparing days, not a count of them: a factor of 400 exceeds the highest day of
  // the year, so two dates never share a number, but the numbers jump at New Year. Use it for
  // equality only.
  return static_cast<long long>(day.tm_year) * 400 + day.tm_yday;
}

std::string timeToGo(int minutes) { return fmt::format("{} Hours {} Minutes to go", minutes / 60, minutes % 60); }

std::string restartFlags(bool hdmiCecOff, const std::optional<std::string>& lightAutostart) {
  // Both parts together read "HDMICEC ENIGMALIGHT_1" for a former autostart of "1". An empty
  // former value still leaves "ENIGMALIGHT_", which differs from carrying nothing, and with
  // neither part the text is empty.
  std::string flags = hdmiCecOff ? "HDMICEC " : "";
  if (lightAutostart) flags += "ENIGMALIGHT_" + *lightAutostart;
  return flags;
}

// ---- the scheduler -----------------------------------------------------------------------------

DownloadScheduler::DownloadScheduler() {
  // The timer's pass is made with initializing false, which is what allows it to start a run. The
  // other calls in the scheduler pass true and can only arm the timer. Both callbacks hold `this`,
  // so the object must stay where it is.
  restartTimer.onTimeout([this] { restartTimerStart(); });
  watchdog_.callback().append([this] { stalled(); });
}

DownloadScheduler::~DownloadScheduler() {
  if (startup_) startup_->cancel();
  // A run cut short (the box stops under it) still gives back what it switched off.
  if (running_) {
    // An exception that leaves a destructor ends the program, so a failing restore is logged here
    // instead. After a normal end running_ is already false and nothing is switched a second time.
    try {
      restoreParental();
      if (hdmiCecOff && state == kStandby) restoreHdmiCec();
    } catch (const std::exception& e) {
      e2::log::warning("EPG download: what the run switched off could not be put back: {}", e.what());
    }
  }
}

e2::Session& DownloadScheduler::session() const {
  if (session_ == nullptr) throw std::runtime_error("the EPG download has no session yet (Initialize was not called)");
  return *session_;
}

void DownloadScheduler::startStepTimer(int seconds, std::function<void()> next) {
  // One pending step at a time: the new timer takes the place of the former one, so arming a step
  // drops a step that has not fired yet. The chain relies on each step arming its successor.
  stepTimer.emplace();
  stepTimer->onTimeout(std::move(next));
  stepTimer->startLongTimer(seconds);
}

// ---- schedule ----------------------------------------------------------------------------------

void DownloadScheduler::setSession(e2::Session& s, e2::python::Ref pySession) {
  session_ = &s;
  pythonSession = std::move(pySession);
}

void DownloadScheduler::initialize(e2::Session& s, e2::python::Ref pySession) {
  setSession(s, std::move(pySession));
  // A bouquet the indexes name without its file (a rebuild stopped half-way by an older version,
  // a file removed by hand) is said at the start.
  epgharvest::missingBouquetFiles();
  if (!on(setting("activar"))) return;
  // A second call replaces the waiting start-up pass, so the schedule is not armed twice.
  if (startup_) startup_->cancel();
  // The first pass comes a minute after the start. Because it is an initializing pass, a box
  // started in the middle of the window waits for the next begin instead of launching at once.
  startup_ = e2::delayedCall(60000, [this] {
    startup_.reset();
    restartTimerStart(true);
  });
}

void DownloadScheduler::restartTimerStart(bool initializing, int postponeMinutes) {
  // Decided once, on the first pass. The box counts as woken for the run only if the timer woke it
  // and the planned wake-up time is at most 250 seconds away from the clock; any error here falls
  // back to kOn.
  if (state == kUnknown) {
    try {
      auto& nav = e2::Navigation::instance();
      const double difference = std::fabs(e2::clock().time() - static_cast<double>(nav.wakeupTime()));
      writeLog(kStars, true);
      writeLog("Control time for deepstandby is " + e2::text::repr(difference));
      state = nav.wasTimerWakeup() && difference <= 250 ? kDeepStandby : kOn;
      if (state == kDeepStandby) wokenAt_ = e2::clock().seconds();
    } catch (const std::exception&) {
      writeLog(kStars, true);
      state = kOn;
    }
  }
  try {
    // Each pass starts with nothing armed. When the run is due the timer stays off: launchRestart
    // arms it again on a refusal, and endRun does so when the run is over.
    restartTimer.stop();
    timerActive = false;
    // A postponement skips the window check. That check is made when the timer fires, so a run put
    // off past the window's end waits for the next day.
    if (postponeMinutes > 0) {
      restartTimer.start(postponeMinutes * 60000L, false);
      timerActive = true;
      return;
    }
    if (!on(setting("activar"))) {
      // Switched off since the schedule was armed: no run at all.
      minutes = 0;
      return;
    }
    const std::tm local = e2::clock().localTime();
    const int now = local.tm_hour * 60 + local.tm_min;
    const int begin = clockMinutes(setting("script_begin"));
    const int end = clockMinutes(setting("script_end"));
    NextRun next = nextRun(now, begin, end, initializing);
    failures_ = 0;
    // Asks with initializing false because the question is whether the window is open, whatever
    // kind of pass this is. If a run begins and ends at minute 120 with begin 120, the pass from
    // endRun would wait 1 minute; the match with lastWindow_ turns that into 1440.
    if (nextRun(now, begin, end, false).due && windowOf(now, begin) == lastWindow_) {
      // The window under way has had its run (one that ended within its first minute, say):
      // the next is tomorrow's.
      next = {false, 1440 - ((now - begin) % 1440 + 1440) % 1440};
    }
    if (!next.due) {
      restartTimer.start(next.minutes * 60000L, false);
      timerActive = true;
      minutes = next.minutes;
      writeLog(timeToGo(minutes));
      return;
    }
    // The time has come: not while the box records, or is about to.
    const auto recordings = e2::Navigation::instance().recordings().size();
    const std::time_t nextRecording = e2::RecordTimer::instance().nextRecordingTime();
    if (state != kDeepStandby) writeLog(kStars);
    // The run needs more than 6 minutes before the next recording, as it changes the channel. A
    // negative time also passes the test.
    if (recordings == 0 && (nextRecording - e2::clock().time() > 360 || nextRecording < 0)) {
      initRestart();
    } else {
      writeLog("RECORDING. Wait 15 min");
      minutes = 15;
      restartTimer.start(900000, false);
      timerActive = true;
    }
  } catch (const std::exception& e) {
    // Errors thrown by initRestart land here too, a missing session for example, so the schedule
    // stays armed after them.
    std::printf("[vyTasker] RestartTimerStart exception:\n%s\n", e.what());
    std::fflush(stdout);
    writeLog(std::string("ERROR [") + e.what() + "]");
    restartTimer.stop();
    // Tried again on the timer, 30 minutes on; after kMaxRetries failures in a row, a day on.
    const int delay = ++failures_ > kMaxRetries ? 1440 : 30;
    if (delay > 30) failures_ = 0;
    restartTimer.start(delay * 60000L, false);
    timerActive = true;
  }
}

void DownloadScheduler::restartTimerStop() {
  restartTimer.stop();
  timerActive = false;
  minutes = 0;
}

void DownloadScheduler::launchRestart(bool confirm) {
  writeLog("AtemptLaunch");
  // A refusal leaves lastWindow_ alone: the window does not count as used, and the pass 30 minutes
  // later may ask again if the window is still open.
  if (!confirm) {
    writeLog("Force 30 minute Retry");
    restartTimerStart(true, 30);
    return;
  }
  program = true;
  startStepTimer(kLaunchDelay, [this] { run(true); });
}

// ---- the box as the run finds it ---------------------------------------------------------------

void DownloadScheduler::initRestart() {
  // What the last run switched is its own: a new run starts with nothing switched.
  hdmiCecOff = false;
  lightWasStandby = false;
  // This branch asks nobody and keeps state at kDeepStandby, which finish() reads to send the box
  // back there. The branches below overwrite state with how they find the box.
  if (state == kDeepStandby && !wakeupTaken_ && e2::clock().seconds() - wokenAt_ <= kWakeupRunSeconds) {
    // The box woke by its timer for this run (it is due soon after the wake-up); later runs of
    // this boot, and a run long after the wake-up, find the box on or in standby.
    wakeupTaken_ = true;
    writeLog("Wakeup from Deepstandby", true);
    startStepTimer(kStartDelay, [this] { launchRestart(true); });
    return;
  }
  if (e2::Standby* standby = e2::Standby::current()) {
    if (anyBoxFile({"/usr/lib/enigma2/python/Plugins/Extensions/EnigmaLight/plugin.py",
                    "/usr/lib/enigma2/python/Plugins/Extensions/EnigmaLight/plugin.pyc"}) &&
        on(setting("enigmalight")) && light) {
      if (auto controller = light()) {
        writeLog("EnigmaLight Disable", true);
        // The flag has to be read before the next line clears it: finish() and the restart flags
        // use the former value to decide whether the light goes back to sleep.
        lightWasStandby = controller->isStandby();
        controller->setStandby(false);
      }
    }
    writeLog("Wakeup from standby", true);
    // A CEC device, and the image's HDMI-CEC component beside it.
    if (anyBoxFile({"/dev/hdmi_cec", "/dev/misc/hdmi_cec0"}) &&
        anyBoxFile({"/usr/lib/enigma2/python/Components/HdmiCec.pyo", "/usr/lib/enigma2/python/Components/HdmiCec.py",
                    "/usr/lib/enigma2/python/Components/HdmiCec.pyc"})) {
      // The component must be loaded before its setting is read, since on() throws for a path that
      // does not exist.
      if (loadHdmiCec) loadHdmiCec();
      const bool cec = on("config.hdmicec.enabled");
      writeLog(std::string("HDMI-CEC value is ") + pythonBool(cec));
      if (cec && on(setting("hdmicec"))) {
        writeLog("Disabling HDMI-CEC");
        // Tells finish() and the destructor to switch HDMI-CEC on again. It is set only when the
        // setting was on, so a user who keeps HDMI-CEC off does not get it switched on by a run.
        hdmiCecOff = true;
        setSwitch("config.hdmicec.enabled", false);
        element("config.hdmicec.enabled").save();
        e2::config().saveFile();
      }
    }
    state = kStandby;
    // Leaves standby after the HDMI-CEC setting has been changed and saved, so the box wakes with
    // it already off. The chain then gets 7 seconds before launchRestart.
    standby->power();
    startStepTimer(kStartDelay, [this] { launchRestart(true); });
    return;
  }
  state = kOn;
  writeLog("STB is ON", true);
  e2::MessageBox::Options options;
  options.type = e2::MessageBox::TYPE_YESNO;
  options.timeout = 30;
  // Nothing is armed while the question is open. Its answer decides: yes goes on to the run, no
  // arms the timer for 30 minutes.
  session().openWithCallback<e2::MessageBox>(
      [this](const e2::CloseValues& answer) { launchRestart(answer.truth()); },
      tr("EPG download MediaHighway launching, Continue?\n Select no to postpone by 30 minutes."), options);
}

void DownloadScheduler::showAutoRestartInfo() {
  if (on(setting("activar"))) {
    // Works the schedule out afresh so that `minutes` is current for the message. An initializing
    // pass is never due, so asking for the information cannot start a run.
    restartTimerStart(true);
  } else {
    restartTimerStop();
  }
  e2::MessageBox::Options options;
  options.type = e2::MessageBox::TYPE_INFO;
  std::string message;
  if (timerActive) {
    options.timeout = 15;
    message = tr("Next timer EPG download execution: ") + std::to_string(minutes / 60) + tr(" hours ") +
              std::to_string(minutes % 60) + tr(" minutes");
  } else {
    options.timeout = 9;
    message = tr("EPG download MediaHighway execution is currently not active.");
  }
  session().open<e2::MessageBox>(message, options);
}

void DownloadScheduler::showGrabberLog() {
  const std::string title = tr("Log file. EPG download MediaHighway");
  if (boxFileExists(kGrabberLog)) {
    e2::Console::Options options;
    options.title = title;
    options.commands = {{"cat", kGrabberLog}};
    // `cat` finishes at once; the console stays open so that the log can be read.
    options.closeOnSuccess = false;
    session().open<e2::Console>(options);
    return;
  }
  e2::MessageBox::Options options;
  options.type = e2::MessageBox::TYPE_INFO;
  options.timeout = 12;
  session().open<e2::MessageBox>(title + "\n" + tr("not found") + " (/etc/mhw_Log.epg)", options);
}

// ---- the chain ---------------------------------------------------------------------------------

void DownloadScheduler::run(bool isAutomatic) {
  // Two runs would share `sources`, `index` and the saved service. The run under way arms the
  // schedule again when it ends, so nothing is lost by returning here.
  if (running_) {
    writeLog("A download is running: the new one is not started");
    return;
  }
  if (isAutomatic && !onOr(setting("activar"), false)) {
    // Switched off between the launch and now.
    program = false;
    return;
  }
  running_ = true;
  automatic = isAutomatic;
  if (!automatic) {
    // A run by hand finds the box in use: what a scheduled run switched for the box in standby
    // (HDMI-CEC, the light) is not this run's to put back. A scheduled run set these in
    // initRestart, just before it.
    hdmiCecOff = false;
    lightWasStandby = false;
    if (state == kStandby) state = kOn;
  }
  if (automatic) {
    const std::tm local = e2::clock().localTime();
    // The window is marked as used when the run starts, not when it succeeds, so a run that fails
    // does not repeat in the same window. A run by hand leaves the mark alone and the scheduled
    // one still comes.
    lastWindow_ = windowOf(local.tm_hour * 60 + local.tm_min, clockMinutes(setting("script_begin")));
  }
  try {
    writeLog(kStars);
    writeLog(automatic ? "LAUNCH AUTOMATIC SCRIPT" : "LAUNCH MANUAL SCRIPT");
    sources.clear();
    for (const auto& source : kPluginSources) {
      if (anyBoxFile(source.files) && onOr(setting(source.setting), false)) sources.emplace_back(source.key);
    }
    if (onOr(setting("dplus"), false)) sources.emplace_back(kMainKey);
    if (auto* extras = dynamic_cast<e2::ConfigSubList*>(e2::configFind(setting("extras")))) {
      for (std::size_t i = 0; i < extras->size(); ++i) {
        // The position in the list serves as the key, and mhwStep builds the path from it: key "2"
        // reads "extras.2.channel", "extras.2.name" and "extras.2.timeron".
        if (onOr(setting("extras." + std::to_string(i) + ".enabled"), false)) sources.push_back(std::to_string(i));
      }
    }
    // Cleared first, so that a box playing nothing now does not return to the service of an
    // earlier run.
    oldService.reset();
    const e2::eServiceReference& playing = e2::Navigation::instance().currentlyPlayingOrGroup();
    if (playing.valid()) oldService = playing;
    parentalOld = onOr("config.ParentalControl.configured", false);
    writeLog(std::string("Parental control is ") + pythonBool(parentalOld));
    if (parentalOld) {
      writeLog("Disabling Parental control");
      // Switched without save(), unlike HDMI-CEC. The flag is set only after the switch has
      // worked, so restoreParental acts only on what this run turned off.
      setSwitch("config.ParentalControl.configured", false);
      parentalSwitched_ = true;
    }
    if (onOr(setting("clearepg"), false)) {
      writeLog("Clear old EPG");
      e2::EpgCache::instance().flush();
    }
  } catch (const std::exception& e) {
    writeLog(std::string("ERROR [") + e.what() + "]");
    e2::log::warning("EPG download: the run could not start: {}", e.what());
    // Undoes a parental switch already made and arms the schedule again; without it running_ would
    // stay true and block later runs.
    endRun();
    return;
  }
  // step() advances before it reads, so -1 makes the first source number 0.
  index = -1;
  step();
}

void DownloadScheduler::step() {
  watchdog_.stop();
  // A new number for every step makes the callbacks of earlier screens stale. `closed` carries its
  // own copy, which stepDone compares with the current one.
  const unsigned id = ++stepId_;
  auto closed = [this, id] { stepDone(id); };
  // The loop runs on only past sources that could not be opened. As soon as a screen is open the
  // method returns, and stepDone or stalled calls it again for the next source.
  for (;;) {
    const int count = static_cast<int>(sources.size());
    ++index;
    if (index >= count) break;
    const std::string progress = fmt::format("{}/{}", index + 1, count);
    const std::string& key = sources[static_cast<std::size_t>(index)];
    try {
      if (const PluginSource* source = pluginSource(key)) {
        writeLog(progress + source->logText);
        if (openSource && openSource(source->module, source->cls, progress, closed)) {
          armWatchdog(kSourceLimitSeconds);
          return;
        }
        writeLog(progress + " Error: *** " + key + " COULD NOT BE OPENED ***");
        continue;
      }
      if (mhwStep(key, progress)) return;
    } catch (const std::exception& e) {
      // A source that fails to start: logged, and the chain goes on with the next.
      writeLog(progress + " ERROR [" + e.what() + "]");
      e2::log::warning("EPG download: source {} failed: {}", e2::log::quote(key), e.what());
    }
  }
  // The end of the chain: the series search when it is due, then the bouquets.
  if (automatic && onOr("config.plugins.VyxTimerEntry.airguide", false) && onOr(setting("activar"), false)) {
    writeLog("Find series for recording");
    try {
      if (!seriesSearch) throw std::runtime_error("the series auto-timers are not installed");
      seriesSearch();
    } catch (const std::exception& e) {
      writeLog(std::string("ERROR [series search: ") + e.what() + "]");
    }
  }
  afterChain(true);
}

bool DownloadScheduler::mhwStep(const std::string& key, const std::string& progress) {
  // An extra entry whose channel cannot be read keeps this main channel, because text() throws
  // before the assignment. A missing name or time has no such default and makes the entry fail
  // below.
  std::optional<std::string> service = std::string(kMainService);
  std::optional<std::string> name;
  long long seconds = 0;
  if (key == kMainKey) {
    service = textOr(setting("service"), kMainService);
    name = kMainName;
    // For the main channel a missing or non-numeric time throws out to step(), which logs it and
    // goes on. For an extra entry the same error leaves 0 and is logged at the end of this method.
    seconds = number(setting("standbyOnChannel"));
  } else {
    const std::string entry = setting("extras." + key + ".");
    try { service = text(entry + "channel"); } catch (const std::exception&) {}
    try { name = text(entry + "name"); } catch (const std::exception&) {}
    try { seconds = number(entry + "timeron"); } catch (const std::exception&) {}
  }
  // The channel must be one the box knows.
  try {
    // A service without a name in the database counts as unknown. Without this test the box would
    // sit on a channel it cannot tune for the whole countdown.
    if (e2::ServiceDatabase::instance().name(e2::eServiceReference(*service)).empty()) service.reset();
  } catch (const std::exception&) {
    service.reset();
  }
  if (service && name && !name->empty() && seconds > 0) {
    // The channel is tuned before the countdown opens, so the seconds shown are spent on it. The
    // service that played before comes back in refillBouquets, after the last source, not between
    // two grabs.
    e2::Navigation::instance().playService(e2::eServiceReference(*service));
    writeLog(progress + " Waiting for download " + *name);
    if (!openCountdown) throw std::runtime_error("no countdown screen");
    const unsigned id = stepId_;
    openCountdown(*name, seconds, *service, progress, [this, id] { stepDone(id); });
    // The limit is the countdown plus 2 percent plus the margin: 600 seconds give 612 + 120 = 732.
    armWatchdog(static_cast<long>(std::ceil(static_cast<double>(seconds) * 1.02)) + kCountdownMarginSeconds);
    return true;
  }
  // Each missing part gets its own log line, so one pass shows all that must be configured. The
  // name is set to empty where it is absent because the last message reads it.
  if (!service) writeLog(progress + " " + name.value_or("") + " Error: *** CHANNEL NOT FOUND ***");
  if (!name || name->empty()) {
    writeLog(progress + " Error: *** NAME NOT CONFIGURED ***");
    name = "";
  }
  if (seconds <= 0) writeLog(progress + " " + *name + " Error: *** TIME IN CHANNEL NOT CONFIGURED ***");
  return false;
}

void DownloadScheduler::stepDone(unsigned id) {
  // Only the screen of the step under way moves the chain on, once.
  if (!running_ || id != stepId_) return;
  // Retired before moving on: if this step was number 5, a second close of the same screen still
  // carries 5 and is ignored.
  ++stepId_;
  step();
}

void DownloadScheduler::armWatchdog(long seconds) {
  watchdog_.stop();
  // One shot per step; step() stops it before opening the next source and arms it again with that
  // source's limit.
  watchdog_.start(seconds * 1000, true);
}

void DownloadScheduler::stalled() {
  // The screen that did not answer is not closed here; only its right to move the chain is
  // withdrawn.
  if (!running_) return;
  const int count = static_cast<int>(sources.size());
  writeLog(fmt::format("{}/{} ERROR [no answer after its time: the chain goes on]", index + 1, count));
  ++stepId_;  // its screen, should it close later, no longer moves the chain
  step();
}

// ---- after the chain ---------------------------------------------------------------------------

void DownloadScheduler::afterChain(bool go) {
  watchdog_.stop();
  if (!go) return;
  // The short wait uses the step timer, which the chain itself leaves free: sources are timed by
  // the watchdog.
  startStepTimer(kBouquetDelay, [this] { refillBouquets(); });
}

void DownloadScheduler::refillBouquets() {
  try {
    // First of all, the box leaves the grab channel. Each part here catches its own error, so a
    // service that will not play does not keep the EPG from being saved.
    if (oldService) e2::Navigation::instance().playService(*oldService);
  } catch (const std::exception& e) {
    writeLog(std::string("ERROR [") + e.what() + "]");
  }
  try {
    if (onOr(setting("saveepg"), false)) {
      writeLog("Saving epg");
      e2::EpgCache::instance().save();
    }
  } catch (const std::exception& e) {
    writeLog(std::string("ERROR [") + e.what() + "]");
  }
  if (onOr(setting("dplus"), false)) {
    listBouquets();
    for (const auto& list : kListBouquets) {
      try {
        // A missing build switch throws and is logged for this list only; the other list still
        // gets its turn.
        if (!on(setting(list.build))) continue;
        const std::string name = text(setting(list.name));
        // The list is read before the bouquet is touched: one that cannot be read leaves it as it is.
        const auto channels = readMhwChannels(list.file);
        auto bouquet = epgharvest::findBouquet(bouquets, name);
        if (!bouquet) {
          writeLog("Create bouquet: " + name);
          epgharvest::addBouquet(*bouquetRoot, name);
          // The bouquets kept from before do not contain the one just added, so they are read
          // again before the second search.
          bouquet = epgharvest::findBouquet(listBouquets(), name);
        }
        if (!bouquet) continue;
        writeLog("Update bouquet: " + name);
        // A missing bouquet has been created by now even if its list cannot be read; it then stays
        // unfilled until a later run reads the list.
        if (!channels) {
          writeLog(std::string("Bouquet kept: ") + list.file + " cannot be read");
          continue;
        }
        const epgharvest::Refill refill = epgharvest::refillBouquet(*bouquet, *channels);
        if (!refill.done) writeLog("Bouquet kept: " + refill.why);
      } catch (const std::exception& e) {
        writeLog(std::string("ERROR [") + e.what() + "]");
      }
    }
  }
  startStepTimer(kEndDelay, [this] { finish(); });
}

const std::vector<epgharvest::NamedReference>& DownloadScheduler::listBouquets() {
  // Root and bouquets are read with the same flag and stored together, so that addBouquet works on
  // the root the stored list came from.
  const bool multibouquet = onOr("config.usage.multibouquet", true);
  bouquetRoot = epgharvest::bouquetRoot(multibouquet);
  bouquets = epgharvest::tvBouquets(*bouquetRoot, multibouquet);
  return bouquets;
}

void DownloadScheduler::restoreParental() {
  if (!parentalSwitched_) return;
  // Cleared before the work: finish() and then endRun() both call this, and the second call must
  // do nothing.
  parentalSwitched_ = false;
  writeLog("Activating Parental control");
  setSwitch("config.ParentalControl.configured", true);
  element("config.ParentalControl.configured").save();
}

// Switches on without looking at hdmiCecOff, so callers must test that flag first or they would
// enable HDMI-CEC for a user who keeps it off.
void DownloadScheduler::restoreHdmiCec() {
  writeLog("Activating HDMI-CEC");
  setSwitch("config.hdmicec.enabled", true);
  element("config.hdmicec.enabled").save();
  e2::config().saveFile();
}

void DownloadScheduler::endRun() {
  watchdog_.stop();
  // From here a late screen close or watchdog is ignored, since stepDone and stalled test
  // running_.
  running_ = false;
  program = false;
  try {
    restoreParental();
  } catch (const std::exception& e) {
    writeLog(std::string("ERROR [") + e.what() + "]");
  }
  // An initializing pass, so a run that ends inside its own window waits for the next begin.
  restartTimerStart(true);
}

void DownloadScheduler::finish() {
  program = false;
  const std::string action = textOr(setting("action_after"), "");
  const std::string standbyOnBoot = textOr(setting("standbyOnBoot"), "");
  try {
    restoreParental();
    const bool restartAsked = action == "4" || action == "5";
    // When a restart is asked for and standbyOnBoot is not "0", HDMI-CEC stays off at this point;
    // on a yes the restart writes it into the flags file.
    if (hdmiCecOff && state == kStandby && (!restartAsked || standbyOnBoot == "0")) restoreHdmiCec();
    // A run by hand performs none of the end actions. Action "1" returns the box to the state it
    // was found in, so it does nothing for a box in use, while "2" and "3" apply whatever the
    // state was.
    if (automatic) {
      e2::MessageBox::Options question;
      question.type = e2::MessageBox::TYPE_YESNO;
      question.timeout = 15;
      if (action == "4") {
        session().openWithCallback<e2::MessageBox>([this](const e2::CloseValues& v) { restartAnswer(v.truth()); },
                                                   tr("Restart GUI Now?"), question);
      } else if (action == "5") {
        session().openWithCallback<e2::MessageBox>([this](const e2::CloseValues& v) { rebootAnswer(v.truth()); },
                                                   tr("Reboot Now?"), question);
      } else if (action == "1" && state == kStandby) {
        writeLog("Go to Standby");
        e2::notifications::addScreen<e2::Standby>();
      } else if (action == "1" && state == kDeepStandby) {
        writeLog("Go to DeepStandby");
        session().open<e2::TryQuitMainloop>(1);
      } else if (action == "2") {
        writeLog("Force to Standby");
        e2::notifications::addScreen<e2::Standby>();
      } else if (action == "3") {
        writeLog("Force to DeepStandby");
        session().open<e2::TryQuitMainloop>(1);
      }
    }
  } catch (const std::exception& e) {
    writeLog(std::string("ERROR [") + e.what() + "]");
  }
  // Its schedule pass cannot reach initRestart, so state and lightWasStandby still describe this
  // run in the test below.
  endRun();
  // The ambient light goes back to sleep with a box forced into standby.
  if (state == kStandby && action == "2" && lightWasStandby && light) {
    try {
      if (auto controller = light()) {
        writeLog("EnigmaLight Enable", true);
        controller->backToSleep();
      }
    } catch (const std::exception& e) {
      writeLog(std::string("ERROR [") + e.what() + "]");
    }
  }
}

// ---- restart and reboot ------------------------------------------------------------------------

void DownloadScheduler::restartAnswer(bool yes) {
  if (yes) {
    // The 2 seconds run on the step timer, free by now because the chain has ended.
    startStepTimer(kRestartDelay, [this] { restartGui(); });
  } else {
    restartTimerStart(true);
  }
}

void DownloadScheduler::rebootAnswer(bool yes) {
  if (yes) {
    startStepTimer(kRestartDelay, [this] { reboot(); });
  } else {
    restartTimerStart(true);
  }
}

namespace {

constexpr const char* kLightAutostart = "config.plugins.enigmalight.autostart";

// Writes the restart flags, then sets the ambient light's autostart off (its former value is in
// the flags now); a flags file that cannot be written leaves the autostart as it is and puts
// HDMI-CEC back at once, so the restart loses nothing.
void writeFlagsAndRestart(DownloadScheduler& s, bool gui, const std::function<void()>& restoreCec) {
  const std::string standbyOnBoot = textOr(setting("standbyOnBoot"), "");
  std::optional<std::string> light;
  // The two kinds of restart differ: with standbyOnBoot "1" the light's value is carried over a
  // reboot but not over a GUI restart; with "2" it is carried over both, with "0" over neither.
  if (s.lightWasStandby && (gui ? standbyOnBoot == "2" : standbyOnBoot != "0")) {
    // Carried as it is, an empty value too; a box without the setting carries nothing.
    if (e2::configFind(kLightAutostart)) light = textOr(kLightAutostart, "");
  }
  try {
    // The flags go out first: once autostart is "0", its former value exists only in this file.
    e2::writeFileAtomic(e2::boxPath(kFlagsFile), restartFlags(s.hdmiCecOff, light));
    if (light) {
      element(kLightAutostart).setValueText("0");
      element(kLightAutostart).save();
      e2::config().saveFile();
    }
  } catch (const std::exception& e) {
    s.writeLog(std::string("ERROR [") + kFlagsFile + ": " + e.what() + "]");
    if (s.hdmiCecOff) restoreCec();
  }
  s.writeLog(gui ? "RESTARTGUI" : "REBOOT");
}

}  // namespace

void DownloadScheduler::restartGui() {
  writeFlagsAndRestart(*this, true, [this] { restoreHdmiCec(); });
  // The number selects the kind of exit: 3 restarts the GUI, 2 in reboot() restarts the box, and 1
  // in finish() goes to deep standby.
  session().open<e2::TryQuitMainloop>(3);
}

void DownloadScheduler::reboot() {
  writeFlagsAndRestart(*this, false, [this] { restoreHdmiCec(); });
  session().open<e2::TryQuitMainloop>(2);
}

}  // namespace kelvo::grabwarden
