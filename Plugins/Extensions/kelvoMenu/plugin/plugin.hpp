#pragma once
// The main plug-in module Plugins.Extensions.kelvoMenu.plugin.
namespace kelvo::plugin {

// Its import path.
inline constexpr const char* kModuleName = "Plugins.Extensions.kelvoMenu.plugin";

// Publishes the module (its load runs when it is first imported, again after a drop) and makes
// it the host's built-in plug-in of the folder Extensions/kelvoMenu.
void registerModule();

}  // namespace kelvo::plugin
