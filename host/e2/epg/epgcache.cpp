#include "e2/epg/epgcache.hpp"

#include <fmt/format.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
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
constexpr std::time_t kBeginning = std::numeric_limits<std::time_t>::min();
constexpr std::time_t kLatest = 253402300799;  // 9999-12-31 23:59:59 UTC

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();  // no index (yet)

struct Service {
  eServiceReference ref;
  std::vector<EpgEvent> events;       // by begin (then end); never two in conflict
  std::vector<std::uint32_t> titles;  // of each event: its title's id in the title table
  std::uint32_t pending = kNone;      // its first span of the cache's file not decoded yet
  std::uint32_t lastPending = kNone;
};

// A service's events in the cache's file, decoded when the service is first asked for.
struct Pending {
  std::size_t offset;
  std::uint32_t events;
  std::uint32_t next;  // the service's next span, in the file's order
};

struct Locator {
  std::uint32_t service;
  std::uint32_t index;
};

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

}  // namespace

std::time_t EpgCache::laterBy(std::time_t t, long long minutes) {
  if (minutes < 0) return kForever;
  if (minutes > (kForever - std::max<std::time_t>(t, 0)) / 60) return kForever;
  return t + static_cast<std::time_t>(minutes) * 60;
}

struct EpgCache::State {
  std::vector<Service> services;
  std::unordered_map<std::string, std::uint32_t> byKey;
  std::size_t total = 0;  // a span not decoded yet counts its events in the file

  // The cache's file as read (its bytes checked whole), while some of its services are not
  // decoded yet: a service's events are decoded when it is first asked for, every service's by
  // what needs them all (search, save, an import, the counts).
  std::string file;
  std::vector<Pending> pending;
  std::size_t pendingServices = 0;

  // The title table: each distinct title once, with its case fold made when it came in.
  std::unordered_map<std::string, std::uint32_t> titleIds;
  std::vector<const std::string*> plain;  // the keys of titleIds, by id
  std::vector<std::string> folded;

