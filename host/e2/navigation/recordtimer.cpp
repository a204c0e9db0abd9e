#include "e2/navigation/recordtimer.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/fileerror.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/base/notice.hpp"
#include "e2/config/config.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/playable.hpp"
#include "e2/navigation/recordtimer_file.hpp"
#include "e2/navigation/recordtimer_merge.hpp"
#include "e2/navigation/timerchecks.hpp"
#include "e2/service/database.hpp"
#include "e2/text/time.hpp"

namespace e2 {

namespace {

// Codes of the lines a timer's own log gets from the box.
enum LogCode { kLogPrepared = 10, kLogRecording = 11, kLogZap = 12, kLogEnded = 13, kLogMissed = 14, kLogRemoved = 15 };

constexpr const char* kDefaultRecordingFolder = "/media/hdd/movie/";

std::string describe(const RecordTimerEntry& e) {
  return fmt::format("{} on {} ({}..{})", log::quote(e.name), log::quote(e.serviceRef.toString()), e.begin, e.end);
}

// Which transponder a recording takes a tuner for: the service database's transponder when it
// knows the service, else the transponder the reference names (namespace, stream id, network id).
std::string transponderKey(const eServiceReference& ref) {
  if (auto t = ServiceDatabase::instance().transponder(ref)) {
    return fmt::format("t{}:{}:{}:{}", static_cast<int>(t->kind), t->orbitalPosition, t->frequency, t->polarization);
  }
  return fmt::format("r{:x}:{:x}:{:x}", ref.getUnsignedData(eServiceReference::dNamespace),
                     ref.getUnsignedData(eServiceReference::dTsid), ref.getUnsignedData(eServiceReference::dOnid));
}

// The recording's file path (without extension): folder, local begin, channel and name.
std::string recordingFilename(const RecordTimerEntry& e) {
  std::string folder = e.dirname && !e.dirname->empty() ? *e.dirname : kDefaultRecordingFolder;
  if (folder.back() != '/') folder += '/';
  std::string stamp;
  try {
    stamp = text::strftime("%Y%m%d %H%M", text::localtime(e.begin));
  } catch (const std::exception&) {
    stamp = std::to_string(e.begin);
  }
  std::string base = stamp + " - " + ServiceDatabase::instance().name(e.serviceRef) + " - " + e.name;
  for (char& c : base) {
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return folder + base;
}

template <typename List>
bool contains(const List& list, const RecordTimerEntry* entry) {
  return std::any_of(list.begin(), list.end(), [entry](const auto& p) { return p.get() == entry; });
}

// Python's weekday (Monday 0) of a local time.
int weekday(const std::tm& t) { return (t.tm_wday + 6) % 7; }

}  // namespace

void TimerEntry::log(int code, std::string text) {
  logEntries.push_back({clock().seconds(), code, std::move(text)});
  if (logEntries.size() > kMaxLogEntries) logEntries.erase(logEntries.begin());
}

RecordTimerEntry::RecordTimerEntry(eServiceReference service, std::time_t begin, std::time_t end, std::string name,
                                   std::string description, std::optional<long long> eit)
    : TimerEntry(begin, end),
      serviceRef(std::move(service)),
      name(std::move(name)),
      description(std::move(description)),
      eit(eit),
      eventBegin(begin),
      eventEnd(end) {}

bool RecordTimerEntry::setAutoincreaseEnd(const RecordTimerEntry* other) {
  if (!autoincrease) return false;
  const std::time_t newEnd = other && other != this ? other->begin - 30 : begin + autoincreasetime;
  if (newEnd <= begin || newEnd <= clock().seconds() || newEnd == end) return false;
  end = newEnd;
  eventEnd = end - marginAfter;
  return true;
}

bool RecordTimerEntry::needsTuner() const {
  return !justplay && serviceRef.type == eServiceReference::idDVB && serviceRef.getPath().empty();
}

void RecordTimerEntry::setMargins(int before, int after) {
  marginBefore = before;
  marginAfter = after;
  begin = eventBegin - before;
  end = eventEnd + after;
}

RecordTimer& RecordTimer::instance() {
  static RecordTimer timer;
  return timer;
}

// The main loop outlives the timers' own eTimer.
RecordTimer::RecordTimer() { MainLoop::instance(); }
RecordTimer::~RecordTimer() = default;

bool RecordTimer::holds(const RecordTimerEntry* entry) const {
  return contains(timerList_, entry) || contains(processed_, entry);
}

void RecordTimer::insertSorted(const RecordTimerEntryPtr& entry) {
  auto at = std::upper_bound(timerList_.begin(), timerList_.end(), entry,
                             [](const RecordTimerEntryPtr& a, const RecordTimerEntryPtr& b) { return a->begin < b->begin; });
  timerList_.insert(at, entry);
}

bool RecordTimer::takeOut(const RecordTimerEntryPtr& entry) {
  bool found = false;
  for (auto* list : {&timerList_, &processed_}) {
    auto it = std::find(list->begin(), list->end(), entry);
    if (it != list->end()) {
      list->erase(it);
      found = true;
    }
  }
  return found;
}

std::optional<std::vector<RecordTimerEntryPtr>> RecordTimer::record(const RecordTimerEntryPtr& entry, bool ignoreConflicts,
                                                                    bool save) {
  if (!entry) return std::vector<RecordTimerEntryPtr>{};
  if (entry->end < entry->begin) {
    log::warning("the timer {} ends before it begins: not added", describe(*entry));
    return std::vector<RecordTimerEntryPtr>{entry};
  }
  if (entry->begin < 0 || entry->end > kTimersLatestTime) {
    log::warning("the timer {} lies outside the times a box keeps: not added", describe(*entry));
    return std::vector<RecordTimerEntryPtr>{entry};
  }
  if (holds(entry.get())) return std::nullopt;
  if (timerList_.size() + processed_.size() >= kMaxTimers) {
    log::warning("the box holds {} timers already: {} is not added", kMaxTimers, describe(*entry));
    return std::vector<RecordTimerEntryPtr>{entry};
  }
  if (!ignoreConflicts && entry->conflictDetection) {
    auto found = conflicts(*entry);
    if (!found.empty()) {
      log::info("the timer {} conflicts with {} other timer(s): not added", describe(*entry), found.size());
      found.insert(found.begin(), entry);
      return found;
    }
  }
  if (entry->state == TimerEntry::StateEnded) {
    processed_.push_back(entry);
  } else {
    insertSorted(entry);
  }
  log::info("timer added: {}{}", describe(*entry), entry->justplay ? " (zap)" : "");
  if (save) this->save();
  arm();
  return std::nullopt;
}

std::vector<RecordTimerEntryPtr> RecordTimer::conflicts(const RecordTimerEntry& entry) const {
  if (!entry.needsTuner() || entry.disabled || entry.end <= entry.begin) return {};
  std::vector<RecordTimerEntryPtr> others;
  for (const auto& t : timerList_) {
    if (t.get() != &entry && t->needsTuner() && !t->disabled && t->state != TimerEntry::StateEnded &&
        t->begin < entry.end && entry.begin < t->end) {
      others.push_back(t);
    }
  }
  if (others.empty()) return {};
  const std::size_t tuners = ServiceDatabase::instance().tuners().size();
  const std::string own = transponderKey(entry.serviceRef);
  std::vector<std::string> keys;
  keys.reserve(others.size());
  for (const auto& o : others) keys.push_back(transponderKey(o->serviceRef));
  // The tuners in use change only where a timer begins: look at the new one's begin and at each
  // begin of another timer within it.
  std::vector<std::time_t> moments{entry.begin};
  for (const auto& o : others) {
    if (o->begin > entry.begin && o->begin < entry.end) moments.push_back(o->begin);
  }
  std::vector<bool> conflicting(others.size(), false);
  for (std::time_t at : moments) {
    std::set<std::string> inUse{own};
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < others.size(); ++i) {
      if (others[i]->begin <= at && at < others[i]->end) {
        inUse.insert(keys[i]);
        active.push_back(i);
      }
    }
    if (inUse.size() > tuners) {
      for (std::size_t i : active) conflicting[i] = true;
    }
  }
  std::vector<RecordTimerEntryPtr> found;
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (conflicting[i]) found.push_back(others[i]);
  }
  return found;
}

