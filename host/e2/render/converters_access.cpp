// What converters read of their sources: change notices, events, services, transponders, all
// through Python attributes, failing soft.
#include <array>

#include "e2/base/log.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/service/database.hpp"
#include "e2/service/event.hpp"
#include "e2/service/information.hpp"
#include "e2/service/reference.hpp"
#include "e2/service/servicenames.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace e2::render {

namespace py = pybind11;

// ---- Reading Python objects -------------------------------------------------------------------

namespace read {

// Gives None for a null or None object as well as for a missing attribute, so lookups can be
// chained without a check at each step: attr(fe, "getAll") is simply None when fe is None.
// PyObject_GetAttrString returns a new reference, hence the steal.
py::object attr(const py::handle& o, const char* name) {
  if (!o || o.is_none()) return py::none();
  PyObject* v = PyObject_GetAttrString(o.ptr(), name);
  if (v) return py::reinterpret_steal<py::object>(v);
  // Only a missing attribute reads as nothing; any other failure is the object's fault.
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
  // The AttributeError is still pending in the interpreter here; left set, it would surface in
  // some later, unrelated Python call.
  PyErr_Clear();
  return py::none();
}

py::object attr(const python::Ref& o, const char* name) { return attr(py::handle(o.get()), name); }

// Bools count as 0 or 1. Texts are not parsed, so "12" gives nothing, and so does an int that does
// not fit 64 bits.
std::optional<long long> integer(const py::handle& v) {
  if (!v || v.is_none()) return std::nullopt;
  if (PyBool_Check(v.ptr()) || PyLong_Check(v.ptr())) {
    const long long n = PyLong_AsLongLong(v.ptr());
    // PyLong_AsLongLong returns -1 both for the number -1 and on overflow; only the pending error
    // tells them apart, and it has to be cleared before going on.
    if (n == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return std::nullopt;
    }
    return n;
  }
  if (PyFloat_Check(v.ptr())) {
    const double d = PyFloat_AsDouble(v.ptr());
    // Written as a negated range test so that NaN, which fails both comparisons, gives nothing
    // too. The limits lie just inside the range of long long, as converting a double beyond it is
    // undefined.
    if (!(d > -9.2e18 && d < 9.2e18)) return std::nullopt;
    return static_cast<long long>(d);  // toward zero, as Python's %d of a float
  }
  return std::nullopt;
}

// Floats are taken before integer() gets a look, since it would cut 12.7 to 12.
std::optional<double> number(const py::handle& v) {
  if (!v || v.is_none()) return std::nullopt;
  if (PyFloat_Check(v.ptr())) return PyFloat_AsDouble(v.ptr());
  if (auto n = integer(v)) return static_cast<double>(*n);
  return std::nullopt;
}

// None gives an empty text, not "None". Bytes are copied undecoded, so the result need not be
// UTF-8; other objects go through str(), so 5 becomes "5".
std::string text(const py::handle& v) {
  if (!v || v.is_none()) return {};
  if (PyUnicode_Check(v.ptr())) return v.cast<std::string>();
  if (PyBytes_Check(v.ptr())) return std::string(PyBytes_AS_STRING(v.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(v.ptr())));
  return py::str(v).cast<std::string>();
}

// A missing method, or an attribute that is not callable, answers None. An exception raised inside
// the method passes to the caller, even an AttributeError, because only the lookup is made soft.
py::object call(const py::handle& o, const char* method) {
  py::object fn = attr(o, method);
  if (fn.is_none() || !PyCallable_Check(fn.ptr())) return py::none();
  return fn();
}

}  // namespace read

// "Name, Trimmed" gives "Name" and "Trimmed": blanks around the commas do not matter.
std::vector<std::string> argumentWords(const std::string& arguments) {
  std::vector<std::string> out;
  for (const auto& w : text::split(arguments, ",")) out.push_back(text::strip(w));
  return out;
}

// The borrow takes its own reference but does not check the type, so downstream() has to hold a
// Python list.
py::list downstreamList(const Element& e) { return py::reinterpret_borrow<py::list>(python::object(e.downstream())); }

// The limit and the kept length are separate: with longest 10 and keep 7, a text of 12 becomes 7
// plus the three dots, and one of 10 stays whole. The result keeps within longest only if keep + 3
// does.
std::string cutWithDots(const std::string& s, long longest, long keep) {
  if (static_cast<long>(text::len(s)) <= longest) return s;
  return text::slice(s, 0, keep) + "...";
}

// ---- Changes ------------------------------------------------------------------------------------

