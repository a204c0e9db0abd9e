// The guide's event list: construction (fonts, clock pictures), the skin step, the fill with
// day separators, the sort, the layout read at the first row, the rows' cells and the day moves.
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/eventlist.hpp"

#include <algorithm>
#include <filesystem>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidelet.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/lists.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/sort.hpp"
#include "e2/text/time.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::guidelet {

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

namespace {

// The guide's own clock files by place within a group: add, pre, plain, prepost, post. The pre
// place holds the file named "post" and the post place the file named "pre", unlike the skin's
// icons: so a row shows the same picture as the screen's clock indicator of its event
// (clockPicture), which names the guide's files by the timer check's code.
constexpr const char* kOwnClocks[] = {"epgclock_add.png", "epgclock_post.png", "epgclock.png", "epgclock_prepost.png",
                                      "epgclock_pre.png"};
// In the order of groups 1 to 5, so group g uses entry g - 1.
constexpr const char* kSkinPrefixes[] = {"zap", "zaprec", "repepg", "repzap", "repzaprec"};
// In the same place order as kOwnClocks (add, pre, plain, prepost, post), so that one place number
// means the same clock state in each group.
constexpr const char* kSkinSuffixes[] = {"_add", "_pre", "", "_prepost", "_post"};

// A picture as the host's loader gives it: its object (None for a missing file) and its path.
std::pair<py::object, std::string> loadPicture(const std::string& path) {
  // The existence test runs on the resolved path, and that path is the one returned. The
  // error_code form keeps a file system error from throwing: it counts as a missing file.
  const std::string real = e2::realPicturePath(path);
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(real, ec)) return {py::none(), {}};
  return {py::cast(std::make_shared<e2::PixmapFile>(e2::PixmapFile{real})), real};
}

// Lenient read of one row field: None when the row is neither a tuple nor a list, or is too short.
// PySequence_GetItem returns a new reference, hence the steal.
py::object field(const py::handle& row, Py_ssize_t i) {
  if (!PyTuple_Check(row.ptr()) && !PyList_Check(row.ptr())) return py::none();
  if (PySequence_Size(row.ptr()) <= i) return py::none();
  return py::reinterpret_steal<py::object>(PySequence_GetItem(row.ptr(), i));
}

// A missing or non-integer field reads as 0, so a row without a begin falls on the epoch's day
// instead of stopping the fill.
long long integerField(const py::handle& row, Py_ssize_t i) {
  py::object v = field(row, i);
  return PyLong_Check(v.ptr()) ? v.cast<long long>() : 0;
}

std::string textField(const py::handle& row, Py_ssize_t i) {
  py::object v = field(row, i);
  return PyUnicode_Check(v.ptr()) ? v.cast<std::string>() : std::string();
}

// The text sits in the begin's place; None as service, event id and title is what entryRow
// recognises a separator by.
py::tuple separatorTuple(const std::string& text) {
  return py::make_tuple(py::none(), py::none(), text, py::none(), py::none());
}

std::string tr(std::string_view msgid) { return localized(msgid); }

// Strict counterpart of textField for drawing: a wrong kind throws a type_error, which entryRow
// catches as a std::exception and turns into an empty row.
std::string textArgument(const py::handle& value, const char* what) {
  if (!PyUnicode_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " must be str, not " +
                         py::str(py::type::of(value).attr("__name__")).cast<std::string>());
  }
  return value.cast<std::string>();
}

long long integerArgument(const py::handle& value, const char* what) {
  if (!PyLong_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " must be int, not " +
                         py::str(py::type::of(value).attr("__name__")).cast<std::string>());
  }
  return value.cast<long long>();
}