void takeMargins(RecordTimerEntry& entry, int before, int after) {
  const std::time_t span = std::max<std::time_t>(entry.end - entry.begin, 0);
  const std::time_t b = std::clamp<std::time_t>(before, 0, span);
  const std::time_t a = std::clamp<std::time_t>(after, 0, span - b);
  entry.marginBefore = static_cast<int>(b);
  entry.marginAfter = static_cast<int>(a);
  entry.eventBegin = entry.begin + b;
  entry.eventEnd = entry.end - a;
}

std::vector<RecordTimerEntryPtr> conflictingTimers(const RecordTimer& timers) {
  const std::size_t tuners = ServiceDatabase::instance().tuners().size();
  // One sweep in begin order: the tuners in use change only where a timer begins; at each begin
  // the timers running then and their transponders are counted.
  struct Running {
    const RecordTimerEntry* entry;
    std::string key;
  };
  std::vector<Running> running;
  std::map<std::string, std::size_t> inUse;  // transponder -> timers running on it
  std::set<const RecordTimerEntry*> flagged;
  for (const auto& t : timers.timerList()) {
    if (!t->needsTuner() || t->disabled || t->state == TimerEntry::StateEnded || t->end <= t->begin) continue;
    std::erase_if(running, [&](const Running& r) {
      if (r.entry->end > t->begin) return false;
      if (--inUse[r.key] == 0) inUse.erase(r.key);
      return true;
    });
    running.push_back({t.get(), transponderKey(t->serviceRef)});
    ++inUse[running.back().key];
    if (inUse.size() > tuners) {
      for (const auto& r : running) flagged.insert(r.entry);
    }
  }
  std::vector<RecordTimerEntryPtr> found;
  for (const auto& t : timers.timerList()) {
    if (flagged.count(t.get())) found.push_back(t);
  }
  return found;
}

