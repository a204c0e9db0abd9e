// What the host calls the plug-in through: the descriptor list, the main-menu hook of the
// home-menu entries and the action they run, the entry points of the home menu and the guides,
// the file scanner and the wake-up query.
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/glue.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/scanner.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/shell.hpp"
#include "e2/base/files.hpp"
#include "e2/text/str.hpp"

namespace kelvo::plugin {

using glue::equals;
using glue::ignoring;
using glue::text;
using glue::truthy;

namespace {

constexpr const char* kTvGuide = "Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.plugin";
constexpr const char* kGuidelet = "Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet";
constexpr const char* kTimerEntry = "Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry.plugin";
constexpr const char* kEpgHarvest = "Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.plugin";

py::module_ import(const char* module) { return e2::python::importModule(module); }

py::object infoBarClass() { return import("Screens.InfoBar").attr("InfoBar"); }

// ---- home menu and guides

void iniciaHome() {
  ignoring([] {
    py::object infoBar = infoBarClass();
    if (truthy(infoBar) && truthy(infoBar.attr("instance"))) {
      infoBar.attr("instance").attr("session").attr("open")(global("kelvoTeamMenu"));
    }
  });
}

void mainHome(const py::object& session, const py::kwargs&) {
  if (text(session.attr("current_dialog")).find("Screens.Menu.MainMenu") != std::string::npos) {
    ignoring([&] { session.attr("current_dialog").attr("close")(); });
    // The host's main menu closes first; the home menu opens a second later from the timer,
    // which holds one connection however often this runs.
    py::object timer = global("TimerTempMN");
    py::object callbacks = timer.attr("callback");
    py::object opener = global("iniciaHome");
    if (!callbacks.contains(opener)) callbacks.attr("append")(opener);
    timer.attr("start")(1000, true);
    return;
  }
  ignoring([&] { session.attr("open")(global("kelvoTeamMenu")); });
}

void homeMenu(const py::object&, const py::object& fwd) {
  py::object infoBar = infoBarClass();
  if (truthy(infoBar) && truthy(infoBar.attr("instance"))) {
    infoBar.attr("instance").attr("session").attr("open")(global("kelvoTeamMenu"), fwd);
  }
}

void runExtensiones() {
  py::object infoBar = infoBarClass();
  if (truthy(infoBar) && truthy(infoBar.attr("instance"))) infoBar.attr("showExtensionSelection")(infoBar.attr("instance"));
}

void main_epg(const py::object& session) {
  py::object ref = session.attr("nav").attr("getCurrentlyPlayingServiceReference")();
  if (!truthy(ref)) return;
  session.attr("open")(import(kGuidelet).attr("vyxEPGSelection"), ref);
}

// ---- file scanner

py::object filescan() {
  py::module_ scanner = import("Components.Scanner");
  py::dict names;
  names["Scanner"] = scanner.attr("Scanner");
  py::dict scope = e2::python::definePython(kModuleName, R"PY(
class ExplorerScanner(Scanner):
    def checkFile(self, file):
        return True
)PY",
                                            names);
  struct Row {
    Opener opener;
    const char* name;
    const char* description;
    const char* openfnc;
  };
  const Row rows[] = {
      {Opener::Video, "Video Files", "Explore with ReelHall - Videos", "filescan_openv"},
      {Opener::Audio, "Music Files", "Explore with ReelHall - Audio", "filescan_opena"},
      {Opener::Explorer, "Files/Folders", "Open files/folders Explorer", "filescan_open"},
  };
  py::list out;
  for (const auto& row : rows) {
    if (!openerInstalled(row.opener)) continue;
    out.append(scope["ExplorerScanner"](
        py::arg("mimetypes") = py::none(),
        py::arg("paths_to_scan") = py::make_tuple(scanner.attr("ScanPath")(py::arg("path") = "", py::arg("with_subdirs") = false)),
        py::arg("name") = row.name, py::arg("description") = translate(row.description) + "...",
        py::arg("openfnc") = global(row.openfnc)));
  }
  if (py::len(out) == 0) return py::none();
  return out;
}

// The folder of the first file found.
std::string firstFolder(const py::object& lista) { return startFolder(text(lista[py::int_(0)].attr("path"))); }

void openPlayer(const char* module, const char* screen, const py::object& lista) {
  ignoring([&] {
    const std::string folder = firstFolder(lista);
    py::object player = import(module).attr(screen);
    infoBarClass().attr("instance").attr("session").attr("open")(player, py::arg("ruta_inicio") = folder);
  });
}

// ---- descriptors

py::object descriptor(py::kwargs kwargs) { return global("PluginDescriptor")(**kwargs); }

py::object where(const char* name) { return global("PluginDescriptor").attr(name); }

py::list places(std::initializer_list<const char*> names) {
  py::list out;
  for (const char* n : names) out.append(where(n));
  return out;
}

py::kwargs kw(std::initializer_list<std::pair<const char*, py::object>> items) {
  py::kwargs out;
  for (const auto& [k, v] : items) out[k] = v;
  return out;
}

py::str tr(const std::string& s) { return py::str(translate(s)); }

py::list plugins() {
  py::list l;
  const std::string velmora = " - velmora";
  l.append(descriptor(kw({{"name", tr("velmora Menu")},
                          {"description", tr("velmora Home Menu")},
                          {"where", where("WHERE_EXTENSIONSMENU")},
                          {"fnc", global("mainHome")}})));
  l.append(descriptor(kw({{"where", places({"WHERE_SESSIONSTART", "WHERE_AUTOSTART"})},
                          {"fnc", global("autostart")},
                          {"wakeupfnc", global("Wakeup")}})));
  l.append(descriptor(kw({{"where", places({"WHERE_SESSIONSTART"})}, {"fnc", global("sessionautostart")}})));
  l.append(descriptor(kw({{"name", tr("Information")},
                          {"description", py::str("")},
                          {"where", where("WHERE_MENU")},
                          {"fnc", global("info_menu")}})));
  for (const char* place : {"WHERE_EXTENSIONSMENU", "WHERE_EVENTINFO"}) {
    l.append(descriptor(kw({{"name", py::str(translate("Programs Guide") + velmora)},
                            {"description", py::str("")},
                            {"where", where(place)},
                            {"fnc", global("main_guia")}})));
  }
  for (const char* place : {"WHERE_EXTENSIONSMENU", "WHERE_EVENTINFO"}) {
    l.append(descriptor(kw({{"name", py::str(translate("Single EPG") + velmora)},
                            {"description", py::str("")},
                            {"where", where(place)},
                            {"fnc", global("main_epg")}})));
  }
  l.append(descriptor(kw({{"name", tr("Open files/folders Explorer")},
                          {"where", where("WHERE_FILESCAN")},
                          {"needsRestart", py::bool_(false)},
                          {"fnc", global("filescan")}})));
  l.append(descriptor(kw({{"where", places({"WHERE_NETWORKCONFIG_READ"})}, {"fnc", global("networkstart")}})));
  ignoring([&] {
    py::module_ timers = import(kTimerEntry);
    py::object startsearch = timers.attr("startsearch");
    py::object mainmenu = timers.attr("mainmenu");
    l.append(descriptor(kw({{"name", tr("TV Series Timers")}, {"where", where("WHERE_MENU")}, {"fnc", mainmenu}})));
    l.append(descriptor(kw({{"name", tr("Search Timers")}, {"where", where("WHERE_EXTENSIONSMENU")}, {"fnc", startsearch}})));
  });

  if (truthy(global("config").attr("misc").attr("kelvoMenuVelmora").attr("value"))) return l;
  // The home menu does not replace the host's main menu: its entries and submenu rows become
  // entries of the host menus "velmora" and "velmora_<action code>".
  py::object listaMenus = global("cargaxml2")();
  std::vector<py::object> entries;
  std::vector<MenuRecord> records;
  for (auto ele : listaMenus) {
    if (py::len(ele) < 4) continue;
    auto field = [&](int i) { return ele[py::int_(i)]; };
    MenuRecord r{text(field(0)), text(field(1)), text(field(2)), text(field(3))};
    e2::appendToFile(realPath(kTxPluginLog), txPluginLine(r));
    entries.push_back(py::reinterpret_borrow<py::object>(ele));
    records.push_back(std::move(r));
  }
  py::object bound = global("boundFunction");
  py::object hook = global("gesVyxAction");
  for (const auto& plan : planMenuEntries(records)) {
    const py::object& ele = entries[plan.record];
    const MenuRecord& r = records[plan.record];
    py::object fnc;
    std::string name;
    if (!plan.row) {
      name = r.text;
      fnc = bound(hook, py::arg("menumain") = "velmora", py::arg("nombresubmenu") = ele[py::int_(0)],
                  py::arg("idaccion") = ele[py::int_(2)], py::arg("prioridad") = 99);
    } else {
      name = e2::text::strip(plan.item);
      fnc = bound(hook, py::arg("menumain") = ele[py::int_(2)], py::arg("nombresubmenu") = plan.item,
                  py::arg("idaccion") = plan.accion, py::arg("prioridad") = plan.conta);
    }
    l.append(descriptor(
        kw({{"name", tr(name)}, {"description", tr(r.help)}, {"where", where("WHERE_MENU")}, {"fnc", fnc}})));
  }
  return l;
}

py::list gesVyxAction(const py::object& menuid, const py::object& menumain, const py::object& nombresubmenu,
                      const py::object& idaccion, const py::object& prioridad) {
  py::list out;
  if (menumain.is_none()) return out;
  const std::string nomact = equals(menumain, "velmora") ? "velmora" : "velmora_" + text(menumain);
  const std::string nomitem = e2::text::strip(text(nombresubmenu));
  const std::string iditem = text(idaccion);
  if (equals(menuid, nomact.c_str())) {
    py::object action = global("boundFunction")(global("testAction"), py::arg("idactionMenu") = iditem);
    out.append(py::make_tuple(translate(nomitem), action, "velmora" + iditem, prioridad));
  }
  return out;
}

}  // namespace

