#pragma once
// The EPG cache: the events of the box's services, looked up by service and time, and searched
// by title.
//
// Events are kept per service, sorted by begin, never overlapping: an event that comes in
// replaces the events it overlaps (an event of no length stands between others and replaces only
// one at the same moment, or one it lies inside). A service is the (service id, transport
// stream, network, namespace) of its reference, so the same channel under another service type
// or as a stream of the DVB service shares its events; a reference without a service id is its
// compare text.
//
// Where the events come from:
// - the cache's own file, `config.misc.epgcache_filename` (default /etc/enigma2/epg.dat), written
//   by save(), read again by load();
// - XMLTV guides: on first use and on load(), every channel map /etc/epgimport/*.channels.xml is
//   read into one map, then every other /etc/epgimport/*.xml (but *.sources.xml) is imported as a
//   guide, in name order, unless the cache's file says it holds them as they are now (the same
//   files, sizes and modification times): a guide is imported once, and saved with the cache, as
//   the import tools do, not read again at every start; importXmltv() imports one guide with one
//   map at any time.
// The cache reads its sources the first time it is asked anything on a box root (and again on
// another box root). flush() empties it and keeps it empty (the file stays as it is until the
// next save) until load() or an import; the guides are imported again at the next start.
//
// Bounds, each logged when hit: kMaxEventsPerService events per service (the oldest go first),
// kMaxEvents in all (the rest of an import is left out), texts cut at kMaxTitle /
// kMaxShortDescription / kMaxExtendedDescription bytes, files read up to kMaxGuideBytes (a
// guide), kMaxMapBytes (a channel map) and kMaxCacheFileBytes (the cache's file).
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"

namespace e2 {

class ChannelMap;
struct XmltvProgramme;
struct XmltvRead;

// What an import did.
struct EpgImport {
  std::size_t programmes = 0;  // programmes of the channels the map names, read well
  std::size_t events = 0;      // events stored (a programme counts once for each service it maps to)
  std::size_t skipped = 0;     // malformed programmes left out
  std::size_t unmapped = 0;    // programmes of channels the map does not name
};

class EpgCache {
 public:
  static constexpr std::size_t kMaxEventsPerService = 20000;
  static constexpr std::size_t kMaxEvents = 500000;
  static constexpr std::size_t kMaxTitle = 256;
  static constexpr std::size_t kMaxShortDescription = 1024;
  static constexpr std::size_t kMaxExtendedDescription = 16384;
  static constexpr std::size_t kMaxGuideBytes = std::size_t{64} << 20;
  static constexpr std::size_t kMaxMapBytes = std::size_t{16} << 20;
  static constexpr std::size_t kMaxCacheFileBytes = std::size_t{256} << 20;
  static constexpr int kMaxDuration = 7 * 24 * 3600;
  static constexpr std::time_t kForever = std::numeric_limits<std::time_t>::max();

  // The kinds of search (search()), as Python's eEPGCache names them.
  enum SearchType {
    SIMILAR_BROADCASTINGS_SEARCH = 0,
    EXAKT_TITLE_SEARCH = 1,
    PARTIAL_TITLE_SEARCH = 2,
    START_TITLE_SEARCH = 3,
    END_TITLE_SEARCH = 4,
  };
  enum CaseCheck { CASE_CHECK = 0, NO_CASE_CHECK = 1 };

 private:
  struct State;

 public:
  // An event found, with the reference of its service and its fields; its texts are read only
  // when asked for (from the cache's file, for a service not decoded yet). Valid until the cache
  // next changes.
  class Match {
   public:
    const eServiceReference* service;
    int id() const { return id_; }
    std::time_t begin() const { return static_cast<std::time_t>(begin_); }
    int duration() const { return duration_; }
    std::string_view title() const;
    // The title's number in the cache's title table: equal titles, equal numbers.
    std::uint32_t titleNumber() const { return title_; }
    EpgEvent event() const;  // whole
    // The event as the cache holds it in memory (valid while the cache is unchanged), or nullptr
    // where it lies in the cache's file (event() reads it).
    const EpgEvent* held() const;

   private:
    friend struct EpgCache::State;
    Match(const eServiceReference* ref, const State* state, std::uint32_t service, std::uint32_t index,
          std::int64_t begin, int duration, int id, std::uint32_t title)
        : service(ref),
          state_(state),
          begin_(begin),
          service_(service),
          index_(index),
          title_(title),
          duration_(duration),
          id_(static_cast<std::uint16_t>(id)) {}
    const State* state_;
    std::int64_t begin_;
    std::uint32_t service_, index_;  // the service's number in the cache, the event's in the service
    std::uint32_t title_;
    std::int32_t duration_;
    std::uint16_t id_;
  };

  // The box's cache.
  static EpgCache& instance();
  // An empty cache of its own (tests, benchmarks): it reads no source by itself.
  EpgCache();
  ~EpgCache();
  EpgCache(const EpgCache&) = delete;
  EpgCache& operator=(const EpgCache&) = delete;

  // The event of a service at a time (-1: now) with direction 0, or the event before (-1) or
  // after (+1) the one at that time (in a gap: the last one before it, the first one after it);
  // nothing when there is none.
  std::optional<EpgEvent> lookup(const eServiceReference& ref, std::time_t when, int direction) const;
  // The event of a service with that event id.
  std::optional<EpgEvent> lookupById(const eServiceReference& ref, int eventId) const;

