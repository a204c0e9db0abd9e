/*
 * Shows EPG events as a list for one service, for several services or for similar broadcasts, with
 * a clock picture where a record timer covers the event. A fill method queries the cache,
 * showRows() hands the raw tuples to the list content, and the content asks for cells when it
 * needs a row. Cells come either from typedRow() directly or, when Python code replaced the row
 * builder, from a call through the Python object; both ways share the same three layout functions.
 * The list type fixes the order of the fields in a row, so the queries, builders and selection
 * methods have to agree on it. Callbacks hold a weak pointer to the list, as the content can
 * outlive it.
 */
#include "e2/screens/epglist.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <filesystem>

#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/skin.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/navigation/recordtimer_python.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/sort.hpp"
#include "e2/text/time.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

constexpr int kClockSize = 21;  // the clock icons' cell

python::Ref newMultiContent() {
  return python::ref(python::importModule("enigma").attr("eListboxPythonMultiContent")());
}

// A service from Python: an eServiceReference, its text, or an object with one as `ref`
// (ServiceReference); an invalid reference for anything else.
eServiceReference referenceOf(const py::handle& value) {
  if (value.is_none()) return {};
  if (py::isinstance<eServiceReference>(value)) return value.cast<eServiceReference>();
  if (PyUnicode_Check(value.ptr())) return eServiceReference(value.cast<std::string>());
  if (py::hasattr(value, "ref")) {
    // One level is unpacked: the `ref` attribute has to be an eServiceReference itself, and no
    // exception is raised when it is not.
    py::object ref = value.attr("ref");
    if (py::isinstance<eServiceReference>(ref)) return ref.cast<eServiceReference>();
  }
  return {};
}

py::object serviceReferenceObject(const eServiceReference& ref) {
  return python::importModule("ServiceReference").attr("ServiceReference")(ref);
}

// The field i of a row, None when the row is no sequence or is shorter.
py::object field(const py::handle& row, Py_ssize_t i) {
  if (!PyTuple_Check(row.ptr()) && !PyList_Check(row.ptr())) return py::none();
  if (PySequence_Size(row.ptr()) <= i) return py::none();
  // PySequence_GetItem returns a new reference, hence steal; borrowing here would leak one
  // reference per field read.
  return py::reinterpret_steal<py::object>(PySequence_GetItem(row.ptr(), i));
}

// The list's rows are typed cells written as short entries, (type, x, y, w, h, font, flags,
// text) and (type, x, y, w, h, picture): texts left and centred in the row's height.
TextCell textCell(int x, int width, int height, int font, std::string text) {
  TextCell c;
  // The cell spans the whole row height from y = 0, and the centring flag places the text within
  // it.
  c.rect = {{x, 0}, {width, height}};
  c.font = font;
  c.flags = RT_HALIGN_LEFT | RT_VALIGN_CENTER;
  c.text = std::move(text);
  c.form = EntryForm::Short;
  return c;
}

// None becomes an empty text; str() would show the word "None" in the row.
std::string cellText(const py::object& value) { return value.is_none() ? std::string() : py::str(value).cast<std::string>(); }

// A row and the clock picture it shows: the list's own loaded picture, which its tuple carries.
struct EventRow {
  MultiContentRow cells;
  python::Ref clock;
  python::Ref tuple() const {
    // The function given to rowTuple answers with the one loaded clock whatever the path, which
    // works because a builder adds at most one picture to a row.
    return rowTuple(python::ref(py::none()), cells, [this](const std::string&) { return clock; });
  }
};

std::string timeText(const char* format, std::time_t t) { return text::strftime(format, text::localtime(t)); }

// What the record timers are now, as far as the clock pictures go.
std::size_t timerSignature() {
  // A hash over the timers in list order. The pointer tells entries apart, the other values catch
  // edits that change which events are covered or which picture is shown. Equal values are taken
  // as "nothing changed".
  std::size_t h = 0;
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  for (const auto& t : RecordTimer::instance().timerList()) {
    mix(std::hash<const void*>{}(t.get()));
    mix(static_cast<std::size_t>(t->begin));
    mix(static_cast<std::size_t>(t->end));
    mix(static_cast<std::size_t>(t->eit.value_or(-1)));
    // Packs the flags below the repeat value: repeated 3 with justplay set gives 24 + 2 = 26.
    mix(static_cast<std::size_t>(t->repeated) << 3 | t->disabled << 2 | t->justplay << 1 | t->alwaysZap);
  }
  return h;
}

