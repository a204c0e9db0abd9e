/*
 * Turns events grouped by service into one byte string ending in a check sum, and back. Version 2
 * is a plain sequence: index() checks it whole and reports where each service's events lie, and
 * readEvents() decodes one such span. Versions 3 and 4 are columns of fixed-size values, their
 * texts offsets into one pool of strings: writeFile() builds them, and Layout::open() must accept
 * them before a Layout is read by event number. Writing onto a Layout puts its strings and titles
 * first, so offsets taken from it stay valid. After readStringsFrom() the strings come from a
 * descriptor, and a changed file yields empty texts.
 */
#include "e2/epg/epgfile.hpp"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "e2/base/hash.hpp"
#include "e2/epg/epgcache.hpp"

namespace e2::epgfile {

namespace {

constexpr std::string_view kMagic = "KELVOEPG";
// What one event's lists may hold (add() keeps events within these).
constexpr std::size_t kMaxRatings = 16, kMaxGenres = 16, kMaxComponents = 32, kMaxCode = 8;
// The fewest bytes a service and an event take: counts are checked against what is left, so
// that a small damaged file never makes the reader allocate much.
constexpr std::size_t kLeastService = 2 + 4, kLeastEvent = 2 + 8 + 4 + 2 + 2 + 4 + 1 + 1 + 1;
constexpr std::size_t kLeastImportedFile = 2 + 8 + 8;
// The magic and six u32 values make 32 bytes; version 4 adds the first begin as eight more, 40 in
// all. Both are multiples of 8, and open() derives every later position from them.
constexpr std::size_t kHeader3 = 8 + 6 * 4, kHeader4 = kHeader3 + 8;
constexpr std::int64_t kLatest = 253402300799;  // 9999-12-31 23:59:59 UTC
// At 4 bytes a title this keeps the title table just under 1 GiB, so that the sum of positions in
// open() stays bounded.
constexpr std::uint32_t kMaxTitles = 0xFFFFFFF;
// The most bytes one event's lists take (writeLists() writes at most these).
constexpr std::size_t kMaxLists = 1 + kMaxRatings * (1 + kMaxCode + 1) + 1 + kMaxGenres * 2 + 1 +
                                  kMaxComponents * (3 + 1 + kMaxCode + 2 + kMaxComponentText);
// How much of the file one read of its strings takes at least, when many texts are read in the
// order they lie.
constexpr std::size_t kStringsWindow = std::size_t{64} << 10;

// Rounds up to a multiple of 8: 52 becomes 56, and 56 stays 56.
std::size_t aligned8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

// Appends values to `out` with the lowest byte first, whatever the host's own order, which is what
// Reader::get() expects.
class Writer {
 public:
  template <typename T>
  void put(T v) {
    // Going through the unsigned type makes a negative value come out as its two's complement
    // bytes: an int32 of -2 is written FE FF FF FF.
    auto u = static_cast<std::make_unsigned_t<T>>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  template <typename Length>
  void text(std::string_view s, std::size_t max) {
    // The text is cut to what the length field can express as well as to `max`, so the length
    // written always equals the bytes that follow it.
    s = s.substr(0, std::min<std::size_t>(max, std::numeric_limits<Length>::max()));
    put(static_cast<Length>(s.size()));
    out.append(s);
  }
  // The values one after another, each as put() writes it.
  template <typename T>
  void array(const std::vector<T>& values) {
    // On a little-endian host the values already lie in memory as put() would write them, so the
    // whole column goes out in one append.
    if constexpr (std::endian::native == std::endian::little) {
      out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    } else {
      for (T v : values) put(v);
    }
  }
  std::string out;
};

// The strings of a file of version 3 or 4, each once: a u32 length and the bytes. A string is
// found again by its bytes, which are kept only here: an open-addressing table holds where each
// begins and its hash.
class StringPool {
 public:
  // The strings of a file to go ahead of the pool's (each of them found again too).
  explicit StringPool(std::string_view ahead = {}) : ahead_(ahead), start_(static_cast<std::uint32_t>(ahead.size())) {
    // The number of slots must stay a power of two, since find() and put() turn a hash into a
    // position with `size - 1` as the mask; growing only doubles it.
    slots_.resize(1024);
    // (Each string that fits whole, one after another as a file's writer puts them.)
    for (std::size_t at = 0; ahead.size() - at >= 4;) {
      const std::uint32_t n = lengthAt(ahead, at);
      if (n > ahead.size() - at - 4) break;
      const std::string_view text = ahead.substr(at + 4, n);
      const std::size_t hash = hashOf(text);
      // A string that occurs twice ahead keeps its first offset. The slot is looked up anew for
      // each string, as put() may replace the table and leave the old reference dangling.
      if (Slot& slot = find(text, hash); slot.hash == 0) put(slot, hash, static_cast<std::uint32_t>(at));
      at += 4 + std::size_t{n};
    }
  }
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

  // Where `s` (cut to `max` bytes) begins.
  std::uint32_t intern(std::string_view s, std::size_t max) {
    // The cut comes before the hash, so two long texts that agree in their first `max` bytes share
    // one entry.
    s = s.substr(0, max);
    const std::size_t hash = hashOf(s);
    Slot& slot = find(s, hash);
    if (slot.hash != 0) return slot.offset;
    // Offsets run on from the strings ahead: with 100 bytes ahead and 20 already in the pool, the
    // next string begins at 120. They hold in the finished file only if the bytes ahead are
    // written directly before those of take().
    const auto offset = static_cast<std::uint32_t>(start_ + bytes_.size());
    const auto n = static_cast<std::uint32_t>(s.size());
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    bytes_.append(s);
    put(slot, hash, offset);
    return offset;
  }
  // The pool's own strings' bytes; the pool is empty afterwards.
  std::string take() {
    // The table goes too, and find() cannot work without slots, so intern() must not be called
    // after this.
    std::vector<Slot>().swap(slots_);
    used_ = 0;
    return std::exchange(bytes_, {});
  }

