#include "e2/python/toolkit.hpp"

#include <cstdlib>
#include <map>
#include <string>

namespace e2::python {

py::object object(const Ref& r) { return r ? py::reinterpret_borrow<py::object>(r.get()) : py::none(); }

Ref ref(const py::handle& h) { return Ref::borrow(h.ptr()); }

py::object item(const py::handle& screen, std::string_view name) { return screen[py::str(name.data(), name.size())]; }

py::object optionalItem(const py::handle& screen, std::string_view name) {
  const py::str key(name.data(), name.size());
  if (!screen.attr("__contains__")(key).cast<bool>()) return py::none();
  return screen[key];
}

py::str translate(const char* module, std::string_view msgid) {
  py::module_ m = py::module_::import(module);
  return m.attr("_")(py::str(msgid.data(), msgid.size()));
}

py::object deriveClass(const char* module, const char* name, const py::tuple& bases, const py::dict& members) {
  py::dict ns;
  for (auto member : members) ns[member.first] = member.second;
  ns["__module__"] = module;
  ns["__qualname__"] = name;
  return py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))(name, bases, ns);
}

py::object methodFunction(const char* module, const char* name, const char* signature, const char* call,
                          py::cpp_function impl) {
  py::dict names;
  names["_impl"] = std::move(impl);
  return definePython(module, "def " + std::string(name) + signature + ":\n    return _impl" + call + "\n", names)[name];
}

namespace {

// The lazy globals of each module, by module name (a module loaded afresh on each import keeps
// its name, so its table holds across loads).
std::map<std::string, std::map<std::string, std::function<py::object()>>>& lazyGlobals() {
  static std::map<std::string, std::map<std::string, std::function<py::object()>>> table;
  return table;
}

}  // namespace

void lazyGlobal(py::module_& m, const std::string& name, std::function<py::object()> make) {
  const std::string module = py::str(m.attr("__name__"));
  auto& table = lazyGlobals()[module];
  table[name] = std::move(make);
  if (py::hasattr(m, "__getattr__")) return;
  // The function holds the module's name, not the module: no cycle keeps a dropped module alive.
  m.attr("__getattr__") = py::cpp_function(
      [module](const std::string& attribute) -> py::object {
        auto& globals = lazyGlobals()[module];
        auto it = globals.find(attribute);
        if (it == globals.end()) {
          throw py::attribute_error("module '" + module + "' has no attribute '" + attribute + "'");
        }
        py::object value = it->second();
        py::module_::import("sys").attr("modules")[py::str(module)].attr(attribute.c_str()) = value;
        return value;
      },
      py::name("__getattr__"), py::arg("name"));
}

void makeLazyGlobalsFor(py::module_& m, std::string_view code) {
  const std::string module = py::str(m.attr("__name__"));
  auto& table = lazyGlobals()[module];
  py::dict globals = m.attr("__dict__");
  for (const auto& [name, make] : table) {
    if (code.find(name) == std::string_view::npos || globals.contains(name)) continue;
    m.attr("__getattr__")(name);  // made and kept in the module
  }
}

void setEnvironment(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
  py::dict modules = py::module_::import("sys").attr("modules");
  if (modules.contains("os")) {
    modules["os"].attr("environ")[py::str(name)] = value;
  } else {
    py::module_::import("posix").attr("environ")[py::bytes(name)] = py::bytes(value);
  }
}

}  // namespace e2::python
