#include "e2/epg/epgcache.hpp"

#include <fmt/format.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "e2/base/boxpath.hpp"
#include "e2/base/hash.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/epg/epgfile.hpp"
#include "e2/epg/xmltv.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/interrupted.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/controls.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {

namespace {

constexpr std::size_t kMaxRatings = 16, kMaxGenres = 16, kMaxComponents = 32, kMaxCode = 8;
constexpr std::size_t kMaxReferenceText = 4096;
constexpr std::size_t kMaxSourceFiles = 64;
// The guides of the box's folder are imported as one batch: the cache keeps itself as a file
// again once this many events came in as events (and at the end), not after every guide, which
// would cost every event held once per guide.
constexpr std::size_t kImportBatch = 50000;
constexpr std::time_t kBeginning = std::numeric_limits<std::time_t>::min();
constexpr std::time_t kLatest = 253402300799;  // 9999-12-31 23:59:59 UTC

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();  // no index (yet)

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
std::optional<CacheFile> readCacheFile(const std::filesystem::path& path, std::size_t max, std::string& why) {
  CacheFile file;
  file.fd = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const int fd = file.fd.get();
  if (fd < 0) {
    why = errno == ELOOP ? notRegularReason(S_IFLNK) : std::strerror(errno);
    return std::nullopt;
  }
  struct stat& st = file.read;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) why = std::strerror(errno);
  if (ok && !S_ISREG(st.st_mode)) {
    ok = false;
    why = notRegularReason(st.st_mode);
  }
  if (ok && static_cast<std::uintmax_t>(st.st_size) > max) {
    ok = false;
    why = "larger than " + std::to_string(max) + " bytes";
  }
  if (ok) {
    const auto size = static_cast<std::size_t>(st.st_size);
    file.bytes.reset(static_cast<char*>(std::malloc(size + 1)));  // one more: a file grown since is seen
    if (!file.bytes) throw std::bad_alloc();
    while (ok && file.size <= size) {
      const ssize_t n = ::read(fd, file.bytes.get() + file.size, size + 1 - file.size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        why = std::strerror(errno);
      }
      if (n <= 0) break;
      file.size += static_cast<std::size_t>(n);
    }
    if (ok && file.size != size) {
      ok = false;
      why = "changed while it was read";
    }
  }
  if (!ok) return std::nullopt;
  return file;
}

// Two events cannot both be kept: they overlap, or are the same slot, or one of no length lies
// inside the other.
bool conflicts(const EpgEvent& a, const EpgEvent& b) {
  if (a.begin == b.begin && a.duration == b.duration) return true;
  if (a.duration > 0 && b.duration > 0) return a.begin < b.end() && b.begin < a.end();
  if (a.duration == 0 && b.duration == 0) return false;
  const EpgEvent& point = a.duration == 0 ? a : b;
  const EpgEvent& span = a.duration == 0 ? b : a;
  return span.begin < point.begin && point.begin < span.end();
}

bool earlier(const EpgEvent& a, const EpgEvent& b) {
  return a.begin != b.begin ? a.begin < b.begin : a.duration < b.duration;
}

// Valid UTF-8 of at most `max` bytes, cut before a character; true when anything changed.
bool fitText(std::string& s, std::size_t max) {
  bool changed = false;
  if (!text::isValidUtf8(s)) {
    s = text::decodeUtf8(s, text::Errors::Replace);
    changed = true;
  }
  if (s.size() > max) {
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    changed = true;
  }
  return changed;
}

// Index of the first event that begins after t (upper) or at or after t (lower).
std::size_t beginsAfter(const std::vector<EpgEvent>& ev, std::time_t t) {
  return static_cast<std::size_t>(
      std::upper_bound(ev.begin(), ev.end(), t, [](std::time_t v, const EpgEvent& e) { return v < e.begin; }) -
      ev.begin());
}
std::size_t beginsFrom(const std::vector<EpgEvent>& ev, std::time_t t) {
  return static_cast<std::size_t>(
      std::lower_bound(ev.begin(), ev.end(), t, [](const EpgEvent& e, std::time_t v) { return e.begin < v; }) -
      ev.begin());
}