// The genre code of an event's genre data: the first value of its first entry.
std::optional<int> genreCode(const py::handle& genres) {
  // PySequence_Size returns -1 with a Python error set when the length cannot be read; the error
  // is cleared so that it does not surface in a later call.
  if (genres.is_none() || !PySequence_Check(genres.ptr()) || PySequence_Size(genres.ptr()) < 1) {
    PyErr_Clear();
    return std::nullopt;
  }
  try {
    // Genre data ((16, 5),) gives 16. In (16,) the first entry is an int that cannot be indexed:
    // the error is logged once and the event has no genre.
    py::object first = py::reinterpret_borrow<py::sequence>(genres)[0];
    py::object code = py::reinterpret_borrow<py::sequence>(first)[0];
    if (PyLong_Check(code.ptr())) return code.cast<int>();
  } catch (py::error_already_set& e) {
    e2::log::once(e2::log::Level::Warning, "guide genre", "guide list: an event's genre cannot be read: {}",
                  e2::python::describe(e));
  }
  return std::nullopt;
}

}  // namespace

std::string GuideEventList::iconPath(std::string_view file) { return std::string(kIconFolder) + std::string(file); }

GuideEventList::GuideEventList(int type, e2::python::Ref selChangedCB, e2::python::Ref timer, bool withGenres)
    : EPGList(type, std::move(selChangedCB), std::move(timer)), showGenres(withGenres) {
  // Starting fonts only; setFonts replaces all four once the layout has been read from the skin.
  content().setFont(0, {"Regular", 19});
  content().setFont(1, {"Regular", 20});
  content().setFont(2, {"Regular", 21});
  content().setFont(3, {"Regular", 19});
  // Group 0: the guide's own pictures (pre and post crossed, see kOwnClocks); groups 1 to 5: the skin's.
  py::list pictures;
  std::array<py::object, 5> own;
  for (int place = 0; place < 5; ++place) {
    auto [picture, path] = loadPicture(iconPath(kOwnClocks[place]));
    own[place] = picture;
    clockPaths_[place] = path;
    // A missing file is appended as None, not skipped, so that the positions in the list stay
    // equal to the indexes in clockPaths_.
    pictures.append(picture);
  }
  clock_add_pixmap = ref(own[0]);
  clock_pre_pixmap = ref(own[1]);
  clock_pixmap = ref(own[2]);
  clock_prepost_pixmap = ref(own[3]);
  clock_post_pixmap = ref(own[4]);
  for (int group = 1; group < 6; ++group) {
    for (int place = 0; place < 5; ++place) {
      // Group 2, place 1 gives "skin_default/icons/zaprecclock_pre.png", kept at index 5 * 2 + 1 =
      // 11.
      const std::string name = std::string("skin_default/icons/") + kSkinPrefixes[group - 1] + "clock" +
                               kSkinSuffixes[place] + ".png";
      auto [picture, path] = loadPicture(e2::resolveFilename(e2::Scope::CurrentSkin, name));
      clockPaths_[static_cast<std::size_t>(5 * group + place)] = path;
      pictures.append(picture);
    }
  }
  clocks = ref(pictures);
}

GuideEventList::~GuideEventList() = default;

// ---- skin ------------------------------------------------------------------------------------

bool GuideEventList::applySkin(e2::python::Ref desktop, e2::python::Ref screen) {
  const bool applied = EPGList::applySkin(std::move(desktop), std::move(screen));
  // Set after the host's step, so that 564 stands whatever that step did to the height.
  itemHeight = 564;
  return applied;
}

// Needs layout_ to be set, as it is read without a test; resolveLayout calls this right after
// filling it.
void GuideEventList::setFonts() {
  const ListLayout& l = *layout_;
  content().setFont(0, {l.sizeBegin.family, l.sizeBegin.size});
  content().setFont(1, {l.sizeEvent.family, l.sizeEvent.size});
  content().setFont(2, {l.sizeDate.family, l.sizeDate.size});
  content().setFont(3, {l.sizeDuration.family, l.sizeDuration.size});
}

// Works once per list: after the first read, later changes to skinAttributes have no effect on the
// layout or the fonts.
void GuideEventList::resolveLayout() {
  if (layout_) return;
  layout_ = guidelet::resolveLayout(skinAttributes, plugin::hdDesktop());
  setFonts();
}

// ---- fill and sort ---------------------------------------------------------------------------

