// The EPG cache: its services and their events, looked up, added and flushed.
#include "e2/epg/epgcache.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bitset>
#include <memory>
#include <unordered_map>

#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/hash.hpp"
#include "e2/base/log.hpp"
#include "e2/epg/epgcache_state.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/controls.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {

namespace {

// fit() cuts an event's lists to these sizes, so one event cannot bring in an endless list. An
// event that is cut still counts as stored.
constexpr std::size_t kMaxRatings = 16, kMaxGenres = 16, kMaxComponents = 32;
// Earlier than any event, so startTimeQuery without a begin starts at the service's first one.
constexpr std::time_t kBeginning = std::numeric_limits<std::time_t>::min();
constexpr std::time_t kLatest = 253402300799;  // 9999-12-31 23:59:59 UTC

// Index of the first event that begins after t (upper) or at or after t (lower).
std::size_t beginsAfter(const std::vector<EpgEvent>& ev, std::time_t t) {
  // Needs the list in begin order, as store() leaves it. With begins 10, 20, 20, 30 and t = 20
  // this gives 3, where beginsFrom gives 1.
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
  // Walks back from the last event that has begun and passes over those of zero length, which
  // never run. The first one with a length decides: events of a service do not overlap, so
  // whatever lies before it has ended by its begin.
  for (std::size_t i = beginsAfter(ev, t); i > 0;) {
    const EpgEvent& e = ev[--i];
    if (e.duration > 0) return t < e.end() ? std::optional(i) : std::nullopt;
  }
  return std::nullopt;
}

// Direction 0 asks for the event running at t, above 0 for the next one, below 0 for the one
// before. With events at 100-200, 200-300 and 400-500, t = 250 gives indexes 1, 2 and 0. In the
// gap at t = 350 nothing runs, so direction 0 finds nothing, the next is 2 and the one before is
// 1.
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
  // Starts at the first event from `from` on, then steps back over one that is still running. An
  // event that ends exactly at `from` stays out.
  std::size_t first = beginsFrom(ev, from);
  while (first > 0 && ev[first - 1].end() > from) --first;
  std::size_t last = first;
  // Those that begin before `from` run at it.
  while (last < ev.size() && (ev[last].begin < until || ev[last].begin < from)) ++last;
  return {first, last};
}

// A time of -1 stands for the present in the queries.
std::time_t nowOr(std::time_t t) { return t == -1 ? clock().seconds() : t; }

}  // namespace

// Negative minutes mean no end. The limit is tested by division before anything is multiplied, so
// neither the product nor the sum can overflow, and the max() keeps a negative t from overflowing
// the subtraction. For example, t = 1000 and 90 minutes give 6400.
std::time_t EpgCache::laterBy(std::time_t t, long long minutes) {
  if (minutes < 0) return kForever;
  if (minutes > (kForever - std::max<std::time_t>(t, 0)) / 60) return kForever;
  return t + static_cast<std::time_t>(minutes) * 60;
}

// Decides which events cannot stand together in one service. Two events with a length conflict
// when they overlap, not when they touch: 100-160 and 160-190 may both stay. An event of zero
// length conflicts only strictly inside another, so beside 100-160 one at 130 conflicts and one at
// 100 or 160 does not. Equal begin and duration is a conflict even at zero length.
bool EpgCache::State::conflicts(const EpgEvent& a, const EpgEvent& b) {
  if (a.begin == b.begin && a.duration == b.duration) return true;
  if (a.duration > 0 && b.duration > 0) return a.begin < b.end() && b.begin < a.end();
  if (a.duration == 0 && b.duration == 0) return false;
  const EpgEvent& point = a.duration == 0 ? a : b;
  const EpgEvent& span = a.duration == 0 ? b : a;
  return span.begin < point.begin && point.begin < span.end();
}

// The order of each service's list. At the same begin the shorter event comes first, so one of
// zero length precedes the one that starts with it.
bool EpgCache::State::earlier(const EpgEvent& a, const EpgEvent& b) {
  return a.begin != b.begin ? a.begin < b.begin : a.duration < b.duration;
}

// Returns whether the text was changed. The repair comes first, because it can change the length
// and the cut below relies on valid UTF-8.
bool EpgCache::State::fitText(std::string& s, std::size_t max) {
  bool changed = false;
  if (!text::isValidUtf8(s)) {
    s = text::decodeUtf8(s, text::Errors::Replace);
    changed = true;
  }
  if (s.size() > max) {
    // s[n] is the first byte to go. If it continues a character, the cut moves back to that
    // character's start: with max 4, three ASCII letters and a two-byte character are cut to the
    // three letters.
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    changed = true;
  }
  return changed;
}

