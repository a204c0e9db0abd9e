#pragma once
// Publishing C++ modules to the embedded interpreter at dotted import paths. Only bindings
// files include this header (it brings pybind11 in).
#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <vector>

namespace e2::python {

namespace py = pybind11;

using ModuleInit = std::function<void(py::module_&)>;

// Publishes a module at a dotted path ("Components.config"). It is created when first imported,
// by running init on a fresh module; parent packages are created as needed. Every published
// module is also a package whose __path__ is its folder under the box root's Python folder, so
// Python files below it still import. Several areas may contribute to one module (the `enigma`
// module gathers many): their inits run in the order they were registered, once per
// interpreter: a module dropped from sys.modules and imported again is the same object, so
// register everything for a module before it is first imported.
//
// A module whose init only defines functions and Python-made classes and sets up state of its
// own (a plug-in's module body) may ask for Load::EveryImport: an import after a drop makes a
// new module and runs its inits again, as a fresh process would. Its init must then register
// no C++ class (pybind11 binds a C++ type once per interpreter).
enum class Load { Once, EveryImport };
void registerModule(const std::string& dotted, ModuleInit init, Load load = Load::Once);

// Runs fn on the module `dotted` of another party (the standard library's gettext, say) when it
// is first imported, right after its body ran; at once when it is already imported. A later
// call with the same key replaces the earlier one if that has not run yet. This lets the host
// set up a module it does not need itself without importing it at start.
void afterImport(const std::string& dotted, const std::string& key, ModuleInit fn);

// Dotted paths of every published module (sorted).
std::vector<std::string> registeredModules();
// Whether `dotted` is one of them (the host's finder makes it whenever it is imported).
bool isRegisteredModule(const std::string& dotted);

}  // namespace e2::python