void RecordTimer::removeEntry(const RecordTimerEntryPtr& timer) {
  // Held here: the caller's pointer may be the one in the list it is taken out of.
  const RecordTimerEntryPtr entry = timer;
  if (!entry || !takeOut(entry)) return;
  const bool wasRunning = entry->state == TimerEntry::StateRunning;
  log::info("timer removed: {}", describe(*entry));
  noteRemoved(*entry);
  entry->pythonObject.reset();
  if (wasRunning) {
    entry->state = TimerEntry::StateEnded;
    entry->log(kLogRemoved, "removed while running");
    changed(entry);
    takeAfterEvent(*entry);
  } else {
    save();
  }
  arm();
}

void RecordTimer::timeChanged(const RecordTimerEntryPtr& entry) {
  if (!entry) return;
  const std::time_t now = clock().seconds();
  auto processed = std::find(processed_.begin(), processed_.end(), entry);
  if (processed != processed_.end()) {
    // An ended timer moved into the future comes back.
    if (entry->end <= now && !entry->repeated) {
      save();
      return;
    }
    processed_.erase(processed);
    entry->resetState();
    insertSorted(entry);
  } else {
    auto it = std::find(timerList_.begin(), timerList_.end(), entry);
    if (it == timerList_.end()) return;
    timerList_.erase(it);
    if (entry->state == TimerEntry::StatePrepared && entry->begin - kPrepareSeconds > now) entry->resetState();
    insertSorted(entry);
  }
  save();
  arm();
}

void RecordTimer::cleanup() {
  for (auto& e : processed_) {
    noteRemoved(*e);
    e->pythonObject.reset();
  }
  processed_.clear();
  save();
}

std::vector<TimerMatch> RecordTimer::isInTimer(long long eventId, std::time_t begin, long duration,
                                               const eServiceReference& service) const {
  std::vector<TimerMatch> matches;
  const std::string wanted = service.toCompareString();
  const std::time_t end = begin + duration;
  for (const auto& t : timerList_) {
    if (t->disabled || t->serviceRef.toCompareString() != wanted) continue;
    const int offset = t->justplay ? TimerMatch::ZapOffset : t->alwaysZap ? TimerMatch::ZapRecordOffset : 0;
    // A zap timer without an end shows for a minute.
    const std::time_t length = std::max<std::time_t>(t->end - t->begin, t->justplay && t->end - t->begin <= 1 ? 60 : 0);
    // The timer's spans to look at: its own, and for a repeating timer the same time of day on
    // the event's day and the day before (a timer over midnight).
    std::vector<std::time_t> begins{t->begin};
    if (t->repeated) {
      try {
        const std::tm of = text::localtime(t->begin);
        for (int back : {0, 1}) {
          std::tm day = text::localtime(begin);
          day.tm_mday -= back;
          day.tm_hour = of.tm_hour;
          day.tm_min = of.tm_min;
          day.tm_sec = of.tm_sec;
          day.tm_isdst = -1;
          const std::time_t b = std::mktime(&day);
          if (b != -1 && b != t->begin && (t->repeated & (1 << weekday(day)))) begins.push_back(b);
        }
      } catch (const std::exception&) {
      }
    }
    for (std::time_t tb : begins) {
      const std::time_t te = tb + length;
      int type = 0;
      if (t->eit && *t->eit == eventId && tb == t->begin) {
        type = TimerMatch::Whole;
      } else if (tb <= begin && te >= end) {
        type = TimerMatch::Whole;
      } else if (tb > begin && tb < end && te >= end) {
        type = TimerMatch::LastPart;
      } else if (tb <= begin && te > begin && te < end) {
        type = TimerMatch::FirstPart;
      } else if (tb > begin && te < end) {
        type = TimerMatch::Inside;
      }
      if (type == 0) continue;
      matches.push_back({tb, te, type + offset, t.get()});
      break;
    }
  }
  return matches;
}

std::vector<const RecordTimerEntry*> RecordTimer::recordings() const {
  std::vector<const RecordTimerEntry*> running;
  for (const auto& t : timerList_) {
    if (t->state == TimerEntry::StateRunning && !t->justplay) running.push_back(t.get());
  }
  return running;
}

