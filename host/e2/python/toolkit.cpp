#include "e2/python/toolkit.hpp"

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

}  // namespace e2::python
