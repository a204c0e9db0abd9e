// What the host calls the plug-in through: the descriptor list, the main-menu hook of the
// home-menu entries and the action they run, the entry points of the home menu and the guides,
// the file scanner and the wake-up query. The descriptors carry the module's own functions,
// and the home menu is the module's class kelvoTeamMenu, each as the module holds it when the
// host asks.
#include <memory>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/actions.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/homekey.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/modulestate.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/scanner.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/shell.hpp"
#include "e2/base/files.hpp"
#include "e2/config/config.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/str.hpp"

namespace kelvo::plugin {

namespace {

using namespace e2::python;  // the WHERE_* places

// The module paths here are imported inside the functions that use them, not when this module is
// defined, so each import happens only once an entry point or the descriptor list asks for it.
constexpr const char* kTvGuide = "Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.plugin";
constexpr const char* kGuidelet = "Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet";
constexpr const char* kTimerEntry = "Plugins.Extensions.kelvoMenu.kvoPlugins.vyxTimerEntry.plugin";
constexpr const char* kEpgHarvest = "Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.plugin";
constexpr const char* kPathRover = "Plugins.Extensions.kelvoMenu.kvoPlugins.PathRover.plugin";
// The delay between closing the host's main menu and opening the home menu.
constexpr int kHomeMenuDelayMs = 1000;

py::object infoBarType() { return importModule("Screens.InfoBar").attr("InfoBar"); }

// The home menu screen class as the module publishes it.
py::object homeMenuClass() { return global("kelvoTeamMenu"); }


// ---- home menu and guides

void openHomeMenu() {
  // Runs from the delay timer, from iniciaHome and from the menu key, none of which hands over a
  // session, so the info bar's is used; while that is None nothing opens.
  ignoring("opening the home menu", [] {
    if (py::object session = infoBarSession(); !session.is_none()) session.attr("open")(homeMenuClass());
  });
}

// Has two outcomes: over the host's main menu it closes that menu and leaves the opening to the
// timer, anywhere else it opens the home menu at once on the caller's session.
void homeMenuEntry(const py::object& session, const py::kwargs&) {
  py::object top = session.attr("current_dialog");
  if (isHostMainMenu(e2::python::ref(top))) {
    ignoring("closing the host's main menu", [&] { top.attr("close")(); });
    // The host's main menu closes first; the home menu opens a second later from the module's
    // timer, once however often this runs meanwhile.
    moduleState().homeMenuDelay.start(kHomeMenuDelayMs, true);
    // Without this return the home menu would open now, and again when the timer fires.
    return;
  }
  ignoring("opening the home menu", [&] { session.attr("open")(homeMenuClass()); });
}

// The first argument is only there for the caller's sake; the screen opens on the info bar's
// session with fwd as its extra argument. Unlike openHomeMenu this is not wrapped in ignoring.
void openHomeMenuWith(const py::object&, const py::object& fwd) {
  if (py::object session = infoBarSession(); !session.is_none()) session.attr("open")(homeMenuClass(), fwd);
}

// The method is taken from the class and given the instance as self, so it is the class's own
// showExtensionSelection that runs even if the instance carries an attribute of that name. Nothing
// happens while there is no instance.
void showExtensions() {
  py::object cls = infoBarType();
  if (py::object bar = cls.attr("instance"); !bar.is_none()) cls.attr("showExtensionSelection")(bar);
}

void mainEpg(const py::object& session) {
  py::object playing = session.attr("nav").attr("getCurrentlyPlayingServiceReference")();
  // A None or otherwise false reference ends the call here, before the guide's module is imported;
  // the screen needs a playing service to start from.
  if (!py::bool_(playing)) return;
  session.attr("open")(importModule(kGuidelet).attr("vyxEPGSelection"), playing);
}

// ---- file scanner

// The scanner of the explorers: every file is theirs.
py::object explorerScanner() {
  py::object cls = deriveClass(kModuleName, "ExplorerScanner",
                               py::make_tuple(importModule("Components.Scanner").attr("Scanner")));
  // Overrides the base class's check, so the answer is true whatever file is passed.
  setMethod(cls, "checkFile", [](const py::object&, const py::object&) { return true; }, py::arg("file"));
  return cls;
}

py::object filescan(const py::object& scannerClass) {
  // One scanner to offer: it appears only if its opener is installed. The description is a message
  // id translated when the list is built, and openfnc is the name of a module function, looked up
  // through global at that same moment.
  struct Row {
    Opener opener;
    const char* name;
    const char* description;
    const char* openfnc;
  };
  static constexpr Row kRows[] = {
      {Opener::Video, "Video Files", "Explore with ReelHall - Videos", "filescan_openv"},
      {Opener::Audio, "Music Files", "Explore with ReelHall - Audio", "filescan_opena"},
      {Opener::Explorer, "Files/Folders", "Open files/folders Explorer", "filescan_open"},
  };
  py::object scanPath = importModule("Components.Scanner").attr("ScanPath");
  py::list out;
  for (const auto& row : kRows) {
    if (!openerInstalled(row.opener)) continue;
    out.append(scannerClass(py::arg("mimetypes") = py::none(),
                            py::arg("paths_to_scan") =
                                py::make_tuple(scanPath(py::arg("path") = "", py::arg("with_subdirs") = false)),
                            py::arg("name") = row.name, py::arg("description") = translated(row.description) + "...",
                            py::arg("openfnc") = global(row.openfnc)));
  }
  // With none of the three openers installed the host gets None instead of an empty list.
  if (py::len(out) == 0) return py::none();
  return out;
}

// The folder of the first file found.
std::string firstFolder(const py::object& files) { return startFolder(e2::python::text(files[py::int_(0)].attr("path"))); }

// Starts the player in the folder of the first file; the other files of the list are not passed
// on. The path goes to the screen as the keyword ruta_inicio, and the info bar's session opens it.
void openPlayer(const char* module, const char* screen, const py::object& files) {
  ignoring(std::string("opening ") + screen, [&] {
    const std::string folder = firstFolder(files);
    py::object player = importModule(module).attr(screen);
    infoBarSession().attr("open")(player, py::arg("ruta_inicio") = folder);
  });
}

// ---- descriptors

py::object descriptor(const py::kwargs& kwargs) {
  return importModule("Plugins.Plugin").attr("PluginDescriptor")(**kwargs);
}

py::object boundFunction() { return importModule("Tools.BoundFunction").attr("boundFunction"); }

// Builds the keyword arguments of one descriptor. A key left out is not passed at all, so the
// host's own default for it applies.
py::kwargs kw(std::initializer_list<std::pair<const char*, py::object>> items) {
  py::kwargs out;
  for (const auto& [k, v] : items) out[k] = v;
  return out;
}

// Translates when called, so a descriptor keeps the language that was current when the list was
// built.
py::str text(std::string_view msgid) { return py::str(translated(msgid)); }

py::int_ where(Where place) { return py::int_(static_cast<int>(place)); }

// The list form of where, for a descriptor that names its places as a list; where() gives the bare
// number for a single place.
py::list places(std::initializer_list<Where> where) {
  py::list out;
  for (Where w : where) out.append(static_cast<int>(w));
  return out;
}

// The host menu entries of the home-menu entries, for when the home menu does not replace the
// host's main menu: each entry and submenu row in the host menus "velmora" and
// "velmora_<action code>", logged as the entries are read.
void addHomeMenuEntries(py::list& l) {
  const std::vector<HomeMenuEntry> entries = loadHomeMenu(false, moduleStore());
  // Holds one record per entry in the same order, because plan.record below indexes both vectors.
  // Skipping an entry in this loop would attach later plans to the wrong entry.
  std::vector<MenuRecord> records;
  for (const auto& e : entries) {
    MenuRecord r{e.text, e.help, std::to_string(e.action), e.code};
    e2::appendToFile(realPath(kTxPluginLog), txPluginLine(r));
    // The record is moved only after its log line has been made from it.
    records.push_back(std::move(r));
  }
  py::object bound = boundFunction();
  py::object hook = global("gesVyxAction");
  for (const auto& plan : planMenuEntries(records)) {
    const HomeMenuEntry& entry = entries[plan.record];
    py::object fnc;
    std::string name;
    // A plan without a row stands for the entry itself and goes to the top menu with weight 99. A
    // plan with a row goes to the entry's own submenu, weighted by its position there.
    if (!plan.row) {
      name = entry.text;
      fnc = bound(hook, py::arg("menumain") = "velmora", py::arg("nombresubmenu") = entry.text,
                  py::arg("idaccion") = entry.action, py::arg("prioridad") = 99);
    } else {
      name = e2::text::strip(plan.item);
      // The entry's action number is passed as menumain, which hostMenuEntry turns into the menu
      // id: action 7 gives "velmora_7". The item goes unstripped here, since hostMenuEntry strips
      // it.
      fnc = bound(hook, py::arg("menumain") = entry.action, py::arg("nombresubmenu") = plan.item,
                  py::arg("idaccion") = plan.action, py::arg("prioridad") = plan.position);
    }
    l.append(descriptor(
        kw({{"name", text(name)}, {"description", text(entry.help)}, {"where", where(WHERE_MENU)}, {"fnc", fnc}})));
  }
}

// Builds the whole list afresh on each call, so translations, installed plug-ins and the menu
// setting are read as they stand then.
py::list plugins() {
  py::list l;
  const std::string velmora = " - velmora";
  l.append(descriptor(kw({{"name", text("velmora Menu")},
                          {"description", text("velmora Home Menu")},
                          {"where", where(WHERE_EXTENSIONSMENU)},
                          {"fnc", global("mainHome")}})));
  l.append(descriptor(kw({{"where", places({WHERE_SESSIONSTART, WHERE_AUTOSTART})},
                          {"fnc", global("autostart")},
                          {"wakeupfnc", global("Wakeup")}})));
  l.append(descriptor(kw({{"where", places({WHERE_SESSIONSTART})}, {"fnc", global("sessionautostart")}})));
  l.append(descriptor(kw({{"name", text("Information")},
                          {"description", py::str("")},
                          {"where", where(WHERE_MENU)},
                          {"fnc", global("info_menu")}})));
  // One descriptor per place, both calling the same function.
  for (Where place : {WHERE_EXTENSIONSMENU, WHERE_EVENTINFO}) {
    l.append(descriptor(kw({{"name", py::str(translated("Programs Guide") + velmora)},
                            {"description", py::str("")},
                            {"where", where(place)},
                            {"fnc", global("main_guia")}})));
  }
  for (Where place : {WHERE_EXTENSIONSMENU, WHERE_EVENTINFO}) {
    l.append(descriptor(kw({{"name", py::str(translated("Single EPG") + velmora)},
                            {"description", py::str("")},
                            {"where", where(place)},
                            {"fnc", global("main_epg")}})));
  }
  l.append(descriptor(kw({{"name", text("Open files/folders Explorer")},
                          {"where", where(WHERE_FILESCAN)},
                          {"needsRestart", py::bool_(false)},
                          {"fnc", global("filescan")}})));
  l.append(descriptor(kw({{"where", places({WHERE_NETWORKCONFIG_READ})}, {"fnc", global("networkstart")}})));
  ignoring("the series-timer entries", [&] {
    auto timers = tryImport(kTimerEntry);
    if (!timers) return;
    // Both functions are fetched before either descriptor is added, so a module lacking one of
    // them adds neither entry.
    py::object startsearch = timers->attr("startsearch");
    py::object mainmenu = timers->attr("mainmenu");
    l.append(descriptor(kw({{"name", text("TV Series Timers")}, {"where", where(WHERE_MENU)}, {"fnc", mainmenu}})));
    l.append(descriptor(
        kw({{"name", text("Search Timers")}, {"where", where(WHERE_EXTENSIONSMENU)}, {"fnc", startsearch}})));
  });
  // With the setting on, the entries are left out of the host's menus.
  if (!kelvoMenuVelmoraSetting().value()) addHomeMenuEntries(l);
  return l;
}

// Called by the host with the id of a menu it is building; the other arguments were bound by
// addHomeMenuEntries. The result is a single item if the id is the entry's menu, otherwise an
// empty list. For example, owner 7, text " Radio ", action 71 and weight 2 yield, for menu
// "velmora_7", the translated "Radio" with id "velmora71" and weight 2.
py::list hostMenuEntry(const py::object& menuId, const py::object& owner, const py::object& itemText,
                       const py::object& actionValue, const py::object& weight) {
  py::list out;
  // Without an owner there is no menu to compare with, so the list stays empty.
  if (owner.is_none()) return out;
  const std::string ownMenu = owner.equal(py::str("velmora")) ? "velmora" : "velmora_" + e2::python::text(owner);
  const std::string text = e2::text::strip(e2::python::text(itemText));
  const std::string action = e2::python::text(actionValue);
  if (menuId.equal(py::str(ownMenu))) {
    // The action is bound by keyword, so a positional argument the host adds fills testAction's
    // first parameter and leaves the action alone.
    py::object run = boundFunction()(global("testAction"), py::arg("idactionMenu") = action);
    out.append(py::make_tuple(translated(text), run, "velmora" + action, weight));
  }
  return out;
}

}  // namespace

// The names registered here are the strings passed to global() above, and the argument names of
// gesVyxAction and testAction are the keywords bound there, so a rename has to be made on both
// sides.
void defineEntryPoints(py::module_& m) {
  // The timer gets its callback before mainHome, which starts it, is defined.
  moduleState(m).homeMenuDelay.onTimeout(&openHomeMenu);
  m.def("mainHome", &homeMenuEntry, py::arg("session"));
  m.def("iniciaHome", &openHomeMenu);
  // Takes the place of the info bar's showMainMenu, so it binds to the info bar as a method.
  m.attr("keyMenuHome") = methodFunction(py::cpp_function([](const py::object&) { openHomeMenu(); },
                                                          py::name("keyMenuHome"), py::scope(m), py::arg("instance")));
  m.def("homeMenu", &openHomeMenuWith, py::arg("instance") = py::none(), py::arg("fwd") = true);
  m.def("runExtensiones", &showExtensions);
  m.def(
      "main_guia",
      [](const py::object& session, const py::object& servicelist, const py::kwargs&) {
        importModule(kTvGuide).attr("main")(session, servicelist);
      },
      py::arg("session"), py::arg("servicelist") = py::none());
  // The service list is accepted but unused; mainEpg works from the session alone.
  m.def(
      "main_epg", [](const py::object& session, const py::object&, const py::kwargs&) { mainEpg(session); },
      py::arg("session"), py::arg("servicelist") = py::none());

  // The scanner class, and the host's Components.Scanner with it, when a scan first asks.
  auto scanner = std::make_shared<py::object>();
  // The lambda shares ownership of the slot, so the class made by the first scan is kept and
  // reused by later ones.
  m.def("filescan", [scanner](const py::kwargs&) {
    if (!*scanner) *scanner = explorerScanner();
    return filescan(*scanner);
  });
  m.def(
      "filescan_openv",
      [](const py::object& files, const py::object&, const py::kwargs&) {
        openPlayer("Plugins.Extensions.ReelHall.RH_VideoPlayer", "RH_VideoPlayer", files);
      },
      py::arg("lista"), py::arg("session"));
  m.def(
      "filescan_opena",
      [](const py::object& files, const py::object&, const py::kwargs&) {
        openPlayer("Plugins.Extensions.ReelHall.RH_AudioPlayer", "RH_AudioPlayer", files);
      },
      py::arg("lista"), py::arg("session"));
  // Unlike the two players, the explorer is started with the session it was given.
  m.def(
      "filescan_open",
      [](const py::object& files, const py::object& session, const py::kwargs&) {
        ignoring("opening the file explorer", [&] {
          const std::string folder = firstFolder(files);
          importModule(kPathRover).attr("main")(session, folder);
        });
      },
      py::arg("lista"), py::arg("session"));

  // The MHW2 timer plug-in says when the box wakes next; without it, never (-1).
  m.def("Wakeup", []() -> py::object {
    auto harvest = tryImport(kEpgHarvest);
    if (!harvest) return py::int_(-1);
    return harvest->attr("getNextWakeup")();
  });

  // Keyword arguments from the host are accepted and dropped.
  m.def("Plugins", [](const py::kwargs&) { return plugins(); });
  m.def(
      "gesVyxAction",
      [](const py::object& menuId, const py::object& owner, const py::object& itemText,
         const py::object& actionValue, const py::object& weight,
         const py::kwargs&) { return hostMenuEntry(menuId, owner, itemText, actionValue, weight); },
      py::arg("menuid") = py::none(), py::arg("menumain") = py::none(), py::arg("nombresubmenu") = py::none(),
      py::arg("idaccion") = py::none(), py::arg("prioridad") = 99);
  // Only the action matters: it is turned into text and run, while self and session are ignored.
  // Called without arguments it runs action "0".
  m.def(
      "testAction",
      [](const py::object&, const py::object& actionValue, const py::object&, const py::kwargs&) {
        runAction(e2::python::text(actionValue));
      },
      py::arg("self") = py::none(), py::arg("idactionMenu") = "0", py::arg("session") = py::none());
}

}  // namespace kelvo::plugin
