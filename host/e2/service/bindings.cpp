// Services as Python sees them: enigma.eServiceReference, enigma.eServiceEvent and
// ServiceReference.ServiceReference; the service database's modules are registered from here.
#include "e2/python/python.hpp"
#include "e2/service/bindings.hpp"
#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"
#include "e2/service/database.hpp"
#include "e2/service/servicelist.hpp"

namespace e2::python {
namespace {

void bindReference(py::module_& m) {
  using R = eServiceReference;
  auto cls = py::class_<R>(m, "eServiceReference", py::dynamic_attr());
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
    cls.attr(name) = value;
  }
}

// The first parental rating of an event, as getParentalData() gives it.
struct ParentalData {
  EpgEvent::Rating rating;
};

void bindEvent(py::module_& m) {
  py::class_<ParentalData>(m, "eParentalData")
      .def("getRating", [](const ParentalData& p) { return p.rating.rating; })
      .def("getCountryCode", [](const ParentalData& p) { return p.rating.country; });
  py::class_<EpgEvent>(m, "eServiceEvent", py::dynamic_attr())
      .def(py::init([](int eventId, long long begin, int duration, std::string name, std::string shortDescription,
                       std::string extendedDescription, py::object parental) {
             EpgEvent e;
             e.id = eventId;
             e.begin = static_cast<std::time_t>(begin);
             e.duration = duration;
             e.name = std::move(name);
             e.shortDescription = std::move(shortDescription);
             e.extendedDescription = std::move(extendedDescription);
             if (!parental.is_none()) {
               for (auto r : parental) {
                 e.parentalRatings.push_back({py::str(r[py::int_(0)]), r[py::int_(1)].cast<int>()});
               }
             }
             return e;
           }),
           py::kw_only(), py::arg("eventId") = 0, py::arg("begin") = 0, py::arg("duration") = 0,
           py::arg("name") = "", py::arg("shortDescription") = "", py::arg("extendedDescription") = "",
           py::arg("parentalRatings") = py::none())
      .def("getEventId", [](const EpgEvent& e) { return e.id; })
      .def("getBeginTime", [](const EpgEvent& e) { return static_cast<long long>(e.begin); })
      .def("getDuration", [](const EpgEvent& e) { return e.duration; })
      .def("getEventName", [](const EpgEvent& e) { return e.name; })
      .def("getShortDescription", [](const EpgEvent& e) { return e.shortDescription; })
      .def("getExtendedDescription", [](const EpgEvent& e) { return e.extendedDescription; })
      .def("getBeginTimeString", &EpgEvent::beginTimeString)
      .def("getParentalData",
           [](const EpgEvent& e) -> py::object {
             if (e.parentalRatings.empty()) return py::none();
             return py::cast(ParentalData{e.parentalRatings.front()});
           })
      .def("__repr__", [](const EpgEvent& e) { return "<eServiceEvent " + std::to_string(e.id) + " " + e.name + ">"; });
}

// ServiceReference.ServiceReference: a reference with its name from the service database.
struct ServiceRef {
  eServiceReference ref;
};

void bindServiceReference(py::module_& m) {
  py::module_::import("enigma");
  py::class_<ServiceRef>(m, "ServiceReference", py::dynamic_attr())
      .def(py::init([](py::object ref, int reftype, int flags, std::string path) {
             if (reftype != eServiceReference::idInvalid) {
               return ServiceRef{eServiceReference(reftype, flags, std::move(path))};
             }
             if (py::isinstance<eServiceReference>(ref)) return ServiceRef{ref.cast<eServiceReference>()};
             if (py::isinstance<ServiceRef>(ref)) return ServiceRef{ref.cast<const ServiceRef&>().ref};
             if (py::isinstance<py::str>(ref)) return ServiceRef{eServiceReference(ref.cast<std::string>())};
             throw py::type_error("ServiceReference takes an eServiceReference or its text");
           }),
           py::arg("ref"), py::arg("reftype") = int(eServiceReference::idInvalid), py::arg("flags") = 0,
           py::arg("path") = "")
      .def_readwrite("ref", &ServiceRef::ref)
      .def("getServiceName", [](const ServiceRef& s) { return ServiceDatabase::instance().name(s.ref); })
      .def("info",
           [](const ServiceRef& s) -> py::object {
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
        if (!r.valid() || (r.flags & (eServiceReference::isDirectory | eServiceReference::isMarker))) return false;
        return (r.flags & eServiceReference::isGroup) != 0 || r.type == eServiceReference::idDVB;
      });
}

}  // namespace

void registerServiceModules() {
  registerModule("enigma", bindReference);
  registerModule("enigma", bindEvent);
  registerServiceCenterModules();
  registerModule("ServiceReference", bindServiceReference);
  registerNimModules();
}

}  // namespace e2::python
