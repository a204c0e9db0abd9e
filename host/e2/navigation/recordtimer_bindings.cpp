// The record timers as Python sees them: the module `timer` (TimerEntry and its states) and the
// module `RecordTimer` (RecordTimerEntry, AFTEREVENT, parseEvent, the RecordTimer class whose one
// object is the box's timers).
//
// What callers get: `timer_list` and `processed_timers` are new lists of the entries at each
// reading (an entry is the same object every time while the box holds it); `record` answers None
// when the timer was added, else the list of conflicting timers with the new one first (a timer
// that ends before it begins is refused with [entry]: callers test `is not None`); `isInTimer`
// answers None, or a list of (begin, end, type) per covering timer (TimerMatch's types);
// RecordTimerEntry takes `checkOldTimers` and leaves it unused (a timer whose time has passed ends
// without running anyway).
#include "e2/navigation/bindings.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/navigation/recordtimer_python.hpp"
#include "e2/navigation/timerchecks.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/service/event.hpp"

namespace e2::python {
namespace {

// A time from Python: an int, or anything int() takes (a float from time.time()).
std::time_t timeOf(const py::handle& value) {
  // The conversion goes through Python's own int(), so a fraction is cut off: 1700000000.9 becomes
  // 1700000000. A value int() refuses, such as None, raises in the Python caller.
  return static_cast<std::time_t>(py::int_(py::reinterpret_borrow<py::object>(value)).cast<long long>());
}

// A service from Python: an eServiceReference, its text, or a ServiceReference (its `ref`).
eServiceReference timerReferenceOf(const py::handle& value) {
  // The forms are tried from the most direct to the least. Text is turned into a reference without
  // a validity check here, so the caller gets whatever the text yields.
  if (py::isinstance<eServiceReference>(value)) return value.cast<eServiceReference>();
  if (py::isinstance<py::str>(value)) return eServiceReference(value.cast<std::string>());
  if (py::hasattr(value, "ref")) {
    py::object ref = value.attr("ref");
    // A `ref` of another type, text included, is not taken and falls through to the type error.
    if (py::isinstance<eServiceReference>(ref)) return ref.cast<eServiceReference>();
  }
  throw py::type_error("a service is an eServiceReference, its text or a ServiceReference");
}

// None becomes the empty text, not the word "None"; anything else goes through str(), so a number
// is accepted as well.
std::string textOf(const py::handle& value) { return value.is_none() ? std::string() : py::str(value).cast<std::string>(); }

AfterEvent afterEventOf(int value) {
  // The check must come before the cast: a cast alone would let 4 or -1 through as an AfterEvent
  // that no switch over the enum expects.
  if (value < 0 || value > 3) throw py::value_error("AFTEREVENT is 0 (NONE) to 3 (AUTO), not " + std::to_string(value));
  return static_cast<AfterEvent>(value);
}

// The entry's Python object: the one it already has, else a new one, kept with the entry while
// the box's lists hold it (`held`: the caller knows they do).
py::object objectOf(const RecordTimerEntryPtr& e, bool held = false) {
  // Handing back the same object keeps the attributes Python code has set on it (the classes allow
  // new ones) and lets callers compare entries by identity.
  if (e->pythonObject) return object(e->pythonObject);
  // pybind11 looks up the pointer first, so an entry whose Python object is still alive elsewhere
  // gets that object here, not a second one.
  py::object o = py::cast(e);
  // The Python object owns a share of the entry, so storing it in the entry makes each keep the
  // other alive. That is why it is stored just for entries in the box's lists; any other entry
  // goes away with its last user. `held` saves the lookup.
  if (held || RecordTimer::instance().holds(e.get())) e->pythonObject = ref(o);
  return o;
}

// One of the box's lists.
py::list entryList(const std::vector<RecordTimerEntryPtr>& entries) {
  py::list out;
  // These entries come from the box's own lists, so passing true spares a search through those
  // lists for each entry.
  for (const auto& e : entries) out.append(objectOf(e, true));
  return out;
}

// The Python callables RecordTimer.on_state_change holds, and the box's object.
Ref& stateCallbacks() {
  // Empty until Python first reads on_state_change, and emptied again by the stop handler in
  // registerRecordTimerModules.
  static Ref list;
  return list;
}
Ref& timerObject() {
  static Ref object;
  return object;
}

// Exposes a time member so that it reads as an int and is written through timeOf. A plain
// def_readwrite would refuse the floats that Python code passes as times.
template <typename Cls>
void timeProperty(Cls& cls, const char* name, std::time_t TimerEntry::*member) {
  cls.def_property(
      name, [member](const TimerEntry& e) { return static_cast<long long>(e.*member); },
      [member](TimerEntry& e, py::object v) { e.*member = timeOf(v); });
}

void bindTimerModule(py::module_& m) {
  // The shared_ptr holder lets C++ and Python own an entry together. RecordTimerEntry derives from
  // this class and must use the same kind of holder, as pybind11 requires of a base and its
  // subclass.
  auto cls = py::class_<TimerEntry, std::shared_ptr<TimerEntry>>(m, "TimerEntry", py::dynamic_attr());
  cls.def(py::init([](py::object begin, py::object end) { return std::make_shared<TimerEntry>(timeOf(begin), timeOf(end)); }),
          py::arg("begin"), py::arg("end"));
  timeProperty(cls, "begin", &TimerEntry::begin);
  timeProperty(cls, "end", &TimerEntry::end);
  cls.def_readwrite("state", &TimerEntry::state)
      .def_readwrite("repeated", &TimerEntry::repeated)
      .def_readwrite("disabled", &TimerEntry::disabled)
      .def_property(
          "log_entries",
          [](const TimerEntry& e) {
            // A new list of (time, code, text) tuples at each reading: appending to it does not
            // reach the entry. Python adds a line with log() or assigns a whole list.
            py::list out;
            for (const auto& l : e.logEntries) out.append(py::make_tuple(static_cast<long long>(l.time), l.code, l.text));
            return out;
          },
          [](TimerEntry& e, py::object entries) {
            // The lines are gathered aside and moved in at the end, so an item that cannot be
            // converted raises with the entry's old log still whole.
            std::vector<TimerLogEntry> lines;
            for (auto item : entries) {
              // Any sequence is turned into a tuple, so [time, code, text] works too. Fewer than
              // three items raise; further items are ignored.
              py::tuple t = py::reinterpret_borrow<py::object>(item);
              lines.push_back({timeOf(t[0]), t[1].cast<int>(), textOf(t[2])});
            }
            e.logEntries = std::move(lines);
          })
      .def("log", [](TimerEntry& e, int code, py::object text) { e.log(code, textOf(text)); }, py::arg("code"),
           py::arg("msg"))
      .def("isRunning", &TimerEntry::isRunning)
      .def("resetState", &TimerEntry::resetState)
      .def("__lt__", [](const TimerEntry& a, const TimerEntry& b) { return a.begin < b.begin; });
  // The states are exported as plain ints, so Python can compare them with an entry's `state`
  // directly.
  for (auto [name, value] : {std::pair{"StateWaiting", TimerEntry::StateWaiting}, {"StatePrepared", TimerEntry::StatePrepared},
                             {"StateRunning", TimerEntry::StateRunning}, {"StateEnded", TimerEntry::StateEnded}}) {
    cls.attr(name) = static_cast<int>(value);
  }
}

void bindRecordTimerEntry(py::module_& m) {
  using E = RecordTimerEntry;
  // pybind11 refuses a subclass whose base it does not know, so the `timer` module has to be
  // imported before this runs; bindRecordTimerModule sees to that.
  auto cls = py::class_<E, TimerEntry, std::shared_ptr<E>>(m, "RecordTimerEntry", py::dynamic_attr());
  // The order of the arguments is part of the interface, since callers may pass them by position.
  // The first six have no default, and the five after serviceref match the tuple parseEvent
  // returns. A value that cannot be converted raises before Python gets an entry.
  cls.def(py::init([](py::object serviceref, py::object begin, py::object end, py::object name, py::object description,
                      py::object eit, bool disabled, bool justplay, int afterEvent, bool /*checkOldTimers*/,
                      py::object dirname, py::object tags, bool descramble, bool record_ecm, bool always_zap,
                      std::string zap_wakeup, bool rename_repeat, bool conflict_detection, bool isAutoTimer) {
            auto e = std::make_shared<E>(timerReferenceOf(serviceref), timeOf(begin), timeOf(end), textOf(name),
                                         textOf(description),
                                         eit.is_none() ? std::nullopt : std::optional<long long>(py::int_(eit).cast<long long>()));
            e->disabled = disabled;
            e->justplay = justplay;
            e->afterEvent = afterEventOf(afterEvent);
            // None leaves the directory unset, which differs from an empty text: the `dirname`
            // property gives None back for the one and "" for the other.
            if (!dirname.is_none()) e->dirname = textOf(dirname);
            if (!tags.is_none()) {
              // Expects a list or another iterable of texts. A bare text is iterated letter by
              // letter, so "News" would give four tags.
              for (auto tag : tags) e->tags.push_back(textOf(tag));
            }
            e->descramble = descramble;
            e->recordEcm = record_ecm;
            e->alwaysZap = always_zap;
            e->zapWakeup = std::move(zap_wakeup);
            e->renameRepeat = rename_repeat;
            e->conflictDetection = conflict_detection;
            e->isAutoTimer = isAutoTimer;
            // As on the box, a recording's times are taken to hold the recording margins (those
            // parseEvent adds): the file then records them beside the event's own times.
            if (!justplay) takeMargins(*e, recordingMarginBefore(), recordingMarginAfter());
            return e;
          }),
          py::arg("serviceref"), py::arg("begin"), py::arg("end"), py::arg("name"), py::arg("description"), py::arg("eit"),
          py::arg("disabled") = false, py::arg("justplay") = false, py::arg("afterEvent") = static_cast<int>(AfterEvent::Auto),
          py::arg("checkOldTimers") = false, py::arg("dirname") = py::none(), py::arg("tags") = py::none(),
          py::arg("descramble") = true, py::arg("record_ecm") = false, py::arg("always_zap") = false,
          py::arg("zap_wakeup") = "always", py::arg("rename_repeat") = true, py::arg("conflict_detection") = true,
          py::arg("isAutoTimer") = false);
  // Reading builds a new ServiceReference through the Python module of that name, imported at the
  // time of reading, not when this class is bound. Writing takes the same three forms as the
  // constructor.
  cls.def_property(
         "service_ref",
         [](const E& e) { return py::module_::import("ServiceReference").attr("ServiceReference")(e.serviceRef); },
         [](E& e, py::object v) { e.serviceRef = timerReferenceOf(v); })
      .def_readwrite("name", &E::name)
      .def_readwrite("description", &E::description)
      .def_property(
          "eit", [](const E& e) -> py::object { return e.eit ? py::object(py::int_(*e.eit)) : py::object(py::none()); },
          [](E& e, py::object v) { e.eit = v.is_none() ? std::nullopt : std::optional<long long>(py::int_(v).cast<long long>()); })
      .def_readwrite("justplay", &E::justplay)
      .def_readwrite("always_zap", &E::alwaysZap)
      .def_readwrite("descramble", &E::descramble)
      .def_readwrite("record_ecm", &E::recordEcm)
      .def_readwrite("rename_repeat", &E::renameRepeat)
      .def_readwrite("conflict_detection", &E::conflictDetection)
      .def_readwrite("isAutoTimer", &E::isAutoTimer)
      .def_readwrite("dontSave", &E::dontSave)
      .def_readwrite("hasEndTime", &E::hasEndTime)
      .def_readwrite("autoincrease", &E::autoincrease)
      .def_readwrite("autoincreasetime", &E::autoincreasetime)
      .def_readwrite("zap_wakeup", &E::zapWakeup)
      .def_readwrite("marginBefore", &E::marginBefore)
      .def_readwrite("marginAfter", &E::marginAfter)
      .def_readwrite("Filename", &E::filename)
      .def_property(
          "afterEvent", [](const E& e) { return static_cast<int>(e.afterEvent); },
          [](E& e, int v) { e.afterEvent = afterEventOf(v); })
      .def_property(
          "dirname", [](const E& e) -> py::object { return e.dirname ? py::object(py::str(*e.dirname)) : py::object(py::none()); },
          [](E& e, py::object v) { e.dirname = v.is_none() ? std::nullopt : std::optional<std::string>(textOf(v)); })
      .def_property(
          "tags", [](const E& e) { return py::cast(e.tags); },
          [](E& e, py::object v) {
            // Assigning replaces the whole set of tags, and None empties it.
            e.tags.clear();
            if (v.is_none()) return;
            for (auto tag : v) e.tags.push_back(textOf(tag));
          })
      .def("setAutoincreaseEnd",
           [](E& e, py::object other) { return e.setAutoincreaseEnd(other.is_none() ? nullptr : &other.cast<const E&>()); },
           py::arg("entry") = py::none())
      .def("__repr__", [](const E& e) {
        // The name goes through Python's repr, so quotes and line breaks in it come out escaped
        // and the result stays on one line.
        return "RecordTimerEntry(name=" + py::repr(py::str(e.name)).cast<std::string>() + ", begin=" + std::to_string(e.begin) +
               ", end=" + std::to_string(e.end) + ", serviceref=" + e.serviceRef.toString() +
               ", justplay=" + (e.justplay ? "True" : "False") + ", state=" + std::to_string(e.state) + ")";
      });
  cls.def_property(
      "eventBegin", [](const E& e) { return static_cast<long long>(e.eventBegin); },
      [](E& e, py::object v) { e.eventBegin = timeOf(v); });
  cls.def_property(
      "eventEnd", [](const E& e) { return static_cast<long long>(e.eventEnd); },
      [](E& e, py::object v) { e.eventEnd = timeOf(v); });
}

// parseEvent(ev, description=True): the begin and end of an event with the recording margins,
// its name, description and id, as a new timer takes them.
py::tuple parseEvent(py::object ev, bool withDescription) {
  // With a begin of 1000, a duration of 600 and margins of 120 before and 300 after, the answer
  // starts with 880 and 1900.
  long long begin = 0, duration = 0, eventId = 0;
  std::string name, shortText, extendedText;
  // An EpgEvent is read straight from its fields; any other object is asked through its getter
  // methods, so a Python object with the same methods will do.
  if (py::isinstance<EpgEvent>(ev)) {
    const auto& e = ev.cast<const EpgEvent&>();
    begin = e.begin, duration = e.duration, eventId = e.id;
    name = e.name, shortText = e.shortDescription, extendedText = e.extendedDescription;
  } else {
    begin = ev.attr("getBeginTime")().cast<long long>();
    duration = ev.attr("getDuration")().cast<long long>();
    eventId = ev.attr("getEventId")().cast<long long>();
    name = textOf(ev.attr("getEventName")());
    if (withDescription) {
      shortText = textOf(ev.attr("getShortDescription")());
      // The extended text is fetched just when the short one is empty, as it would not be used
      // otherwise.
      if (shortText.empty()) extendedText = textOf(ev.attr("getExtendedDescription")());
    }
  }
  std::string description;
  // The short description wins and the extended one stands in for it; the two are not joined.
  // Without `withDescription` the text stays empty.
  if (withDescription) description = shortText.empty() ? extendedText : shortText;
  // The order fits RecordTimerEntry's arguments after serviceref, so Python can write
  // RecordTimerEntry(ref, *parseEvent(event)).
  return py::make_tuple(begin - recordingMarginBefore(), begin + duration + recordingMarginAfter(), name, description,
                        eventId);
}

void bindRecordTimer(py::module_& m) {
  // Python gets no constructor and, through nodelete, no ownership: the one object belongs to C++
  // and outlives its Python wrapper's deletion.
  py::class_<RecordTimer, std::unique_ptr<RecordTimer, py::nodelete>>(m, "RecordTimer", py::dynamic_attr())
      .def_property_readonly("timer_list", [](const RecordTimer& t) { return entryList(t.timerList()); })
      .def_property_readonly("processed_timers", [](const RecordTimer& t) { return entryList(t.processedTimers()); })
      .def_property_readonly("on_state_change",
                             [](const RecordTimer&) {
                               // The list is made at the first reading and the same one is
                               // returned from then on, so callers register by appending to it and
                               // unregister by removing from it.
                               if (!stateCallbacks()) stateCallbacks() = ref(py::list());
                               return object(stateCallbacks());
                             })
      .def_property_readonly("Filename", [](const RecordTimer&) { return RecordTimer::file().string(); })
      .def(
          "record",
          [](RecordTimer& t, py::object entry, bool ignoreTSC, bool dosave) -> py::object {
            auto e = entry.cast<RecordTimerEntryPtr>();
            auto answer = t.record(e, ignoreTSC, dosave);
            if (!answer) {
              // Keeps the very object the caller passed, so later readings of timer_list return it
              // with its attributes. An object may already be set, because a state change during
              // record() can reach tellPython, which stores one.
              if (t.holds(e.get()) && !e->pythonObject) e->pythonObject = ref(entry);
              return py::none();
            }
            py::list conflicting;
            // The new timer is answered as the caller's own object, which also avoids asking for
            // an object on behalf of an entry that was refused.
            for (const auto& c : *answer) conflicting.append(c == e ? entry : objectOf(c));
            return conflicting;
          },
          py::arg("entry"), py::arg("ignoreTSC") = false, py::arg("dosave") = true)
      .def("removeEntry", [](RecordTimer& t, py::object entry) { t.removeEntry(entry.cast<RecordTimerEntryPtr>()); },
           py::arg("entry"))
      .def("timeChanged", [](RecordTimer& t, py::object entry) { t.timeChanged(entry.cast<RecordTimerEntryPtr>()); },
           py::arg("entry"))
      .def(
          "isInTimer",
          [](const RecordTimer& t, py::object eventid, py::object begin, py::object duration, py::object service) -> py::object {
            // No event id is passed on as -1. The duration below goes through timeOf like the
            // begin, so it may be a float too.
            const long long id = eventid.is_none() ? -1 : py::int_(eventid).cast<long long>();
            const auto matches = t.isInTimer(id, timeOf(begin), static_cast<long>(timeOf(duration)), timerReferenceOf(service));
            // An empty result becomes None, so a list given to Python has at least one match in
            // it.
            if (matches.empty()) return py::none();
            py::list out;
            for (const auto& match : matches) {
              out.append(py::make_tuple(static_cast<long long>(match.begin), static_cast<long long>(match.end), match.type));
            }
            return out;
          },
          py::arg("eventid"), py::arg("begin"), py::arg("duration"), py::arg("service"))
      .def("getNextRecordingTime", [](const RecordTimer& t) { return static_cast<long long>(t.nextRecordingTime()); })
      .def("getNextZapTime", [](const RecordTimer& t, py::args, py::kwargs) { return static_cast<long long>(t.nextZapTime()); })
      .def("getStillRecording", &RecordTimer::stillRecording)
      .def("isRecording", &RecordTimer::stillRecording)
      .def("saveTimer", [](RecordTimer& t) { t.save(); })
      .def("loadTimer", [](RecordTimer& t) { t.load(); })
      .def("cleanup", &RecordTimer::cleanup);
}

void bindRecordTimerModule(py::module_& m) {
  // Both imports are for their side effect of registering types: pybind11 can convert a service
  // reference, or derive from TimerEntry, once the type is known to it.
  py::module_::import("enigma");  // eServiceReference, eServiceEvent
  py::module_::import("timer");
  py::dict body;
  // Set by hand because type() would otherwise take the module name from whatever Python code is
  // running at the time of the import.
  body["__module__"] = "RecordTimer";
  for (auto [name, value] : {std::pair{"NONE", AfterEvent::None}, {"STANDBY", AfterEvent::Standby},
                             {"DEEPSTANDBY", AfterEvent::DeepStandby}, {"AUTO", AfterEvent::Auto}}) {
    body[name] = static_cast<int>(value);
  }
  // Calling type() makes an ordinary Python class with int attributes, not a bound enum.
  // AFTEREVENT.AUTO is therefore the plain 3 that an entry's afterEvent returns and accepts.
  m.attr("AFTEREVENT") = py::module_::import("builtins").attr("type")("AFTEREVENT", py::make_tuple(), body);
  bindRecordTimerEntry(m);
  bindRecordTimer(m);
  m.def("parseEvent", &parseEvent, py::arg("ev"), py::arg("description") = true);
}

// Every state change reaches the Python callables of on_state_change, with the entry.
void tellPython(const RecordTimerEntryPtr& e) {
  // This is called from the C++ side, so it first makes sure Python is running. The list is
  // missing as long as nobody has read on_state_change, and after the stop handler has run.
  if (!running() || !stateCallbacks()) return;
  py::list callbacks;
  // The loop below runs over a copy, since a callback may add or remove callbacks; changing the
  // list while iterating over it could skip one. Such a change takes effect at the next state
  // change.
  for (auto cb : object(stateCallbacks())) callbacks.append(cb);
  if (callbacks.empty()) return;
  // Made once, after the check for callbacks, so each of them receives the same object and nothing
  // is created when there are none.
  py::object entry = objectOf(e);
  for (auto cb : callbacks) {
    // Each callback has its own callLogged, not one around the whole loop.
    callLogged("a record timer's state change callback", [&] { cb(entry); });
  }
}

}  // namespace

RecordTimer* boxTimers(const Ref& timers) {
  // An object of another type answers nullptr, which callers must check. The pointer refers to the
  // box's timers and is not to be deleted.
  py::object o = object(timers);
  return py::isinstance<RecordTimer>(o) ? &o.cast<RecordTimer&>() : nullptr;
}

RecordTimerEntryPtr boxEntry(const Ref& entry) {
  py::object o = object(entry);
  // The pointer returned shares ownership with the Python object, so the entry stays alive after
  // that object is gone. Another type answers an empty pointer.
  return py::isinstance<RecordTimerEntry>(o) ? o.cast<RecordTimerEntryPtr>() : RecordTimerEntryPtr();
}

Ref entryObjects(const std::vector<RecordTimerEntryPtr>& entries) {
  py::list out;
  // Unlike in entryList, nothing says that the box holds these entries, so objectOf looks each one
  // up before storing its object.
  for (const auto& e : entries) out.append(objectOf(e));
  return ref(out);
}

Ref recordTimerObject() {
  if (!timerObject()) {
    // The module must be imported first: casting the timers fails until the RecordTimer class is
    // registered.
    importModule("RecordTimer");
    // The reference policy leaves ownership with C++. Keeping the wrapper lets attributes that
    // Python sets on it last between calls.
    timerObject() = ref(py::cast(&RecordTimer::instance(), py::return_value_policy::reference));
  }
  return timerObject();
}

void registerRecordTimerModules() {
  registerModule("timer", bindTimerModule);
  registerModule("RecordTimer", bindRecordTimerModule);
  // The listener is added once, here, and not per callback: tellPython looks up the current Python
  // callables at each state change.
  RecordTimer::instance().addStateListener(tellPython);
  // Python objects held by C++ are let go at the stop; the two statics would otherwise keep theirs
  // until the process exits. With the callback list gone, a later state change returns early from
  // tellPython.
  onStop([] {
    RecordTimer::instance().releasePython();
    stateCallbacks().reset();
    timerObject().reset();
  });
}

}  // namespace e2::python
