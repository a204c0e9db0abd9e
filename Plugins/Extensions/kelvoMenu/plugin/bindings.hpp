#pragma once
// Plugins.Extensions.kelvoMenu.plugin, the main plug-in module: its load runs in
// module_bindings.cpp and hands the module to each concern's definer at its place in the load.
// Only the bindings files of this folder include this header (it brings pybind11 in).
#include <string>
#include <string_view>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/plugin.hpp"
#include "e2/python/python.hpp"

namespace kelvo::plugin {

namespace py = pybind11;

struct ModuleState;

// The plug-in module (loaded, or loading when called from a definer).
py::module_ pluginModule();
// A global of the plug-in module, looked up at call time as the module's own code would: a test
// or generated action code that rebinds it is followed.
py::object global(const char* name);
// The running info bar's session as Python sees it; None without an info bar.
py::object infoBarSession();

// Home-menu entries as Python holds them: a list of [text, help, action, code, visibility].
py::list entryRecords(const std::vector<HomeMenuEntry>& entries);

// The module's shared state (modulestate.hpp): made fresh by each load, published as properties
// of the module's class.
void defineModuleState(py::module_& m);
// The state of the module m (also while its load runs).
ModuleState& moduleState(const py::module_& m);
// The state's names that `code` mentions, with their values, into the namespace code runs in.
void publishStateFor(py::dict& ns, std::string_view code);
// The menu editor's class (editaLista): as Python set it, else made on first use.
py::object editorClass();
// The actions engine's runner (newrunVyxActions) as the module defines it.
void runActionValue(const py::object& self, const py::object& actionValue, const py::object& homeScreen,
                    const py::object& session, const py::kwargs& kwargs);

// The concerns, in the order the load defines them.
void defineHelpers(py::module_& m);         // _, esHD, fhd, fontHD, devRutaSkin, devrutaimagen
void defineStore(py::module_& m);           // guardaxml, devXml, devStrTm, iskodi, cargaxml2
void defineMenuRows(py::module_& m);        // boundFunction2, estableceAnim, hayanimaciones,
                                            // IniciaSelList(Entry), devColor,
                                            // IniciaSelListSub, IniciaSelListEntrySub,
                                            // kvoSubMenu, alOcultar
void defineHomeMenu(py::module_& m);        // kelvoTeamMenu
void defineShell(py::module_& m);           // VersionImagen, homeMenu, iniciaHome, ajustaLogo,
                                            // sessionautostart, standby, autostart, menu hooks, set_*
void defineHomeKey(py::module_& m);         // HomeMenuSw
void defineMemory(py::module_& m);          // pondebug, limpiamemoria
void defineEntryPoints(py::module_& m);     // mainHome, main_guia, main_epg, filescan*, Wakeup,
                                            // Plugins, gesVyxAction, testAction, keyMenuHome
void defineEventView(py::module_& m);       // vyx_EventView_* and vyx_prevEvent / vyx_nextEvent
void defineStartup(py::module_& m);         // auto_start_Plugins, networkstart
void defineActions(py::module_& m);         // fnombredes ... evalua, then cargaAccion

}  // namespace kelvo::plugin