  // The search index, made again after a change, when a search needs it: the events of each
  // title, and the titles in use joined ("\0title\0title...") as they are and folded.
  bool indexFresh = false;
  std::vector<std::vector<Locator>> postings;
  std::vector<std::uint32_t> listed;  // the titles in the joined texts, in order
  std::string joinedPlain, joinedFolded;
  std::vector<std::size_t> startPlain, startFolded;
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> byFolded;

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
    if (s.pending != kNone) {
      decode(s);
      reportBounds("cache file");
    }
    return &s;
  }

  // Takes the bytes of a cache's file: checks them whole and notes where each service's events
  // lie. False with `why` (and the cache left empty) when they are no good file.
  bool open(std::string data, std::string& why);

  // Decodes a service's events from the cache's file. The file was checked whole, every event
  // with the checks of the decoding, and its bytes have not changed since: they decode. (Were they
  // not to, that service's events would be left out, logged, and no other service touched: the
  // events handed out stay valid.)
  void decode(Service& s) {
    const std::uint32_t first = s.pending;
    s.pending = s.lastPending = kNone;
    for (std::uint32_t p = first; p != kNone; p = pending[p].next) {
      total -= pending[p].events;
      std::vector<EpgEvent> events;
      if (!epgfile::readEvents(file, pending[p].offset, pending[p].events, events)) {
        log::error("EPG cache file: the events of {} do not decode; left out", log::quote(s.ref.toString()));
        continue;
      }
      store(s.ref, std::move(events), {});
    }
    if (--pendingServices == 0) {
      std::string().swap(file);
      std::vector<Pending>().swap(pending);
    }
  }

  void decodeAll() {
    if (pendingServices == 0) return;
    for (auto& s : services) {
      if (s.pending != kNone) decode(s);
    }
    reportBounds("cache file");
  }

  std::uint32_t intern(const std::string& title) {
    auto it = titleIds.find(title);
    if (it != titleIds.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(folded.size());
    it = titleIds.emplace(title, id).first;
    plain.push_back(&it->first);
    folded.push_back(text::casefold(title));
    return id;
  }

  void clear() {
    services.clear();
    byKey.clear();
    total = 0;
    std::string().swap(file);
    std::vector<Pending>().swap(pending);
    pendingServices = 0;
    titleIds.clear();
    plain.clear();
    folded.clear();
    indexFresh = false;
    postings.clear();
    listed.clear();
    joinedPlain.clear();
    joinedFolded.clear();
    startPlain.clear();
    startFolded.clear();
    byFolded.clear();
    cursor.clear();
    cursorNext = 0;
    imported.clear();
  }

  void collectPostings() {
    postings.assign(folded.size(), {});
    for (std::uint32_t s = 0; s < services.size(); ++s) {
      const auto& titles = services[s].titles;
      for (std::uint32_t i = 0; i < titles.size(); ++i) postings[titles[i]].push_back({s, i});
    }
  }

  // Drops the titles no event has any more (after replacements), when they are most of them.
  void compactTitles() {
    std::size_t used = 0;
    for (const auto& p : postings) used += p.empty() ? 0 : 1;
    if (folded.size() < 4096 || used * 2 >= folded.size()) return;
    std::vector<std::uint32_t> renumber(folded.size(), 0);
    std::unordered_map<std::string, std::uint32_t> ids;
    std::vector<const std::string*> newPlain;
    std::vector<std::string> newFolded;
    for (std::uint32_t t = 0; t < folded.size(); ++t) {
      if (postings[t].empty()) continue;
      renumber[t] = static_cast<std::uint32_t>(newFolded.size());
      auto it = ids.emplace(*plain[t], renumber[t]).first;
      newPlain.push_back(&it->first);
      newFolded.push_back(std::move(folded[t]));
    }
    titleIds = std::move(ids);
    plain = std::move(newPlain);
    folded = std::move(newFolded);
    for (auto& s : services) {
      for (auto& t : s.titles) t = renumber[t];
    }
    collectPostings();
  }

  void buildIndex() {
    if (indexFresh) return;
    collectPostings();
    compactTitles();
    listed.clear();
    joinedPlain.clear();
    joinedFolded.clear();
    startPlain.clear();
    startFolded.clear();
    byFolded.clear();
    for (std::uint32_t t = 0; t < folded.size(); ++t) {
      if (postings[t].empty()) continue;
      listed.push_back(t);
      joinedPlain += '\0';
      startPlain.push_back(joinedPlain.size());
      joinedPlain += *plain[t];
      joinedFolded += '\0';
      startFolded.push_back(joinedFolded.size());
      joinedFolded += folded[t];
    }
    for (std::size_t k = 0; k < listed.size(); ++k) {
      const std::size_t end = k + 1 < listed.size() ? startFolded[k + 1] - 1 : joinedFolded.size();
      byFolded[std::string_view(joinedFolded).substr(startFolded[k], end - startFolded[k])].push_back(listed[k]);
    }
    indexFresh = true;
  }

  // The titles (ids) that match, by the kind of search, in the joined texts.
  std::vector<std::uint32_t> matchTitles(SearchType type, std::string_view query, bool folding) const {
    const std::string& joined = folding ? joinedFolded : joinedPlain;
    const std::vector<std::size_t>& start = folding ? startFolded : startPlain;
    auto endOf = [&](std::size_t k) { return k + 1 < start.size() ? start[k + 1] - 1 : joined.size(); };
    std::vector<std::uint32_t> out;
    if (type == EXAKT_TITLE_SEARCH) {
      if (!folding) {
        auto it = titleIds.find(std::string(query));
        if (it != titleIds.end() && !postings[it->second].empty()) out.push_back(it->second);
      } else if (auto it = byFolded.find(query); it != byFolded.end()) {
        out = it->second;
      }
      return out;
    }
    if (type == PARTIAL_TITLE_SEARCH && !query.empty()) {
      std::size_t pos = 0;
      while (pos < joined.size()) {
        const void* hit = ::memmem(joined.data() + pos, joined.size() - pos, query.data(), query.size());
        if (!hit) break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - joined.data());
        const auto k = static_cast<std::size_t>(std::upper_bound(start.begin(), start.end(), at) - start.begin());
        if (k == 0) {  // on the separator before the first title
          pos = at + 1;
          continue;
        }
        if (at + query.size() <= endOf(k - 1)) {
          out.push_back(listed[k - 1]);
          pos = endOf(k - 1);
        } else {
          pos = at + 1;
        }
      }
      return out;
    }
    for (std::size_t k = 0; k < listed.size(); ++k) {
      const std::string_view title = std::string_view(joined).substr(start[k], endOf(k) - start[k]);
      const bool match = type == START_TITLE_SEARCH ? title.starts_with(query)
                         : type == END_TITLE_SEARCH ? title.ends_with(query)
                                                    : true;  // a partial search for ""
      if (match) out.push_back(listed[k]);
    }
    return out;
  }

  std::vector<Match> matches(const std::vector<Locator>& found, long max) const {
    std::vector<Locator> order = found;
    auto before = [&](const Locator& a, const Locator& b) {
      const auto ta = services[a.service].events[a.index].begin;
      const auto tb = services[b.service].events[b.index].begin;
      if (ta != tb) return ta < tb;
      return a.service != b.service ? a.service < b.service : a.index < b.index;
    };
    if (max > 0 && static_cast<std::size_t>(max) < order.size()) {
      std::partial_sort(order.begin(), order.begin() + max, order.end(), before);
      order.resize(static_cast<std::size_t>(max));
    } else {
      std::sort(order.begin(), order.end(), before);
    }
    std::vector<Match> out;
    out.reserve(order.size());
    for (const auto& l : order) out.push_back({&services[l.service].ref, &services[l.service].events[l.index]});
    return out;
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

bool EpgCache::State::open(std::string data, std::string& why) {
  const bool ok = epgfile::index(
      data,
      [&](epgfile::Span& span) {
        std::string key = serviceKey(span.ref);
        if (key.empty() || span.ref.toString().size() > kMaxReferenceText) {
          badReferences += span.events;
          return;
        }
        auto [it, fresh] = byKey.try_emplace(std::move(key), static_cast<std::uint32_t>(services.size()));
        if (fresh) services.push_back({std::move(span.ref), {}, {}});
        if (span.events == 0) return;
        Service& s = services[it->second];
        const auto p = static_cast<std::uint32_t>(pending.size());
        pending.push_back({span.offset, span.events, kNone});
        if (s.pending == kNone) {
          s.pending = p;
          ++pendingServices;
        } else {
          pending[s.lastPending].next = p;
        }
        s.lastPending = p;
        total += span.events;
      },
      imported, why);
  if (!ok) {
    clear();
    badReferences = 0;
    return false;
  }
  if (pendingServices > 0) file = std::move(data);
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

// What stands in place of a file that is no regular one, as readFile words it.
std::string notRegularFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "a symbolic link, not followed";
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  if (S_ISFIFO(st.st_mode)) return "a FIFO, not a regular file";
  if (S_ISSOCK(st.st_mode)) return "a socket, not a regular file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a regular file";
  return "not a regular file";
}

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
  st.loaded = true;
  st.loadedRoot = boxRoot().native();

  const auto file = cacheFile();
  std::string why;
  if (auto data = readFile(file, why, kMaxCacheFileBytes)) {
    if (st.open(std::move(*data), why)) {
      log::info("EPG cache: {} events of {} services read from {}", st.total, st.services.size(), log::quotePath(file));
    } else {
      log::warning("EPG cache file {} not read: {}; the cache starts empty", log::quotePath(file), why);
    }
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
        log::warning("EPG: {} skipped: {}", log::quotePath(it->path()), notRegularFile(it->path()));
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
    importXmltv(g, map);
  }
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
  st.decodeAll();
  st.buildIndex();
  const bool folding = caseCheck == NO_CASE_CHECK;
  const std::string query = folding ? text::casefold(text) : std::string(text);
  std::vector<Locator> found;
  for (std::uint32_t title : st.matchTitles(type, query, folding)) {
    found.insert(found.end(), st.postings[title].begin(), st.postings[title].end());
  }
  return st.matches(found, max);
}