void GuideEventList::fillSingleEPG(e2::python::Ref service) { fillFor(std::move(service), 9999, 0); }

void GuideEventList::fillFor(e2::python::Ref service, long long maxRows, long long days) {
  // A ServiceReference, an eServiceReference or its text.
  py::object s = object(service);
  e2::eServiceReference target;
  // Tried in this order because only the last case reads an attribute: an object of another kind
  // without "ref" raises an AttributeError to the caller.
  if (py::isinstance<e2::eServiceReference>(s)) {
    target = s.cast<e2::eServiceReference>();
  } else if (PyUnicode_Check(s.ptr())) {
    target = e2::eServiceReference(s.cast<std::string>());
  } else {
    target = s.attr("ref").cast<e2::eServiceReference>();
  }
  fill(target, maxRows, days);
}

void GuideEventList::fill(const e2::eServiceReference& service, long long maxRows, long long days) {
  // queryEPG and selectionChanged are called on the Python object, so a subclass or instance that
  // replaces them gets the call.
  py::object self = py::cast(this, py::return_value_policy::reference);
  service_ = service;
  // The span is in minutes: 2 days give 2880, while 0 or a negative count gives -1, which sets no
  // limit.
  const long long span = days > 0 ? days * 24 * 60 : -1;
  py::list query;
  // The rows' field positions depend on this order: the code below reads the event id at 1, the
  // begin at 2, the duration at 3 and the title at 4. The genres, when asked for, come last, so
  // the other positions do not move.
  query.append(showGenres ? "RIBDTW" : "RIBDT");
  query.append(py::make_tuple(service.toString(), 0, -1, span));
  py::object found = self.attr("queryEPG")(query);

  std::vector<py::object> events;
  for (auto row : found) events.push_back(py::reinterpret_borrow<py::object>(row));
  // Only the title order sorts here; the time order is the order in which the query returned the
  // rows. Rows with the same title and duration keep that order.
  if (sortOrder == 1) {
    e2::text::stableSort(events, [](const py::object& row) {
      return std::pair{e2::text::lower(textField(row, 4)), integerField(row, 3)};
    });
  }

  // Read once, so that a fill running over midnight judges all its rows against the same day.
  const std::tm today = e2::clock().localTime();
  py::list list;
  // Grows in step with `list`: each append to one has its push_back to the other, so an index in
  // rows_ is also the index of the row on screen.
  std::vector<ListRow> kept;
  std::string lastDay;
  long long count = 0;
  for (const auto& row : events) {
    // Separators count as rows. With maxRows 2, one day with three events gives the separator and
    // two events: count is then 3 and the loop ends, at maxRows + 1 rows.
    if (count > maxRows) break;
    const std::time_t begin = static_cast<std::time_t>(integerField(row, 2));
    const std::tm t = e2::text::localtime(begin);
    const std::string day = dayKey(t);
    // lastDay starts empty and a day key is not, so the first event gets a separator too. Only a
    // change from the row before is looked at, which is enough while the rows come in time order.
    if (day != lastDay && sortOrder == 0) {
      lastDay = day;
      std::string text = longDate(t, tr, moduleDateSeparator());
      if (sameDay(t, today)) {
        text = tr("Today") + " " + text;
      } else if (isDayAfter(today, t)) {
        text = tr("Tomorrow") + " " + text;
      }
      list.append(separatorTuple(text));
      kept.push_back({ListRow::Kind::DaySeparator, 0, 0, text});
      // The separator may itself be the row that reaches the bound; the list then ends with it and
      // its event is left out.
      if (++count > maxRows) break;
    }
    list.append(row);
    kept.push_back({ListRow::Kind::Event, static_cast<int>(integerField(row, 1)), begin, {}});
    ++count;
  }
  // The single row counts as a separator for the day moves, since separator() is true for anything
  // but an event.
  if (kept.empty()) {
    const std::string text = "-- (" + tr("No events available") + ") --";
    list.append(separatorTuple(text));
    kept.push_back({ListRow::Kind::NoEvents, 0, 0, text});
  }
  // Replaced before showRows and selectionChanged, so that code run by either finds typed rows
  // matching the new list.
  rows_ = std::move(kept);
  pictures_.clear();
  // The layout is read before the rows are drawn once the skin has been applied, so that setting
  // the fonts at the first row does not draw every row a second time.
  if (instance()) resolveLayout();
  showRows(ref(list));
  self.attr("selectionChanged")();
  // Set after the selection call, so it is true when fill returns even if a handler cleared it
  // during that call.
  rowsChanged = true;
}

