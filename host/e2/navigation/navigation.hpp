#pragma once
// The box's navigation: the service that plays, its events, the running recordings and the
// wake-up state of this start.
//
// Zapping stops the service that plays (evEnd) and starts the new one: evStart, evTunedIn (a
// broadcast service), evUpdatedInfo, and evUpdatedEventInfo when the guide knows what runs now.
// While a service plays, a main-loop timer at the end of its now event (or every minute when the
// guide knows none) sends evUpdatedEventInfo whenever the now event changed. Stopping sends evEnd
// and then evStopped. C++ listeners (connect) hear each event first, then the callables of
// Python's `nav.event` list, in their order.
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "e2/base/mainloop.hpp"
#include "e2/base/signal.hpp"
#include "e2/python/ref.hpp"
#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"

namespace e2 {

class PlayableService;
class RecordableService;

// The events of the playing service (iPlayableService.ev*).
namespace playable {
enum Event : int {
  evStart,
  evEnd,
  evTunedIn,
  evTuneFailed,
  evUpdatedEventInfo,
  evUpdatedInfo,
  evNewProgramInfo,
  evEncrypted,
  evSeekableStatusChanged,
  evEOF,
  evSOF,
  evCuesheetChanged,
  evUpdatedRadioText,
  evUpdatedRtpText,
  evUpdatedRassSlidePic,
  evUpdatedRassInteractivePicMask,
  evVideoSizeChanged,
  evVideoFramerateChanged,
  evVideoProgressiveChanged,
  evBuffering,
  evGstreamerPlayStarted,
  evStopped,
  evHBBTVInfo,
  evFccFailed,
  evVideoGammaChanged,
  evUser = 0x100
};
}  // namespace playable

// The events of a recording (iRecordableService.ev*).
namespace recordable {
enum Event : int {
  evStart,
  evEnd,
  evTunedIn,
  evTuneFailed,
  evRecordRunning,
  evRecordStopped,
  evNewProgramInfo,
  evRecordFailed,
  evRecordWriteError,
  evNewEventInfo,
  evRecordAborted,
  evGstRecordEnded
};
}  // namespace recordable

// Callbacks that take an event number; the Signal rules (order, removal during a call, a
// throwing callback logged) hold.
class EventSignal {
 public:
  EventSignal() : list_(std::make_shared<CallbackList>()) {}
  EventSignal(const EventSignal&) = delete;
  EventSignal& operator=(const EventSignal&) = delete;
  [[nodiscard]] Connection connect(std::function<void(int)> fn);
  void operator()(int event);
  bool empty() const { return list_->empty(); }

 private:
  std::shared_ptr<CallbackList> list_;
  int current_ = 0;
};

class Navigation {
 public:
  static Navigation& instance();
  // Defines config.tv and config.radio (lastservice, lastroot), config.servicelist.lastmode
  // ("tv", or "radio" while the box is in radio mode) and config.audio.volume.
  static void defineSettings();

  // The service that plays (a group's chosen member), and what was asked for (the group
  // itself). Invalid when nothing plays.
  const eServiceReference& currentlyPlaying() const { return playing_; }
  const eServiceReference& currentlyPlayingOrGroup() const { return playingOrGroup_; }
  // The playing service, or nullptr.
  const std::shared_ptr<PlayableService>& currentService() const { return service_; }

  // Whether a reference names something that can play: a valid broadcast service, group or
  // media file that is no folder and no marker.
  static bool playable(const eServiceReference& ref);
  // Plays a service, stopping the one that plays. 0 when it plays; 1 when it is refused (not
  // playable, or what plays already unless forceRestart), and then nothing changes.
  int playService(const eServiceReference& ref, bool forceRestart = false);
  // Stops the playing service (evEnd, evStopped); nothing when none plays.
  void stopService();

  // Listeners of the playing service's events.
  [[nodiscard]] Connection connect(std::function<void(int)> fn) { return events_.connect(std::move(fn)); }
  // Python's nav.event: a list of callables called with each event (made on first use).
  const python::Ref& pythonEvents();
  // Python's nav.record_event: callables called with (recording, event).
  const python::Ref& pythonRecordEvents();

  // Recordings: a recording is made by recordService, runs from its start() until its stop()
  // or stopRecordService, and is told about with record events.
  std::shared_ptr<RecordableService> recordService(const eServiceReference& ref, bool simulate = false);
  // 0 when the recording was known and is stopped now, else 1.
  int stopRecordService(const std::shared_ptr<RecordableService>& recording);
  // The running recordings (simulated ones only when asked for).
  std::vector<std::shared_ptr<RecordableService>> recordings(bool simulate = false) const;
  // Told whenever a recording starts or ends (after the record events).
  Signal recordingsChanged;
  // Called by a recording as it starts and stops.
  void recordEvent(RecordableService& recording, int event);

  // This start of the box: the wake-up time the front panel was set to (seconds since the
  // epoch, -1 for none) and whether that timer woke the box, read from the box's
  // /proc/stb/fp/wakeup_time and /proc/stb/fp/was_timer_wakeup once, when first asked.
  std::time_t wakeupTime();
  bool wasTimerWakeup();
  // Sets both as a simulator's start decides (kelvobox --timer-wakeup), in place of the files.
  void setWakeupState(std::time_t wakeupTime, bool timerWakeup) {
    wakeupTime_ = wakeupTime;
    timerWakeup_ = timerWakeup;
  }

  // Where events come from: the EPG cache, unless a test puts its own guide in.
  using EventLookup = std::function<std::optional<EpgEvent>(const eServiceReference&, std::time_t, int)>;
  void setEventLookup(EventLookup lookup) { lookup_ = std::move(lookup); }
  // The event of a service at a time, or the one before (-1) or after (+1) it.
  std::optional<EpgEvent> lookupEvent(const eServiceReference& ref, std::time_t when, int direction) const;

  // Forgets everything without events: the playing service, recordings, listeners of Python,
  // the guide of a test, the wake-up state (a fresh box; the interpreter's stop).
  void reset();

 private:
  Navigation();
  void dispatch(int event);
  // Watches the now event of the playing service.
  void watchNowEvent();
  void nowEventCheck();

  eServiceReference playing_;
  eServiceReference playingOrGroup_;
  std::shared_ptr<PlayableService> service_;
  EventSignal events_;
  python::Ref pythonEvents_;
  python::Ref pythonRecordEvents_;
  std::vector<std::shared_ptr<RecordableService>> recordings_;
  EventLookup lookup_;
  eTimer nowTimer_;
  // What the now event was at the last look (none: no event).
  std::optional<std::pair<int, std::time_t>> nowEvent_;
  std::optional<std::time_t> wakeupTime_;
  std::optional<bool> timerWakeup_;
};

}  // namespace e2