// The event running at t (begin <= t < end).
std::optional<std::size_t> runningAt(const std::vector<EpgEvent>& ev, std::time_t t) {
  for (std::size_t i = beginsAfter(ev, t); i > 0;) {
    const EpgEvent& e = ev[--i];
    if (e.duration > 0) return t < e.end() ? std::optional(i) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::size_t> indexAt(const std::vector<EpgEvent>& ev, std::time_t t, int direction) {
  const auto running = runningAt(ev, t);
  if (direction == 0) return running;
  if (direction > 0) {
    const std::size_t next = running ? *running + 1 : beginsFrom(ev, t);
    return next < ev.size() ? std::optional(next) : std::nullopt;
  }
  if (running) return *running > 0 ? std::optional(*running - 1) : std::nullopt;
  const std::size_t after = beginsAfter(ev, t);
  return after > 0 ? std::optional(after - 1) : std::nullopt;
}

// [first, last) of the events that run at `from` or begin before `until`.
std::pair<std::size_t, std::size_t> windowOf(const std::vector<EpgEvent>& ev, std::time_t from, std::time_t until) {
  std::size_t first = beginsFrom(ev, from);
  while (first > 0 && ev[first - 1].end() > from) --first;
  std::size_t last = first;
  // Those that begin before `from` run at it.
  while (last < ev.size() && (ev[last].begin < until || ev[last].begin < from)) ++last;
  return {first, last};
}

std::time_t nowOr(std::time_t t) { return t == -1 ? clock().seconds() : t; }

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
void sortByBegin(std::vector<Found>& found) {
  const auto byBegin = [](const Found& a, const Found& b) { return a.begin < b.begin; };
  if (found.size() < 4096) {
    std::stable_sort(found.begin(), found.end(), byBegin);
    return;
  }
  const auto [low, high] = std::minmax_element(found.begin(), found.end(), byBegin);
  const std::int64_t first = low->begin;
  if (static_cast<std::uint64_t>(high->begin - first) > std::numeric_limits<std::uint32_t>::max()) {
    std::stable_sort(found.begin(), found.end(), byBegin);
    return;
  }
  std::vector<Found> sorted(found.size());
  for (const int shift : {0, 16}) {
    std::vector<std::size_t> count(0x10001, 0);
    const auto digit = [&](const Found& f) { return (static_cast<std::uint64_t>(f.begin - first) >> shift) & 0xFFFF; };
    for (const Found& f : found) ++count[digit(f) + 1];
    for (std::size_t d = 1; d < count.size(); ++d) count[d] += count[d - 1];
    for (const Found& f : found) sorted[count[digit(f)]++] = f;
    found.swap(sorted);
  }
}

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

}  // namespace

std::time_t EpgCache::laterBy(std::time_t t, long long minutes) {
  if (minutes < 0) return kForever;
  if (minutes > (kForever - std::max<std::time_t>(t, 0)) / 60) return kForever;
  return t + static_cast<std::time_t>(minutes) * 60;
}

struct EpgCache::State {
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
  Service* find(const eServiceReference& ref) {
    auto it = byKey.find(serviceKey(ref));
    if (it == byKey.end()) return nullptr;
    Service& s = services[it->second];
    if (s.fileEvents > 0) {
      decode(s);
      reportBounds("cache file");
    }
    return &s;
  }

  // Takes the bytes of a cache's file: checks them whole; a file of version 3 is kept, and the
  // events of its services decoded when they are first asked for, one of an earlier version is
  // decoded whole. False with `why` (and the cache left empty) when they are no good file.
  bool open(CacheFile data, std::string& why);

  // Events i to i + n - 1 of a service not decoded yet, from the cache's file (checked whole when
  // it was read) into out[0] to out[n - 1]: their titles the title table's, their texts without
  // control characters and made valid UTF-8 as add() makes them.
  void readFromFile(const Service& s, std::uint32_t i, std::uint32_t n, EpgEvent* out) const {
    file.layout.read(s.fileFirst + i, n, out, false);
    takeFileTitles({{s.fileFirst + i, n}});
    noteLostTexts();
    for (std::uint32_t k = 0; k < n; ++k) {
      EpgEvent& e = out[k];
      e.name = titles.plain(fileTitles[file.layout.title(s.fileFirst + i + k)]);
      text::dropControls(e.shortDescription, true);
      text::dropControls(e.extendedDescription, true);
      fitText(e.shortDescription, kMaxShortDescription);
      fitText(e.extendedDescription, kMaxExtendedDescription);
      for (auto& r : e.parentalRatings) fitText(r.country, kMaxCode);
      for (auto& c : e.components) {
        fitText(c.language, kMaxCode);
        fitText(c.text, epgfile::kMaxComponentText);
      }
    }
  }
  void readFromFile(const Service& s, std::uint32_t i, EpgEvent& e) const { readFromFile(s, i, 1, &e); }

  // Logs once that the cache's file changed in place while texts were still read from it.
  void noteLostTexts() const {
    if (!file.layout.stringsLost() || fileChanged) return;
    fileChanged = true;
    log::error("EPG cache: its file changed on the box while the texts of events not decoded yet were still read "
               "from it; those events go on without their texts, and the file is not written over until it is "
               "read again");
  }

  // The bytes of the cache's file for what the cache holds (the services not decoded yet read
  // from the file a service at a time). `ontoFile`: the services not decoded yet copied from the
  // cache's file as they lie, its strings kept whole (see epgfile::write).
  std::string write(bool ontoFile = false) const {
    epgfile::Source source;
    source.services = services.size();
    source.service = [&](std::size_t s) { return std::pair(&services[s].ref, services[s].size()); };
    std::vector<EpgEvent> read;  // the events of service `readOf` from the file
    std::size_t readOf = services.size();
    source.event = [&](std::size_t s, std::size_t i, EpgEvent&) -> const EpgEvent& {
      const Service& service = services[s];
      if (service.fileEvents == 0) return service.events[i];
      if (readOf != s) {
        read.resize(service.fileEvents);
        readFromFile(service, 0, service.fileEvents, read.data());
        readOf = s;
      }
      return read[i];
    };
    if (!ontoFile || inFile == 0) return epgfile::write(source, imported);
    source.kept = [&](std::size_t s) -> std::optional<std::uint32_t> {
      const Service& service = services[s];
      return service.fileEvents > 0 ? std::optional(service.fileFirst) : std::nullopt;
    };
    return epgfile::write(source, file.layout, imported);
  }

  // Decodes a service's events from the cache's file.
  void decode(Service& s) {
    std::vector<EpgEvent> events(s.fileEvents);
    std::vector<std::uint32_t> titles(s.fileEvents);
    readFromFile(s, 0, s.fileEvents, events.data());
    for (std::uint32_t i = 0; i < s.fileEvents; ++i) titles[i] = fileTitle(file.layout.title(s.fileFirst + i));
    s.events = std::move(events);
    s.titles = std::move(titles);
    s.fileEvents = 0;
    if (--inFile == 0) dropFile();
  }

  // The events of the services decoded (not in the cache's file).
  std::size_t decodedEvents() const {
    std::size_t n = 0;
    for (const auto& s : services) n += s.fileEvents == 0 ? s.events.size() : 0;
    return n;
  }

  // Keeps what the cache holds as a file of its own in memory instead of decoded events (after an
  // import: the guide's events then take the room of the file's arrays and strings).
  // The file's events still in it are copied as they lie, unless they are fewer than half the
  // file's: then the file is written anew, so that the strings of events gone do not pile up.
  void compact() {
    std::size_t decoded = 0, kept = 0;
    for (const auto& s : services) {
      decoded += s.fileEvents == 0 ? s.events.size() : 0;
      kept += s.fileEvents;
    }
    if (decoded == 0) return;
    std::string bytes = write(inFile > 0 && kept * 2 >= file.layout.events());
    const bool wasLoaded = loaded;
    const std::string root = loadedRoot;
    auto keptCursor = std::move(cursor);
    const auto keptNext = cursorNext;
    clear();
    cursor = std::move(keptCursor);
    cursorNext = keptNext;
    CacheFile made = CacheFile::of(bytes);
    std::string().swap(bytes);
    std::string why;
    if (!open(std::move(made), why)) log::error("EPG cache: its events could not be kept as a file: {}", why);
    loaded = wasLoaded;
    loadedRoot = root;
  }

  void dropFile() {
    file = CacheFile();
    std::vector<std::uint32_t>().swap(fileTitles);
    inFile = 0;
  }


  // The id of the file's title t in the title table.
  std::uint32_t fileTitle(std::uint32_t t) const {
    if (fileTitles[t] == kNone) {
      takeFileTitle(t, file.layout.titleText(t));
      noteLostTexts();
    }
    return fileTitles[t];
  }
  void takeFileTitle(std::uint32_t t, std::string title) const {
    text::dropControls(title);
    fitText(title, kMaxTitle);
    fileTitles[t] = intern(std::move(title));
  }
  // The titles of the file's events in `spans` (first event, count) not taken in yet, read at once
  // in the order they lie in the file.
  void takeFileTitles(const std::vector<std::pair<std::size_t, std::size_t>>& spans) const {
    std::size_t events = 0;
    for (const auto& span : spans) events += span.second;
    // (A few events, as one event's row asks for: their titles looked for among those taken.)
    std::vector<std::uint8_t> asked(events > 64 ? fileTitles.size() : 0, 0);
    std::vector<std::uint32_t> which;
    for (const auto& [first, count] : spans) {
      for (std::size_t i = first; i < first + count; ++i) {
        const std::uint32_t t = file.layout.title(i);
        if (fileTitles[t] != kNone) continue;
        if (asked.empty() ? std::find(which.begin(), which.end(), t) != which.end() : asked[t] != 0) continue;
        if (!asked.empty()) asked[t] = 1;
        which.push_back(t);
      }
    }
    file.layout.titleTexts(which, [&](std::uint32_t t, std::string_view text) { takeFileTitle(t, std::string(text)); });
  }

  std::uint32_t intern(std::string_view title) const { return titles.intern(title); }

  void clear() {
    services.clear();
    byKey.clear();
    total = 0;
    dropFile();
    titles.clear();
    indexFresh = false;
    for (auto* v : {&eventStart, &postingStart, &postings}) std::vector<std::uint32_t>().swap(*v);
    cursor.clear();
    cursorNext = 0;
    imported.clear();
  }

  std::size_t postingCount(std::uint32_t t) const {
    return t + 1 < postingStart.size() ? postingStart[t + 1] - postingStart[t] : 0;
  }
  bool used(std::uint32_t t) const { return postingCount(t) > 0; }

  // The title number of a service's event i.
  std::uint32_t titleOf(const Service& service, std::uint32_t i) const {
    return service.fileEvents > 0 ? fileTitle(file.layout.title(service.fileFirst + i)) : service.titles[i];
  }

  // The events numbered and each title's postings (every title of the file's events taken in).
  void collectPostings() {
    if (inFile > 0) {  // the file's titles are taken in now, most of them at once
      titles.reserve(fileTitles.size());
      std::vector<std::pair<std::size_t, std::size_t>> spans;
      for (const Service& s : services) {
        if (s.fileEvents > 0) spans.emplace_back(s.fileFirst, s.fileEvents);
      }
      takeFileTitles(spans);
      noteLostTexts();
    }
    eventStart.assign(services.size() + 1, 0);
    for (std::size_t s = 0; s < services.size(); ++s) {
      eventStart[s + 1] = eventStart[s] + static_cast<std::uint32_t>(services[s].size());
    }
    // Two passes over the events' titles, the first taking them in (no copy of them all is made).
    // (The titles of the file's events are all that can come in meanwhile.)
    std::vector<std::uint32_t> count(titles.size() + (inFile > 0 ? fileTitles.size() : 0), 0);
    for (const auto& service : services) {
      for (std::uint32_t i = 0; i < service.size(); ++i) ++count[titleOf(service, i)];
    }
    postingStart.assign(titles.size() + 1, 0);
    for (std::size_t t = 0; t < titles.size(); ++t) postingStart[t + 1] = postingStart[t] + count[t];
    std::copy(postingStart.begin(), postingStart.end() - 1, count.begin());  // where each title's go next
    postings.resize(eventStart.back());
    for (std::uint32_t s = 0; s < services.size(); ++s) {
      for (std::uint32_t i = 0; i < services[s].size(); ++i) {
        postings[count[titleOf(services[s], i)]++] = eventStart[s] + i;
      }
    }
  }

  // Drops the titles no event has any more (after replacements), when they are most of them.
  void compactTitles() {
    std::size_t inUse = 0;
    for (std::uint32_t t = 0; t < titles.size(); ++t) inUse += used(t) ? 1 : 0;
    if (titles.size() < 4096 || inUse * 2 >= titles.size()) return;
    const auto renumber = titles.keepOnly([&](std::uint32_t t) { return used(t); });
    // (The postings stay as they are: the titles keep their order.)
    std::vector<std::uint32_t> start(titles.size() + 1, 0);
    for (std::uint32_t t = 0; t < renumber.size(); ++t) {
      if (renumber[t] != kNone) start[renumber[t] + 1] = postingStart[t + 1];
    }
    postingStart = std::move(start);
    for (auto& service : services) {
      for (auto& t : service.titles) t = renumber[t];
    }
    for (auto& t : fileTitles) {
      if (t != kNone) t = renumber[t];  // a title no event has any more is taken in again when read
    }
  }

  void buildIndex() {
    if (indexFresh) return;
    collectPostings();
    compactTitles();
    indexFresh = true;
  }

  // The titles (numbers) that match, by the kind of search, walking the titles' joined text.
  std::vector<std::uint32_t> matchTitles(SearchType type, std::string_view query, bool folding) const {
    std::vector<std::uint32_t> out;
    if (type == EXAKT_TITLE_SEARCH && !folding) {
      if (auto t = titles.find(query); t && used(*t)) out.push_back(*t);
      return out;
    }
    if (query.find('\0') != std::string_view::npos) return out;  // no title holds one
    const std::string& joined = titles.text(folding);
    const std::vector<std::uint32_t>& start = titles.starts(folding);
    const auto endOf = [&](std::size_t t) { return titles.end(folding, t); };
    // What is looked for: the query with the NULs around it that the kind of search asks for.
    std::string needle;
    const bool atStart = type == EXAKT_TITLE_SEARCH || type == START_TITLE_SEARCH;
    const bool atEnd = type == EXAKT_TITLE_SEARCH || type == END_TITLE_SEARCH;
    if (atStart) needle += '\0';
    needle += query;
    if (atEnd) needle += '\0';
    const std::string_view text(joined);
    if (needle.empty()) {  // a partial search for "": every title
      for (std::uint32_t t = 0; t < start.size(); ++t) {
        if (used(t)) out.push_back(t);
      }
      return out;
    }
    for (std::size_t pos = 0; pos < text.size();) {
      const void* hit = ::memmem(text.data() + pos, text.size() - pos, needle.data(), needle.size());
      if (!hit) break;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + (atStart ? 1 : 0);
      // The title the match lies in.
      const auto t = static_cast<std::uint32_t>(std::upper_bound(start.begin(), start.end(), at) - start.begin()) - 1;
      if (at < start.front() || at + query.size() > endOf(t)) {  // on a NUL: not within one title
        pos = at - (atStart ? 1 : 0) + 1;
        continue;
      }
      if (used(t)) out.push_back(t);
      pos = endOf(t) + (atStart ? 0 : 1);  // the next title (its NUL first when the needle begins with one)
    }
    return out;
  }

  // The events of these titles, by begin, then service, then their order in it, at most `max`
  // (0: all), those `keep` accepts. A few are taken from the postings; for many, the services'
  // own title numbers are read where they lie, each service's events being in that order
  // already: all of them are taken service by service and sorted by begin, or, for a search with
  // a limit, the services are merged, each walked up to its next wanted event only when the merge
  // needs it, and the merge stops at the limit.
  std::vector<Match> matches(const std::vector<std::uint32_t>& wanted, long max,
                             const std::function<bool(std::uint32_t, std::uint32_t)>& keep = {}) const {
    std::vector<Match> out;
    std::size_t count = 0;
    for (std::uint32_t t : wanted) count += postingCount(t);
    if (count == 0) return out;
    if (count * 32 <= postings.size()) {
      // A few: taken from their titles' postings in the services' order (the numbers' order),
      // then put in order by begin.
      std::vector<std::uint32_t> events;
      events.reserve(count);
      for (std::uint32_t t : wanted) {
        events.insert(events.end(), postings.begin() + postingStart[t], postings.begin() + postingStart[t + 1]);
      }
      if (wanted.size() > 1) std::sort(events.begin(), events.end());
      std::vector<Found> found;
      found.reserve(count);
      for (const std::uint32_t e : events) {
        const auto s = static_cast<std::uint32_t>(std::upper_bound(eventStart.begin(), eventStart.end(), e) -
                                                  eventStart.begin() - 1);
        if (!keep || keep(s, e - eventStart[s])) found.push_back(foundAt(s, e - eventStart[s]));
      }
      sortByBegin(found);
      if (max > 0 && found.size() > static_cast<std::size_t>(max)) found.resize(static_cast<std::size_t>(max));
      out.reserve(found.size());
      for (const Found& f : found) out.push_back(matchOf(f));
      return out;
    }
    // Many: the services walked for them, by the title table's numbers and by the file's.
    std::vector<std::uint8_t> byTitle(titles.size(), 0), byFileTitle(fileTitles.size(), 0);
    for (std::uint32_t t : wanted) byTitle[t] = 1;
    for (std::uint32_t f = 0; f < fileTitles.size(); ++f) {
      if (fileTitles[f] != kNone) byFileTitle[f] = byTitle[fileTitles[f]];
    }
    const auto& layout = file.layout;
    // The first event of service s at or after i of a title wanted (that `keep` accepts), or the end.
    const auto next = [&](std::uint32_t s, std::uint32_t i) {
      const Service& service = services[s];
      const std::uint32_t n = static_cast<std::uint32_t>(service.size());
      for (;; ++i) {
        if (service.fileEvents > 0) {
          while (i < n && !byFileTitle[layout.title(service.fileFirst + i)]) ++i;
        } else {
          while (i < n && !byTitle[service.titles[i]]) ++i;
        }
        if (i >= n || !keep || keep(s, i)) return i;
      }
    };
    if (max <= 0) {
      // All of them: taken service by service, then put in order by begin (a stable sort keeps
      // the service's, then the event's order among equal begins).
      std::vector<Found> found;
      for (std::uint32_t s = 0; s < services.size(); ++s) {
        for (std::uint32_t i = next(s, 0); i < services[s].size(); i = next(s, i + 1)) found.push_back(foundAt(s, i));
      }
      sortByBegin(found);
      out.reserve(found.size());
      for (const Found& f : found) out.push_back(matchOf(f));
      return out;
    }
    // The next event of each service in a heap, the earliest (then the first service's) on top.
    std::vector<Found> heads;
    for (std::uint32_t s = 0; s < services.size(); ++s) {
      const std::uint32_t i = next(s, 0);
      if (i < services[s].size()) heads.push_back(foundAt(s, i));
    }
    const auto later = [](const Found& a, const Found& b) {
      return a.begin != b.begin ? a.begin > b.begin : a.service > b.service;
    };
    std::make_heap(heads.begin(), heads.end(), later);
    while (!heads.empty() && out.size() < static_cast<std::size_t>(max)) {
      std::pop_heap(heads.begin(), heads.end(), later);
      const Found f = heads.back();
      out.push_back(matchOf(f));
      const std::uint32_t after = next(f.service, f.index + 1);
      if (after < services[f.service].size()) {
        heads.back() = foundAt(f.service, after);
        std::push_heap(heads.begin(), heads.end(), later);
      } else {
        heads.pop_back();
      }
    }
    return out;
  }

  Found foundAt(std::uint32_t s, std::uint32_t i) const {
    const Service& service = services[s];
    if (service.fileEvents > 0) {
      const std::size_t at = service.fileFirst + i;
      return {file.layout.begin(at), s, i, fileTitle(file.layout.title(at)), file.layout.duration(at),
              static_cast<std::uint16_t>(file.layout.id(at))};
    }
    const EpgEvent& e = service.events[i];
    return {static_cast<std::int64_t>(e.begin), s, i, service.titles[i], e.duration, static_cast<std::uint16_t>(e.id)};
  }
  Match matchOf(const Found& f) const {
    return Match(&services[f.service].ref, this, f.service, f.index, f.begin, f.duration, f.id, f.title);
  }

  // Makes an event fit the cache: valid UTF-8 texts within their bounds, values within their
  // fields. False when it cannot be kept.
  bool fit(EpgEvent& e) {
    if (e.begin < 0 || e.begin > kLatest || e.duration < 0 || e.duration > kMaxDuration) {
      ++unfit;
      return false;
    }
    bool cut = false;
    text::dropControls(e.name);
    text::dropControls(e.shortDescription, true);
    text::dropControls(e.extendedDescription, true);
    cut |= fitText(e.name, kMaxTitle);
    cut |= fitText(e.shortDescription, kMaxShortDescription);
    cut |= fitText(e.extendedDescription, kMaxExtendedDescription);
    if (e.parentalRatings.size() > kMaxRatings) {
      e.parentalRatings.resize(kMaxRatings);
      cut = true;
    }
    for (auto& r : e.parentalRatings) {
      cut |= fitText(r.country, kMaxCode);
      r.rating = std::clamp(r.rating, 0, 255);
    }
    if (e.genres.size() > kMaxGenres) {
      e.genres.resize(kMaxGenres);
      cut = true;
    }
    for (auto& g : e.genres) g = {g.level1 & 0xF, g.level2 & 0xF, g.user1 & 0xF, g.user2 & 0xF};
    if (e.components.size() > kMaxComponents) {
      e.components.resize(kMaxComponents);
      cut = true;
    }
    for (auto& c : e.components) {
      c.streamContent &= 0xFF;
      c.componentType &= 0xFF;
      c.componentTag &= 0xFF;
      cut |= fitText(c.language, kMaxCode);
      cut |= fitText(c.text, epgfile::kMaxComponentText);
    }
    if (cut) ++textsCut;
    return true;
  }

  std::size_t store(const eServiceReference& ref, std::vector<EpgEvent> events, std::string_view idSeed);

  void reportBounds(std::string_view origin) {
    if (textsCut) log::warning("EPG {}: {} events had texts over the cache's bounds, cut", origin, textsCut);
    if (oldestDropped) {
      log::warning("EPG {}: {} oldest events dropped: a service keeps at most {}", origin, oldestDropped,
                   kMaxEventsPerService);
    }
    if (leftOut) log::warning("EPG {}: {} events left out: the cache holds at most {}", origin, leftOut, kMaxEvents);
    if (badReferences) log::warning("EPG {}: {} events of no valid service left out", origin, badReferences);
    if (unfit) log::warning("EPG {}: {} events before 1970, after 9999 or longer than a week left out", origin, unfit);
    textsCut = oldestDropped = leftOut = badReferences = unfit = 0;
  }
};

std::size_t EpgCache::State::store(const eServiceReference& ref, std::vector<EpgEvent> events,
                                   std::string_view idSeed) {
  const std::string key = serviceKey(ref);
  if (key.empty() || ref.toString().size() > kMaxReferenceText) {
    badReferences += events.size();
    return 0;
  }
  // The events that come in, in begin order, without conflicts among them: of two in conflict
  // the later one in the list stays. A list in order already (the cache's file, most guides) is
  // not sorted again.
  std::vector<std::size_t> order;
  order.reserve(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (fit(events[i])) order.push_back(i);
  }
  const auto inOrder = [&](std::size_t a, std::size_t b) { return earlier(events[a], events[b]); };
  const bool sorted = std::is_sorted(order.begin(), order.end(), inOrder);
  if (!sorted) std::stable_sort(order.begin(), order.end(), inOrder);
  std::vector<std::size_t> accepted;
  accepted.reserve(order.size());
  for (std::size_t c : order) {
    const EpgEvent& e = events[c];
    std::size_t k = accepted.size();
    bool wins = true;
    std::vector<std::size_t> losers;
    while (k > 0) {
      const EpgEvent& prev = events[accepted[k - 1]];
      if (!(prev.end() > e.begin || prev.begin == e.begin)) break;
      --k;
      if (conflicts(prev, e)) {
        if (accepted[k] > c) wins = false;
        losers.push_back(k);
      }
    }
    if (!wins) continue;
    for (std::size_t l : losers) accepted.erase(accepted.begin() + static_cast<std::ptrdiff_t>(l));  // descending
    accepted.push_back(c);
  }

  auto [it, fresh] = byKey.try_emplace(key, static_cast<std::uint32_t>(services.size()));
  if (fresh) services.push_back({ref, {}, {}});
  Service& service = services[it->second];
  if (service.fileEvents > 0) decode(service);  // only the service that changes
  const std::size_t before = service.events.size();

  // The events kept: those of the service in no conflict with one that comes in, merged; a new
  // one has no title id yet.
  std::vector<EpgEvent> merged;
  std::vector<std::uint32_t> titles;
  if (before == 0 && sorted && accepted.size() == events.size()) {
    merged = std::move(events);  // all of them, as they came
    titles.assign(merged.size(), kNone);
  } else {
    merged.reserve(before + accepted.size());
    titles.reserve(before + accepted.size());
    std::size_t j = 0;
    auto takeNew = [&] {
      merged.push_back(std::move(events[accepted[j++]]));
      titles.push_back(kNone);
    };
    // (A new event already taken into `merged` is moved from, but its begin and duration, all
    // that the search and conflicts() read, stay.)
    for (std::size_t o = 0; o < before; ++o) {
      EpgEvent& x = service.events[o];
      // The new events that could conflict with x: the one before the first that begins at or
      // after x, and those that begin within x.
      auto firstFrom = std::lower_bound(accepted.begin(), accepted.end(), x.begin,
                                        [&](std::size_t a, std::time_t t) { return events[a].begin < t; });
      bool keep = true;
      if (firstFrom != accepted.begin() && conflicts(events[*(firstFrom - 1)], x)) keep = false;
      for (auto n = firstFrom;
           keep && n != accepted.end() && (events[*n].begin < x.end() || events[*n].begin == x.begin); ++n) {
        if (conflicts(events[*n], x)) keep = false;
      }
      if (!keep) continue;
      while (j < accepted.size() && earlier(events[accepted[j]], x)) takeNew();
      merged.push_back(std::move(x));
      titles.push_back(service.titles[o]);
    }
    while (j < accepted.size()) takeNew();
  }

  std::size_t drop = merged.size() > kMaxEventsPerService ? merged.size() - kMaxEventsPerService : 0;
  if (drop) {
    oldestDropped += drop;
    merged.erase(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(drop));
    titles.erase(titles.begin(), titles.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  const std::size_t room = kMaxEvents - (total - before);
  if (merged.size() > room) {
    leftOut += merged.size() - room;
    merged.resize(room);
    titles.resize(room);
  }

  // Event ids: kept where they are free, else the next free one from a stable start.
  std::bitset<0x10000> used;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    if (titles[i] != kNone) used.set(static_cast<std::size_t>(merged[i].id & 0xFFFF));
  }
  std::vector<std::size_t> needId;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    if (titles[i] != kNone) continue;
    auto& e = merged[i];
    e.id &= 0xFFFF;
    if (e.id != 0 && !used.test(static_cast<std::size_t>(e.id))) {
      used.set(static_cast<std::size_t>(e.id));
      continue;
    }
    needId.push_back(i);
  }
  const auto seed = static_cast<std::uint32_t>(fnv1a(idSeed.empty() ? std::string_view(key) : idSeed) & 0xFFFF);
  for (std::size_t i : needId) {
    auto& e = merged[i];
    int id = e.id != 0 ? e.id : static_cast<int>((static_cast<std::uint64_t>(e.begin / 60) + seed) & 0xFFFF);
    if (id == 0) id = 1;
    while (used.test(static_cast<std::size_t>(id))) id = id % 0xFFFF + 1;
    used.set(static_cast<std::size_t>(id));
    e.id = id;
  }
  std::size_t stored = 0;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    if (titles[i] != kNone) continue;
    titles[i] = intern(merged[i].name);
    ++stored;
  }
  service.events = std::move(merged);
  service.titles = std::move(titles);
  total = total - before + service.events.size();
  indexFresh = false;
  return stored;
}

