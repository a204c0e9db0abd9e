// The home menu's rows and its pop-up submenu as names of the plug-in module: the row builders
// and their list widgets, the window-animation helpers, boundFunction2, the pop-up window
// kvoSubMenu and the hide hook alOcultar. The classes are the C++ of menurows.hpp, bound once
// per interpreter and published in every load of the module.
#include <optional>
#include <string>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/modulestate.hpp"

#include "Plugins/Extensions/kelvoMenu/plugin/menurows.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::plugin {

namespace {

using e2::python::object;
using e2::python::ref;
using e2::python::text;
using e2::python::truthy;

// None becomes nullopt, while an empty string stays a present value, so callees can tell "not
// given" from "given but empty".
std::optional<std::string> optionalText(const py::object& o) {
  return o.is_none() ? std::nullopt : std::optional<std::string>(text(o));
}

template <typename List>
void bindList(py::module_& scope, const char* name) {
  // The import comes first because pybind11 throws when a class names a base, here e2::MenuList,
  // that is not yet registered.
  py::module_::import("Components.MenuList");
  py::class_<List, e2::MenuList, std::shared_ptr<List>>(scope, name, py::dynamic_attr())
      .def(py::init([](py::object list, py::object wrap) {
             // The flag is taken by Python truth, so 1 or None from a script work as well as True
             // and False.
             auto l = std::make_shared<List>(truthy(wrap));
             l->setList(ref(list));
             return l;
           }),
           py::arg("list"), py::arg("enableWrapAround") = false);
}

// The Spanish attribute names map straight onto the fields of SubMenu. Setting one from a script
// only stores the value; the assignment itself lays out and redraws nothing.
void bindSubMenu(py::module_& scope) {
  py::module_::import("Screens.Screen");
  using S = SubMenu;
  py::class_<S, e2::Screen>(scope, "kvoSubMenu", py::dynamic_attr())
      .def(py::init([](e2::Session& session, py::object rows, py::object x, py::object titulo,
                       py::object activar) {
             // The numbers are converted as Python's int() does it: 3.9 and "3" both give 3, while
             // None raises. pybind11 takes ownership of the new window.
             return new S(session, py::int_(rows).cast<long long>(), py::int_(x).cast<long long>(),
                          text(titulo), truthy(activar), moduleAnimationState());
           }),
           py::arg("session"), py::arg("filas") = 3, py::arg("posicionx") = 600, py::arg("titulo") = "Submenu",
           py::arg("activar") = true)
      .def_readwrite("filas", &S::rows)
      .def_readwrite("posicionx", &S::x)
      .def_readwrite("titulo", &S::title)
      .def_readwrite("activar", &S::listActive)
      .def_readwrite("posiciony", &S::skinY)
      .def_readwrite("origpos", &S::anchor)
      .def_readwrite("altotitulo", &S::titleBand)
      .def_readwrite("alto", &S::height)
      .def_property(
          "TimerAnima", [](S& s) { return object(s.animationTimer.pythonObject()); },
          [](S& s, py::object timer) { s.animationTimer.assign(ref(timer)); })
      .def("buildListSub", &S::layOut)
      .def("anima", &S::stopAnimation)
      .def("updatescr", &S::drawScrollbar)
      .def("alCerrar", [](S&) { setWindowAnimation(moduleAnimationState(), "0"); });
}

// Arguments after fnc are collected in a tuple and kept with it. The call itself takes no
// arguments and gives None, whatever the kept function returns.
void bindBoundCall(py::module_& scope) {
  py::class_<BoundCall>(scope, "boundFunction2", py::dynamic_attr())
      .def(py::init([](py::object fnc, py::args args) { return BoundCall{ref(fnc), ref(args)}; }), py::arg("fnc"))
      .def_property(
          "fnc", [](BoundCall& b) { return object(b.fnc); }, [](BoundCall& b, py::object v) { b.fnc = ref(v); })
      .def_property(
          "args", [](BoundCall& b) { return object(b.args); }, [](BoundCall& b, py::object v) { b.args = ref(v); })
      .def("__call__", [](BoundCall& b) { b(); });
}

// What estableceAnim is given: nothing, or a value whose text is the animation's number.
std::optional<std::string> animationValue(const py::object& cual) { return optionalText(cual); }

}  // namespace