std::time_t RecordTimer::nextBegin(bool zap) const {
  std::time_t next = -1;
  for (const auto& t : timerList_) {
    if (t->disabled || t->justplay != zap || t->state > TimerEntry::StatePrepared) continue;
    if (next < 0 || t->begin < next) next = t->begin;
  }
  return next;
}

std::time_t RecordTimer::nextRecordingTime() const { return nextBegin(false); }
std::time_t RecordTimer::nextZapTime() const { return nextBegin(true); }

// --- the states -------------------------------------------------------------------------------

std::optional<std::time_t> RecordTimer::nextActivation(const RecordTimerEntry& e) const {
  if (e.disabled) {
    // A disabled timer does nothing; a single one leaves the list once its time has passed.
    if (e.state == TimerEntry::StateWaiting) {
      if (e.repeated) return std::nullopt;
      return e.end;
    }
    return clock().seconds();
  }
  switch (e.state) {
    case TimerEntry::StateWaiting: return e.begin - kPrepareSeconds;
    case TimerEntry::StatePrepared: return e.begin;
    case TimerEntry::StateRunning: return e.end;
    default: return std::nullopt;
  }
}

void RecordTimer::arm() {
  if (!timer_) {
    timer_ = std::make_unique<eTimer>();
    timer_->callback().append([this] { process(); });
  }
  std::optional<std::time_t> next;
  for (const auto& t : timerList_) {
    auto at = nextActivation(*t);
    if (at && (!next || *at < *next)) next = at;
  }
  if (!next) {
    timer_->stop();
    return;
  }
  const std::int64_t waitMs = (static_cast<std::int64_t>(*next) * 1000000 - clock().wallMicros() + 999) / 1000;
  timer_->start(static_cast<long>(std::clamp<std::int64_t>(waitMs, 0, kLongestWaitMs)), true);
}

void RecordTimer::process() {
  const std::time_t now = clock().seconds();
  // One state at a time, each a change the listeners see, until no timer is due. A timer moves
  // at most four states in one pass; listeners may add or remove timers meanwhile.
  for (int pass = 0; pass < 5; ++pass) {
    bool moved = false;
    const auto due = timerList_;
    for (const auto& e : due) {
      if (!contains(timerList_, e.get())) continue;
      auto at = nextActivation(*e);
      if (!at || *at > now) continue;
      step(e, now);
      moved = true;
    }
    if (!moved) break;
  }
  arm();
}

void RecordTimer::step(const RecordTimerEntryPtr& e, std::time_t now) {
  if (e->disabled) {
    if (e->state == TimerEntry::StateRunning) {
      finish(e, false);
    } else if (!e->repeated) {
      e->state = TimerEntry::StateEnded;
      takeOut(e);
      processed_.push_back(e);
      changed(e);
    } else {
      e->resetState();
      changed(e);
    }
    return;
  }
  switch (e->state) {
    case TimerEntry::StateWaiting:
      if (now >= e->end && !(now == e->end && e->end == e->begin)) {
        // The box was off, or the clock jumped: the timer's time is over before it ran.
        log::info("the timer {} missed its time", describe(*e));
        e->log(kLogMissed, "missed its time");
        finish(e, false);
        return;
      }
      if (!e->justplay) e->filename = recordingFilename(*e);
      e->state = TimerEntry::StatePrepared;
      e->log(kLogPrepared, "prepared");
      changed(e);
      return;
    case TimerEntry::StatePrepared:
      start(*e);
      changed(e);
      return;
    case TimerEntry::StateRunning:
      finish(e, true);
      return;
    default: return;
  }
}

void RecordTimer::start(RecordTimerEntry& e) {
  e.state = TimerEntry::StateRunning;
  if (e.justplay || e.alwaysZap) {
    if (!Navigation::instance().playService(e.serviceRef)) {
      log::warning("the timer {} cannot play its service", describe(e));
    }
  }
  if (e.justplay) {
    e.log(kLogZap, "zapped to the service");
    log::info("zap timer: {}", describe(e));
    return;
  }
  e.log(kLogRecording, "recording to " + e.filename);
  log::info("recording starts: {} into {}", describe(e), log::quote(e.filename));
  e.recording = Navigation::instance().recordService(e.serviceRef);
  if (e.recording) {
    e.recording->prepare(e.filename + ".ts");
    e.recording->start();
  }
}

void RecordTimer::stopRecording(RecordTimerEntry& e) {
  if (!e.recording) return;
  auto recording = std::move(e.recording);
  e.recording.reset();
  Navigation::instance().stopRecordService(recording);
}

