#pragma once
// The main plug-in module Plugins.Extensions.kelvoMenu.plugin.
namespace kelvo::plugin {

// Publishes the module; its load runs when it is first imported (again after a drop).
void registerModule();

}  // namespace kelvo::plugin
