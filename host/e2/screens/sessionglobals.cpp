/*
 * Builds the sources a session shares among its screens and ties them, the navigation and the
 * session's keys to that session. At the start both screens of sources are made through their
 * Python modules and stored in the session, then their items begin exec, and the keys start last.
 * At the end the updates source is destroyed if there is one, and the keys stop if they still
 * belong to this session.
 */
#include "e2/screens/sessionglobals.hpp"

#include "e2/base/log.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/standby.hpp"
#include "e2/screens/volume.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

// Without cls the class is taken to be named like its module: "Clock" gives the attribute Clock of
// Components.Sources.Clock.
py::object source(const char* name, const char* cls = nullptr) {
  return python::importModule(std::string("Components.Sources.") + name).attr(cls ? cls : name);
}

py::object navigationObject() { return python::importModule("NavigationInstance").attr("instance"); }

// The sources of a screen of global sources leave their suspension now, for good.
void run(const python::Ref& screen) {
  for (const auto& [name, item] : python::object(screen).cast<Screen&>().items()) {
    py::object o = python::object(item);
    // Items without an execBegin are passed over; each call is logged under its own source's name.
    if (py::hasattr(o, "execBegin")) python::callLogged("global source " + name, [&] { o.attr("execBegin")(); });
  }
}

}  // namespace

SessionGlobals::SessionGlobals(Session& session) : Screen(session) {
  py::object nav = navigationObject();
  py::object eventInfo = source("EventInfo");
  auto add = [this](const char* name, py::object o) { setItem(name, python::ref(o)); };
  add("CurrentService", source("CurrentService")(nav));
  add("Event_Now", eventInfo(nav, eventInfo.attr("NOW")));
  add("Event_Next", eventInfo(nav, eventInfo.attr("NEXT")));
  // Hands over the bound method, not its result, so the source can ask for the current service
  // again later.
  add("FrontendStatus", source("FrontendStatus")(py::arg("service_source") = nav.attr("getCurrentService")));
  add("FrontendInfo", source("FrontendInfo")(py::arg("navcore") = nav));
  add("VideoPicture", source("Source")());
  add("TunerInfo", source("TunerInfo")());
  add("RecordState", source("RecordState")(python::object(session.pythonObject())));
  add("Standby", source("Boolean")(py::arg("fixed") = false));
  // The updates source needs the downloads plug-in: a box without it has none, and starts.
  python::callLogged("the session's updates source", [&] {
    try {
      add("newsfeedsrc", source("newsfeedsrc")(python::object(session.pythonObject())));
    } catch (py::error_already_set& e) {
      // Only a failed import counts as the plug-in not being there; any other Python error goes on
      // to callLogged.
      if (!e.matches(PyExc_ImportError)) throw;
      log::once(log::Level::Info, "newsfeedsrc\n" + std::string(e.what()),
                "no updates source (session.newsfeedsrc): the downloads plug-in cannot be imported ({})",
                log::quote(e.what(), log::kQuoteMessageMax));
    }
  });
}

Globals::Globals(Session& session) : Screen(session) {
  setItem("CurrentTime", python::ref(source("Clock")()));
}

void startSessionServices(Session& session) {
  py::object self = python::object(session.pythonObject());
  session.setNavigation(python::ref(navigationObject()));
  // The class is looked up on the module at each start, so one that replaced it there is the one
  // made.
  py::object globals = python::importModule("Screens.SessionGlobals").attr("SessionGlobals")(self);
  session.setGlobals(python::ref(globals));
  py::object global = python::importModule("Screens.Globals").attr("Globals")(self);
  session.setGlobalScreen(python::ref(global));
  run(session.globals());
  run(session.globalScreen());
  VolumeKeys::start(session);
  PowerKey::start(session);
}

void stopSessionServices(Session& session) {
  // The updates source leaves the downloads plug-in's list with the session.
  if (session.globals()) {
    py::object globals = python::object(session.globals());
    // The type is checked first, because casting an object that is not a Screen would throw.
    if (py::isinstance<Screen>(globals) && globals.cast<Screen&>().hasItem("newsfeedsrc")) {
      py::object updates = python::object(globals.cast<Screen&>().item("newsfeedsrc"));
      python::callLogged("destroying the session's updates source", [&] { updates.attr("destroy")(); });
    }
  }
  // One handler runs for the whole process. A later session may have replaced it already, so it is
  // stopped only when it is this session's own.
  if (auto* keys = VolumeKeys::instance(); keys && keys->session() == &session) VolumeKeys::stop();
  if (auto* key = PowerKey::instance(); key && key->session() == &session) PowerKey::stop();
}

}  // namespace e2
