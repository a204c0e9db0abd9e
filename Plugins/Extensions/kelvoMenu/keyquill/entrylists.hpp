#pragma once
// The rows of the keyboard's two lists: the history ("lista", the recent texts) and the
// suggestions ("listapred", with a middle dot after the typed letters). A row is the text
// itself and one text entry of the row: where it sits and what it shows. Fonts and row heights
// follow the desktop (HD: wider than 1400 pixels).
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::keyquill {

// The text entry of a row.
struct RowText {
  long long x = 0, y = 0, width = 0, height = 0;
  std::string shown;
};

// Font 0 of both lists' content (the rows') and font 1.
inline constexpr int kRowFontSize = 17;
inline constexpr int kLargeFontSize = 20;

// A history row: the text as it is.
RowText historyRow(std::string text);
// A suggestion row: the text with "·" after the typed letters.
RowText suggestionRow(std::string_view text, const std::optional<std::string>& letra);
// What a suggestion shows: the first letters (as many as were typed), "·", the rest; the text
// as it is when nothing was typed.
std::string shownSuggestion(std::string_view text, const std::optional<std::string>& letra);

// Row heights of the list boxes.
int historyItemHeight();
int suggestionItemHeight();

}  // namespace kelvo::keyquill