void defineEntryPoints(py::module_& m) {
  m.def("mainHome", &mainHome, py::arg("session"));
  m.def("iniciaHome", &iniciaHome);
  // Takes the place of the info bar's showMainMenu, so it binds to the info bar as a method.
  m.attr("keyMenuHome") = glue::pythonFunction("keyMenuHome", "(instance)", "(instance)",
                                               py::cpp_function([](const py::object&) {
                                                 infoBarClass();
                                                 global("iniciaHome")();
                                               }));
  m.def("homeMenu", &homeMenu, py::arg("instance") = py::none(), py::arg("fwd") = true);
  m.def("runExtensiones", &runExtensiones);
  m.def(
      "main_guia",
      [](const py::object& session, const py::object& servicelist, const py::kwargs&) {
        import(kTvGuide).attr("main")(session, servicelist);
      },
      py::arg("session"), py::arg("servicelist") = py::none());
  m.def(
      "main_epg", [](const py::object& session, const py::object&, const py::kwargs&) { main_epg(session); },
      py::arg("session"), py::arg("servicelist") = py::none());

  m.def("filescan", [](const py::kwargs&) { return filescan(); });
  m.def(
      "filescan_openv",
      [](const py::object& lista, const py::object&, const py::kwargs&) {
        openPlayer("Plugins.Extensions.ReelHall.RH_VideoPlayer", "RH_VideoPlayer", lista);
      },
      py::arg("lista"), py::arg("session"));
  m.def(
      "filescan_opena",
      [](const py::object& lista, const py::object&, const py::kwargs&) {
        openPlayer("Plugins.Extensions.ReelHall.RH_AudioPlayer", "RH_AudioPlayer", lista);
      },
      py::arg("lista"), py::arg("session"));
  m.def(
      "filescan_open",
      [](const py::object& lista, const py::object& session, const py::kwargs&) {
        ignoring([&] {
          const std::string folder = firstFolder(lista);
          import("Plugins.Extensions.kelvoMenu.kvoPlugins.PathRover.plugin").attr("main")(session, folder);
        });
      },
      py::arg("lista"), py::arg("session"));

  // The MHW2 timer plug-in says when the box wakes next; without it, never (-1).
  m.def("Wakeup", []() -> py::object {
    auto harvest = e2::python::tryImport(kEpgHarvest);
    if (!harvest) return py::int_(-1);
    return harvest->attr("getNextWakeup")();
  });

  m.def("Plugins", [](const py::kwargs&) { return plugins(); });
  m.def(
      "gesVyxAction",
      [](const py::object& menuid, const py::object& menumain, const py::object& nombresubmenu,
         const py::object& idaccion, const py::object& prioridad,
         const py::kwargs&) { return gesVyxAction(menuid, menumain, nombresubmenu, idaccion, prioridad); },
      py::arg("menuid") = py::none(), py::arg("menumain") = py::none(), py::arg("nombresubmenu") = py::none(),
      py::arg("idaccion") = py::none(), py::arg("prioridad") = 99);
  m.def(
      "testAction",
      [](const py::object&, const py::object& idactionMenu, const py::object&, const py::kwargs&) {
        global("newrunVyxActions")(py::none(), idactionMenu, py::none());
      },
      py::arg("self") = py::none(), py::arg("idactionMenu") = "0", py::arg("session") = py::none());
}

}  // namespace kelvo::plugin
