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

 private:
  python::Ref list_;
  std::vector<std::string> keys_;
  ListChoice choices_;
};

}  // namespace e2
