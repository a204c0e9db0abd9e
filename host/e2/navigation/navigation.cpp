/*
 * Keeps the one service being played and the list of recordings, and tells C++ listeners and
 * Python callables what happens to them. Starting a service ends the old one first, then reports
 * the new one step by step, stopping as soon as a listener has replaced it. While a service plays,
 * a timer follows its current guide event and reports when that changes. Listeners run inside
 * these calls, so the state is updated before each event goes out.
 */
#include "e2/navigation/navigation.hpp"

#include <algorithm>

#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/navigation/playable.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"

namespace e2 {

namespace py = pybind11;

// The list calls functions without arguments, so the wrapper reads the event number from current_.
// It holds this, so the signal must stay where it is while connected.
Connection EventSignal::connect(std::function<void(int)> fn) {
  auto id = list_->append([this, fn = std::move(fn)] { fn(current_); });
  return Connection(list_, id);
}

void EventSignal::operator()(int event) {
  auto keep = list_;
  // Events can nest: when a listener of evStart causes evEnd, the listeners still waiting for
  // evStart must read evStart again, hence the restore after the call.
  const int outer = current_;
  current_ = event;
  keep->call("service event");
  current_ = outer;
}

Navigation& Navigation::instance() {
  static Navigation nav;
  return nav;
}

Navigation::Navigation() {
  nowTimer_.callback().append([this] { nowEventCheck(); });
}

namespace {

ConfigSubsection& section(ConfigSubsection& parent, const std::string& name) {
  return parent.contains(name) ? parent.at<ConfigSubsection>(name) : parent.emplace<ConfigSubsection>(name);
}

}  // namespace

// Adds only what is absent, so a repeated call keeps values already set.
void Navigation::defineSettings() {
  auto& root = config();
  for (const char* mode : {"tv", "radio"}) {
    auto& s = section(root, mode);
    if (!s.contains("lastservice")) s.emplace<ConfigText>("lastservice", "");
    if (!s.contains("lastroot")) s.emplace<ConfigText>("lastroot", "");
  }
  auto& servicelist = section(root, "servicelist");
  if (!servicelist.contains("lastmode")) servicelist.emplace<ConfigText>("lastmode", "tv");
  auto& audio = section(root, "audio");
  if (!audio.contains("volume")) audio.emplace<ConfigInteger>("volume", 50, ConfigInteger::Limits{0, 100});
}

bool Navigation::playable(const eServiceReference& ref) {
  if (!ref.valid() || (ref.flags & (eServiceReference::isDirectory | eServiceReference::isMarker))) return false;
  // A group passes without a look at its members; playService may still find none that plays.
  if (ref.flags & eServiceReference::isGroup) return true;
  // Recordings, media files and streams: a path to play.
  if (!ref.getPath().empty()) return ref.type == eServiceReference::idDVB || ref.type >= eServiceReference::idFile;
  return ref.type == eServiceReference::idDVB && ref.getData(eServiceReference::dSid) != 0;
}

// Gives 0 once a service was started, 1 when nothing was done. Both refusals and the search for a
// group member come before the old service is ended, so a failed call leaves it playing.
int Navigation::playService(const eServiceReference& ref, bool forceRestart) {
  if (!playable(ref)) return 1;
  // Compares with what was asked for, not what plays: asking for the same group again changes
  // nothing, while asking for its playing member directly restarts it.
  if (service_ && ref == playingOrGroup_ && !forceRestart) return 1;
  eServiceReference member = ref;
  if (ref.flags & eServiceReference::isGroup) {
    // A group plays its first member that can play.
    auto members = ServiceDatabase::instance().list(ref);
    auto it = std::find_if(members.begin(), members.end(), [](const eServiceReference& r) {
      // Nested groups are passed over, because playable() accepts them unseen.
      return playable(r) && !(r.flags & eServiceReference::isGroup);
    });
    if (it == members.end()) return 1;
    member = *it;
  }
  // Cleared before evEnd, so its listeners find nothing playing. A change of service sends no
  // evStopped; that is left to stopService.
  if (service_) {
    nowTimer_.stop();
    service_.reset();
    playing_ = eServiceReference();
    playingOrGroup_ = eServiceReference();
    dispatch(playable::evEnd);
  }
  playing_ = member;
  playingOrGroup_ = ref;
  service_ = std::make_shared<PlayableService>(member);
  // Holding the pointer keeps the object alive through the events, so a later service cannot share
  // its address and the comparisons below stay reliable.
  auto started = service_;
  dispatch(playable::evStart);
  // A listener may have zapped on or stopped meanwhile: then the rest belongs to that call.
  if (service_ != started) return 0;
  if (started->broadcast()) dispatch(playable::evTunedIn);
  if (service_ != started) return 0;
  dispatch(playable::evUpdatedInfo);
  if (service_ != started) return 0;
  watchNowEvent();
  if (nowEvent_) dispatch(playable::evUpdatedEventInfo);
  return 0;
}

void Navigation::stopService() {
  if (!service_) return;
  nowTimer_.stop();
  nowEvent_.reset();
  service_.reset();
  playing_ = eServiceReference();
  playingOrGroup_ = eServiceReference();
  dispatch(playable::evEnd);
  dispatch(playable::evStopped);
}

// C++ listeners come first, then the Python callables. No GIL is taken here, so the calling thread
// must hold it once the Python list exists.
void Navigation::dispatch(int event) {
  events_(event);
  if (!pythonEvents_ || !Py_IsInitialized()) return;
  // A copy: a callable may add or remove callables while the event is told.
  py::list copy = py::reinterpret_steal<py::list>(PySequence_List(pythonEvents_.get()));
  if (!copy) {
    // A failed copy leaves a Python error set, which would surface in some later, unrelated call.
    PyErr_Clear();
    return;
  }
  for (auto fn : copy) {
    python::callLogged("service event callback", [&] { fn(event); });
  }
}

// The list is made on first request, which needs a running interpreter; until then dispatch skips
// Python.
const python::Ref& Navigation::pythonEvents() {
  if (!pythonEvents_) pythonEvents_ = python::Ref::steal(PyList_New(0));
  return pythonEvents_;
}

const python::Ref& Navigation::pythonRecordEvents() {
  if (!pythonRecordEvents_) pythonRecordEvents_ = python::Ref::steal(PyList_New(0));
  return pythonRecordEvents_;
}

std::optional<EpgEvent> Navigation::lookupEvent(const eServiceReference& ref, std::time_t when, int direction) const {
  if (lookup_) return lookup_(ref, when, direction);
  return EpgCache::instance().lookup(ref, when, direction);
}

// Arms the timer for the end of the current event: at 20:00 with an end at 20:45 it waits
// 2,700,000 ms. The clamp gives an end already past one second instead of a negative wait, and
// limits a distant one to a day.
void Navigation::watchNowEvent() {
  nowTimer_.stop();
  nowEvent_.reset();
  if (!service_) return;
  const std::int64_t nowMs = clock().wallMicros() / 1000;
  auto event = lookupEvent(playing_, static_cast<std::time_t>(nowMs / 1000), 0);
  // Without a now event the guide is asked again each minute (it may fill meanwhile).
  std::int64_t wait = 60'000;
  if (event) {
    nowEvent_ = std::make_pair(event->id, event->begin);
    wait = static_cast<std::int64_t>(event->end()) * 1000 - nowMs;
  }
  nowTimer_.start(static_cast<long>(std::clamp<std::int64_t>(wait, 1000, 24 * 3600 * 1000)), true);
}

void Navigation::nowEventCheck() {
  if (!service_) return;
  // Events are compared by id and begin. A changed end alone moves the timer but sends nothing; an
  // event that appears or vanishes does count as a change.
  const auto before = nowEvent_;
  watchNowEvent();
  if (nowEvent_ != before) dispatch(playable::evUpdatedEventInfo);
}

// ---- recordings -----------------------------------------------------------------------------

std::shared_ptr<RecordableService> Navigation::recordService(const eServiceReference& ref, bool simulate) {
  if (!playable(ref)) return nullptr;
  auto recording = std::make_shared<RecordableService>(ref, simulate);
  // Listed at once, though recordings() shows it only while running() holds.
  recordings_.push_back(recording);
  return recording;
}

int Navigation::stopRecordService(const std::shared_ptr<RecordableService>& recording) {
  auto it = std::find(recordings_.begin(), recordings_.end(), recording);
  if (!recording || it == recordings_.end()) return 1;
  // The copy keeps the recording alive after the erase. It leaves the list before stop(), so code
  // called from there no longer finds it.
  auto keep = *it;
  recordings_.erase(it);
  keep->stop();
  return 0;
}

std::vector<std::shared_ptr<RecordableService>> Navigation::recordings(bool simulate) const {
  std::vector<std::shared_ptr<RecordableService>> out;
  for (const auto& r : recordings_) {
    // The flag selects one kind: false gives real recordings only, true simulated ones only.
    if (r->running() && r->simulated() == simulate) out.push_back(r);
  }
  return out;
}

void Navigation::recordEvent(RecordableService& recording, int event) {
  if (pythonRecordEvents_ && Py_IsInitialized()) {
    py::list copy = py::reinterpret_steal<py::list>(PySequence_List(pythonRecordEvents_.get()));
    if (copy) {
      // Needs a recording owned by a shared_ptr, as recordService makes it; otherwise
      // shared_from_this throws.
      py::object service = py::cast(recording.shared_from_this());
      for (auto fn : copy) {
        python::callLogged("record event callback", [&] { fn(service, event); });
      }
    } else {
      PyErr_Clear();
    }
  }
  if (event == recordable::evStart || event == recordable::evEnd) recordingsChanged("recordings changed");
}

// ---- this start of the box ------------------------------------------------------------------

namespace {
// The first line of a front-panel file as a number.
std::optional<long long> frontPanelNumber(const char* path) {
  auto text = readFile(boxPath(path), 4096);
  if (!text) return std::nullopt;
  auto words = text::split(*text, 1);
  if (words.empty()) return std::nullopt;
  auto n = text::tryParseInt(words.front());
  if (!n) log::once(log::Level::Warning, path, "{}: not a number: {}", path, log::quote(words.front()));
  return n;
}
}  // namespace

std::time_t Navigation::wakeupTime() {
  if (!wakeupTime_) {
    auto n = frontPanelNumber("/proc/stb/fp/wakeup_time");
    // A missing file, an unreadable number, zero and negatives all become -1. That is remembered
    // too, so the file is not tried again until reset().
    wakeupTime_ = n && *n > 0 ? static_cast<std::time_t>(*n) : -1;
  }
  return *wakeupTime_;
}

bool Navigation::wasTimerWakeup() {
  if (!timerWakeup_) {
    auto n = frontPanelNumber("/proc/stb/fp/was_timer_wakeup");
    timerWakeup_ = n && *n != 0;
  }
  return *timerWakeup_;
}

// Sends no events itself and leaves C++ listeners connected. The Python lists are let go, so
// callables in a list fetched earlier are no longer called; the next request makes a new list.
void Navigation::reset() {
  nowTimer_.stop();
  nowEvent_.reset();
  service_.reset();
  playing_ = eServiceReference();
  playingOrGroup_ = eServiceReference();
  for (auto& r : recordings_) r.reset();
  recordings_.clear();
  lookup_ = nullptr;
  wakeupTime_.reset();
  timerWakeup_.reset();
  pythonEvents_.reset();
  pythonRecordEvents_.reset();
}

}  // namespace e2
