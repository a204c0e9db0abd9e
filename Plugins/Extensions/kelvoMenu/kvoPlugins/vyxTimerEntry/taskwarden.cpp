#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/taskwarden.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <unordered_map>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seasons.hpp"
#include "Plugins/Extensions/kelvoMenu/suitenotices.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/fileerror.hpp"
#include "e2/base/log.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/base/notice.hpp"
#include "e2/config/tree.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/navigation/timerchecks.hpp"
#include "e2/service/database.hpp"
#include "e2/service/reference.hpp"
#include "e2/service/servicenames.hpp"
#include "e2/service/transponder.hpp"
#include "e2/text/errors.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"

namespace kelvo::taskwarden {

namespace {

constexpr std::string_view kByTitle = "by_title";
constexpr const char* kTvBouquets = "1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"bouquets.tv\" ORDER BY bouquet";

// The fields from..to (exclusive) of a reference text split at every colon, joined again.
std::string fields(std::string_view text, std::size_t from, std::size_t to) {
  std::vector<std::string> parts = e2::text::split(text, ":");
  parts.resize(std::min(parts.size(), to));
  if (from >= parts.size()) return {};
  return e2::text::join(":", std::vector<std::string>(parts.begin() + static_cast<std::ptrdiff_t>(from), parts.end()));
}

// Fields 1 to 8 of a reference text, joined again.
std::string middleFields(std::string_view text) { return fields(text, 1, 9); }

std::string localText(std::time_t t, const char* format) { return e2::text::strftime(format, e2::Clock::localTime(t)); }

e2::ClockTime clockSetting(std::string_view path) { return e2::configAt<e2::ConfigClock>(path).value(); }
bool switchSetting(std::string_view path) { return e2::configAt<e2::ConfigBoolean>(path).value(); }
int minutesSetting(std::string_view path) {
  return static_cast<int>(e2::configAt<e2::ConfigInteger>(path).value());
}

// The EPG download's window takes the place of the series time when both switches are on.
bool chainedToDownload() {
  try {
    return switchSetting("config.plugins.mwhepg.activar") && switchSetting("config.plugins.VyxTimerEntry.airguide");
  } catch (const std::exception&) {
    return false;
  }
}

// A timer of the box for the broadcast as the search sets it: its service (compared as a
// reference: a stream's name is no part of it), the broadcast's begin (within the margins, which
// may have changed since) and its name. A run cut off after it set the timer and before the series
// file kept the entry left it, as does a run of this session on a box that could not keep it.
const e2::RecordTimerEntry* timerOnTheBox(const std::string& reference, std::time_t eventBegin,
                                          const std::string& name) {
  const e2::RecordTimer& timers = e2::RecordTimer::instance();
  const e2::eServiceReference service(reference);
  for (const auto* list : {&timers.timerList(), &timers.processedTimers()}) {
    for (const auto& t : *list) {
      if (t->eventBegin == eventBegin && t->name == name && t->serviceRef == service) return t.get();
    }
  }
  return nullptr;
}

// Writes the timers file and says whether the box keeps the timer past this session: it is one the
// timers file holds, and the file is written (a file the box cannot read or write is left as it
// is, and its timers last only while the box runs).
bool saveTimersWith(const e2::RecordTimerEntry& timer) {
  return !timer.dontSave && e2::RecordTimer::instance().save();
}

constexpr const char* kNotKept =
    "the box cannot keep its timers (its timers file cannot be written): the timer lasts only while the box "
    "runs, and the episode is not counted as set, so that a run after the file is mended sets it again";

}  // namespace

// ---- texts and rules ---------------------------------------------------------------------------

SeriesSearch searchOf(const SeriesFields& f) {
  if (!f.name || !f.season || !f.startDate || !f.justPlay || !f.type || !f.path || !f.afterEvent || !f.recordType) {
    throw DefinitionError("a definition without its name, season, start, mode, type, folder, after-event "
                          "or recording type");
  }
  SeriesSearch s;
  s.name = *f.name;
  s.channel = f.serviceRef.value_or("");
  // The first and the last second a local date can show (years 1 and 9999, a day's margin for
  // the zone): beyond them a start is no date of a calendar.
  constexpr long long kFirstStart = -62135596800LL + 86400, kLastStart = 253402300799LL - 86400;
  std::optional<long long> start;
  try {
    s.season = e2::text::parseInt(*f.season);
    start = e2::text::wholePart(e2::text::parseFloat(*f.startDate));
  } catch (const e2::text::ValueError& e) {
    throw DefinitionError(e.what());
  } catch (const e2::text::OverflowError& e) {
    throw DefinitionError(e.what());
  }
  if (!start || *start < kFirstStart || *start > kLastStart) {
    throw DefinitionError("the start date " + e2::log::quote(*f.startDate) + " is out of range");
  }
  s.startDate = *start;
  s.justPlay = *f.justPlay;
  s.type = *f.type;
  s.path = *f.path;
  s.afterEvent = *f.afterEvent;
  s.recordType = *f.recordType;
  s.maxServiceType = 31;
  if (f.maxServiceType) {
    if (auto n = e2::text::tryParseInt(*f.maxServiceType)) s.maxServiceType = *n;
  }
  return s;
}

std::string searchName(std::string_view title) {
  const std::size_t at = title.find("(T");
  return std::string(at == std::string_view::npos ? title : title.substr(0, at));
}

std::string normalisedReference(std::string_view reference) {
  const std::string first = fields(reference, 0, 11);
  const std::vector<std::string> parts = e2::text::split(first, ":");
  if (parts.size() > 10 && !parts[10].empty()) return fields(first, 0, 10) + ":";
  return first;
}

std::string episodeTag(long long season, long long episode) {
  std::string tag;  // " [T:2 E:5]": within a string's own short memory, no block taken
  const auto number = [&tag](long long n) {
    char digits[24];
    tag.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  };
  if (season > 0) {
    tag.append(" [T:");
    number(season);
    tag.append(" E:");
  } else {
    tag.append(" [");
  }
  number(episode);
  tag.push_back(']');
  return tag;
}

std::string recordingName(std::string_view title, long long season, long long episode) {
  if (season <= 0 || episode <= 0) return std::string(title);
  return fmt::format("{} (T{}) (E{})", searchName(title), season, episode);
}

std::string qualityLabel(long long serviceType) {
  switch (serviceType) {
    case 1: return "SD";
    case 25: return "HD";
    case 31: return "4K";
    default: return std::to_string(serviceType);
  }
}

std::string receptionMark(std::string_view system) {
  if (system.starts_with("DVB-S")) return "\U0001F4E1 ";
  if (system.starts_with("DVB-C")) return "\U0001F50C ";
  if (system.starts_with("DVB-T")) return "\U0001F4FA ";
  return "\U0001F310 ";
}

long long serviceType(std::string_view reference) { return e2::eServiceReference(reference).getData(0); }

std::time_t windowEnd(std::time_t now, int startHour, int startMinute, int endHour, int endMinute) {
  std::tm day = e2::Clock::localTime(now);
  day.tm_hour = startHour;
  day.tm_min = startMinute;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  std::time_t start = std::mktime(&day);
  if (now > start) start += 86400;
  std::tm end = e2::Clock::localTime(start);
  end.tm_hour = endHour;
  end.tm_min = endMinute;
  end.tm_sec = 0;
  end.tm_isdst = -1;
  return std::mktime(&end);
}

int minutesToGo(std::time_t now, int hour, int minute) {
  const std::tm t = e2::Clock::localTime(now);
  return hour * 60 + minute - (t.tm_hour * 60 + t.tm_min);
}

std::optional<std::string> streamReference(std::string_view reference) {
  auto& db = e2::ServiceDatabase::instance();
  const std::string wanted = middleFields(reference);
  for (const auto& bouquet : db.list(e2::eServiceReference(kTvBouquets))) {
    if (!(bouquet.flags & e2::eServiceReference::isDirectory)) continue;
    for (const auto& entry : db.list(bouquet)) {
      if (entry.flags & (e2::eServiceReference::isDirectory | e2::eServiceReference::isMarker)) continue;
      std::string text = entry.toString();
      if (middleFields(text) == wanted) return text;
    }
  }
  return std::nullopt;
}

std::string receptionSystem(std::string_view reference) {
  const auto tp = e2::ServiceDatabase::instance().transponder(e2::eServiceReference(reference));
  if (!tp) return {};
  std::map<std::string, long long> numbers;
  std::string tunerType;
  for (const auto& [key, value] : e2::transponderData(*tp)) {
    if (const auto* n = std::get_if<long long>(&value)) numbers[key] = *n;
    if (const auto* s = std::get_if<std::string>(&value); s && key == "tuner_type") tunerType = *s;
  }
  for (const auto& [key, value] : e2::humanReadable(numbers, tunerType)) {
    if (const auto* s = std::get_if<std::string>(&value); s && key == "system") return *s;
  }
  return {};
}

bool tunerReceives(std::string_view system) {
  bool found = false;
  for (const auto& tuner : e2::ServiceDatabase::instance().tuners()) {
    if (tuner.fullDescription().find(system) != std::string::npos) found = true;
  }
  return found;
}

// ---- the scheduler -----------------------------------------------------------------------------

SeriesTasker::SeriesTasker() {
  restartTimer.onTimeout([this] { restartTimerStart(); });
}

SeriesTasker::~SeriesTasker() {
  if (startup_) startup_->cancel();
}

std::pair<long long, long long> SeriesTasker::seasonOf(std::string_view name, std::string_view description) {
  const SeasonEpisode found = extractSeason(name, description);
  return {found.season, found.episode};
}

std::string SeriesTasker::serviceName(const std::string& reference) const {
  return e2::withoutEmphasis(e2::ServiceDatabase::instance().name(e2::eServiceReference(reference)));
}

void SeriesTasker::printLine(const std::string& text) const {
  std::fputs(("[vyxtimerentry] " + text + "\n\n").c_str(), stdout);
  std::fflush(stdout);
}

void SeriesTasker::runAll() {
  const DatedLog::Hold held(log);
  log.write("Init Start");
  std::optional<SeriesBook> book;
  RunShared shared;
  struct InRun {
    RunShared*& slot;
    ~InRun() { slot = nullptr; }
  } inRun{run_};
  run_ = &shared;
  try {
    book = SeriesBook::load(seriesFile);
  } catch (const std::exception& e) {
    log.write(std::string("Series file not read: ") + e.what());
    e2::log::warning("series auto-timers: {}: {}", e2::log::quote(seriesFile), e.what());
  }
  if (book) {
    std::vector<SeriesFields> all;
    for (const auto& item : book->series()) all.push_back(book->fields(item));
    // Each search reads the file afresh, or takes the book read last while the file is the same.
    shared.book = std::move(book);
    for (const SeriesFields& f : all) {
      const std::string title = f.name.value_or("");
      try {
        log.write(fmt::format(" {} Records Append", search(searchOf(f))));
      } catch (const std::exception& e) {
        log.write(fmt::format("Series {} skipped: {}", title, e.what()));
        e2::log::warning("series auto-timers: the series {} is skipped: {}", e2::log::quote(title), e.what());
      }
    }
  }
  if (session) {
    callback();
  } else {
    // A run before the schedule was set up (the EPG download's): Initialize arms it later.
    e2::log::info("series auto-timers: run without a schedule to re-arm");
  }
}

struct SeriesTasker::Search {
  const SeriesSearch& series;
  std::string name;
  SeriesBook book;
  std::time_t limit = 0;
  int records = 0;
};

bool SeriesTasker::flushWaiting(Search& s) {
  if (!waiting) return false;
  Broadcast b = std::move(*waiting);
  waiting.reset();
  const std::string lead = fmt::format("Best Quality is [{}] - {} - [{}] ... ", b.name, serviceName(b.serviceRef),
                                       localText(b.begin, "%d/%m/%y %H:%M:%S"));
  const bool added = addTimer(b, s.series.channel, lead);
  if (added) ++s.records;
  return added;
}

int SeriesTasker::search(const SeriesSearch& series) {
  Search s{series, searchName(series.name), SeriesBook{}};
  struct BookInUse {
    SeriesBook*& slot;
    ~BookInUse() { slot = nullptr; }
  } inUse{book_};
  if (s.name.empty()) {
    // A title that is only its season mark would search every event of the guide.
    log.write(fmt::format("Series {} skipped: no title left to search", series.name));
    return 0;
  }
  const DatedLog::Hold held(log);
  const e2::EpgCache& cache = epg ? *epg : e2::EpgCache::instance();
  std::vector<e2::EpgCache::Match> matches =
      cache.search(e2::EpgCache::PARTIAL_TITLE_SEARCH, s.name, e2::EpgCache::NO_CASE_CHECK, kMaxMatches);
  std::stable_sort(matches.begin(), matches.end(),
                   [](const auto& a, const auto& b) { return a.begin() < b.begin(); });
  if (run_ && run_->book && run_->book->isTheFileAt(seriesFile)) {
    s.book = std::move(*run_->book);
  } else {
    s.book = SeriesBook::load(seriesFile);
  }
  if (run_) run_->book.reset();
  book_ = &s.book;

  const bool allChannels = series.channel.empty();
  const bool byTitle = series.type == kByTitle;
  log.write(std::string(36, '*'), true);
  log.write("start search in EPG for " + s.name);
  log.write("Type: " + series.type);
  log.write("Channel: " + (allChannels ? std::string("All") : serviceName(series.channel)));
  if (allChannels) log.write("Maximum Quality: " + qualityLabel(series.maxServiceType));
  if (!byTitle) log.write("Season: " + (series.season == 0 ? std::string("All") : std::to_string(series.season)));

  // The window: from now to the end clock of the next day of the start clock.
  const e2::ClockTime daily = clockSetting("config.plugins.VyxTimerEntry.time");
  e2::ClockTime start = daily, end = daily;
  try {
    if (chainedToDownload()) {
      start = clockSetting("config.plugins.mwhepg.script_begin");
      end = clockSetting("config.plugins.mwhepg.script_end");
    }
  } catch (const std::exception&) {
    start = daily;
  }
  const double now = e2::clock().time();
  s.limit = windowEnd(static_cast<std::time_t>(now), start.hour, start.minute, end.hour, end.minute);
  log.write("Search Init: " + localText(series.startDate, "%d/%m/%Y %H:%M"));
  log.write("Search Limit: " + localText(s.limit, "%d/%m/%Y %H:%M"));
  printLine("start search in EPG for " + s.name);

  waiting.reset();
  const std::size_t total = matches.size();
  const std::string seriesChannel = allChannels ? std::string() : normalisedReference(series.channel);
  std::optional<SeriesBook::Item> item;  // the series in the book
  std::string described, lead;           // an event's descriptions and its log line, each in one memory
  RunShared alone;
  auto& channels = (run_ ? *run_ : alone).channels;
  try {
    for (std::size_t record = 1; record <= total; ++record) {
      const e2::EpgCache::Match& m = matches[record - 1];
      // The event where the cache holds it, or read from the cache's file.
      e2::EpgEvent read;
      const e2::EpgEvent* held = m.held();
      if (!held) {
        read = m.event();
        held = &read;
      }
      const e2::EpgEvent& ev = *held;
      // A channel's reference text and name, worked out once in a run (or a search alone).
      auto known = channels.find(m.service);
      if (known == channels.end()) {
        std::string text = m.service->toString();
        std::string name = serviceName(text);
        known = channels.emplace(m.service, std::pair{std::move(text), std::move(name)}).first;
      }
      const std::string& ref = known->second.first;
      if (!allChannels && normalisedReference(ref) != seriesChannel) continue;
      long long season = 0, episode = 0;
      if (byTitle) {
        episode = e2::text::parseInt(localText(ev.begin, "%y%m%d%H%M"));
      } else {
        described.assign(ev.shortDescription).append(" ").append(ev.extendedDescription);
        std::tie(season, episode) = seasonOf(ev.name, described);
        if (episode == 0) continue;
      }
      const bool followers = record < total;
      const auto begin = static_cast<long long>(ev.begin);
      const std::string tag = episodeTag(season, episode);
      // The broadcast, made only where it is kept or recorded (most events are only logged).
      const auto broadcast = [&](SeriesBook::Item in) {
        return Broadcast{in, ref, ev.name, begin, ev.duration, season, episode, series.path, series.justPlay,
                         series.recordType, series.afterEvent, tag, ev.shortDescription, ev.extendedDescription,
                         ev.id};
      };
      const std::string& channel = known->second.second;
      lead.assign("Event found. [").append(ev.name).append("] - ").append(channel).append(" - [");
      lead.append(localText(ev.begin, "%d/%m/%y %H:%M:%S"));
      lead.append("] ... ");
      // A line of the log: the lead and what became of the event.
      const auto say = [&](std::string_view what, std::string_view more = {}) {
        const std::size_t leadSize = lead.size();
        log.write(lead.append(what).append(more));
        lead.resize(leadSize);
      };

      // The same broadcast as the one waiting, on another channel: the better quality allowed wins.
      if (waiting && allChannels) {
        if (waiting->begin == begin && waiting->name == ev.name && waiting->season == season &&
            waiting->episode == episode) {
          const long long type = serviceType(ref), typeWaiting = serviceType(waiting->serviceRef);
          if (type > typeWaiting && type <= series.maxServiceType) {
            say("Waiting For Best Quality");
            Broadcast b = broadcast(waiting->item);
            if (followers) {
              waiting = std::move(b);
            } else {
              // The last match: the better twin is recorded in the place of the one waiting.
              waiting.reset();
              if (addTimer(b, series.channel, lead)) ++s.records;
            }
          } else {
            say("Quality Not Allowed");
            if (!followers) flushWaiting(s);
          }
          continue;
        }
        flushWaiting(s);
      }

      // Its series in the book, added when the file has none of that name; a repeat is refused.
      bool append = true;
      // Found once: items are only ever appended, so the first of the name stays the first.
      if (!item) item = s.book.hasChildren() ? s.book.find(s.name) : std::nullopt;
      if (item) {
        if (s.book.hasEntry(*item, season, episode)) {
          say("No Append. Event duplicate", tag);
          append = false;
        }
      } else {
        NewSeries added;
        added.name = s.name;
        added.startDate = series.startDate;
        added.serviceRef = series.channel;
        added.season = series.season;
        added.justPlay = series.justPlay;
        added.type = series.type;
        added.path = series.path;
        added.afterEvent = series.afterEvent;
        added.recordType = series.recordType;
        added.maxServiceType = series.maxServiceType;
        item = s.book.add(added);
      }
      const SeriesBook::Item inBook = *item;
      if (series.season > 0 && season != series.season && !byTitle) {
        say(fmt::format("No Append. Season {} and Only record season {}", season, series.season));
        append = false;
      }
      const double nowSeconds = e2::clock().time();
      if (static_cast<double>(begin) < nowSeconds || begin > s.limit || begin < series.startDate) {
        if (append) say("No Append. Time out", tag);
        continue;
      }
      if (!append) continue;
      if (followers && allChannels) {
        if (serviceType(ref) <= series.maxServiceType) {
          say("Waiting For Best Quality");
          waiting = broadcast(inBook);
        } else {
          say("Quality Not Allowed");
        }
        continue;
      }
      if (addTimer(broadcast(inBook), series.channel, lead)) ++s.records;
      waiting.reset();
    }
    // A broadcast still waiting when the list ends had no better twin: it is recorded.
    flushWaiting(s);
  } catch (...) {
    // The timers already set are in the file, so that the next run does not set them again.
    waiting.reset();
    if (s.book.hasChildren()) {
      try {
        saveBook(s.book);
      } catch (const std::exception&) {
        // Told, and the error that ended the search is the one that goes on.
      }
    }
    throw;
  }
  log.write("Search End.");
  if (s.book.hasChildren()) saveBook(s.book);
  if (run_) run_->book = std::move(s.book);
  return s.records;
}

void SeriesTasker::saveBook(SeriesBook& book) {
  try {
    book.save(seriesFile);
    saveError_.clear();
  } catch (const std::exception& e) {
    e2::log::error("series auto-timers: the series file {} is not saved: {}", e2::log::quote(seriesFile), e.what());
    if (saveError_ != e.what()) {
      saveError_ = e.what();
      // The suite's own text, in the suite's catalogue: the package's `_` knows only its own.
      const e2::NoticeReason why = e2::reasonOf(e);
      tellSuiteUser("series file not saved", {{"The series file cannot be saved:"}, why.line()});
    }
    throw;
  }
}

bool SeriesTasker::addTimer(const Broadcast& b, const std::string& seriesChannel, const std::string& lead) {
  // What the timer is made of is checked before anything is done or written.
  e2::AfterEvent afterEvent;
  if (b.afterEvent == "nothing") {
    afterEvent = e2::AfterEvent::None;
  } else if (b.afterEvent == "deepstandby") {
    afterEvent = e2::AfterEvent::DeepStandby;
  } else if (b.afterEvent == "standby") {
    afterEvent = e2::AfterEvent::Standby;
  } else if (b.afterEvent == "auto") {
    afterEvent = e2::AfterEvent::Auto;
  } else {
    log.write(lead + "No timer: unknown action after the recording " + b.afterEvent);
    return false;
  }
  bool descramble = true, recordEcm = false;
  if (b.recordType == "normal") {
  } else if (b.recordType == "descrambled+ecm") {
    recordEcm = true;
  } else if (b.recordType == "scrambled+ecm") {
    descramble = false;
    recordEcm = true;
  } else {
    log.write(lead + "No timer: unknown recording type " + b.recordType);
    return false;
  }
  log.write(lead + "Event Append." + b.tag);

  if (book_ && b.item && !book_->hasRoomForEntry(b.item)) {
    // Without its entry the timer would be set again the next day.
    log.write("No timer: the series file holds as many entries of the series as it may");
    return false;
  }

  const std::string system = receptionSystem(b.serviceRef);
  const std::string channelText = receptionMark(system) + serviceName(b.serviceRef);
  printLine("Event Append." + b.tag);

  long long begin = b.begin, duration = b.duration, marginBefore = 0, marginAfter = 0;
  try {
    marginBefore = minutesSetting("config.recording.margin_before") * 60LL;
    begin = b.begin - marginBefore;
    marginAfter = minutesSetting("config.recording.margin_after") * 60LL;
    duration = b.duration + marginBefore + marginAfter;
  } catch (const std::exception&) {
    marginAfter = 0;
  }

  std::string reference = b.serviceRef;
  if (!seriesChannel.empty()) {
    reference = seriesChannel;
  } else if (system.empty() || !tunerReceives(system)) {
    // No tuner of the box receives it: a stream of the same service in the bouquets, if any.
    if (auto stream = streamReference(b.serviceRef); stream && !stream->empty()) reference = *stream;
  }
  const std::string name = recordingName(b.name, b.season, b.episode);
  const auto keepEntry = [&] {
    if (book_ && b.item) {
      book_->addEntry(b.item, SeriesEntry{b.serviceRef, b.name, b.begin, b.duration, b.season, b.episode});
    }
  };
  if (const auto* set = timerOnTheBox(reference, static_cast<std::time_t>(b.begin), name)) {
    // Only the entry is missing, which the series keeps once the box keeps the timer.
    if (!saveTimersWith(*set)) {
      log.write(std::string("Timer already set on the box, but ") + kNotKept);
      return false;
    }
    log.write("Timer already set on the box: the series keeps its entry");
    keepEntry();
    return true;
  }

  auto entry = std::make_shared<e2::RecordTimerEntry>(
      e2::eServiceReference(reference), static_cast<std::time_t>(begin), static_cast<std::time_t>(begin + duration),
      name, b.shortDescription + b.extendedDescription, b.eventId);
  e2::takeMargins(*entry, static_cast<int>(marginBefore), static_cast<int>(marginAfter));
  entry->dirname = b.path;
  entry->justplay = b.justPlay == "zap";
  entry->alwaysZap = b.justPlay == "zap+record";
  entry->afterEvent = afterEvent;
  entry->descramble = descramble;
  entry->recordEcm = recordEcm;
  if (auto conflicts = e2::RecordTimer::instance().record(entry, false, false)) {
    std::string names;
    for (const auto& other : *conflicts) {
      if (other == entry) continue;
      names += (names.empty() ? "" : ", ") + other->name;
    }
    log.write("Timer refused by the box" + (names.empty() ? std::string() : " (conflicts with " + names + ")"));
    return false;
  }

  if (!saveTimersWith(*entry)) {
    log.write(std::string("Timer set, but ") + kNotKept);
    e2::log::warning("series auto-timers: the timer {} is set for this session only: the box cannot keep its timers",
                     e2::log::quote(name));
    return false;
  }
  // Kept: the series keeps the episode, and the notice goes out.
  keepEntry();
  if (notifierActive && sendNotice && notifierActive() && switchSetting("config.plugins.VyxTimerEntry.phone")) {
    auto tr = [this](const std::string& text) { return translate ? translate(text) : text; };
    const std::string message =
        "\U0001F4FA " + tr("Scheduled recording:") +
        fmt::format("\n\U0001F3AC{} - {}\n{}\n\u23F0 {}", b.name, b.tag, channelText,
                    localText(b.begin, "%d/%m/%y %H:%M:%S"));
    sendNotice(tr("TV Series Timers"), message, "\U0001F17E\uFE0F");
  }
  return true;
}

// ---- the daily schedule ------------------------------------------------------------------------

void SeriesTasker::initialize(e2::python::Ref newSession) {
  session = std::move(newSession);
  // A minute from now the schedule is armed (a later Initialize replaces a pending one).
  if (startup_) startup_->cancel();
  startup_ = e2::delayedCall(60000, [this] {
    startup_.reset();
    restartTimerStart(true);
  });
}

void SeriesTasker::restartTimerStart(bool initializing, int postponeMinutes) {
  try {
    restartTimer.stop();
    timerActive = false;
    if (postponeMinutes > 0) {
      restartTimer.start(postponeMinutes * 60000L, false);
      timerActive = true;
      return;
    }
    const e2::ClockTime daily = clockSetting("config.plugins.VyxTimerEntry.time");
    int toGo = minutesToGo(e2::clock().seconds(), daily.hour, daily.minute);
    if (initializing || toGo > 0) {
      if (toGo < 0) {
        toGo += 1440;
      } else if (toGo == 0) {
        toGo = 1;
      }
      log.write(fmt::format("{} minutes to go", toGo));
      restartTimer.start(toGo * 60000L, false);
      timerActive = true;
      minutes = toGo;
      return;
    }
    // The daily time has come. Chained to the EPG download, the download runs the search.
    if (chainedToDownload()) {
      timerActive = false;
      callback();
    } else {
      initRestart();
    }
  } catch (const std::exception& e) {
    printLine(std::string("RestartTimerStart exception:\n") + e.what());
    e2::log::warning("series auto-timers: the schedule is postponed by 30 minutes: {}", e.what());
    restartTimerStart(true, 30);
  }
}

void SeriesTasker::initRestart() { launchRestart(true); }

void SeriesTasker::callback() {
  if (!session) throw std::runtime_error("the series schedule has no session yet (Initialize was not called)");
  initialize(session);
}

void SeriesTasker::launchRestart(bool confirm) {
  if (!confirm) {
    restartTimerStart(true, 30);
    return;
  }
  launchTimer.emplace();
  launchTimer->onTimeout([this] { runAll(); });
  launchTimer->startLongTimer(4);
}

void SeriesTasker::restartTimerStop() {
  restartTimer.stop();
  timerActive = false;
  minutes = 0;
}

}  // namespace kelvo::taskwarden
