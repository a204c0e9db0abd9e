// The start routine and the network hook as globals of the plug-in module. The routine passes
// the start or stop on to the sibling plug-ins, installs the suite's changes into the host's
// classes and keeps the home-menu file in step with the plug-in manager.
#include "Plugins/Extensions/kelvoMenu/plugin/glue.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/startup.hpp"

namespace kelvo::plugin {

using glue::ignoring;
using glue::truthy;

namespace {

constexpr const char* kSiblings = "Plugins.Extensions.kelvoMenu.kvoPlugins.";

// A sibling's autostart, with the reason and the named arguments; its failures are its own.
void startSibling(const std::string& module, const py::object& reason, const py::kwargs& kwargs) {
  ignoring([&] { e2::python::importModule(module).attr("autostart")(reason, **kwargs); });
}

std::string sibling(const char* name) { return std::string(kSiblings) + name + ".plugin"; }

bool misc(const char* name) { return truthy(global("config").attr("misc").attr(name).attr("value")); }

void auto_start_Plugins(const py::object& reason, const py::kwargs& kwargs) {
  if (anyExists({"/usr/lib/enigma2/python/Screens/vyxMovieList.pyc", "/usr/lib/enigma2/python/Screens/vyxMovieList.py",
                 "/usr/lib/enigma2/python/Screens/vyxMovieList.so"})) {
    startSibling(sibling("vyxMovieList"), reason, kwargs);
  }
  if (anyExists({"/usr/lib/enigma2/python/Screens/zapRoster.pyc", "/usr/lib/enigma2/python/Screens/zapRoster.py",
                 "/usr/lib/enigma2/python/Screens/zapRoster.so"})) {
    startSibling(sibling("zapRoster"), reason, kwargs);
  }
  // The keyboard replacement is an outside module like the siblings: a box without it starts.
  if (misc("replacekvokeyboard")) {
    ignoring([] { e2::python::importModule("Plugins.Extensions.kelvoMenu.tweakE2").attr("tweakE2components")(); });
  }
  py::object eventView = e2::python::importModule("Screens.EventView").attr("EventViewBase");
  ignoring([&] {
    for (auto [method, replacement] : {std::pair{"__init__", "vyx_EventView_init"},
                                       {"layoutFinished", "vyx_EventView_layoutFinished"},
                                       {"getSimilarEvents", "vyx_EventView_getSimilarEvents"},
                                       {"openSimilarList", "vyx_EventView_openSimilarList"},
                                       {"nextEvent", "vyx_nextEvent"},
                                       {"prevEvent", "vyx_prevEvent"}}) {
      py::setattr(eventView, method, global(replacement));
    }
  });
  if (misc("kelvoMenuVelmora")) {
    py::object infoBar = e2::python::importModule("Screens.InfoBar").attr("InfoBar");
    ignoring([&] { py::setattr(infoBar, "showMainMenu", global("keyMenuHome")); });
  }
  startSibling(sibling("descargasKVO"), reason, kwargs);
  startSibling(sibling("kvoCAMD"), reason, kwargs);
  startSibling(sibling("epgHarvest"), reason, kwargs);
  ignoring([&] {
    if (truthy(global("config").attr("plugins").attr("kvosimpleRSS").attr("autostart").attr("value"))) {
      e2::python::importModule(sibling("kvoSimpleRSS")).attr("autostart")(reason, **kwargs);
    }
  });
  startSibling(sibling("velmoraTVGuide"), reason, kwargs);
  startSibling(sibling("vyxTimerEntry"), reason, kwargs);
  startSibling("Plugins.Extensions.kelvoMenu.skinshift.skinshift", reason, kwargs);
  if (anyExists({"/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/kvoPiPMenu/plugin.py",
                 "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/kvoPiPMenu/plugin.pyc",
                 "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/kvoPiPMenu/plugin.so"})) {
    startSibling(sibling("kvoPiPMenu"), reason, kwargs);
  }
  syncManagerItem(glue::text(global("archivoXml")), managerInstalled());
}

}  // namespace

void defineStartup(py::module_& m) {
  m.def("auto_start_Plugins", &auto_start_Plugins, py::arg("reason"));
  m.def(
      "networkstart",
      [](const py::object& reason, const py::kwargs& kwargs) {
        ignoring([&] { e2::python::importModule(sibling("descargasKVO")).attr("netStart")(reason, **kwargs); });
      },
      py::arg("reason"));
}

}  // namespace kelvo::plugin
