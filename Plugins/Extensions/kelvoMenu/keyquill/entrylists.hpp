#pragma once
// The keyboard's two list widgets: the history ("lista", the recent texts, vkEntryList) and the
// suggestions ("listapred", with a middle dot after the typed letters, vkEntryListPred). Both are
// host list components over a multi-content list; a row is the text itself and one text entry
// of the row: where it sits and what it shows. Fonts and row heights follow the desktop (HD:
// wider than 1400 pixels).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2/gui/lists.hpp"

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
RowText suggestionRow(std::string_view text, const std::optional<std::string>& prefix);
// What a suggestion shows: the first letters (as many as were typed), "·", the rest; the text
// as it is when nothing was typed.
std::string shownSuggestion(std::string_view text, const std::optional<std::string>& prefix);

// Row heights of the list boxes.
int historyItemHeight();
int suggestionItemHeight();

// How a row's text entry is placed in its cell: left, centred in height (the host's
// RT_HALIGN_LEFT | RT_VALIGN_CENTER).
inline constexpr int kRowTextFlags = 0 | 8;

// What both lists share: a wrap-around list over a multi-content list whose fonts 0 and 1 are
// the row font and the large font, and rows whose element 0 is the text.
class EntryList : public e2::MenuList {
 public:
  // rows: the Python list shown at first (the keyboard gives an empty one).
  EntryList(e2::python::Ref rows, bool wrapAround);

  // Element 0 of each row; a row whose element 0 is no text is a TypeError.
  std::vector<std::string> texts() const;
  // Element 0 of the selected row; nothing when the list has no current row.
  std::optional<std::string> currentText() const;
  // The item height the list box takes once the skin made it.
  virtual int itemHeight() const = 0;

 protected:
  // The rows replaced by one per text (what each shows), the first one selected.
  void fill(const std::vector<std::string>& texts, const std::vector<RowText>& entries);
  void postWidgetCreate(e2::eWidget& w) override;
};

// vkEntryList: the recent texts of the recent-texts file.
class HistoryList : public EntryList {
 public:
  using EntryList::EntryList;
  // One row per recent text, in file order.
  void buildList();
  int itemHeight() const override { return historyItemHeight(); }
};

// vkEntryListPred: the suggestions for typed letters and the history's texts.
class SuggestionList : public EntryList {
 public:
  using EntryList::EntryList;
  // One row per suggestion (findSuggestions), the typed letters marked.
  void buildList(const std::optional<std::string>& prefix, const std::vector<std::string>& recent);
  int itemHeight() const override { return suggestionItemHeight(); }
};

}  // namespace kelvo::keyquill