 private:
  struct Slot {
    std::size_t hash = 0;  // 0: free (a hash of 0 is kept as 1)
    std::uint32_t offset = 0;  // among all the strings, those ahead first
  };
  static std::uint32_t lengthAt(std::string_view in, std::size_t at) {
    std::uint32_t n = 0;
    std::memcpy(&n, in.data() + at, 4);
    if constexpr (std::endian::native == std::endian::big) n = __builtin_bswap32(n);
    return n;
  }
  std::string_view textAt(std::uint32_t offset) const {
    // The offset alone tells which buffer holds the string: those below `start_` lie in `ahead_`,
    // which is only a view and must stay alive while the pool is searched.
    const std::string_view in = offset < start_ ? ahead_ : std::string_view(bytes_);
    const std::size_t at = offset < start_ ? offset : offset - start_;
    return in.substr(at + 4, lengthAt(in, at));
  }
  static std::size_t hashOf(std::string_view text) {
    const std::size_t hash = std::hash<std::string_view>{}(text);
    // Zero marks a free slot, so a real hash of 0 has to become another value; two texts sharing a
    // hash are still told apart by their bytes in find().
    return hash == 0 ? 1 : hash;
  }
  // The slot of `text`, or the free one where it goes.
  Slot& find(std::string_view text, std::size_t hash) {
    const std::size_t mask = slots_.size() - 1;
    // Steps to the next slot, round the end of the table, until it meets the text or a free slot.
    // It ends because put() never leaves the table full.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.hash == 0 || (slot.hash == hash && textAt(slot.offset) == text)) return slot;
    }
  }
  void put(Slot& slot, std::size_t hash, std::uint32_t offset) {
    slot = Slot{hash, offset};
    // With 1024 slots the 768th entry triggers the growth (768 * 4 = 1024 * 3). The entry is
    // stored before this test, so it moves to the larger table with the others.
    if (++used_ * 4 < slots_.size() * 3) return;
    // Three quarters full: twice the room.
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.hash == 0) continue;
      // Entries are distinct already, so moving them needs only a free slot and the stored hash;
      // no text is compared.
      std::size_t i = s.hash & mask;
      while (slots_[i].hash != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::string_view ahead_;
  std::uint32_t start_;
  std::string bytes_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

class Reader {
 public:
  // Clamping the start to the size keeps `pos_` within the data, and with it every `data_.size() -
  // pos_` in this class from wrapping round.
  explicit Reader(std::string_view data, std::size_t pos = 0) : data_(data), pos_(std::min(pos, data.size())) {}
  template <typename T>
  bool get(T& v) {
    // When too few bytes are left, neither `v` nor the position changes, so a variable set to 0
    // beforehand stays 0.
    if (data_.size() - pos_ < sizeof(T)) return false;
    std::make_unsigned_t<T> u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      u |= static_cast<std::make_unsigned_t<T>>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    }
    pos_ += sizeof(T);
    v = static_cast<T>(u);
    return true;
  }
  // A text into `s`, or stepped over when there is no `s`.
  template <typename Length>
  bool text(std::string* s, std::size_t max) {
    Length n = 0;
    // The length is tested against both the limit and the bytes left before anything is assigned.
    // A failure here leaves the position behind the length field, so a caller gives up on the data
    // instead of trying again.
    if (!get(n) || n > max || data_.size() - pos_ < n) return false;
    if (s) s->assign(data_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  bool done() const { return pos_ == data_.size(); }
  std::size_t remaining() const { return data_.size() - pos_; }
  std::size_t pos() const { return pos_; }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// The lists of an event: ratings, genres, components.
void writeLists(Writer& w, const EpgEvent& e) {
  const auto ratings = std::min(e.parentalRatings.size(), kMaxRatings);
  w.put(static_cast<std::uint8_t>(ratings));
  for (std::size_t i = 0; i < ratings; ++i) {
    w.text<std::uint8_t>(e.parentalRatings[i].country, kMaxCode);
    w.put(static_cast<std::uint8_t>(e.parentalRatings[i].rating));
  }
  const auto genres = std::min(e.genres.size(), kMaxGenres);
  w.put(static_cast<std::uint8_t>(genres));
  for (std::size_t i = 0; i < genres; ++i) {
    const auto& g = e.genres[i];
    // Two 4-bit values share a byte, the first in the high half: levels 4 and 3 become 0x43.
    // readLists() splits them the same way.
    w.put(static_cast<std::uint8_t>((g.level1 & 0xF) << 4 | (g.level2 & 0xF)));
    w.put(static_cast<std::uint8_t>((g.user1 & 0xF) << 4 | (g.user2 & 0xF)));
  }
  const auto components = std::min(e.components.size(), kMaxComponents);
  w.put(static_cast<std::uint8_t>(components));
  for (std::size_t i = 0; i < components; ++i) {
    const auto& c = e.components[i];
    w.put(static_cast<std::uint8_t>(c.streamContent));
    w.put(static_cast<std::uint8_t>(c.componentType));
    w.put(static_cast<std::uint8_t>(c.componentTag));
    w.text<std::uint8_t>(c.language, kMaxCode);
    w.text<std::uint16_t>(c.text, kMaxComponentText);
  }
}

bool readLists(Reader& r, EpgEvent* e);

// One event into `e`, or, without `e`, stepped over with the same checks: what index() takes,
// readEvents() decodes.
bool readEvent(Reader& r, EpgEvent* e) {
  std::uint16_t id = 0;
  std::int64_t begin = 0;
  std::int32_t duration = 0;
  if (!r.get(id) || !r.get(begin) || !r.get(duration)) return false;
  // Values outside the cache's range make the event fail as a whole, before any field of `e` is
  // set.
  if (begin < 0 || duration < 0 || duration > EpgCache::kMaxDuration) return false;
  if (e) {
    e->id = id;
    e->begin = static_cast<std::time_t>(begin);
    e->duration = duration;
  }
  if (!r.text<std::uint16_t>(e ? &e->name : nullptr, EpgCache::kMaxTitle) ||
      !r.text<std::uint16_t>(e ? &e->shortDescription : nullptr, EpgCache::kMaxShortDescription) ||
      !r.text<std::uint32_t>(e ? &e->extendedDescription : nullptr, EpgCache::kMaxExtendedDescription)) {
    return false;
  }
  return readLists(r, e);
}

// Reads what writeLists() wrote, in the same order; the two must change together. Without `e` it
// only checks. With `e`, ratings and components are resized to fit but genres are appended, so `e`
// must come with no genres. On failure `e` may be left partly filled.
bool readLists(Reader& r, EpgEvent* e) {
  std::uint8_t n = 0;
  // Each entry takes at least one byte, so a count above the bytes left cannot be true and is
  // refused before it sizes a vector.
  if (!r.get(n) || n > kMaxRatings || n > r.remaining()) return false;
  if (e) e->parentalRatings.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    EpgEvent::Rating* rating = e ? &e->parentalRatings[i] : nullptr;
    std::uint8_t value = 0;
    if (!r.text<std::uint8_t>(rating ? &rating->country : nullptr, kMaxCode) || !r.get(value)) return false;
    if (rating) rating->rating = value;
  }
  if (!r.get(n) || n > kMaxGenres || n > r.remaining()) return false;
  if (e) e->genres.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t level = 0, user = 0;
    if (!r.get(level) || !r.get(user)) return false;
    if (e) e->genres.push_back({level >> 4, level & 0xF, user >> 4, user & 0xF});
  }
  if (!r.get(n) || n > kMaxComponents || n > r.remaining()) return false;
  if (e) e->components.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    EpgEvent::Component* c = e ? &e->components[i] : nullptr;
    std::uint8_t content = 0, type = 0, tag = 0;
    if (!r.get(content) || !r.get(type) || !r.get(tag) || !r.text<std::uint8_t>(c ? &c->language : nullptr, kMaxCode) ||
        !r.text<std::uint16_t>(c ? &c->text : nullptr, kMaxComponentText)) {
      return false;
    }
    if (c) {
      c->streamContent = content;
      c->componentType = type;
      c->componentTag = tag;
    }
  }
  return true;
}

// The end every version of the file shares: the imported files (at most kMaxImportedFiles), then
// the check sum of all before it.
std::string finished(Writer w, const std::vector<ImportedFile>& imported) {
  const auto files = std::min(imported.size(), kMaxImportedFiles);
  w.put(static_cast<std::uint32_t>(files));
  for (std::size_t i = 0; i < files; ++i) {
    w.text<std::uint16_t>(imported[i].name, 0xFFFF);
    w.put(imported[i].size);
    w.put(imported[i].modified);
  }
  // The sum is computed over the bytes so far and only then appended, so it does not cover itself.
  // Readers take the last 8 bytes off before they compare.
  w.put(fnv1a(w.out));
  return std::move(w.out);
}

}  // namespace

std::string writeVersion2(const View& services, const std::vector<ImportedFile>& imported) {
  Writer w;
  w.out.append(kMagic);
  w.put(std::uint32_t{2});
  std::uint32_t count = 0;
  // Services without events are skipped below, so they must not be counted here either: the reader
  // expects exactly as many services as this number says.
  for (const auto& s : services) count += s.second.empty() ? 0 : 1;
  w.put(count);
  for (const auto& [ref, events] : services) {
    if (events.empty()) continue;
    w.text<std::uint16_t>(ref->toString(), 0xFFFF);
    w.put(static_cast<std::uint32_t>(events.size()));
    for (const EpgEvent* e : events) {
      w.put(static_cast<std::uint16_t>(e->id));
      w.put(static_cast<std::int64_t>(e->begin));
      w.put(static_cast<std::int32_t>(e->duration));
      w.text<std::uint16_t>(e->name, EpgCache::kMaxTitle);
      w.text<std::uint16_t>(e->shortDescription, EpgCache::kMaxShortDescription);
      w.text<std::uint32_t>(e->extendedDescription, EpgCache::kMaxExtendedDescription);
      writeLists(w, *e);
    }
  }
  return finished(std::move(w), imported);
}

// Walks the whole file without keeping any event. `service` is called as soon as one service has
// passed, so it may have been called several times before a later part fails; on false the caller
// has to drop what it collected.
bool index(std::string_view data, const std::function<void(Span&)>& service, std::vector<ImportedFile>& imported,
           std::string& why) {
  imported.clear();
  auto fail = [&](std::string reason) {
    imported.clear();
    why = std::move(reason);
    return false;
  };
  // The least file is 24 bytes: magic 8, version 4, service count 4 and check sum 8. That is why
  // the version and the sum can be read below without testing for failure.
  if (data.size() < kMagic.size() + 16 || data.substr(0, kMagic.size()) != kMagic) return fail("not an EPG cache file");
  const auto body = data.substr(0, data.size() - 8);
  Reader trailer(data.substr(data.size() - 8));
  std::uint64_t sum = 0;
  trailer.get(sum);
  Reader r(body, kMagic.size());
  std::uint32_t version = 0, services = 0;
  r.get(version);
  // The version is looked at before the check sum, so a file of another version is reported as
  // that and not as damaged.
  if (version != 1 && version != 2) return fail("version " + std::to_string(version) + ", not 1 or 2");
  if (sum != fnv1a(body)) return fail("damaged (its check sum does not match)");
  if (!r.get(services) || services > r.remaining() / kLeastService) return fail("damaged (service count)");
  std::size_t total = 0;
  std::string refText;
  Span span;
  for (std::uint32_t s = 0; s < services; ++s) {
    std::uint32_t events = 0;
    if (!r.text<std::uint16_t>(&refText, 0xFFFF) || !r.get(events)) return fail("cut short");
    span.ref = eServiceReference(refText);
    if (!span.ref.valid()) return fail("damaged (a service reference)");
    // `total` never exceeds kMaxEvents, so the subtraction cannot wrap, whereas adding `events` to
    // `total` first could overflow.
    if (events > EpgCache::kMaxEventsPerService || events > EpgCache::kMaxEvents - total) {
      return fail("over the bounds of the cache");
    }
    if (events > r.remaining() / kLeastEvent) return fail("cut short");
    total += events;
    // The reader covers the data from its first byte, so this offset counts from the start of the
    // file, as readEvents() expects it.
    span.offset = r.pos();
    span.events = events;
    for (std::uint32_t i = 0; i < events; ++i) {
      if (!readEvent(r, nullptr)) return fail("damaged (an event)");
    }
    // The same Span serves every service and is filled afresh each time, so the callback must copy
    // or move out what it wants to keep.
    service(span);
  }
  // A version 1 file has no list of imported files: the check sum follows its last service
  // directly, and `imported` stays empty.
  if (version >= 2) {
    std::uint32_t files = 0;
    if (!r.get(files) || files > kMaxImportedFiles || files > r.remaining() / kLeastImportedFile) {
      return fail("damaged (imported file count)");
    }
    imported.resize(files);
    for (auto& f : imported) {
      if (!r.text<std::uint16_t>(&f.name, 0xFFFF) || !r.get(f.size) || !r.get(f.modified)) return fail("cut short");
    }
  }
  if (!r.done()) return fail("damaged (bytes after the last service)");
  return true;
}

// Decodes one span that index() reported, appending to `out`. The check sum is not computed again,
// but every event passes the checks of readEvent() once more. On failure `out` is cut back to the
// events it held before the call.
bool readEvents(std::string_view data, std::size_t offset, std::uint32_t events, std::vector<EpgEvent>& out) {
  const auto body = data.substr(0, data.size() - std::min<std::size_t>(data.size(), 8));  // not the check sum
  if (events > EpgCache::kMaxEventsPerService || offset > body.size() ||
      events > (body.size() - offset) / kLeastEvent) {
    return false;
  }
  const std::size_t before = out.size();
  out.reserve(before + events);
  Reader r(body, offset);
  for (std::uint32_t i = 0; i < events; ++i) {
    if (!readEvent(r, &out.emplace_back())) {
      out.resize(before);
      return false;
    }
  }
  return true;
}

// Gives 0 for data too short or without the magic. Neither the check sum nor the range of the
// version is tested, so the number alone does not mean that the file can be read.
std::uint32_t versionOf(std::string_view data) {
  if (data.size() < kMagic.size() + 4 || data.substr(0, kMagic.size()) != kMagic) return 0;
  Reader r(data, kMagic.size());
  std::uint32_t version = 0;
  r.get(version);
  return version;
}

// Dresses the View as a Source. The events exist already, so the callback returns them in place
// and leaves the scratch event unused; both `services` and the events it points to must live until
// the write ends.
std::string write(const View& services, const std::vector<ImportedFile>& imported) {
  Source source;
  source.services = services.size();
  source.service = [&](std::size_t s) { return std::pair(services[s].first, services[s].second.size()); };
  source.event = [&](std::size_t s, std::size_t i, EpgEvent&) -> const EpgEvent& { return *services[s].second[i]; };
  return write(source, imported);
}

namespace {

// Gathers every column in memory, then writes them in the order in which Layout::open() computes
// their positions. With a base, its strings and title table are taken over whole, including texts
// that no event uses any longer.
std::string writeFile(const Source& source, const Layout* base, const std::vector<ImportedFile>& imported) {
  std::string baseRead;
  std::string_view baseStrings;
  if (base) {
    if (const auto read = base->strings(baseRead)) {
      baseStrings = *read;
    } else {
      // Without the base's strings its offsets would point nowhere, so the base is dropped
      // entirely. Every event then comes through source.event(), which must therefore be able to
      // supply the kept services as well.
      base = nullptr;
    }
  }
  StringPool strings(baseStrings);
  // Each title once in the title table (the base's first, as they are): by where the pool keeps
  // its text (the same text, the same place).
  std::unordered_map<std::uint32_t, std::uint32_t> titleIds;
  std::vector<std::uint32_t> titleTable;
  if (base) {
    titleTable.resize(base->titles());
    for (std::uint32_t t = 0; t < titleTable.size(); ++t) {
      // Base titles keep their numbers, so the title numbers copied from kept events below need no
      // translation. Where the base lists the same text offset twice, new events use the first
      // number.
      titleTable[t] = base->titleAt(t);
      titleIds.try_emplace(titleTable[t], t);
    }
  }
  std::size_t events = 0, count = 0;
  for (std::size_t s = 0; s < source.services; ++s) {
    const auto n = source.service(s).second;
    events += n;
    count += n == 0 ? 0 : 1;
  }
  std::vector<std::int64_t> begins;
  std::vector<std::int32_t> durations;
  std::vector<std::uint32_t> titles, shorts, extendeds, extras;
  std::vector<std::uint16_t> ids;
  for (auto* v : {&titles, &shorts, &extendeds, &extras}) v->reserve(events);
  begins.reserve(events);
  durations.reserve(events);
  ids.reserve(events);
  Writer table;  // the services
  std::uint32_t first = 0;
  Writer lists;
  EpgEvent scratch;
  for (std::size_t s = 0; s < source.services; ++s) {
    const auto [ref, n] = source.service(s);
    if (n == 0) continue;
    table.put(strings.intern(ref->toString(), 0xFFFF));
    // The index of the service's first event in the columns. Services with 3, 0 and 2 events give
    // the records (first 0, count 3) and (first 3, count 2); open() insists on this unbroken run.
    table.put(first);
    table.put(static_cast<std::uint32_t>(n));
    first += static_cast<std::uint32_t>(n);
    // kept() gives the place in the base's columns where this service's events begin, and `n` of
    // them are taken from there. Times and offsets are copied as they stand, with no text read or
    // hashed.
    if (const auto from = base && source.kept ? source.kept(s) : std::nullopt) {
      for (std::size_t i = *from; i < *from + n; ++i) {
        begins.push_back(base->begin(i));
        durations.push_back(base->duration(i));
        ids.push_back(static_cast<std::uint16_t>(base->id(i)));
        titles.push_back(base->title(i));
        shorts.push_back(base->shortAt(i));
        extendeds.push_back(base->extendedAt(i));
        extras.push_back(base->extrasAt(i));
      }
      continue;
    }
    for (std::size_t k = 0; k < n; ++k) {
      // The source may build the event in `scratch`, so the next call can overwrite it; everything
      // needed from `e` is taken within this turn of the loop.
      const EpgEvent* e = &source.event(s, k, scratch);
      begins.push_back(static_cast<std::int64_t>(e->begin));
      durations.push_back(static_cast<std::int32_t>(e->duration));
      ids.push_back(static_cast<std::uint16_t>(e->id));
      const std::uint32_t text = strings.intern(e->name, EpgCache::kMaxTitle);
      // The id offered is the table's present size, which is where push_back() puts a new title.
      // With 5 titles listed, a new one becomes number 5, while a known text returns its old
      // number.
      auto [t, fresh] = titleIds.try_emplace(text, static_cast<std::uint32_t>(titleTable.size()));
      if (fresh) titleTable.push_back(text);
      titles.push_back(t->second);
      shorts.push_back(strings.intern(e->shortDescription, EpgCache::kMaxShortDescription));
      extendeds.push_back(strings.intern(e->extendedDescription, EpgCache::kMaxExtendedDescription));
      lists.out.clear();
      writeLists(lists, *e);
      // The three lists are pooled as one string, so events with equal lists share an offset. An
      // event with none of them still has a string, of three zero counts.
      extras.push_back(strings.intern(lists.out, lists.out.size()));
    }
  }
  // The columns are complete, so the lookup structures are released before the output, the largest
  // allocation, is made.
  std::unordered_map<std::uint32_t, std::uint32_t>().swap(titleIds);
  std::string bytes = strings.take();
  // Version 4 when every begin lies within 2^32 seconds of the first.
  const auto [earliest, latest] = std::minmax_element(begins.begin(), begins.end());
  // An empty range has no element to dereference, hence the test for it first. A spread of
  // 4294967295 seconds still fits a u32 offset; one second more needs version 3.
  const bool narrow = begins.empty() || static_cast<std::uint64_t>(*latest - *earliest) <= 0xFFFFFFFFu;
  Writer w;
  // An event takes 30 bytes in version 3: 8 for its begin, five columns of 4 and 2 for its id.
  // Version 4 takes 26, so the estimate covers both.
  w.out.reserve(kHeader4 + table.out.size() + events * 30 + titleTable.size() * 4 + baseStrings.size() +
                bytes.size() + 64);
  w.out.append(kMagic);
  w.put(narrow ? std::uint32_t{4} : std::uint32_t{3});
  w.put(static_cast<std::uint32_t>(count));
  w.put(static_cast<std::uint32_t>(events));
  w.put(static_cast<std::uint32_t>(titleTable.size()));
  w.put(static_cast<std::uint32_t>(baseStrings.size() + bytes.size()));
  w.put(std::uint32_t{0});
  const std::int64_t firstBegin = begins.empty() ? 0 : *earliest;
  if (narrow) w.put(firstBegin);
  w.out.append(table.out);
  // open() rounds its position up at the same two places, after the services and after the ids.
  // Padding added or removed here alone would shift every later part.
  w.out.resize(aligned8(w.out.size()), '\0');
  if (narrow) {
    std::vector<std::uint32_t> from(begins.size());
    for (std::size_t i = 0; i < begins.size(); ++i) from[i] = static_cast<std::uint32_t>(begins[i] - firstBegin);
    std::vector<std::int64_t>().swap(begins);
    w.array(from);
  } else {
    w.array(begins);
  }
  w.array(durations);
  w.array(titles);
  w.array(shorts);
  w.array(extendeds);
  w.array(extras);
  w.array(ids);
  w.out.resize(aligned8(w.out.size()), '\0');
  w.array(titleTable);
  // Base strings first, then the pool's own: this is the order by which intern() numbered the
  // offsets. `baseStrings` may be a view of `baseRead`, which is therefore released only after
  // this append.
  w.out.append(baseStrings);
  std::string().swap(baseRead);
  w.out.append(bytes);
  return finished(std::move(w), imported);
}

}  // namespace

std::string write(const Source& source, const std::vector<ImportedFile>& imported) {
  return writeFile(source, nullptr, imported);
}

std::string write(const Source& source, const Layout& base, const std::vector<ImportedFile>& imported) {
  return writeFile(source, &base, imported);
}

// Checks everything that the accessors rely on later, so that they can read by index without tests
// of their own. The Layout keeps a view of `data`, not a copy, so the bytes must outlive it or be
// replaced through readStringsFrom(). A failure leaves an empty Layout.
bool Layout::open(std::string_view data, std::string& why) {
  *this = Layout();
  auto fail = [&](std::string reason) {
    *this = Layout();
    why = std::move(reason);
    return false;
  };
  const std::uint32_t version = versionOf(data);
  if (version != 3 && version != 4) return fail("not an EPG cache file of version 3 or 4");
  const std::size_t header = version == 4 ? kHeader4 : kHeader3;
  if (data.size() < header + 8) return fail("cut short");
  const auto body = data.substr(0, data.size() - 8);
  Reader trailer(data.substr(data.size() - 8));
  std::uint64_t sum = 0;
  trailer.get(sum);
  if (sum != fnv1a(body)) return fail("damaged (its check sum does not match)");
  Reader r(body, kMagic.size() + 4);
  std::uint32_t services = 0, events = 0, titles = 0, stringBytes = 0, zero = 0;
  r.get(services);
  r.get(events);
  r.get(titles);
  r.get(stringBytes);
  r.get(zero);
  if (version == 4) {
    std::int64_t first = 0;
    r.get(first);
    // (Every begin is checked below: a first begin out of the cache's range fails there.)
    if (first < 0 || first > kLatest) return fail("damaged (an event)");
    firstBegin_ = first;
  }
  if (events > EpgCache::kMaxEvents) return fail("over the bounds of the cache");
  // (A file kept in memory may list titles of events it no longer holds: see write() onto a file.)
  if (titles > kMaxTitles || services > events) return fail("damaged (counts)");
  // Where each part lies: every size below is bounded, so that no sum overflows.
  std::size_t pos = header;
  // Hands out the present position and moves past the part. In version 4 with 1 service, 3 events
  // and 2 titles, the services start at 40 and end at 52, begins start at 56, durations at 68, ids
  // at 128 and end at 134, the title table starts at 136 and the strings at 144.
  const auto part = [&](std::size_t bytes) {
    const std::size_t here = pos;
    pos += bytes;
    return here;
  };
  const std::size_t table = part(std::size_t{services} * 12);
  pos = aligned8(pos);
  begins_ = part((version == 4 ? 4 : 8) * std::size_t{events});
  durations_ = part(4 * std::size_t{events});
  titleOf_ = part(4 * std::size_t{events});
  shorts_ = part(4 * std::size_t{events});
  extendeds_ = part(4 * std::size_t{events});
  extras_ = part(4 * std::size_t{events});
  ids_ = part(2 * std::size_t{events});
  pos = aligned8(pos);
  titleTable_ = part(4 * std::size_t{titles});
  // The first test guards the subtraction in the second, which would wrap if the columns alone ran
  // past the end.
  if (pos > body.size() || stringBytes > body.size() - pos) return fail("cut short");
  strings_ = part(stringBytes);
  stringBytes_ = stringBytes;
  // These are set before the remaining checks because those already read through the Layout's own
  // accessors.
  data_ = data;
  events_ = events;
  titles_ = titles;
  // A string at `at`: within the strings, at most `max` bytes.
  const auto textOk = [&](std::uint32_t at, std::size_t max) {
    // The 4 bytes of the length must fit before it is read, then the text behind it. In 10 bytes
    // of strings, a text at 3 may have at most 3 bytes.
    if (stringBytes_ < 4 || at > stringBytes_ - 4) return false;
    const auto n = get<std::uint32_t>(strings_ + at, 0);
    return n <= max && n <= stringBytes_ - 4 - at;
  };
  std::uint32_t next = 0;
  for (std::uint32_t s = 0; s < services; ++s) {
    const auto ref = get<std::uint32_t>(table + 12 * std::size_t{s}, 0);
    const auto first = get<std::uint32_t>(table + 12 * std::size_t{s}, 1);
    const auto count = get<std::uint32_t>(table + 12 * std::size_t{s}, 2);
    if (!textOk(ref, 0xFFFF)) return fail("damaged (a service reference)");
    // Each service must start where the one before ended, so no event belongs to two services or
    // is left out between them; the test after the loop catches any left at the end.
    if (first != next || count > events - next) return fail("damaged (the events of a service)");
    if (count > EpgCache::kMaxEventsPerService) return fail("over the bounds of the cache");
    Service service{eServiceReference(text(ref)), first, count};
    if (!service.ref.valid()) return fail("damaged (a service reference)");
    services_.push_back(std::move(service));
    next += count;
  }
  if (next != events) return fail("damaged (events of no service)");
  for (std::uint32_t t = 0; t < titles; ++t) {
    if (!textOk(get<std::uint32_t>(titleTable_, t), EpgCache::kMaxTitle)) return fail("damaged (a title)");
  }
  std::optional<std::uint32_t> listsChecked;  // (events side by side mostly share their lists)
  for (std::size_t i = 0; i < events; ++i) {
    const auto b = begin(i);
    const auto d = duration(i);
    if (b < 0 || b > kLatest || d < 0 || d > EpgCache::kMaxDuration) return fail("damaged (an event)");
    // An event holds a number into the title table, not an offset; the offsets in that table were
    // checked just above.
    if (title(i) >= titles) return fail("damaged (an event's title)");
    if (!textOk(get<std::uint32_t>(shorts_, i), EpgCache::kMaxShortDescription) ||
        !textOk(get<std::uint32_t>(extendeds_, i), EpgCache::kMaxExtendedDescription)) {
      return fail("damaged (an event's texts)");
    }
    const auto lists = get<std::uint32_t>(extras_, i);
    // An optional, so that offset 0, which is a valid place, does not pass for already checked on
    // the first event.
    if (lists != listsChecked) {
      if (!textOk(lists, stringBytes_)) return fail("damaged (an event's lists)");
      Reader l(text(lists));
      // The string must be used up exactly. Lists that pass cannot exceed kMaxLists, which is the
      // limit that read() later sets for them.
      if (!readLists(l, nullptr) || !l.done()) return fail("damaged (an event's lists)");
      listsChecked = lists;
    }
  }
  Reader rest(body, pos);
  std::uint32_t files = 0;
  if (!rest.get(files) || files > kMaxImportedFiles || files > rest.remaining() / kLeastImportedFile) {
    return fail("damaged (imported file count)");
  }
  imported_.resize(files);
  for (auto& f : imported_) {
    if (!rest.text<std::uint16_t>(&f.name, 0xFFFF) || !rest.get(f.size) || !rest.get(f.modified)) {
      return fail("cut short");
    }
  }
  if (!rest.done()) return fail("damaged (bytes after the imported files)");
  return true;
}

namespace {

std::int64_t nanoseconds(const struct timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

}  // namespace

// Moves the Layout from whole data in memory to `kept`, with the strings read from `fd`. Positions
// are not recomputed, so `kept` must hold all parts ahead of the strings at their old offsets, and
// `read` must describe the file as it was when open() accepted its bytes.
void Layout::readStringsFrom(std::string_view kept, int fd, const struct stat& read) {
  data_ = kept;
  stringsFd_ = fd;
  readSize_ = read.st_size;
  readModified_ = nanoseconds(read.st_mtim);
  readStatusChanged_ = nanoseconds(read.st_ctim);
  stringsLost_ = false;
}

bool Layout::fileAsRead() const {
  // A loss is final until readStringsFrom() is called again: the file is not asked once more, even
  // if it would look the same by then.
  if (stringsLost_) return false;
  struct stat st {};
  // The status-change time, which no one can set back, sees a change whose modification time was
  // put back. A file no name leads to any more (replaced, as the cache saves its file, or
  // deleted) changed that time by losing its name, and is still as it was.
  const bool same = ::fstat(stringsFd_, &st) == 0 && st.st_size == readSize_ &&
                    nanoseconds(st.st_mtim) == readModified_ &&
                    (nanoseconds(st.st_ctim) == readStatusChanged_ || st.st_nlink == 0);
  if (!same) stringsLost_ = true;
  return same;
}

// `at` counts from the start of the strings, not of the file. `out` holds all `n` bytes on success
// and is empty on failure.
bool Layout::readStrings(std::size_t at, std::size_t n, std::string& out) const {
  out.clear();
  if (stringsLost_) return false;
  out.resize(n);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(stringsFd_, out.data() + done, n - done, static_cast<off_t>(strings_ + at + done));
    // An interrupted read is repeated and a short one continued from `done`. A return of 0 means
    // that the file ends too early, which counts as lost just like an error.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      out.clear();
      stringsLost_ = true;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Calls `take` once for each place, with its index in `places`. From a file the calls come in the
// order of the offsets, so `take` must go by the index and not by the order of calls. A text that
// cannot be had arrives empty, and a view is good only during its call, since the window is
// reused.
void Layout::textsAt(const std::vector<Place>& places,
                     const std::function<void(std::size_t, std::string_view)>& take) const {
  if (stringsFd_ < 0) {
    for (std::size_t k = 0; k < places.size(); ++k) take(k, text(places[k].at).substr(0, places[k].max));
    return;
  }
  // Read in the order the texts lie, a window of the file at a time (the file looked at once).
  if (places.empty()) return;
  if (!fileAsRead()) {
    for (std::size_t k = 0; k < places.size(); ++k) take(k, {});
    return;
  }
  std::vector<std::uint32_t> order(places.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return places[a].at < places[b].at; });
  // A few texts near one another in one read, else each alone; many a window at a time.
  const Place& last = places[order.back()];
  const std::size_t span = std::size_t{last.at} - places[order.front()].at + 4 + last.max;
  // Two texts at 1000 and 3000, each of at most 100 bytes, span 2104 bytes and come in one read.
  // Two a megabyte apart give 0 here, so each is read alone with its own limit; more than 8 places
  // use windows of up to 64 KiB.
  const std::size_t least = places.size() > 8 || span <= kStringsWindow ? std::min(span, kStringsWindow) : 0;
  std::string window;
  std::size_t from = 0;  // where the window begins in the strings
  for (std::uint32_t k : order) {
    const Place& p = places[k];
    // The text if the window holds its length and all its bytes, else nothing. Places that share
    // an offset find it again without another read.
    const auto whole = [&]() -> std::optional<std::string_view> {
      if (p.at < from || p.at - from > window.size() || window.size() - (p.at - from) < 4) return std::nullopt;
      std::uint32_t n = 0;
      std::memcpy(&n, window.data() + (p.at - from), 4);
      if (n > p.max || window.size() - (p.at - from) - 4 < n) return std::nullopt;
      return std::string_view(window).substr(p.at - from + 4, n);
    };
    auto found = whole();
    if (!found && p.at < stringBytes_) {
      const std::size_t left = stringBytes_ - p.at;
      // Places are sorted, so the window only moves forward. It starts at this text and spans at
      // least its length field and limit, unless the strings end sooner, so a second look
      // suffices.
      from = p.at;
      if (readStrings(p.at, std::min(left, std::max(least, std::size_t{4} + p.max)), window)) found = whole();
    }
    take(k, found.value_or(std::string_view()));
  }
}

std::string Layout::titleText(std::uint32_t t) const {
  std::string out;
  titleTexts({t}, [&](std::uint32_t, std::string_view text) { out.assign(text); });
  return out;
}

// Turns title numbers into text offsets and passes each text on with its number, not its index in
// `which`. The numbers must be below titles(), and their order need not be kept in the calls.
void Layout::titleTexts(const std::vector<std::uint32_t>& which,
                        const std::function<void(std::uint32_t, std::string_view)>& take) const {
  std::vector<Place> places(which.size());
  for (std::size_t k = 0; k < which.size(); ++k) places[k] = {titleAt(which[k]), EpgCache::kMaxTitle};
  textsAt(places, [&](std::size_t k, std::string_view text) { take(which[k], text); });
}

std::string Layout::shortDescription(std::size_t i) const {
  std::string out;
  textsAt({{shortAt(i), EpgCache::kMaxShortDescription}},
          [&](std::size_t, std::string_view text) { out.assign(text); });
  return out;
}

std::string Layout::extendedDescription(std::size_t i) const {
  std::string out;
  textsAt({{extendedAt(i), EpgCache::kMaxExtendedDescription}},
          [&](std::size_t, std::string_view text) { out.assign(text); });
  return out;
}

// Fills `count` events at `out`, which must exist already. All texts are requested together so
// that textsAt() can join their reads. Without `titles` the name of each event is left as it was.
void Layout::read(std::size_t first, std::size_t count, EpgEvent* out, bool titles) const {
  const std::size_t each = titles ? 4 : 3;
  std::vector<Place> places;
  places.reserve(count * each);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = first + k;
    EpgEvent& e = out[k];
    e.id = id(i);
    e.begin = static_cast<std::time_t>(begin(i));
    e.duration = duration(i);
    // The events may be reused ones, and readLists() appends genres, so old lists are removed
    // first.
    e.parentalRatings.clear();
    e.genres.clear();
    e.components.clear();
    places.push_back({shortAt(i), static_cast<std::uint32_t>(EpgCache::kMaxShortDescription)});
    places.push_back({extendedAt(i), static_cast<std::uint32_t>(EpgCache::kMaxExtendedDescription)});
    places.push_back({extrasAt(i), static_cast<std::uint32_t>(kMaxLists)});
    if (titles) places.push_back({titleAt(title(i)), static_cast<std::uint32_t>(EpgCache::kMaxTitle)});
  }
  textsAt(places, [&](std::size_t k, std::string_view text) {
    // Places were added in groups of `each`, so index 6 with titles (groups of 4) is event 1, kind
    // 2: its lists. Without titles the groups have 3 and the default case is never reached.
    EpgEvent& e = out[k / each];
    switch (k % each) {
      case 0:
        e.shortDescription.assign(text);
        break;
      case 1:
        e.extendedDescription.assign(text);
        break;
      case 2: {
        Reader l(text);
        if (!readLists(l, &e)) {  // (checked when opened: only a file changed since reads so)
          e.parentalRatings.clear();
          e.genres.clear();
          e.components.clear();
        }
        break;
      }
      default:
        e.name.assign(text);
    }
  });
}

// All the strings at once, for writing a new file onto this one. In memory the view points into
// the data and `scratch` is untouched; from a file it points into `scratch`, which must then
// outlive it. Nothing is returned when the file has changed or cannot be read.
std::optional<std::string_view> Layout::strings(std::string& scratch) const {
  if (stringsFd_ < 0) return data_.substr(strings_, stringBytes_);
  if (!fileAsRead() || !readStrings(0, stringBytes_, scratch)) return std::nullopt;
  return std::string_view(scratch);
}

}  // namespace e2::epgfile
