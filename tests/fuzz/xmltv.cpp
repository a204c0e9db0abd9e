// An XMLTV guide imported with a small channel map into a cache of its own; the services' events
// must come out in begin order, never two in conflict, with distinct ids, and every lookup and
// search must hold.
#include <cstdlib>
#include <set>

#include "e2/epg/epgcache.hpp"
#include "e2/epg/xmltv.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  static const e2::ChannelMap map = [] {
    e2::ChannelMap m;
    m.parse(
        "<channels><channel id=\"a\">1:0:19:1:1:1:C00000:0:0:0:</channel>"
        "<channel id=\"b\">1:0:19:2:1:1:C00000:0:0:0:</channel>"
        "<channel id=\"b\">4097:0:1:0:0:0:0:0:0:0:http%3a//x/b:</channel></channels>",
        "map");
    return m;
  }();
  e2::EpgCache cache;
  cache.importXmltvText(kelvo::fuzz::text(data, size), map, "fuzz");
  for (const char* id : {"a", "b"}) {
    for (const auto& ref : *map.find(id)) {
      const auto events = cache.schedule(ref);
      kelvo::fuzz::parsed(!events.empty());
      std::set<int> ids;
      for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        if (e.duration < 0 || e.id <= 0 || e.id > 0xFFFF || !ids.insert(e.id).second) std::abort();
        if (i > 0 && events[i - 1].duration > 0 && e.duration > 0 && events[i - 1].end() > e.begin) std::abort();
        if (i > 0 && events[i - 1].begin > e.begin) std::abort();
        if (!cache.lookupById(ref, e.id)) std::abort();
      }
      if (!events.empty()) {
        cache.lookup(ref, events.front().begin + 1, 0);
        cache.lookup(ref, events.back().begin, -1);
        cache.lookup(ref, events.front().begin, 1);
        cache.similar(ref, events.front().id);
      }
    }
  }
  cache.search(e2::EpgCache::PARTIAL_TITLE_SEARCH, "a", e2::EpgCache::NO_CASE_CHECK);
  cache.search(e2::EpgCache::EXAKT_TITLE_SEARCH, "A", e2::EpgCache::NO_CASE_CHECK);
  cache.search(e2::EpgCache::START_TITLE_SEARCH, "T", e2::EpgCache::CASE_CHECK, 3);
  return 0;
}