// Events that came from the cache file stay encoded until their service is first asked for, so
// this lookup may decode them and log what was cut. The result points into the state and is
// nullptr for an unknown service.
EpgCache::State::Service* EpgCache::State::find(const eServiceReference& ref) {
  auto it = byKey.find(serviceKey(ref));
  if (it == byKey.end()) return nullptr;
  Service& s = services[it->second];
  if (s.fileEvents > 0) {
    decode(s);
    reportBounds("cache file");
  }
  return &s;
}

void EpgCache::State::clear() {
  services.clear();
  byKey.clear();
  total = 0;
  dropFile();
  titles.clear();
  indexFresh = false;
  // Swapping with an empty vector gives the memory back, which clear() alone would not do.
  for (auto* v : {&eventStart, &postingStart, &postings}) std::vector<std::uint32_t>().swap(*v);
  cursor.clear();
  cursorNext = 0;
  imported.clear();
}

// Brings an event within the cache's bounds in place. False means it is refused as a whole and
// counted in unfit. The limits on begin and duration also keep end() from overflowing in the
// comparisons that follow.
bool EpgCache::State::fit(EpgEvent& e) {
  if (e.begin < 0 || e.begin > kLatest || e.duration < 0 || e.duration > kMaxDuration) {
    ++unfit;
    return false;
  }
  bool cut = false;
  text::dropControls(e.name);
  text::dropControls(e.shortDescription, true);
  text::dropControls(e.extendedDescription, true);
  // The |= makes each call run; with || the later texts would go unchecked once one was cut.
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
  // Values are reduced to their low four bits, so 0x1A becomes 0xA. This is not counted as a cut,
  // nor are the clamped rating and the component masks.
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
  // Counted once per event, however many of its fields were cut.
  if (cut) ++textsCut;
  return true;
}

// Logs one line for each kind of loss since the last report and sets the counters back to zero, so
// that a later batch does not report them again.
void EpgCache::State::reportBounds(std::string_view origin) {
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

// Merges events into a service and returns how many new ones stayed. The new events are first
// settled among themselves, then put over the stored ones, then bounded, and only then given ids
// and titles. On return the list is in begin order, free of conflicts, and has a unique id for
// each event. Pointers handed out earlier into this service's list are no longer valid.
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
  // Holds indexes, not events: an index is also the place in the incoming list, which decides who
  // wins a conflict.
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
    // Looks back only over accepted events that reach past e's begin or share it. With 100-160
    // first in the list and 130-190 second, the second wins and the first becomes a loser. With
    // the list the other way round, 100-160 is accepted and 130-190 is skipped.
    while (k > 0) {
      const EpgEvent& prev = events[accepted[k - 1]];
      if (!(prev.end() > e.begin || prev.begin == e.begin)) break;
      --k;
      if (conflicts(prev, e)) {
        if (accepted[k] > c) wins = false;
        losers.push_back(k);
      }
    }
    // An event that loses to one accepted event removes none of the others.
    if (!wins) continue;
    for (std::size_t l : losers) accepted.erase(accepted.begin() + static_cast<std::ptrdiff_t>(l));  // descending
    accepted.push_back(c);
  }

  auto [it, fresh] = byKey.try_emplace(key, static_cast<std::uint32_t>(services.size()));
  if (fresh) services.push_back({ref, {}, {}});
  Service& service = services[it->second];
  // The stored events must be decoded before they are counted and merged, or they would be missing
  // from both.
  if (service.fileEvents > 0) decode(service);  // only the service that changes
  const std::size_t before = service.events.size();

  // The events kept: those of the service in no conflict with one that comes in, merged; a new
  // one has no title id yet.
  std::vector<EpgEvent> merged;
  // Runs parallel to `merged`, so every insert, erase and resize must be done on both. Down to the
  // end of the function kNone is what marks an event as new.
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
      // One look back is enough: the accepted events do not overlap, so any before this one ended
      // by its begin.
      if (firstFrom != accepted.begin() && conflicts(events[*(firstFrom - 1)], x)) keep = false;
      for (auto n = firstFrom;
           keep && n != accepted.end() && (events[*n].begin < x.end() || events[*n].begin == x.begin); ++n) {
        if (conflicts(events[*n], x)) keep = false;
      }
      // A stored event always gives way to a new one it conflicts with.
      if (!keep) continue;
      while (j < accepted.size() && earlier(events[accepted[j]], x)) takeNew();
      merged.push_back(std::move(x));
      titles.push_back(service.titles[o]);
    }
    while (j < accepted.size()) takeNew();
  }

  // Over the service's own limit the oldest events go, from the front of the list. Over the limit
  // of the whole cache, below, the latest ones go, from the end.
  std::size_t drop = merged.size() > kMaxEventsPerService ? merged.size() - kMaxEventsPerService : 0;
  if (drop) {
    oldestDropped += drop;
    merged.erase(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(drop));
    titles.erase(titles.begin(), titles.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  // The service's former events are taken off the total, since the merged list replaces them.
  const std::size_t room = kMaxEvents - (total - before);
  if (merged.size() > room) {
    leftOut += merged.size() - room;
    merged.resize(room);
    titles.resize(room);
  }

  // Event ids: kept where they are free, else the next free one from a stable start.
  std::bitset<0x10000> used;
  // Stored events reserve their ids first, so a new event can never take one that was already
  // handed out.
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
    // Searching for a number waits until every new event with a free id of its own has claimed it;
    // otherwise a searched number could take an id that a later event brings.
    needId.push_back(i);
  }
  const auto seed = static_cast<std::uint32_t>(fnv1a(idSeed.empty() ? std::string_view(key) : idSeed) & 0xFFFF);
  for (std::size_t i : needId) {
    auto& e = merged[i];
    // The search starts at the id the event wanted, else at its begin in minutes plus the seed, so
    // the same event starts from the same number each time. A begin of 600000 is minute 10000;
    // with seed 61440 that makes 71440, which wraps to 5904.
    int id = e.id != 0 ? e.id : static_cast<int>((static_cast<std::uint64_t>(e.begin / 60) + seed) & 0xFFFF);
    // Id 0 means none. The step below goes from 65535 back to 1 and so never gives 0. It ends only
    // if an id is free, so kMaxEventsPerService must not exceed 65535.
    if (id == 0) id = 1;
    while (used.test(static_cast<std::size_t>(id))) id = id % 0xFFFF + 1;
    used.set(static_cast<std::size_t>(id));
    e.id = id;
  }
  std::size_t stored = 0;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    if (titles[i] != kNone) continue;
    // Titles are interned only now, so events dropped by the limits leave none behind.
    titles[i] = intern(merged[i].name);
    ++stored;
  }
  service.events = std::move(merged);
  service.titles = std::move(titles);
  total = total - before + service.events.size();
  // The search index still describes the old lists and has to be rebuilt before it is used again.
  indexFresh = false;
  return stored;
}

