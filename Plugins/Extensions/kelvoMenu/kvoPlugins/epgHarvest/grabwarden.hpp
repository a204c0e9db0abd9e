#pragma once
// The scheduled EPG download: the module Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.grabwarden
// and its one scheduler `grabwarden` (DownloadScheduler). Once a day, inside the window the MHW2
// timer plug-in's settings give (config.plugins.mwhepg), a run takes the box as it finds it
// (woken by its wake-up timer, in standby, or in use: then it asks first), runs the configured
// sources one after another (other parties' EPG import screens, and MHW2 grabs: the box stays on
// an MHW2 channel while the countdown screen shows), runs the series search when asked, refills
// the MHW2 bouquets from the grabber's channel lists, puts back what it changed (parental
// protection, HDMI-CEC, the ambient light, the service that played) and ends as configured: back
// as it was, standby, deep standby, GUI restart or reboot. Everything it does goes to its log.
//
// A run is a chain of steps on the host's timers and screen-close callbacks; nothing blocks. One
// run at a time; whatever way a run ends (done, a source that fails, an error, a stall caught by
// the watchdog), the box is put back.
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/datedlog.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/mhwbouquets.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/python/published_timer.hpp"
#include "e2/python/ref.hpp"
#include "e2/service/reference.hpp"

namespace e2 {
class DelayedCall;
class Session;
}  // namespace e2

namespace kelvo::grabwarden {

inline constexpr const char* kModuleName = "Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.grabwarden";
inline constexpr const char* kLogFile = "/home/root/logs/airguidets.log";
inline constexpr const char* kFlagsFile = "/etc/standbyEPG";
inline constexpr const char* kGrabberLog = "/etc/mhw_Log.epg";
inline constexpr const char* kChannelList = "/etc/mhw_Chann.epg";
inline constexpr const char* kChannelListHd = "/etc/mhw_ChannHD.epg";
// The main MHW2 channel when its setting cannot be read, and the name its grab shows.
inline constexpr const char* kMainService = "1:0:1:75c6:422:1:c00000:0:0:0";
inline constexpr const char* kMainName = "Movistar+";
inline constexpr const char* kMainKey = "Digital+";
inline constexpr const char* kSettings = "config.plugins.mwhepg";
inline constexpr const char* kEnigmaLightModule = "Plugins.Extensions.EnigmaLight.plugin";

// How the box was when the run came.
enum BoxState : int { kUnknown = 0, kOn = 1, kStandby = 2, kDeepStandby = 3 };

// Publishes the module (it loads when first imported).
void registerModule();

// ---- the daily window (pure) -------------------------------------------------------------------

// A pass of the schedule at `now` (minutes since midnight, local time) for the window from
// `begin` to `end` (minutes since midnight; an end before the begin is on the next day): due
// now, or the minutes to wait for the window's begin (at least 1). Within the window the run is
// due unless `initializing` (a start-up inside the window waits for the next day's begin).
struct NextRun {
  bool due = false;
  int minutes = 0;
};
NextRun nextRun(int now, int begin, int end, bool initializing);
// The window that holds the minute `now` of today (a day number): the window of the day its begin
// fell on (yesterday's for the hours after midnight of a window that crosses it).
long long windowOf(int now, int begin);
// "%d Hours %d Minutes to go".
std::string timeToGo(int minutes);
// The restart flags: "HDMICEC " when HDMI-CEC was switched off, then "ENIGMALIGHT_" and the
// ambient light's former autostart value when it is carried.
std::string restartFlags(bool hdmiCecOff, const std::optional<std::string>& lightAutostart);

// ---- the scheduler -----------------------------------------------------------------------------

class DownloadScheduler {
 public:
  DownloadScheduler();
  ~DownloadScheduler();
  DownloadScheduler(const DownloadScheduler&) = delete;
  DownloadScheduler& operator=(const DownloadScheduler&) = delete;

  // What the module binds from other parties: the package's translation; the ambient light's
  // controller (read its standby flag, set it; wake it back into its grabber's sleep), empty
  // when the plug-in is not installed.
  std::function<std::string(const std::string&)> translate;
  struct Light {
    std::function<bool()> isStandby;
    std::function<void(bool)> setStandby;
    std::function<void()> backToSleep;
  };
  std::function<std::optional<Light>()> light;
  // Opens another party's source screen (module, class) with the progress text; false when it
  // could not be opened. The screen's close calls `closed`.
  std::function<bool(const std::string& module, const std::string& cls, const std::string& progress,
                     std::function<void()> closed)>
      openSource;
  // Opens the countdown for an MHW2 grab; its close calls `closed`.
  std::function<void(const std::string& name, long long seconds, const std::string& service,
                     const std::string& progress, std::function<void()> closed)>
      openCountdown;
  // Loads the host's HDMI-CEC component (its settings come with it).
  std::function<void()> loadHdmiCec;
  // The series search of the series auto-timers (its daily run); empty: not installed.
  std::function<void()> seriesSearch;

