// Screens.EventView: EventViewBase (the host class whose methods are the replaceable slots) and
// EventViewSimple, a Python subclass of it shown with the skin screen "EventView".
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/bindings.hpp"
#include "e2/screens/eventview.hpp"

namespace e2::python {
namespace {


// Used when the skin has no "EventView" screen. The keys are texts of the host's view and
// labels of views that make their own (a plug-in replacing __init__): a widget for each.
constexpr const char* kSkin = R"XML(<screen name="EventView" position="center,center" size="1000,560">
  <widget name="datetime" position="20,15" size="260,30" font="Regular;22" />
  <widget name="duration" position="290,15" size="200,30" font="Regular;22" />
  <widget name="channel" position="500,15" size="480,30" font="Regular;22" halign="right" />
  <widget name="epg_description" position="20,60" size="960,430" font="Regular;22" />
  <widget objectTypes="key_red,StaticText" source="key_red" render="Label" position="20,510" size="230,34" font="Regular;20" halign="center" />
  <widget objectTypes="key_green,StaticText" source="key_green" render="Label" position="265,510" size="230,34" font="Regular;20" halign="center" />
  <widget objectTypes="key_yellow,StaticText" source="key_yellow" render="Label" position="510,510" size="230,34" font="Regular;20" halign="center" />
  <widget objectTypes="key_blue,StaticText" source="key_blue" render="Label" position="755,510" size="230,34" font="Regular;20" halign="center" />
  <widget objectTypes="key_red,Label,Button" name="key_red" position="20,510" size="230,34" font="Regular;20" halign="center" />
  <widget objectTypes="key_green,Label,Button" name="key_green" position="265,510" size="230,34" font="Regular;20" halign="center" />
  <widget objectTypes="key_yellow,Label,Button" name="key_yellow" position="510,510" size="230,34" font="Regular;20" halign="center" />
  <widget objectTypes="key_blue,Label,Button" name="key_blue" position="755,510" size="230,34" font="Regular;20" halign="center" />
</screen>)XML";

// A Python property over a Ref member of the view.
template <Ref EventViewBase::*Member>
void refProperty(py::class_<EventViewBase, Screen>& cls, const char* name) {
  cls.def_property(
      name, [](EventViewBase& v) { return python::object(v.*Member); },
      [](EventViewBase& v, py::object o) { v.*Member = o.is_none() ? Ref() : python::ref(o); });
}

void bindEventView(py::module_& m) {
  py::module_::import("Screens.Screen");
  py::module_::import("ServiceReference");
  auto cls = py::class_<EventViewBase, Screen>(m, "EventViewBase", py::dynamic_attr());
  // The screen itself; reached only through __new__ below, as the class's __init__ is a slot.
  cls.def(py::init([](Session& session) { return new EventViewBase(session); }), py::arg("session"));
  py::object construct = cls.attr("__init__");
  cls.def("setEvent", [](EventViewBase& v, py::object event) { v.setEvent(python::ref(event)); }, py::arg("event"))
      .def("setService", [](EventViewBase& v, py::object service) { v.setService(python::ref(service)); },
           py::arg("service"))
      .def("layoutFinished", &EventViewBase::layoutFinished)
      .def("getSimilarEvents", &EventViewBase::getSimilarEvents)
      .def("doContext", &EventViewBase::doContext)
      .def("pageUp", &EventViewBase::pageUp)
      .def("pageDown", &EventViewBase::pageDown)
      .def("prevEvent", &EventViewBase::prevEvent)
      .def("nextEvent", &EventViewBase::nextEvent)
      .def("timerAdd", &EventViewBase::timerAdd)
      .def("finishedAdd", [](EventViewBase& v, py::object answer) { v.finishedAdd(python::ref(answer)); }, py::arg("answer"))
      .def("finishSanityCorrection",
           [](EventViewBase& v, py::object answer) { v.finishSanityCorrection(python::ref(answer)); }, py::arg("answer"))
      .def("removeTimer", [](EventViewBase& v, py::object timer) { v.removeTimer(python::ref(timer)); }, py::arg("timer"))
      .def("openSimilarList", &EventViewBase::openSimilarList);
  refProperty<&EventViewBase::event>(cls, "event");
  refProperty<&EventViewBase::currentService>(cls, "currentService");
  refProperty<&EventViewBase::cbFunc>(cls, "cbFunc");
  refProperty<&EventViewBase::similarEPGCB>(cls, "similarEPGCB");
  cls.def_readwrite("key_green_choice", &EventViewBase::key_green_choice);
  cls.attr("skin") = kSkin;
  cls.attr("ADD_TIMER") = EventViewBase::ADD_TIMER;
  cls.attr("REMOVE_TIMER") = EventViewBase::REMOVE_TIMER;

  // Making a view (cls(session, ...)) makes the screen; __init__ then fills it.
  py::object screenType = py::module_::import("Screens.Screen").attr("Screen");
  cls.attr("__new__") = py::staticmethod(py::cpp_function([construct, screenType](py::object type, py::object session,
                                                                                    py::args, py::kwargs) {
    auto* base = reinterpret_cast<PyTypeObject*>(screenType.ptr());
    py::tuple none;
    py::object self = py::reinterpret_steal<py::object>(
        base->tp_new(reinterpret_cast<PyTypeObject*>(type.ptr()), none.ptr(), nullptr));
    if (!self) throw py::error_already_set();
    construct(self, session);
    return self;
  }));

  // The host's own __init__ slot: widgets and keys, then the view filled through the slots (as
  // they are at that time).
  cls.attr("__init__") = py::cpp_function(
      [](py::object self, py::object event, py::object service, py::object callback, py::object similar) {
        self.cast<EventViewBase&>().init(python::ref(event), python::ref(service), python::ref(callback), python::ref(similar));
        self.attr("setService")(service);
        self.attr("setEvent")(event);
      },
      py::is_method(cls), py::arg("Event"), py::arg("Ref"), py::arg("callback") = py::none(),
      py::arg("similarEPGCB") = py::none());

  // EventViewSimple goes through EventViewBase.__init__ as the class has it when the view is
  // made, so a replaced __init__ takes over here as well. The service reaches it as the
  // framework's callers give it, a ServiceReference.
  py::dict body;
  body["__module__"] = "Screens.EventView";
  body["skinName"] = "EventView";
  py::object base = cls;
  py::object serviceReference = py::module_::import("ServiceReference").attr("ServiceReference");
  py::object simple = py::module_::import("builtins").attr("type")("EventViewSimple", py::make_tuple(cls), body);
  simple.attr("__init__") = py::cpp_function(
      [base, serviceReference](py::object self, py::object /*session*/, py::object event, py::object service,
                               py::object callback, py::object similar) {
        if (!service.is_none() && !py::isinstance(service, serviceReference)) service = serviceReference(service);
        base.attr("__init__")(self, event, service, callback, similar);
      },
      py::is_method(simple), py::arg("session"), py::arg("Event"), py::arg("Ref"), py::arg("callback") = py::none(),
      py::arg("similarEPGCB") = py::none());
  m.attr("EventViewSimple") = simple;
}

}  // namespace

void registerEventViewModule() { registerModule("Screens.EventView", bindEventView); }

}  // namespace e2::python
