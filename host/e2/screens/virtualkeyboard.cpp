/*
 * Lets the user type a text with a few remote control keys by moving over a fixed grid of keys.
 * Key presses arrive through the action map. They change the text, the selected position or the
 * shift state, and refresh() then redraws the labels and the list from that state. The position is
 * written only by moveTo(), which keeps it inside the grid, so the other methods index the grid
 * without checks. Saving and cancelling share one flag, so the screen answers once.
 */
#include "e2/screens/virtualkeyboard.hpp"

#include <algorithm>

#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/lists.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/str.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

// Pairs the two strings by position, so `upper` must be at least as long as `lower`. One byte
// makes one key, so only ASCII characters work here. For example, the last key of "asdfghjkl-" and
// "ASDFGHJKL_" gives '-' and, with Shift, '_'.
std::vector<VirtualKeyBoard::Key> characters(std::string_view lower, std::string_view upper) {
  std::vector<VirtualKeyBoard::Key> row;
  for (std::size_t i = 0; i < lower.size(); ++i) row.push_back({std::string(1, lower[i]), std::string(1, upper[i])});
  return row;
}

VirtualKeyBoard::Key special(const char* caption, VirtualKeyBoard::Special what) { return {caption, caption, what}; }

Label& labelOf(const Screen& screen, const char* name) { return python::object(screen.item(name)).cast<Label&>(); }

// The text without its last character (a whole UTF-8 sequence).
void dropLastCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  // The loop has removed the continuation bytes (10xxxxxx), and this takes the lead byte. For "é"
  // (C3 A9) the loop drops A9 and this line C3; for "a" the loop does nothing. An empty text stays
  // empty.
  if (!text.empty()) text.pop_back();
}

}  // namespace

// Built once, at the first call, and never changed, so references to its keys stay valid. The rows
// have 11, 10, 10, 11 and 3 keys, which is why moving between rows has to adjust the column.
const std::vector<std::vector<VirtualKeyBoard::Key>>& VirtualKeyBoard::keys() {
  static const auto rows = [] {
    std::vector<std::vector<Key>> r;
    r.push_back(characters("1234567890", "1234567890"));
    r.back().push_back(special("Backspace", Special::Backspace));
    r.push_back(characters("qwertyuiop", "QWERTYUIOP"));
    r.push_back(characters("asdfghjkl-", "ASDFGHJKL_"));
    r.push_back({special("Shift", Special::Shift)});
    for (auto& k : characters("zxcvbnm,.:", "ZXCVBNM;!?")) r.back().push_back(std::move(k));
    r.push_back({special("Space", Special::Space), special("Clear", Special::Clear), special("OK", Special::Ok)});
    return r;
  }();
  return rows;
}

VirtualKeyBoard::VirtualKeyBoard(Session& session, std::string title, std::string text)
    : Screen(session), text_(std::move(text)) {
  // The component modules are loaded before the labels are made, since labelOf() gets a label back
  // through a Python cast, which needs a type pybind11 knows.
  python::importModule("Components.ActionMap");
  python::importModule("Components.Label");
  setTitle(i18n::gettext("Virtual keyboard"));
  add<Label>("prompt", std::move(title));
  add<Label>("text");
  // What receivers' skins place beside the keys: the layout's name and the letter case.
  add<Label>("locale");
  add<Label>("mode");
  add<Label>("language");
  add<Label>("key_red", i18n::gettext("Cancel"));
  add<Label>("key_green", i18n::gettext("OK"));
  add<Label>("key_yellow", i18n::gettext("Shift"));
  py::object list = python::importModule("Components.MenuList").attr("MenuList")(py::list());
  list_ = python::ref(list);
  setItem("list", list_);
  // Must follow the creation of "text", "mode" and list_, which refresh() writes to.
  refresh();

  auto actions = std::make_shared<ActionMap>(
      std::vector<std::string>{"OkCancelActions", "DirectionActions", "ColorActions", "TextEntryActions"}, -2);
  // The OK button presses the selected key and closes the screen only when that key is the grid's
  // "OK"; GREEN saves from any position. The handlers capture `this`, so they may run only while
  // the screen lives.
  actions->setAction("ok", [this] { select(); });
  actions->setAction("cancel", [this] { cancel(); });
  actions->setAction("red", [this] { cancel(); });
  actions->setAction("green", [this] { save(); });
  actions->setAction("yellow", [this] { shift(); });
  actions->setAction("deleteBackward", [this] { backspace(); });
  actions->setAction("up", [this] { up(); });
  actions->setAction("down", [this] { down(); });
  actions->setAction("left", [this] { left(); });
  actions->setAction("right", [this] { right(); });
  add("actions", actions);
}

