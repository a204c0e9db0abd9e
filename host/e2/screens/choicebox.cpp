#include "e2/screens/choicebox.hpp"

#include <algorithm>

#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

namespace {
}  // namespace

ChoiceBox::ChoiceBox(Session& session, std::string title, python::Ref list, std::vector<std::string> keys,
                     int selection, std::string text)
    : Screen(session), list_(std::move(list)), keys_(std::move(keys)) {
  python::importModule("Components.ActionMap");
  python::importModule("Components.Label");
  setTitle(title.empty() ? i18n::gettext("Select") : title);
  setItem("text", python::ref(py::cast(std::make_shared<Label>(text.empty() ? title : text))));
  py::list rows;
  for (auto pair : python::object(list_)) rows.append(py::make_tuple(py::isinstance<py::tuple>(pair) || py::isinstance<py::list>(pair)
                                                              ? py::object(pair[py::int_(0)])
                                                              : py::reinterpret_borrow<py::object>(pair)));
  choices_.attach(*this, python::ref(rows));
  choices_.moveTo(selection);

  auto actions = std::make_shared<ActionMap>(
      std::vector<std::string>{"OkCancelActions", "DirectionActions", "ColorActions", "NumberActions"}, -1);
  actions->setAction("ok", [this] { ok(); });
  actions->setAction("cancel", [this] { cancel(); });
  actions->setAction("up", [this] { up(); });
  actions->setAction("down", [this] { down(); });
  for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "red", "green", "yellow", "blue"}) {
    actions->setAction(key, [this, k = std::string(key)] { keyPressed(k); });
  }
  setItem("actions", python::ref(py::cast(actions)));
}

ChoiceBox::~ChoiceBox() = default;

void ChoiceBox::ok() {
  if (choices_.size() == 0) {
    cancel();
    return;
  }
  close(python::ref(py::make_tuple(python::object(list_)[py::int_(choices_.index())])));
}

void ChoiceBox::cancel() { close(python::ref(py::make_tuple(py::none()))); }

void ChoiceBox::keyPressed(const std::string& key) {
  auto it = std::find(keys_.begin(), keys_.end(), key);
  if (it == keys_.end() || it - keys_.begin() >= choices_.size()) return;
  choices_.moveTo(static_cast<int>(it - keys_.begin()));
  ok();
}

void ChoiceBox::doClose() {
  Screen::doClose();
  choices_.release();
}

}  // namespace e2
