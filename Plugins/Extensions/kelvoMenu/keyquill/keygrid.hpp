#pragma once
// The keyboard's key grid and its typing aids, without the screen: key positions and the
// highlight's place on both desktop sizes, the size of the list panes while they have the focus,
// the multi-tap captions of the digit keys, characters typed on an attached keyboard, the
// clipboard file, the text size of the text line and the options and help texts.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::keyquill {

// Keys are numbered 1..53: the character keys 1..40 in four rows of ten, then one row of 13
// function keys (41..50 under the ten columns, 51..53 to the right of the character grid).
inline constexpr int kFirstKey = 1;
inline constexpr int kKeysPerRow = 10;
inline constexpr int kLastCharacterKey = 40;
inline constexpr int kLastKey = 53;

// Highlight moves: 1 left, 2 right, 3 up, 4 down; any other value keeps the key.
enum Direction : int { kLeft = 1, kRight = 2, kUp = 3, kDown = 4 };

// The key reached from key p in direction d (wrapping inside a row and round the rows).
int moveKey(int p, int d);
int keyColumn(int p);
int keyRow(int p);

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

// Top-left corner of the highlight over key p; hd: the desktop is wider than 1400 pixels.
Point highlightAt(int p, bool hd);

// Both list panes' size while the history pane has the focus, from the skin's size of the
// history list.
Size enlargedListSize(int width, int height, bool hd);

// What OK does on a function key; each is valued by its key.
enum class KeyAction {
  CursorLeft = 41,
  CursorRight = 42,
  CursorToStart = 43,
  CursorToEnd = 44,
  Space = 45,
  ToggleCase = 46,
  DeleteRight = 47,
  ReturnText = 48,
  ClearText = 49,
  SpecialPage = 50,
  HistoryPane = 51,
  DeleteRecent = 52,
  ClearHistory = 53,
};
// Nothing for a character key or a number off the grid.
std::optional<KeyAction> functionKey(int p);

// Multi-tap timers, in milliseconds: the pending letter is typed after kLetterWait without a
// further press; the window hides kWindowWait after the last letter.
inline constexpr int kLetterWait = 2000;
inline constexpr int kWindowWait = 5000;

// A character typed on an attached keyboard, by its code.
struct Typed {
  enum Kind { Digit, Character, Refused } kind = Refused;
  int digit = 0;          // Digit: 0..9
  std::string character;  // Character: the character as UTF-8
};
// Digits act as the digit keys; any other printable character is typed; codes that are no
// character (negative, surrogates, beyond U+10FFFF) and control characters are refused.
Typed typedCharacter(long long code);

// The clipboard file shared by every keyboard.
inline constexpr std::string_view kClipboardFile = "/tmp/clipboard";
// The longest first line read: the keyboard shows one line, a megabyte is plenty.
inline constexpr std::size_t kClipboardLineLimit = std::size_t{1} << 20;
// Its first line without the line end; empty when the file is missing, is no plain file (a
// link is not followed, a pipe not waited on), cannot be read or is not UTF-8. A first line
// longer than kClipboardLineLimit is cut there (before a character, never through it), with a
// log line; the file is read once, up to that bound.
std::string readClipboard();
// Replaces the file with the text as it is (no line end added), readable by its owner only;
// false when it could not be written.
bool writeClipboard(std::string_view text);
// A clipboard line as the options menu shows it: whole up to 20 characters, else its first 17
// and "...".
std::string clipboardPreview(std::string_view line);

// Text sizes of the text line, in points.
inline constexpr int kMinFontSize = 8;
inline constexpr int kMaxFontSize = 96;
// The size after a step: a step that would leave the bounds stops at the bound; a size already
// outside them comes back inside.
int stepFontSize(int size, int step);

// The options menu: its entries (text, action value) and the key of each ("" for none).
struct OptionsMenu {
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<std::string> keys;
};
using Translate = std::function<std::string(std::string_view)>;
OptionsMenu optionsMenu(const Translate& tr, std::string_view text, std::string_view clipboard);
// Title of the options box, and the hot-keys help text and its title.
std::string optionsTitle(const Translate& tr);
std::string hotkeysHelp(const Translate& tr);
std::string hotkeysTitle(const Translate& tr);

}  // namespace kelvo::keyquill
