#pragma once
// The EPG cache: the events of the box's services, looked up by service and time.
#include <ctime>
#include <optional>

#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"

namespace e2 {

class EpgCache {
 public:
  static EpgCache& instance();

  // The event of a service at a time (-1: now) with direction 0, or the event before (-1) or
  // after (+1) the one at that time; nothing when there is none.
  std::optional<EpgEvent> lookup(const eServiceReference& ref, std::time_t when, int direction) const;
  // The event of a service with that event id.
  std::optional<EpgEvent> lookupById(const eServiceReference& ref, int eventId) const;
};

}  // namespace e2