// The clock picture of a row's event at x when a record timer covers it (the list's
// getPixmapForEntry, through Python: a subclass may replace it); the x after it.
int appendClock(EventRow& row, const py::object& self, const python::Ref& clocks, const python::Ref& service,
                const python::Ref& eventId, const py::object& begin, const python::Ref& duration, int x, int height) {
  // The lookup by attribute is what lets an override of getPixmapForEntry take part even when the
  // rest of the row is built directly in C++.
  py::object clock = self.attr("getPixmapForEntry")(python::object(service), python::object(eventId), begin,
                                                    python::object(duration));
  // No clock leaves x where it was, so the text that follows starts further left. Zero and
  // negative numbers count as no clock, just as None does.
  if (!PyLong_Check(clock.ptr()) || clock.cast<int>() <= 0) return x;
  py::object picture = python::object(clocks)[clock];
  PictureCell c;
  // Centred in the row: for a height of 30 the picture starts at (30 - 21) / 2 = 4; a row lower
  // than the icon starts it at 0.
  c.rect = {{x, std::max(0, (height - kClockSize) / 2)}, {kClockSize, kClockSize}};
  // The entry in `clocks` may be None when the skin has no such icon. The cell is then added
  // without a path and still takes up its space.
  if (py::isinstance<PixmapFile>(picture)) c.picture = picture.cast<const PixmapFile&>().path;
  c.form = EntryForm::Short;
  row.cells.push_back(std::move(c));
  row.clock = python::ref(picture);
  // The icon's 21 pixels and a gap of 8, so the next text moves right by 29.
  return x + kClockSize + 8;
}

}  // namespace

std::string EPGList::clockIconName(int index) {
  static constexpr const char* prefixes[] = {"epg", "zap", "zaprec", "repepg", "repzap", "repzaprec"};
  static constexpr const char* suffixes[] = {"_add", "_pre", "", "_prepost", "_post"};
  // The range check guards the two tables, so kClockCount must not exceed their 6 x 5 = 30
  // combinations.
  if (index < 0 || index >= kClockCount) return {};
  // Five places per group: index 7 is group 1, place 2, which gives "zapclock.png"; index 14 is
  // group 2, place 4, "zaprecclock_post.png".
  return std::string("skin_default/icons/") + prefixes[index / 5] + "clock" + suffixes[index % 5] + ".png";
}

EPGList::EPGList(int type, python::Ref selChangedCB, python::Ref timer)
    : MenuList(newMultiContent(), true), onSelChanged(python::Ref::steal(PyList_New(0))), type_(type), timer_(std::move(timer)) {
  // None is turned into an empty reference, so getPixmapForEntry() can ask for the timer with a
  // plain truth test.
  if (timer_ && python::object(timer_).is_none()) timer_.reset();
  // py::list around an object that is already a list refers to that same list, so append() reaches
  // onSelChanged itself and not a copy. The selection hook below relies on the same behaviour.
  if (selChangedCB && !python::object(selChangedCB).is_none()) py::list(python::object(onSelChanged)).append(python::object(selChangedCB));
  rows = python::Ref::steal(PyList_New(0));
  // The selection hooks and the row builder reach the slots through the Python object.
  py::list(python::object(onSelectionChanged)).append(python::object(slotCaller("selectionChanged")));
  // Kept as a member so that the destructor can recognise its own builder in the content.
  buildCaller_ = slotCaller(rowBuilderName());
  auto& multi = static_cast<MultiListContent&>(content());
  multi.setBuildFunc(buildCaller_);
  // While the row builder is the list's own, rows go straight to the instance (typedRow).
  std::weak_ptr<bool> alive = alive_;
  // An empty result makes the content fall back on the build function. The lambda captures `this`
  // unowned, so it has to look at the weak pointer before it touches the list.
  multi.setTypedRows([this, alive](const python::Ref& item) -> std::optional<MultiContentRow> {
    if (alive.expired()) return std::nullopt;
    return typedRow(item);
  });
  py::object enigma = python::importModule("enigma");
  // Without an eEPGCache in the module epgcache_ stays empty, and the queries then give empty
  // lists.
  if (py::hasattr(enigma, "eEPGCache")) epgcache_ = python::ref(enigma.attr("eEPGCache").attr("getInstance")());
  // The record timers' clocks: the current skin's icons, else the skins folder's.
  py::list pictures;
  // A missing icon adds None and is not left out, because a clock's index is its position in this
  // list.
  for (int i = 0; i < kClockCount; ++i) {
    const std::string path = resolveFilename(Scope::CurrentSkin, clockIconName(i));
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
      pictures.append(py::cast(std::make_shared<PixmapFile>(PixmapFile{path})));
    } else {
      pictures.append(py::none());
    }
  }
  clocks = python::ref(pictures);
  // The starting point for updateClocks(), which reports changes made after this moment.
  timersSeen_ = timerSignature();
}