namespace {

// Indexed by PlayEvent, so the order must be that of the enum, and the position doubles as the
// event's number when the host publishes none. A new event needs its name at the same place here
// and the size raised with it; a size without a name would leave a null pointer.
constexpr std::array<const char*, 22> kPlayEventNames = {
    "evStart",          "evEnd",          "evTunedIn",          "evTuneFailed",
    "evUpdatedEventInfo", "evUpdatedInfo", "evNewProgramInfo",   "evSeekableStatusChanged",
    "evEOF",            "evSOF",          "evCuesheetChanged",  "evUpdatedRadioText",
    "evUpdatedRtpText", "evUpdatedRassSlidePic", "evUpdatedRassInteractivePicMask", "evVideoSizeChanged",
    "evVideoFramerateChanged", "evVideoProgressiveChanged", "evBuffering", "evGstreamerPlayStarted",
    "evStopped",        "evHBBTVInfo"};

}  // namespace

int playEventNumber(PlayEvent event) {
  // Read once: the host publishes iPlayableService (or not) before the interpreter starts.
  static const std::array<int, kPlayEventNames.size()> numbers = [] {
    std::array<int, kPlayEventNames.size()> out{};
    py::object cls;
    // When the import fails cls stays null, which attr() reads as None, so each event keeps its
    // position as its number.
    if (auto enigma = python::tryImport("enigma")) cls = read::attr(*enigma, "iPlayableService");
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<int>(i);
      if (auto n = read::integer(read::attr(cls, kPlayEventNames[i]))) out[i] = static_cast<int>(*n);
    }
    return out;
  }();
  return numbers[static_cast<std::size_t>(event)];
}

// Notices of other kinds concern everybody. A specific one with a text, such as (CHANGED_SPECIFIC,
// "style"), has no event number and so concerns none of the events; a converter that cares must
// look at detail.
bool ChangeNotice::concerns(std::initializer_list<PlayEvent> events) const {
  if (kind != CHANGED_SPECIFIC) return true;
  if (!event) return false;
  for (PlayEvent e : events) {
    if (playEventNumber(e) == *event) return true;
  }
  return false;
}

// Tolerant of other parties' notices: what is not a tuple or list, or has no number in front,
// keeps the kind CHANGED_DEFAULT. Of the second item either detail or event is filled, not both.
ChangeNotice readChange(const python::Ref& what) {
  ChangeNotice c;
  if (!what) return c;
  py::handle w(what.get());
  if (!PyTuple_Check(w.ptr()) && !PyList_Check(w.ptr())) return c;
  auto seq = py::reinterpret_borrow<py::sequence>(w);
  if (seq.size() > 0) {
    if (auto k = read::integer(seq[0])) c.kind = static_cast<int>(*k);
  }
  if (seq.size() > 1) {
    py::object d = seq[1];
    if (PyUnicode_Check(d.ptr())) {
      c.detail = d.cast<std::string>();
    } else {
      c.event = read::integer(d);
    }
  }
  return c;
}

// ---- Failures -------------------------------------------------------------------------------------

bool guarded(const char* what, const std::function<void()>& fn) {
  // The Python handler must stand first, as error_already_set is itself a std::exception. What fn
  // assigned before it failed stays assigned, so a caller should set its fallback result
  // beforehand.
  try {
    fn();
    return true;
  } catch (py::error_already_set& e) {
    // An interrupt is meant for the whole program and must not end as a log line of one converter.
    if (e.matches(PyExc_KeyboardInterrupt)) throw;
    const std::string message = e.what();
    // The message is part of the key: the same failure repeated at each refresh is logged once,
    // while a different failure of the same getter still gets its own line.
    log::once(log::Level::Error, std::string(what) + "\n" + message, "{} failed: {}", what, python::describe(e));
  } catch (const std::exception& e) {
    log::once(log::Level::Error, std::string(what) + "\n" + e.what(), "{} failed: {}", what,
              log::quote(e.what(), log::kQuoteMessageMax));
  }
  return false;
}

void argumentFault(const char* converter, const std::string& argument, const char* expected) {
  // Keyed by converter and argument, so a fault used by many widgets gives one line.
  log::once(log::Level::Warning, std::string(converter) + "\n" + argument,
            "skin: {} {} is not {}; the converter shows its default", converter, log::quote(argument), expected);
}

// ---- Events -------------------------------------------------------------------------------------

