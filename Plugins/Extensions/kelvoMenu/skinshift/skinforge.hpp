#pragma once
// Skins built at run time for two screens of other plug-ins of the image, and the movement of
// their selection frame:
//   - panelSkin: the extra-downloads panel, one row of eight cells (posters with a title line
//     and a progress bar, or text boxes) over a background band, with an information line, a
//     synopsis, a full-screen poster and the coloured-key hints;
//   - gridSkin: the online-TV grid, twelve cells in three rows of four under a title, with an
//     information bar at the bottom;
//   - panelFramePoint / gridStep: where the frame goes on the row (eight items a page) and on
//     the grid (four columns, wrapping at both ends).
// Layouts are written for 1280x720 and scaled for 1920x1080 (plugin::esHD / plugin::fhd, asked
// on every call). Nothing is kept between calls: the caller owns position, page and row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "e2/gui/geometry.hpp"

namespace kelvo::skinforge {

// The cell kinds a builder knows; any other text gives no cells at all.
inline constexpr std::string_view kLabelCells = "lab";
inline constexpr std::string_view kPictureCells = "pix";

// Where the panel's pictures come from (the media plug-in) and the grid's (the downloads plug-in).
inline constexpr std::string_view kPanelImages = "/usr/lib/enigma2/python/Plugins/Extensions/ReelHall/images/";
inline constexpr std::string_view kGridImages = "/usr/lib/enigma2/python/Plugins/Extensions/BonusDeck/";

inline constexpr int kPanelCells = 8;
inline constexpr int kGridCells = 12;
inline constexpr int kGridColumns = 4;

// The skin text of the eight-cell panel: a <screen> named screenName, titled with the host's
// translation of "Extra downloads panel", with cells of kind cellKind. The name and the title
// are written as XML attribute values (escaped), so the text is well-formed whatever they hold.
// Throws std::invalid_argument when the name or the title holds a character XML cannot carry
// (a control character other than tab, line feed and carriage return) or is not UTF-8.
std::string panelSkin(std::string_view screenName, std::string_view cellKind);
// The skin text of the twelve-cell grid, titled "Online TV" (translated); same rules.
std::string gridSkin(std::string_view screenName, std::string_view cellKind);

// The frame's place on the panel for the item at `position` (from 1, over the whole list) on
// `page` (from 1, eight items a page). An item of another page gives a column outside 0..7 and
// is placed by the same formula. Throws std::overflow_error when the place is beyond int pixels.
e2::ePoint panelFramePoint(std::int64_t position, std::int64_t page);

// One step on the grid.
struct GridStep {
  std::int64_t position = 0;                // new item position, from 1
  std::int64_t row = 0;                     // new row, from 0
  std::optional<std::int64_t> listIndex;    // the index the caller's list moves to when it wrapped
  e2::ePoint frame;                         // where the frame goes
};

// Steps from `position` (on `row`) over a list of `count` items: "d" down, "u" up, "r" right,
// anything else left. Past the end it wraps to item 1 (list index 0), before the start to the
// last item (list index count - 1). An empty list keeps position and row and moves no list.
// Throws std::overflow_error when the numbers or the place leave the range they can have.
GridStep gridStep(std::int64_t count, std::int64_t position, std::int64_t row, std::string_view direction);

// Publishes Plugins.Extensions.kelvoMenu.skinshift.skinforge.
void registerModule();

}  // namespace kelvo::skinforge