EPGList::~EPGList() {
  *alive_ = false;
  // The content may outlive the list (another holder of `l`): it must not call into it.
  auto& multi = static_cast<MultiListContent&>(content());
  // Just the list's own builder is taken away; one that other code has set on the content stays.
  if (buildCaller_ && multi.buildFunc().is(buildCaller_)) multi.setBuildFunc({});
  multi.setTypedRows({});
  endListKeys();
}

python::Ref EPGList::slotCaller(const char* name) const {
  const EPGList* self = this;
  std::weak_ptr<bool> alive = alive_;
  std::string slot = name;
  // The method is looked up by name at each call, so an override in a subclass or an attribute set
  // later is found. Capturing a raw pointer with a weak one, not a Python reference, avoids a
  // cycle in which the list holds the content, the content holds the callback and the callback
  // holds the list. Once the list is gone, the call returns None.
  return python::ref(py::cpp_function([self, alive, slot](py::args args) -> py::object {
    if (alive.expired()) return py::none();
    return py::cast(self, py::return_value_policy::reference).attr(slot.c_str())(*args);
  }));
}


bool EPGList::updateClocks() {
  // Cheap enough to ask often: rows are invalidated just when the timers' signature differs from
  // the one last seen, and the result tells the caller whether that happened.
  const std::size_t now = timerSignature();
  if (now == timersSeen_) return false;
  timersSeen_ = now;
  content().invalidate();
  return true;
}

void EPGList::postWidgetCreate(eWidget& w) {
  MenuList::postWidgetCreate(w);
  // Set after the base class has set up the widget, so that this choice is the one that holds.
  setWrapAround(true);
}

void EPGList::showRows(python::Ref list) {
  // `rows` and the content refer to the same Python list. The signature is renewed because the new
  // rows will show the timers as they are now, and updateClocks() need not redraw them for older
  // changes.
  rows = list;
  timersSeen_ = timerSignature();
  content().setList(std::move(list));
}

// ---- EPG cache ------------------------------------------------------------------------------

python::Ref EPGList::queryEPG(python::Ref query, python::Ref buildFunc) {
  // Without a cache the caller still gets a list, so the fill methods need no special case.
  if (!epgcache_) return python::Ref::steal(PyList_New(0));
  py::object cache = python::object(epgcache_);
  py::object fn = python::object(buildFunc);
  // The builder is passed on only when there is one; with None the cache is called with the query
  // alone.
  py::object out = fn.is_none() ? cache.attr("lookupEvent")(python::object(query))
                                : cache.attr("lookupEvent")(python::object(query), fn);
  return python::ref(out);
}

void EPGList::fillSingleEPG(python::Ref service) {
  // queryEPG and selectionChanged are called through the Python object, so that a subclass which
  // overrides them is respected. The other fill methods do the same.
  py::object self = py::cast(this, py::return_value_policy::reference);
  // Remembered for getCurrent(), which reports this service when the selected row is no event.
  filledService_ = referenceOf(python::object(service));
  py::list query;
  // The five letters ask for the fields in the order of buildSingleEntry's parameters. typedRow(),
  // sortSingleEPG() and the selection methods use the same positions, so a change here has to be
  // made there too.
  query.append("RIBDT");
  query.append(py::make_tuple(filledService_.toString(), 0, -1, -1));
  showRows(python::ref(self.attr("queryEPG")(query)));
  self.attr("selectionChanged")();
}

