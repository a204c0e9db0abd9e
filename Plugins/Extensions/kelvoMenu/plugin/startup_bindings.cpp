// The start routine and the network hook as globals of the plug-in module. The routine passes
// the start or stop on to the sibling plug-ins, installs the suite's changes into the host's
// classes and keeps the home-menu file in step with the plug-in manager.
#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/startup.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::plugin {

namespace {

constexpr const char* kSiblings = "Plugins.Extensions.kelvoMenu.kvoPlugins.";
constexpr const char* kKeyboardReplacement = "Plugins.Extensions.kelvoMenu.tweakE2";

// The methods of the host's event view the extended view takes over, and the module's
// functions that replace them.
constexpr std::pair<const char*, const char*> kEventViewMethods[] = {
    {"__init__", "vyx_EventView_init"},
    {"layoutFinished", "vyx_EventView_layoutFinished"},
    {"getSimilarEvents", "vyx_EventView_getSimilarEvents"},
    {"openSimilarList", "vyx_EventView_openSimilarList"},
    {"nextEvent", "vyx_nextEvent"},
    {"prevEvent", "vyx_prevEvent"},
};

std::string sibling(const char* name) { return std::string(kSiblings) + name + ".plugin"; }

// A sibling's `function`, with the reason and the named arguments. A sibling that is not
// installed is passed over; a failure of one that is is its own, logged, and the start goes on.
void startSibling(const std::string& module, const py::object& reason, const py::kwargs& kwargs,
                  const char* function = "autostart") {
  e2::python::ignoring(module + "." + function, [&] {
    if (auto plugin = e2::python::tryImport(module)) plugin->attr(function)(reason, **kwargs);
  });
}

void autoStart(const py::object& reason, const py::kwargs& kwargs) {
  if (anyExists({"/usr/lib/enigma2/python/Screens/vyxMovieList.pyc", "/usr/lib/enigma2/python/Screens/vyxMovieList.py",
                 "/usr/lib/enigma2/python/Screens/vyxMovieList.so"})) {
    startSibling(sibling("vyxMovieList"), reason, kwargs);
  }
  if (anyExists({"/usr/lib/enigma2/python/Screens/zapRoster.pyc", "/usr/lib/enigma2/python/Screens/zapRoster.py",
                 "/usr/lib/enigma2/python/Screens/zapRoster.so"})) {
    startSibling(sibling("zapRoster"), reason, kwargs);
  }
  // The keyboard replacement is an outside module like the siblings: a box without it starts.
  if (settingOn("config.misc.replacekvokeyboard")) {
    e2::python::ignoring("the keyboard replacement", [] {
      if (auto tweak = e2::python::tryImport(kKeyboardReplacement)) tweak->attr("tweakE2components")();
    });
  }
  py::object eventView = e2::python::importModule("Screens.EventView").attr("EventViewBase");
  py::module_ m = pluginModule();
  e2::python::ignoring("installing the extended event view", [&] {
    for (auto [method, replacement] : kEventViewMethods) py::setattr(eventView, method, m.attr(replacement));
  });
  if (settingOn("config.misc.kelvoMenuVelmora")) {
    py::object infoBar = e2::python::importModule("Screens.InfoBar").attr("InfoBar");
    e2::python::ignoring("installing the MENU key",
                         [&] { py::setattr(infoBar, "showMainMenu", m.attr("keyMenuHome")); });
  }
  startSibling(sibling("descargasKVO"), reason, kwargs);
  startSibling(sibling("kvoCAMD"), reason, kwargs);
  startSibling(sibling("epgHarvest"), reason, kwargs);
  if (settingOn("config.plugins.kvosimpleRSS.autostart")) startSibling(sibling("kvoSimpleRSS"), reason, kwargs);
  startSibling(sibling("velmoraTVGuide"), reason, kwargs);
  startSibling(sibling("vyxTimerEntry"), reason, kwargs);
  // The skin conversion is the suite's own: its start is called directly (reason 0 starts it).
  e2::python::ignoring("the skin conversion's start", [&] { skinshift::startHook(reason.equal(py::int_(0))); });
  if (anyExists({"/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/kvoPiPMenu/plugin.py",
                 "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/kvoPiPMenu/plugin.pyc",
                 "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/kvoPiPMenu/plugin.so"})) {
    startSibling(sibling("kvoPiPMenu"), reason, kwargs);
  }
  syncManagerItem(global("archivoXml").cast<std::string>(), managerInstalled());
}

}  // namespace

void autoStartPlugins(const e2::python::Ref& reason, const e2::python::Ref& kwargs) {
  autoStart(e2::python::object(reason), py::reinterpret_borrow<py::kwargs>(kwargs.get()));
}

void defineStartup(py::module_& m) {
  m.def("auto_start_Plugins", &autoStart, py::arg("reason"));
  m.def(
      "networkstart",
      [](const py::object& reason, const py::kwargs& kwargs) {
        startSibling(sibling("descargasKVO"), reason, kwargs, "netStart");
      },
      py::arg("reason"));
}

}  // namespace kelvo::plugin
