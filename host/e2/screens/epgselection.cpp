/*
 * Runs the programme guide screen in three modes, picked in the constructor from what is passed as
 * the service: one service's events, one event for each of several services, or the other
 * broadcasts of an event. Keys are bound by slot name and called through the screen's Python
 * object, so a subclass's method of that name takes over. Once the layout is finished, onCreate
 * fills the list; after that, selection changes drive the "Event" and "Service" sources, the date
 * and the green key. key_green_choice remembers what the green key shows and is shared by the
 * selection and timer code.
 */
#include "e2/screens/epgselection.hpp"

#include <optional>

#include "e2/base/clock.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/navigation/recordtimer_python.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/epglist.hpp"
#include "e2/screens/timerscreens.hpp"
#include "e2/text/format.hpp"
#include "e2/text/time.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

py::object serviceReferenceClass() { return python::importModule("ServiceReference").attr("ServiceReference"); }

// A service given to the guide as a ServiceReference (an eServiceReference or its text become
// one); None stays None.
py::object asServiceReference(const py::object& service) {
  if (service.is_none()) return service;
  py::object cls = serviceReferenceClass();
  // An object that is already a ServiceReference is returned as it is, so its identity and any
  // state in it are kept.
  if (py::isinstance(service, cls)) return service;
  return cls(service);
}

// None is tested first because py::str would turn it into the text "None".
std::string textOrEmpty(const py::handle& h) { return h.is_none() ? std::string() : py::str(h).cast<std::string>(); }

// A screen without an item of that name is left alone, so a subclass may drop a label.
void setText(const py::object& self, const char* name, const std::string& text) {
  if (py::object label = python::optionalItem(self, name); !label.is_none()) label.attr("setText")(text);
}

// The local calendar day of a time, as a number that orders days (year * 400 + day of year).
long dayOf(std::time_t t) {
  // The factor 400 exceeds the highest tm_yday (365), so the order holds over New Year: 31
  // December 2023 gives 2023 * 400 + 364 = 809564, 1 January 2024 gives 809600. Compare the
  // numbers, but do not subtract them to count days.
  const std::tm tm = text::localtime(t);
  return (tm.tm_year + 1900L) * 400 + tm.tm_yday;
}

}  // namespace

