#pragma once
// The EPG cache's state, which the files of the cache share: epgcache.cpp (the services' events:
// lookups, adding, flushing), epgcache_titles.cpp (the title table's index and the search),
// epgcache_file.cpp (the cache's own file: read, decoded, written, the cache kept as one) and
// epgcache_import.cpp (XMLTV guides and the sources read on first use). Only they include it.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "e2/base/files.hpp"
#include "e2/base/hash.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/epg/epgfile.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {

struct EpgCache::State {
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();  // no index (yet)
  static constexpr std::size_t kMaxReferenceText = 4096;
  static constexpr std::size_t kMaxCode = 8;

  struct Service {
    eServiceReference ref;
    std::vector<EpgEvent> events;       // by begin (then end); never two in conflict
    std::vector<std::uint32_t> titles;  // of each event: its title's id in the title table
    // Its events while they are still in the cache's file (fileEvents > 0): decoded when the
    // service is first asked for.
    std::uint32_t fileFirst = 0, fileEvents = 0;
    std::size_t size() const { return fileEvents > 0 ? fileEvents : events.size(); }
  };

  // The cache's file of version 3 read whole into one buffer of its own: the events of services
  // not decoded yet are read from it as they lie. Read from the box, only the bytes before its
  // strings stay in memory once it is checked: the texts are read from the file, kept open, when
  // they are asked for.
  struct CacheFile {
    struct Free {
      void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> bytes;
    std::size_t size = 0;
    FileDescriptor fd;  // the file on the box it was read from, or none (bytes given)
    struct stat read {};
    epgfile::Layout layout;
    std::string_view view() const { return {bytes.get(), size}; }
    static CacheFile of(std::string_view data) {
      CacheFile file;
      file.bytes.reset(static_cast<char*>(std::malloc(data.size() + 1)));
      if (!file.bytes) throw std::bad_alloc();
      std::memcpy(file.bytes.get(), data.data(), data.size());
      file.size = data.size();
      return file;
    }
    // Only the bytes before the strings kept, which are read from the file from now on.
    void keepStringsOnDisk() {
      const std::size_t kept = layout.keptBytes();
      if (fd.get() < 0 || kept >= size) return;
      if (char* smaller = static_cast<char*>(std::realloc(bytes.get(), kept))) {
        (void)bytes.release();
        bytes.reset(smaller);
      }
      size = kept;
      layout.readStringsFrom(view(), fd.get(), read);
    }
  };

  // The cache's file, or nothing (`why` says why): only a regular file, never through a link, never
  // waiting on a FIFO, at most `max` bytes, read straight into the buffer it is kept in.
  static std::optional<CacheFile> readCacheFile(const std::filesystem::path& path, std::size_t max, std::string& why);

  // Two events cannot both be kept: they overlap, or are the same slot, or one of no length lies
  // inside the other.
  static bool conflicts(const EpgEvent& a, const EpgEvent& b);

  static bool earlier(const EpgEvent& a, const EpgEvent& b);

  // Valid UTF-8 of at most `max` bytes, cut before a character; true when anything changed.
  static bool fitText(std::string& s, std::size_t max);

  // An event found: its begin (the key of the search's order), where it is, and the fields a match
  // gives.
  struct Found {
    std::int64_t begin;
    std::uint32_t service, index, title;
    std::int32_t duration;
    std::uint16_t id;
  };

  // Events found, taken service by service, put in order by begin: a stable sort, so that those of
  // one begin stay in the order they were taken. Many of them over a span of begins within 2^32
  // seconds (any guide) are sorted by the begin's two 16-bit halves, a counting pass each.
  static void sortByBegin(std::vector<Found>& found);

  class TitleTable {
   public:
    std::size_t size() const { return plainStart_.size(); }

    // The number of a title, taken in when it is new (its fold made then, once).
    std::uint32_t intern(std::string_view title) {
      if (slots_.empty()) rehash(64);
      const std::uint64_t h = fnv1a(title);
      const std::size_t slot = probe(title, h);
      if (slots_[slot] != kNone) return slots_[slot];
      const auto id = static_cast<std::uint32_t>(size());
      append(plain_, plainStart_, title);
      append(folded_, foldedStart_, text::casefold(title));
      if ((size() + 1) * 2 > slots_.size()) {
        rehash(std::max<std::size_t>(slots_.size() * 2, 64));
      } else {
        slots_[slot] = id;
      }
      return id;
    }
    std::optional<std::uint32_t> find(std::string_view title) const {
      if (slots_.empty()) return std::nullopt;
      const std::uint32_t id = slots_[probe(title, fnv1a(title))];
      return id == kNone ? std::nullopt : std::optional(id);
    }

