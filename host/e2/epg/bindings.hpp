#pragma once
// The EPG area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls this.
namespace e2::python {

void registerEpgModules();  // enigma's eEPGCache

}  // namespace e2::python
