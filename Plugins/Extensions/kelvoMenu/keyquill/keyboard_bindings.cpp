// The keyboard screen class `keyquill` as Python sees it: the host's Screen, made with the
// opener's arguments. Nothing else of it is published; the screen itself is C++
// (keyboardscreen.hpp).
#include <string>
#include <utility>

#include "Plugins/Extensions/kelvoMenu/keyquill/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keyboardscreen.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::keyquill {

namespace {

// The title of a keyboard opened without one: "Type the text" as translated when the module
// loaded last (a later change of language leaves it).
std::string& defaultTitle() {
  static std::string title;
  return title;
}

void bindScreen(py::module_& scope) {
  py::module_::import("Screens.Screen");
  py::class_<KeyboardScreen, e2::Screen>(scope, "keyquill", py::dynamic_attr())
      .def(py::init([](e2::Session& session, const py::object& title, const py::object& text,
                       const py::object& characters, const py::object& saveText, const py::object& startOnReturn,
                       const py::object& caller) {
             KeyboardScreen::Options o;
             o.title = title.is_none() ? defaultTitle() : textArgument(title, "titulo");
             o.text = textArgument(text, "texto");
             o.characters = optionalText(characters, "caracteres");
             o.saveText = py::bool_(saveText);
             o.startOnReturn = py::bool_(startOnReturn);
             o.caller = e2::python::ref(caller);
             return new KeyboardScreen(session, std::move(o));
           }),
           py::arg("session"), py::arg("titulo") = py::none(), py::arg("texto") = "",
           py::arg("caracteres") = py::none(), py::arg("guardarvalor") = true, py::arg("ok") = false,
           py::arg("obj") = py::none());
}

}  // namespace

void bindKeyboard(py::module_& m) {
  defaultTitle() = localized("Type the text");
  m.attr("keyquill") = e2::python::bindOnce<KeyboardScreen>(m, bindScreen);
}

}  // namespace kelvo::keyquill
