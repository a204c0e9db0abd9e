#pragma once
// The on-screen keyboard, Screens.VirtualKeyBoard.VirtualKeyBoard(session, title="", text=""):
// the text being typed under its prompt, and a grid of keys shown one row of keys a row of the
// list "list", the selected key in brackets ("q  [w]  e"). The arrows move over the keys (round
// within a row and over the rows), OK presses the selected key: a character is added at the
// end of the text, "Backspace" takes the last character away, "Clear" empties the text,
// "Shift" switches to capitals and back, "OK" (like GREEN) closes with the text; RED and BACK
// close with None. YELLOW is Shift, the backspace key Backspace.
#include <string>
#include <vector>

#include "e2/gui/screen.hpp"
#include "e2/python/ref.hpp"

namespace e2 {

class VirtualKeyBoard : public Screen {
 public:
  static constexpr const char* kPythonModule = "Screens.VirtualKeyBoard";

  // The keys that do something else than add their character.
  enum class Special { None, Backspace, Shift, Space, Clear, Ok };
  struct Key {
    std::string lower;  // the character added (for a special key: its caption's message id)
    std::string upper;  // with Shift
    Special special = Special::None;
  };

  VirtualKeyBoard(Session& session, std::string title, std::string text);
  ~VirtualKeyBoard() override;

  // The rows of keys.
  static const std::vector<std::vector<Key>>& keys();
  // What a key shows: its character (a capital with Shift), or its translated caption.
  std::string caption(const Key& key) const;

  const std::string& text() const { return text_; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool shifted() const { return shifted_; }
  const Key& selectedKey() const;

  void up();
  void down();
  void left();
  void right();
  // OK: presses the selected key.
  void select();
  void backspace();
  void shift();
  // Closes with the text.
  void save();
  // Closes with None.
  void cancel();

 private:
  void moveTo(int row, int column);
  // The text, the mode and the grid with the selection shown again.
  void refresh();

  std::string text_;
  int row_ = 0;
  int column_ = 0;
  bool shifted_ = false;
  bool answered_ = false;
  python::Ref list_;  // the Components.MenuList under "list"
};

}  // namespace e2
