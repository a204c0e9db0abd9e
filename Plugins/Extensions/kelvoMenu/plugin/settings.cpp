/*
 * Creates the settings in two places of the configuration tree, the plug-in's own subsection and
 * config.misc, each setting with its default. createSettings finds or makes the subsection first
 * and then fills both; settingChoices turns its pairs of value and text into translated choices.
 * The result of defaultHomeKey is one of the "mapkey" values, so it can serve as homeKey.
 */
#include "Plugins/Extensions/kelvoMenu/plugin/settings.hpp"

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/config/config.hpp"

namespace kelvo::plugin {

namespace {

// Only the text goes through `tr`; the value stays as written, so code that compares it, as
// startOrStop does with "none", does not depend on the language.
std::vector<e2::ConfigChoice> settingChoices(std::initializer_list<std::pair<const char*, const char*>> choices,
                                             const Translator& tr) {
  std::vector<e2::ConfigChoice> out;
  for (auto [value, text] : choices) out.push_back({e2::ConfigValue(value), tr(text)});
  return out;
}

}  // namespace

std::string defaultHomeKey(std::string_view brand) {
  return brand == "vuplus" || brand == "golden" ? "menu_long" : "home";
}

void createSettings(const std::string& homeKey, const Translator& tr) {
  auto& plugins = e2::config().plugins();
  // The cast gives null when there is no such entry and also when the entry is of another type; in
  // both cases a subsection is created.
  auto* section = dynamic_cast<e2::ConfigSubsection*>(plugins.find("kvoMenu"));
  if (!section) section = &plugins.emplace<e2::ConfigSubsection>("kvoMenu");
  auto& misc = e2::config().misc();

  section->emplace<e2::ConfigYesNo>("showinmenu", true);
  section->emplace<e2::ConfigSelection>("mapkey",
                                        settingChoices({{"home", "Key Home"},
                                                        {"stop", "Key Stop long"},
                                                        {"help", "Key Help"},
                                                        {"menu_long", "Key Menu long"},
                                                        {"recordlist", "Key RecordList"},
                                                        {"radio", "Key Radio"},
                                                        {"tv", "Key Tv"},
                                                        {"none", "Deactivate"}},
                                                       tr),
                                        e2::ConfigValue(homeKey));
  misc.emplace<e2::ConfigYesNo>("kelvoMenuVelmora", true);
  section->emplace<e2::ConfigYesNo>("showaudio", true);
  section->emplace<e2::ConfigYesNo>("showrecord", true);
  section->emplace<e2::ConfigYesNo>("showscaling", true);
  misc.emplace<e2::ConfigYesNo>("kelvouseemc", true);
  misc.emplace<e2::ConfigSelection>("kelvoupdates",
                                    settingChoices({{"0", "No"},
                                                    {"1", "Yes, show updates icon and notificacion window"},
                                                    {"2", "Yes, but only show updates icon"}},
                                                   tr),
                                    e2::ConfigValue("1"));
  misc.emplace<e2::ConfigYesNo>("velmoranewsbadge", true);
  // sessionStart reads this when a session starts: on, it registers enterStandby with the standby
  // counter; off, it leaves the counter's notifiers as they are.
  misc.emplace<e2::ConfigYesNo>("kelvoclearram", true);
  misc.emplace<e2::ConfigYesNo>("replacekvokeyboard", true);
}

}  // namespace kelvo::plugin
