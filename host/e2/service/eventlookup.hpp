#pragma once
// The event of a service at a time, for the service's information (getEvent). The events are
// the EPG cache's, an area above this one: the composition root sets the lookup.
#include <ctime>
#include <functional>
#include <optional>

#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"

namespace e2 {

// when -1: now.
using EventLookup = std::function<std::optional<EpgEvent>(const eServiceReference& ref, std::time_t when)>;
void setEventLookup(EventLookup lookup);
// Nothing when no lookup is set or the service has no event then.
std::optional<EpgEvent> lookupEvent(const eServiceReference& ref, std::time_t when = -1);

}  // namespace e2