VirtualKeyBoard::~VirtualKeyBoard() = default;

std::string VirtualKeyBoard::caption(const Key& key) const {
  // Translated at each call, as the shared grid holds only message ids.
  if (key.special != Special::None) return i18n::gettext(key.lower);
  return shifted_ ? key.upper : key.lower;
}

const VirtualKeyBoard::Key& VirtualKeyBoard::selectedKey() const { return keys()[row_][column_]; }

void VirtualKeyBoard::moveTo(int row, int column) {
  const int rows = static_cast<int>(keys().size());
  // C++ keeps the sign of a remainder, so the row count is added before the second one: up from
  // row 0 gives (-1 % 5 + 5) % 5 = 4.
  row_ = (row % rows + rows) % rows;
  const int columns = static_cast<int>(keys()[row_].size());
  // A shorter row pulls the column in: down from "Backspace" (column 10) lands on column 9, "p".
  // The old column is not remembered, so going up again reaches "0".
  column_ = std::clamp(column, 0, columns - 1);
  refresh();
}

void VirtualKeyBoard::up() { moveTo(row_ - 1, column_); }
void VirtualKeyBoard::down() { moveTo(row_ + 1, column_); }

void VirtualKeyBoard::left() {
  const int columns = static_cast<int>(keys()[row_].size());
  // Wrapped here because moveTo() would clamp the column instead: from column 0 of 11 keys, (0 +
  // 11 - 1) % 11 = 10.
  moveTo(row_, (column_ + columns - 1) % columns);
}

void VirtualKeyBoard::right() {
  const int columns = static_cast<int>(keys()[row_].size());
  moveTo(row_, (column_ + 1) % columns);
}

void VirtualKeyBoard::select() {
  const Key& key = selectedKey();
  switch (key.special) {
    case Special::None: text_ += shifted_ ? key.upper : key.lower; break;
    case Special::Space: text_ += ' '; break;
    case Special::Backspace: dropLastCharacter(text_); break;
    case Special::Clear: text_.clear(); break;
    case Special::Shift: shifted_ = !shifted_; break;
    // Returns without the refresh below, as the screen is closing.
    case Special::Ok: save(); return;
  }
  refresh();
}

void VirtualKeyBoard::backspace() {
  dropLastCharacter(text_);
  refresh();
}

void VirtualKeyBoard::shift() {
  shifted_ = !shifted_;
  refresh();
}

void VirtualKeyBoard::save() {
  if (answered_) return;
  // Set before close(), so a second save or cancel, even one made while closing, does nothing.
  answered_ = true;
  close(python::ref(py::make_tuple(text_)));
}

void VirtualKeyBoard::cancel() {
  if (answered_) return;
  answered_ = true;
  // None tells a cancel apart from an empty text, which save() answers as "".
  close(python::ref(py::make_tuple(py::none())));
}

void VirtualKeyBoard::refresh() {
  labelOf(*this, "text").setText(text_);
  labelOf(*this, "mode").setText(shifted_ ? "ABC" : "abc");
  py::list rows;
  for (int r = 0; r < static_cast<int>(keys().size()); ++r) {
    std::vector<std::string> shown;
    for (int c = 0; c < static_cast<int>(keys()[r].size()); ++c) {
      const std::string text = caption(keys()[r][c]);
      // The list can only select a whole row, so the brackets show the column.
      shown.push_back(r == row_ && c == column_ ? "[" + text + "]" : text);
    }
    rows.append(text::join("  ", shown));
  }
  auto& list = python::object(list_).cast<MenuList&>();
  list.setList(python::ref(rows));
  // Done after setList(), so that the index applies to the new rows.
  list.moveToIndex(row_);
}

}  // namespace e2