void EPGList::fillSimilarList(const std::string& refstr, int eventId) {
  py::object self = py::cast(this, py::return_value_policy::reference);
  filledService_ = eServiceReference(refstr);
  py::list found;
  if (epgcache_) {
    py::object cache = python::object(epgcache_);
    py::object similar = python::importModule("enigma").attr("eEPGCache").attr("SIMILAR_BROADCASTINGS_SEARCH");
    // Field order here differs from the single list: the service name comes fourth and the
    // duration last, as buildSimilarEntry takes them. At most 1024 matches are asked for.
    found = py::list(cache.attr("search")(py::make_tuple("RIBND", 1024, similar, refstr, eventId)));
    // Field 2 is the begin time, so the broadcasts are listed in the order in which they start.
    found.attr("sort")(py::arg("key") = py::cpp_function([](py::handle row) { return field(row, 2); }));
  }
  showRows(python::ref(found));
  self.attr("selectionChanged")();
}

void EPGList::fillMultiEPG(python::Ref services, std::time_t stime) {
  py::object self = py::cast(this, py::return_value_policy::reference);
  // Several services are shown, so there is no single one for getCurrent() to name on a row
  // without an event.
  filledService_ = {};
  py::list query;
  // These rows have seven fields, with one in front of the service that the builder ignores. That
  // is why the service is at index 1 and the event id at index 2 in this type, against 0 and 1 in
  // the others.
  query.append("X0RIBDTN");
  for (auto s : python::object(services)) {
    query.append(py::make_tuple(referenceOf(s).toString(), 0, static_cast<long long>(stime)));
  }
  showRows(python::ref(self.attr("queryEPG")(query)));
  self.attr("selectionChanged")();
}

void EPGList::sortSingleEPG(int type) {
  py::object list = python::object(rows);
  if (list.is_none() || py::len(list) == 0 || !PyList_Check(list.ptr())) return;
  // Taken before showRows() replaces the rows, since the selected row is found again by this id at
  // the end.
  py::object eventId = python::object(getSelectedEventId());
  std::vector<py::object> items;
  for (auto row : list) items.push_back(py::reinterpret_borrow<py::object>(row));
  // Rows without a begin time (separators) sort first in time order, as None has no time.
  auto beginOf = [](const py::object& row) {
    py::object b = field(row, 2);
    return PyLong_Check(b.ptr()) ? b.cast<long long>() : std::numeric_limits<long long>::min();
  };
  if (type == 1) {
    // The key is a pair, so equal titles are ordered by time: "News" at 20:00 comes after "news"
    // at 18:00, as case is ignored. A row without a text title gets an empty one and comes first.
    text::stableSort(items, [&](const py::object& row) {
      py::object title = field(row, 4);
      return std::pair{PyUnicode_Check(title.ptr()) ? text::lower(title.cast<std::string>()) : std::string(), beginOf(row)};
    });
  } else {
    text::stableSort(items, beginOf);
  }
  // A new list is filled and shown; the object that `rows` referred to keeps its old order for
  // anyone else who holds it.
  py::list sorted;
  for (auto& row : items) sorted.append(row);
  showRows(python::ref(sorted));
  moveToEventId(python::ref(eventId));
}

// ---- Timers ---------------------------------------------------------------------------------

int EPGList::clockIndex(const eServiceReference& service, long long eventId, std::time_t begin, long duration) const {
  const auto matches = RecordTimer::instance().isInTimer(eventId, begin, duration, service);
  // Zero stands for no clock; getPixmapForEntry() turns it into None.
  if (matches.empty()) return 0;
  auto indexOf = [](const TimerMatch& m) {
    // The match type carries two things: the part before ZapOffset's multiple is the place within
    // the event, the multiple is the kind of timer. A type of ZapOffset + 2 gives 5 * 1 + 2 = 7
    // for a single timer, and a repeated one moves ClockRepeated groups further. The result
    // indexes `clocks` in the order of clockIconName().
    const int group = m.type / TimerMatch::ZapOffset + (m.entry && m.entry->repeated ? ClockRepeated : 0);
    return 5 * group + m.type % TimerMatch::ZapOffset;
  };
  // One timer over the whole event decides; the first and the last part recorded by two timers
  // show as the picture of a part inside; else the first timer's picture.
  bool first = false, last = false;
  for (const auto& m : matches) {
    const int place = m.type % TimerMatch::ZapOffset;
    // Returns from within the loop, so a full cover wins even when partial matches came before it.
    if (place == ClockWhole) return indexOf(m);
    first = first || place == ClockPost;
    last = last || place == ClockPre;
  }
  const int index = indexOf(matches.front());
  // Taking off the remainder keeps the first timer's group and changes the place: index 9 goes
  // back to 5 and then gets ClockPrePost added.
  if (first && last) return index - index % 5 + ClockPrePost;
  return index;
}

