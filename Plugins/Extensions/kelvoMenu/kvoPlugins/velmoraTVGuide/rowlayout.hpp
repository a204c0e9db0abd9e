#pragma once
// The guide list's row layout: the layout fields read once from the list's skin attributes,
// and the cells of an event row, a day-separator row and the no-events row as the host's typed
// rows (e2/gui/listrow.hpp). Plain C++; the list (eventlist.hpp) feeds it and hands the rows to
// the host's list.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2/gui/listrow.hpp"
#include "e2/gui/widget.hpp"

namespace kelvo::guidelet {

// Fixed values of the layout, in pixels of a 1280x720 desktop.
inline constexpr int kBeginExtra = 28;   // part of the begin cell's width
inline constexpr int kMargin = 16;       // the begin position's default is the margin - 2
inline constexpr int kSeparatorWidth = 840;
inline constexpr int kTitleWidth = 1040;
inline constexpr int kBeginWidth = 60 + kBeginExtra + 200;
// The dashed rule after a day's text: a blank and 153 hyphens.
std::string dashedRule();

// A font of the list content: face and pixel size.
struct FontSlot {
  std::string family = "Regular";
  int size = 0;
  bool operator==(const FontSlot&) const = default;
};

// A colour as the skin gives it (the text) and as rows draw it (0xAARRGGBB).
struct Colour {
  std::string text;
  std::uint32_t argb = 0;
};

// The layout fields of the list, read from its skin attributes at the first row.
struct ListLayout {
  int textPosition = 185;  // the text column: the title's default place, the clock's reference
  Colour colorDate, colorDeactivated, colorBegin, colorDuration, colorEvent;
  FontSlot sizeDate{"Regular", 21}, sizeBegin{"Regular", 19}, sizeDuration{"Regular", 19}, sizeEvent{"Regular", 20};
  int posBegin = kMargin - 2;
  int posGenreIcon = 793;
  int posDuration = 155;
  int posEvent = 185;
  int posyBegin = 0;
  int posyGenreIcon = 1;
  int posyDuration = 0;
  int posyEvent = 3;
  int cellHeight = 25;  // every text cell's height
  int dateMode = 0;     // 1: the clock picture a duration cell further left of the text column
};

// The first value of the attribute `name`, or the default (getColorSkin).
std::string attributeText(const e2::SkinAttributes& attributes, std::string_view name, std::string_view fallback);
// A font value "Face;size" or "size" (a third part is ignored); nothing when the size is not a
// decimal integer.
std::optional<FontSlot> parseFontValue(std::string_view value);
// The last value of the attribute `name`, or the default, as a font (getSizeSkin); nothing when
// the size part is not a decimal integer.
std::optional<FontSlot> fontAttribute(const e2::SkinAttributes& attributes, std::string_view name,
                                      std::string_view fallback);
// A colour text as an ARGB number; nothing for a text that names no colour.
std::optional<std::uint32_t> colourValue(std::string_view text);

// Reads the twenty layout fields from the skin attributes, in their order (posEvent defaults
// to the textPosition read first). `hd`: the desktop is wider than 1400 pixels (the genre
// icon's default position moves). A value that cannot be read (not a decimal integer, a colour the
// skin does not know) keeps its default, with a log line once per cause.
ListLayout resolveLayout(const e2::SkinAttributes& attributes, bool hd);

// num, or num * factor on an HD desktop, rounded to the nearest integer, halves to the even one.
int scaled(bool hd, double num, double factor = 1.5);

// An event row's fields as the fill stores them.
struct EventFields {
  std::string service;
  int eventId = 0;
  std::time_t begin = 0;
  long long duration = 0;
  std::string title;
  // The genre code: the first value of the first entry of the event's genre data.
  std::optional<int> genre;
};

// The 30 clock pictures of a list (box paths), by the index the timer lookup gives.
using ClockPictures = std::array<std::string, 30>;

// What an event row needs beyond its fields and the layout.
struct RowContext {
  bool hd = false;
  double now = 0;  // seconds since the epoch
  // The timer lookup's result: 0 for no timer, else an index into `clocks`.
  int clock = 0;
  const ClockPictures* clocks = nullptr;
  // The genre icon's path for a genre code, nothing when the genre has none. May throw: the
  // row is then drawn without the icon.
  std::function<std::optional<std::string>(int)> genreIcon;
  bool showGenre = true;
};

// The cells of an event row: begin time, duration (time left with "+" while it runs, both ends
// counted), title (moved right of the clock), the clock picture, the genre icon (the pictures
// scaled keeping their proportions). Throws for a clock index outside the pictures and a begin
// local time cannot show.
e2::MultiContentRow eventRow(const ListLayout& layout, const EventFields& event, const RowContext& context);
// The cells of a separator row: the no-events row when its text begins with "-- (" (the
// message without its "--", in the deactivated colour), else a day-separator row (the
// calendar picture as a short entry, the day's text and the dashed rule).
e2::MultiContentRow separatorRow(const ListLayout& layout, std::string_view text);

// Where the calendar picture of a day-separator row is (a box path).
inline constexpr std::string_view kCalendarPicture =
    "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/calendario.png";

}  // namespace kelvo::guidelet
