#pragma once
// The render area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls this.
namespace e2::python {

void registerRenderModules();  // Components.Element, sources, converters, renderers

}  // namespace e2::python