EPGSelection::EPGSelection(Session& session, python::Ref service, python::Ref zapFunc_, python::Ref eventid_,
                           python::Ref bouquetChangeCB_, python::Ref serviceChangeCB_)
    : Screen(session),
      zapFunc(std::move(zapFunc_)),
      bouquetChangeCB(std::move(bouquetChangeCB_)),
      serviceChangeCB(std::move(serviceChangeCB_)),
      eventid(std::move(eventid_)) {
  python::importModule("Components.Label");
  python::importModule("Components.ActionMap");
  py::object svc = python::object(service);
  py::object id = python::object(eventid);
  // A Python None becomes an empty Ref, so that the rest of the class can test these members with
  // a plain `if`. svc and id were taken before and still hold the None object for the tests below.
  for (auto* r : {&zapFunc, &bouquetChangeCB, &serviceChangeCB, &eventid}) {
    if (*r && python::object(*r).is_none()) r->reset();
  }
  // Text alone does not make a similar list: without an event id it falls through to the single
  // mode, where it is turned into a ServiceReference.
  if (PyUnicode_Check(svc.ptr()) && !id.is_none()) {
    type = EPGList::EPG_TYPE_SIMILAR;
    currentService = python::ref(asServiceReference(svc));
  } else if (PyList_Check(svc.ptr()) || PyTuple_Check(svc.ptr())) {
    type = EPGList::EPG_TYPE_MULTI;
    // A tuple is copied into a new list; a list stays the caller's own object, so what the caller
    // changes in it shows at the next fill.
    currentService = python::ref(py::list(svc));
  } else {
    type = EPGList::EPG_TYPE_SINGLE;
    // Without a service: the one that plays.
    if (svc.is_none() || !py::bool_(svc)) {
      const eServiceReference& playing = Navigation::instance().currentlyPlaying();
      svc = playing.valid() ? py::cast(playing) : py::object(py::none());
    }
    currentService = python::ref(asServiceReference(svc));
  }
  eventviewDialog = python::ref(py::none());

  auto label = [this](const char* name, std::string text) {
    add<Label>(name, std::move(text));
  };
  label("key_red", zapFunc ? i18n::gettext("Zap") : "");
  label("key_green", "");
  label("key_yellow", type == EPGList::EPG_TYPE_SINGLE ? i18n::gettext("Sort A-Z") : type == EPGList::EPG_TYPE_MULTI ? i18n::gettext("Prev") : "");
  label("key_blue", type == EPGList::EPG_TYPE_MULTI ? i18n::gettext("Next") : "");
  label("date", "");
  setItem("Service", python::ref(python::importModule("Components.Sources.ServiceEvent").attr("ServiceEvent")()));
  setItem("Event", python::ref(python::importModule("Components.Sources.Event").attr("Event")()));
  python::importModule("Components.EpgList");
  // The list's selection hook looks up onSelectionChanged by name at call time, so a subclass's
  // version runs.
  auto list = std::make_shared<EPGList>(type, slotCaller("onSelectionChanged"), python::recordTimerObject());
  add("list", list);

  auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"EPGSelectActions", "OkCancelActions"});
  const std::pair<const char*, const char*> slots[] = {
      {"cancel", "closeScreen"},   {"ok", "eventSelected"},         {"timerAdd", "timerAdd"},
      {"green", "greenButtonPressed"}, {"red", "redButtonPressed"}, {"yellow", "yellowButtonPressed"},
      {"blue", "blueButtonPressed"}, {"info", "infoKeyPressed"},    {"nextBouquet", "nextBouquet"},
      {"prevBouquet", "prevBouquet"}, {"nextService", "nextService"}, {"prevService", "prevService"},
      {"nextDay", "nextPressed"},   {"prevDay", "prevPressed"}};
  for (auto [action, slot] : slots) {
    // `slot = slot` makes a real copy, since C++17 does not let a lambda capture a structured
    // binding. The copied pointer is to a string literal and stays valid.
    actions->setAction(action, [this, slot = slot] { callSlot(slot); });
  }
  add("actions", actions);

  // py::list around an existing list refers to the same object, so the append reaches the screen's
  // own hook list. Filling waits for the layout because onCreate first has the list work out its
  // entry size.
  py::list(python::object(onLayoutFinish)).append(python::object(slotCaller("onCreate")));
  // Back on top after a screen that added or removed a timer (the event view's GREEN): the
  // clocks and the green key follow the record timers again.
  std::weak_ptr<bool> alive = alive_;
  py::list(python::object(onExecBegin)).append(py::cpp_function([this, alive] {
    if (alive.expired()) return;
    if (EPGList* l = this->list(); l && l->updateClocks()) callSlot("onSelectionChanged");
  }));
}

EPGSelection::~EPGSelection() { *alive_ = false; }

// Makes a callable that holds no strong reference to the screen, so hooks kept by the list do not
// keep the screen alive in a cycle. The name is copied, as the caller's pointer may be gone by the
// time of the call. Once alive_ is destroyed the callable returns None without touching `self`.
python::Ref EPGSelection::slotCaller(const char* name) const {
  const EPGSelection* self = this;
  std::weak_ptr<bool> alive = alive_;
  std::string slot = name;
  return python::ref(py::cpp_function([self, alive, slot](py::args args) -> py::object {
    if (alive.expired()) return py::none();
    return py::cast(self, py::return_value_policy::reference).attr(slot.c_str())(*args);
  }));
}

// Goes through the Python attribute rather than the C++ method, so overrides count. The reference
// policy keeps Python from taking ownership of the screen.
void EPGSelection::callSlot(const char* name) { py::cast(this, py::return_value_policy::reference).attr(name)(); }

