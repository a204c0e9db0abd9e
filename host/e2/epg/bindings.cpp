// The EPG cache as Python sees it: enigma.eEPGCache.
//
// lookupEvent and search answer rows whose fields follow the letters of a format: I event id,
// B begin, D duration, T title, S short description, E extended description, C the current time,
// R the service reference text, N the service name, n its short name, W the genres as
// (level1, level2) tuples, P the parental ratings as (country, rating) tuples, 0 the number 0;
// another letter gives None. X gives no field: with it a query that finds no event still
// answers one row (its event fields None).
#include <optional>
#include <unordered_map>

#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/epg/bindings.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/python/python.hpp"
#include "e2/service/database.hpp"
#include "e2/service/servicenames.hpp"

namespace e2::python {
namespace {

// A new reference; a Python error (a text that is no UTF-8, which the cache never holds) raises.
PyObject* checked(PyObject* o) {
  if (!o) throw py::error_already_set();
  return o;
}

PyObject* newText(std::string_view s) {
  return checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

PyObject* newNone() {
  Py_INCREF(Py_None);
  return Py_None;
}

std::pair<std::string, std::string> namesOf(const eServiceReference& ref) {
  auto names = shownNames(ServiceDatabase::instance().name(ref));
  return {std::move(names.full), std::move(names.brief)};
}

// The service of rows: its reference, its text as the rows give it, its names when asked for.
struct RowService {
  eServiceReference ref;
  py::object text;
  std::optional<std::pair<std::string, std::string>> names;
};

// The rows of a lookup or a search in the letters of a format.
class RowMaker {
 public:
  RowMaker(std::string format, py::object convert) : convert_(std::move(convert)) {
    for (char c : format) {
      if (c == 'X') {
        atLeastOne_ = true;
      } else {
        letters_ += c;
      }
    }
    now_ = py::int_(static_cast<long long>(clock().seconds()));
  }
  bool atLeastOne() const { return atLeastOne_; }

  // Appends the row of an event (nullptr: no event) of a service.
  void append(py::list& out, RowService& service, const EpgEvent* e) {
    py::tuple row = newRow();
    for (std::size_t i = 0; i < letters_.size(); ++i) {
      PyTuple_SET_ITEM(row.ptr(), static_cast<Py_ssize_t>(i), field(letters_[i], service, e));
    }
    add(out, row);
  }

  // The row of an event found: its texts and lists are decoded only for a format that asks for
  // them. The rows of a search share their numbers and titles: the same value, one object (ids
  // repeat across services, events come in begin order).
  py::tuple row(RowService& service, const EpgCache::Match& m) {
    py::tuple row = newRow();
    std::optional<EpgEvent> whole;
    for (std::size_t i = 0; i < letters_.size(); ++i) {
      PyObject* value = nullptr;
      switch (letters_[i]) {
        case 'I': {
          const auto id = static_cast<std::size_t>(m.id()) & 0xFFFF;
          if (ids_.empty()) {
            value = checked(PyLong_FromLong(static_cast<long>(id)));
            break;
          }
          if (!ids_[id]) ids_[id] = py::reinterpret_steal<py::object>(checked(PyLong_FromLong(static_cast<long>(id))));
          value = ids_[id].inc_ref().ptr();
          break;
        }
        case 'B':
          if (!lastBegin_ || m.begin() != lastBeginValue_) {
            lastBeginValue_ = m.begin();
            lastBegin_ = py::reinterpret_steal<py::object>(checked(PyLong_FromLongLong(lastBeginValue_)));
          }
          value = lastBegin_.inc_ref().ptr();
          break;
        case 'D': {
          auto [it, fresh] = durations_.try_emplace(m.duration());  // few lengths repeat
          if (fresh) it->second = py::reinterpret_steal<py::object>(checked(PyLong_FromLong(m.duration())));
          value = it->second.inc_ref().ptr();
          break;
        }
        case 'T': {
          // A title's text made once for the rows of a search (titles repeat).
          const std::uint32_t t = m.titleNumber();
          if (t >= titles_.size()) titles_.resize(t + 1);
          if (!titles_[t]) titles_[t] = py::reinterpret_steal<py::object>(newText(m.title()));
          value = titles_[t].inc_ref().ptr();
          break;
        }
        case 'S':
        case 'E':
        case 'W':
        case 'P':
          if (!whole) whole = m.event();
          value = field(letters_[i], service, &*whole);
          break;
        default: value = field(letters_[i], service, nullptr); break;
      }
      PyTuple_SET_ITEM(row.ptr(), static_cast<Py_ssize_t>(i), value);
    }
    return row;
  }
  bool converts() const { return !convert_.is_none(); }
  // Rows to come: many share their ids' objects.
  void expect(std::size_t rows) {
    if (rows >= 4096 && ids_.empty()) ids_.resize(0x10000);
  }
  void append(py::list& out, RowService& service, const EpgCache::Match& m) { add(out, row(service, m)); }

 private:
  py::tuple newRow() const {
    return py::reinterpret_steal<py::tuple>(checked(PyTuple_New(static_cast<Py_ssize_t>(letters_.size()))));
  }
  void add(py::list& out, const py::tuple& row) {
    if (convert_.is_none()) {
      if (PyList_Append(out.ptr(), row.ptr()) != 0) throw py::error_already_set();
    } else {
      out.append(convert_(*row));
    }
  }

  PyObject* field(char c, RowService& service, const EpgEvent* e) {
    switch (c) {
      case '0': return checked(PyLong_FromLong(0));
      case 'C': return now_.inc_ref().ptr();
      case 'R': return service.text.inc_ref().ptr();
      case 'N': return newText(names(service).first);
      case 'n': return newText(names(service).second);
      default: break;
    }
    if (!e) return newNone();
    switch (c) {
      case 'I': return checked(PyLong_FromLong(e->id));
      case 'B': return checked(PyLong_FromLongLong(e->begin));
      case 'D': return checked(PyLong_FromLong(e->duration));
      case 'T': return newText(e->name);
      case 'S': return newText(e->shortDescription);
      case 'E': return newText(e->extendedDescription);
      case 'W': {
        py::list genres;
        for (const auto& g : e->genres) genres.append(py::make_tuple(g.level1, g.level2));
        return genres.release().ptr();
      }
      case 'P': {
        py::list ratings;
        for (const auto& r : e->parentalRatings) ratings.append(py::make_tuple(r.country, r.rating));
        return ratings.release().ptr();
      }
      default: return newNone();
    }
  }

  static const std::pair<std::string, std::string>& names(RowService& service) {
    if (!service.names) service.names = namesOf(service.ref);
    return *service.names;
  }

  std::string letters_;
  std::vector<py::object> titles_;  // by title number
  std::unordered_map<int, py::object> durations_;
  std::vector<py::object> ids_;  // by id, made when first needed
  py::object lastBegin_;
  std::time_t lastBeginValue_ = 0;
  bool atLeastOne_ = false;
  py::object convert_;
  py::object now_;
};

eServiceReference refOf(const py::handle& o) {
  if (py::isinstance<eServiceReference>(o)) return o.cast<eServiceReference>();
  if (py::isinstance<py::str>(o)) return eServiceReference(o.cast<std::string>());
  throw py::type_error("a service reference or its text was expected");
}

py::object eventOrNone(const EpgEvent* e) { return e ? py::cast(*e) : py::none(); }

// A whole number of a query; TypeError for anything else.
long long numberOf(PyObject* o) {
  const long long n = PyLong_AsLongLong(o);
  if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
  return n;
}

// lookupEvent([format, (ref, type, time[, minutes]), ...], convertFunc=None)
py::list lookupEvent(EpgCache& cache, const py::object& query, const py::object& convert) {
  if (!PyList_Check(query.ptr()) || PyList_GET_SIZE(query.ptr()) == 0 ||
      !PyUnicode_Check(PyList_GET_ITEM(query.ptr(), 0))) {
    throw py::type_error("lookupEvent takes a list: a format text, then (service, type, time[, minutes]) tuples");
  }
  RowMaker rows(py::reinterpret_borrow<py::str>(PyList_GET_ITEM(query.ptr(), 0)).cast<std::string>(), convert);
  py::list out;
  for (Py_ssize_t q = 1; q < PyList_GET_SIZE(query.ptr()); ++q) {
    PyObject* item = PyList_GET_ITEM(query.ptr(), q);
    if (!PyTuple_Check(item) && !PyList_Check(item)) {
      throw py::type_error("lookupEvent: each query is a tuple (service, type, time[, minutes])");
    }
    const auto t = py::reinterpret_steal<py::object>(checked(PySequence_Fast(item, "a query")));
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(t.ptr());
    PyObject** fields = PySequence_Fast_ITEMS(t.ptr());
    if (size == 0) throw py::type_error("lookupEvent: a query without a service");
    RowService service;
    if (PyUnicode_Check(fields[0])) {
      Py_ssize_t length = 0;
      const char* text = PyUnicode_AsUTF8AndSize(fields[0], &length);
      if (!text) throw py::error_already_set();
      service.ref = eServiceReference(std::string_view(text, static_cast<std::size_t>(length)));
      service.text = py::reinterpret_borrow<py::object>(fields[0]);
    } else {
      service.ref = refOf(fields[0]);
      service.text = py::str(service.ref.toString());
    }
    const long long type = size > 1 ? numberOf(fields[1]) : 0;
    const long long time = size > 2 ? numberOf(fields[2]) : -1;
    std::vector<const EpgEvent*> events;
    if (type == 2) {
      if (const EpgEvent* e = cache.findById(service.ref, static_cast<int>(time))) events.push_back(e);
    } else if (type == 0 && size > 3) {
      const long long minutes = numberOf(fields[3]);
      const std::time_t from = time == -1 ? clock().seconds() : static_cast<std::time_t>(time);
      events = cache.window(service.ref, from, EpgCache::laterBy(from, minutes));
    } else if (type >= -1 && type <= 1) {
      if (const EpgEvent* e = cache.find(service.ref, static_cast<std::time_t>(time), static_cast<int>(type))) {
        events.push_back(e);
      }
    }
    if (events.empty() && rows.atLeastOne()) rows.append(out, service, nullptr);
    for (const EpgEvent* e : events) rows.append(out, service, e);
  }
  return out;
}

// search((format, max, type, text, caseCheck)) or search((format, max, SIMILAR_BROADCASTINGS_SEARCH, ref, eventId))
py::list search(EpgCache& cache, const py::tuple& args) {
  if (args.size() < 4 || !py::isinstance<py::str>(args[0])) {
    throw py::type_error("search takes a tuple (format, max, type, text, caseCheck)");
  }
  RowMaker rows(args[0].cast<std::string>(), py::none());
  const long max = args[1].cast<long>();
  // The kinds as numbers until they are known to be one: an enum holds only its own values.
  const int type = args[2].cast<int>();
  std::vector<EpgCache::Match> matches;
  if (type == EpgCache::SIMILAR_BROADCASTINGS_SEARCH) {
    if (args.size() < 5) throw py::type_error("a similar-broadcasts search takes a service and an event id");
    matches = cache.similar(refOf(args[3]), args[4].cast<int>(), max);
  } else if (type >= EpgCache::EXAKT_TITLE_SEARCH && type <= EpgCache::END_TITLE_SEARCH) {
    const bool noCase = args.size() > 4 && args[4].cast<int>() == EpgCache::NO_CASE_CHECK;
    matches = cache.search(static_cast<EpgCache::SearchType>(type), args[3].cast<std::string>(),
                           noCase ? EpgCache::NO_CASE_CHECK : EpgCache::CASE_CHECK, max);
  }
  py::list out;
  std::unordered_map<const eServiceReference*, RowService> services;
  // The rows hold no cycles: the collector is kept out while they are made, so that a search of
  // many rows does not walk every object of the interpreter again and again.
  struct CollectorPaused {
    bool was = PyGC_Disable() != 0;
    ~CollectorPaused() {
      if (was) PyGC_Enable();
    }
  } paused;
  const auto serviceOf = [&](const EpgCache::Match& m) -> RowService& {
    auto [it, fresh] = services.try_emplace(m.service);
    if (fresh) it->second = {*m.service, py::str(m.service->toString()), std::nullopt};
    return it->second;
  };
  rows.expect(matches.size());
  if (rows.converts()) {
    for (const auto& m : matches) rows.append(out, serviceOf(m), m);
    return out;
  }
  // A list of its final size, each row put in its place.
  out = py::reinterpret_steal<py::list>(checked(PyList_New(static_cast<Py_ssize_t>(matches.size()))));
  for (std::size_t k = 0; k < matches.size(); ++k) {
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(k), rows.row(serviceOf(matches[k]), matches[k]).release().ptr());
  }
  return out;
}

// importEvents(services, events): events (begin, duration, title, short, extended[, genre byte])
// for each service (a reference text or a list of them).
std::size_t importEvents(EpgCache& cache, const py::object& services, const py::object& events) {
  std::vector<eServiceReference> refs;
  if (py::isinstance<py::str>(services) || py::isinstance<eServiceReference>(services)) {
    refs.push_back(refOf(services));
  } else {
    for (auto s : services) refs.push_back(refOf(s));
  }
  std::vector<EpgEvent> list;
  for (auto item : events) {
    auto t = item.cast<py::sequence>();
    if (t.size() < 3)
      throw py::type_error("importEvents: an event is (begin, duration, title, short, extended[, genre])");
    EpgEvent e;
    e.begin = static_cast<std::time_t>(t[0].cast<long long>());
    e.duration = t[1].cast<int>();
    e.name = t[2].cast<std::string>();
    if (t.size() > 3 && !t[3].is_none()) e.shortDescription = t[3].cast<std::string>();
    if (t.size() > 4 && !t[4].is_none()) e.extendedDescription = t[4].cast<std::string>();
    if (t.size() > 5 && !t[5].is_none()) {
      const int genre = t[5].cast<int>();
      if (genre > 0) e.genres.push_back({(genre >> 4) & 0xF, genre & 0xF, 0, 0});
    }
    list.push_back(std::move(e));
  }
  std::size_t stored = 0;
  for (const auto& ref : refs) stored += cache.add(ref, list);
  return stored;
}

void bindEpgCache(py::module_& m) {
  auto cls = py::class_<EpgCache, std::unique_ptr<EpgCache, py::nodelete>>(m, "eEPGCache");
  cls.def_static("getInstance", &EpgCache::instance, py::return_value_policy::reference)
      .def("lookupEvent", &lookupEvent, py::arg("list"), py::arg("convertFunc") = py::none())
      .def(
          "lookupEventId",
          [](EpgCache& c, const py::object& ref, int id) { return eventOrNone(c.findById(refOf(ref), id)); },
          py::arg("service"), py::arg("eventId"))
      .def(
          "lookupEventTime",
          [](EpgCache& c, const py::object& ref, long long time, int direction) {
            return eventOrNone(c.find(refOf(ref), static_cast<std::time_t>(time), direction));
          },
          py::arg("service"), py::arg("time"), py::arg("direction") = 0)
      .def("search", &search, py::arg("query"))
      .def(
          "startTimeQuery",
          [](EpgCache& c, const py::object& ref, long long begin, int minutes) {
            return c.startTimeQuery(refOf(ref), static_cast<std::time_t>(begin), minutes) ? 0 : -1;
          },
          py::arg("service"), py::arg("begin") = -1, py::arg("minutes") = -1)
      .def("getNextTimeEntry",
           [](EpgCache& c) -> py::object {
             auto e = c.nextTimeEntry();
             return e ? py::cast(std::move(*e)) : py::none();
           })
      .def(
          "flushEPG",
          [](EpgCache& c, const py::object& ref) {
            if (ref.is_none())
              c.flush();
            else
              c.flush(refOf(ref));
          },
          py::arg("service") = py::none())
      .def("load", &EpgCache::load)
      .def("save", [](EpgCache& c) { c.save(); })
      .def(
          "importXmltv",
          [](EpgCache& c, const std::string& guide, const std::string& channels) {
            return c.importXmltv(boxPath(guide), boxPath(channels)).events;
          },
          py::arg("guide"), py::arg("channels"))
      .def("importEvents", &importEvents, py::arg("services"), py::arg("events"))
      .def("importEvent", &importEvents, py::arg("services"), py::arg("events"));
  for (auto [name, value] : {std::pair{"SIMILAR_BROADCASTINGS_SEARCH", int(EpgCache::SIMILAR_BROADCASTINGS_SEARCH)},
                             {"EXAKT_TITLE_SEARCH", EpgCache::EXAKT_TITLE_SEARCH},
                             {"PARTIAL_TITLE_SEARCH", EpgCache::PARTIAL_TITLE_SEARCH},
                             {"START_TITLE_SEARCH", EpgCache::START_TITLE_SEARCH},
                             {"END_TITLE_SEARCH", EpgCache::END_TITLE_SEARCH},
                             {"CASE_CHECK", EpgCache::CASE_CHECK},
                             {"NO_CASE_CHECK", EpgCache::NO_CASE_CHECK},
                             {"PRIVATE", 0},
                             {"NOWNEXT", 1},
                             {"SCHEDULE", 2},
                             {"SCHEDULE_OTHER", 4}}) {
    cls.attr(name) = value;
  }
}

}  // namespace

void registerEpgModules() { registerModule("enigma", bindEpgCache); }

}  // namespace e2::python
