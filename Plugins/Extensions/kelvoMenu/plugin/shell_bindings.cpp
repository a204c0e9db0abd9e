// The shell's hooks as globals of the plug-in module: the start and stop hook with the logo
// adjustment, the session-start and standby hooks, the image version, the main-menu hooks and
// the functions of their entries. The module's other names (the home-key switch, the RAM
// clean, the start routine) are looked up when a hook runs.
#include "Plugins/Extensions/kelvoMenu/plugin/glue.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/shell.hpp"
#include "e2/python/plugins.hpp"

namespace kelvo::plugin {

using glue::equals;
using glue::ignoring;
using glue::truthy;

namespace {

constexpr const char* kSkinShift = "Plugins.Extensions.kelvoMenu.skinshift.skinshift";

py::object setting(const char* section, const char* name) {
  py::object config = global("config");
  py::object node = std::string(section) == "misc" ? config.attr("misc") : config.attr("plugins").attr(section);
  return node.attr(name).attr("value");
}

void autostart(const py::object& reason, const py::kwargs& kwargs) {
  global("ajustaLogo")();
  py::module_ m = pluginModule();
  if (reason.equal(py::int_(0))) {
    if (!equals(setting("kvoMenu", "mapkey"), "none") && m.attr("home_menu_sw").is_none() &&
        truthy(setting("misc", "kelvoMenuVelmora"))) {
      m.attr("home_menu_sw") = global("HomeMenuSw")();
      m.attr("home_menu_sw").attr("enable")();
    }
  } else if (reason.equal(py::int_(1))) {
    if (!m.attr("home_menu_sw").is_none()) m.attr("home_menu_sw").attr("disable")();
  }
  global("auto_start_Plugins")(reason, **py::dict(kwargs));
  if (reason.equal(py::int_(0))) global("limpiamemoria")(3, "restart - free ram");
}

void sessionautostart(const py::object& session, const py::kwargs& kwargs) {
  if (truthy(setting("misc", "kelvoclearram"))) {
    // Once, however often the session starts: a registration left from an earlier start goes.
    py::object counter = global("config").attr("misc").attr("standbyCounter");
    py::object notifier = global("enterStandby");
    try {
      counter.attr("removeNotifier")(notifier);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_ValueError)) throw;
    }
    counter.attr("addNotifier")(notifier, py::arg("initial_call") = false);
  }
  ignoring([&] { e2::python::importModule(kSkinShift).attr("sautostart")(session, **kwargs); });
}

// A main-menu hook answering the host's main menu with one entry.
auto mainMenuHook(const char* entryText, const char* function, const char* id, int weight) {
  return [=](const py::object& menuid, const py::kwargs&) {
    py::list out;
    if (equals(menuid, "mainmenu")) out.append(py::make_tuple(translate(entryText), global(function), id, weight));
    return out;
  };
}

// The running info bar's method `method`, when an info bar runs.
void infoBarAction(const char* method) {
  py::object infoBar = e2::python::importModule("Screens.InfoBar").attr("InfoBar");
  py::object instance = infoBar.attr("instance");
  if (truthy(instance)) infoBar.attr(method)(instance);
}

}  // namespace

void defineShell(py::module_& m) {
  m.def("VersionImagen", [] {
    auto version = versionImagen();
    if (!version) {
      PyErr_SetString(PyExc_FileNotFoundError, "image-version cannot be read");
      throw py::error_already_set();
    }
    return *version;
  });
  m.def("ajustaLogo", [] {
    std::string brand;
    std::string skin;
    try {
      brand = glue::text(global("MODELOKVO"));
      skin = glue::text(global("config").attr("skin").attr("primary_skin").attr("value"));
    } catch (...) {
      return;
    }
    ajustaLogo(brand, skin);
  });
  m.def("autostart", &autostart, py::arg("reason"));
  m.def("sessionautostart", &sessionautostart, py::arg("session"));
  m.def(
      "enterStandby",
      [](const py::object&, const py::object&) { global("limpiamemoria")(3, "enterStandby - free ram"); },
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
        ignoring([&] {
          e2::python::importModule("Plugins.Extensions.kelvoMenu.kvoPlugins.StatLens.plugin").attr("iniciainfo")(session);
        });
      },
      py::arg("session"));
  m.def("set_audio", [](const py::object&, const py::kwargs&) { infoBarAction("audioSelection"); }, py::arg("session"));
  m.def("set_record", [](const py::object&, const py::kwargs&) { infoBarAction("instantRecord"); }, py::arg("session"));
  m.def(
      "set_scaling",
      [](const py::object& session, const py::kwargs&) {
        ignoring([&] {
          if (truthy(global("isPluginInstalled")("ScalingModes"))) {
            e2::python::importModule("Plugins.Extensions.ScalingModes.plugin").attr("main")(session);
          }
        });
        ignoring([&] { session.attr("open")(e2::python::importModule("Screens.VideoMode").attr("VideoSetup")); });
      },
      py::arg("session"));
}

}  // namespace kelvo::plugin