  // ---- schedule (Initialize, RestartTimerStart, RestartTimerStop, LaunchRestart, lanzare)
  void initialize(e2::Session& session, e2::python::Ref pythonSession);
  // The session the run's screens open in (Initialize gives it); throws without one.
  void setSession(e2::Session& session, e2::python::Ref pythonSession);
  e2::Session& session() const;
  void restartTimerStart(bool initializing = false, int postponeMinutes = 0);
  void restartTimerStop();
  void launchRestart(bool confirm = true);
  // ---- the box as the run finds it (InitRestart) and the user's messages
  void initRestart();
  void showAutoRestartInfo();
  void showGrabberLog();
  // ---- the chain (ejecuta, callbackfunction)
  void run(bool automatic = true);
  void step();
  // ---- after the chain (mirasireiniciar, mirasireiniciar1, mirasireiniciar2)
  void afterChain(bool go);
  void refillBouquets();
  void finish();
  // ---- restart and reboot (reinicioCB, rebootCB, reinicioA, reboot)
  void restartAnswer(bool yes);
  void rebootAnswer(bool yes);
  void restartGui();
  void reboot();

  // The TV bouquets of the bouquet root as the box's settings make it (getBouquetList): the root
  // and the bouquets kept, the bouquets returned.
  const std::vector<epgharvest::NamedReference>& listBouquets();

  // The log (writelog).
  void writeLog(std::string_view text, bool runStart = false) { log.write(text, runStart); }
  bool running() const { return running_; }
  // The step timer's delay before the chain starts, the bouquets and the end (seconds).
  static constexpr int kLaunchDelay = 4, kBouquetDelay = 4, kEndDelay = 6, kStartDelay = 7, kRestartDelay = 2;
  // A source screen still open this long after it opened is left behind (the countdown: its
  // seconds and a margin).
  static constexpr long kSourceLimitSeconds = 3 * 3600;
  static constexpr long kCountdownMarginSeconds = 120;
  // A run due this long after a wake-up by the box's timer is the run it woke for.
  static constexpr std::time_t kWakeupRunSeconds = 3600;
  // Consecutive failed passes of the schedule retried 30 minutes apart; then the next day.
  static constexpr int kMaxRetries = 6;

  e2::python::PublishedTimer restartTimer;
  std::optional<e2::python::PublishedTimer> stepTimer;  // TimerTemp
  int minutes = 0;
  bool timerActive = false;
  int state = kUnknown;
  bool hdmiCecOff = false;        // hdmicec: this run switched HDMI-CEC off
  bool lightWasStandby = false;   // enigmalight: the ambient light's standby flag before the run
  bool program = false;
  bool automatic = true;
  std::vector<std::string> sources;  // lista
  int index = -1;
  std::optional<e2::eServiceReference> oldService;
  bool parentalOld = false;
  std::vector<epgharvest::NamedReference> bouquets;
  std::optional<epgharvest::BouquetRoot> bouquetRoot;  // the root of the last listBouquets
  e2::python::Ref pythonSession;
  DatedLog log{kLogFile};

 private:
  void startStepTimer(int seconds, std::function<void()> next);
  bool mhwStep(const std::string& key, const std::string& progress);
  void stepDone(unsigned id);
  void armWatchdog(long seconds);
  void stalled();
  void restoreParental();
  void restoreHdmiCec();
  void endRun();
  std::string tr(const std::string& text) const { return translate ? translate(text) : text; }

  e2::Session* session_ = nullptr;
  std::shared_ptr<e2::DelayedCall> startup_;
  bool running_ = false;
  bool parentalSwitched_ = false;  // parental protection is off for this run, to be put back
  bool wakeupTaken_ = false;       // the timer wake-up of this boot has had its run
  std::time_t wokenAt_ = 0;        // when the state was found to be a timer wake-up
  unsigned stepId_ = 0;            // the step whose screen may move the chain on
  int failures_ = 0;
  long long lastWindow_ = -1;  // the window of the last scheduled run (windowOf)
  e2::eTimer watchdog_;
};

}  // namespace kelvo::grabwarden
