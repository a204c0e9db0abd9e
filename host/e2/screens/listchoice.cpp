/*
 * Keeps one selection over a Python list of rows, held by a Components.MenuList or, where that
 * module is not there, by a plain index. attach comes first; the moves and index then go to
 * whichever holds the selection, while current and texts read the rows themselves. After release
 * it answers as an empty list.
 */
#include "e2/screens/listchoice.hpp"

#include <algorithm>

#include "e2/gui/component.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/widget.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

namespace {
}  // namespace

void ListChoice::attach(Screen& screen, const python::Ref& rows, const char* name) {
  rows_ = rows;
  size_ = static_cast<int>(py::len(python::object(rows)));
  index_ = 0;
  if (auto module = python::tryImport("Components.MenuList")) {
    py::object list = module->attr("MenuList")(python::object(rows));
    list_ = python::Ref::borrow(list.ptr());
    screen.setItem(name, list_);
  }
}

int ListChoice::index() const {
  if (list_) return python::object(list_).attr("getSelectionIndex")().cast<int>();
  return index_;
}

void ListChoice::moveTo(int index) {
  // Without rows the upper bound would be -1, below the lower one, which std::clamp does not
  // allow. With 5 rows, 9 becomes 4 and -1 becomes 0.
  if (size_ == 0) return;
  index_ = std::clamp(index, 0, size_ - 1);
  if (list_) python::object(list_).attr("moveToIndex")(index_);
}

void ListChoice::up() {
  if (list_) {
    python::object(list_).attr("up")();
  } else if (size_ > 0) {
    // Adding size_ first keeps the sum from going negative: from row 0 of 3, (0 + 3 - 1) % 3 gives
    // 2, the last row.
    index_ = (index_ + size_ - 1) % size_;
  }
}

void ListChoice::down() {
  if (list_) {
    python::object(list_).attr("down")();
  } else if (size_ > 0) {
    index_ = (index_ + 1) % size_;
  }
}

python::Ref ListChoice::current() const {
  const int i = index();
  if (i < 0 || i >= size_) return python::Ref::borrow(Py_None);
  py::object row = python::object(rows_)[py::int_(i)];
  return python::Ref::borrow(row.ptr());
}

std::vector<std::string> ListChoice::texts() const {
  std::vector<std::string> out;
  if (!rows_) return out;
  for (auto row : python::object(rows_)) {
    const bool pair = py::isinstance<py::tuple>(row) || py::isinstance<py::list>(row);
    // An empty tuple or list has no first element, so it is shown by its own str, as a plain value
    // is.
    out.push_back(py::str(pair && py::len(row) > 0 ? py::object(row[py::int_(0)]) : py::reinterpret_borrow<py::object>(row)));
  }
  return out;
}

eListbox* ListChoice::listbox() const {
  if (!list_) return nullptr;
  py::object list = python::object(list_);
  if (!py::isinstance<GUIComponent>(list)) return nullptr;
  return dynamic_cast<eListbox*>(list.cast<GUIComponent&>().instance());
}

void ListChoice::release() {
  list_.reset();
  rows_.reset();
  size_ = 0;
}

}  // namespace e2
