// The home-menu file read into entries, with a host that asks nothing of the interpreter.
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "e2/base/directories.hpp"
#include "fuzz.hpp"

namespace {
const kelvo::plugin::StoreHost& host() {
  static const kelvo::plugin::StoreHost h{
      [] { return std::string("/etc/kelvo/homemenu.xml"); },
      [] { return std::string("vuplus"); },
      [] { return true; },
      [](const std::string& path) { return e2::fileExists(e2::boxPath(path).string()); },
      [](const std::string& name) { return name == "xbmc"; },
      [](const std::string& text) { return text; },
  };
  return h;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::writeBoxFile("/etc/kelvo/homemenu.xml", kelvo::fuzz::text(data, size));
  kelvo::fuzz::parsed(!kelvo::plugin::loadHomeMenu(true, host()).empty());
  kelvo::plugin::loadHomeMenu(false, host());
  return 0;
}
