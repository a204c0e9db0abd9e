#pragma once
// The render area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls this.
namespace e2::python {

void registerRenderModules();  // Components.Element, sources, converters, renderers
// The sources of the playing service (servicesources_bindings.cpp); registerRenderModules calls it.
void registerServiceSourceModules();
// The host's converters, Components.Sources.List and the further renderers (registerRenderModules
// calls it).
void registerConverterModules();
// Components.Converter.recbadge (recbadge_bindings.cpp; registerRenderModules calls it).
void registerRecordingConverterModule();
// Components.Converter.svcdossier (svcdossier_bindings.cpp); registerRenderModules calls it.
void registerServiceDossierModule();
// Components.Converter.{volgauge, nextline, timertally} (their *_bindings.cpp); registerRenderModules
// calls them.
void registerVolumeConverterModule();
void registerNextEventConverterModule();
void registerTimerIndicatorModule();
// Components.Converter.{signalsage, boxgauge} (signalsage_bindings.cpp, boxgauge_bindings.cpp);
// registerRenderModules calls them.
void registerReceptionConverterModule();
void registerSystemStatusModule();
// Components.Sources.newsfeedsrc and Components.Converter.newsbadge (newsbadge_bindings.cpp);
// registerRenderModules calls it.
void registerNewsModules();

}  // namespace e2::python