std::optional<EventFields> readEvent(const python::Ref& event) {
  if (!event) return std::nullopt;
  py::handle o(event.get());
  if (o.is_none()) return std::nullopt;
  EventFields f;
  // The host's own events are read straight from the C++ struct; other objects are asked method by
  // method below.
  if (py::isinstance<EpgEvent>(o)) {
    const auto& e = o.cast<const EpgEvent&>();
    f.id = e.id;
    f.begin = static_cast<long long>(e.begin);
    f.duration = e.duration;
    f.name = e.name;
    f.shortDescription = e.shortDescription;
    f.extendedDescription = e.extendedDescription;
    // Only the first rating is used, whatever country it is for; without one, rating stays empty,
    // which differs from a rating of 0.
    if (!e.parentalRatings.empty()) {
      f.rating = e.parentalRatings.front().rating;
      f.ratingCountry = e.parentalRatings.front().country;
    }
  } else {
    f.id = static_cast<int>(read::integer(read::call(o, "getEventId")).value_or(0));
    f.begin = read::integer(read::call(o, "getBeginTime")).value_or(0);
    f.duration = read::integer(read::call(o, "getDuration")).value_or(0);
    f.name = read::text(read::call(o, "getEventName"));
    f.shortDescription = read::text(read::call(o, "getShortDescription"));
    f.extendedDescription = read::text(read::call(o, "getExtendedDescription"));
    py::object parental = read::call(o, "getParentalData");
    if (!parental.is_none()) {
      f.rating = read::integer(read::call(parental, "getRating"));
      f.ratingCountry = read::text(read::call(parental, "getCountryCode"));
    }
  }
  // What the host's events do not carry yet, other parties' may.
  py::object genre = read::call(o, "getGenreData");
  if (!genre.is_none()) {
    f.genreLevel1 = read::integer(read::call(genre, "getLevel1"));
    f.genreLevel2 = static_cast<int>(read::integer(read::call(genre, "getLevel2")).value_or(0));
  }
  f.pdcPil = read::integer(read::call(o, "getPdcPil"));
  return f;
}

// ---- Services -------------------------------------------------------------------------------------

ServiceAccess serviceOf(const python::Ref& source) {
  ServiceAccess s;
  py::object service = read::attr(source, "service");
  if (service.is_none()) return s;
  py::object info = read::attr(service, "info");
  // A callable `info` marks a playing service. References are excluded by type, so one that offers
  // such an attribute is still read as a reference.
  if (!info.is_none() && PyCallable_Check(info.ptr()) && !py::isinstance<eServiceReference>(service)) {
    info = info();
    s.service = python::ref(service);
    // If info() answers None, the service is kept without information and valid() says false: no
    // fallback to the source's `info` or the database takes place.
    if (!info.is_none()) s.info = python::ref(info);
    return s;
  }
  s.reference = true;
  s.service = python::ref(service);
  py::object sourceInfo = read::attr(source, "info");
  if (!sourceInfo.is_none()) s.info = python::ref(sourceInfo);
  return s;
}

namespace {

// The C++ reference a reference object stands for (eServiceReference, ServiceReference's ref,
// or a reference text).
std::optional<eServiceReference> cppReference(const py::handle& o) {
  // Tried in this order: the reference itself, the one in a wrapper's `ref`, then a text, which
  // counts only if it parses to a valid reference.
  if (!o || o.is_none()) return std::nullopt;
  if (py::isinstance<eServiceReference>(o)) return o.cast<eServiceReference>();
  py::object inner = read::attr(o, "ref");
  if (py::isinstance<eServiceReference>(inner)) return inner.cast<eServiceReference>();
  if (PyUnicode_Check(o.ptr())) {
    eServiceReference r(o.cast<std::string>());
    if (r.valid()) return r;
  }
  return std::nullopt;
}

}  // namespace

// A reference is enough by itself, since the database can answer for it; a playing service is of
// no use without its information.
bool ServiceAccess::valid() const { return service && (info || reference); }

long long ServiceAccess::getInfo(int key) const {
  if (!info) return info::resNA;
  py::object i = python::object(info);
  // Unlike read::call, attr() here raises when the method is missing, so callers have to expect a
  // Python exception. A reference has to be passed along, whereas a playing service's information
  // already knows its service.
  py::object r = reference ? i.attr("getInfo")(python::object(service), key) : i.attr("getInfo")(key);
  return read::integer(r).value_or(info::resNA);
}

std::string ServiceAccess::getInfoString(int key) const {
  if (!info) {
    if (reference && key == info::sProvider) {
      if (auto ref = cppReference(service.get())) return ServiceDatabase::instance().provider(*ref);
    }
    // This cannot recurse endlessly: referenceText() comes back to getInfoString only for a
    // playing service that has information.
    if (reference && key == info::sServiceref) return referenceText();
    return {};
  }
  py::object i = python::object(info);
  py::object r = reference ? i.attr("getInfoString")(python::object(service), key) : i.attr("getInfoString")(key);
  return read::text(r);
}

