#pragma once
// The python area's own modules; registerHostModules (e2/system/host_modules.hpp) calls these.
namespace e2::python {

void registerTimerModules();   // enigma's eTimer, Plugins.Extensions.kelvoMenu.DelayedFunction
void registerConsoleModules();  // enigma's eConsoleAppContainer
void registerFileModules();    // e2files, the host's reader and writer of box files
void registerPluginModules();  // Plugins.Plugin, Components.PluginComponent, Tools.Directories, Tools.BoundFunction

}  // namespace e2::python