void GuideEventList::sortSingleEPG(int type) {
  if (rows_.empty()) return;
  // Read before the refill, which replaces the rows the cursor stands on; moveToEventId uses it
  // afterwards.
  py::object eventId = object(getSelectedEventId());
  // Must be set before fill, which reads it to choose between sorting and separators. A type other
  // than 1 means time order.
  sortOrder = type == 1 ? 1 : 0;
  // A separator's row reports the list's service; a list without one refills its own.
  py::object current = object(getCurrent());
  py::object service = field(current, 1);
  e2::eServiceReference target = service_;
  if (!service.is_none() && py::hasattr(service, "ref")) target = service.attr("ref").cast<e2::eServiceReference>();
  // Uses the default bounds, 9999 and no day limit, so the limits of an earlier fillFor do not
  // carry over to a re-sorted list.
  fill(target);
  moveToEventId(ref(eventId));
}

// ---- rows ------------------------------------------------------------------------------------

e2::MultiContentRow GuideEventList::rowCells(const std::optional<EventFields>& event, std::string_view separatorText) {
  resolveLayout();
  // No event means a separator or the no-events row, which needs neither the timer lookup nor the
  // row context.
  if (!event) return separatorRow(*layout_, separatorText);
  py::object self = py::cast(this, py::return_value_policy::reference);
  RowContext ctx;
  ctx.hd = plugin::hdDesktop();
  ctx.now = e2::clock().time();
  // Looked up on the Python object, so a replaced getPixmapForEntry is used; an answer that is not
  // an int counts as 0 below.
  py::object clock = self.attr("getPixmapForEntry")(event->service, event->eventId,
                                                    static_cast<long long>(event->begin), event->duration);
  ctx.clock = PyLong_Check(clock.ptr()) ? clock.cast<int>() : 0;
  // A pointer to the member, not a copy: the context must not outlive the list, and here it lives
  // only for this call.
  ctx.clocks = &clockPaths_;
  ctx.showGenre = showGenres;
  // Runs only if eventRow asks for an icon. An error in the module, None or an empty path all
  // leave the result empty, so the row is drawn without failing.
  ctx.genreIcon = [](int code) -> std::optional<std::string> {
    std::optional<std::string> icon;
    e2::python::ignoring("the genre icon of the guide's search module", [&] {
      // The module's global as it is now (the module is loaded: it made this list's class).
      py::object module = py::reinterpret_steal<py::object>(PyImport_GetModule(py::str(kModuleName).ptr()));
      if (!module) module = py::module_::import(kModuleName);
      py::object path = module.attr("geticonogenero")(code, 23);
      if (!path.is_none() && py::bool_(path)) icon = py::str(path).cast<std::string>();
    });
    return icon;
  };
  return eventRow(*layout_, *event, ctx);
}