void RecordTimer::finish(const RecordTimerEntryPtr& e, bool takeAfterEvent) {
  const bool ran = e->state == TimerEntry::StateRunning;
  if (ran) {
    e->log(kLogEnded, e->justplay ? "ended" : "recording ended");
    log::info("{}: {}", e->justplay ? "zap timer ended" : "recording ends", describe(*e));
  }
  e->state = TimerEntry::StateEnded;
  // Stopped once the timer has ended, so that whoever the recording's end tells reads the
  // timer as ended.
  stopRecording(*e);
  if (e->repeated && !e->disabled) {
    changed(e);  // listeners see it end; one of them may remove it
    if (!holds(e.get())) return;
    takeOut(e);
    if (moveToNextRepetition(*e, clock().seconds())) {
      e->resetState();
      insertSorted(e);
      changed(e);
    } else {
      processed_.push_back(e);
      save();
    }
  } else {
    takeOut(e);
    processed_.push_back(e);
    changed(e);
  }
  if (ran && takeAfterEvent) this->takeAfterEvent(*e);
}

bool RecordTimer::moveToNextRepetition(RecordTimerEntry& e, std::time_t now) {
  // The same local time of day on the next day of the week it repeats on, whose end lies ahead.
  try {
    const std::tm of = text::localtime(e.begin);
    const std::time_t from = std::max(e.begin, now - 2 * 24 * 3600);
    const std::time_t length = e.end - e.begin;
    for (int day = 0; day <= 9; ++day) {
      std::tm t = text::localtime(from);
      t.tm_mday += day;
      t.tm_hour = of.tm_hour;
      t.tm_min = of.tm_min;
      t.tm_sec = of.tm_sec;
      t.tm_isdst = -1;
      const std::time_t b = std::mktime(&t);
      if (b == -1 || b <= e.begin || b + length <= now || !(e.repeated & (1 << weekday(t)))) continue;
      const std::time_t shift = b - e.begin;
      e.begin += shift;
      e.end += shift;
      e.eventBegin += shift;
      e.eventEnd += shift;
      return true;
    }
  } catch (const std::exception&) {
  }
  log::warning("the repeating timer {} finds no next day", describe(e));
  return false;
}

void RecordTimer::takeAfterEvent(const RecordTimerEntry& e) {
  if (e.afterEvent != AfterEvent::Standby && e.afterEvent != AfterEvent::DeepStandby) return;
  if (e.afterEvent == AfterEvent::DeepStandby && stillRecording()) {
    log::info("the timer {} asks for deep standby, but a recording runs: the box stays on", describe(e));
    return;
  }
  if (!afterEventHook_) {
    log::info("the timer {} asks for {}, which this box cannot do now", describe(e), afterEventText(e.afterEvent));
    return;
  }
  try {
    afterEventHook_(e.afterEvent, e);
  } catch (const std::exception& ex) {
    log::error("the after-event action of the timer {} failed: {}", describe(e), log::quote(ex.what(), log::kQuoteMessageMax));
  }
}

void RecordTimer::changed(const RecordTimerEntryPtr& e) {
  save();
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) {
    try {
      listener(e);
    } catch (const std::exception& ex) {
      log::error("a record timer's state listener failed: {}", log::quote(ex.what(), log::kQuoteMessageMax));
    }
  }
}

