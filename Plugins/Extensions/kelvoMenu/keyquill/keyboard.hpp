#pragma once
// The keyboard screen's own rules, apart from Python: the character restriction a caller gives,
// the three key pages and their captions, the help texts, and the text line (the text with the
// cursor marker in it) with its cursor moves, insertions and deletions. Everything counts
// characters (code points), never bytes.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2/gui/geometry.hpp"

namespace kelvo::keyquill {

// The cursor marker of the text line; it can never be part of the text.
inline constexpr std::string_view kMarker = "\u2022";
// How the text line holds a tab, and what the tab key shows.
inline constexpr std::string_view kTabGlyph = "\u00AC";
inline constexpr std::string_view kTabCaption = "\u00B7tab";
// The caption of a key whose character may not be typed.
inline constexpr std::string_view kBlankCaption = "\u00A0";
// The recognised restrictions.
inline constexpr std::string_view kFileMarker = "[FILE]";
inline constexpr std::string_view kFileSimpleMarker = "[FILESIMPLE]";

// The allowed and forbidden characters; nothing means no rule.
struct CharSets {
  std::optional<std::string> allowed;
  std::optional<std::string> forbidden;
  bool operator==(const CharSets&) const = default;
};
// From the caller's restriction: "[FILE]", "[FILESIMPLE]", the allowed characters, or "-" and
// the forbidden ones. Tabs become the tab glyph. Nothing or "" allows everything.
CharSets charSets(const std::optional<std::string>& restriction);

// The three pages of the 40 character keys: lower case, upper case, special characters.
const std::array<std::string, 3>& keyPages();
// What a character key shows for a page character under the rules.
std::string keyCaption(std::string_view ch, const CharSets& sets);
// The captions of the multi-tap digit keys 1 to 9, each starting with its digit.
const std::array<std::string_view, 9>& multiTapCaptions();

// The help texts by help number (untranslated), in the order the screen keeps them.
struct HelpText {
  int number;
  std::string_view msgid;
};
const std::vector<HelpText>& helpTexts();
// The help key a help number is looked up under: every character key shares help 1.
int helpNumber(int number);
// A help text as the help line shows it: "(x)" names the real cursor marker.
std::string helpLine(std::string_view text, std::string_view marker = kMarker);

// Whether the rules refuse `text` when it is a single character (typed, or a key's), and
// whether the forbidden set refused it. A text of two or more characters (a paste, a recent
// text, a suggestion) is never refused.
struct Refusal {
  std::string character;
  bool forbidden = false;
};
std::optional<Refusal> refused(std::string_view text, const CharSets& sets);

// The text line: T with the marker at `cursor` (0 <= cursor <= length of T).
struct TextLine {
  std::string text;  // T, without the marker
  long cursor = 0;
  // The line as the label shows it.
  std::string line() const;
  bool operator==(const TextLine&) const = default;
};
// The text line read back from a label's content and the cursor held beside it: the marker at
// `cursor` goes, and every other marker with it. The cursor is kept within the text.
TextLine readLine(std::string_view label, long cursor);
// `insert` placed at the cursor (markers in it dropped); the cursor follows it.
TextLine inserted(const TextLine& line, std::string_view insert);
// The cursor moved: -1/+1 one character, 0 the start, nothing the end; past either end it wraps
// to the other.
TextLine moved(const TextLine& line, std::optional<long> pos);
// The character right of the cursor removed (nothing at the end).
TextLine deletedRight(const TextLine& line);
// The character left of the cursor removed (nothing at the start).
TextLine deletedLeft(const TextLine& line);

// The text handed back: tab glyphs become tabs.
std::string resultText(std::string_view text);
// The text to start with: tabs become tab glyphs, markers go.
std::string startText(std::string_view text);

// The skin lays the keyboard out for a 1280x720 desktop; on a wider one every widget is placed
// again: a widget on the key grid (character keys from (5,141) in steps of 56 by 38, function
// keys at y 297) goes to the same key of the larger grid (from (5,210) in steps of 84 by 57,
// function keys at y 442) with the larger key size, and the rest is scaled by 1.5. The lists
// keep their size (they grow by themselves while they have the focus), and the screen lays their
// frame around their enlarged size.
struct Placement {
  e2::ePoint position;
  e2::eSize size;
  bool operator==(const Placement&) const = default;
};
Placement largerPlacement(const Placement& p, bool keepSize = false);
// A length scaled by 1.5, halves to the even neighbour (a font size).
int largerValue(int v);

// The message of a refused character (`tr` translates).
template <typename Tr>
std::string refusalMessage(const Refusal& r, const CharSets& sets, Tr&& tr) {
  std::string msg = tr("No valid character for this context!") + "[" + r.character + "]\n";
  if (r.forbidden) return msg + tr("Some characters are not valid:") + "\n" + sets.forbidden.value_or("");
  return msg + tr("Valid characters are:") + "\n" + sets.allowed.value_or("");
}

}  // namespace kelvo::keyquill
