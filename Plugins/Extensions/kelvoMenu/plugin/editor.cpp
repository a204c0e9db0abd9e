#include "Plugins/Extensions/kelvoMenu/plugin/editor.hpp"

#include <algorithm>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/config/config.hpp"
#include "e2/text/sort.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::plugin {

std::vector<std::pair<std::string, std::string>> visibilityChoices(bool startsPluginByName) {
  std::vector<std::pair<std::string, std::string>> out{{"1", translate("Show")}, {"0", translate("Hide")}};
  if (startsPluginByName) out.emplace_back("2", translate("Delete"));
  return out;
}

HomeMenuEntry savedEntry(const EditorRow& row) {
  return {translate(row.text), translate(row.help), row.action, row.code, row.visibility};
}

std::optional<std::size_t> movedTo(std::size_t index, std::size_t count, int step) {
  if (step < 0 && index > 0 && index < count) return index - 1;
  if (step > 0 && index + 1 < count) return index + 1;
  return std::nullopt;
}

Leave leaveDecision(bool cambiado, bool needrestart) {
  if (cambiado) return Leave::AskSave;
  if (needrestart) return Leave::AskRestart;
  return Leave::Close;
}

std::string shortDescription(std::string_view description) {
  std::string text(description);
  if (e2::text::len(text) > 26) text = e2::text::slice(text, 0, 26) + "\n" + e2::text::slice(text, 26);
  if (e2::text::len(text) > 53) text = e2::text::slice(text, 0, 50) + "...";
  return text;
}

std::vector<PluginChoice> pluginChoices(std::vector<PluginInfo> descriptors) {
  // std::string orders UTF-8 byte by byte, which is the order of the code points.
  e2::text::stableSort(descriptors, [](const PluginInfo& d) { return d.name; });
  std::vector<PluginChoice> unic;
  std::vector<std::string> twins{""};
  for (auto& d : descriptors) {
    if (std::find(twins.begin(), twins.end(), d.name) != twins.end()) continue;
    unic.push_back({d.name, shortDescription(d.description)});
    twins.push_back(d.name);
  }
  return unic;
}

bool saveSettings() {
  std::vector<e2::ConfigNode*> rows;
  bool changed = false;
  for (const auto& row : kSettingRows) {
    auto& node = e2::configAt(row.path);
    changed = changed || node.isChanged();
    rows.push_back(&node);
  }
  for (auto* node : rows) node->save();
  return changed;
}

void cancelSettings() {
  for (const auto& row : kSettingRows) e2::configAt(row.path).cancel();
}

std::string aboutText() {
  return translate("Home Menu") + " " + translate("by the velmora team") + " 2017\n" +
         translate("News and help on the velmora web site");
}

std::string editorTitle() { return translate("velmora Menu") + " " + translate("Setup"); }

}  // namespace kelvo::plugin
