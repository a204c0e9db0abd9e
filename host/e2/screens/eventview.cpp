#include "e2/screens/eventview.hpp"

#include "e2/base/log.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/lists.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/timerscreens.hpp"
#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"
#include "e2/text/format.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

// What a getter of the event gives, as text ("" when the event has no such getter or says None).
std::string getterText(const py::object& event, const char* getter) {
  if (!py::hasattr(event, getter)) return {};
  py::object v = event.attr(getter)();
  return v.is_none() ? std::string() : py::str(v).cast<std::string>();
}

long long numberOf(const py::object& event, const char* getter) {
  if (!py::hasattr(event, getter)) return 0;
  py::object v = event.attr(getter)();
  return v.is_none() ? 0 : v.cast<long long>();
}
}  // namespace

EventViewBase::EventViewBase(Session& session) : Screen(session) {
  // The event's title, which receivers' skins place: made with the screen, so that a view whose
  // constructor slot is replaced has it too (setEvent fills it).
  python::importModule("Components.Label");
  add<Label>("epg_eventname");
}

void EventViewBase::init(python::Ref ev, python::Ref service, python::Ref callback, python::Ref similar) {
  event = std::move(ev);
  currentService = std::move(service);
  cbFunc = std::move(callback);
  similarEPGCB = std::move(similar);
  if (python::object(cbFunc).is_none()) cbFunc.reset();
  if (python::object(similarEPGCB).is_none()) similarEPGCB.reset();
  python::importModule("Components.Label");
  python::importModule("Components.ScrollLabel");
  python::importModule("Components.ActionMap");
  // What receivers' skins draw of a view: the description (whole, and by pages), the title,
  // time, length and channel, the event and service sources, and the colour keys as texts.
  add<ScrollLabel>("epg_description");
  add<ScrollLabel>("FullDescription");
  for (const char* name : {"datetime", "duration", "channel"}) {
    add<Label>(name);
  }
  setItem("Event", python::ref(python::importModule("Components.Sources.Event").attr("Event")()));
  setItem("Service", python::ref(python::importModule("Components.Sources.ServiceEvent").attr("ServiceEvent")()));
  py::object staticText = python::importModule("Components.Sources.StaticText").attr("StaticText");
  setItem("key_red", python::ref(staticText("")));
  setItem("key_green", python::ref(staticText(i18n::gettext("Add timer"))));
  setItem("key_yellow", python::ref(staticText("")));
  setItem("key_blue", python::ref(staticText(similarEPGCB ? i18n::gettext("Similar") : "")));

  auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"OkCancelActions", "EventViewActions"});
  actions->setAction("ok", [this] { callSlot("close"); });
  actions->setAction("cancel", [this] { callSlot("close"); });
  for (const char* slot : {"pageUp", "pageDown", "prevEvent", "nextEvent", "timerAdd", "openSimilarList"}) {
    actions->setAction(slot, [this, slot] { callSlot(slot); });
  }
  add("epgactions", actions);
  // The title is the event's name, also where the skin gives the screen a title of its own.
  py::list(python::object(onLayoutFinish)).append(py::cpp_function([this] {
    py::object e = python::object(event);
    if (!e.is_none()) setTitle(getterText(e, "getEventName"));
  }));
}

void EventViewBase::layoutFinished() {
  py::object self = py::cast(this, py::return_value_policy::reference);
  self.attr("setService")(python::object(currentService));
  self.attr("setEvent")(python::object(event));
}

void EventViewBase::doContext() { log::info("event view: no event-info plug-ins to offer"); }

EventViewBase::~EventViewBase() = default;

void EventViewBase::callSlot(const char* name) { py::cast(this, py::return_value_policy::reference).attr(name)(); }

void EventViewBase::callSlot(const char* name, const python::Ref& values) {
  py::tuple args = values ? py::tuple(python::object(values)) : py::tuple();
  py::cast(this, py::return_value_policy::reference).attr(name)(*args);
}

void EventViewBase::setService(const python::Ref& service) {
  py::object s = python::object(service);
  py::object cls = python::importModule("ServiceReference").attr("ServiceReference");
  if (!py::isinstance(s, cls)) s = cls(s);
  currentService = python::ref(s);
  py::object self = py::cast(this, py::return_value_policy::reference);
  self.attr("__getitem__")("channel").attr("setText")(s.attr("getServiceName")());
  // A view that keeps a service-event source (for skins that render the service) is told too.
  if (hasItem("Service")) self.attr("__getitem__")("Service").attr("newService")(s.attr("ref"));
}

