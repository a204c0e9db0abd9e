#pragma once
// The programme guide module Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet:
// the single-channel guide screen (guidescreen.hpp) with its event list (eventlist.hpp), row
// layout (rowlayout.hpp) and date texts (datetexts.hpp), and the simple event view. Its load
// (module_bindings.cpp) binds the host's names, the HD helpers of the main plug-in module, the
// sibling search module's names and its package's `_`, and loads the guide's skin file.
//
// The package Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide is published too, with the
// `_` of the guide folder (its own domain "velmoraTVGuide", then the host's); the sibling TV
// guide's own modules (EPGSearch, plugin) are other parties' files in the package's folder.
#include <string>
#include <string_view>

namespace kelvo::guidelet {

inline constexpr const char* kModuleName = "Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet";
inline constexpr const char* kPackageName = "Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide";
inline constexpr const char* kSearchModule = "Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.EPGSearch";
inline constexpr const char* kInternetInfoModule = "Plugins.Extensions.kvoIMDB.plugin";
// The guide folder's translation domain and its locale folder below the host's plug-in folder.
inline constexpr std::string_view kDomain = "velmoraTVGuide";
inline constexpr std::string_view kLocaleFolder = "Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/locale/";
// The guide's skin files, below the host's plug-in folder.
inline constexpr std::string_view kSkinFolder = "Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/skins/";
// The icon folder of the guide's clock pictures and calendar (a box path, with its slash).
inline constexpr std::string_view kIconFolder =
    "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/";

// The guide folder's `_`: its own domain, and the host's when that leaves the text unchanged.
std::string translate(std::string_view txt);
// A text of the guide in the user's language, through the guide module's `_` as it is bound at
// the moment of the call.
std::string localized(std::string_view msgid);

// The long date's default separator (" of " translated) as it was when the module last loaded.
const std::string& moduleDateSeparator();

// Publishes the package (with its `_`) and the guide module. The guide module loads when first
// imported (after the main plug-in module, whose HD helpers it binds).
void registerModule();

}  // namespace kelvo::guidelet