python::Ref EPGList::getPixmapForEntry(python::Ref service, python::Ref eventId, python::Ref beginTime, python::Ref duration) {
  py::object begin = python::object(beginTime);
  // Without a timer object, or for a row whose begin time is missing or zero, there is nothing to
  // compare with and the row has no clock.
  if (!timer_ || begin.is_none() || !PyLong_Check(begin.ptr()) || begin.cast<long long>() == 0) return python::ref(py::none());
  py::object timer = python::object(timer_);
  py::object id = python::object(eventId);
  // An event id that is no number becomes -1 and a missing duration 0, so the time comparison can
  // still be made.
  const long long eid = PyLong_Check(id.ptr()) ? id.cast<long long>() : -1;
  const long length = PyLong_Check(python::object(duration).ptr()) ? python::object(duration).cast<long>() : 0;
  int index = 0;
  // Compared by identity: if the timer is the framework's own object, the C++ timers are asked
  // directly and no Python list of matches is built.
  if (timer.ptr() == python::object(python::recordTimerObject()).ptr()) {
    index = clockIndex(referenceOf(python::object(service)), eid, static_cast<std::time_t>(begin.cast<long long>()), length);
  } else {
    // Another party's timer object: the framework's answer, a list of (begin, end, type), or
    // None; the first match's type is the picture.
    py::object found = timer.attr("isInTimer")(id, begin, length, python::object(service));
    if (!found.is_none() && py::len(found) > 0) {
      py::object first = found[py::int_(0)];
      // Two shapes are understood: a list of matches such as [(10, 20, 7)], where the type is at
      // index 2 of the first, and a single pair such as (30, 7), where it is at index 1. Both give
      // 7.
      py::object type = PyTuple_Check(first.ptr()) || PyList_Check(first.ptr()) ? field(first, 2) : field(found, 1);
      if (PyLong_Check(type.ptr())) index = type.cast<int>();
    }
  }
  // Index 0 means no match and an index past the end has no picture; both give None, so
  // appendClock() gets an index that exists in `clocks`.
  if (index <= 0 || index >= kClockCount) return python::ref(py::none());
  return python::ref(py::int_(index));
}

// ---- Rows -----------------------------------------------------------------------------------

