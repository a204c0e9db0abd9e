#pragma once
// The record timers of /etc/enigma2/timers.xml: recordings and zaps at set times.
//
// RecordTimer keeps the box's timers in two lists, as the framework does: `timer_list`, the
// timers still to come or running (ordered by begin), and `processed_timers`, the ones that have
// ended (they stay in the file until cleanup()). A timer's state moves on with the host's clock:
// waiting, prepared (kPrepareSeconds before its begin), running (at its begin: a recording is
// kept in recordings() and records through the navigation, Navigation::recordService; a zap
// timer plays its service), ended (at its end, when its after-event action is taken). Every
// change is written to the file at once (atomically).
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2/base/files.hpp"
#include "e2/base/notice.hpp"
#include "e2/python/ref.hpp"
#include "e2/service/reference.hpp"

namespace e2 {

class eTimer;
class RecordableService;

// What a timer does once it has ended (Python's AFTEREVENT). Standby and DeepStandby go through
// the hook the composition root sets (deep standby waits for no other recording: it is left out
// while one runs); Auto does nothing here, as this box never wakes from deep standby for a timer.
enum class AfterEvent { None = 0, Standby = 1, DeepStandby = 2, Auto = 3 };

struct TimerLogEntry {
  std::time_t time = 0;
  int code = 0;
  std::string text;
  friend bool operator==(const TimerLogEntry&, const TimerLogEntry&) = default;
};

// What every timer has (Python's timer.TimerEntry): a span of time, a state, a log.
class TimerEntry {
 public:
  enum State { StateWaiting = 0, StatePrepared = 1, StateRunning = 2, StateEnded = 3 };
  // The most log lines one timer keeps (the oldest go first).
  static constexpr std::size_t kMaxLogEntries = 100;

  TimerEntry(std::time_t begin, std::time_t end) : begin(begin), end(end) {}
  virtual ~TimerEntry() = default;

  // Adds a line to the timer's log, stamped with the host's clock.
  void log(int code, std::string text);
  bool isRunning() const { return state == StateRunning; }
  // Back to waiting (a timer edited or moved on to its next repetition).
  void resetState() { state = StateWaiting; }

  std::time_t begin;
  std::time_t end;
  int state = StateWaiting;
  // Weekdays the timer repeats on: bit 0 Monday ... bit 6 Sunday; 0: once.
  int repeated = 0;
  bool disabled = false;
  std::vector<TimerLogEntry> logEntries;
};

// A recording or a zap (Python's RecordTimer.RecordTimerEntry).
class RecordTimerEntry : public TimerEntry {
 public:
  RecordTimerEntry(eServiceReference service, std::time_t begin, std::time_t end, std::string name,
                   std::string description, std::optional<long long> eit);

  // When this timer is set to end before `other` begins (its end may grow: autoincrease):
  // moves its end to just before `other`; true when the end changed.
  bool setAutoincreaseEnd(const RecordTimerEntry* other);
  // A recording of a broadcast service: it takes a tuner (a zap timer or a stream does not).
  bool needsTuner() const;
  // Times of the broadcast itself: begin and end without the margins.
  void setMargins(int before, int after);

  eServiceReference serviceRef;
  std::string name;
  std::string description;
  std::optional<long long> eit;
  bool justplay = false;    // a zap timer: plays the service, records nothing
  bool alwaysZap = false;   // zap to the service as the recording starts
  bool descramble = true;
  bool recordEcm = false;
  bool renameRepeat = true;
  bool conflictDetection = true;
  bool isAutoTimer = false;
  bool dontSave = false;    // kept out of the file
  // Where the timer stands in the text of the file the box last read or wrote (the base a
  // read-in of another program's version of the file is measured against): the <timer> element
  // it was read from or written as, counted among the <timer> elements of that text. A `text`
  // that is not RecordTimer's latest (0: none) says the timer is not in it (added since).
  struct InFile {
    unsigned text = 0;
    std::uint32_t element = 0;
  };
  InFile inFile;
  bool hasEndTime = true;
  bool autoincrease = false;
  long autoincreasetime = 3600 * 24;
  std::string zapWakeup = "always";
  AfterEvent afterEvent = AfterEvent::Auto;
  std::optional<std::string> dirname;  // the recording folder ("location"); none: the default one
  std::vector<std::string> tags;
  int marginBefore = 0;  // seconds
  int marginAfter = 0;   // seconds
  std::time_t eventBegin;
  std::time_t eventEnd;
  // The recording's file path without its extension, set when the timer prepares.
  std::string filename;
  // The navigation's recording while the timer records (the session's RecordState counts it).
  std::shared_ptr<RecordableService> recording;
  // Attributes of the file's <timer> element this host does not know, in file order (a name in a
  // namespace as the reader gives it, "{uri}local"): written back.
  std::vector<std::pair<std::string, std::string>> extraAttributes;
  // Elements within the file's <timer> this host does not know (all but its <log> lines), each as
  // its XML text in file order, a name in a namespace with its prefix declared on it: written back.
  std::vector<std::string> extraElements;

