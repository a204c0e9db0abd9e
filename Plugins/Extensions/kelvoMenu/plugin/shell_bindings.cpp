// The shell's hooks as globals of the plug-in module: the start and stop hook with the logo
// adjustment, the session-start and standby hooks, the image version, the main-menu hooks and
// the functions of their entries.
#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/shell.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/startup.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"
#include "Plugins/Extensions/kelvoMenu/wholefiles.hpp"
#include "e2/config/config.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::plugin {

namespace {

constexpr const char* kStatLens = "Plugins.Extensions.kelvoMenu.kvoPlugins.StatLens.plugin";
constexpr const char* kScalingModes = "Plugins.Extensions.ScalingModes.plugin";

// The start and stop reasons the host gives.
constexpr long long kStart = 0;
constexpr long long kStop = 1;

// The logos of the active skin adjusted to the module's brand key.
void adjustModuleLogos() {
  e2::python::ignoring("adjusting the logos", [] {
    adjustLogos(global("MODELOKVO").cast<std::string>(),
               e2::configAt<e2::ConfigText>("config.skin.primary_skin").value());
  });
}

void startOrStop(const py::object& reason, const py::kwargs& kwargs) {
  adjustModuleLogos();
  py::module_ m = pluginModule();
  const bool start = reason.equal(py::int_(kStart));
  if (start) {
    // What writes of the suite's files killed before their rename left beside them.
    removeInterruptedSuiteWrites();
    // The home-key switch: one, created at the first start that wants it.
    const std::string key = e2::configAt<e2::ConfigSelection>("config.plugins.kvoMenu.mapkey").value().str();
    if (key != "none" && m.attr("home_menu_sw").is_none() && kelvoMenuVelmoraSetting().value()) {
      py::object homeKey = m.attr("HomeMenuSw")();
      m.attr("home_menu_sw") = homeKey;
      homeKey.attr("enable")();
    }
  } else if (reason.equal(py::int_(kStop))) {
    if (py::object homeKey = m.attr("home_menu_sw"); !homeKey.is_none()) homeKey.attr("disable")();
  }
  autoStartPlugins(e2::python::ref(reason), e2::python::ref(kwargs));
  if (start) freeMemory(3, "restart - free ram");
}

void sessionStart(const py::object&, const py::kwargs&) {
  if (settingOn("config.misc.kelvoclearram")) {
    // Once, however often the session starts: a registration left from an earlier start goes.
    // The notifier is the module's own function, which others may remove again.
    py::object counter = py::cast(e2::configAt("config.misc.standbyCounter").shared_from_this());
    py::object notifier = global("enterStandby");
    try {
      counter.attr("removeNotifier")(notifier);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_ValueError)) throw;
    }
    counter.attr("addNotifier")(notifier, py::arg("initial_call") = false);
  }
  e2::python::ignoring("the skin conversion's session start", [] { skinshift::sessionStartHook(); });
}

// A main-menu hook answering the host's main menu with one entry: its text, the module's
// function `function`, its id and weight.
auto mainMenuHook(const char* entryText, const char* function, const char* id, int weight) {
  return [=](const py::object& menuId, const py::kwargs&) {
    py::list out;
    if (menuId.equal(py::str("mainmenu"))) {
      out.append(py::make_tuple(translated(entryText), global(function), id, weight));
    }
    return out;
  };
}

// The running info bar's method `method`, when an info bar runs.
void infoBarAction(const char* method) {
  py::object infoBar = e2::python::importModule("Screens.InfoBar").attr("InfoBar");
  py::object instance = infoBar.attr("instance");
  if (!instance.is_none()) infoBar.attr(method)(instance);
}

void setScaling(const py::object& session) {
  e2::python::ignoring("the scaling modes", [&] {
    if (e2::python::isPluginInstalled("ScalingModes")) e2::python::importModule(kScalingModes).attr("main")(session);
  });
  e2::python::ignoring("the video setup", [&] {
    if (auto videoMode = e2::python::tryImport("Screens.VideoMode")) {
      session.attr("open")(videoMode->attr("VideoSetup"));
    }
  });
}

}  // namespace

void defineShell(py::module_& m) {
  m.def("VersionImagen", [] {
    auto version = imageVersion();
    if (!version) {
      PyErr_SetString(PyExc_FileNotFoundError, "image-version cannot be read");
      throw py::error_already_set();
    }
    return *version;
  });
  m.def("ajustaLogo", &adjustModuleLogos);
  m.def("autostart", &startOrStop, py::arg("reason"));
  m.def("sessionautostart", &sessionStart, py::arg("session"));
  m.def(
      "enterStandby", [](const py::object&, const py::object&) { freeMemory(3, "enterStandby - free ram"); },
      py::arg("self") = py::none(), py::arg("configElement") = py::none());
  m.def("leaveStandby", [] {});

  m.def("info_menu", mainMenuHook("Information", "set_info", "information", 3), py::arg("menuid"));
  m.def("audio_menu", mainMenuHook("Audio/Subtitles", "set_audio", "kelvoTeamAudio", 48), py::arg("menuid"));
  m.def("record_menu", mainMenuHook("Record", "set_record", "kelvoTeamRecord", 48), py::arg("menuid"));
  m.def("scaling_menu", mainMenuHook("Scaling modes", "set_scaling", "kelvoTeamScaling", 47), py::arg("menuid"));
  m.def("start_from_mainmenu", mainMenuHook("Home Menu", "mainHome", "kelvoTeamMenu", 1), py::arg("menuid"));

  m.def(
      "set_info",
      [](const py::object& session, const py::kwargs&) {
        e2::python::ignoring("the information screen", [&] {
          if (auto statLens = e2::python::tryImport(kStatLens)) statLens->attr("iniciainfo")(session);
        });
      },
      py::arg("session"));
  m.def("set_audio", [](const py::object&, const py::kwargs&) { infoBarAction("audioSelection"); }, py::arg("session"));
  m.def("set_record", [](const py::object&, const py::kwargs&) { infoBarAction("instantRecord"); }, py::arg("session"));
  m.def("set_scaling", [](const py::object& session, const py::kwargs&) { setScaling(session); }, py::arg("session"));
}

}  // namespace kelvo::plugin
