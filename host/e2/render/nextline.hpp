#pragma once
// Components.Converter.nextline.nextline: the event after the running one on a source's service,
// for a label:
//   <widget source="ServiceEvent" render="Label"><convert type="nextline">NextEventFull</convert></widget>
// The type string picks the mode (exactly, case counts): "NextEvent" the title and its length,
// "NextStart" ">> " and the start time, "NextTime" the length, "NextEventFull" all on one line.
// Any other string names no mode and shows a single blank. No service shows "". "NextStart"
// without a following event (or with a title of one character) has no text at all: None.
//
// The guide (the EPG cache) is taken at each text made for a service; until the first, the
// converter has none, and getEPGNowNext gives the empty description.
//
// The text follows the source's changes only; it has no poll of its own. The texts are static
// functions of plain values, which tests call directly.
#include <optional>
#include <string>

#include "e2/render/element.hpp"
#include "e2/service/reference.hpp"

namespace e2::render {

class NextEventInfo : public Converter {
 public:
  enum Mode { NONE = 0, NEXT_NAME = 1, NEXT_TIME = 2, NEXT_EVENT_FULL = 3, NEXT_START = 4 };
  // A line longer than this is cut to kKeep characters and "...".
  static constexpr long kLongest = 55;
  static constexpr long kKeep = 53;

  // An event as the converter reads it.
  struct EventFields {
    long long begin = 0;     // seconds since the epoch
    long long duration = 0;  // seconds
    std::string title;
  };
  // The start ("20:05", local time), the title and the time text; all "" for no event.
  struct Described {
    std::string start;
    std::string title;
    std::string time;
  };

  explicit NextEventInfo(const std::string& type);
  Mode mode() const { return mode_; }

  // ---- texts of plain values ---------------------------------------------------------------
  // An event described: for the following event (running false) the time text is its length
  // ("90 min."), for the running one the minutes left at `now` ("+12 min"). No event, or one
  // without a title, is the empty description.
  static Described describe(const std::optional<EventFields>& event, bool running, double now);
  // The text of a mode for the following event's description; none (None) for NEXT_START
  // without a start to show.
  static std::optional<std::string> textOf(Mode mode, const Described& next);

  // ---- the guide ---------------------------------------------------------------------------
  // The event running on a service now (modus 0) or the one after it (any other modus).
  static std::optional<EventFields> lookUp(const eServiceReference& service, int modus);
  // That event described (running for modus 0); the empty description for none.
  static Described nowOrNext(const eServiceReference& service, int modus);

  // The running (modus 0) or next event of a service as getEPGNowNext gives it: the empty
  // description until a text has been made for a service (the converter has no guide before).
  Described epgNowNext(const eServiceReference& service, int modus) const;
  bool hasGuide() const { return hasGuide_; }

  // ---- the getter --------------------------------------------------------------------------
  std::optional<std::string> text();
  void clearCache() override;

 private:
  // The following event of the source's service: nothing without a service (first) or event.
  std::optional<std::optional<EventFields>> nextEvent();

  Mode mode_ = NONE;
  bool hasGuide_ = false;
  std::optional<std::optional<std::string>> text_;
};

}  // namespace e2::render
