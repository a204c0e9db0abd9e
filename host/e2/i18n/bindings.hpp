#pragma once
// The i18n area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls this.
namespace e2::python {

void registerI18nModules();  // Components.Language, the translation helpers

}  // namespace e2::python