  // The entry's Python object while the box's lists hold the entry, so that what other code set
  // on it lives as long as the entry does (the bindings set it; RecordTimer drops it).
  python::Ref pythonObject;
};

using RecordTimerEntryPtr = std::shared_ptr<RecordTimerEntry>;

// One timer that overlaps an event of the programme guide (RecordTimer::isInTimer).
struct TimerMatch {
  // How the timer covers the event: 1 its last part, 2 all of it, 3 a part inside it, 4 its
  // first part; 5 more for a zap timer, 10 more for a zap-and-record timer.
  enum { LastPart = 1, Whole = 2, Inside = 3, FirstPart = 4, ZapOffset = 5, ZapRecordOffset = 10 };
  std::time_t begin = 0;  // the timer's begin and end on the event's day
  std::time_t end = 0;
  int type = 0;
  const RecordTimerEntry* entry = nullptr;
};

// What timers.xml holds that the box does not use, written back as it was read.
struct TimersKept {
  // The document element's start and end tags: its name and attributes as read ("<timers>" when
  // the box writes the file first).
  std::string start = "<timers>", end = "</timers>";
  // The elements within it the box cannot use (a <timer> it skipped, an element of another name),
  // each as its XML text, in file order: never scheduled.
  std::vector<std::string> elements;

  // Of the elements.
  std::size_t size() const { return elements.size(); }
  bool empty() const { return elements.empty(); }
  void clear() { *this = TimersKept(); }
  bool operator==(const TimersKept&) const = default;
};

class RecordTimer {
 public:
  static RecordTimer& instance();
  RecordTimer(const RecordTimer&) = delete;
  RecordTimer& operator=(const RecordTimer&) = delete;

  // Seconds before its begin that a timer prepares.
  static constexpr int kPrepareSeconds = 20;
  // The most timers the box keeps (both lists); more are refused by record(). A file that holds
  // more is read up to this many and then left as it is: not written by this run.
  static constexpr std::size_t kMaxTimers = 50000;
  // The longest the state machine sleeps between two looks at the clock (the wall clock may jump).
  static constexpr long kLongestWaitMs = 60 * 1000;

  const std::vector<RecordTimerEntryPtr>& timerList() const { return timerList_; }
  const std::vector<RecordTimerEntryPtr>& processedTimers() const { return processed_; }
  // Whether one of the two lists holds the entry.
  bool holds(const RecordTimerEntry* entry) const;

  // Adds a timer. Answers nothing when it was added, else the timers it conflicts with, the new
  // one first (the framework's answer): more recordings of different transponders at one time
  // than the box has tuners. A timer that ends before it begins, or one past kMaxTimers, is
  // refused with the answer [entry]. With ignoreConflicts the tuner check is not made.
  std::optional<std::vector<RecordTimerEntryPtr>> record(const RecordTimerEntryPtr& entry, bool ignoreConflicts = false,
                                                         bool save = true);
  // The timers a new one would conflict with (empty: none), in list order.
  std::vector<RecordTimerEntryPtr> conflicts(const RecordTimerEntry& entry) const;
  // Removes a timer from both lists. A running one is ended first (and takes its after-event
  // action: callers set AfterEvent::None when they do not want it).
  void removeEntry(const RecordTimerEntryPtr& entry);
  // The timer's times changed: its state and place in the lists follow.
  void timeChanged(const RecordTimerEntryPtr& entry);
  // Drops the ended timers.
  void cleanup();

  // The timers of `service` that overlap the event [begin, begin + duration), or the one with
  // that event id, in list order (disabled timers do not count).
  std::vector<TimerMatch> isInTimer(long long eventId, std::time_t begin, long duration,
                                    const eServiceReference& service) const;
  // The entries recording now.
  std::vector<const RecordTimerEntry*> recordings() const;
  // The begin of the next recording (a timer not running yet, zap timers left out), or -1 when
  // none is waiting. nextZapTime is the same for zap timers.
  std::time_t nextRecordingTime() const;
  std::time_t nextZapTime() const;
  bool stillRecording() const { return !recordings().empty(); }

  // /etc/enigma2/timers.xml: load() replaces both lists by the file's timers (ended ones go to
  // the processed list); save() writes both lists, then the file's elements the box could not
  // use as they were read, within its document element as read (false when the file could not
  // be written, or is left as it was found: one that could not be read, held more than
  // kMaxTimers timers, or holds a name that would not read back once written; each told on
  // screen once for each reason). A file there that is not the one the box read or wrote last
  // is read in first (readInFileFound, recordtimer_merge.hpp): a later version of it (another
  // program's edit) is merged three ways with the box's timers; one from elsewhere (a disk
  // mounted after the start, one where the box found none) has its timers the box did not know
  // scheduled beside the box's own. keptElements() are those elements.
  void load();
  bool save();
  static std::filesystem::path file();
  const std::vector<std::string>& keptElements() const { return kept_.elements; }