python::Ref ServiceAccess::getInfoObject(int key) const {
  if (!info) return {};
  py::object i = python::object(info);
  // Not every information object has this method; the empty answer lets transponderOf go on to its
  // next way of finding the data.
  if (!py::hasattr(i, "getInfoObject")) return {};
  py::object r = reference ? i.attr("getInfoObject")(python::object(service), key) : i.attr("getInfoObject")(key);
  return r.is_none() ? python::Ref() : python::ref(r);
}

std::string ServiceAccess::name() const {
  std::string name;
  // The database is asked only when there is no information object at all, not when that object
  // answers an empty name.
  if (info) {
    py::object i = python::object(info);
    py::object n = reference ? i.attr("getName")(python::object(service)) : i.attr("getName")();
    name = read::text(n);
  } else if (reference) {
    if (auto ref = cppReference(service.get())) name = ServiceDatabase::instance().name(*ref);
  }
  return withoutEmphasis(name);
}

std::string ServiceAccess::referenceText() const {
  if (!service) return {};
  if (reference) {
    py::object s = python::object(service);
    // The C++ form is preferred; toString is for reference objects that cppReference cannot
    // convert.
    if (auto ref = cppReference(s)) return ref->toString();
    return read::text(read::call(s, "toString"));
  }
  return info ? getInfoString(info::sServiceref) : std::string();
}

// ---- Transponders -----------------------------------------------------------------------------------

std::optional<TransponderFields> readTransponder(const python::Ref& data) {
  if (!data) return std::nullopt;
  py::handle d(data.get());
  if (d.is_none()) return std::nullopt;
  // Anything with a `get` method serves, not just a dict. A missing key then answers None and
  // leaves its field empty, where indexing would raise.
  py::object get = read::attr(d, "get");
  if (get.is_none()) return std::nullopt;
  TransponderFields t;
  auto field = [&](const char* key) { return read::integer(get(key)); };
  t.tunerType = read::text(get("tuner_type"));
  t.frequency = field("frequency");
  t.symbolRate = field("symbol_rate");
  t.polarization = field("polarization");
  t.fecInner = field("fec_inner");
  t.modulation = field("modulation");
  t.system = field("system");
  t.orbitalPosition = field("orbital_position");
  t.bandwidth = field("bandwidth");
  return t;
}

std::optional<TransponderFields> transponderOf(const ServiceAccess& service) {
  if (!service.valid()) return std::nullopt;
  // Any object with `get` ends the search, even an empty dict, whose fields then all stay empty.
  if (auto t = readTransponder(service.getInfoObject(info::sTransponderData))) return t;
  if (service.reference) {
    // A reference the source has no information for: the service database knows its transponder.
    auto ref = cppReference(service.service.get());
    if (!ref) return std::nullopt;
    auto tp = ServiceDatabase::instance().transponder(*ref);
    if (!tp) return std::nullopt;
    TransponderFields t;
    // The names follow from the kind of transponder alone; the system is handed on separately
    // below.
    switch (tp->kind) {
      case Transponder::Kind::Satellite: t.tunerType = "DVB-S"; break;
      case Transponder::Kind::Cable: t.tunerType = "DVB-C"; break;
      case Transponder::Kind::Terrestrial: t.tunerType = "DVB-T"; break;
      case Transponder::Kind::Atsc: t.tunerType = "ATSC"; break;
    }
    t.frequency = tp->frequency;
    t.symbolRate = tp->symbolRate;
    t.polarization = tp->polarization;
    t.fecInner = tp->fecInner;
    t.modulation = tp->modulation;
    t.system = tp->system;
    // Left empty for the other kinds, so that readers can tell "not on a satellite" from the
    // position 0.
    if (tp->kind == Transponder::Kind::Satellite) t.orbitalPosition = tp->orbitalPosition;
    t.bandwidth = tp->bandwidth;
    return t;
  }
  // The playing service's front end knows what it is tuned to.
  py::object fe = read::call(python::object(service.service), "frontendInfo");
  // A service without frontendInfo gives None here too, and the check below covers both cases.
  py::object all = read::attr(fe, "getAll");
  if (all.is_none()) return std::nullopt;
  py::object data = all(true);
  return readTransponder(data.is_none() ? python::Ref() : python::ref(data));
}

}  // namespace e2::render
