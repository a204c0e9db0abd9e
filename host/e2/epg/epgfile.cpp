#include "e2/epg/epgfile.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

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

class Writer {
 public:
  template <typename T>
  void put(T v) {
    auto u = static_cast<std::make_unsigned_t<T>>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  template <typename Length>
  void text(std::string_view s, std::size_t max) {
    s = s.substr(0, std::min<std::size_t>(max, std::numeric_limits<Length>::max()));
    put(static_cast<Length>(s.size()));
    out.append(s);
  }
  std::string out;
};

class Reader {
 public:
  explicit Reader(std::string_view data, std::size_t pos = 0) : data_(data), pos_(std::min(pos, data.size())) {}
  template <typename T>
  bool get(T& v) {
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

// One event into `e`, or, without `e`, stepped over with the same checks: what index() takes,
// readEvents() decodes.
bool readEvent(Reader& r, EpgEvent* e) {
  std::uint16_t id = 0;
  std::int64_t begin = 0;
  std::int32_t duration = 0;
  if (!r.get(id) || !r.get(begin) || !r.get(duration)) return false;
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
  std::uint8_t n = 0;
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

}  // namespace

std::string write(const View& services, const std::vector<ImportedFile>& imported) {
  Writer w;
  w.out.append(kMagic);
  w.put(kVersion);
  std::uint32_t count = 0;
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
      const auto ratings = std::min(e->parentalRatings.size(), kMaxRatings);
      w.put(static_cast<std::uint8_t>(ratings));
      for (std::size_t i = 0; i < ratings; ++i) {
        w.text<std::uint8_t>(e->parentalRatings[i].country, kMaxCode);
        w.put(static_cast<std::uint8_t>(e->parentalRatings[i].rating));
      }
      const auto genres = std::min(e->genres.size(), kMaxGenres);
      w.put(static_cast<std::uint8_t>(genres));
      for (std::size_t i = 0; i < genres; ++i) {
        const auto& g = e->genres[i];
        w.put(static_cast<std::uint8_t>((g.level1 & 0xF) << 4 | (g.level2 & 0xF)));
        w.put(static_cast<std::uint8_t>((g.user1 & 0xF) << 4 | (g.user2 & 0xF)));
      }
      const auto components = std::min(e->components.size(), kMaxComponents);
      w.put(static_cast<std::uint8_t>(components));
      for (std::size_t i = 0; i < components; ++i) {
        const auto& c = e->components[i];
        w.put(static_cast<std::uint8_t>(c.streamContent));
        w.put(static_cast<std::uint8_t>(c.componentType));
        w.put(static_cast<std::uint8_t>(c.componentTag));
        w.text<std::uint8_t>(c.language, kMaxCode);
        w.text<std::uint16_t>(c.text, kMaxComponentText);
      }
    }
  }
  const auto files = std::min(imported.size(), kMaxImportedFiles);
  w.put(static_cast<std::uint32_t>(files));
  for (std::size_t i = 0; i < files; ++i) {
    w.text<std::uint16_t>(imported[i].name, 0xFFFF);
    w.put(imported[i].size);
    w.put(imported[i].modified);
  }
  w.put(fnv1a(w.out));
  return std::move(w.out);
}

bool index(std::string_view data, const std::function<void(Span&)>& service, std::vector<ImportedFile>& imported,
           std::string& why) {
  imported.clear();
  auto fail = [&](std::string reason) {
    imported.clear();
    why = std::move(reason);
    return false;
  };
  if (data.size() < kMagic.size() + 16 || data.substr(0, kMagic.size()) != kMagic) return fail("not an EPG cache file");
  const auto body = data.substr(0, data.size() - 8);
  Reader trailer(data.substr(data.size() - 8));
  std::uint64_t sum = 0;
  trailer.get(sum);
  Reader r(body, kMagic.size());
  std::uint32_t version = 0, services = 0;
  r.get(version);
  if (version != 1 && version != kVersion) {
    return fail("version " + std::to_string(version) + ", not 1 or " + std::to_string(kVersion));
  }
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
    if (events > EpgCache::kMaxEventsPerService || events > EpgCache::kMaxEvents - total) {
      return fail("over the bounds of the cache");
    }
    if (events > r.remaining() / kLeastEvent) return fail("cut short");
    total += events;
    span.offset = r.pos();
    span.events = events;
    for (std::uint32_t i = 0; i < events; ++i) {
      if (!readEvent(r, nullptr)) return fail("damaged (an event)");
    }
    service(span);
  }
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

}  // namespace e2::epgfile