namespace {

// The row width and height the builders lay their cells out in: the instance's, else 600 x 30.
eSize rowSize(const EPGList& list) {
  // The cast gives null while the list has no widget, so rows can be built before the screen is
  // shown.
  const auto* box = dynamic_cast<const eListbox*>(list.instance());
  return box ? eSize{box->size().w, box->itemHeight()} : eSize{600, 30};
}

EventRow singleRow(EPGList& list, const python::Ref& service, const python::Ref& eventId, const python::Ref& beginTime,
                   const python::Ref& duration, const python::Ref& eventName) {
  py::object self = py::cast(&list, py::return_value_policy::reference);
  const auto [width, height] = rowSize(list);
  EventRow row;
  py::object begin = python::object(beginTime);
  // A row without a service or with a begin time that is no number is a separator; its text is
  // carried in the begin field.
  if (python::object(service).is_none() || !PyLong_Check(begin.ptr())) {
    // A row of its own (a separator): its text over the whole row.
    row.cells.push_back(textCell(4, width - 8, height, 0, cellText(begin)));
    return row;
  }
  const auto t = static_cast<std::time_t>(begin.cast<long long>());
  constexpr int timeWidth = 170;
  row.cells.push_back(textCell(4, timeWidth, height, 0, timeText("%a %d.%m %H:%M", t)));
  int x = timeWidth + 10;
  // In a row 600 wide the title starts at 180 and is 600 - 180 - 4 = 416 wide; with a clock it
  // starts at 209 and is 387 wide.
  x = appendClock(row, self, list.clocks, service, eventId, begin, duration, x, height);
  // The width is held at zero or above for rows narrower than the columns before it. Font 1 is the
  // second font set by setFontsize().
  row.cells.push_back(textCell(x, std::max(0, width - x - 4), height, 1, cellText(python::object(eventName))));
  return row;
}

EventRow similarRow(EPGList& list, const python::Ref& service, const python::Ref& eventId, const python::Ref& beginTime,
                    const python::Ref& serviceName, const python::Ref& duration) {
  py::object self = py::cast(&list, py::return_value_policy::reference);
  const auto [width, height] = rowSize(list);
  EventRow row;
  py::object begin = python::object(beginTime);
  // Without a begin time the row stays empty: it has no cells, but its tuple is still valid.
  if (!PyLong_Check(begin.ptr())) return row;
  constexpr int timeWidth = 170;
  row.cells.push_back(textCell(4, timeWidth, height, 0, timeText("%a %d.%m %H:%M", begin.cast<long long>())));
  int x = timeWidth + 10;
  x = appendClock(row, self, list.clocks, service, eventId, begin, duration, x, height);
  // The service name takes the place of the title, since the rows are found as broadcasts of a
  // similar event and differ in where and when.
  row.cells.push_back(textCell(x, std::max(0, width - x - 4), height, 1, cellText(python::object(serviceName))));
  return row;
}

EventRow multiRow(EPGList& list, const python::Ref& service, const python::Ref& eventId, const python::Ref& beginTime,
                  const python::Ref& duration, const python::Ref& eventName, const python::Ref& serviceName) {
  py::object self = py::cast(&list, py::return_value_policy::reference);
  const auto [width, height] = rowSize(list);
  EventRow row;
  constexpr int serviceWidth = 200;
  row.cells.push_back(textCell(4, serviceWidth, height, 0, cellText(python::object(serviceName))));
  int x = serviceWidth + 10;
  py::object begin = python::object(beginTime);
  // A service without an event keeps its name, and the last column then starts at 210. With an
  // event the time takes 70, so the title starts at 280, or at 309 behind a clock.
  if (PyLong_Check(begin.ptr())) {
    const auto t = static_cast<std::time_t>(begin.cast<long long>());
    row.cells.push_back(textCell(x, 60, height, 1, timeText("%H:%M", t)));
    x += 70;
    x = appendClock(row, self, list.clocks, service, eventId, begin, duration, x, height);
  }
  row.cells.push_back(textCell(x, std::max(0, width - x - 4), height, 1, cellText(python::object(eventName))));
  return row;
}

}  // namespace

// The builders that Python sees. They wrap the same layout functions as typedRow(), so a row looks
// the same whichever way it was built.
python::Ref EPGList::buildSingleEntry(python::Ref service, python::Ref eventId, python::Ref beginTime, python::Ref duration,
                                      python::Ref eventName) {
  return singleRow(*this, service, eventId, beginTime, duration, eventName).tuple();
}

python::Ref EPGList::buildSimilarEntry(python::Ref service, python::Ref eventId, python::Ref beginTime,
                                       python::Ref serviceName, python::Ref duration) {
  return similarRow(*this, service, eventId, beginTime, serviceName, duration).tuple();
}

python::Ref EPGList::buildMultiEntry(python::Ref /*changecount*/, python::Ref service, python::Ref eventId,
                                     python::Ref beginTime, python::Ref duration, python::Ref eventName,
                                     python::Ref serviceName) {
  return multiRow(*this, service, eventId, beginTime, duration, eventName, serviceName).tuple();
}

// The name is used both to call the builder and to test whether it was replaced, so it has to be
// the exact attribute name in Python. A new type also needs its case in typedRow().
const char* EPGList::rowBuilderName() const {
  return type_ == EPG_TYPE_MULTI ? "buildMultiEntry" : type_ == EPG_TYPE_SIMILAR ? "buildSimilarEntry" : "buildSingleEntry";
}