// An empty Ref means a call without arguments; otherwise the values are spread as positional
// arguments.
void EPGSelection::callSlot(const char* name, const python::Ref& values) {
  py::tuple args = values ? py::tuple(python::object(values)) : py::tuple();
  py::cast(this, py::return_value_policy::reference).attr(name)(*args);
}

// The pointer is borrowed from the screen's item. It is null when there is no "list" item or when
// that item is not an EPGList, so callers test it before use.
EPGList* EPGSelection::list() const {
  if (!hasItem("list")) return nullptr;
  py::object l = python::object(item("list"));
  return py::isinstance<EPGList>(l) ? &l.cast<EPGList&>() : nullptr;
}

// ---- Filling ----------------------------------------------------------------------------------

void EPGSelection::onCreate() {
  py::object self = py::cast(this, py::return_value_policy::reference);
  py::object l = python::item(self, "list");
  // The check lets a screen put in a list of another kind that has no such method.
  if (py::hasattr(l, "recalcEntrySize")) l.attr("recalcEntrySize")();
  py::object service = python::object(currentService);
  if (type == EPGList::EPG_TYPE_MULTI) {
    // -1 asks for the events running now. The rows must be there before the cursor can go to the
    // service that plays.
    l.attr("fillMultiEPG")(service, -1);
    l.attr("moveToService")(python::object(python::ref(py::cast(Navigation::instance().currentlyPlaying()))));
    return;
  }
  // Reached with None when no service was given and nothing plays: the list stays unfilled and the
  // title unchanged.
  if (service.is_none()) return;
  if (type == EPGList::EPG_TYPE_SIMILAR) {
    l.attr("fillSimilarList")(service.attr("ref").attr("toString")(), python::object(eventid));
    return;
  }
  python::item(self, "Service").attr("newService")(service.attr("ref"));
  setTitle(i18n::gettext("EPG Selection") + " - " + textOrEmpty(service.attr("getServiceName")()));
  l.attr("fillSingleEPG")(service);
  // The guide opens on the event asked for, else on the first event: a list that begins with a
  // row of its own (a day's separator) does not open on it.
  if (EPGList* events = list()) events->moveToFirstEvent();
  // Comes after the move to the first event, so that the event asked for decides the final
  // position.
  if (eventid) l.attr("moveToEventId")(python::object(eventid));
}

// ---- Colour keys ------------------------------------------------------------------------------

void EPGSelection::redButtonPressed() {
  if (zapFunc) callSlot("zapTo");
}

void EPGSelection::greenButtonPressed() { callSlot("timerAdd"); }

void EPGSelection::yellowButtonPressed() {
  py::object self = py::cast(this, py::return_value_policy::reference);
  if (type == EPGList::EPG_TYPE_MULTI) {
    callSlot("prevPressed");
    return;
  }
  if (type != EPGList::EPG_TYPE_SINGLE) return;
  // Only the single list toggles: 0 is by time, 1 by title. From 0 a press sorts by title, and the
  // key then reads "Sort time".
  sort_type = sort_type == 0 ? 1 : 0;
  python::item(self, "list").attr("sortSingleEPG")(sort_type);
  self.attr("setSortDescription")();
}

void EPGSelection::blueButtonPressed() {
  if (type == EPGList::EPG_TYPE_MULTI) callSlot("nextPressed");
}

void EPGSelection::setSortDescription() {
  py::object self = py::cast(this, py::return_value_policy::reference);
  // The key names the order the next press gives, not the one shown.
  setText(self, "key_yellow", sort_type == 1 ? i18n::gettext("Sort time") : i18n::gettext("Sort A-Z"));
}

// ---- Moves ------------------------------------------------------------------------------------