bool EpgCache::State::open(CacheFile data, std::string& why) {
  const auto fail = [&] {
    clear();
    badReferences = textsCut = unfit = oldestDropped = leftOut = 0;
    return false;
  };
  const auto bytes = data.view();
  const std::uint32_t version = epgfile::versionOf(bytes);
  if (version == 1 || version == 2) {
    // An earlier version: decoded whole, as add() takes events.
    std::vector<std::pair<eServiceReference, std::vector<EpgEvent>>> spans;
    bool decoded = true;
    const bool ok = epgfile::index(
        bytes,
        [&](epgfile::Span& span) {
          std::vector<EpgEvent> events;
          decoded = decoded && epgfile::readEvents(bytes, span.offset, span.events, events);
          spans.emplace_back(std::move(span.ref), std::move(events));
        },
        imported, why);
    if (!ok || !decoded) {
      if (ok) why = "damaged (an event)";
      return fail();
    }
    data = CacheFile();
    for (auto& [ref, events] : spans) store(ref, std::move(events), {});
    reportBounds("cache file");
    return true;
  }
  if (version != 3 && version != 4) {
    why = version == 0 ? "not an EPG cache file" : fmt::format("version {}, not 1 to {}", version, epgfile::kVersion);
    return fail();
  }
  file = std::move(data);
  auto& layout = file.layout;
  if (!layout.open(file.view(), why)) return fail();
  imported = layout.imported();
  fileTitles.assign(layout.titles(), kNone);
  // A service whose events are not in the cache's order (a file no cache wrote), or that comes
  // twice, is decoded as add() takes events.
  std::vector<std::uint32_t> unordered;
  for (std::uint32_t k = 0; k < layout.services().size(); ++k) {
    const auto& span = layout.services()[k];
    std::string key = serviceKey(span.ref);
    if (key.empty() || span.ref.toString().size() > kMaxReferenceText) {
      badReferences += span.events;
      continue;
    }
    auto [it, fresh] = byKey.try_emplace(std::move(key), static_cast<std::uint32_t>(services.size()));
    if (fresh) services.push_back({span.ref, {}, {}});
    if (span.events == 0) continue;
    bool ordered = fresh;
    EpgEvent prev, cur;
    for (std::uint32_t i = 0; ordered && i < span.events; ++i) {
      cur.begin = static_cast<std::time_t>(layout.begin(span.first + i));
      cur.duration = layout.duration(span.first + i);
      if (i > 0 && (!earlier(prev, cur) || conflicts(prev, cur))) ordered = false;
      prev.begin = cur.begin;
      prev.duration = cur.duration;
    }
    if (!ordered) {
      unordered.push_back(k);
      continue;
    }
    Service& s = services[it->second];
    s.fileFirst = span.first;
    s.fileEvents = span.events;
    ++inFile;
    total += span.events;
  }
  // (All of them read before any is stored: the last service decoded lets the file go.)
  std::vector<std::pair<eServiceReference, std::vector<EpgEvent>>> spans;
  for (std::uint32_t k : unordered) {
    const auto& span = layout.services()[k];
    std::vector<EpgEvent> events(span.events);
    layout.read(span.first, span.events, events.data(), true);
    spans.emplace_back(span.ref, std::move(events));
  }
  for (auto& [ref, events] : spans) store(ref, std::move(events), {});
  if (inFile == 0) {
    dropFile();
  } else {
    file.keepStringsOnDisk();
  }
  reportBounds("cache file");
  return true;
}

