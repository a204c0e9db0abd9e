/*
 * Builds the capability table anew at each call; its values are fixed apart from the tuner count,
 * read from the service database, and holds searches that table by exact name.
 */
#include "e2/service/systeminfo.hpp"

#include "e2/service/database.hpp"

namespace e2::systeminfo {

std::vector<Capability> capabilities() {
  // Flags are stored as 1 or 0, which lets holds test flags and counts alike with value != 0.
  auto flag = [](std::string name, bool on) { return Capability{std::move(name), on ? 1 : 0, true}; };
  auto count = [](std::string name, std::int64_t n) { return Capability{std::move(name), n, false}; };
  // In name order.
  return {
      count("CommonInterface", 0),
      flag("DeepstandbySupport", true),
      flag("Display", false),
      flag("FrontpanelDisplay", false),
      flag("Harddisk", false),
      flag("InDebugMode", false),
      count("NumTuners", static_cast<std::int64_t>(ServiceDatabase::instance().tuners().size())),
      flag("RfModulator", false),
      flag("ScartSwitch", false),
      flag("canDualBoot", false),
      flag("canFlashWithOfgwrite", false),
      flag("canMultiBoot", false),
  };
}

bool holds(std::string_view name) {
  for (const auto& c : capabilities()) {
    if (c.name == name) return c.value != 0;
  }
  return false;
}

}  // namespace e2::systeminfo
