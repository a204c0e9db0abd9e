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
      .def(py::init([](e2::Session& session, const py::object& titulo, const py::object& texto,
                       const py::object& caracteres, const py::object& guardarvalor, const py::object& ok,
                       const py::object& obj) {
             KeyboardScreen::Options o;
             o.title = titulo.is_none() ? defaultTitle() : textArgument(titulo, "titulo");
             o.text = textArgument(texto, "texto");
             o.characters = optionalText(caracteres, "caracteres");
             o.saveText = py::bool_(guardarvalor);
             o.startOnReturn = py::bool_(ok);
             o.caller = e2::python::ref(obj);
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
