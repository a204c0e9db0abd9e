#pragma once
// The plug-in's settings: config.plugins.kvoMenu and its neighbours in config.misc, created when
// the plug-in module loads.
#include <string>
#include <string_view>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"

namespace kelvo::plugin {

// The default home key: "menu_long" for the two brands whose remote controls lack a free home
// key, else "home".
std::string defaultHomeKey(std::string_view brand);

// Creates the subsection config.plugins.kvoMenu (kept when another module made it first) and
// the plug-in's eleven settings in their order; the texts of the choices are translated now,
// through `tr`.
void createSettings(const std::string& homeKey, const Translator& tr);

}  // namespace kelvo::plugin
