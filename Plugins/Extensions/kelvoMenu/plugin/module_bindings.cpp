// Plugins.Extensions.kelvoMenu.plugin: the load of the main plug-in module. It binds the host
// facilities the module's code and the generated action code use (all of them are globals of
// the module, as the module's own imports would make them), sets up translation, loads the
// plug-in's skin file, creates the globals and settings, and has each concern define its
// functions and classes at its place in the load.
#include <cstdlib>
#include <string>

#include "Plugins/Extensions/kelvoMenu/boxprofile.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/actions.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/plugin.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/settings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/shell.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/translation_bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/wholefiles.hpp"
#include "e2/config/config.hpp"
#include "e2/base/directories.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::plugin {

namespace {

struct Import {
  const char* module;
  std::initializer_list<const char*> names;  // empty: the module itself, under its last name
};

// from module import names..., in order.
void bind(py::module_& m, const Import& row) {
  py::module_ source = e2::python::importModule(row.module);
  if (row.names.size() == 0) {
    std::string dotted = row.module;
    m.attr(dotted.substr(dotted.rfind('.') + 1).c_str()) = source;
    return;
  }
  for (const char* name : row.names) m.attr(name) = source.attr(name);
}

void bindAll(py::module_& m, std::initializer_list<Import> rows) {
  for (const auto& row : rows) bind(m, row);
}

// As bindAll, but each name is made on its first use (a lazy global): importing the host
// modules behind them is a good part of a start, and most are needed only when a screen opens.
void bindLazily(py::module_& m, std::initializer_list<Import> rows) {
  for (const auto& row : rows) {
    const std::string dotted = row.module;
    if (row.names.size() == 0) {
      e2::python::lazyGlobal(m, dotted.substr(dotted.rfind('.') + 1),
                             [dotted] { return e2::python::importModule(dotted); });
      continue;
    }
    for (const char* name : row.names) {
      e2::python::lazyGlobal(m, name, [dotted, name] { return e2::python::importModule(dotted).attr(name); });
    }
  }
}

void bindHostFacilities(py::module_& m) {
  // shutil (with its compression modules) is imported when a file is first moved, not at start.
  m.def("move", [](const py::object& src, const py::object& dst, const py::args& args, const py::kwargs& kwargs) {
    return e2::python::importModule("shutil").attr("move")(src, dst, *args, **kwargs);
  }, py::arg("src"), py::arg("dst"));
  bindLazily(m, {
                    {"enigma", {"RT_HALIGN_LEFT", "eListboxPythonMultiContent", "gFont", "BT_SCALE",
                                "BT_KEEP_ASPECT_RATIO"}},
                    {"Components.Label", {"Label"}},
                    {"Components.MenuList", {"MenuList"}},
                    {"Components.PluginComponent", {"plugins"}},
                    {"Components.MultiContent", {"MultiContentEntryText", "MultiContentEntryPixmapAlphaBlend"}},
                    {"enigma", {"eListboxPythonMultiContent", "gFont", "getDesktop"}},
                    {"enigma", {"eTimer"}},
                    {"Components.Pixmap", {"Pixmap"}},
                    {"Tools.LoadPixmap", {"LoadPixmap"}},
                    {"Tools.Directories", {"fileContains", "isPluginInstalled"}},
                    {"keymapparser", {}},
                    {"Plugins.Plugin", {"PluginDescriptor"}},
                    {"Screens.Screen", {"Screen"}},
                    {"Screens.ChoiceBox", {"ChoiceBox"}},
                    {"Screens.MessageBox", {"MessageBox"}},
                    {"Screens.Standby", {"TryQuitMainloop"}},
                    {"Screens.Standby", {}},
                    {"Components.ActionMap", {"ActionMap"}},
                    {"Components.Button", {"Button"}},
                    {"GlobalActions", {"globalActionMap"}},
                    {"Components.config", {"getConfigListEntry", "ConfigYesNo", "ConfigText", "ConfigSelection",
                                           "config", "ConfigSubsection"}},
                    {"Tools.Notifications", {}},
                    {"time", {"localtime", "time", "strftime"}},
                    {"Tools.Directories", {"fileExists", "resolveFilename", "SCOPE_ACTIVE_SKIN", "SCOPE_PLUGINS",
                                           "SCOPE_LANGUAGE", "SCOPE_SKIN", "SCOPE_SYSETC"}},
                    {"Components.Language", {"language"}},
                    {"Components.ConfigList", {"ConfigListScreen"}},
                    {"Screens.ParentalControlSetup", {"ProtectedScreen"}},
                    {"os", {}},
                    {"os", {"environ"}},
                    {"gettext", {}},
                });
}

void loadPluginSkin(py::module_& m) {
  bindAll(m, {{"skin", {"loadSkin", "parseColor"}}});
  const std::string file = e2::resolveFilename(e2::Scope::Plugins) + "Extensions/kelvoMenu/skins/" +
                           (hdDesktop() ? "skinsHD.xml" : "skins.xml");
  e2::skin::loadSkin(file);
}

void load(py::module_& m) {
  bindHostFacilities(m);
  defineModuleState(m);
  setUpTranslation(m, kDomain);
  defineHelpers(m);  // _, esHD, then (after the skin) fhd, fontHD and the folder helpers
  loadPluginSkin(m);
  e2::python::lazyGlobal(m, "esCarpeta", [] { return e2::python::importModule("os.path").attr("isdir"); });

  m.attr("tipoModelo") = e2::python::importModule("Plugins.Extensions.kelvoMenu.boxprofile").attr("tipoModelo");
  const std::string brand = m.attr("tipoModelo")(py::arg("completo") = false).cast<std::string>();
  m.attr("MODELOKVO") = brand;
  const std::string homeMenuFile = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/homemenu.xml";
  m.attr("archivoXml") = homeMenuFile;
  std::string work = homeMenuFile;
  std::erase(work, '.');
  m.attr("checkmenugesplugins") = work;
  m.attr("VALOR_DEFECTO") = defaultHomeKey(brand);
  createSettings(defaultHomeKey(brand), translated);

  bindAll(m, {{"Tools.BoundFunction", {"boundFunction"}}});
  m.attr("PACKAGE_PATH") = std::string(kPackagePath);
  py::dict keymappings;
  for (const char* key : {"home", "stop", "help", "menu_long", "recordlist", "radio"}) {
    keymappings[key] = std::string(kPackagePath) + "keymap-" + key + ".xml";
  }
  m.attr("KEYMAPPINGS") = keymappings;
  m.attr("home_menu_sw") = py::none();
  m.attr("home_pulsado") = py::none();

  defineStore(m);
  defineMenuRows(m);

  m.attr("rutaimagen") = pictureFolder("iconosMenus");
  bindAll(m, {{"enigma", {"eSize", "ePoint"}}});
  defineHomeMenu(m);
  m.attr("velmoraSB") = e2::python::importModule("Plugins.Extensions.kelvoMenu.statusrail").attr("velmoraSB");

  defineShell(m);
  defineHomeKey(m);
  defineMemory(m);
  defineEntryPoints(m);

  // The on-screen keyboard loads when first asked for (it imports the HD helpers of this module).
  e2::python::lazyGlobal(m, "keyquill", [] {
    return e2::python::importModule("Plugins.Extensions.kelvoMenu.keyquill").attr("keyquill");
  });
  bindAll(m, {
                 {"enigma", {"eServiceReference"}},
                 {"Components.ScrollLabel", {"ScrollLabel"}},
                 {"skin", {"parseColor"}},
                 {"Components.Sources.ServiceEvent", {"ServiceEvent"}},
                 {"Components.Sources.Event", {"Event"}},
                 {"Components.ActionMap", {"HelpableActionMap"}},
             });
  defineEventView(m);
  defineStartup(m);
  m.attr("nombredes") = "";
  e2::python::lazyGlobal(m, "cElementTree", []() -> py::object {
    try {
      return e2::python::importModule("xml.etree.cElementTree");
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_ImportError)) throw;
      return e2::python::importModule("xml.etree.ElementTree");
    }
  });
  defineActions(m);
}

}  // namespace

py::module_ pluginModule() { return py::module_::import(kModuleName); }

py::object global(const char* name) { return pluginModule().attr(name); }

void registerModule() {
  e2::python::registerModule(kModuleName, load, e2::python::Load::EveryImport);
  writesWhole({std::string(kMenuFile), std::string(kActionsLog), std::string(kAutocleanLog)});
  writesWhole([] { return std::vector<std::string>{logoMarker(e2::configAt<e2::ConfigText>("config.skin.primary_skin").value())}; });
  // The host's plug-in loader takes it as the plug-in of Extensions/kelvoMenu and asks its
  // Plugins() for the descriptors.
  e2::python::PluginComponent::registerBuiltin("Extensions/kelvoMenu", kModuleName);
}

}  // namespace kelvo::plugin