void EventViewBase::setEvent(const python::Ref& ev) {
  event = ev;
  py::object e = python::object(ev);
  if (e.is_none()) return;
  const std::string name = getterText(e, "getEventName");
  const std::string shortText = getterText(e, "getShortDescription");
  const std::string extended = getterText(e, "getExtendedDescription");
  // The short description when it says more than the title, then the extended one.
  std::string text;
  if (!shortText.empty() && shortText != name && shortText != extended) text = shortText;
  if (!extended.empty()) text += (text.empty() ? "" : "\n\n") + extended;

  std::string begin;
  if (py::hasattr(e, "getBeginTimeString")) {
    begin = getterText(e, "getBeginTimeString");
  } else {
    EpgEvent plain;
    plain.begin = static_cast<std::time_t>(numberOf(e, "getBeginTime"));
    begin = plain.beginTimeString();
  }
  const long long minutes = numberOf(e, "getDuration") / 60;

  py::object self = py::cast(this, py::return_value_policy::reference);
  auto item = [&](const char* n) { return self.attr("__getitem__")(n); };
  self.attr("setTitle")(name);
  if (hasItem("epg_eventname")) item("epg_eventname").attr("setText")(name);
  item("epg_description").attr("setText")(text);
  item("datetime").attr("setText")(begin);
  item("duration").attr("setText")(text::pyformat(i18n::gettext("%d min"), minutes));
  // The sources and the full description of views that keep them.
  if (hasItem("Event")) item("Event").attr("newEvent")(e);
  if (hasItem("FullDescription")) item("FullDescription").attr("setText")(text);
  if (hasItem("summary_description")) item("summary_description").attr("setText")(extended);
  // The green key says what it does for this event: a timer records it already, or not.
  if (py::hasattr(e, "getEventId")) {
    python::ignoring("the event view's timer key", [&] {
      showGreenKey(python::object(eventTimer(ev, currentService)).is_none() ? ADD_TIMER : REMOVE_TIMER);
    });
  }
}

void EventViewBase::pageUp() {
  py::cast(this, py::return_value_policy::reference).attr("__getitem__")("epg_description").attr("pageUp")();
}

void EventViewBase::pageDown() {
  py::cast(this, py::return_value_policy::reference).attr("__getitem__")("epg_description").attr("pageDown")();
}

void EventViewBase::stepEvent(int direction) {
  if (!cbFunc) return;
  py::object self = py::cast(this, py::return_value_policy::reference);
  // Bound methods of the instance, so that replaced slots are the ones the callback calls.
  python::object(cbFunc)(self.attr("setEvent"), self.attr("setService"), direction);
}

void EventViewBase::prevEvent() { stepEvent(-1); }
void EventViewBase::nextEvent() { stepEvent(+1); }

void EventViewBase::timerAdd() {
  addOrRemoveEventTimer(python::ref(py::cast(this, py::return_value_policy::reference)), event, currentService);
}

void EventViewBase::finishedAdd(python::Ref answer) {
  switch (recordAnsweredTimer(python::ref(py::cast(this, py::return_value_policy::reference)), answer)) {
    case AnsweredTimer::NotAdded: showGreenKey(ADD_TIMER); break;
    case AnsweredTimer::InConflict: break;
    case AnsweredTimer::Added: showGreenKey(REMOVE_TIMER); break;
  }
}

void EventViewBase::finishSanityCorrection(python::Ref answer) { callSlot("finishedAdd", python::ref(py::make_tuple(python::object(answer)))); }

void EventViewBase::removeTimer(python::Ref timer) {
  removeEventTimer(timer);
  showGreenKey(ADD_TIMER);
}

void EventViewBase::showGreenKey(int choice) {
  if (choice == key_green_choice) return;
  key_green_choice = choice;
  py::object self = py::cast(this, py::return_value_policy::reference);
  if (py::object key = python::optionalItem(self, "key_green"); !key.is_none()) {
    key.attr("setText")(i18n::gettext(choice == REMOVE_TIMER ? "Remove timer" : "Add timer"));
  }
}

void EventViewBase::openSimilarList() {
  py::object e = python::object(event);
  if (!similarEPGCB || e.is_none()) return;
  py::object service = python::object(currentService);
  std::string refText = service.is_none() ? std::string() : py::str(service.attr("ref").attr("toString")()).cast<std::string>();
  python::object(similarEPGCB)(numberOf(e, "getEventId"), refText);
}

python::Ref openEventView(Session& session, const EpgEvent& event, const eServiceReference& service,
                          python::Ref callback, python::Ref similarEPGCB) {
  py::object cls = python::importModule("Screens.EventView").attr("EventViewSimple");
  py::tuple args = py::make_tuple(py::cast(event), py::cast(service), python::object(callback), python::object(similarEPGCB));
  return session.open(python::ref(cls), python::ref(args), python::Ref::steal(PyDict_New()));
}

}  // namespace e2