e2::MultiContentRow GuideEventList::entryRow(const e2::python::Ref& service, const e2::python::Ref& eventId,
                                             const e2::python::Ref& beginTime, const e2::python::Ref& duration,
                                             const e2::python::Ref& name, const e2::python::Ref& genres) {
  try {
    // A separator's row: its text arrives in the beginTime place, as separatorTuple puts it there.
    if (object(service).is_none() && object(eventId).is_none() && object(name).is_none()) {
      return rowCells(std::nullopt, textArgument(object(beginTime), "a separator's text"));
    }
    EventFields e;
    e.service = textArgument(object(service), "service");
    e.eventId = static_cast<int>(integerArgument(object(eventId), "eventId"));
    e.begin = static_cast<std::time_t>(integerArgument(object(beginTime), "beginTime"));
    e.duration = integerArgument(object(duration), "duration");
    e.title = textArgument(object(name), "EventName");
    e.genre = genreCode(object(genres));
    return rowCells(e, {});
  } catch (const py::error_already_set& e) {
    e2::log::once(e2::log::Level::Error, "guide row " + std::string(e.what()),
                  "guide list: a row cannot be drawn and is left empty: {}", e2::python::describe(e));
  } catch (const std::exception& e) {
    e2::log::once(e2::log::Level::Error, "guide row " + std::string(e.what()),
                  "guide list: a row cannot be drawn and is left empty: {}",
                  e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
  return {};
}

std::optional<e2::MultiContentRow> GuideEventList::typedRow(const e2::python::Ref& item) {
  // The direct path holds only for the single-service type with buildSingleEntry still the class's
  // own; otherwise the host's handling decides, so that a replacement written in Python is
  // respected.
  if (type() != EPG_TYPE_SINGLE || !slotIsOwn("buildSingleEntry", typeid(GuideEventList))) {
    return EPGList::typedRow(item);
  }
  // The fields buildSingleEntry takes: five, or six with the genres.
  py::object fields = object(item);
  if (!PyTuple_Check(fields.ptr())) return std::nullopt;
  const Py_ssize_t n = PyTuple_GET_SIZE(fields.ptr());
  if (n != 5 && n != 6) return std::nullopt;
  // With five fields, index 5 gives None, which genreCode reads as no genre. The tuple's items are
  // borrowed, and `fields` keeps the tuple alive meanwhile.
  auto f = [&](Py_ssize_t i) { return e2::python::Ref::borrow(i < n ? PyTuple_GET_ITEM(fields.ptr(), i) : Py_None); };
  e2::MultiContentRow row = entryRow(f(0), f(1), f(2), f(3), f(4), f(5));
  // The pictures as the list loads them, so that they show as the Python row's would.
  for (auto& cell : row) {
    // A path whose file is missing becomes "" here.
    if (auto* picture = std::get_if<e2::PictureCell>(&cell)) picture->picture = pictureFile(picture->picture);
  }
  return row;
}

// Goes through picture(), so the lookup of a file is done once per fill however many rows name it.
std::string GuideEventList::pictureFile(const std::string& path) {
  py::object loaded = object(picture(path));
  return py::isinstance<e2::PixmapFile>(loaded) ? loaded.cast<const e2::PixmapFile&>().path : std::string();
}

e2::python::Ref GuideEventList::picture(const std::string& path) {
  if (path.empty()) return ref(py::none());
  auto it = pictures_.find(path);
  // A missing file is kept as None as well, so it is not looked for again until fill empties the
  // map.
  if (it == pictures_.end()) it = pictures_.emplace(path, ref(loadPicture(path).first)).first;
  return it->second;
}

// ---- day moves -------------------------------------------------------------------------------

int GuideEventList::nextSeparator(int from) const {
  // The search starts after `from`, so -1 covers the whole list and a separator does not find
  // itself.
  const int n = static_cast<int>(rows_.size());
  for (int i = from + 1; i < n; ++i) {
    if (rows_[static_cast<std::size_t>(i)].separator()) return i;
  }
  return -1;
}

int GuideEventList::previousSeparator(int from) const {
  // Starts two rows up, so that from a day's first event its own separator is skipped. With
  // separators at 0 and 3, row 4 starts at 2 and finds 0, while row 5 starts at 3 and finds 3, the
  // top of its own day.
  for (int i = from - 2; i >= 0; --i) {
    if (rows_[static_cast<std::size_t>(i)].separator()) return i;
  }
  return -1;
}

int GuideEventList::lastSeparator() const {
  // Stops at index 1: a list whose only separator is row 0, such as one day or the no-events row,
  // gives -1.
  for (int i = static_cast<int>(rows_.size()) - 1; i >= 1; --i) {
    if (rows_[static_cast<std::size_t>(i)].separator()) return i;
  }
  return -1;
}

}  // namespace kelvo::guidelet