EpgCache& EpgCache::instance() {
  static EpgCache cache;
  cache.own_ = true;
  return cache;
}

EpgCache::EpgCache() : state_(std::make_unique<State>()) {}
EpgCache::~EpgCache() = default;

std::string EpgCache::serviceKey(const eServiceReference& ref) {
  if (!ref.valid()) return {};
  const auto sid = ref.getUnsignedData(eServiceReference::dSid);
  if (sid == 0) return ref.toCompareString();
  return fmt::format("{:x}:{:x}:{:x}:{:x}", sid, ref.getUnsignedData(eServiceReference::dTsid),
                     ref.getUnsignedData(eServiceReference::dOnid), ref.getUnsignedData(eServiceReference::dNamespace));
}

void EpgCache::ensureLoaded() const {
  if (!own_) return;
  if (state_->loaded && state_->loadedRoot == boxRoot().native()) return;
  auto* self = const_cast<EpgCache*>(this);
  // A guide imported now is saved with the cache, so the next start need not import it again.
  self->changed_ = self->readSources();
}

namespace {

// A file of /etc/epgimport as the cache's file records it.
epgfile::ImportedFile importedFile(const std::filesystem::path& path) {
  epgfile::ImportedFile f{path.filename().string(), 0, 0};
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    f.size = static_cast<std::uint64_t>(st.st_size);
    f.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return f;
}

}  // namespace