namespace {

// The begin of the first event a multi-service list shows, else now.
long long firstShownBegin(const EPGList& l) {
  // Field 3 of a multi-service row is the begin; a row without a number there is passed over. The
  // result is the begin in the first such row, in list order, not the earliest of all.
  for (auto row : python::object(l.rows)) {
    py::object b = py::reinterpret_borrow<py::sequence>(row)[3];
    if (PyLong_Check(b.ptr())) return b.cast<long long>();
  }
  return clock().seconds();
}

// The begin of a single-service list's row i; nothing for a row without an event.
std::optional<std::time_t> rowBegin(const py::list& rows, int i) {
  // Needs 0 <= i < size. A row counts as an event when it is a tuple or list of at least three
  // fields with an integer begin in field 2, which filters out separators.
  py::object row = rows[i];
  if (!PyTuple_Check(row.ptr()) && !PyList_Check(row.ptr())) return std::nullopt;
  if (py::len(row) < 3 || !PyLong_Check(py::object(row[py::int_(2)]).ptr())) return std::nullopt;
  return static_cast<std::time_t>(row[py::int_(2)].cast<long long>());
}

}  // namespace

void EPGSelection::nextPressed() {
  EPGList* l = list();
  if (!l) return;
  if (type == EPGList::EPG_TYPE_MULTI) {
    // The services' events two hours on from the first one shown.
    const long long at = firstShownBegin(*l);
    // With a first event at 20:00 this asks for 22:00. The call goes through Python, so a replaced
    // fillMultiEPG is used.
    python::object(item("list")).attr("fillMultiEPG")(python::object(currentService), at + 2 * 3600);
    return;
  }
  // The day searches below rely on rows in begin order, so they are off while the list is sorted
  // by title.
  if (type != EPGList::EPG_TYPE_SINGLE || sort_type != 0) return;
  // The first event of a later day.
  py::list rows = py::list(python::object(l->content().list()));
  const int n = static_cast<int>(rows.size());
  auto beginAt = [&](int i) { return rowBegin(rows, i); };
  const int i = l->index();
  std::optional<long> today;
  // Searches upwards from the cursor, so a separator takes the day of the event above it. If there
  // is none, `today` stays empty and the loop below accepts the first event it meets.
  for (int j = i; j >= 0 && !today; --j) {
    if (auto b = beginAt(j)) today = dayOf(*b);
  }
  for (int j = i + 1; j < n; ++j) {
    if (auto b = beginAt(j); b && (!today || dayOf(*b) > *today)) {
      l->moveToIndex(j);
      return;
    }
  }
}

void EPGSelection::prevPressed() {
  EPGList* l = list();
  if (!l) return;
  if (type == EPGList::EPG_TYPE_MULTI) {
    const long long at = firstShownBegin(*l);
    // Two hours back, but not below -1, which fillMultiEPG reads as "now": a begin of 3600 would
    // give -3600 and becomes -1.
    python::object(item("list")).attr("fillMultiEPG")(python::object(currentService), std::max<long long>(-1, at - 2 * 3600));
    return;
  }
  if (type != EPGList::EPG_TYPE_SINGLE || sort_type != 0) return;
  // The first event of the day before the selected one's.
  py::list rows = py::list(python::object(l->content().list()));
  auto beginAt = [&](int i) { return rowBegin(rows, i); };
  const int i = l->index();
  std::optional<long> today;
  int j = i;
  // The decrement still runs after the day is found, so j ends one row above the row that gave it,
  // and the second loop goes on from there.
  for (; j >= 0 && !today; --j) {
    if (auto b = beginAt(j)) today = dayOf(*b);
  }
  if (!today) return;
  std::optional<long> previous;
  int first = -1;
  // Passes the rest of the selected day, then keeps the topmost row of the next day met. With rows
  // 0 to 4 on Mon, Mon, Tue, Tue, Wed and the cursor on 4, `first` becomes 3, then 2; row 1 is
  // another day and ends the loop, so the cursor goes to 2.
  for (; j >= 0; --j) {
    auto b = beginAt(j);
    if (!b) continue;
    const long d = dayOf(*b);
    if (d == *today) continue;
    if (previous && d != *previous) break;
    previous = d;
    first = j;
  }
  // On the first day in the list `first` is still -1 and the cursor stays.
  if (first >= 0) l->moveToIndex(first);
}