bool EPGList::slotIsOwn(const char* name, const std::type_info& cls) const {
  // Answers whether Python would find this class's own method under the name. A "no" just means
  // that rows take the way through Python, so every doubtful case is answered with false.
  const auto* bound = py::detail::get_type_info(cls);
  if (!bound) return false;  // not bound yet: nothing of it can be the attribute
  const auto* boundClass = reinterpret_cast<const PyObject*>(bound->type);
  py::object self = py::cast(this, py::return_value_policy::reference);
  PyTypeObject* type = Py_TYPE(self.ptr());
  // A class of Python's own with __getattr__ or __getattribute__ may answer anything.
  if (type->tp_getattro != PyObject_GenericGetAttr) return false;
  py::str key(name);
  // An attribute set on the instance itself comes before a plain method of the class, so its
  // presence means the builder was replaced.
  if (PyObject** dict = _PyObject_GetDictPtr(self.ptr()); dict && *dict && PyDict_Contains(*dict, key.ptr()) != 0) {
    return false;
  }
  // The first class in the method resolution order that defines it.
  PyObject* mro = type->tp_mro;
  for (Py_ssize_t i = 0; mro && i < PyTuple_GET_SIZE(mro); ++i) {
    PyObject* cls = PyTuple_GET_ITEM(mro, i);
    const int has = PyDict_Contains(reinterpret_cast<PyTypeObject*>(cls)->tp_dict, key.ptr());
    if (has < 0) PyErr_Clear();
    // The first class that defines the name decides. A subclass without a builder of its own
    // passes the search on to EPGList and gives true; one that defines it is found earlier and
    // gives false.
    if (has != 0) return cls == boundClass;
  }
  return false;
}

std::optional<MultiContentRow> EPGList::typedRow(const python::Ref& item) {
  // Asked anew for each row, because Python code may replace the builder at any time after
  // construction.
  if (!slotIsOwn(rowBuilderName(), typeid(EPGList))) return std::nullopt;
  // The row's fields as the builder takes them (a tuple of as many): else the builder's own call.
  py::object fields = python::object(item);
  if (!PyTuple_Check(fields.ptr())) return std::nullopt;
  const Py_ssize_t n = PyTuple_GET_SIZE(fields.ptr());
  auto f = [&](Py_ssize_t i) { return python::Ref::borrow(PyTuple_GET_ITEM(fields.ptr(), i)); };
  switch (type_) {
    case EPG_TYPE_MULTI:
      if (n != 7) return std::nullopt;
      // Field 0 is skipped, as in buildMultiEntry(). Just the cells are returned, without the
      // loaded picture: a picture cell carries the path of its file.
      return multiRow(*this, f(1), f(2), f(3), f(4), f(5), f(6)).cells;
    case EPG_TYPE_SIMILAR:
      if (n != 5) return std::nullopt;
      return similarRow(*this, f(0), f(1), f(2), f(3), f(4)).cells;
    default:
      // A different number of fields goes to the builder's own call, where Python reports the
      // mismatch or a subclass deals with it.
      if (n != 5) return std::nullopt;
      return singleRow(*this, f(0), f(1), f(2), f(3), f(4)).cells;
  }
}

// ---- Selection ------------------------------------------------------------------------------

void EPGList::selectionChanged() {
  py::list callbacks(python::object(onSelChanged));
  for (auto cb : callbacks) {
    // None entries are passed over, so a caller may leave one in onSelChanged.
    if (!cb.is_none()) cb();
  }
}

python::Ref EPGList::getEventFromId(python::Ref service, python::Ref eventId) const {
  py::object id = python::object(eventId);
  // A separator has no numeric id and an unreadable service gives an invalid reference; both end
  // in None before the cache is asked.
  if (!PyLong_Check(id.ptr())) return python::ref(py::none());
  const eServiceReference ref = referenceOf(python::object(service));
  if (!ref.valid()) return python::ref(py::none());
  auto event = EpgCache::instance().lookupById(ref, id.cast<int>());
  return python::ref(event ? py::cast(std::move(*event)) : py::object(py::none()));
}

python::Ref EPGList::getCurrent() const {
  python::Ref cur = current();
  if (!cur) return python::ref(py::make_tuple(py::none(), py::none()));
  py::object row = python::object(cur);
  // Multi rows have one field in front of the service, so the positions shift by one; the event id
  // follows directly after the service in all types.
  const Py_ssize_t at = type_ == EPG_TYPE_MULTI ? 1 : 0;
  py::object service = field(row, at);
  if (!PyUnicode_Check(service.ptr()) && !py::isinstance<eServiceReference>(service)) {
    // A separator or message row: no event, and the service the list shows.
    py::object shown = filledService_.valid() ? serviceReferenceObject(filledService_) : py::object(py::none());
    return python::ref(py::make_tuple(py::none(), shown));
  }
  py::object sr = serviceReferenceObject(referenceOf(service));
  py::object event = python::object(getEventFromId(python::ref(sr), python::ref(field(row, at + 1))));
  // The pair is (event, ServiceReference). The event may be None although the service is known,
  // when the cache no longer holds that id.
  return python::ref(py::make_tuple(event, sr));
}