bool EpgCache::readSources() {
  auto& st = *state_;
  st.clear();
  st.fileChanged = false;
  st.loaded = true;
  st.loadedRoot = boxRoot().native();

  const auto file = cacheFile();
  std::string why;
  if (auto data = readCacheFile(file, kMaxCacheFileBytes, why)) {
    // Held open for its texts only on the box's own file system: one on a medium mounted into it
    // (a hard disk, a USB stick) is kept whole, so that the medium can be unmounted meanwhile.
    struct stat root {};
    if (::stat(boxRoot().c_str(), &root) != 0 || root.st_dev != data->read.st_dev) data->fd = {};
    if (st.open(std::move(*data), why)) {
      log::info("EPG cache: {} events of {} services read from {}", st.total, st.services.size(), log::quotePath(file));
    } else {
      log::warning("EPG cache file {} not read: {}; the cache starts empty (the guides are imported again)",
                   log::quotePath(file), why);
    }
  } else if (why != std::strerror(ENOENT)) {
    log::warning("EPG cache file {} cannot be read: {}; the cache starts empty (the guides are imported again)",
                 log::quotePath(file), why);
  }

  // The XMLTV guides and channel maps of the EPG import tools.
  const auto folder = boxPath("/etc/epgimport");
  std::vector<std::filesystem::path> maps, guides;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    const std::string name = it->path().filename().string();
    if (it->symlink_status(sec).type() != std::filesystem::file_type::regular) {
      // A guide or channel map is only ever read from a regular file: say what stands there instead.
      if (name.ends_with(".xml") && !name.ends_with(".sources.xml")) {
        log::warning("EPG: {} skipped: {}", log::quotePath(it->path()), notRegularReason(it->path()));
      }
      continue;
    }
    if (name.ends_with(".channels.xml"))
      maps.push_back(it->path());
    else if (name.ends_with(".xml") && !name.ends_with(".sources.xml"))
      guides.push_back(it->path());
  }
  if (guides.empty()) return false;
  std::sort(maps.begin(), maps.end());
  std::sort(guides.begin(), guides.end());
  for (auto* list : {&maps, &guides}) {
    if (list->size() > kMaxSourceFiles) {
      log::warning("EPG: over {} files in {}; only the first are read", kMaxSourceFiles, log::quotePath(folder));
      list->resize(kMaxSourceFiles);
    }
  }
  std::vector<epgfile::ImportedFile> sources;
  for (const auto* list : {&maps, &guides}) {
    for (const auto& path : *list) sources.push_back(importedFile(path));
  }
  if (sources == st.imported) {
    log::info("EPG: the guides of {} are as they were imported", log::quotePath(folder));
    return false;
  }
  ChannelMap map;
  for (const auto& m : maps) map.load(m);
  if (map.ids() == 0) {
    log::warning("EPG: {} holds guides but no channel map names a service", log::quotePath(folder));
    return false;
  }
  for (const auto& g : guides) {
    if (python::interruptRequested()) break;
    EpgImport ignored;
    importFile(g, map, ignored);
    if (st.decodedEvents() >= kImportBatch) st.compact();
  }
  st.compact();
  // A stop of the receiver ends the import: the cache is not saved with what it got so far, and
  // the guides are imported again at the next start.
  if (python::interruptRequested()) {
    log::info("EPG: the import of the guides of {} was stopped; they are imported at the next start",
              log::quotePath(folder));
    return false;
  }
  st.imported = std::move(sources);
  return true;
}