// The owner of the callback does the switching: it gets the direction (1 or -1) and this screen.
// Without a callback the key does nothing; the bouquet keys work the same way.
void EPGSelection::nextService() {
  if (serviceChangeCB) python::object(serviceChangeCB)(1, py::cast(this, py::return_value_policy::reference));
}

void EPGSelection::prevService() {
  if (serviceChangeCB) python::object(serviceChangeCB)(-1, py::cast(this, py::return_value_policy::reference));
}

void EPGSelection::nextBouquet() {
  if (bouquetChangeCB) python::object(bouquetChangeCB)(1, py::cast(this, py::return_value_policy::reference));
}

void EPGSelection::prevBouquet() {
  if (bouquetChangeCB) python::object(bouquetChangeCB)(-1, py::cast(this, py::return_value_policy::reference));
}

// ---- Events -----------------------------------------------------------------------------------

void EPGSelection::eventSelected() {
  if (zapFunc) {
    callSlot("zapTo");
  } else {
    callSlot("infoKeyPressed");
  }
}

void EPGSelection::zapTo() {
  if (!zapFunc) return;
  py::object self = py::cast(this, py::return_value_policy::reference);
  py::object cur = python::item(self, "list").attr("getCurrent")();
  py::object service = cur[py::int_(1)];
  // On a separator getCurrent gives the filled service, so zapping works from there too; None
  // comes from a list without rows.
  if (service.is_none()) return;
  python::object(zapFunc)(service.attr("ref"));
}

void EPGSelection::infoKeyPressed() {
  py::object self = py::cast(this, py::return_value_policy::reference);
  py::object cur = python::item(self, "list").attr("getCurrent")();
  py::object event = cur[py::int_(0)];
  py::object service = cur[py::int_(1)];
  // A separator or an empty list has no event to show.
  if (event.is_none()) return;
  py::object view = python::importModule("Screens.EventView").attr("EventViewSimple");
  // The view gets bound methods of this screen, through which it can step to a neighbouring event
  // or open the similar broadcasts.
  self.attr("session").attr("open")(view, event, service, self.attr("eventViewCallback"), self.attr("openSimilarList"));
}

void EPGSelection::eventViewCallback(python::Ref setEvent, python::Ref setService, int val) {
  py::object self = py::cast(this, py::return_value_policy::reference);
  py::object l = python::item(self, "list");
  EPGList* list = this->list();
  if (!list) return;
  const int from = list->index();
  const int n = list->count();
  const int step = val < 0 ? -1 : 1;
  // The nearest row on that side that has an event; none: the view keeps its event.
  for (int j = from + step; j >= 0 && j < n; j += step) {
    // getCurrent reads the selected row, so the cursor itself has to move while searching. A val
    // of 0 counts as forward.
    list->moveToIndex(j);
    py::object cur = l.attr("getCurrent")();
    if (cur[py::int_(0)].is_none() || cur[py::int_(1)].is_none()) continue;
    python::object(setService)(cur[py::int_(1)]);
    python::object(setEvent)(cur[py::int_(0)]);
    return;
  }
  // No event on that side: the cursor returns to where it started, matching the view.
  list->moveToIndex(from);
}

void EPGSelection::openSimilarList(python::Ref eventid_, python::Ref refstr) {
  py::object cls = python::importModule("Screens.EpgSelection").attr("EPGSelection");
  // The service goes as text together with an event id, the pair that makes the constructor choose
  // the similar mode. The None leaves zapFunc empty, so OK in the new screen opens the event view.
  py::cast(this, py::return_value_policy::reference)
      .attr("session")
      .attr("open")(cls, py::str(python::object(refstr)), py::none(), python::object(eventid_));
}

