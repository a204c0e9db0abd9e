#include "e2/epg/epgcache.hpp"

namespace e2 {

EpgCache& EpgCache::instance() {
  static EpgCache cache;
  return cache;
}

std::optional<EpgEvent> EpgCache::lookup(const eServiceReference&, std::time_t, int) const { return std::nullopt; }

std::optional<EpgEvent> EpgCache::lookupById(const eServiceReference&, int) const { return std::nullopt; }

}  // namespace e2
