/*
 * Holds the keyboard's rules as functions from values to values, with no screen or Python object
 * involved. The sets made by charSets decide both what keyCaption shows on a key and what refused
 * turns away. For the text line, readLine takes a label's content apart into text and cursor, the
 * editing functions each return a new TextLine, and TextLine::line puts the marker back in for
 * display. startText and resultText convert at the two ends, so that in between a tab is held as
 * its glyph.
 */
#include "Plugins/Extensions/kelvoMenu/keyquill/keyboard.hpp"

#include <algorithm>
#include <cmath>

#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::keyquill {

namespace {

namespace t = e2::text;

// The newlines split the set into rows when refusalMessage prints it.
constexpr std::string_view kFileSet =
    "0123456789\nabcdefghijklmn\u00F1opqrstuvwxyz\nABCDEFGHIJKLMN\u00D1OPQRSTUVWXYZ\n"
    "@#._  &-][)(}{\u00E1\u00E9\u00ED\u00F3\u00FA\u00FC";
constexpr std::string_view kFileSimpleSet =
    "0123456789\nabcdefghijklmnopqrstuvwxyz\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n._-";

// A byte search is enough for whole characters: in UTF-8 the bytes of one character cannot match
// from the middle of another.
bool contains(std::string_view set, std::string_view ch) { return set.find(ch) != std::string_view::npos; }

long clampCursor(long cursor, long length) { return std::clamp(cursor, 0L, length); }

}  // namespace

CharSets charSets(const std::optional<std::string>& restriction) {
  CharSets sets;
  if (!restriction || restriction->empty()) return sets;
  if (*restriction == kFileMarker) {
    sets.allowed = std::string(kFileSet);
  } else if (*restriction == kFileSimpleMarker) {
    sets.allowed = std::string(kFileSimpleSet);
  } else {
    sets.allowed = t::replace(*restriction, "\t", kTabGlyph);
  }
  // front() needs a non-empty set, which the early return for "" ensures. Both built-in sets start
  // with "0", so only a caller's own text can take this branch: "-ab" forbids a and b, while "ab-"
  // allows a, b and the hyphen.
  if (sets.allowed->front() == '-') {
    sets.allowed.reset();
    sets.forbidden = t::replace(restriction->substr(1), "\t", kTabGlyph);
  }
  return sets;
}

const std::array<std::string, 3>& keyPages() {
  static const std::array<std::string, 3> pages = {
      "1234567890qwertyuiopasdfghjkl\u00F1zxcvbnm._-",
      "1234567890QWERTYUIOPASDFGHJKL\u00D1ZXCVBNM;:,",
      std::string("@#$%&/") + "\\" +
          "*=+\u00E1\u00E9\u00ED\u00F3\u00FA\u00FC\u00BA\u00AA\u00C7\u00E7()\u00BF?\u00A1![]{}<>"
          "\u00E0\u00E8\u00EC\u00F2\u00F9" +
          "\"" + "'" + std::string(kTabGlyph),
  };
  return pages;
}

std::string keyCaption(std::string_view ch, const CharSets& sets) {
  std::string caption(ch);
  if (sets.allowed && !sets.allowed->empty() && !contains(*sets.allowed, ch)) caption = kBlankCaption;
  if (sets.forbidden && contains(*sets.forbidden, caption)) caption = kBlankCaption;
  // The tab glyph turns into its caption last, because the sets hold a tab as the glyph and the
  // checks above must compare with that.
  return caption == kTabGlyph ? std::string(kTabCaption) : caption;
}

const std::array<std::string_view, 9>& multiTapCaptions() {
  // Index 0 belongs to digit 1, so the caption of digit d is at d - 1; digit 0 has none.
  static const std::array<std::string_view, 9> captions = {
      "1 .:/-_@",
      "2abc\u00E1\u00E0ABC\u00C1\u00C0",
      "3de\u00E9\u00E8fDEF\u00C9\u00C8",
      "4ghi\u00ED\u00ECGHI\u00CD\u00CC",
      "5jklJKL",
      "6mn\u00F1o\u00F3\u00F2MN\u00D1O\u00D3\u00D2",
      "7pqrsPQRS",
      "8tuv\u00FA\u00F9TUV\u00DA\u00D9",
      "9wxyzWXYZ",
  };
  return captions;
}

const std::vector<HelpText>& helpTexts() {
  static const std::vector<HelpText> texts = {
      {-1, "Use numeric keypad or use the cursor keys and press OK"},
      {0, "Use left/right keys to move cursor(x), also [CH-]/[CH+]"},
      {1, "Use cursor keys to move and press OK to insert"},
      {41, "Press OK to move cursor(x) left [CH-]"},
      {42, "Press OK to move cursor(x) right [CH+]"},
      {43, "Move cursor(x) to beginning of text [|<<]"},
      {44, "Move cursor(x) to end of text [>>|]"},
      {45, "Insert space at cursor(x) position [STOP]"},
      {46, "Switch uppercase/lowercase [PAUSE]"},
      {47, "Delete right char of cursor(x)/Use Back/Del(<-) to Del left char"},
      {48, "Return value and Close"},
      {49, "Clear text"},
      {50, "Change to special characters"},
      {51, "Activate the list of recent texts [REC]"},
      {52, "Deletes the selected item from the list"},
      {53, "Delete the entire list"},
      {60, "Use [>>] for increase text size"},
      {61, "Use [<<] for decrease text size"},
  };
  return texts;
}

