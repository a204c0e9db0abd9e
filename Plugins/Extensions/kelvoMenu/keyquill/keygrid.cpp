/*
 * Does the arithmetic and text building behind the on-screen keyboard and keeps the clipboard
 * file. A key number is the common currency: moveKey turns one into the next, keyColumn and keyRow
 * turn it into a zero-based cell, and highlightAt turns that cell into pixels. Nothing is
 * remembered between calls, so the caller passes in the current key, text and font size. The one
 * shared state is the clipboard file, which writeClipboard replaces and readClipboard reads back
 * as a single line, a form that optionsMenu can offer for pasting.
 */
#include "Plugins/Extensions/kelvoMenu/keyquill/keygrid.hpp"

#include <algorithm>
#include <system_error>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::keyquill {

// Expects p in 1..53 and does not check it. Left and right wrap inside the row: 1 goes left to 10,
// and 53 goes right to 41.
int moveKey(int p, int d) {
  switch (d) {
    case kLeft:
      if (p == 1 || p == 11 || p == 21 || p == 31) return p + 9;
      if (p == 41) return 53;
      return p - 1;
    case kRight:
      if (p == 10 || p == 20 || p == 30 || p == 40) return p - 9;
      if (p == 53) return 41;
      return p + 1;
    case kUp:
      if (p >= 1 && p <= 10) return p + 40;
      // Keys 51..53 have no character key above them, so up leads to the last three of the bottom
      // character row (51 to 38, 53 to 40) and down to 8..10. The way back differs: down from 38
      // gives 48.
      if (p > 50 && p <= 53) return p - 13;
      return p - 10;
    case kDown:
      if (p >= 41 && p <= 50) return p - 40;
      if (p > 50 && p <= 53) return p - 43;
      return p + 10;
    default:
      return p;
  }
}

// Zero-based: key 50 is column 9 and key 51 is column 10, so the last row runs on past the ten
// character columns.
int keyColumn(int p) { return p > 50 ? p - 41 : (p - 1) % 10; }

// Capping at 50 keeps 51..53 in row 4; without it they would count as a sixth row.
int keyRow(int p) { return (std::min(p, 50) - 1) / 10; }

Point highlightAt(int p, bool hd) {
  const int c = keyColumn(p), r = keyRow(p);
  // On the HD desktop key 53 is column 12, row 4, so its corner is x = 5 + 84 * 12 = 1013 and y =
  // 210 + 57 * 4 + 4 = 442.
  const int stepX = hd ? 84 : 56, stepY = hd ? 57 : 38, top = hd ? 210 : 141;
  // the function-key row stands a little apart from the character rows
  return {5 + stepX * c, top + stepY * r + (p > kLastCharacterKey ? 4 : 0)};
}

Size enlargedListSize(int width, int height, bool hd) {
  if (!hd) return {width + 215, height + 180};
  // x1.5 plus the margin, the half pixel dropped
  return {(width * 3 + 410) / 2, (height * 3 + 320) / 2};
}

std::optional<KeyAction> functionKey(int p) {
  if (p <= kLastCharacterKey || p > kLastKey) return std::nullopt;
  // The cast relies on KeyAction's values being exactly the key numbers 41..53; renumbering the
  // keys means changing both.
  return static_cast<KeyAction>(p);
}

Typed typedCharacter(long long code) {
  Typed t;
  if (code >= '0' && code <= '9') {
    t.kind = Typed::Digit;
    t.digit = static_cast<int>(code - '0');
    return t;
  }
  // Checked on the wide value before narrowing: 0x100000041 would otherwise shrink to 0x41 and be
  // typed as "A". The early returns leave kind at its default, Refused.
  if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return t;
  const auto cp = static_cast<char32_t>(code);
  // control characters (C0, DEL, C1) are keys, not text
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return t;
  t.kind = Typed::Character;
  t.character = e2::text::chr(cp);
  return t;
}