void EPGSelection::onSelectionChanged() {
  py::object self = py::cast(this, py::return_value_policy::reference);
  // Rows are rebuilt before the selected one is read, so the clocks and the green key reflect the
  // same timers.
  if (EPGList* l = list()) l->updateClocks();
  py::object cur = python::item(self, "list").attr("getCurrent")();
  py::object event = cur[py::int_(0)];
  py::object service = cur[py::int_(1)];
  python::item(self, "Event").attr("newEvent")(event);
  python::item(self, "Service").attr("newService")(service.is_none() ? py::object(py::none()) : service.attr("ref"));
  if (event.is_none()) {
    setText(self, "key_green", "");
    setText(self, "date", "");
    // Recording the blank key makes the next row with an event write its text again.
    key_green_choice = EMPTY;
    return;
  }
  setText(self, "date", text::strftime("%a %d.%m.%Y", text::localtime(event.attr("getBeginTime")().cast<long long>())));
  const long long id = event.attr("getEventId")().cast<long long>();
  const eServiceReference ref = service.attr("ref").cast<eServiceReference>();
  bool recorded = false;
  for (const auto& t : RecordTimer::instance().timerList()) {
    // Both parts must match, because event ids are unique only within a service. Timers without an
    // event id are skipped.
    if (t->eit && *t->eit == id && t->serviceRef.toCompareString() == ref.toCompareString()) {
      recorded = true;
      break;
    }
  }
  const int choice = recorded ? REMOVE_TIMER : ADD_TIMER;
  // The label is written only when its meaning changes, which spares a redraw at each cursor move;
  // code that sets the key elsewhere must therefore update key_green_choice too.
  if (choice != key_green_choice) {
    setText(self, "key_green", recorded ? i18n::gettext("Remove timer") : i18n::gettext("Add timer"));
    key_green_choice = choice;
  }
}

// ---- Timers -----------------------------------------------------------------------------------

void EPGSelection::timerAdd() {
  py::object self = py::cast(this, py::return_value_policy::reference);
  py::object cur = python::item(self, "list").attr("getCurrent")();
  addOrRemoveEventTimer(python::ref(self), python::ref(cur[py::int_(0)]), python::ref(cur[py::int_(1)]));
}

// Three outcomes: NotAdded puts the key back to "Add timer", InConflict leaves the key and the
// clocks as they are, and Added switches the key and refreshes the clocks.
void EPGSelection::finishedAdd(python::Ref answer) {
  py::object self = py::cast(this, py::return_value_policy::reference);
  switch (recordAnsweredTimer(python::ref(self), answer)) {
    case AnsweredTimer::NotAdded:
      // A blank key belongs to a row without an event and stays blank.
      if (key_green_choice != EMPTY) {
        setText(self, "key_green", i18n::gettext("Add timer"));
        key_green_choice = ADD_TIMER;
      }
      return;
    case AnsweredTimer::InConflict:
      return;
    case AnsweredTimer::Added:
      break;
  }
  setText(self, "key_green", i18n::gettext("Remove timer"));
  key_green_choice = REMOVE_TIMER;
  if (EPGList* l = list()) l->updateClocks();
}

void EPGSelection::finishSanityCorrection(python::Ref answer) {
  // Called through Python so that a subclass's finishedAdd also receives this answer.
  py::cast(this, py::return_value_policy::reference).attr("finishedAdd")(python::object(answer));
}

void EPGSelection::removeTimer(python::Ref timer) {
  py::object self = py::cast(this, py::return_value_policy::reference);
  removeEventTimer(timer);
  // The selection has not moved, so onSelectionChanged cannot be relied on here: the key, its
  // remembered choice and the clocks are brought up to date by hand.
  setText(self, "key_green", i18n::gettext("Add timer"));
  key_green_choice = ADD_TIMER;
  if (EPGList* l = list()) l->updateClocks();
}

void EPGSelection::closeScreen() { close(python::ref(py::make_tuple(false))); }

}  // namespace e2