std::filesystem::path EpgCache::cacheFile() { return boxPath(epgCacheFilename()); }

std::string epgCacheFilename() {
  static constexpr std::string_view kDefault = "/etc/enigma2/epg.dat";
  auto& misc = config().misc();
  std::string value;
  if (auto* node = misc.find("epgcache_filename")) {
    if (auto* element = dynamic_cast<ConfigElement*>(node)) value = element->valueText();
  } else {
    value = misc.emplace<ConfigText>("epgcache_filename", std::string(kDefault)).value();
  }
  if (value.empty() || value.front() != '/') return std::string(kDefault);
  return value;
}

std::optional<EpgEvent> EpgCache::lookup(const eServiceReference& ref, std::time_t when, int direction) const {
  const EpgEvent* e = find(ref, when, direction);
  return e ? std::optional(*e) : std::nullopt;
}

std::optional<EpgEvent> EpgCache::lookupById(const eServiceReference& ref, int eventId) const {
  const EpgEvent* e = findById(ref, eventId);
  return e ? std::optional(*e) : std::nullopt;
}

const EpgEvent* EpgCache::find(const eServiceReference& ref, std::time_t when, int direction) const {
  ensureLoaded();
  const Service* s = state_->find(ref);
  if (!s) return nullptr;
  const auto i = indexAt(s->events, nowOr(when), direction);
  return i ? &s->events[*i] : nullptr;
}

