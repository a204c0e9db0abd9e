// Services as Python sees them: enigma.eServiceReference and ServiceReference.ServiceReference
// (enigma.eServiceEvent: event_bindings.cpp); the service database's modules are registered from here.
#include "e2/python/python.hpp"
#include "e2/service/bindings.hpp"
#include "e2/service/reference.hpp"
#include "e2/service/database.hpp"
#include "e2/service/servicelist.hpp"

namespace e2::python {
namespace {

void bindReference(py::module_& m) {
  using R = eServiceReference;
  // dynamic_attr gives each instance a __dict__, so Python code can hang attributes of its own on
  // a reference; without it such an assignment raises AttributeError.
  auto cls = py::class_<R>(m, "eServiceReference", py::dynamic_attr());
  // The constructors are overloads told apart by their arguments: nothing, a text, type with flags
  // and an optional path, or another reference to copy. __eq__ and __ne__ take any object and test
  // its class first, so comparing with None or a string gives False and True instead of a
  // TypeError; __lt__ takes only another reference.
  cls.def(py::init<>())
      .def(py::init([](const std::string& text) { return R(text); }), py::arg("text"))
      .def(py::init([](int type, int flags, std::string path) { return R(type, flags, std::move(path)); }),
           py::arg("type"), py::arg("flags"), py::arg("path") = "")
      .def(py::init<const R&>(), py::arg("ref"))
      .def_readwrite("type", &R::type)
      .def_readwrite("flags", &R::flags)
      .def("valid", &R::valid)
      .def("toString", &R::toString)
      .def("toCompareString", &R::toCompareString)
      .def("getPath", &R::getPath)
      .def("setPath", &R::setPath)
      .def("getName", &R::getName)
      .def("setName", &R::setName)
      .def("getData", &R::getData)
      .def("setData", &R::setData)
      .def("getUnsignedData", &R::getUnsignedData)
      .def("setUnsignedData", &R::setData)
      .def("__eq__", [](const R& a, py::object b) { return py::isinstance<R>(b) && a == b.cast<const R&>(); })
      .def("__ne__", [](const R& a, py::object b) { return !py::isinstance<R>(b) || !(a == b.cast<const R&>()); })
      .def("__lt__", [](const R& a, const R& b) { return a < b; })
      .def("__hash__", [](const R& r) { return r.hash(); })
      .def("__repr__", [](const R& r) { return "<eServiceReference " + r.toString() + ">"; });
  for (auto [name, value] :
       {std::pair{"idInvalid", int(R::idInvalid)}, {"idStructure", R::idStructure}, {"idDVB", R::idDVB},
        {"idFile", R::idFile}, {"idUser", R::idUser}, {"idServiceMP3", R::idServiceMP3},
        {"isDirectory", R::isDirectory}, {"mustDescent", R::mustDescent}, {"canDescent", R::canDescent},
        {"flagDirectory", R::flagDirectory}, {"shouldSort", R::shouldSort}, {"hasSortKey", R::hasSortKey},
        {"sort1", R::sort1}, {"isMarker", R::isMarker}, {"isGroup", R::isGroup},
        {"isNumberedMarker", R::isNumberedMarker}, {"isInvisible", R::isInvisible}}) {
    // Set on the class, not the module, so scripts read them as eServiceReference.isDirectory, and
    // from an instance as well.
    cls.attr(name) = value;
  }
}

// ServiceReference.ServiceReference: a reference with its name from the service database.
void bindServiceReference(py::module_& m) {
  // The class below casts to and from eServiceReference, which pybind11 can do only once that
  // class is registered; importing enigma first sees to it, whichever module a script starts with.
  py::module_::import("enigma");
  py::class_<ServiceRef>(m, "ServiceReference", py::dynamic_attr())
      .def(py::init([](py::object ref, int reftype, int flags, std::string path) {
             // A reftype other than idInvalid wins: the reference is built from reftype, flags and
             // path, and ref is not looked at, though it has no default and must be passed.
             if (reftype != eServiceReference::idInvalid) {
               return ServiceRef{eServiceReference(reftype, flags, std::move(path))};
             }
             if (py::isinstance<eServiceReference>(ref)) return ServiceRef{ref.cast<eServiceReference>()};
             // Copies just the reference held by the other object; attributes a script added to
             // that object stay behind.
             if (py::isinstance<ServiceRef>(ref)) return ServiceRef{ref.cast<const ServiceRef&>().ref};
             if (py::isinstance<py::str>(ref)) return ServiceRef{eServiceReference(ref.cast<std::string>())};
             // Whatever matched none of the three kinds, None included, reaches Python as a
             // TypeError.
             throw py::type_error("ServiceReference takes an eServiceReference or its text");
           }),
           py::arg("ref"), py::arg("reftype") = int(eServiceReference::idInvalid), py::arg("flags") = 0,
           py::arg("path") = "")
      .def_readwrite("ref", &ServiceRef::ref)
      .def("getServiceName", [](const ServiceRef& s) { return ServiceDatabase::instance().name(s.ref); })
      .def("info",
           [](const ServiceRef& s) -> py::object {
             // An invalid reference gives None in place of an object, so callers have to test the
             // result before using it; list below does the same.
             if (!s.ref.valid()) return py::none();
             return py::cast(StaticServiceInformation(s.ref));
           })
      .def("list",
           [](const ServiceRef& s) -> py::object {
             if (!s.ref.valid()) return py::none();
             return py::cast(ServiceList(s.ref));
           })
      .def("toString", [](const ServiceRef& s) { return s.ref.toString(); })
      .def("toCompareString", [](const ServiceRef& s) { return s.ref.toCompareString(); })
      .def("__str__", [](const ServiceRef& s) { return s.ref.toString(); })
      .def("__repr__", [](const ServiceRef& s) { return "<ServiceReference " + s.ref.toString() + ">"; })
      .def("getType", [](const ServiceRef& s) { return s.ref.type; })
      .def("getPath", [](const ServiceRef& s) { return s.ref.getPath(); })
      // What a record timer can take: a valid service or group that is neither a folder nor a marker.
      .def("isRecordable", [](const ServiceRef& s) {
        const auto& r = s.ref;
        // Folders and markers are turned away before the group bit is looked at, so a group that
        // also carries the directory bit is not recordable.
        if (!r.valid() || (r.flags & (eServiceReference::isDirectory | eServiceReference::isMarker))) return false;
        // Without the group bit the type alone decides: idDVB passes, while a stream under another
        // type does not.
        return (r.flags & eServiceReference::isGroup) != 0 || r.type == eServiceReference::idDVB;
      });
}

}  // namespace

void registerServiceModules() {
  registerModule("enigma", bindReference);
  registerServiceCenterModules();
  registerModule("ServiceReference", bindServiceReference);
  registerNimModules();
}

}  // namespace e2::python