python::Ref EPGList::getSelectedEventId() const {
  python::Ref cur = current();
  if (!cur) return python::ref(py::none());
  return python::ref(field(python::object(cur), type_ == EPG_TYPE_MULTI ? 2 : 1));
}

void EPGList::moveToEventId(python::Ref eventId) {
  py::object id = python::object(eventId);
  // None would match the first separator row, whose id is None as well, so it is turned away here.
  if (id.is_none()) return;
  const Py_ssize_t at = type_ == EPG_TYPE_MULTI ? 2 : 1;
  const int n = count();
  for (int i = 0; i < n; ++i) {
    // Compared with Python's ==, and the first match wins. When no row matches, the selection
    // stays where it is.
    if (field(python::object(content().item(i)), at).equal(id)) {
      moveToIndex(i);
      return;
    }
  }
}

void EPGList::moveToFirstEvent() {
  const Py_ssize_t at = type_ == EPG_TYPE_MULTI ? 2 : 1;
  const int n = count();
  for (int i = 0; i < n; ++i) {
    // Passes over separator rows at the top, which have no event id.
    if (!field(python::object(content().item(i)), at).is_none()) {
      moveToIndex(i);
      return;
    }
  }
}

void EPGList::moveToService(python::Ref serviceref) {
  const eServiceReference wanted = referenceOf(python::object(serviceref));
  if (!wanted.valid()) return;
  const Py_ssize_t at = type_ == EPG_TYPE_MULTI ? 1 : 0;
  const int n = count();
  for (int i = 0; i < n; ++i) {
    // Both sides are turned into references first, so a row that holds a text matches a wanted
    // ServiceReference object.
    if (referenceOf(field(python::object(content().item(i)), at)) == wanted) {
      moveToIndex(i);
      return;
    }
  }
}

void EPGList::moveUp() { moveSelection(Move::Up); }
void EPGList::moveDown() { moveSelection(Move::Down); }

// ---- Skin -----------------------------------------------------------------------------------

bool EPGList::applySkin(python::Ref /*desktop*/, python::Ref screen) {
  if (!instance()) return false;
  py::object parent = python::object(screen);
  // Skin sizes and positions are resolved against the parent; when `screen` is no Screen, the
  // whole desktop takes its place.
  const eSize parentSize = py::isinstance<Screen>(parent) ? parent.cast<Screen&>().instance().size() : skin::desktopSize();
  skin::applyAttributes(*instance(), skinAttributes, parentSize);
  // Read back after the attributes were applied, because they may set the size.
  listHeight = instance()->size().h;
  listWidth = instance()->size().w;
  // Called through Python so that a subclass can choose its own fonts; it comes last, after the
  // skin's attributes.
  py::cast(this, py::return_value_policy::reference).attr("setFontsize")();
  return true;
}

void EPGList::setFontsize() {
  auto fontAttribute = [this](const char* name, gFont fallback) {
    for (const auto& [key, value] : skinAttributes) {
      if (key != name) continue;
      try {
        return skin::parseFont(value);
      } catch (const std::exception& e) {
        // A font that cannot be read is logged once, not at every call, and the search goes on: a
        // later attribute of the same name may still be used, and otherwise the fallback is.
        log::once(log::Level::Warning, "EPG list: the font " + log::quote(value) + " cannot be read: " +
                                           log::quote(e.what(), log::kQuoteMessageMax));
      }
    }
    return fallback;
  };
  // Font 0 draws times, separator texts and the service names of a multi list; font 1 draws
  // titles, the service names of a similar list and the times of a multi list.
  content().setFont(0, fontAttribute("font", gFont{"Regular", 22}));
  content().setFont(1, fontAttribute("secondfont", gFont{"Regular", 20}));
}

// Nothing is stored per size: the layout functions ask rowSize() for each row they build, so
// discarding the built rows is enough.
void EPGList::recalcEntrySize() { content().invalidate(); }

}  // namespace e2
