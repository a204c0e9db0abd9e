/*
 * Looks config.hdmicec up and takes one of three ways: it builds the section with its switch, adds
 * only the missing switch, or warns and changes nothing when the node is no section.
 */
#include "e2/system/hdmicec.hpp"

#include "e2/base/log.hpp"
#include "e2/config/config.hpp"

namespace e2 {

void defineHdmiCecSettings() {
  auto& root = config();
  ConfigNode* existing = root.find("hdmicec");
  if (!existing) {
    root.emplace<ConfigSubsection>("hdmicec").emplace<ConfigYesNo>("enabled", false);
    return;
  }
  auto* cec = dynamic_cast<ConfigSubsection*>(existing);
  if (!cec) {
    log::warning("config.hdmicec is no section: its settings are not defined");
    return;
  }
  if (!cec->contains("enabled")) cec->emplace<ConfigYesNo>("enabled", false);
}

}  // namespace e2
