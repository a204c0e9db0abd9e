/*
 * Shows a list of choices under a text and closes with the entry the user picked. The constructor
 * keeps the caller's list as it came and gives the ListChoice a parallel list of row texts, so an
 * index in one is an index in the other. OK, a direct key and cancelling all end in close() with a
 * one-element tuple. The size is computed separately in autoResize(), which needs the widgets that
 * the skin made and the rows attached by the constructor.
 */
#include "e2/screens/choicebox.hpp"

#include <algorithm>

#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

// The label widget of a Label item, once the skin made it.
eLabel* labelWidget(const Screen& screen, const char* name) {
  // Gives a null pointer when the screen has no such item, when the item is no GUIComponent, when
  // its widget does not exist yet or when the widget is no eLabel. Callers therefore need just one
  // null check.
  if (!screen.hasItem(name)) return nullptr;
  py::object item = python::object(screen.item(name));
  if (!py::isinstance<GUIComponent>(item)) return nullptr;
  return dynamic_cast<eLabel*>(item.cast<GUIComponent&>().instance());
}

}  // namespace

ChoiceBox::ChoiceBox(Session& session, std::string title, python::Ref list, std::vector<std::string> keys,
                     int selection, std::string text)
    : Screen(session), list_(std::move(list)), keys_(std::move(keys)) {
  python::importModule("Components.ActionMap");
  python::importModule("Components.Label");
  setTitle(title.empty() ? i18n::gettext("Select") : title);
  // A box without a separate text repeats its title in the text label.
  add<Label>("text", text.empty() ? title : text);
  // What skins measure the rows with (autoResize), and the chosen row's description.
  add<Label>("autoresize");
  add<Label>("description");
  py::list rows;
  // A tuple or list contributes its first element, anything else is the row itself: ("Yes", True)
  // and "Yes" both show "Yes". No entry may be skipped here, since ok() uses the row's index to
  // look into list_.
  for (auto pair : python::object(list_)) rows.append(py::make_tuple(py::isinstance<py::tuple>(pair) || py::isinstance<py::list>(pair)
                                                              ? py::object(pair[py::int_(0)])
                                                              : py::reinterpret_borrow<py::object>(pair)));
  choices_.attach(*this, python::ref(rows));
  // Has to follow attach(): before that there are no rows to move to.
  choices_.moveTo(selection);

  auto actions = std::make_shared<ActionMap>(
      std::vector<std::string>{"OkCancelActions", "DirectionActions", "ColorActions", "NumberActions"}, -1);
  actions->setAction("ok", [this] { ok(); });
  actions->setAction("cancel", [this] { cancel(); });
  actions->setAction("up", [this] { up(); });
  actions->setAction("down", [this] { down(); });
  // All fourteen keys are bound whether or not `keys` names them; keyPressed() sorts out those
  // without a row. Each lambda holds its own copy of the key's text.
  for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "red", "green", "yellow", "blue"}) {
    actions->setAction(key, [this, k = std::string(key)] { keyPressed(k); });
  }
  add("actions", actions);
}

ChoiceBox::~ChoiceBox() = default;

void ChoiceBox::ok() {
  // With no rows there is no entry to look up in list_, so OK ends the box as cancelling does.
  if (choices_.size() == 0) {
    cancel();
    return;
  }
  // The tuple wraps the single result: for the row ("Yes", True) it is (("Yes", True),), the
  // caller's own object and not a copy of its text.
  close(python::ref(py::make_tuple(python::object(list_)[py::int_(choices_.index())])));
}

void ChoiceBox::cancel() { close(python::ref(py::make_tuple(py::none()))); }

void ChoiceBox::keyPressed(const std::string& key) {
  // The key's position in keys_ is the row number. With keys "1", "2", "red" and two rows, "red"
  // is at position 2, which is not below 2, so it does nothing. For a key named twice the first
  // position wins.
  auto it = std::find(keys_.begin(), keys_.end(), key);
  if (it == keys_.end() || it - keys_.begin() >= choices_.size()) return;
  choices_.moveTo(static_cast<int>(it - keys_.begin()));
  ok();
}

void ChoiceBox::autoResize() {
  const eSize desktop = session().desktopSize();
  const int margin = desktop.h / 20;
  // On a 1280 x 720 desktop the margin is 720 / 20 = 36, which leaves at most 1208 x 648.
  const eSize most{std::max(0, desktop.w - 2 * margin), std::max(0, desktop.h - 2 * margin)};
  eListbox* list = choices_.listbox();
  eLabel* text = labelWidget(*this, "text");
  eLabel* sizer = labelWidget(*this, "autoresize");
  eLabel* description = labelWidget(*this, "description");

  const gFont rowFont = sizer ? sizer->font() : list ? list->font(0) : gFont{};
  int width = 0;
  for (const auto& row : choices_.texts()) width = std::max(width, skin::textSize(row, rowFont, 0, false).w);
  // Two character widths are added to the widest row; with no measurable row there is nothing to
  // pad.
  if (width > 0) width += 2 * skin::fontCharWidth(rowFont);  // the row's margins
  const bool hasText = text && !text->text().empty();
  if (hasText) width = std::max(width, skin::textSize(text->text(), text->font(), most.w).w);
  width = std::min(width, most.w);

  // Measured after the width is final, because a narrower box wraps the text into more lines.
  int textHeight = hasText ? std::max(text->size().h, skin::textSize(text->text(), text->font(), width).h) : 0;
  textHeight = std::min(textHeight, most.h);
  const int rowHeight = list ? list->itemHeight() : 0;
  // Height is handed out in order: text, list, description. With 648 available, a text of 100 and
  // 20 rows of 30, the list gets min(600, 548) = 548 and the description 0, so the sum cannot pass
  // the limit.
  const int listHeight = std::min(choices_.size() * rowHeight, most.h - textHeight);
  const int descriptionHeight = description ? std::min(description->size().h, most.h - textHeight - listHeight) : 0;
  const int height = textHeight + listHeight + descriptionHeight;

  instance().resize({width, height});
  instance().move({(desktop.w - width) / 2, (desktop.h - height) / 2});
  if (text) {
    text->move({0, 0});
    text->resize({width, textHeight});
  }
  if (list) {
    list->move({0, textHeight});
    list->resize({width, listHeight});
  }
  if (description) {
    description->move({0, textHeight + listHeight});
    description->resize({width, descriptionHeight});
  }
}

void ChoiceBox::doClose() {
  // The rows are released after the screen's own closing has run.
  Screen::doClose();
  choices_.release();
}

}  // namespace e2
