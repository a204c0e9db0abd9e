#pragma once
// The row of a multi-content list as typed cells: what the framework's entry functions
// (Components.MultiContent: MultiContentEntryText, MultiContentEntryPixmap,
// MultiContentEntryPixmapAlphaTest, MultiContentEntryPixmapAlphaBlend, MultiContentEntryProgress)
// describe, as C++ values. A row is its cells in drawing order; a cell is a text, a picture or a
// progress bar, each with its rectangle within the row.
//
// The list code (lists.hpp) writes a row as the Python row plug-ins and
// eListboxPythonMultiContent exchange, [data, entry tuple, ...] (rowTuple), and turns it into
// the cells an eListbox shows without Python in between (listboxRow).
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "e2/gui/geometry.hpp"

namespace e2 {

// Where a text sits in its cell (enigma's RT_*): one horizontal and one vertical flag, or-ed,
// and RT_WRAP for a text that wraps.
inline constexpr int RT_HALIGN_LEFT = 0;
inline constexpr int RT_HALIGN_RIGHT = 1;
inline constexpr int RT_HALIGN_CENTER = 2;
inline constexpr int RT_HALIGN_BLOCK = 4;
inline constexpr int RT_VALIGN_TOP = 0;
inline constexpr int RT_VALIGN_CENTER = 8;
inline constexpr int RT_VALIGN_BOTTOM = 16;
inline constexpr int RT_WRAP = 32;
// How a picture fills its cell (enigma's BT_*): scaled to it, keeping its proportions when asked.
inline constexpr int BT_SCALE = 128;
inline constexpr int BT_KEEP_ASPECT_RATIO = 256;

// How a cell is written as an entry tuple. Full: every field, as the entry functions make it.
// Short: without the trailing fields that are unset (None; a picture's flags 0), though never
// without its text, picture or percent, as lists that write their tuples by hand have them:
// (type, x, y, w, h, font, flags, text) and (type, x, y, w, h, picture).
enum class EntryForm { Full, Short };

// A text (MultiContentEntryText). A colour left unset is the list's own.
struct TextCell {
  eRect rect;
  int font = 0;   // the index of one of the list content's fonts
  int flags = 0;  // RT_*
  std::string text;
  std::optional<gRGB> color, colorSelected, background, backgroundSelected;
  std::optional<int> borderWidth;
  std::optional<gRGB> borderColor;
  EntryForm form = EntryForm::Full;
  bool operator==(const TextCell&) const = default;
};

// A picture (MultiContentEntryPixmap, ...AlphaTest, ...AlphaBlend, by its blend).
struct PictureCell {
  enum class Blend { Opaque, AlphaTest, AlphaBlend };
  eRect rect;
  // The picture's file, as a box path ("/usr/share/...") or a real one; "" for none.
  std::string picture;
  Blend blend = Blend::AlphaBlend;
  std::optional<gRGB> background, backgroundSelected;
  int flags = 0;  // BT_*
  EntryForm form = EntryForm::Full;
  bool operator==(const PictureCell&) const = default;
};

// A progress bar (MultiContentEntryProgress): the bar's place, its percent and colours.
struct ProgressCell {
  eRect rect;
  std::optional<int> percent;
  std::optional<int> borderWidth;
  std::optional<gRGB> color, colorSelected, background, backgroundSelected;
  EntryForm form = EntryForm::Full;
  bool operator==(const ProgressCell&) const = default;
};

using RowCell = std::variant<TextCell, PictureCell, ProgressCell>;
using MultiContentRow = std::vector<RowCell>;

}  // namespace e2