int helpNumber(int number) { return number >= 1 && number <= 40 ? 1 : number; }

std::string helpLine(std::string_view text, std::string_view marker) {
  return t::replace(text, "(x)", "(" + std::string(marker) + ")");
}

std::optional<Refusal> refused(std::string_view text, const CharSets& sets) {
  const std::u32string cps = t::codePoints(text);
  // An empty text passes here too, not just a longer one.
  if (cps.size() != 1) return std::nullopt;
  const std::string ch = t::chr(cps.front());
  if (sets.allowed && !contains(*sets.allowed, ch)) return Refusal{ch, false};
  if (sets.forbidden && contains(*sets.forbidden, ch)) return Refusal{ch, true};
  return std::nullopt;
}

std::string TextLine::line() const {
  std::u32string cps = t::codePoints(text);
  // Clamping keeps substr from throwing when the cursor lies beyond the text.
  const auto c = static_cast<std::size_t>(clampCursor(cursor, static_cast<long>(cps.size())));
  return t::fromCodePoints(cps.substr(0, c)) + std::string(kMarker) + t::fromCodePoints(cps.substr(c));
}

TextLine readLine(std::string_view label, long cursor) {
  std::u32string cps = t::codePoints(label);
  if (cursor >= 0 && static_cast<std::size_t>(cursor) < cps.size()) cps.erase(static_cast<std::size_t>(cursor), 1);
  const char32_t marker = t::ord(kMarker);
  std::erase(cps, marker);
  return {t::fromCodePoints(cps), clampCursor(cursor, static_cast<long>(cps.size()))};
}

TextLine inserted(const TextLine& line, std::string_view insert) {
  std::u32string cps = t::codePoints(line.text);
  std::u32string add = t::codePoints(insert);
  std::erase(add, t::ord(kMarker));
  const auto c = static_cast<std::size_t>(clampCursor(line.cursor, static_cast<long>(cps.size())));
  cps.insert(c, add);
  return {t::fromCodePoints(cps), static_cast<long>(c + add.size())};
}

TextLine moved(const TextLine& line, std::optional<long> pos) {
  const auto length = static_cast<long>(t::len(line.text));
  // 0 is a place, the start, while other numbers are steps from the cursor. In a text of 4, +1
  // from 4 gives 5 and wraps to 0; -1 from 0 wraps to 4.
  long p = !pos ? length : *pos == 0 ? 0 : line.cursor + *pos;
  if (p < 0) p = length;
  if (p > length) p = 0;
  return {line.text, p};
}

TextLine deletedRight(const TextLine& line) {
  std::u32string cps = t::codePoints(line.text);
  const auto c = static_cast<std::size_t>(clampCursor(line.cursor, static_cast<long>(cps.size())));
  if (c < cps.size()) cps.erase(c, 1);
  return {t::fromCodePoints(cps), static_cast<long>(c)};
}

TextLine deletedLeft(const TextLine& line) {
  std::u32string cps = t::codePoints(line.text);
  const auto c = static_cast<std::size_t>(clampCursor(line.cursor, static_cast<long>(cps.size())));
  // c is unsigned, so c - 1 at the start would wrap to a huge index.
  if (c == 0) return {line.text, 0};
  cps.erase(c - 1, 1);
  return {t::fromCodePoints(cps), static_cast<long>(c - 1)};
}

// 15 gives 22.5 and so 22; 17 gives 25.5 and so 26.
int largerValue(int v) { return static_cast<int>(std::nearbyint(v * 1.5)); }  // halves to even

Placement largerPlacement(const Placement& p, bool keepSize) {
  auto scaled = largerValue;
  const int x = p.position.x, y = p.position.y;
  const bool onColumn = x >= 5 && (x - 5) % 56 == 0 && (x - 5) / 56 <= 12;
  // The function row is tested by itself because it is off the 38 step: a fifth row would be at
  // 293, not 297.
  const bool onRow = (y >= 141 && (y - 141) % 38 == 0 && (y - 141) / 38 <= 3) || y == 297;
  if (onColumn && onRow) {
    const int row = y == 297 ? 4 : (y - 141) / 38;
    // Grid keys are computed from column and row so that their spacing stays even: (61,179) is
    // column 1, row 1 and goes to (89,267), where plain scaling would give (92,268). keepSize has
    // no effect on this branch.
    return {{5 + 84 * ((x - 5) / 56), row == 4 ? 442 : 210 + 57 * row}, {scaled(p.size.w), scaled(p.size.h)}};
  }
  return {{scaled(x), scaled(y)}, keepSize ? p.size : e2::eSize{scaled(p.size.w), scaled(p.size.h)}};
}

std::string resultText(std::string_view text) { return t::replace(text, kTabGlyph, "\t"); }

std::string startText(std::string_view text) {
  return t::replace(t::replace(text, "\t", kTabGlyph), kMarker, "");
}

}  // namespace kelvo::keyquill
