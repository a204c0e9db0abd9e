// The programme guide as Python sees it: Components.EpgList (EPGList and the list types) and
// Screens.EpgSelection (EPGSelection). The slots are published with the base's own code (no
// virtual dispatch), so a subclass reaches the base through EPGList.fillSingleEPG(self, ...).
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/bindings.hpp"
#include "e2/screens/epglist.hpp"
#include "e2/screens/epgselection.hpp"

namespace e2::python {
namespace {

// The two constructor lambdas pass their optional arguments through here. None gets no special
// case and goes through ref() like any other object, whereas the timer setter of EPGList turns
// None into an empty Ref itself.
Ref refOf(const py::object& o) { return ref(o); }

// Publishes a Ref field as a read-write Python attribute. Cls and T are deduced, so the list and
// the screen share this one helper. The getter reads the field at each access, so a value assigned
// in C++ shows up in Python at once, and the reverse.
template <typename Cls, typename T>
void refProperty(Cls& cls, const char* name, Ref T::*member) {
  // Both lambdas capture the member pointer by value because they live on in the class after this
  // function has returned. The setter takes an object of any type and only replaces the reference:
  // nothing is called, redrawn or refilled.
  cls.def_property(
      name, [member](T& t) { return object(t.*member); }, [member](T& t, py::object v) { t.*member = ref(v); });
}

void bindEpgList(py::module_& m) {
  // pybind11 must already know the base class when py::class_ names it below; otherwise making
  // EPGList fails with an unknown base type. Keep the import ahead of the class.
  py::module_::import("Components.MenuList");
  py::module_::import("RecordTimer");
  // The int() casts make these plain Python integers, so scripts can compare them directly with
  // the type attribute and no enum type has to be registered.
  m.attr("EPG_TYPE_SINGLE") = int(EPGList::EPG_TYPE_SINGLE);
  m.attr("EPG_TYPE_MULTI") = int(EPGList::EPG_TYPE_MULTI);
  m.attr("EPG_TYPE_SIMILAR") = int(EPGList::EPG_TYPE_SIMILAR);
  using L = EPGList;
  // The shared_ptr holder lets C++ code and the Python object own the same list together, so the
  // list lives until the last of them lets go. dynamic_attr gives each instance a dictionary,
  // which lets scripts set attributes that are not bound here.
  auto cls = py::class_<L, MenuList, std::shared_ptr<L>>(m, "EPGList", py::dynamic_attr());
  cls.def(py::init([](int type, py::object selChangedCB, py::object timer) {
            return std::make_shared<L>(type, refOf(selChangedCB), refOf(timer));
          }),
          py::arg("type") = int(EPGList::EPG_TYPE_SINGLE), py::arg("selChangedCB") = py::none(),
          py::arg("timer") = py::none())
      .def_property_readonly("type", &L::type)
      .def_property(
          "timer", [](L& l) { return object(l.timer()); }, [](L& l, py::object t) { l.setTimer(t.is_none() ? Ref() : ref(t)); })
      .def_property_readonly("epgcache", [](L&) {
        // Looked up again at each access, so the instance is never kept here. An enigma module
        // without eEPGCache gives None instead of an AttributeError, so Python code has to test
        // the result before using it.
        py::object enigma = py::module_::import("enigma");
        return py::hasattr(enigma, "eEPGCache") ? enigma.attr("eEPGCache").attr("getInstance")() : py::object(py::none());
      })
      .def_readwrite("listHeight", &L::listHeight)
      .def_readwrite("listWidth", &L::listWidth)
      .def_readwrite("itemHeight", &L::itemHeight)
      .def("queryEPG", [](L& l, py::object list, py::object buildFunc) { return object(l.L::queryEPG(ref(list), ref(buildFunc))); },
           py::arg("list"), py::arg("buildFunc") = py::none())
      .def("fillSingleEPG", [](L& l, py::object service) { l.L::fillSingleEPG(ref(service)); }, py::arg("service"))
      .def("fillSimilarList", [](L& l, const std::string& refstr, int eventId) { l.L::fillSimilarList(refstr, eventId); },
           py::arg("refstr"), py::arg("event_id"))
      .def("fillMultiEPG",
           [](L& l, py::object services, py::object stime) {
             // None and a left-out stime both end up as -1. Other values go through Python's
             // int(), so a float such as 1700000000.7 becomes 1700000000, and the cast to long
             // long keeps times that would not fit a 32-bit int.
             l.L::fillMultiEPG(ref(services), stime.is_none() ? -1 : static_cast<std::time_t>(py::int_(stime).cast<long long>()));
           },
           py::arg("services"), py::arg("stime") = -1)
      .def("sortSingleEPG", [](L& l, int type) { l.L::sortSingleEPG(type); }, py::arg("type"))
      .def("getPixmapForEntry",
           [](L& l, py::object service, py::object eventId, py::object beginTime, py::object duration) {
             return object(l.L::getPixmapForEntry(ref(service), ref(eventId), ref(beginTime), ref(duration)));
           },
           py::arg("service"), py::arg("eventId"), py::arg("beginTime"), py::arg("duration"))
      .def("buildSingleEntry",
           [](L& l, py::object service, py::object eventId, py::object beginTime, py::object duration, py::object name,
              py::args) {
             // The trailing py::args takes up and drops further positional values, so a row with
             // more columns can still be passed whole. Of seven values, the first five are used
             // and the last two are ignored.
             return object(l.L::buildSingleEntry(ref(service), ref(eventId), ref(beginTime), ref(duration), ref(name)));
           },
           py::arg("service"), py::arg("eventId"), py::arg("beginTime"), py::arg("duration"), py::arg("EventName"))
      .def("buildSimilarEntry",
           [](L& l, py::object service, py::object eventId, py::object beginTime, py::object serviceName,
              py::object duration) {
             // The service name comes before the duration here, while buildSingleEntry has the
             // duration before the event name. Callers that pass a row by position depend on this
             // order.
             return object(l.L::buildSimilarEntry(ref(service), ref(eventId), ref(beginTime), ref(serviceName), ref(duration)));
           },
           py::arg("service"), py::arg("eventId"), py::arg("beginTime"), py::arg("service_name"), py::arg("duration"))
      .def("buildMultiEntry",
           [](L& l, py::object changecount, py::object service, py::object eventId, py::object beginTime,
              py::object duration, py::object name, py::object serviceName) {
             // Takes seven values with changecount in front, so the service is the second argument
             // here and not the first as in the other two builders.
             return object(l.L::buildMultiEntry(ref(changecount), ref(service), ref(eventId), ref(beginTime), ref(duration),
                                                ref(name), ref(serviceName)));
           },
           py::arg("changecount"), py::arg("service"), py::arg("eventId"), py::arg("beginTime"), py::arg("duration"),
           py::arg("EventName"), py::arg("service_name"))
      .def("selectionChanged", [](L& l) { l.L::selectionChanged(); })
      .def("applySkin", [](L& l, py::object desktop, py::object screen) { return l.L::applySkin(ref(desktop), ref(screen)); },
           py::arg("desktop"), py::arg("parent"))
      .def("setFontsize", [](L& l) { l.L::setFontsize(); })
      .def("recalcEntrySize", &L::recalcEntrySize)
      .def("getEventFromId", [](L& l, py::object service, py::object eventId) { return object(l.getEventFromId(ref(service), ref(eventId))); },
           py::arg("service"), py::arg("eventid"))
      .def("getCurrent", [](L& l) { return object(l.getCurrent()); })
      .def("getSelectedEventId", [](L& l) { return object(l.getSelectedEventId()); })
      // A lambda, not &L::index: a pointer to a member of the list's second base is called
      // through the derived class, which GCC's undefined-behaviour checks take for a bad call.
      .def("getCurrentIndex", [](const L& l) { return l.index(); })
      .def("moveToEventId", [](L& l, py::object id) { l.moveToEventId(ref(id)); }, py::arg("eventId"))
      .def("moveToService", [](L& l, py::object s) { l.moveToService(ref(s)); }, py::arg("serviceref"))
      .def("moveUp", &L::moveUp)
      .def("moveDown", &L::moveDown);
  refProperty(cls, "onSelChanged", &L::onSelChanged);
  refProperty(cls, "clocks", &L::clocks);
  // The rows of the last fill, kept as Python code sets them (a plain attribute, as the
  // framework has it: setting it shows nothing until l.setList).
  refProperty(cls, "list", &L::rows);
}

void bindEpgSelection(py::module_& m) {
  // Screen has to be registered before the class below names it as its base.
  py::module_::import("Screens.Screen");
  py::module_::import("Components.EpgList");
  py::module_::import("Screens.EventView");
  using S = EPGSelection;
  // No holder is named, unlike for EPGList, so pybind11 uses its default unique_ptr: the Python
  // object owns the screen and destroys it. C++ callbacks that may outlive it should go through
  // slotCaller, which does nothing once the screen is gone.
  auto cls = py::class_<S, Screen>(m, "EPGSelection", py::dynamic_attr());
  cls.def(py::init([](Session& session, py::object service, py::object zapFunc, py::object eventid,
                      py::object bouquetChangeCB, py::object serviceChangeCB) {
            // pybind11 takes ownership of the raw pointer. The session is a C++ reference, so
            // passing None for it raises a TypeError before this line runs; the other arguments
            // may be None.
            return new S(session, refOf(service), refOf(zapFunc), refOf(eventid), refOf(bouquetChangeCB),
                         refOf(serviceChangeCB));
          }),
          py::arg("session"), py::arg("service") = py::none(), py::arg("zapFunc") = py::none(),
          py::arg("eventid") = py::none(), py::arg("bouquetChangeCB") = py::none(),
          py::arg("serviceChangeCB") = py::none())
      .def_readwrite("type", &S::type)
      .def_readwrite("sort_type", &S::sort_type)
      .def_readwrite("key_green_choice", &S::key_green_choice)
      .def_readwrite("key_red_choice", &S::key_red_choice)
      .def_readwrite("ask_time", &S::ask_time)
      .def("onCreate", [](S& s) { s.S::onCreate(); })
      .def("redButtonPressed", [](S& s) { s.S::redButtonPressed(); })
      .def("greenButtonPressed", [](S& s) { s.S::greenButtonPressed(); })
      .def("yellowButtonPressed", [](S& s) { s.S::yellowButtonPressed(); })
      .def("blueButtonPressed", [](S& s) { s.S::blueButtonPressed(); })
      .def("setSortDescription", [](S& s) { s.S::setSortDescription(); })
      .def("infoKeyPressed", [](S& s) { s.S::infoKeyPressed(); })
      .def("nextPressed", [](S& s) { s.S::nextPressed(); })
      .def("prevPressed", [](S& s) { s.S::prevPressed(); })
      .def("nextService", [](S& s) { s.S::nextService(); })
      .def("prevService", [](S& s) { s.S::prevService(); })
      .def("nextBouquet", [](S& s) { s.S::nextBouquet(); })
      .def("prevBouquet", [](S& s) { s.S::prevBouquet(); })
      .def("eventSelected", [](S& s) { s.S::eventSelected(); })
      .def("zapTo", [](S& s) { s.S::zapTo(); })
      .def("timerAdd", [](S& s) { s.S::timerAdd(); })
      .def("finishedAdd", [](S& s, py::object answer) { s.S::finishedAdd(ref(answer)); }, py::arg("answer"))
      .def("finishSanityCorrection", [](S& s, py::object answer) { s.S::finishSanityCorrection(ref(answer)); },
           py::arg("answer"))
      .def("removeTimer", [](S& s, py::object timer) { s.S::removeTimer(ref(timer)); }, py::arg("timer"))
      .def("onSelectionChanged", [](S& s) { s.S::onSelectionChanged(); })
      .def("closeScreen", [](S& s) { s.S::closeScreen(); })
      .def("eventViewCallback",
           [](S& s, py::object setEvent, py::object setService, int val) { s.S::eventViewCallback(ref(setEvent), ref(setService), val); },
           py::arg("setEvent"), py::arg("setService"), py::arg("val"))
      .def("openSimilarList", [](S& s, py::object eventid, py::object refstr) { s.S::openSimilarList(ref(eventid), ref(refstr)); },
           py::arg("eventid"), py::arg("refstr"))
      // A new service for the single guide (what a service-change callback calls).
      .def("setService",
           [](py::object self, py::object service) {
             // self is taken as a Python object and not as S&, because onCreate must be looked up
             // by name for a subclass's own version to run.
             py::object cls = py::module_::import("ServiceReference").attr("ServiceReference");
             // A ServiceReference is stored as it is, and anything else, such as a reference text,
             // is wrapped first. If the wrapping raises, the old service stays and onCreate is not
             // called. The assignment comes before onCreate so that code run there reads the new
             // service.
             self.cast<S&>().currentService = ref(py::isinstance(service, cls) ? service : cls(service));
             self.attr("onCreate")();
           },
           py::arg("service"));
  // Assigning this attribute stores the object unwrapped and refills nothing; setService does
  // both.
  refProperty(cls, "currentService", &S::currentService);
  refProperty(cls, "zapFunc", &S::zapFunc);
  refProperty(cls, "bouquetChangeCB", &S::bouquetChangeCB);
  refProperty(cls, "serviceChangeCB", &S::serviceChangeCB);
  refProperty(cls, "eventid", &S::eventid);
  // Assigning None only drops the reference held here; it does not close an open event view.
  refProperty(cls, "eventviewDialog", &S::eventviewDialog);
  // ADD_TIMER and ZAP are both 1, so a value means something only together with its key: 1 in
  // key_green_choice is ADD_TIMER, 1 in key_red_choice is ZAP.
  cls.attr("EMPTY") = S::EMPTY;
  cls.attr("ADD_TIMER") = S::ADD_TIMER;
  cls.attr("REMOVE_TIMER") = S::REMOVE_TIMER;
  cls.attr("ZAP") = S::ZAP;
  // A class attribute, so subclasses inherit it until they set their own skin. The list shows 480
  // / 30 = 16 rows. The four keys are 235 wide with gaps of 20, so they start at 20, 275, 530 and
  // 785 and end at 1020, level with the list's right edge.
  cls.attr("skin") = R"XML(<screen name="EPGSelection" position="center,center" size="1040,620" title="EPG Selection">
  <widget name="date" position="20,12" size="400,30" font="Regular;22" />
  <widget name="list" position="20,52" size="1000,480" font="Regular;22" itemHeight="30" scrollbarMode="showOnDemand" />
  <widget name="key_red" position="20,560" size="235,40" font="Regular;20" halign="center" valign="center" />
  <widget name="key_green" position="275,560" size="235,40" font="Regular;20" halign="center" valign="center" />
  <widget name="key_yellow" position="530,560" size="235,40" font="Regular;20" halign="center" valign="center" />
  <widget name="key_blue" position="785,560" size="235,40" font="Regular;20" halign="center" valign="center" />
</screen>)XML";
  // The same three values as in Components.EpgList, repeated so that scripts can import them from
  // the screen's module too. Both sets read the EPGList constants and so cannot drift apart.
  m.attr("EPG_TYPE_SINGLE") = int(EPGList::EPG_TYPE_SINGLE);
  m.attr("EPG_TYPE_MULTI") = int(EPGList::EPG_TYPE_MULTI);
  m.attr("EPG_TYPE_SIMILAR") = int(EPGList::EPG_TYPE_SIMILAR);
}

}  // namespace

// bindEpgSelection imports Components.EpgList by name, so that string must stay the same in both
// places, and the list's module is registered first.
void registerGuideModules() {
  registerModule("Components.EpgList", bindEpgList);
  registerModule("Screens.EpgSelection", bindEpgSelection);
}

}  // namespace e2::python
