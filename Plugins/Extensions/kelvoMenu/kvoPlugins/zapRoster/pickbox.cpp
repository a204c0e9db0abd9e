// The choice box: its heading, list and keys, the value of an entry, the cursor's wrap and the
// window's place.
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/pickbox.hpp"

#include <utility>
#include <vector>

#include "e2/base/log.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/lists.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::pickbox {

namespace py = pybind11;
using e2::python::object;

namespace {

// A text in the host's language of now.
std::string translated(const std::string& text) { return e2::i18n::gettext(text); }

// The value of an entry: its second element, when it is a sequence of two or more elements
// other than a text (whose characters are no entry's fields).
std::optional<py::object> valueOf(const py::handle& entry) {
  PyObject* p = entry.ptr();
  if (PyUnicode_Check(p) || PyBytes_Check(p) || PyByteArray_Check(p) || !PySequence_Check(p)) return std::nullopt;
  const Py_ssize_t size = PySequence_Size(p);
  if (size < 0) throw py::error_already_set();
  if (size < 2) return std::nullopt;
  PyObject* value = PySequence_GetItem(p, 1);
  if (value == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(value);
}

// An attribute value of the skin text: markup escaped, control characters other than blanks
// left out (no XML document may hold them).
std::string attributeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
  return out;
}

}  // namespace

std::string skinText(const std::string& title) {
  return R"XML(<screen name="pickbox" position="center,center" size="250,310" flags="wfNoBorder" backgroundColor="background" title=")XML" +
         attributeText(title) + R"XML(">
	<widget name="texto" position="3,3" size="244,26" valign="center" halign="center" font="Regular; 18" transparent="1" text=" " />
	<eLabel name="linea1" position="1,1" size="1,308" backgroundColor="foreground" zPosition="-1" />
	<eLabel name="linea2" position="248,1" size="1,308" backgroundColor="foreground" zPosition="-1" />
	<eLabel name="linea3" position="1,1" size="248,1" backgroundColor="foreground" zPosition="-1" />
	<eLabel name="linea4" position="1,308" size="248,1" backgroundColor="foreground" zPosition="-1" />
	<widget name="menu" position="3,39" size="245,260" transparent="1" />
</screen>)XML";
}

PickBox::PickBox(e2::Session& session, e2::python::Ref entries, std::optional<std::string> heading,
                 std::optional<int> x, std::optional<int> y)
    : e2::Screen(session), posx(x), posy(y) {
  for (const char* module : {"enigma", "Components.Label", "Components.MenuList", "Components.ActionMap"}) {
    e2::python::importModule(module);
  }
  // A heading is a message id: the default one is translated here and, as every heading, again
  // as it goes into the label.
  const std::string text = heading ? *heading : translated(kDefaultHeading);
  heading_ = add<e2::Label>("texto", translated(text));
  menu_ = add<e2::MenuList>("menu", e2::python::ref(py::cast(std::make_unique<e2::StringListContent>())), false);
  menu_->setList(std::move(entries));
  auto keys = std::make_shared<e2::ActionMap>(
      std::vector<std::string>{"DirectionActions", "ShortcutActions", "WizardActions", "EPGSelectActions"}, -1);
  keys->setAction("ok", whileAlive([this] { keyOk(); }));
  keys->setAction("green", whileAlive([this] { keyOk(); }));
  keys->setAction("red", whileAlive([this] { exit(); }));
  keys->setAction("back", whileAlive([this] { exit(); }));
  keys->setAction("up", whileAlive([this] { up(); }));
  keys->setAction("down", whileAlive([this] { down(); }));
  add("actions", keys);
  py::list(object(onLayoutFinish)).append(py::cpp_function(whileAlive([this] { place(); })));
}

PickBox::~PickBox() = default;

int PickBox::cursor() const { return menu_->index(); }

void PickBox::keyOk() {
  // Only while the box waits for keys: it hands back one value.
  if (!execing()) return;
  const e2::python::Ref entry = menu_->current();
  if (!entry) return;  // an empty list: nothing to choose
  const py::object chosen = object(entry);
  std::optional<py::object> value = valueOf(chosen);
  if (!value) {
    e2::log::once(e2::log::Level::Warning, "pickbox: an entry without a value",
                  "the choice box's entry {} has no value (a second element): OK chooses nothing",
                  e2::log::quote(py::repr(chosen).cast<std::string>()));
    return;
  }
  close(e2::python::ref(py::make_tuple(*value)));
}

void PickBox::exit() {
  if (!execing()) return;
  close(e2::python::ref(py::make_tuple(py::none())));
}

void PickBox::up() {
  const int count = menu_->count();
  if (count == 0) return;
  if (menu_->index() == 0) {
    menu_->moveToIndex(count - 1);
  } else {
    menu_->moveSelection(e2::ListView::Move::Up);
  }
}

void PickBox::down() {
  const int count = menu_->count();
  if (count == 0) return;
  if (menu_->index() == count - 1) {
    menu_->moveToIndex(0);
  } else {
    menu_->moveSelection(e2::ListView::Move::Down);
  }
}

void PickBox::place() {
  if (!posx || !posy) return;
  instance().move({*posx, *posy});
}

}  // namespace kelvo::pickbox
