// The plug-in module's shared state (modulestate.hpp) and the module attributes over it: each
// load of the module gets a fresh state, held by the module itself, and a module class whose
// properties read and rebind it.
#include <memory>
#include <string_view>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/modulestate.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::plugin {

namespace {

constexpr const char* kStateKey = "__state__";

ModuleState& stateOf(const py::handle& module) {
  py::dict globals = module.attr("__dict__");
  if (!globals.contains(kStateKey)) throw py::attribute_error("the plug-in module has no state (not loaded by its own load)");
  return *static_cast<ModuleState*>(py::reinterpret_borrow<py::capsule>(globals[kStateKey]).get_pointer());
}

// setAnim_cur as the module's code knows it: None (not asked yet), True (used), 0 (missing).
py::object animationObject(AnimationMemory memory) {
  switch (memory) {
    case AnimationMemory::Used:
      return py::bool_(true);
    case AnimationMemory::Gone:
      return py::int_(0);
    case AnimationMemory::Unknown:
      break;
  }
  return py::none();
}

AnimationMemory animationMemory(const py::handle& value) {
  if (value.is_none()) return AnimationMemory::Unknown;
  if (!py::isinstance<py::bool_>(value) && py::int_(0).equal(value)) return AnimationMemory::Gone;
  return AnimationMemory::Used;
}

// The names the state is published under, with how Python reads and rebinds it.
struct PublishedState {
  const char* name;
  py::object (*read)(const py::handle& module);
  void (*write)(const py::handle& module, const py::handle& value);
};

constexpr PublishedState kPublishedState[] = {
    {"cambiadalista", [](const py::handle& m) -> py::object { return py::bool_(stateOf(m).listChanged); },
     [](const py::handle& m, const py::handle& v) { stateOf(m).listChanged = e2::python::truthy(v); }},
    {"setAnim_cur", [](const py::handle& m) { return animationObject(stateOf(m).animation); },
     [](const py::handle& m, const py::handle& v) { stateOf(m).animation = animationMemory(v); }},
    {"newrunVyxActions",
     [](const py::handle& m) -> py::object {
       const auto& runner = stateOf(m).actionRunner;
       if (runner) return e2::python::object(runner);
       // Else the module's own runner, once it is defined.
       PyObject* own = PyDict_GetItemString(PyModule_GetDict(m.ptr()), "newrunVyxActions");
       if (!own) throw py::attribute_error("newrunVyxActions");
       return py::reinterpret_borrow<py::object>(own);
     },
     [](const py::handle& m, const py::handle& v) { stateOf(m).actionRunner = e2::python::ref(v); }},
    {"editaLista", [](const py::handle&) { return editorClass(); },
     [](const py::handle& m, const py::handle& v) { stateOf(m).editorClass = e2::python::ref(v); }},
    {"configurakvomenu", [](const py::handle&) { return e2::python::object(settingsScreenClass()); },
     [](const py::handle& m, const py::handle& v) { stateOf(m).settingsClass = e2::python::ref(v); }},
    {"TimerTempMN", [](const py::handle& m) { return e2::python::object(stateOf(m).homeMenuDelay.pythonObject()); },
     [](const py::handle& m, const py::handle& v) { stateOf(m).homeMenuDelay.assign(e2::python::ref(v)); }},
};

}  // namespace

ModuleState& moduleState() { return stateOf(pluginModule()); }
ModuleState& moduleState(const py::module_& m) { return stateOf(m); }

void defineModuleState(py::module_& m) {
  auto* state = new ModuleState();
  m.attr(kStateKey) = py::capsule(state, [](void* p) { delete static_cast<ModuleState*>(p); });
  py::dict members;
  for (const auto& published : kPublishedState) {
    members[published.name] = py::module_::import("builtins").attr("property")(py::cpp_function(published.read),
                                                                               py::cpp_function(published.write));
  }
  // The module's own type is ModuleType; its class becomes one with the properties.
  m.attr("__class__") = e2::python::deriveClass(kModuleName, "PluginModule", py::make_tuple(py::type::of(m)), members);
}

void publishStateFor(py::dict& ns, std::string_view code) {
  py::module_ m = pluginModule();
  for (const auto& published : kPublishedState) {
    if (code.find(published.name) != std::string_view::npos) ns[published.name] = published.read(m);
  }
}

}  // namespace kelvo::plugin