const EpgEvent* EpgCache::findById(const eServiceReference& ref, int eventId) const {
  ensureLoaded();
  const Service* s = state_->find(ref);
  if (!s) return nullptr;
  for (const auto& e : s->events) {
    if (e.id == eventId) return &e;
  }
  return nullptr;
}

std::vector<const EpgEvent*> EpgCache::window(const eServiceReference& ref, std::time_t from, std::time_t until) const {
  ensureLoaded();
  std::vector<const EpgEvent*> out;
  const Service* s = state_->find(ref);
  if (!s) return out;
  const auto [first, last] = windowOf(s->events, nowOr(from), until);
  out.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) out.push_back(&s->events[i]);
  return out;
}

std::vector<EpgEvent> EpgCache::schedule(const eServiceReference& ref) const {
  ensureLoaded();
  std::vector<EpgEvent> out;
  if (const Service* s = state_->find(ref)) out = s->events;
  return out;
}

std::vector<EpgCache::Match> EpgCache::search(SearchType type, std::string_view text, CaseCheck caseCheck,
                                              long max) const {
  ensureLoaded();
  auto& st = *state_;
  if (type == SIMILAR_BROADCASTINGS_SEARCH) return {};
  st.buildIndex();
  const bool folding = caseCheck == NO_CASE_CHECK;
  const std::string query = folding ? text::casefold(text) : std::string(text);
  return st.matches(st.matchTitles(type, query, folding), max);
}

std::vector<EpgCache::Match> EpgCache::similar(const eServiceReference& ref, int eventId, long max) const {
  ensureLoaded();
  auto& st = *state_;
  const Service* s = st.find(ref);
  if (!s) return {};
  const auto self =
      std::find_if(s->events.begin(), s->events.end(), [&](const EpgEvent& e) { return e.id == eventId; });
  if (self == s->events.end()) return {};
  st.buildIndex();  // may number the titles anew: the event's title number is read after it
  const auto index = static_cast<std::uint32_t>(self - s->events.begin());
  const auto selfService = static_cast<std::uint32_t>(s - st.services.data());
  return st.matches({s->titles[index]}, max, [&](std::uint32_t other, std::uint32_t i) {
    if (other == selfService && i == index) return false;
    const Service& service = st.services[other];
    return service.fileEvents > 0
               ? st.file.layout.shortDescription(service.fileFirst + i) == self->shortDescription &&
                     st.file.layout.extendedDescription(service.fileFirst + i) == self->extendedDescription
               : service.events[i].shortDescription == self->shortDescription &&
                     service.events[i].extendedDescription == self->extendedDescription;
  });
}

std::string_view EpgCache::Match::title() const { return state_->titles.plain(title_); }

EpgEvent EpgCache::Match::event() const {
  const Service& s = state_->services[service_];
  if (s.fileEvents == 0) return s.events[index_];
  EpgEvent e;
  state_->readFromFile(s, index_, e);
  return e;
}

bool EpgCache::startTimeQuery(const eServiceReference& ref, std::time_t begin, int minutes) {
  ensureLoaded();
  auto& st = *state_;
  st.cursor.clear();
  st.cursorNext = 0;
  const Service* s = st.find(ref);
  if (!s || s->events.empty()) return false;
  const std::time_t from = begin == -1 ? kBeginning : begin;
  const std::time_t until = minutes < 0 ? kForever : laterBy(nowOr(begin), minutes);
  const auto [first, last] = windowOf(s->events, from, until);
  st.cursor.assign(s->events.begin() + static_cast<std::ptrdiff_t>(first),
                   s->events.begin() + static_cast<std::ptrdiff_t>(last));
  return true;
}

std::optional<EpgEvent> EpgCache::nextTimeEntry() {
  auto& st = *state_;
  if (st.cursorNext >= st.cursor.size()) return std::nullopt;
  return std::move(st.cursor[st.cursorNext++]);
}

std::size_t EpgCache::add(const eServiceReference& ref, std::vector<EpgEvent> events, std::string_view idSeed) {
  ensureLoaded();
  const std::size_t stored = state_->store(ref, std::move(events), idSeed);
  state_->reportBounds("events added");
  changed_ = changed_ || stored > 0;
  return stored;
}

