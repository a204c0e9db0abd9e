// The guide list's skin attributes, one "name=value" a line: the layout read from them and the rows
// drawn with it, on SD and HD desktops, with and without a clock picture. Whatever a skin says, the
// rows' arithmetic stays within an int.
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/rowlayout.hpp"
#include "e2/text/str.hpp"
#include "fuzz.hpp"

using namespace kelvo::guidelet;

namespace {

bool sameLayout(const ListLayout& a, const ListLayout& b) {
  return a.textPosition == b.textPosition && a.sizeDate == b.sizeDate && a.sizeBegin == b.sizeBegin &&
         a.sizeDuration == b.sizeDuration && a.sizeEvent == b.sizeEvent && a.posBegin == b.posBegin &&
         a.posGenreIcon == b.posGenreIcon && a.posDuration == b.posDuration && a.posEvent == b.posEvent &&
         a.posyBegin == b.posyBegin && a.posyGenreIcon == b.posyGenreIcon && a.posyDuration == b.posyDuration &&
         a.posyEvent == b.posyEvent && a.cellHeight == b.cellHeight && a.dateMode == b.dateMode &&
         a.colorDate.argb == b.colorDate.argb && a.colorEvent.argb == b.colorEvent.argb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  e2::SkinAttributes attributes;
  for (const auto& line : e2::text::split(kelvo::fuzz::text(data, size), "\n")) {
    if (attributes.size() == 64) break;  // more attributes than a list has
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    attributes.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  static const ClockPictures clocks{};
  bool read = false;
  for (const bool hd : {false, true}) {
    const ListLayout layout = resolveLayout(attributes, hd);
    read = read || !sameLayout(layout, resolveLayout({}, hd));
    const EventFields event{"1:0:19:1001:401:1:C00000:0:0:0:", 7, 1767225600, 3600, "News", 3};
    RowContext context;
    context.hd = hd;
    context.now = 1767225600 + 60;
    context.clocks = &clocks;
    context.genreIcon = [](int) { return std::optional<std::string>("/usr/share/genre.png"); };
    for (const int clock : {0, 1}) {
      context.clock = clock;
      eventRow(layout, event, context);
    }
    separatorRow(layout, "Thursday 01/01");
    separatorRow(layout, "-- (No events)");
  }
  kelvo::fuzz::parsed(read);
  return 0;
}