int RecordTimer::addStateListener(StateListener listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void RecordTimer::removeStateListener(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// --- the file ---------------------------------------------------------------------------------

std::filesystem::path RecordTimer::file() { return boxPath("/etc/enigma2/timers.xml"); }

namespace {
// Names the loaded timers that cannot all record.
void warnConflicts(const RecordTimer& timers) {
  const auto found = conflictingTimers(timers);
  if (found.empty()) return;
  constexpr std::size_t kNamed = 4;
  std::string names;
  for (std::size_t i = 0; i < found.size() && i < kNamed; ++i) {
    names += (i ? ", " : "") + describe(*found[i]);
  }
  if (found.size() > kNamed) names += fmt::format(" and {} more", found.size() - kNamed);
  log::warning("timer conflict in {}: {} timers record more transponders at once than the box has tuners ({}), "
               "so not all of them can record: {}",
               log::quotePath(RecordTimer::file()), found.size(), ServiceDatabase::instance().tuners().size(), names);
}

// Why a timers file past a bound on what the box reads is left as it is, for the user: the file
// and the bound it passed.
NoticeReason pastBoundReason(const std::filesystem::path& path, const std::string& bound) {
  return {"%s: the file passes a bound of what the box reads (%s), and is left as it is.", {path.native(), bound}};
}
}  // namespace

void RecordTimer::load() {
  reset();
  const auto path = file();
  std::string why;
  auto data = readFile(path, why, seen_, kTimersFileMax);
  if (!data) {
    // A link the owner placed that leads nowhere (a disk not mounted) is a missing file.
    if (!fileIsMissing(path)) {
      // The read's reason is a message id of its own where the catalogue has it ("a folder, not a
      // file", the system's error), shown as it is where not; past the bound on what the box
      // reads, the bound is said.
      holdFile(readRefusedAsTooLarge(why)
                   ? pastBoundReason(path, why)
                   : NoticeReason{"%s could not be read (%s), and is left as it is.", {path.native(), why}, 0b10});
      log::error("{} cannot be read ({}): no timers are loaded, and the file is left as it is", log::quotePath(path), why);
    }
    return;
  }
  std::string error;
  bool pastBound = false;
  auto timers = parseTimers(*data, log::quotePath(path), &error, &pastBound);
  if (!timers && pastBound) {
    // Past what the box reads of one file: no damage, and nothing of it is written over.
    holdFile(pastBoundReason(path, error));
    log::error("{} is more than the box reads of a timers file ({}): no timers are loaded, and the file is left as "
               "it is (changes to the timers are not saved in this run)",
               log::quotePath(path), error);
    return;
  }
  if (!timers) {
    // Damaged: its text is kept beside it (beside the file a link leads to) before the box writes
    // its own.
    try {
      const auto kept = keepAside(path, kOldSuffix, *data);
      log::error("{} is damaged ({}): no timers are loaded; its text is kept in {}", log::quotePath(path), error,
                 log::quotePath(kept));
    } catch (const std::exception& e) {
      holdFile(reasonOf(e));
      log::error("{} is damaged ({}) and cannot be kept aside ({}): no timers are loaded, and the file is left as it is",
                 log::quotePath(path), error, e.what());
    }
    return;
  }
  if (timers->over > 0) {
    holdFile({"The timers file holds more timers than the box keeps."});
    log::error("{} holds more than {} timers: the first {} are loaded, {} are not, and the file is left as it is "
               "(changes to the timers are not saved in this run)",
               log::quotePath(path), kMaxTimers, kMaxTimers, timers->over);
  }
  if (!timers->unwritable.empty()) {
    holdFile({"The timers file holds a name the box cannot write back."});
    log::error("{} holds the name {}, which cannot be written so that it reads back (the file's encoding takes it, "
               "UTF-8 does not): its timers are loaded, and the file is left as it is (changes to the timers are not "
               "saved in this run)",
               log::quotePath(path), log::quote(timers->unwritable));
  }
  kept_ = std::move(timers->kept);
  // The text read is the base of a read-in: kept whole, parsed again only when one happens.
  const unsigned number = newBase(std::make_shared<const std::string>(std::move(*data)));
  firstText_ = lastText_;
  for (const auto& e : timers->timers) e->inFile.text = number;
  placeRead(std::move(timers->timers));
  log::info("{} timers to come and {} ended ones loaded from {}{}", timerList_.size(), processed_.size(),
            log::quotePath(path),
            kept_.empty() ? std::string() : fmt::format("; {} entries it cannot use are kept in it as they are", kept_.size()));
  warnConflicts(*this);
  arm();
}

bool RecordTimer::save() {
  if (keepFile_) {
    log::once(log::Level::Warning, "timers-kept", "the timers are not written: {} is left as it was found",
              log::quotePath(file()));
    tellNotSaved(keepReason_);
    return false;
  }
  const auto path = file();
  // Nothing was there when the box read it, and it has nothing to write: whatever is there now
  // (a disk mounted since) is left as it is.
  if (!hasAnythingToWrite() && (seen_.kind == FileSeen::Kind::Nothing || fileIsMissing(path))) return true;
  if (!fileStillAsSeen(path, seen_)) {
    NoticeReason whyNot;
    if (!readInFileFound(path, whyNot)) {
      tellNotSaved(whyNot);
      return false;
    }
  }
  std::vector<const RecordTimerEntry*> entries;
  for (const auto* list : {&timerList_, &processed_}) {
    for (const auto& e : *list) {
      if (!e->dontSave) entries.push_back(e.get());
    }
  }
  try {
    auto text = std::make_shared<std::string>(timersXml(entries, kept_));
    writeFileIfChanged(path, *text, 0644, &seen_);
    saveError_.reset();
    // What the file holds now is the base of a read-in; each timer stands on its element.
    const unsigned number = newBase(std::move(text));
    std::uint32_t element = 0;
    for (const auto* list : {&timerList_, &processed_}) {
      for (const auto& e : *list) {
        if (!e->dontSave) e->inFile = {number, element++};
      }
    }
    return true;
  } catch (const std::exception& e) {
    const auto why = reasonOf(e);
    if (saveError_ != why) log::error("cannot write the timers to {}: {}", log::quotePath(path), e.what());
    tellNotSaved(why);
    return false;
  }
}

unsigned RecordTimer::newBase(std::shared_ptr<const std::string> text) {
  lastText_ = std::move(text);
  if (++lastNumber_ == 0) ++lastNumber_;
  return lastNumber_;
}

std::vector<RecordTimerEntryPtr> RecordTimer::timersOf(const std::shared_ptr<const std::string>& text) {
  if (!text) return {};
  auto timers = parseTimers(*text, log::quotePath(file()), nullptr, nullptr, true);
  return timers ? std::move(timers->timers) : std::vector<RecordTimerEntryPtr>{};
}

void RecordTimer::noteRemoved(const RecordTimerEntry& e) { removed_.insert(timerIdentity(e)); }

bool RecordTimer::hasAnythingToWrite() const {
  const auto saved = [](const RecordTimerEntryPtr& e) { return !e->dontSave; };
  return !kept_.empty() || std::any_of(timerList_.begin(), timerList_.end(), saved) ||
         std::any_of(processed_.begin(), processed_.end(), saved);
}

void RecordTimer::holdFile(NoticeReason why) {
  keepFile_ = true;
  keepReason_ = std::move(why);
}

void RecordTimer::tellNotSaved(const NoticeReason& why) {
  // Said once for each reason (a save follows every change of a timer), until the timers are
  // written again; the log has said it.
  if (saveError_ == why) return;
  saveError_ = why;
  tellUserTranslated("timers not saved", {{"The timers cannot be saved:"}, why.line()});
}

void RecordTimer::placeRead(std::vector<RecordTimerEntryPtr> timers) {
  const std::time_t now = clock().seconds();
  for (auto& e : timers) {
    if (!e->repeated && e->end < now) {
      e->state = TimerEntry::StateEnded;
      processed_.push_back(std::move(e));
    } else {
      timerList_.push_back(std::move(e));
    }
  }
  // By begin, the file's order kept among equal ones (as insertSorted would place them).
  std::stable_sort(timerList_.begin(), timerList_.end(),
                   [](const RecordTimerEntryPtr& a, const RecordTimerEntryPtr& b) { return a->begin < b->begin; });
}

bool RecordTimer::readInFileFound(const std::filesystem::path& path, NoticeReason& whyNot) {
  std::string why;
  FileSeen found;
  auto data = readFile(path, why, found, kTimersFileMax);
  // The file found is left as it is, and the timers not saved in this run.
  const auto hold = [&](NoticeReason reason, const std::string& what) {
    holdFile(std::move(reason));
    whyNot = keepReason_;
    log::error("{} changed since the box read it and {}: it is left as it is (changes to the timers are not saved in "
               "this run)",
               log::quotePath(path), what);
    return false;
  };
  const auto pastBound = [&](const std::string& bound) {
    return hold(pastBoundReason(path, bound), fmt::format("is more than the box reads of a timers file ({})", bound));
  };
  if (!data) {
    if (readRefusedAsTooLarge(why)) return pastBound(why);
    return true;  // gone (nothing is lost), or no file the save may replace: the save says so
  }
  std::string error;
  bool overBound = false;
  auto timers = parseTimers(*data, log::quotePath(path), &error, &overBound);
  if (!timers && overBound) return pastBound(error);
  // A damaged one is the save's to keep aside, as one it cannot read.
  if (!timers) return true;
  if (timers->over > 0) {
    return hold({"The timers file holds more timers than the box keeps."},
                fmt::format("holds more than {} timers", kMaxTimers));
  }
  if (!timers->unwritable.empty()) {
    return hold({"The timers file holds a name the box cannot write back."},
                fmt::format("holds the name {}, which cannot be written so that it reads back",
                            log::quote(timers->unwritable)));
  }
  std::vector<RecordTimerEntryPtr> box;
  box.reserve(timerList_.size() + processed_.size());
  box.insert(box.end(), timerList_.begin(), timerList_.end());
  box.insert(box.end(), processed_.begin(), processed_.end());
  // Another program's edit of the file the box read or wrote last, or a file from elsewhere.
  const bool later = mayBeLaterVersion(seen_, found);
  TimersReadIn in;
  if (later) {
    in = mergeLaterVersion(box, lastText_ ? lastNumber_ : 0, timersOf(lastText_), timers->timers);
  } else {
    std::set<std::string> known = removed_;
    for (const auto* text : {&firstText_, &lastText_}) {
      for (const auto& t : timersOf(*text)) known.insert(timerIdentity(*t));
    }
    in = mergeFromElsewhere(box, known, timers->timers);
  }
  if (box.size() - in.removed.size() + in.added.size() > kMaxTimers) {
    return hold({"The timers file holds more timers than the box keeps."},
                fmt::format("with the box's timers holds more than {}", kMaxTimers));
  }
  // Both changed a timer, each its own way: the box's change stands, and the file found is kept
  // aside first, so that nothing of it is lost.
  std::filesystem::path keptAs;
  if (in.bothChanged > 0) {
    try {
      keptAs = keepAside(path, kFoundSuffix, *data);
    } catch (const std::exception& e) {
      log::error("{} changed since the box read it, and it and the box changed {} timers each its own way; it cannot "
                 "be kept aside ({}): the timers are not saved now",
                 log::quotePath(path), in.bothChanged, e.what());
      whyNot = reasonOf(e);
      return false;
    }
  }
  for (const auto& e : in.removed) {
    log::info("timer removed in {}: {}", log::quotePath(path), describe(*e));
    if (e->state == TimerEntry::StateRunning) {
      stopRecording(*e);
      e->state = TimerEntry::StateEnded;
    }
    takeOut(e);
    e->pythonObject.reset();
  }
  std::vector<RecordTimerEntryPtr> toPlace;
  for (const auto& [e, from] : in.edited) {
    takeFileFields(*e, *from);
    takeOut(e);
    if (e->state == TimerEntry::StateRunning) {
      insertSorted(e);  // it records on, to its end as the file has it
    } else {
      e->resetState();
      toPlace.push_back(e);
    }
  }
  // What the file found keeps as read: a later version's stands (the box changes none of it);
  // of a file from elsewhere, after it what the box kept of the file it read.
  TimersKept kept = std::move(timers->kept);
  if (!later) {
    for (auto& element : kept_.elements) {
      if (std::find(kept.elements.begin(), kept.elements.end(), element) == kept.elements.end()) {
        kept.elements.push_back(std::move(element));
      }
    }
  }
  kept_ = std::move(kept);
  // The file found is the base of the next read-in (until a save writes another).
  const unsigned number = newBase(std::make_shared<const std::string>(std::move(*data)));
  for (const auto& [e, element] : in.standOn) e->inFile = {number, element};
  for (const auto& e : in.added) e->inFile.text = number;
  toPlace.insert(toPlace.end(), in.added.begin(), in.added.end());
  placeRead(std::move(toPlace));
  if (later) {
    log::warning("{} changed since the box read or wrote it (another program's edit): read in, {} of its timers "
                 "edited, {} removed and {} added, with the box's changes since{}",
                 log::quotePath(path), in.edited.size(), in.removed.size(), in.added.size(),
                 in.bothChanged == 0
                     ? std::string()
                     : fmt::format("; {} timers both changed, each its own way, keep the box's change, and the file "
                                   "found is kept as {}",
                                   in.bothChanged, log::quotePath(keptAs)));
  } else {
    log::warning("{} is not a version of the file the box read or wrote (it {}): its {} timers the box did not know "
                 "are scheduled, with the box's own",
                 log::quotePath(path),
                 seen_.kind == FileSeen::Kind::File ? "is on another file system" : "appeared where the box found none",
                 in.added.size());
  }
  seen_ = found;
  tellReadIn("timers read in " + path.native(),
             {"A timers file from elsewhere is in its place (a disk mounted since, or a file where the box "
              "found none):",
              "The timers file was changed by another program while the box was using it:"},
             path.native(), !later, keptAs.native());
  warnConflicts(*this);
  arm();
  return true;
}

void RecordTimer::releasePython() {
  for (const auto* list : {&timerList_, &processed_}) {
    for (const auto& e : *list) e->pythonObject.reset();
  }
}

void RecordTimer::reset() {
  for (const auto& e : timerList_) stopRecording(*e);
  releasePython();
  timerList_.clear();
  processed_.clear();
  kept_.clear();
  keepFile_ = false;
  keepReason_ = {};
  lastText_.reset();
  firstText_.reset();
  removed_.clear();
  seen_ = FileSeen{};
  saveError_.reset();
  if (timer_) timer_->stop();
}

// --- settings ---------------------------------------------------------------------------------

void defineRecordingSettings() {
  auto& root = config();
  auto& recording =
      root.contains("recording") ? root.at<ConfigSubsection>("recording") : root.emplace<ConfigSubsection>("recording");
  if (!recording.contains("margin_before")) recording.emplace<ConfigInteger>("margin_before", 3, ConfigInteger::Limits{0, 120});
  if (!recording.contains("margin_after")) recording.emplace<ConfigInteger>("margin_after", 5, ConfigInteger::Limits{0, 120});
}

namespace {
int marginSeconds(std::string_view path) {
  auto* setting = dynamic_cast<ConfigInteger*>(configFind(path));
  return setting ? static_cast<int>(setting->value()) * 60 : 0;
}
}  // namespace

int recordingMarginBefore() { return marginSeconds("config.recording.margin_before"); }
int recordingMarginAfter() { return marginSeconds("config.recording.margin_after"); }

}  // namespace e2
