// The sources of the playing service as Python sees them: Components.Sources.{CurrentService,
// EventInfo, Clock, FrontendStatus, FrontendInfo, RecordState, TunerInfo}, and the service and
// event of a screen's own (Components.Sources.ServiceEvent, service_event_source.py).
#include "e2/base/clock.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/playable.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/frozen.hpp"  // generated: this area's .py files, compiled
#include "e2/render/servicesources.hpp"

namespace e2::python {
namespace {

using namespace e2::render;

// Python's None becomes an empty Ref, which is what the sources test for when they choose between
// front end, service and navcore.
Ref optionalRef(const py::handle& h) { return h.is_none() ? Ref() : Ref::borrow(h.ptr()); }

// Keeps a reading of 0 apart from no reading: 0 stays the number 0, and only an empty optional
// becomes None.
py::object optionalInt(const std::optional<long long>& v) { return v ? py::object(py::int_(*v)) : py::object(py::none()); }

// Asks Navigation directly, so the answer does not depend on the navcore a source was constructed
// with.
py::object playingService() {
  const auto& service = Navigation::instance().currentService();
  return service ? py::cast(service) : py::none();
}

// An invalid reference, as when nothing plays, is handed out as None so Python code can test it
// simply.
py::object playingReference() {
  const auto& ref = Navigation::instance().currentlyPlayingOrGroup();
  return ref.valid() ? py::cast(ref) : py::none();
}

// The module of a source: Components.Sources.Source and enigma (the types it hands out) first.
template <typename Bind>
void sourceModule(const char* name, Bind bind) {
  // The registered function takes its own copy of bind, since it may run after sourceModule() has
  // returned. The imports must come before bind: pybind11 needs the base class Source registered
  // before a class deriving from it can be declared.
  registerModule(std::string("Components.Sources.") + name, [bind](py::module_& m) {
    py::module_::import("enigma");
    py::module_::import("Components.Sources.Source");
    bind(m);
  });
}

void bindServiceSources() {
  sourceModule("CurrentService", [](py::module_& m) {
    // The dynamic attributes let Python code and subclasses put members of their own on the
    // object. The shared_ptr holder matches the make_shared in the constructor, as it does for the
    // other sources below.
    py::class_<CurrentService, Source, std::shared_ptr<CurrentService>>(m, "CurrentService", py::dynamic_attr())
        .def(py::init([](py::object navcore) { return std::make_shared<CurrentService>(optionalRef(navcore)); }),
             py::arg("navcore") = py::none())
        .def_property_readonly("navcore", [](CurrentService& s) { return python::object(s.navcore()); })
        .def("getCurrentService", [](CurrentService&) { return playingService(); })
        .def_property_readonly("service", [](CurrentService&) { return playingService(); })
        .def("getCurrentServiceRef", [](CurrentService&) { return playingReference(); })
        .def_property_readonly("serviceref", [](CurrentService&) { return playingReference(); });
  });
  sourceModule("EventInfo", [](py::module_& m) {
    auto cls = py::class_<EventInfo, Source, std::shared_ptr<EventInfo>>(m, "EventInfo", py::dynamic_attr());
    // Looked up at each access, not stored, so a listener reacting to a change gets the event as
    // it is then. One lambda serves both getEvent() and the event property.
    auto event = [](EventInfo& e) -> py::object {
      const auto& service = Navigation::instance().currentService();
      if (!service) return py::none();
      auto ev = service->event(e.nowOrNext());
      return ev ? py::cast(*ev) : py::none();
    };
    cls.def(py::init([](py::object navcore, int nowOrNext) {
              return std::make_shared<EventInfo>(optionalRef(navcore), nowOrNext);
            }),
            py::arg("navcore"), py::arg("now_or_next"))
        .def_property_readonly("navcore", [](EventInfo& e) { return python::object(e.navcore()); })
        .def_property_readonly("now_or_next", &EventInfo::nowOrNext)
        .def("getEvent", event)
        .def_property_readonly("event", event);
    // Converted to int because the C++ enum is not registered with pybind11, and casting an
    // unregistered type to Python raises an error.
    cls.attr("NOW") = int(EventInfo::NOW);
    cls.attr("NEXT") = int(EventInfo::NEXT);
  });
  sourceModule("Clock", [](py::module_& m) {
    // poll() sends the tick's notification by hand and leaves the timer alone, so the next whole
    // second still comes on schedule.
    py::class_<render::Clock, Source, std::shared_ptr<render::Clock>>(m, "Clock", py::dynamic_attr())
        .def(py::init([] { return std::make_shared<render::Clock>(); }))
        .def("getClock", &render::Clock::time)
        .def_property_readonly("time", &render::Clock::time)
        .def("poll", [](render::Clock& c) { c.notify(CHANGED_POLL); });
  });
  sourceModule("FrontendStatus", [](py::module_& m) {
    // Reading snr and its companions returns the values stored by the last update, whereas
    // getFrontendStatus() queries the tuner again without storing anything. invalidate() empties
    // the stored values but sends no notification. A new update_interval counts from the next time
    // the timer is started.
    py::class_<FrontendStatus, Source, std::shared_ptr<FrontendStatus>>(m, "FrontendStatus", py::dynamic_attr())
        .def(py::init([](py::object service, py::object frontend, long interval) {
               // An interval of 0 or less is replaced by 1000 in the constructor.
               return std::make_shared<FrontendStatus>(optionalRef(service), optionalRef(frontend), interval);
             }),
             py::arg("service_source") = py::none(), py::arg("frontend_source") = py::none(),
             py::arg("update_interval") = 1000)
        .def_property_readonly("snr", [](FrontendStatus& s) { return optionalInt(s.snr); })
        .def_property_readonly("snr_db", [](FrontendStatus& s) { return optionalInt(s.snrDb); })
        .def_property_readonly("agc", [](FrontendStatus& s) { return optionalInt(s.agc); })
        .def_property_readonly("ber", [](FrontendStatus& s) { return optionalInt(s.ber); })
        .def_property_readonly("lock", [](FrontendStatus& s) { return optionalInt(s.lock); })
        .def_property_readonly("service_source", [](FrontendStatus& s) { return python::object(s.serviceSource); })
        .def_property_readonly("frontend_source", [](FrontendStatus& s) { return python::object(s.frontendSource); })
        .def_readwrite("update_interval", &FrontendStatus::updateInterval)
        .def("getFrontendStatus", [](FrontendStatus& s) { return python::object(s.status()); })
        .def("updateFrontendStatus", &FrontendStatus::update)
        .def("invalidate", [](FrontendStatus& s) { s.snr = s.snrDb = s.agc = s.ber = s.lock = std::nullopt; });
  });
  sourceModule("FrontendInfo", [](py::module_& m) {
    // As with FrontendStatus, the properties give stored values while getFrontendData() asks
    // afresh. The tuner type is kept as a Python object, so it is handed back without conversion.
    py::class_<FrontendInfoSource, Source, std::shared_ptr<FrontendInfoSource>>(m, "FrontendInfo", py::dynamic_attr())
        .def(py::init([](py::object service, py::object frontend, py::object navcore) {
               return std::make_shared<FrontendInfoSource>(optionalRef(service), optionalRef(frontend),
                                                     optionalRef(navcore));
             }),
             py::arg("service_source") = py::none(), py::arg("frontend_source") = py::none(),
             py::arg("navcore") = py::none())
        .def_property_readonly("slot_number", [](FrontendInfoSource& f) { return optionalInt(f.slotNumber); })
        .def_property_readonly("frontend_type", [](FrontendInfoSource& f) { return python::object(f.frontendType); })
        .def_property_readonly("tuner_mask", [](FrontendInfoSource& f) { return f.tunerMask; })
        .def("getTunerUseMask", [](FrontendInfoSource& f) { return f.tunerMask; })
        .def_property_readonly("navcore", [](FrontendInfoSource& f) { return python::object(f.navcore); })
        .def("getFrontendData", [](FrontendInfoSource& f) { return python::object(f.data()); })
        .def("updateFrontendData", &FrontendInfoSource::update)
        .def("updateTunerMask", [](FrontendInfoSource& f, int mask) {
          // Takes the caller's mask as it is and notifies even when it equals the old one. It
          // lasts until the source next counts the tuners itself, on an update, the end of a
          // service or a change of recordings.
          f.tunerMask = mask;
          f.notify(CHANGED_ALL);
        });
    // The first reading happens once the object is complete (it goes through Python).
    py::object cls = m.attr("FrontendInfo");
    // The constructor made by py::init is saved before being replaced, since the wrapper below has
    // to call it.
    py::object init = cls.attr("__init__");
    cls.attr("__init__") = py::cpp_function(
        [init](py::object self, py::args args, py::kwargs kwargs) {
          // This must come first: it creates the C++ object, and without it the cast on the next
          // line has nothing to refer to. Arguments pass through untouched, so the keyword names
          // and defaults declared above still apply.
          init(self, *args, **kwargs);
          // A notification therefore goes out during construction. A Python subclass that
          // overrides changed() must have what it uses there set up before it calls this __init__.
          self.cast<FrontendInfoSource&>().update();
        },
        py::is_method(cls));
  });
  sourceModule("RecordState", [](py::module_& m) {
    // The count serves three names and the boolean is derived from it: with two recordings
    // running, value is 2 and boolean is True; with none they are 0 and False.
    auto running = [](RecordState& r) { return r.recordsRunning(); };
    auto boolean = [](RecordState& r) { return r.recordsRunning() > 0; };
    py::class_<RecordState, Source, std::shared_ptr<RecordState>>(m, "RecordState", py::dynamic_attr())
        .def(py::init([](py::object session) { return std::make_shared<RecordState>(optionalRef(session)); }),
             py::arg("session") = py::none())
        .def_property_readonly("records_running", running)
        .def("getValue", running)
        .def_property_readonly("value", running)
        .def("getBoolean", boolean)
        .def_property_readonly("boolean", boolean);
  });
  sourceModule("TunerInfo", [](py::module_& m) {
    // Both names for the mask return the one stored at the last change, whereas getTunerAmount()
    // counts at each call.
    auto cls = py::class_<TunerInfo, Source, std::shared_ptr<TunerInfo>>(m, "TunerInfo", py::dynamic_attr());
    cls.def(py::init([] { return std::make_shared<TunerInfo>(); }))
        .def("getTunerUseMask", &TunerInfo::tunerUseMask)
        .def_property_readonly("tuner_use_mask", &TunerInfo::tunerUseMask)
        .def("getTunerAmount", &TunerInfo::tunerAmount);
    // Listeners compare this with the detail of a CHANGED_SPECIFIC notification to see that the
    // mask is what changed.
    cls.attr("FE_USE_MASK") = int(TunerInfo::FE_USE_MASK);
  });
  registerModule("Components.Sources.ServiceEvent", [](py::module_& m) {
    py::module_::import("enigma");
    // The event of a given reference at the current time, which need not be the service that is
    // playing; None when the lookup finds nothing.
    m.def("_nowEvent", [](const eServiceReference& ref) -> py::object {
      auto event = Navigation::instance().lookupEvent(ref, clock().seconds(), 0);
      return event ? py::cast(*event) : py::none();
    });
    // Runs the embedded Python source in this module's own namespace, so its definitions become
    // the module's. _nowEvent is defined beforehand so that code can already find it there while
    // it runs.
    runEmbedded(frozen::kServiceEventSource, m.attr("__dict__"));
  });
}

}  // namespace

// The binding code sits in an unnamed namespace, so this is its entry point from outside. It only
// registers the modules; the classes are declared when a module's function is run.
void registerServiceSourceModules() { bindServiceSources(); }

}  // namespace e2::python
