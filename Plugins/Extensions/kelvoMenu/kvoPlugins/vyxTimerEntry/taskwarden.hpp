#pragma once
// The series auto-timers: the module Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry.taskwarden
// and its one scheduler, `taskwarden`. Once a day (or right after the scheduled EPG download) the
// daily run searches the EPG for every series of the definitions file (seriesbook.hpp), takes
// season and episode from the event texts (seasons.hpp), prefers the broadcast of an episode in
// the best picture quality allowed among its twins on other channels, refuses repeats, wrong
// seasons and events outside the search window, and sets a recording timer for the rest, each
// episode once. Everything it does goes to the series log (DatedLog).
//
// The series-timer plug-in that owns config.plugins.VyxTimerEntry (another party's) starts the
// schedule with Initialize; the scheduled EPG download calls the daily run itself.
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Plugins/Extensions/kelvoMenu/datedlog.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seriesbook.hpp"
#include "e2/python/published_timer.hpp"
#include "e2/python/ref.hpp"

namespace e2 {
class DelayedCall;
class EpgCache;
class eServiceReference;
}  // namespace e2

namespace kelvo::taskwarden {

inline constexpr const char* kModuleName = "Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry.taskwarden";
inline constexpr const char* kPackageName = "Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry";
inline constexpr const char* kNotifierModule = "Plugins.Extensions.Pingbell.telegram";
inline constexpr const char* kSeriesLog = "/home/root/logs/vyxTimerEntry.log";
// The most events one search looks at (the EPG cache's answer is cut there).
inline constexpr long kMaxMatches = 1000;

// One series search: a definition of the file as the daily run reads it.
struct SeriesSearch {
  std::string name;
  std::string channel;  // service reference text; empty: all channels
  long long season = 0;  // 0: any season
  long long startDate = 0;
  std::string justPlay, type, path, afterEvent, recordType;
  long long maxServiceType = 25;
};

// A series definition that cannot be searched: a field is missing or cannot be read.
struct DefinitionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The search of a series definition's fields, as the daily run reads them: the season a whole
// number (as int() reads it), the start a number of seconds (as float() reads it, a fraction
// dropped) within years 1 to 9999, the highest service type a whole number or 31. Throws
// DefinitionError saying which field is missing or cannot be read: that definition is skipped.
SeriesSearch searchOf(const SeriesFields& fields);

// A broadcast the search chose to record (or keeps waiting for a better twin).
struct Broadcast {
  SeriesBook::Item item;  // its series in the book of the search
  std::string serviceRef, name;
  long long begin = 0, duration = 0, season = 0, episode = 0;
  std::string path, justPlay, recordType, afterEvent;
  std::string tag;  // " [T:2 E:5]" or " [7]"
  std::string shortDescription, extendedDescription;
  long long eventId = 0;
};

// Publishes the module (and nothing else): it loads when first imported.
void registerModule();

class SeriesTasker;
// The module's one scheduler, the module imported first when it was not yet.
SeriesTasker& loadedTasker();

// ---- texts and rules (pure) --------------------------------------------------------------------

// The title searched for: cut before the first "(T" (a blank before it stays).
std::string searchName(std::string_view title);
// The first ten fields of a service reference, each followed by a colon (what follows them, a
// stream's address or a name, dropped).
std::string normalisedReference(std::string_view reference);
// " [T:2 E:5]" with a season, else " [7]".
std::string episodeTag(long long season, long long episode);
// The recording's name: "Title (T2) (E5)" (the title cut before an old "(T") when both numbers
// are above 0, else the title.
std::string recordingName(std::string_view title, long long season, long long episode);
// The picture quality's label of a service type: "SD" (1), "HD" (25), "4K" (31), else the number.
std::string qualityLabel(long long serviceType);
// The reception mark of a transponder's system text ("DVB-S2" -> satellite), emoji and a blank.
std::string receptionMark(std::string_view system);
// The service type of a reference text: its first data field.
long long serviceType(std::string_view reference);
// The end of the search window: the end clock on the day of the next start clock (today when
// the start clock is still ahead of `now`, else tomorrow), in local time.
std::time_t windowEnd(std::time_t now, int startHour, int startMinute, int endHour, int endMinute);
// The minutes from `now` to the daily time within one day, seconds ignored (may be negative).
int minutesToGo(std::time_t now, int hour, int minute);

// The first entry of the TV bouquets (bouquet order, entry order; markers and nested bouquets
// skipped) whose fields 1 to 8 are those of `reference`: a stream of the same service, say.
std::optional<std::string> streamReference(std::string_view reference);
// The reception system of a service's transponder ("DVB-S2", ...), "" when unknown.
std::string receptionSystem(std::string_view reference);
// Some tuner of the box receives `system` (its description holds it).
bool tunerReceives(std::string_view system);

// ---- the scheduler -----------------------------------------------------------------------------

class SeriesTasker {
 public:
  SeriesTasker();
  ~SeriesTasker();
  SeriesTasker(const SeriesTasker&) = delete;
  SeriesTasker& operator=(const SeriesTasker&) = delete;