EpgImport EpgCache::importXmltv(const std::filesystem::path& guide, const std::filesystem::path& channels) {
  ChannelMap map;
  if (!map.load(channels)) return {};
  return importXmltv(guide, map);
}

EpgImport EpgCache::importXmltv(const std::filesystem::path& guide, const ChannelMap& map) {
  EpgImport result;
  if (importFile(guide, map, result)) state_->compact();
  return result;
}

bool EpgCache::importFile(const std::filesystem::path& guide, const ChannelMap& map, EpgImport& result) {
  ensureLoaded();
  std::string why;
  auto data = readFile(guide, why, kMaxGuideBytes);
  if (!data) {
    log::warning("XMLTV guide {} cannot be read: {}", log::quotePath(guide), why);
    return false;
  }
  result = importText(*data, map, guide.string());
  return true;
}

EpgImport EpgCache::importXmltvText(std::string_view guide, const ChannelMap& map, std::string_view origin) {
  auto result = importText(guide, map, origin);
  state_->compact();
  return result;
}

EpgImport EpgCache::importText(std::string_view guide, const ChannelMap& map, std::string_view origin) {
  ensureLoaded();
  changed_ = true;
  auto& st = *state_;
  EpgImport result;
  std::vector<std::string> channels;  // in the order they first come
  std::unordered_map<std::string, std::vector<XmltvProgramme>> byChannel;
  std::unordered_set<std::string> unmapped;
  // A stop of the receiver ends a long import between two programmes; nothing of it is stored.
  struct Stopped {};
  std::size_t taken = 0;
  XmltvRead read;
  try {
    read = readXmltv(guide, origin, i18n::language(), [&](XmltvProgramme&& p) {
      if (++taken % 1024 == 0 && python::interruptRequested()) throw Stopped{};
      if (!map.find(p.channel)) {
        ++result.unmapped;
        if (unmapped.size() < ChannelMap::kMaxEntries) unmapped.insert(p.channel);
        return;
      }
      auto [it, fresh] = byChannel.try_emplace(p.channel);
      if (fresh) channels.push_back(p.channel);
      it->second.push_back(std::move(p));
    });
  } catch (const Stopped&) {
    log::info("XMLTV guide {}: import stopped, the receiver is stopping", log::quote(origin));
    return result;
  }
  if (!read.ok) {
    log::warning("XMLTV guide {} not read: {}", log::quote(origin), read.error);
    return result;
  }
  result.programmes = read.programmes - result.unmapped;
  result.skipped = read.skipped;
  log::Repeats repeats(log::Level::Warning, "XMLTV guide " + log::quote(origin));
  for (const auto& channel : channels) {
    auto& list = byChannel[channel];
    std::stable_sort(list.begin(), list.end(),
                     [](const XmltvProgramme& a, const XmltvProgramme& b) { return a.event.begin < b.event.begin; });
    std::vector<EpgEvent> events;
    events.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      auto& p = list[i];
      if (p.open) {
        // No stop: it ends where the channel's next programme begins.
        std::size_t next = i + 1;
        while (next < list.size() && list[next].event.begin == p.event.begin) ++next;
        const auto length = next < list.size() ? list[next].event.begin - p.event.begin : 0;
        if (length <= 0 || length > kMaxDuration) {
          ++result.skipped;
          --result.programmes;
          repeats.log("open " + channel,
                      "XMLTV guide {}: a programme of {} at {} has no stop time and no next programme; skipped",
                      log::quote(origin), log::quote(channel), p.event.begin);
          continue;
        }
        p.event.duration = static_cast<int>(length);
      }
      events.push_back(std::move(p.event));
    }
    std::vector<XmltvProgramme>().swap(list);
    std::unordered_set<std::string> keys;
    std::vector<const eServiceReference*> refs;
    for (const auto& ref : *map.find(channel)) {
      if (keys.insert(serviceKey(ref)).second) refs.push_back(&ref);
    }
    for (std::size_t k = 0; k < refs.size(); ++k) {
      if (st.total >= kMaxEvents) {  // full: no copy made only to be left out
        st.leftOut += events.size();
        continue;
      }
      // The last service takes the events themselves, the others a copy.
      result.events += k + 1 < refs.size() ? st.store(*refs[k], events, channel)
                                           : st.store(*refs[k], std::move(events), channel);
    }
  }
  repeats.report();
  st.reportBounds("XMLTV guide " + log::quote(origin));
  if (result.unmapped) {
    log::info("XMLTV guide {}: {} programmes of {} channels that no channel map names were left out",
              log::quote(origin), result.unmapped, unmapped.size());
  }
  log::info("XMLTV guide {}: {} programmes read, {} events stored, {} malformed skipped", log::quote(origin),
            result.programmes, result.events, result.skipped);
  return result;
}

void EpgCache::flush() {
  changed_ = true;
  state_->clear();  // the guides too are imported again at the next start
  state_->loaded = true;
  state_->loadedRoot = boxRoot().native();
}

void EpgCache::flush(const eServiceReference& ref) {
  ensureLoaded();
  auto& st = *state_;
  Service* s = st.find(ref);
  if (!s) return;
  changed_ = true;
  st.imported.clear();  // the guides are imported again at the next start
  st.total -= s->events.size();
  s->events.clear();
  s->titles.clear();
  st.indexFresh = false;
}

void EpgCache::load() {
  if (!own_) return;
  changed_ = readSources();
}

bool EpgCache::save() {
  ensureLoaded();
  const auto file = cacheFile();
  try {
    const std::string bytes = serialize();
    if (state_->fileChanged) {
      log::error("EPG cache file {} not written: it changed on the box since it was read, and is kept as it is",
                 log::quotePath(file));
      return false;
    }
    writeFileAtomic(file, bytes);
  } catch (const std::exception& e) {
    log::error("EPG cache file {} cannot be written: {}", log::quotePath(file), e.what());
    return false;
  }
  log::info("EPG cache: {} events of {} services written to {}", state_->total, state_->services.size(),
            log::quotePath(file));
  changed_ = false;
  return true;
}

std::string EpgCache::serialize() const {
  return state_->write();
}

bool EpgCache::deserialize(std::string_view data, std::string& why) {
  auto& st = *state_;
  st.clear();
  st.fileChanged = false;
  st.loaded = true;
  st.loadedRoot = boxRoot().native();
  return st.open(CacheFile::of(data), why);
}

std::size_t EpgCache::eventCount() const {
  ensureLoaded();
  return state_->total;
}

std::size_t EpgCache::serviceCount() const {
  ensureLoaded();
  std::size_t n = 0;
  for (const auto& s : state_->services) n += s.size() == 0 ? 0 : 1;
  return n;
}

}  // namespace e2