std::vector<EpgCache::Match> EpgCache::similar(const eServiceReference& ref, int eventId, long max) const {
  ensureLoaded();
  auto& st = *state_;
  const Service* s = st.find(ref);
  if (!s) return {};
  const auto self =
      std::find_if(s->events.begin(), s->events.end(), [&](const EpgEvent& e) { return e.id == eventId; });
  if (self == s->events.end()) return {};
  st.decodeAll();
  st.buildIndex();  // may number the titles anew: the event's title id is read after it
  const std::uint32_t title = s->titles[static_cast<std::size_t>(self - s->events.begin())];
  std::vector<Locator> found;
  for (const Locator& l : st.postings[title]) {
    const EpgEvent& e = st.services[l.service].events[l.index];
    if (&e == &*self) continue;
    if (e.shortDescription == self->shortDescription && e.extendedDescription == self->extendedDescription) {
      found.push_back(l);
    }
  }
  return st.matches(found, max);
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
  state_->decodeAll();  // the bound of events in all counts them as they are kept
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
  ensureLoaded();
  std::string why;
  const auto data = readFile(guide, why, kMaxGuideBytes);
  if (!data) {
    log::warning("XMLTV guide {} cannot be read: {}", log::quotePath(guide), why);
    return {};
  }
  return importXmltvText(*data, map, guide.string());
}

EpgImport EpgCache::importXmltvText(std::string_view guide, const ChannelMap& map, std::string_view origin) {
  ensureLoaded();
  changed_ = true;
  auto& st = *state_;
  st.decodeAll();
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
    std::unordered_set<std::string> keys;
    for (const auto& ref : *map.find(channel)) {
      if (!keys.insert(serviceKey(ref)).second) continue;
      if (st.total >= kMaxEvents) {  // full: no copy made only to be left out
        st.leftOut += events.size();
        continue;
      }
      result.events += st.store(ref, events, channel);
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
    writeFileAtomic(file, serialize());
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
  state_->decodeAll();
  epgfile::View view;
  view.reserve(state_->services.size());
  for (const auto& s : state_->services) {
    std::vector<const EpgEvent*> events;
    events.reserve(s.events.size());
    for (const auto& e : s.events) events.push_back(&e);
    view.emplace_back(&s.ref, std::move(events));
  }
  return epgfile::write(view, state_->imported);
}

bool EpgCache::deserialize(std::string_view data, std::string& why) {
  auto& st = *state_;
  st.clear();
  st.loaded = true;
  st.loadedRoot = boxRoot().native();
  return st.open(std::string(data), why);
}

std::size_t EpgCache::eventCount() const {
  ensureLoaded();
  state_->decodeAll();
  return state_->total;
}

std::size_t EpgCache::serviceCount() const {
  ensureLoaded();
  state_->decodeAll();
  std::size_t n = 0;
  for (const auto& s : state_->services) n += s.events.empty() ? 0 : 1;
  return n;
}

}  // namespace e2