  // What the module binds from other parties: the notifier (both empty when it is missing) and
  // the package's translation.
  std::function<bool()> notifierActive;
  std::function<void(const std::string& title, const std::string& message, const std::string& mark)> sendNotice;
  std::function<std::string(const std::string&)> translate;

  // The daily run (ejecuta): every series of the file, in file order. A series that cannot be
  // read or searched is logged and skipped; the schedule is re-armed at the end whatever failed
  // (once Initialize gave it a session). Never throws.
  void runAll();
  // One series search (searchEPG): the timers the box keeps (set now, or had already). Throws on
  // a failure of the file or the host; what was done before it is saved (a save that fails is
  // told on screen).
  int search(const SeriesSearch& series);
  // One timer (appendTimer) for `b`: true when the box accepted it and keeps it (its timers file
  // is written); only then the series gets its entry and the notice goes out. A timer the box
  // accepted but cannot keep lasts for the session, and the episode is searched again at the
  // next run. `seriesChannel` is the series' own channel ("" for all).
  // A timer the box has already for the broadcast (its service as a reference, the broadcast's
  // begin and the recording's name: set by a run cut off before the series file kept the entry,
  // or by an earlier run of this session) is not set again: when the box keeps it the series gets
  // the entry, no notice goes out, and the answer is true.
  bool addTimer(const Broadcast& b, const std::string& seriesChannel, const std::string& lead = {});
  // Season and episode of an event's texts (extractSeason).
  static std::pair<long long, long long> seasonOf(std::string_view name, std::string_view description);

  // The schedule. Initialize: keeps the session; a minute later the schedule is armed.
  void initialize(e2::python::Ref session);
  // Arms for the daily time (initializing: even when it is now), postpones by that many minutes,
  // or launches the run when the daily time has come.
  void restartTimerStart(bool initializing = false, int postponeMinutes = 0);
  void initRestart();
  // Initialize again with the kept session (the run's end).
  void callback();
  // confirm: the run 4 seconds from now; else the schedule postponed by 30 minutes.
  void launchRestart(bool confirm = true);
  void restartTimerStop();

  e2::python::PublishedTimer restartTimer;
  std::optional<e2::python::PublishedTimer> launchTimer;  // the 4-second delay before a run
  int minutes = 0;
  bool timerActive = false;
  e2::python::Ref session;  // empty until Initialize
  std::optional<Broadcast> waiting;  // a broadcast that waits for a better twin
  DatedLog log{kSeriesLog};
  std::string seriesFile = kSeriesFile;
  // The EPG the search asks (the box's cache unless a test or a benchmark hands another).
  const e2::EpgCache* epg = nullptr;

 private:
  struct Search;
  bool flushWaiting(Search& s);
  // Writes the series file; one that cannot be written is told on screen, once for each reason
  // until a save succeeds, and the error goes on to the caller.
  void saveBook(SeriesBook& book);
  std::string serviceName(const std::string& reference) const;
  void printLine(const std::string& text) const;

  std::shared_ptr<e2::DelayedCall> startup_;
  SeriesBook* book_ = nullptr;  // the book of the search under way
  // What the searches of one run share, while runAll runs: the book the last search ended with,
  // which the next one takes when the file is still the one it holds (no read and parse of the
  // whole file for each series), and each channel's reference text and name, worked out once.
  struct RunShared {
    std::optional<SeriesBook> book;
    std::unordered_map<const e2::eServiceReference*, std::pair<std::string, std::string>> channels;
  };
  RunShared* run_ = nullptr;
  std::string saveError_;  // why the last save of the series file failed (empty: it did not)
};

}  // namespace kelvo::taskwarden
