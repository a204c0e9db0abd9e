// The next-event converter nextline: the following event of a source's service described.
#include "e2/render/nextline.hpp"

#include <cmath>
#include <cstdio>

#include "e2/base/clock.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/service/reference.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"
#include "e2/text/unicode.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

// A line cut to 53 characters and "..." when it is longer than 55.
std::string shortenedLine(const std::string& s) {
  return cutWithDots(s, NextEventInfo::kLongest, NextEventInfo::kKeep);
}

// A time of two characters or fewer adds no brackets. The empty description's "" is dropped this
// way, while the shortest text describe makes, such as "5 min.", is long enough to be added.
std::string withTime(std::string line, const std::string& time) {
  if (text::len(time) > 2) line += " (" + time + ")";
  return line;
}

}  // namespace

// The type must equal a table entry exactly. A match returns at once, so argumentFault is reached
// only by strings that match nothing; mode_ then stays NONE, for which textOf gives a blank.
NextEventInfo::NextEventInfo(const std::string& type) : Converter(type) {
  static constexpr struct {
    const char* type;
    Mode mode;
  } kModes[] = {{"NextEvent", NEXT_NAME}, {"NextStart", NEXT_START}, {"NextTime", NEXT_TIME}, {"NextEventFull", NEXT_EVENT_FULL}};
  for (const auto& m : kModes) {
    if (type == m.type) {
      mode_ = m.mode;
      return;
    }
  }
  argumentFault("nextline", type, "NextEvent, NextStart, NextTime or NextEventFull");
}

// Both minute counts drop the fraction instead of rounding: a duration of 5459 seconds gives "90
// min.", and a running event with 599.5 seconds left gives "+9 min". `now` matters only when
// running is true.
NextEventInfo::Described NextEventInfo::describe(const std::optional<EventFields>& event, bool running, double now) {
  if (!event || event->title.empty()) return {};
  const std::tm local = text::localtime(static_cast<std::time_t>(event->begin));
  char start[16];
  std::snprintf(start, sizeof start, "%02d:%02d", local.tm_hour, local.tm_min);
  long long minutes = 0;
  if (running) {
    minutes = static_cast<long long>(std::trunc((static_cast<double>(event->begin + event->duration) - now) / 60));
    return {start, event->title, "+" + std::to_string(minutes) + " min"};
  }
  minutes = static_cast<long long>(std::trunc(static_cast<double>(event->duration) / 60));
  return {start, event->title, std::to_string(minutes) + " min."};
}

std::optional<std::string> NextEventInfo::textOf(Mode mode, const Described& next) {
  switch (mode) {
    case NEXT_NAME: return withTime(shortenedLine(next.title), next.time);
    // No event (or a title of one character) starts nowhere: no text.
    case NEXT_START:
      if (text::len(next.title) > 1) return ">> " + next.start;
      return std::nullopt;
    case NEXT_TIME: return next.time;
    case NEXT_EVENT_FULL:
      if (text::len(next.title) < 2) return " ";
      // The prefix counts towards the line's limit: ">> 20:05 " takes 9 characters, so a title
      // over 46 characters is cut. The time is added after the cut and so stays whole.
      return withTime(shortenedLine(">> " + next.start + " " + next.title), next.time);
    case NONE: break;
  }
  return " ";
}

// The two optionals tell two cases apart: an empty outer one means no service, for which text()
// keeps "", and an empty inner one means a service without a following event, which textOf still
// words by mode.
std::optional<std::optional<NextEventInfo::EventFields>> NextEventInfo::nextEvent() {
  if (!source()) return std::nullopt;
  py::object service = read::attr(source(), "service");
  if (service.is_none()) return std::nullopt;
  // Set before the lookup, so epgNowNext answers from here on even if this lookup finds no event.
  hasGuide_ = true;  // the guide is taken for every text made for a service
  const std::string reference = serviceOf(source()).referenceText();
  return lookUp(eServiceReference(reference), 1);
}

std::optional<NextEventInfo::EventFields> NextEventInfo::lookUp(const eServiceReference& service, int modus) {
  std::optional<EventFields> out;
  if (auto event = Navigation::instance().lookupEvent(service, clock().seconds(), modus == 0 ? 0 : +1)) {
    out = EventFields{static_cast<long long>(event->begin), event->duration, event->name};
  }
  return out;
}

NextEventInfo::Described NextEventInfo::nowOrNext(const eServiceReference& service, int modus) {
  return describe(lookUp(service, modus), modus == 0, clock().time());
}

NextEventInfo::Described NextEventInfo::epgNowNext(const eServiceReference& service, int modus) const {
  return hasGuide_ ? nowOrNext(service, modus) : Described{};
}

// The outer optional of text_ says whether a text has been made, the inner one may be None; a None
// is therefore kept like any other text. If the guarded part ends early, "" is kept until
// clearCache.
std::optional<std::string> NextEventInfo::text() {
  if (text_) return *text_;
  std::optional<std::string> out = std::string();
  guarded("nextline text", [&] {
    const auto next = nextEvent();
    if (!next) return;
    out = textOf(mode_, describe(*next, false, clock().time()));
  });
  text_ = out;
  return out;
}

void NextEventInfo::clearCache() {
  text_.reset();
  Converter::clearCache();
}

}  // namespace e2::render