    std::string_view plain(std::uint32_t t) const { return slice(plain_, plainStart_, t); }
    std::string_view folded(std::uint32_t t) const { return slice(folded_, foldedStart_, t); }
    // All of them, where each begins there and where it ends (its NUL).
    const std::string& text(bool folding) const { return folding ? folded_ : plain_; }
    const std::vector<std::uint32_t>& starts(bool folding) const { return folding ? foldedStart_ : plainStart_; }
    std::size_t end(bool folding, std::size_t t) const {
      return end(text(folding), starts(folding), t);
    }

    // Room for this many titles more, without growing step by step.
    void reserve(std::size_t more) {
      plainStart_.reserve(size() + more);
      foldedStart_.reserve(size() + more);
      std::size_t want = 64;
      while (want < (size() + more + 1) * 2) want *= 2;
      if (want > slots_.size()) rehash(want);
    }

    // Keeps the titles `keep` says, in their order; what each number became (kNone: gone).
    std::vector<std::uint32_t> keepOnly(const std::function<bool(std::uint32_t)>& keep) {
      TitleTable kept;
      std::vector<std::uint32_t> renumber(size(), kNone);
      for (std::uint32_t t = 0; t < size(); ++t) {
        if (!keep(t)) continue;
        renumber[t] = static_cast<std::uint32_t>(kept.size());
        append(kept.plain_, kept.plainStart_, plain(t));
        append(kept.folded_, kept.foldedStart_, folded(t));
      }
      kept.rehash(64);
      *this = std::move(kept);
      return renumber;
    }

    void clear() { *this = TitleTable(); }

   private:
    static void append(std::string& text, std::vector<std::uint32_t>& starts, std::string_view title) {
      if (text.empty()) text += '\0';
      starts.push_back(static_cast<std::uint32_t>(text.size()));
      text += title;
      text += '\0';
    }
    static std::size_t end(const std::string& text, const std::vector<std::uint32_t>& starts, std::size_t t) {
      return (t + 1 < starts.size() ? starts[t + 1] : text.size()) - 1;
    }
    static std::string_view slice(const std::string& text, const std::vector<std::uint32_t>& starts, std::uint32_t t) {
      return std::string_view(text).substr(starts[t], end(text, starts, t) - starts[t]);
    }
    // The slot of the title, or the empty slot where it would go.
    std::size_t probe(std::string_view title, std::uint64_t h) const {
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        if (slots_[i] == kNone || plain(slots_[i]) == title) return i;
      }
    }
    // A table of `capacity` slots (a power of two, at least twice the titles) for every title.
    void rehash(std::size_t capacity) {
      while (capacity < (size() + 1) * 2) capacity *= 2;
      slots_.assign(capacity, kNone);
      for (std::uint32_t t = 0; t < size(); ++t) slots_[probe(plain(t), fnv1a(plain(t)))] = t;
    }

    std::string plain_, folded_;
    std::vector<std::uint32_t> plainStart_, foldedStart_;
    std::vector<std::uint32_t> slots_;  // title numbers, kNone for an empty slot
  };

  std::vector<Service> services;
  std::unordered_map<std::string, std::uint32_t> byKey;
  std::size_t total = 0;  // the events of services not decoded yet count too

  // The cache's file as read (its bytes checked whole), while some of its services are not
  // decoded yet: a service's events are decoded when it is first asked for or changed; the
  // search, the counts and save() read them from the file as they lie.
  CacheFile file;
  // The file's titles: their ids in the title table, each taken in when an event of it is first
  // read (kNone until then), so that a boot makes no title table of the whole file.
  mutable std::vector<std::uint32_t> fileTitles;
  // The file on the box changed in place while texts were still to be read from it (logged once):
  // it is not written over until it is read again, so that what was put there is kept.
  mutable bool fileChanged = false;
  // The files in the cache's place that a save left as they were (not the cache's), each told to
  // the user once a run.
  std::set<std::string> refusalsTold;
  std::size_t inFile = 0;                 // services not decoded yet

  // The title table: each distinct title once, with its case fold made when it came in.
  mutable TitleTable titles;

  // The search's index, made again after a change when a search needs it: every event numbered
  // service after service (eventStart[s] + its index in service s), and the numbers of each
  // title's events, postings[postingStart[t]...postingStart[t + 1]] (none: a title no event has
  // any more). A search of a few events takes them from there; one of many walks the services'
  // own title numbers instead, those of the file as they lie.
  bool indexFresh = false;
  std::vector<std::uint32_t> eventStart;
  std::vector<std::uint32_t> postingStart, postings;