std::string readClipboard() {
  // one byte past the bound tells a line that fills it from one that runs past it
  auto data = e2::readFileStart(e2::boxPath(kClipboardFile), kClipboardLineLimit + 1);
  if (!data) return {};
  std::string& line = *data;
  // A line end found at exactly kClipboardLineLimit still counts, so a line that just fills the
  // bound is returned whole and without a warning.
  if (const std::size_t end = line.find_first_of("\r\n"); end != std::string::npos) {
    line.resize(end);
  } else if (line.size() > kClipboardLineLimit) {
    // cut before a character rather than through it
    std::size_t cut = kClipboardLineLimit;
    while (cut + 3 > kClipboardLineLimit && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    // A UTF-8 character has at most three continuation bytes, so the step back is limited to
    // three. If a two-byte character starts on the last byte within the bound, cut moves back by
    // one and the whole character is dropped.
    line.resize(cut);
    e2::log::warning("keyboard: the first line of {} is longer than {} bytes, cut there", kClipboardFile,
                     kClipboardLineLimit);
  }
  // Checked after the cut, so bad bytes after the first line do not cost the user that line.
  if (!e2::text::isValidUtf8(line)) return {};
  return line;
}

bool writeClipboard(std::string_view text) {
  try {
    // Line breaks in the text are stored as they are, but readClipboard gives back only what
    // precedes the first one.
    e2::writeFileAtomic(e2::boxPath(kClipboardFile), text, 0600, nullptr, e2::SaveMode::Given);
    return true;
  } catch (const std::system_error& e) {
    e2::log::warning("keyboard: clipboard not written: {}", e.what());
    return false;
  }
}

std::string clipboardPreview(std::string_view line) {
  if (e2::text::len(line) <= 20) return std::string(line);
  // 17 characters plus the three dots make 20, so a shortened preview is no longer than the
  // longest one shown whole.
  return e2::text::slice(line, 0, 17) + "...";
}

int stepFontSize(int size, int step) {
  // The sum is made in a wider type so that an extreme size or step cannot overflow before it is
  // clamped.
  const long long next = static_cast<long long>(size) + step;
  return static_cast<int>(std::clamp<long long>(next, kMinFontSize, kMaxFontSize));
}

OptionsMenu optionsMenu(const Translate& tr, std::string_view text, std::string_view clipboard) {
  OptionsMenu m;
  // Entries and keys are parallel lists matched by index. Adding through this helper keeps them
  // the same length, which is why the "--" separator gets an empty key too.
  auto add = [&m](std::string shown, const char* value, const char* key) {
    m.entries.emplace_back(std::move(shown), value);
    m.keys.emplace_back(key);
  };
  add(tr("Cancel and Close") + " [EXIT]", "exit", "0");
  add(tr("Return value and Close"), "save", "green");
  add(tr("Clear text"), "clear", "yellow");
  add(tr("Change to special characters"), "chr", "blue");
  add(tr("Recovery initial text"), "reco", "1");
  add(tr("Expanded text Display") + " [INFO]", "info", "2");
  add(tr("Increase text size") + " [>>]", "ch1", "3");
  add(tr("Decrease text size") + " [<<]", "ch2", "4");
  add(tr("Change to historic list") + " [Rec]", "his", "5");
  add(tr("Hotkeys help"), "help", "6");
  if (!text.empty()) {
    add("--", "", "");
    add(tr("Copy text to clipboard"), "copy", "7");
  }
  if (!clipboard.empty()) {
    // With text present the copy entry has already brought the separator, so it is added here only
    // when the text is empty.
    if (text.empty()) add("--", "", "");
    add(tr("Paste text") + " (" + clipboardPreview(clipboard) + ")", "paste", "8");
  }
  return m;
}

std::string optionsTitle(const Translate& tr) { return tr("VirtualKeyboard") + " - " + tr("Options"); }

std::string hotkeysHelp(const Translate& tr) {
  struct Line {
    const char* key;
    bool translated;
    const char* what;
  };
  static const Line lines[] = {
      {"Red", true, "Backspace (delete left char)"},
      {"Green", true, "Return value and Close"},
      {"Yellow", true, "Clear text"},
      {"Blue", true, "Change to special characters"},
      {"CH-", false, "Move cursor to left"},
      {"CH+", false, "Move cursor to right"},
      {"|<", true, "Go top"},
      {">|", true, "Go end"},
      {"Info", false, "Expanded text Display"},
      {"Exit", false, "Cancel and Close"},
      {"Rec", false, "Change to historic list"},
      {"Play/Pause", false, "Change to upper/lower chars"},
      {"Stop", false, "Insert space char"},
  };
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += "\n";
    out += "[" + (l.translated ? tr(l.key) : std::string(l.key)) + "]: " + tr(l.what);
  }
  return out;
}

std::string hotkeysTitle(const Translate& tr) {
  return "kelvoTeam :: " + tr("VirtualKeyboard") + " :: " + tr("Hotkeys help");
}

}  // namespace kelvo::keyquill
