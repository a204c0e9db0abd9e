#pragma once
// The suite's modules in the MHW2 timer plug-in's folder (epgHarvest): the scheduled EPG
// download (grabwarden.hpp) and the countdown screen it shows while the box stays on an MHW2
// channel (airguide.hpp). The MHW2 timer plug-in itself (its package, its settings section
// config.plugins.mwhepg, its grabber) is another party's: the package's `_` is its own.

namespace kelvo::epgharvest {

inline constexpr const char* kPackageName = "Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest";

// Publishes the folder's modules (each loads when first imported).
void registerModules();

}  // namespace kelvo::epgharvest