  // What the composition root does for an ended timer's standby or deep-standby action.
  using AfterEventHook = std::function<void(AfterEvent, const RecordTimerEntry&)>;
  void setAfterEventHook(AfterEventHook hook) { afterEventHook_ = std::move(hook); }
  // Told of every state change of a timer (after the change).
  using StateListener = std::function<void(const RecordTimerEntryPtr&)>;
  int addStateListener(StateListener listener);
  void removeStateListener(int id);

  // Drops every Python object the timers keep (before the interpreter goes).
  void releasePython();
  // Forgets every timer, without writing (tests, and the host's shut-down); listeners stay.
  void reset();

 private:
  RecordTimer();
  ~RecordTimer();

  void process();
  void arm();
  void step(const RecordTimerEntryPtr& entry, std::time_t now);
  void start(RecordTimerEntry& entry);
  void finish(const RecordTimerEntryPtr& entry, bool takeAfterEvent);
  // Stops the navigation's recording of an entry, if it has one.
  static void stopRecording(RecordTimerEntry& entry);
  void takeAfterEvent(const RecordTimerEntry& entry);
  bool moveToNextRepetition(RecordTimerEntry& entry, std::time_t now);
  void insertSorted(const RecordTimerEntryPtr& entry);
  bool takeOut(const RecordTimerEntryPtr& entry);
  // A timer's state changed: the file is written, then the listeners are told.
  void changed(const RecordTimerEntryPtr& entry);
  std::optional<std::time_t> nextActivation(const RecordTimerEntry& entry) const;
  // Puts timers read from the file into the lists: those whose time is over with the ended ones.
  void placeRead(std::vector<RecordTimerEntryPtr> timers);
  // The file there is not the one the box read or wrote last: read in (see save()), its
  // elements the box cannot use kept with the box's, the user told what was done. False when the
  // save is to write nothing, `whyNot` saying why: the file found is past a bound on what the box
  // reads, or cannot be written back (keepFile_ is then set), or both changed a timer and the
  // file found cannot be kept aside.
  bool readInFileFound(const std::filesystem::path& path, NoticeReason& whyNot);
  // The timers of a text the box read or wrote before (none where it is none or no longer reads).
  static std::vector<RecordTimerEntryPtr> timersOf(const std::shared_ptr<const std::string>& text);
  // The base of the next read-in is `text`: the timers of the box that stand on one of its
  // <timer> elements are marked so by the caller (inFile), with the number this gives.
  unsigned newBase(std::shared_ptr<const std::string> text);
  // The file is left as it was found for the rest of the run, for `why` (said in the log).
  void holdFile(NoticeReason why);
  // Whether a save has a timer or a kept element to write.
  bool hasAnythingToWrite() const;
  // Tells the user, once for each reason until a save succeeds, that the timers are not saved.
  void tellNotSaved(const NoticeReason& why);
  std::time_t nextBegin(bool zap) const;

  std::vector<RecordTimerEntryPtr> timerList_;
  std::vector<RecordTimerEntryPtr> processed_;
  std::unique_ptr<eTimer> timer_;
  AfterEventHook afterEventHook_;
  std::vector<std::pair<int, StateListener>> listeners_;
  int nextListener_ = 1;
  bool processing_ = false;
  // The file exists but could not be read and no copy of it could be kept, or it holds more
  // timers than the box keeps, or a name it cannot write back: it is not written over.
  bool keepFile_ = false;
  // Why it is not written over (for the user).
  NoticeReason keepReason_;
  // The text the box last read or wrote of the file (none: nothing was read or written), the
  // base of a read-in of a later version; lastNumber_ is the number of that text the box's timers
  // name in their inFile (a new number for each new text, never 0).
  std::shared_ptr<const std::string> lastText_;
  unsigned lastNumber_ = 0;
  // The text the load read (none: it found none): with what this run removed (by timerIdentity),
  // the timers a file from elsewhere does not bring back.
  std::shared_ptr<const std::string> firstText_;
  std::set<std::string> removed_;
  // Notes a timer the box removes (removeEntry, cleanup).
  void noteRemoved(const RecordTimerEntry& entry);
  // What the file holds that the box cannot use, as it was read: written back around and after
  // the timers.
  TimersKept kept_;
  // What the last read or save of the file found there: a save replaces only that.
  FileSeen seen_;
  // Why the last save failed (none: it did not), said once until a save succeeds.
  std::optional<NoticeReason> saveError_;
};

// config.recording.margin_before and margin_after (minutes), created when missing.
void defineRecordingSettings();
// The margins in seconds (0 when the settings are not defined).
int recordingMarginBefore();
int recordingMarginAfter();

// The text of an after-event value in timers.xml ("nothing", "standby", "deepstandby", "auto").
const char* afterEventText(AfterEvent a);

}  // namespace e2
