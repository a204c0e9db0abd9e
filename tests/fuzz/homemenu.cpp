// The home-menu file read into entries, with a host that asks nothing of the interpreter.
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "fuzz.hpp"
#include "homemenuhost.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::writeBoxFile(kelvo::fuzz::kHomeMenuFile, kelvo::fuzz::text(data, size));
  kelvo::fuzz::parsed(!kelvo::plugin::loadHomeMenu(true, kelvo::fuzz::homeMenuHost()).empty());
  kelvo::plugin::loadHomeMenu(false, kelvo::fuzz::homeMenuHost());
  return 0;
}
