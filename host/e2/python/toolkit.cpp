#include "e2/python/toolkit.hpp"

#include <cstdlib>
#include <map>
#include <string>

#include "e2/text/number.hpp"

namespace e2::python {

py::object object(const Ref& r) { return r ? py::reinterpret_borrow<py::object>(r.get()) : py::none(); }

Ref ref(const py::handle& h) { return Ref::borrow(h.ptr()); }

std::string text(const py::handle& h) { return py::str(h).cast<std::string>(); }

std::optional<long long> wholeNumber(const py::handle& h) {
  if (PyLong_Check(h.ptr())) {  // bool too
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(h.ptr(), &overflow);
    if (overflow != 0) return std::nullopt;
    if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
    return n;
  }
  if (PyFloat_Check(h.ptr())) return text::wholePart(PyFloat_AS_DOUBLE(h.ptr()));
  return std::nullopt;
}

bool truthy(const py::handle& h) {
  const int answer = PyObject_IsTrue(h.ptr());
  if (answer < 0) throw py::error_already_set();
  return answer == 1;
}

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

py::object methodFunction(const py::cpp_function& impl) {
  PyObject* method = PyInstanceMethod_New(impl.ptr());
  if (!method) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(method);
}

namespace {

// The lazy and live globals of each module, by module name (a module loaded afresh on each
// import keeps its name, so its table holds across loads).
struct Global {
  std::function<py::object()> make;
  bool live = false;  // read anew at each use, never kept in the module
};
std::map<std::string, std::map<std::string, Global>>& lazyGlobals() {
  static std::map<std::string, std::map<std::string, Global>> table;
  return table;
}

// The module's __getattr__: makes a lazy global on its first use and keeps it in the module (a
// live one is made at every use and not kept). A
// plain C function, not a pybind11 one: the attributes a module lacks are asked for all the time
// (hasattr, pybind11's own checks while a module is being bound), and an AttributeError should
// not cost a C++ exception each time. Its self is the module's name, not the module: no cycle
// keeps a dropped module alive.
PyObject* moduleGetattr(PyObject* moduleName, PyObject* attribute) {
  if (!PyUnicode_Check(attribute)) {
    PyErr_SetString(PyExc_TypeError, "attribute name must be a string");
    return nullptr;
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(attribute, &size);
  if (!text) return nullptr;
  const std::string module = PyUnicode_AsUTF8(moduleName);
  auto& globals = lazyGlobals()[module];
  auto it = globals.find(std::string(text, static_cast<std::size_t>(size)));
  if (it == globals.end()) {
    PyErr_Format(PyExc_AttributeError, "module '%U' has no attribute '%U'", moduleName, attribute);
    return nullptr;
  }
  try {
    py::object value = it->second.make();
    if (!it->second.live) py::module_::import("sys").attr("modules")[moduleName].attr(attribute) = value;
    return value.release().ptr();
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (const py::builtin_exception& e) {
    e.set_error();  // its own Python exception (TypeError, ValueError, ...)
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  }
  return nullptr;
}

PyMethodDef moduleGetattrDef{"__getattr__", &moduleGetattr, METH_O, nullptr};

}  // namespace

namespace {

void addGlobal(py::module_& m, const std::string& name, Global global) {
  py::str module = m.attr("__name__");
  auto& table = lazyGlobals()[module.cast<std::string>()];
  table[name] = std::move(global);
  if (py::hasattr(m, "__getattr__")) return;
  PyObject* getattr = PyCFunction_New(&moduleGetattrDef, module.ptr());
  if (!getattr) throw py::error_already_set();
  m.attr("__getattr__") = py::reinterpret_steal<py::object>(getattr);
}

}  // namespace

void lazyGlobal(py::module_& m, const std::string& name, std::function<py::object()> make) {
  addGlobal(m, name, {std::move(make), false});
}

void liveGlobal(py::module_& m, const std::string& name, std::function<py::object()> read) {
  addGlobal(m, name, {std::move(read), true});
}

void makeLazyGlobalsFor(py::module_& m, std::string_view code) {
  const std::string module = py::str(m.attr("__name__"));
  auto& table = lazyGlobals()[module];
  py::dict globals = m.attr("__dict__");
  for (const auto& [name, global] : table) {
    if (global.live || code.find(name) == std::string_view::npos || globals.contains(name)) continue;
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
