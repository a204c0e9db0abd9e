#pragma once
// The extended event view: what the suite makes of the host's event view when its start routine
// has put its functions in place of the view's constructor and refresh (ExtendedView), and its
// texts: the parental-rating badge, the date and time line, the channel line and the duration
// line, and whether the view's service is a recording.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/python/ref.hpp"

namespace e2 {
class EventViewBase;
class Label;
class Pixmap;
}  // namespace e2

namespace kelvo::plugin {

// The suite's part of one event view, made by vyx_EventView_init and held by the view itself (so
// it goes with the view). Its widgets are typed handles; its state is published to Python as
// the view's attributes serviceRef, callbackMethod, similarBroadcastTimer, isRecording and
// hayextra. The view's methods (setEvent, setService, getSimilarEvents, close, ...) are slots a
// plug-in may replace: they are called through the view's Python object.
class ExtendedView {
 public:
  // Makes the view's sources, widgets, key maps and state: `event` and `similarEPGCB` go to the
  // host's view, the others here.
  ExtendedView(e2::EventViewBase& view, e2::python::Ref event, e2::python::Ref serviceRef, e2::python::Ref callback,
               e2::python::Ref similarEPGCB);
  ~ExtendedView();
  ExtendedView(const ExtendedView&) = delete;
  ExtendedView& operator=(const ExtendedView&) = delete;

  // The layout is there: service and event shown through the slots, the red key's text, then the
  // refresh through its slot (vyx_EventView_layoutFinished).
  void layoutFinished();
  // The rating badge, genre, date, channel and duration lines (vyx_EventView_getSimilarEvents).
  void refresh();
  // The previous (-1) or next (+1) event through the opener's callback, then the refresh slot.
  void step(int direction);
  // The internet-information plug-in for the view's event (vyx_EventView_openSimilarList).
  void openInternetInfo();

  e2::python::Ref serviceRef;  // the service given (a ServiceReference)
  e2::python::Ref callback;    // the opener's step callback, or None
  e2::python::Ref similarTimer;  // an eTimer whose callbacks hold the refresh slot, or None
  bool recording = false;        // the service is a recorded file
  bool extras = true;            // the rating, genre text and genre icon widgets were made
  std::shared_ptr<e2::Label> datetime, channel, duration, extraInfo, rating, keyRed, keyGreen, keyYellow, keyBlue;
  std::shared_ptr<e2::Pixmap> genreIcon;

 private:
  void refreshBadgeAndGenre();
  void addTranslatorKey();
  e2::EventViewBase& view_;
};

// The ExtendedView a view holds; nullptr for a view the suite did not make.
ExtendedView* extendedView(const e2::python::Ref& view);

struct RatingBadge {
  std::string text;   // "TP", "G", "+1", "X", "+4" ... "+18"
  std::string color;  // "#rrggbb", the label's background
};

// The display language of the badge: the first two characters of the host's language code,
// with the languages of Spain ("ca", "eu", "ga", "va") counted as "es".
std::string displayLanguage(std::string_view languageCode);

// The badge of a broadcast rating code (the minimum age minus three); none for the codes that
// carry no age (18 to 28, 32 and above) and for negative codes, which no broadcast sends.
std::optional<RatingBadge> ratingBadge(long long code, std::string_view displayLanguage);

// The start of the date line in local time: "Mon, 05-Jan • 21:30". The weekday and month names
// go through `tr`; the weekday loses the accents of á é í ó ú, the month keeps them. Throws
// where local time cannot represent the time.
std::string dateLineStart(std::time_t begin, const Translator& tr);
// The end of the date line: " - " and the end time ("%H:%M", local time).
std::string dateLineEnd(std::time_t end);

// The channel line: the channel label's text, " • ", the event's name.
std::string channelLine(std::string_view channel, std::string_view eventName);

// The duration line: "%d min" through `tr`, filled with the whole minutes, then the duration as
// hours and minutes, "90 min (01:30)"; hours go past 24 ("1500 min (25:00)").
std::string durationLine(long long seconds, const Translator& tr);

// Whether the view's service is a recorded file: not a group, a path, and no URL ("%3a//",
// a stream) in the reference's text.
bool isRecordedFile(bool group, std::string_view path, std::string_view referenceText);

}  // namespace kelvo::plugin
