// A key-map file read into a table, then looked up and read again in its place.
#include "e2/gui/keymap.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = kelvo::fuzz::writeBoxFile("/usr/share/enigma2/keymap.xml", kelvo::fuzz::text(data, size));
  e2::KeymapTable table;
  const auto load = table.read(file);
  kelvo::fuzz::parsed(load.ok && load.bindings > 0);
  for (const auto& b : table.bindings()) table.lookup(b.key, e2::KeyFlag::Make);
  table.read(file);
  table.remove(file);
  return 0;
}