EpgCache& EpgCache::instance() {
  static EpgCache cache;
  // Only this shared cache reads the box's files. For any other instance ensureLoaded() and load()
  // return at once.
  cache.own_ = true;
  return cache;
}

EpgCache::EpgCache() : state_(std::make_unique<State>()) {}

EpgCache::~EpgCache() = default;

// The key under which a service's events are kept. References that agree in these four numbers
// share their events, whatever else differs in them; a sid of 6200 opens the key with 1838.
// Without a sid the whole compare string serves. An invalid reference gives an empty key, which
// store() refuses.
std::string EpgCache::serviceKey(const eServiceReference& ref) {
  if (!ref.valid()) return {};
  const auto sid = ref.getUnsignedData(eServiceReference::dSid);
  if (sid == 0) return ref.toCompareString();
  return fmt::format("{:x}:{:x}:{:x}:{:x}", sid, ref.getUnsignedData(eServiceReference::dTsid),
                     ref.getUnsignedData(eServiceReference::dOnid), ref.getUnsignedData(eServiceReference::dNamespace));
}

void EpgCache::ensureLoaded() const {
  if (!own_) return;
  // A changed box root makes the loaded data stale, so the sources are read again.
  if (state_->loaded && state_->loadedRoot == boxRoot().native()) return;
  // The const lookups load on first use, hence the cast.
  auto* self = const_cast<EpgCache*>(this);
  // A guide imported now is saved with the cache, so the next start need not import it again.
  self->changed_ = self->readSources();
}

// Returns a copy, which stays good when the cache changes; find() gives a pointer into the cache
// instead.
std::optional<EpgEvent> EpgCache::lookup(const eServiceReference& ref, std::time_t when, int direction) const {
  const EpgEvent* e = find(ref, when, direction);
  return e ? std::optional(*e) : std::nullopt;
}

std::optional<EpgEvent> EpgCache::lookupById(const eServiceReference& ref, int eventId) const {
  const EpgEvent* e = findById(ref, eventId);
  return e ? std::optional(*e) : std::nullopt;
}