  // Bounds hit since the last report.
  std::size_t textsCut = 0, oldestDropped = 0, leftOut = 0, badReferences = 0, unfit = 0;

  bool loaded = false;
  std::string loadedRoot;  // the box root read from (its text: comparing paths costs more)
  // The files of /etc/epgimport whose events the cache holds, as they were when imported: read
  // from and saved with the cache's file, so that a guide is imported once, not at every start.
  std::vector<epgfile::ImportedFile> imported;

  std::vector<EpgEvent> cursor;
  std::size_t cursorNext = 0;

  // The service of a reference, its events decoded.
  Service* find(const eServiceReference& ref);

  // Takes the bytes of a cache's file: checks them whole; a file of version 3 is kept, and the
  // events of its services decoded when they are first asked for, one of an earlier version is
  // decoded whole. False with `why` (and the cache left empty) when they are no good file.
  bool open(CacheFile data, std::string& why);

  // Events i to i + n - 1 of a service not decoded yet, from the cache's file (checked whole when
  // it was read) into out[0] to out[n - 1]: their titles the title table's, their texts without
  // control characters and made valid UTF-8 as add() makes them.
  void readFromFile(const Service& s, std::uint32_t i, std::uint32_t n, EpgEvent* out) const;
  void readFromFile(const Service& s, std::uint32_t i, EpgEvent& e) const { readFromFile(s, i, 1, &e); }

  // Logs once that the cache's file changed in place while texts were still read from it.
  void noteLostTexts() const;

  // The bytes of the cache's file for what the cache holds (the services not decoded yet read
  // from the file a service at a time). `ontoFile`: the services not decoded yet copied from the
  // cache's file as they lie, its strings kept whole (see epgfile::write).
  std::string write(bool ontoFile = false) const;

  // Decodes a service's events from the cache's file.
  void decode(Service& s);

  // The events of the services decoded (not in the cache's file).
  std::size_t decodedEvents() const;

  // Keeps what the cache holds as a file of its own in memory instead of decoded events (after an
  // import: the guide's events then take the room of the file's arrays and strings).
  // The file's events still in it are copied as they lie, unless they are fewer than half the
  // file's: then the file is written anew, so that the strings of events gone do not pile up.
  void compact();

  void dropFile();

  // The id of the file's title t in the title table.
  std::uint32_t fileTitle(std::uint32_t t) const;
  void takeFileTitle(std::uint32_t t, std::string title) const;
  // The titles of the file's events in `spans` (first event, count) not taken in yet, read at once
  // in the order they lie in the file.
  void takeFileTitles(const std::vector<std::pair<std::size_t, std::size_t>>& spans) const;

  std::uint32_t intern(std::string_view title) const { return titles.intern(title); }

  void clear();

  std::size_t postingCount(std::uint32_t t) const {
    return t + 1 < postingStart.size() ? postingStart[t + 1] - postingStart[t] : 0;
  }
  bool used(std::uint32_t t) const { return postingCount(t) > 0; }

  // The title number of a service's event i.
  std::uint32_t titleOf(const Service& service, std::uint32_t i) const;

  // The events numbered and each title's postings (every title of the file's events taken in).
  void collectPostings();

  // Drops the titles no event has any more (after replacements), when they are most of them.
  void compactTitles();

  void buildIndex();

  // The titles (numbers) that match, by the kind of search, walking the titles' joined text.
  std::vector<std::uint32_t> matchTitles(SearchType type, std::string_view query, bool folding) const;

  // The events of these titles, by begin, then service, then their order in it, at most `max`
  // (0: all), those `keep` accepts. A few are taken from the postings; for many, the services'
  // own title numbers are read where they lie, each service's events being in that order
  // already: all of them are taken service by service and sorted by begin, or, for a search with
  // a limit, the services are merged, each walked up to its next wanted event only when the merge
  // needs it, and the merge stops at the limit.
  std::vector<Match> matches(const std::vector<std::uint32_t>& wanted, long max,
                             const std::function<bool(std::uint32_t, std::uint32_t)>& keep = {}) const;

  Found foundAt(std::uint32_t s, std::uint32_t i) const;
  Match matchOf(const Found& f) const;

  // Makes an event fit the cache: valid UTF-8 texts within their bounds, values within their
  // fields. False when it cannot be kept.
  bool fit(EpgEvent& e);

  std::size_t store(const eServiceReference& ref, std::vector<EpgEvent> events, std::string_view idSeed);

  void reportBounds(std::string_view origin);
};

}  // namespace e2

