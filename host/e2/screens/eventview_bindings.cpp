// Screens.EventView: EventViewBase (the host class whose methods are the replaceable slots) and
// EventViewSimple, a Python subclass of it shown with the skin screen "EventView".
#include "e2/gui/session.hpp"
#include "e2/python/host_modules.hpp"
#include "e2/python/python.hpp"
#include "e2/screens/eventview.hpp"

namespace e2::python {
namespace {

Ref ref(const py::handle& h) { return Ref::borrow(h.ptr()); }
py::object obj(const Ref& r) { return r ? py::reinterpret_borrow<py::object>(r.get()) : py::none(); }

// Used when the skin has no "EventView" screen.
constexpr const char* kSkin = R"XML(<screen name="EventView" position="center,center" size="1000,560">
  <widget name="datetime" position="20,15" size="260,30" font="Regular;22" />
  <widget name="duration" position="290,15" size="200,30" font="Regular;22" />
  <widget name="channel" position="500,15" size="480,30" font="Regular;22" halign="right" />
  <widget name="epg_description" position="20,60" size="960,430" font="Regular;22" />
  <widget name="key_red" position="20,510" size="230,34" font="Regular;20" halign="center" />
  <widget name="key_green" position="265,510" size="230,34" font="Regular;20" halign="center" />
  <widget name="key_yellow" position="510,510" size="230,34" font="Regular;20" halign="center" />
  <widget name="key_blue" position="755,510" size="230,34" font="Regular;20" halign="center" />
</screen>)XML";

// A Python property over a Ref member of the view.
template <Ref EventViewBase::*Member>
void refProperty(py::class_<EventViewBase, Screen>& cls, const char* name) {
  cls.def_property(
      name, [](EventViewBase& v) { return obj(v.*Member); },
      [](EventViewBase& v, py::object o) { v.*Member = o.is_none() ? Ref() : ref(o); });
}

void bindEventView(py::module_& m) {
  py::module_::import("Screens.Screen");
  py::module_::import("ServiceReference");
  auto cls = py::class_<EventViewBase, Screen>(m, "EventViewBase", py::dynamic_attr());
  cls.def(py::init([](Session& session, py::object event, py::object service, py::object callback,
                      py::object similar) {
            return new EventViewBase(session, ref(event), ref(service), ref(callback), ref(similar));
          }),
          py::arg("session"), py::arg("Event"), py::arg("Ref"), py::arg("callback") = py::none(),
          py::arg("similarEPGCB") = py::none())
      .def("setEvent", [](EventViewBase& v, py::object event) { v.setEvent(ref(event)); }, py::arg("event"))
      .def("setService", [](EventViewBase& v, py::object service) { v.setService(ref(service)); },
           py::arg("service"))
      .def("pageUp", &EventViewBase::pageUp)
      .def("pageDown", &EventViewBase::pageDown)
      .def("prevEvent", &EventViewBase::prevEvent)
      .def("nextEvent", &EventViewBase::nextEvent)
      .def("timerAdd", &EventViewBase::timerAdd)
      .def("openSimilarList", &EventViewBase::openSimilarList);
  refProperty<&EventViewBase::event>(cls, "event");
  refProperty<&EventViewBase::currentService>(cls, "currentService");
  refProperty<&EventViewBase::cbFunc>(cls, "cbFunc");
  refProperty<&EventViewBase::similarEPGCB>(cls, "similarEPGCB");
  cls.attr("skin") = kSkin;

  // __init__ makes the C++ view, then fills it through the slots (as they are at that time).
  py::object init = cls.attr("__init__");
  cls.attr("__init__") = py::cpp_function(
      [init](py::object self, py::args args, py::kwargs kwargs) {
        init(self, *args, **kwargs);
        auto& view = self.cast<EventViewBase&>();
        py::object service = obj(view.currentService);
        py::object event = obj(view.event);
        self.attr("setService")(service);
        self.attr("setEvent")(event);
      },
      py::is_method(cls));

  // EventViewSimple goes through EventViewBase.__init__ as the class has it when the view is
  // made, so a replaced __init__ takes over here as well.
  py::dict body;
  body["__module__"] = "Screens.EventView";
  body["skinName"] = "EventView";
  py::object base = cls;
  py::object simple = py::module_::import("builtins").attr("type")("EventViewSimple", py::make_tuple(cls), body);
  simple.attr("__init__") = py::cpp_function(
      [base](py::object self, py::object session, py::object event, py::object service, py::object callback,
             py::object similar) { base.attr("__init__")(self, session, event, service, callback, similar); },
      py::is_method(simple), py::arg("session"), py::arg("Event"), py::arg("Ref"), py::arg("callback") = py::none(),
      py::arg("similarEPGCB") = py::none());
  m.attr("EventViewSimple") = simple;
}

}  // namespace

void registerEventViewModule() { registerModule("Screens.EventView", bindEventView); }

}  // namespace e2::python