  // The same without a copy: valid until the cache next changes.
  const EpgEvent* find(const eServiceReference& ref, std::time_t when, int direction) const;
  const EpgEvent* findById(const eServiceReference& ref, int eventId) const;
  // The events of a service from `from` (-1: now) until `until`, in begin order: the one running
  // at `from` first, then every one that begins before `until`. Valid until the cache changes.
  std::vector<const EpgEvent*> window(const eServiceReference& ref, std::time_t from,
                                      std::time_t until = kForever) const;
  // Every event of a service, in begin order (copies).
  std::vector<EpgEvent> schedule(const eServiceReference& ref) const;

  // Events by title: EXAKT (equal), PARTIAL (contains), START (begins with), END (ends with);
  // NO_CASE_CHECK compares full Unicode case folds (host/e2/text), "Été" finds "ÉTÉ", but accents
  // stay (no "Ete"). At most `max` matches (max <= 0: all), by begin, then service.
  std::vector<Match> search(SearchType type, std::string_view text, CaseCheck caseCheck, long max = 0) const;
  // The broadcasts of the same programme: events with the same title and descriptions as the
  // event `eventId` of `ref`, on any service, the event itself left out.
  std::vector<Match> similar(const eServiceReference& ref, int eventId, long max = 0) const;

  // The cursor of startTimeQuery: the events of window(ref, begin, ...) taken one by one. begin
  // -1 starts at the first event the cache has; minutes -1 runs to the last one, else to begin
  // (now when begin is -1) plus that many minutes. False (and an empty cursor) when the service
  // has no event.
  bool startTimeQuery(const eServiceReference& ref, std::time_t begin = -1, int minutes = -1);
  std::optional<EpgEvent> nextTimeEntry();

  // Adds events of one service (their ids kept; 0, or one taken by another event of the service,
  // gets the next free id from a stable start made of the begin and `idSeed`). Texts are made
  // valid UTF-8 and cut to the bounds. Returns how many were stored.
  std::size_t add(const eServiceReference& ref, std::vector<EpgEvent> events, std::string_view idSeed = {});
  // Imports an XMLTV guide (real paths) with a channel map; a file that cannot be read imports
  // nothing (logged).
  EpgImport importXmltv(const std::filesystem::path& guide, const std::filesystem::path& channels);
  EpgImport importXmltv(const std::filesystem::path& guide, const ChannelMap& map);
  // The same from the text of a guide; `origin` names it in log lines.
  EpgImport importXmltvText(std::string_view guide, const ChannelMap& map, std::string_view origin);

  // Empties the cache (one service: only its events).
  void flush();
  void flush(const eServiceReference& ref);
  // Empties the cache and reads its sources again (the cache's file, then /etc/epgimport).
  void load();
  // Writes the cache to its file atomically; false (logged) when it cannot be written, or when the
  // file changed on the box while texts were still read from it (it is kept as it is then).
  bool save();
  // Whether events were added, imported or flushed since the cache was last saved or read from
  // its file alone: the box saves it at shut-down then, so nothing a plug-in imported is lost and
  // a guide imported at the start is not imported again at the next.
  bool changed() const { return changed_; }
  // The cache's file on the box (real path).
  static std::filesystem::path cacheFile();

  // The cache's file format: serialize() gives the bytes save() writes; deserialize() replaces
  // the cache by the file's events, or empties it and returns false with `why` when the bytes
  // are no good file of ours (damaged, cut, another version, over a bound). The file is checked
  // whole at once and kept as it was read (one buffer); a service's events are decoded from it
  // when the service is first asked for or changed (add, an import); the search, the counts and
  // the writing read the file's arrays as they lie. A file of an earlier version is decoded
  // whole when it is read. The box's own file (load(), the first use) keeps only its arrays in
  // memory: the texts are read from the file, held open, when they are asked for (unless it lies
  // on a medium mounted into the box, which is to stay free to be unmounted: then it is kept
  // whole).
  std::string serialize() const;
  bool deserialize(std::string_view data, std::string& why);

  std::size_t eventCount() const;
  std::size_t serviceCount() const;

  // t plus that many minutes; kForever for a negative count or past the end of time.
  static std::time_t laterBy(std::time_t t, long long minutes);

  // The key the cache files a reference's events under ("" for an invalid reference).
  static std::string serviceKey(const eServiceReference& ref);

 private:
  void ensureLoaded() const;
  // An import without keeping the cache as a file afterwards: of a text, of a file (none when it
  // cannot be read, logged).
  EpgImport importText(std::string_view guide, const ChannelMap& map, std::string_view origin);
  std::optional<EpgImport> importFile(const std::filesystem::path& guide, const ChannelMap& map);
  // The import itself: the programmes `readGuide` hands on, stored once it read the whole guide
  // well (none when the file cannot be read, logged).
  std::optional<EpgImport> importRead(
      const ChannelMap& map, std::string_view origin,
      const std::function<XmltvRead(const std::function<void(XmltvProgramme&&)>&)>& readGuide);
  // Reads the cache's file and imports the guides that changed since; true when it imported.
  bool readSources();
  std::unique_ptr<State> state_;
  bool own_ = false;  // the box's cache: reads its sources by itself
  bool changed_ = false;
};

// Where the cache's file lives: config.misc.epgcache_filename (defined here when the tree has
// no such setting yet).
std::string epgCacheFilename();

}  // namespace e2
