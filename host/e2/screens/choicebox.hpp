#pragma once
// The choice box: a list of (text, ...) pairs; OK closes with the chosen pair, BACK with None.
// `keys` name a key per row ("1", "red", ...) that picks that row directly.
#include <string>
#include <vector>

#include "e2/gui/screen.hpp"
#include "e2/screens/listchoice.hpp"

namespace e2 {

class ChoiceBox : public Screen {
 public:
  ChoiceBox(Session& session, std::string title, python::Ref list, std::vector<std::string> keys, int selection,
            std::string text);
  ~ChoiceBox() override;

  void ok();
  void cancel();
  void up() { choices_.up(); }
  void down() { choices_.down(); }
  // The row of a key, chosen as OK would; an unknown key does nothing.
  void keyPressed(const std::string& key);
  int selectedIndex() const { return choices_.index(); }
  void doClose() override;

  // Fits the window to its text and rows (what skins call from their onLayoutFinish applet):
  // as wide as the widest row in the "autoresize" label's font (the list's without it) or the
  // text, as high as the text widget (at least its text) plus a row height per row and the
  // description below; at most the desktop less a margin on each side, and centred on it. The
  // text goes at the top, the list below it, the description below the list.
  void autoResize();

 private:
  python::Ref list_;
  std::vector<std::string> keys_;
  ListChoice choices_;
};

}  // namespace e2
