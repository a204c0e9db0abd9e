// Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.grabwarden (made afresh when imported again
// after a drop, as a plug-in's module body is): the box states, the TV service
// types, writelog, the countdown class airguide, the package's `_`, the class timerScriptTasker
// and its one instance grabwarden.
#include <memory>
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/airguide.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/epgharvest.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/grabwarden.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/taskwarden.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/interpreter.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::grabwarden {

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

namespace {

// Function-local so the holder exists on first use, whichever code asks first. It is empty until
// load fills it and again after the stop hook clears it, so code that can run at either end has to
// test it, as writelog does.
std::unique_ptr<DownloadScheduler>& instance() {
  static std::unique_ptr<DownloadScheduler> scheduler;
  return scheduler;
}

// Builds a fresh Python list of (name, reference) tuples on each call, so a script that sorts or
// trims the result does not change the scheduler's own vector.
py::list namedList(const std::vector<epgharvest::NamedReference>& pairs) {
  py::list out;
  for (const auto& [name, reference] : pairs) out.append(py::make_tuple(name, reference));
  return out;
}

// No constructor is bound, so a script cannot make a scheduler of its own and uses the instance
// that load publishes. Arguments typed py::object accept any Python value: the answers go through
// truthy, and callbackfunction ignores what it is given. The bouquet methods forward to the
// epgharvest functions, and several of them use no scheduler state at all.
void bindClass(py::module_& m) {
  using T = DownloadScheduler;
  py::class_<T>(m, "timerScriptTasker")
      .def(
          "Initialize",
          [](T& t, py::object session) { t.initialize(session.cast<e2::Session&>(), ref(session)); },
          py::arg("session"))
      .def("RestartTimerStart", &T::restartTimerStart, py::arg("initializing") = false, py::arg("postponeDelay") = 0)
      .def("RestartTimerStop", &T::restartTimerStop)
      .def("lanzare", [](T& t) { t.launchRestart(); })
      .def("LaunchRestart", &T::launchRestart, py::arg("confirmFlag") = true)
      .def("InitRestart", &T::initRestart)
      .def("ShowAutoRestartInfo", &T::showAutoRestartInfo)
      .def("verlog", &T::showGrabberLog)
      .def("ejecuta", &T::run, py::arg("automatic") = true)
      .def("callbackfunction", [](T& t, const py::object&) { t.step(); }, py::arg("ret") = true)
      .def("mirasireiniciar", [](T& t, const py::object& ret) { t.afterChain(e2::python::truthy(ret)); }, py::arg("ret"))
      .def("mirasireiniciar1", &T::refillBouquets)
      .def("mirasireiniciar2", &T::finish)
      .def("reinicioCB", [](T& t, const py::object& v) { t.restartAnswer(e2::python::truthy(v)); }, py::arg("retval"))
      .def("rebootCB", [](T& t, const py::object& v) { t.rebootAnswer(e2::python::truthy(v)); }, py::arg("retval"))
      .def("reinicioA", &T::restartGui)
      .def("reboot", &T::reboot)
      .def("buildBouquetID", [](const T&, const std::string& name) { return epgharvest::bouquetId(name); },
           py::arg("str"))
      .def("getBouquetList", [](T& t) { return namedList(t.listBouquets()); })
      .def(
          "getBouquet",
          [](const T& t, const std::string& name) -> py::object {
            // Searches the bouquets the scheduler holds at this moment and does not list them
            // again. An unknown name gives None rather than an exception.
            auto found = epgharvest::findBouquet(t.bouquets, name);
            return found ? py::cast(*found) : py::object(py::none());
          },
          py::arg("bname"))
      .def(
          "addBouquet",
          [](T& t, const std::string& name) {
            // The root the bouquets were last listed in (getBouquetList comes first), else the box's.
            if (!t.bouquetRoot) t.listBouquets();
            // The dereference relies on the listing above having set the root. The bool result is
            // not passed on, so the script gets None whether or not the bouquet was written.
            epgharvest::addBouquet(*t.bouquetRoot, name);
          },
          py::arg("bName"))
      .def(
          "addServiceToBouquet",
          [](const T&, const e2::eServiceReference& bouquet, const e2::eServiceReference& service) {
            epgharvest::addServiceToBouquet(bouquet, service);
          },
          py::arg("bouquet"), py::arg("service"))
      .def(
          "removeServiceFromBouquet",
          [](const T&, const e2::eServiceReference& bouquet, const e2::eServiceReference& service) {
            epgharvest::removeServiceFromBouquet(bouquet, service);
          },
          py::arg("bouquet"), py::arg("service"))
      .def(
          "getMutableList",
          [](const T&, const e2::eServiceReference& root) -> py::object {
            // Has to come before the cast below: pybind11 raises on a C++ type that has not been
            // registered yet.
            e2::python::importModule("enigma");  // the editor's Python type
            // The editor is moved into the Python object, which then owns it. A reference without
            // an editor gives None.
            if (auto edit = epgharvest::mutableList(root)) return py::cast(std::move(*edit));
            return py::none();
          },
          py::arg("root") = e2::eServiceReference())
      .def(
          "getBouquetServices",
          [](const T&, const e2::eServiceReference& bouquet) { return namedList(epgharvest::bouquetServices(bouquet)); },
          py::arg("bouquet"))
      .def(
          "appendservices",
          [](const T&, const e2::eServiceReference& bouquet, const std::string& filename) {
            // When readMhwChannels yields nothing, the bouquet is not touched and no error reaches
            // the script.
            if (auto channels = readMhwChannels(filename)) epgharvest::appendServices(bouquet, *channels);
          },
          py::arg("bouquet"), py::arg("filename"))
      .def_property_readonly("restartTimer", [](const T& t) { return object(t.restartTimer.pythonObject()); })
      .def_property_readonly("TimerTemp", [](const T& t) -> py::object {
        // None as long as no step timer exists, so a script has to test the value before using it.
        return t.stepTimer ? object(t.stepTimer->pythonObject()) : py::object(py::none());
      })
      .def_readwrite("minutes", &T::minutes)
      .def_readwrite("timerActive", &T::timerActive)
      .def_readwrite("state", &T::state)
      .def_readwrite("hdmicec", &T::hdmiCecOff)
      .def_readwrite("enigmalight", &T::lightWasStandby)
      .def_readwrite("program", &T::program)
      .def_readwrite("parentalold", &T::parentalOld)
      .def_readwrite("automatic", &T::automatic)
      .def_readwrite("lista", &T::sources)
      .def_readwrite("index", &T::index)
      .def_property_readonly("oldService", [](const T& t) -> py::object {
        return t.oldService ? py::cast(*t.oldService) : py::object(py::none());
      })
      .def_property_readonly("bouquets", [](const T& t) { return namedList(t.bouquets); })
      // What getBouquetList set (before it, none of them is there).
      .def_property_readonly("service_types",
                             [](const T& t) {
                               // AttributeError makes this behave like a Python attribute not
                               // assigned yet: hasattr answers False and getattr returns its
                               // default. The three root properties test the same optional, so
                               // they appear together.
                               if (!t.bouquetRoot) throw py::attribute_error("service_types");
                               return epgharvest::kServiceTypesTv;
                             })
      .def_property_readonly("bouquet_rootstr",
                             [](const T& t) {
                               if (!t.bouquetRoot) throw py::attribute_error("bouquet_rootstr");
                               return t.bouquetRoot->text;
                             })
      .def_property_readonly("bouquet_root",
                             [](const T& t) {
                               if (!t.bouquetRoot) throw py::attribute_error("bouquet_root");
                               return t.bouquetRoot->ref;
                             })
      .def_property(
          "session",
          [](const T& t) -> py::object {
            // Reading before a session is set raises AttributeError. Assigning hands setSession
            // both the C++ session and the Python object it was cast from, as Initialize does, so
            // the two stay a pair.
            if (!t.pythonSession) throw py::attribute_error("session");
            return object(t.pythonSession);
          },
          [](T& t, py::object session) { t.setSession(session.cast<e2::Session&>(), ref(session)); });
}

// Fills a freshly made module and may run more than once in a process. The order matters: the
// classes are bound first, then the new scheduler replaces the old one, then its hooks are set,
// and only at the end is it published, so a script does not meet one with empty hooks.
void load(py::module_& m) {
  // The states go out as plain integers, so scripts can compare them without an enum type being
  // bound.
  m.attr("UNKNOWN") = static_cast<int>(kUnknown);
  m.attr("ON") = static_cast<int>(kOn);
  m.attr("STANDBY") = static_cast<int>(kStandby);
  m.attr("DEEPSTANDBY") = static_cast<int>(kDeepStandby);
  m.attr("service_types_tv") = epgharvest::kServiceTypesTv;
  m.attr("_") = e2::python::importModule(epgharvest::kPackageName).attr("_");
  // The countdown class, from its module (which binds it).
  e2::python::importModule(airguide::kModuleName);
  // py::type::of raises for a type that is not registered, which is why the import above comes
  // first.
  m.attr("airguide") = py::type::of<airguide::Countdown>();
  m.def(
      "writelog",
      [](const std::string& text, bool init) {
        // Looks the scheduler up at the time of the call instead of capturing it, so a writelog
        // kept from an earlier module reaches the current scheduler. With none there, the text is
        // dropped silently.
        if (instance()) instance()->writeLog(text, init);
      },
      py::arg("text") = "", py::arg("init") = false);

  // pybind11 refuses to register the same C++ type twice, and load can run again, so the class
  // goes through bindOnce instead of a direct call of bindClass.
  m.attr("timerScriptTasker") = e2::python::bindOnce<DownloadScheduler>(m, bindClass);
  // A module made afresh has a scheduler of its own: the last one (its timers, a run under way,
  // what it switched off put back) goes with the module it belonged to.
  static bool releasedOnStop = false;
  // The flag outlives the module, so later loads do not add a second hook. One hook is enough
  // because it reads instance() when it runs and so clears whichever scheduler is current then.
  if (!releasedOnStop) {
    releasedOnStop = true;
    e2::python::onStop([] { instance().reset(); });
  }
  // The new scheduler is built before the assignment destroys the previous one, so for a moment
  // both exist.
  instance() = std::make_unique<DownloadScheduler>();
  DownloadScheduler& scheduler = *instance();
  py::object module = m;
  // Holding the module keeps it alive for as long as the scheduler may translate. `_` is looked up
  // on each call, so a replaced `_` takes effect at once.
  scheduler.translate = [module](const std::string& text) { return e2::python::text(module.attr("_")(text)); };
  // The import happens when the hook is called, not during load, so this module can be loaded
  // without the light plug-in.
  scheduler.light = []() -> std::optional<DownloadScheduler::Light> {
    // The ambient-light plug-in's controller (another party's object).
    py::object controller = e2::python::importModule(kEnigmaLightModule).attr("controller");
    DownloadScheduler::Light light;
    // Each closure holds its own reference to the controller, which therefore outlives this hook's
    // local variable.
    light.isStandby = [controller] { return e2::python::truthy(controller.attr("isStandby")); };
    light.setStandby = [controller](bool on) { controller.attr("isStandby") = on; };
    // Both attributes are set before the controller is called, so the call already finds standby
    // cleared and the lights enabled.
    light.backToSleep = [controller] {
      controller.attr("isStandby") = false;
      controller.attr("lightsEnabled") = true;
      controller("grabber", "sleep");
    };
    return light;
  };
  // Capturing the scheduler by reference works because the closure is stored in that same
  // scheduler and dies with it. The same goes for openCountdown.
  scheduler.openSource = [&scheduler](const std::string& moduleName, const std::string& cls,
                                      const std::string& progress, std::function<void()> closed) {
    // Another party's download screen, made with the progress text.
    py::object screen = e2::python::importModule(moduleName).attr(cls.c_str());
    // The progress text is the screen's single positional argument. The closing callback ignores
    // the close values, so the chain goes on however the screen ended.
    scheduler.session().open(ref(screen), ref(py::make_tuple(progress)), {},
                                         [closed = std::move(closed)](const e2::CloseValues&) { closed(); });
    // Reached only when the import and the open raised nothing; a Python error leaves as an
    // exception, not as false.
    return true;
  };
  scheduler.openCountdown = [&scheduler](const std::string& name, long long seconds, const std::string& service,
                                         const std::string& progress, std::function<void()> closed) {
    // Countdown is a C++ screen, so it is opened by type; the arguments after the callback are the
    // ones it is built with.
    scheduler.session().openWithCallback<airguide::Countdown>(
        [closed = std::move(closed)](const e2::CloseValues&) { closed(); }, name, seconds, service, progress);
  };
  // Imported for the effect of loading it; the module object itself is not kept.
  scheduler.loadHdmiCec = [] { e2::python::importModule("Components.HdmiCec"); };
  // The tasker is fetched on each call, so no reference to it is stored here.
  scheduler.seriesSearch = [] { taskwarden::loadedTasker().runAll(); };
  // The reference policy leaves ownership with instance(). If Python owned the object too, it
  // would be deleted twice.
  m.attr("grabwarden") = py::cast(&scheduler, py::return_value_policy::reference);
}

}  // namespace

// Repeated calls register the module once. EveryImport is what lets load run again for a module
// made afresh, and load is written for that.
void registerModule() {
  static bool done = false;
  if (done) return;
  done = true;
  e2::python::registerModule(kModuleName, load, e2::python::Load::EveryImport);
}

}  // namespace kelvo::grabwarden
