/*
 * Formats an event's begin time for display and holds one lookup function for the whole program:
 * setEventLookup() replaces it, lookupEvent() calls it and finds no event while none is set.
 */
#include "e2/service/event.hpp"
#include "e2/service/eventlookup.hpp"

#include <exception>

#include "e2/text/time.hpp"

namespace e2 {

std::string EpgEvent::beginTimeString() const {
  try {
    return text::strftime("%d.%m, %H:%M", text::localtime(begin));
  } catch (const std::exception&) {
    // A begin time that cannot be converted or formatted shows as empty text.
    return {};
  }
}

}  // namespace e2

namespace e2 {

namespace {
EventLookup& eventLookup() {
  static EventLookup lookup;
  return lookup;
}
}  // namespace

void setEventLookup(EventLookup lookup) { eventLookup() = std::move(lookup); }

std::optional<EpgEvent> lookupEvent(const eServiceReference& ref, std::time_t when) {
  if (!eventLookup()) return std::nullopt;
  return eventLookup()(ref, when);
}

}  // namespace e2
