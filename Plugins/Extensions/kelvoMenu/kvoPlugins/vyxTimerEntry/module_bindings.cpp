// Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry.taskwarden: the notifier's Isactive and
// SendMessage (or an Isactive of its own that says no), its package's `_`, writelog,
// GetStreamRef, the class timerScriptTasker (its search, and appendTimer for a series element of
// the caller's own tree) and its one instance taskwarden.
#include <memory>
#include <stdexcept>
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seasons.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seriesbook.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/taskwarden.hpp"
#include "Plugins/Extensions/kelvoMenu/wholefiles.hpp"
#include "e2/base/log.hpp"
#include "e2/python/interpreter.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::taskwarden {

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

namespace {

// The one tasker lives in this function-local static, empty until load() fills it and emptied
// again by the stop handler. Callers get the pointer itself, so they can test, fill or reset it.
std::unique_ptr<SeriesTasker>& instance() {
  static std::unique_ptr<SeriesTasker> tasker;
  return tasker;
}

// Python reads this through the "oldtimer" property: None while nothing waits, else fifteen values
// told apart by position alone, so their order must stay as it is.
py::object waitingTuple(const SeriesTasker& t) {
  if (!t.waiting) return py::none();
  const Broadcast& b = *t.waiting;
  // A broadcast need not belong to an element of the series file: the one appendTimer builds below
  // leaves `item` unset, and its series name is then empty.
  const char* series = b.item ? b.item.child("name").text().get() : "";
  return py::make_tuple(series, b.serviceRef, b.name, b.begin, b.duration, b.season, b.episode, b.path, b.justPlay,
                        b.recordType, b.afterEvent, b.tag, b.shortDescription, b.extendedDescription, b.eventId);
}

// Both None and the text "None" mean no channel; left as text, the latter would be searched for as
// if it were a service reference.
std::string channelText(const py::object& reference) {
  if (reference.is_none()) return {};
  const std::string text = e2::python::text(reference);
  return text == "None" ? std::string() : text;
}

void bindClass(py::module_& m) {
  using T = SeriesTasker;
  // No constructor is bound, so calling the class from Python raises TypeError; scripts use the
  // instance that load() publishes as "taskwarden".
  py::class_<T>(m, "timerScriptTasker")
      .def("Initialize", [](T& t, py::object session) { t.initialize(ref(session)); }, py::arg("session"))
      .def("RestartTimerStart", &T::restartTimerStart, py::arg("initializing") = false, py::arg("postponeDelay") = 0)
      .def(
          "searchEPG",
          [](T& t, const std::string& ename, py::object channel, long long season, long long begindate,
             const std::string& justplay, const std::string& tipo, const std::string& dirname,
             const std::string& afterevent, const std::string& recordtype, long long servicetypemax) {
            // The values fill SeriesSearch by position, so this list has to follow the order of
            // its fields.
            return t.search(SeriesSearch{ename, channelText(channel), season, begindate, justplay, tipo, dirname,
                                         afterevent, recordtype, servicetypemax});
          },
          py::arg("ename"), py::arg("timerentry_service_ref"), py::arg("timerentry_season"), py::arg("begindate"),
          py::arg("justplay"), py::arg("tipo"), py::arg("dirname"), py::arg("afterevent"), py::arg("recordtype"),
          py::arg("servicetypemax") = 25)
      .def(
          "extractSeason",
          [](const T&, const std::string& name, const std::string& description) {
            const SeasonEpisode found = extractSeason(name, description);
            return py::make_tuple(found.season, found.episode);
          },
          py::arg("name"), py::arg("description"))
      .def(
          "appendTimer",
          [](T& t, const py::object& timer, const std::string& serviceref, const std::string& name, long long begin,
             long long duration, long long season, long long episode, const std::string& dirname,
             const std::string& justplay, const std::string& recordtype, const std::string& afterevent,
             const std::string& txtextra, const std::string& shortdesc, const std::string& extdesc, long long eit,
             const py::object& seriesChannel, const std::string& texto) {
            Broadcast b;
            b.serviceRef = serviceref;
            b.name = name;
            b.begin = begin;
            b.duration = duration;
            b.season = season;
            b.episode = episode;
            b.path = dirname;
            b.justPlay = justplay;
            b.recordType = recordtype;
            b.afterEvent = afterevent;
            b.tag = txtextra;
            b.shortDescription = shortdesc;
            b.extendedDescription = extdesc;
            b.eventId = eit;
            // None or an empty string gives an empty channel.
            const std::string channel = e2::python::truthy(seriesChannel) ? e2::python::text(seriesChannel) : "";
            // The timer comes first: when addTimer returns false the caller's tree is left
            // untouched, and without a tree the timer alone is the result.
            if (!t.addTimer(b, channel, texto) || timer.is_none()) return;
            // The series' element of the caller's tree keeps the episode, as the file's does.
            py::object subElement = py::module_::import("xml.etree.ElementTree").attr("SubElement");
            // The tag and the children come from the same kEntryElement and entryChildren that
            // SeriesBook::addEntry uses, so both trees get the same shape; season 4 and episode 12
            // become the texts "4" and "12".
            py::object entry = subElement(timer, kEntryElement);
            for (const auto& [tag, text] : entryChildren({serviceref, name, begin, duration, season, episode})) {
              subElement(entry, tag).attr("text") = text;
            }
          },
          py::arg("timer"), py::arg("serviceref"), py::arg("name"), py::arg("begin"), py::arg("duration"),
          py::arg("season"), py::arg("episode"), py::arg("dirname"), py::arg("justplay"), py::arg("recordtype"),
          py::arg("afterevent"), py::arg("txtextra"), py::arg("shortdesc"), py::arg("extdesc"), py::arg("eit"),
          py::arg("timerentry_service_ref"), py::arg("texto") = "")
      .def("InitRestart", &T::initRestart)
      .def("callback", [](T& t, const py::object&) { t.callback(); }, py::arg("retval") = py::none())
      .def("ejecuta", &T::runAll)
      .def("LaunchRestart", &T::launchRestart, py::arg("confirmFlag") = true)
      .def("RestartTimerStop", &T::restartTimerStop)
      .def_property_readonly("restartTimer", [](const T& t) { return object(t.restartTimer.pythonObject()); })
      .def_property_readonly("TimerTemp", [](const T& t) -> py::object {
        return t.launchTimer ? object(t.launchTimer->pythonObject()) : py::object(py::none());
      })
      .def_readwrite("minutes", &T::minutes)
      .def_readwrite("timerActive", &T::timerActive)
      .def_property(
          "session",
          [](const T& t) -> py::object {
            // Until a session is set, reading it fails as an unset Python attribute does, so
            // hasattr() answers False.
            if (!t.session) throw py::attribute_error("session");
            return object(t.session);
          },
          [](T& t, py::object session) { t.session = ref(session); })
      .def_property_readonly("oldtimer", &waitingTuple);
}

// Fills the Python module and ties the single tasker to it. If it runs again while the tasker
// exists, that tasker and its state are kept and only its hooks are pointed at the new module.
void load(py::module_& m) {
  // The notifier is optional: without it, notices stay off.
  py::object isActive, send;
  try {
    py::module_ notifier = e2::python::importModule(kNotifierModule);
    isActive = notifier.attr("Isactive");
    send = notifier.attr("SendMessage");
  } catch (py::error_already_set& e) {
    // A module that is not found is passed over in silence. Other errors, such as a notifier
    // without SendMessage, are thrown again inside ignoring(), which works because this handler is
    // still active.
    if (!e.matches(PyExc_ModuleNotFoundError)) {
      e2::python::ignoring("the notifier of the series timers", [&] { throw; });
    }
    // Isactive may have been fetched before SendMessage failed, so both are cleared: the code
    // below tests only isActive and relies on having both or neither.
    isActive = py::object();
    send = py::object();
  }
  // This tests whether the handle holds an object, not whether the notifier is active; that is
  // asked at each call.
  if (isActive) {
    m.attr("Isactive") = isActive;
    m.attr("SendMessage") = send;
  } else {
    // Only Isactive gets a substitute; the module then has no SendMessage, so callers must ask
    // Isactive first.
    m.def("Isactive", [] { return false; });
  }
  m.attr("_") = e2::python::importModule(kPackageName).attr("_");

  m.def(
      "writelog",
      [](const std::string& text, bool init) {
        // Text logged while no tasker exists is dropped, since the log belongs to the tasker.
        if (instance()) instance()->log.write(text, init);
      },
      py::arg("text") = "", py::arg("init") = false);
  m.def(
      "GetStreamRef", [](const std::string& reference) -> py::object {
        auto found = streamReference(reference);
        return found ? py::object(py::str(*found)) : py::object(py::none());
      },
      py::arg("reference"));

  // pybind11 refuses to register a C++ type twice, so the class is bound once, and the attribute
  // is set here for whichever module is being loaded.
  py::object cls = e2::python::bindOnce<SeriesTasker>(m, bindClass);
  m.attr("timerScriptTasker") = cls;
  // The stop handler is registered together with the creation, so a repeated load does not add
  // another.
  if (!instance()) {
    instance() = std::make_unique<SeriesTasker>();
    e2::python::onStop([] { instance().reset(); });
  }
  SeriesTasker& tasker = *instance();
  py::object module = m;
  // The hooks look their function up in the module at each call, so a replaced `_`, Isactive or
  // SendMessage takes effect at once. The captured module stays alive as long as the hook does.
  tasker.translate = [module](const std::string& text) { return e2::python::text(module.attr("_")(text)); };
  if (isActive) {
    tasker.notifierActive = [module] { return e2::python::truthy(module.attr("Isactive")()); };
    tasker.sendNotice = [module](const std::string& title, const std::string& message, const std::string& mark) {
      module.attr("SendMessage")(title, message, mark);
    };
  } else {
    // Clears hooks that an earlier load may have set, which would still call into the former
    // module.
    tasker.notifierActive = nullptr;
    tasker.sendNotice = nullptr;
  }
  // The unique_ptr keeps ownership; with the default policy for pointers Python would delete the
  // tasker as well.
  m.attr("taskwarden") = py::cast(&tasker, py::return_value_policy::reference);
}

}  // namespace

// Importing the module is what runs load() and so creates the tasker; the check covers an import
// that leaves none behind.
SeriesTasker& loadedTasker() {
  e2::python::importModule(kModuleName);
  if (!instance()) throw std::runtime_error("the series auto-timers did not load");
  return *instance();
}

// Only registers load() under the module's name; the tasker is not created here. Later calls do
// nothing.
void registerModule() {
  static bool done = false;
  if (done) return;
  done = true;
  e2::python::registerModule(kModuleName, load);
  writesWhole({kSeriesFile});
}

}  // namespace kelvo::taskwarden