// The pointer is good only until the service's events are next changed, by add(), flush() or a
// reload.
const EpgEvent* EpgCache::find(const eServiceReference& ref, std::time_t when, int direction) const {
  ensureLoaded();
  const State::Service* s = state_->find(ref);
  if (!s) return nullptr;
  const auto i = indexAt(s->events, nowOr(when), direction);
  return i ? &s->events[*i] : nullptr;
}

const EpgEvent* EpgCache::findById(const eServiceReference& ref, int eventId) const {
  ensureLoaded();
  const State::Service* s = state_->find(ref);
  if (!s) return nullptr;
  // A plain scan, since the list is ordered by begin and not by id. Ids are unique within a
  // service, so the first match is the only one.
  for (const auto& e : s->events) {
    if (e.id == eventId) return &e;
  }
  return nullptr;
}

// The pointers have the same short life as that of find(). A `from` of -1 means now, while `until`
// is taken as it is.
std::vector<const EpgEvent*> EpgCache::window(const eServiceReference& ref, std::time_t from, std::time_t until) const {
  ensureLoaded();
  std::vector<const EpgEvent*> out;
  const State::Service* s = state_->find(ref);
  if (!s) return out;
  const auto [first, last] = windowOf(s->events, nowOr(from), until);
  out.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) out.push_back(&s->events[i]);
  return out;
}

std::vector<EpgEvent> EpgCache::schedule(const eServiceReference& ref) const {
  ensureLoaded();
  std::vector<EpgEvent> out;
  if (const State::Service* s = state_->find(ref)) out = s->events;
  return out;
}

bool EpgCache::startTimeQuery(const eServiceReference& ref, std::time_t begin, int minutes) {
  ensureLoaded();
  auto& st = *state_;
  // The former query's results go first, so after a failed query nextTimeEntry() returns nothing
  // rather than old events.
  st.cursor.clear();
  st.cursorNext = 0;
  const State::Service* s = st.find(ref);
  // False means the service has no events at all; a window that catches none still returns true.
  if (!s || s->events.empty()) return false;
  // Without a begin the window opens at the first event, but the minutes count from now: begin -1
  // with 60 minutes gives every past event and those that begin within the next hour.
  const std::time_t from = begin == -1 ? kBeginning : begin;
  const std::time_t until = minutes < 0 ? kForever : laterBy(nowOr(begin), minutes);
  const auto [first, last] = windowOf(s->events, from, until);
  // The cursor holds copies, so adding or flushing events between two calls of nextTimeEntry()
  // does not disturb it, except for a flush of the whole cache, which clears it.
  st.cursor.assign(s->events.begin() + static_cast<std::ptrdiff_t>(first),
                   s->events.begin() + static_cast<std::ptrdiff_t>(last));
  return true;
}

std::optional<EpgEvent> EpgCache::nextTimeEntry() {
  auto& st = *state_;
  if (st.cursorNext >= st.cursor.size()) return std::nullopt;
  // Each entry is moved out and so can be handed over only once.
  return std::move(st.cursor[st.cursorNext++]);
}

std::size_t EpgCache::add(const eServiceReference& ref, std::vector<EpgEvent> events, std::string_view idSeed) {
  ensureLoaded();
  const std::size_t stored = state_->store(ref, std::move(events), idSeed);
  state_->reportBounds("events added");
  // Stays set if an earlier change has not been saved yet.
  changed_ = changed_ || stored > 0;
  return stored;
}

void EpgCache::flush() {
  changed_ = true;
  state_->clear();  // the guides too are imported again at the next start
  // Marked as loaded for the present root; otherwise the next lookup would read the sources and
  // bring the flushed events back.
  state_->loaded = true;
  state_->loadedRoot = boxRoot().native();
}

void EpgCache::flush(const eServiceReference& ref) {
  ensureLoaded();
  auto& st = *state_;
  State::Service* s = st.find(ref);
  if (!s) return;
  changed_ = true;
  st.imported.clear();  // the guides are imported again at the next start
  // find() has decoded the service by now, so its list holds everything that counts towards the
  // total.
  st.total -= s->events.size();
  s->events.clear();
  s->titles.clear();
  st.indexFresh = false;
}

void EpgCache::load() {
  if (!own_) return;
  // Reads the sources even when they are loaded already, unlike ensureLoaded().
  changed_ = readSources();
}

std::size_t EpgCache::eventCount() const {
  ensureLoaded();
  return state_->total;
}

std::size_t EpgCache::serviceCount() const {
  ensureLoaded();
  std::size_t n = 0;
  // Flushing one service empties it but leaves its entry, so entries without events are not
  // counted.
  for (const auto& s : state_->services) n += s.size() == 0 ? 0 : 1;
  return n;
}

}  // namespace e2

