#pragma once
// What the box can do, by name, as the framework's SystemInfo table tells menus (an item's
// `requires`) and plug-ins: the answers of this simulated receiver. A flag is yes or no; a count
// (tuners, common-interface slots) is a number, and holds when it is not 0. Python sees the
// table as the dict SystemInfo of Components.SystemInfo, made from it when the module loads.
//
// The box has no VCR scart switch, no front-panel display, no RF modulator, no hard disk, no
// common-interface slot and one image; it can go to deep standby; its tuners are the service
// database's (/proc/bus/nim_sockets of the box root, or the default two).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace e2::systeminfo {

struct Capability {
  std::string name;
  std::int64_t value = 0;
  bool flag = true;  // a yes or no (Python bool); else a count (Python int)
};

// Every capability the box reports, sorted by name.
std::vector<Capability> capabilities();

// Whether the capability `name` holds: the table knows it and its value is not 0. A name the
// table does not know does not hold.
bool holds(std::string_view name);

}  // namespace e2::systeminfo
