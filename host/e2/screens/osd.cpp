/*
 * Defines the resolution setting, creating its section only if absent, and translates its value
 * into a desktop size.
 */
#include "e2/screens/osd.hpp"

#include "e2/config/config.hpp"

namespace e2 {

void defineOsdSettings() {
  auto& root = config();
  auto& osd = root.contains("osd") ? root.at<ConfigSubsection>("osd") : root.emplace<ConfigSubsection>("osd");
  if (!osd.contains("resolution")) {
    osd.emplace<ConfigSelection>("resolution",
                                 std::vector<ConfigChoice>{{"1280x720", "1280x720"}, {"1920x1080", "1920x1080"}},
                                 ConfigValue("1280x720"));
  }
}

eSize osdDesktopSize() {
  // A missing setting or one of another kind gives null here and falls through to 1280x720, as
  // does any other value.
  auto* setting = dynamic_cast<ConfigSelection*>(configFind("config.osd.resolution"));
  if (setting && setting->value() == ConfigValue("1920x1080")) return {1920, 1080};
  return {1280, 720};
}

}  // namespace e2
