/*
 * Builds the parental-control part of the configuration tree, creating just the sections and
 * settings that are absent, so a repeated call changes nothing.
 */
#include "e2/screens/parental.hpp"

#include "e2/config/config.hpp"

namespace e2 {

namespace {
ConfigSubsection& subsection(ConfigSubsection& parent, std::string_view name) {
  if (parent.contains(name)) return parent.at<ConfigSubsection>(name);
  return parent.emplace<ConfigSubsection>(name);
}

// The default counts only for a new setting; an existing one keeps its value, and its type is not
// checked against T.
template <typename T, typename... Args>
void define(ConfigSubsection& section, std::string_view name, Args&&... args) {
  if (!section.contains(name)) section.emplace<T>(name, std::forward<Args>(args)...);
}
}  // namespace

void defineParentalControlSettings() {
  auto& pc = subsection(config(), "ParentalControl");
  define<ConfigYesNo>(pc, "configured", false);
  define<ConfigYesNo>(pc, "setuppinactive", false);
  define<ConfigNumber>(pc, "setuppin", -1);
  auto& sections = subsection(pc, "config_sections");
  for (const char* name : {"main_menu", "configuration", "timer_menu", "plugin_browser", "standby_menu",
                           "software_update", "movie_list", "context_menus"}) {
    define<ConfigYesNo>(sections, name, false);
  }
}

}  // namespace e2
