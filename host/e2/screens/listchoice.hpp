#pragma once
// The selection list of the host's dialogs (message box answers, choice box rows, menu entries):
// a Components.MenuList shown as the screen's "list" component, or, where that module is not
// there, a selection kept here so the dialog still answers.
#include <string>
#include <vector>

#include "e2/python/ref.hpp"

namespace e2 {

class Screen;
class eListbox;

class ListChoice {
 public:
  // Makes the list over the rows (a Python list of texts or tuples whose first element is the
  // text) and puts it on the screen under `name`.
  void attach(Screen& screen, const python::Ref& rows, const char* name = "list");
  int size() const { return size_; }
  int index() const;
  void moveTo(int index);
  void up();
  void down();
  // The Python row at the selection (None when the list is empty).
  python::Ref current() const;
  // The rows as given (a Python list), and the text each shows.
  const python::Ref& rows() const { return rows_; }
  std::vector<std::string> texts() const;
  // The list's widget once the skin made it; null before, or without a list component.
  eListbox* listbox() const;
  void release();

 private:
  python::Ref list_;  // the MenuList, when there is one
  python::Ref rows_;
  int size_ = 0;
  int index_ = 0;
};

}  // namespace e2
