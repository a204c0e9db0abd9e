#pragma once
// The binding toolkit the host and the suite share. A screen, list or dialog is a C++ class bound
// with py::class_ on the host's classes; this header holds the few pieces every binding needs
// beside pybind11 itself, so that no binding keeps a private copy:
// - object/ref: between the host's owning references and pybind11 objects;
// - truthy, text: Python's truth and str() of an object, their failures raised;
// - item/optionalItem: a screen's components by name;
// - translate: texts through a module's `_`, looked up at call time;
// - bindOnce: a C++ class bound once per interpreter, for modules whose body loads afresh on
//   every import (pybind11 binds a C++ type once);
// - deriveClass: a class with Python mix-ins over a bound C++ class;
// - methodFunction: a module function that binds as a method when set on a class;
// - ignoring: a failure deliberately ignored, still logged once with its traceback;
//   passingOver: one the behaviour expects (a piece of data that may be missing), a debug line;
// - lazyGlobal: a module global made on first use; liveGlobal: one read at every use;
// - replaceableProperty: an instance's value that Python code may replace;
// - ElementCopy (etree.hpp): an xml.etree element as pugixml holds one, and its changes back.
// Include it only from .cpp files (bindings and the classes they publish), never from a header
// that ordinary code includes.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "e2/python/python.hpp"
#include "e2/python/ref.hpp"

namespace e2::python {

// The Python object of a reference (None for an empty one), and back.
py::object object(const Ref& r);
Ref ref(const py::handle& h);

// bool(h) as Python takes it (None is false). A __bool__ or __len__ that fails raises its own
// exception here (py::error_already_set), never leaving it set behind an answer.
bool truthy(const py::handle& h);
// str(h) as UTF-8 text.
std::string text(const py::handle& h);
// A number another party's object gives, as a whole number: an int or a bool that fits a long
// long, or a float's whole part (text::wholePart: finite and in range). Nothing for anything
// else, a value out of range included.
std::optional<long long> wholeNumber(const py::handle& h);

// The component `name` of a screen (item access, KeyError when it is missing).
py::object item(const py::handle& screen, std::string_view name);
// A component a skin or a subclass may leave out: None then.
py::object optionalItem(const py::handle& screen, std::string_view name);

// msgid through the `_` of the module `module` as it stands at the moment of the call, so that
// rebinding the module's `_` changes every text of the module alike.
py::str translate(const char* module, std::string_view msgid);

// The Python type of the C++ class T, binding it into `scope` with bind(scope) the first time.
// A module loaded afresh on each import binds its C++ classes through this.
template <typename T, typename Bind>
py::object bindOnce(py::module_& scope, Bind&& bind) {
  if (py::detail::get_type_info(typeid(T)) == nullptr) bind(scope);
  return py::type::of<T>();
}

// The global `name` of the module m, made by make() when first read from outside (through the
// module's __getattr__) and kept from then on: a standard-library module that a plug-in module
// offers as a global but seldom uses (gettext, xml.etree) then costs nothing at start. Code run
// in the module's own namespace does not see it before that first read.
void lazyGlobal(py::module_& m, const std::string& name, std::function<py::object()> make);
// The global `name` of the module m, read by read() at every use from outside (through the
// module's __getattr__) and never kept: a module value that stands for C++ state that may change.
void liveGlobal(py::module_& m, const std::string& name, std::function<py::object()> read);
// Makes the lazy globals of m whose names `code` mentions, before the code runs in (a copy of)
// the module's namespace.
void makeLazyGlobalsFor(py::module_& m, std::string_view code);
// Sets a variable of the process's environment, and os.environ with it whether or not os was
// imported yet (os copies the interpreter's environment when it is first imported).
void setEnvironment(const std::string& name, const std::string& value);

// A new class `name` of the module `module` with the given bases (bound C++ classes first,
// Python mix-ins after) and members, as a class statement would make it.
py::object deriveClass(const char* module, const char* name, const py::tuple& bases,
                       const py::dict& members = py::dict());

// impl as a function that binds the instance when it is placed on a class, as a Python function
// does (a cpp_function alone does not): for methods that other code installs on a class of its
// own. Name it (py::name) and give its parameters their Python names (py::arg).
py::object methodFunction(const py::cpp_function& impl);

// A property `name` of a bound class whose value Python code (a subclass, a plug-in) may set on
// an instance, kept in its __dict__ as "_<name>" (where constructors may set it too); until then
// it is what `fallback(self)` gives.
template <typename Cls, typename Fallback>
void replaceableProperty(Cls& cls, const char* name, Fallback fallback) {
  const std::string key = std::string("_") + name;
  cls.def_property(
      name,
      [key, fallback](py::object self) -> py::object {
        py::dict d = self.attr("__dict__");
        if (d.contains(key)) return d[key.c_str()];
        return fallback(self);
      },
      [key](py::object self, py::object v) { self.attr("__dict__")[key.c_str()] = v; });
}

// Runs fn; a failure is deliberately ignored, but logged once with its traceback, naming what
// was tried.
template <typename Fn>
void ignoring(std::string_view what, Fn&& fn) {
  callLogged(what, std::forward<Fn>(fn));
}

// Runs fn; a failure the behaviour expects and passes over without a message (a field left as it
// was when its piece of data is missing) is kept as a debug line with its traceback.
template <typename Fn>
void passingOver(std::string_view what, Fn&& fn) {
  callLogged(log::Level::Debug, what, std::forward<Fn>(fn));
}

}  // namespace e2::python