// Both closures capture nothing and ask moduleState() at each use, so a window that keeps them
// sees the present memory, not that of the moment it opened. The reader returns a copy: a change
// lasts only once it is handed to the writer.
AnimationState moduleAnimationState() {
  return {[] { return moduleState().animation; }, [](AnimationMemory memory) { moduleState().animation = memory; }};
}

// Functions are made anew for each module object, but classes go through bindOnce, since pybind11
// refuses to register the same C++ type twice.
void defineMenuRows(py::module_& m) {
  m.attr("boundFunction2") = e2::python::bindOnce<BoundCall>(m, bindBoundCall);
  m.def(
      "estableceAnim",
      [](py::object cual) { return setWindowAnimation(moduleAnimationState(), animationValue(cual)); },
      py::arg("cual") = py::none());
  m.def("hayanimaciones", [] { return windowAnimationsOn(moduleAnimationState()); });
  m.attr("IniciaSelList") = e2::python::bindOnce<WideList>(m, [](py::module_& s) { bindList<WideList>(s, "IniciaSelList"); });
  m.def(
      "IniciaSelListEntry",
      [](py::object serviceName, py::object eventName, long long number) {
        // serviceName serves twice: the object itself goes into the tuple as the row's value, and
        // its text is what the row shows.
        return object(e2::rowTuple(ref(serviceName), wideRow(text(serviceName), text(eventName), number)));
      },
      py::arg("serviceName"), py::arg("eventName"), py::arg("numero") = 0);
  m.def(
      "devColor",
      [](py::object text) -> py::object {
        // The parameter hides the text() helper inside this lambda, so the conversion goes through
        // optionalText.
        const auto colour = skinColour(optionalText(text));
        // The test is on the optional, not the number, so a colour of 0 comes back as 0 and not as
        // None.
        return colour ? py::object(py::int_(*colour)) : py::object(py::none());
      },
      py::arg("ercolor"));
  m.attr("IniciaSelListSub") =
      e2::python::bindOnce<SubmenuList>(m, [](py::module_& s) { bindList<SubmenuList>(s, "IniciaSelListSub"); });
  m.def(
      "IniciaSelListEntrySub",
      [](py::object title, py::object info, py::object value, py::object number, int iconWidth, int iconHeight,
         py::object colorInfo) {
        // Kept in a named local because the string_view passed to submenuRow points into it.
        const auto colour = optionalText(colorInfo);
        const e2::MultiContentRow row = submenuRow(text(title), text(info), text(number), iconWidth, iconHeight,
                                                   colour ? std::optional<std::string_view>(*colour) : std::nullopt);
        // Unlike IniciaSelListEntry, the value is a separate argument, so it need not match the
        // title shown.
        return object(e2::rowTuple(ref(value), row));
      },
      py::arg("texto"), py::arg("infotexto") = "", py::arg("ervalor") = 0, py::arg("numero") = 0, py::arg("ic1") = 25,
      py::arg("ic2") = 25, py::arg("colorInfo") = py::none());
  m.attr("kvoSubMenu") = e2::python::bindOnce<SubMenu>(m, bindSubMenu);
  // The hide hook of the home menu as a module function that binds as a method where it is set.
  m.attr("alOcultar") = e2::python::methodFunction(
      py::cpp_function([](const py::object&) { setWindowAnimation(moduleAnimationState(), std::nullopt); },
                       py::name("alOcultar"), py::scope(m), py::arg("self") = py::none()));
}

}  // namespace kelvo::plugin
