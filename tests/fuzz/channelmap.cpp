// The channel map of the EPG import tools: its text read, its ids looked up.
#include "e2/epg/xmltv.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  e2::ChannelMap map;
  map.parse(kelvo::fuzz::text(data, size), "fuzz");
  kelvo::fuzz::parsed(map.entries() > 0);
  map.find("kelvo.one");
  map.find("");
  return 0;
}
