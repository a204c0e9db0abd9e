// Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster.pickbox: the choice box class `pickbox`,
// bound once per interpreter, and its class-level skin, whose title each load of the module
// translates through the host's `_`.
#include <optional>
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/pickbox.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::pickbox {

namespace {

namespace py = pybind11;

void bindClass(py::module_& scope) {
  // pybind11 refuses to define a class whose C++ base is not registered yet, so the module of the
  // base screen is imported before class_ names e2::Screen.
  py::module_::import("Screens.Screen");
  using C = PickBox;
  // dynamic_attr gives each instance a dictionary, so Python code can set attributes on a box
  // beyond posx and posy.
  py::class_<C, e2::Screen>(scope, "pickbox", py::dynamic_attr())
      .def(py::init([](e2::Session& session, const py::object& lista, std::optional<std::string> titulo,
                       std::optional<int> posx, std::optional<int> posy) {
             return new C(session, e2::python::ref(lista), std::move(titulo), posx, posy);
           }),
           py::arg("session"), py::arg("lista"), py::arg("titulo") = py::none(), py::arg("posx") = py::none(),
           py::arg("posy") = py::none())
      .def_readwrite("posx", &C::posx)
      .def_readwrite("posy", &C::posy)
      .def("key_ok", &C::keyOk)
      .def("exit", &C::exit)
      .def("kup", &C::up)
      .def("kdown", &C::down)
      .def("actualiza", &C::place)
      .def("nada", [](const C&) {});
}

void load(py::module_& m) {
  // load runs again at a later import, and pybind11 throws if one C++ type is registered twice;
  // bindOnce therefore hands back the class, while the skin and the module attribute below are set
  // on each run.
  py::object cls = e2::python::bindOnce<PickBox>(m, bindClass);
  cls.attr("skin") = skinText(e2::i18n::gettext(kSkinTitle));
  m.attr("pickbox") = cls;
}

}  // namespace

void registerModule() {
  static bool done = false;
  if (done) return;
  done = true;
  // EveryImport is what lets the skin's title follow a change of language.
  e2::python::registerModule(kModuleName, load, e2::python::Load::EveryImport);
}

}  // namespace kelvo::pickbox
