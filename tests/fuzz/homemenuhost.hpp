#pragma once
// The host the home-menu fuzz targets read and save the menu with: it asks nothing of the
// interpreter, and the menu's file is the box's /etc/kelvo/homemenu.xml.
#include <string>
#include <string_view>

#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "e2/base/directories.hpp"

namespace kelvo::fuzz {

inline constexpr std::string_view kHomeMenuFile = "/etc/kelvo/homemenu.xml";

inline const kelvo::plugin::StoreHost& homeMenuHost() {
  static const kelvo::plugin::StoreHost h{
      [] { return std::string(kHomeMenuFile); },
      [] { return std::string("vuplus"); },
      [] { return true; },
      [](const std::string& path) { return e2::fileExists(e2::boxPath(path).string()); },
      [](const std::string& name) { return name == "xbmc"; },
      [](const std::string& text) { return text; },
  };
  return h;
}

}  // namespace kelvo::fuzz
