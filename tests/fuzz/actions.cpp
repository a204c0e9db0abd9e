// The actions file: each menu id it names turned into code, with conditions that never hold and
// no interpreter (so no compiler either).
#include <pugixml.hpp>

#include "Plugins/Extensions/kelvoMenu/plugin/actions.hpp"
#include "e2/base/xmlfile.hpp"
#include "fuzz.hpp"

namespace {
const kelvo::plugin::ActionsHost& host() {
  static const kelvo::plugin::ActionsHost h{
      [] { return std::string("/etc/kelvo/homemenu.xml"); },
      [](const std::string&) { return true; },
      [](const std::string& text) { return text; },
      [](const std::string&, const std::string&) { return false; },
      [](const std::string&) {},
      nullptr,
  };
  return h;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto text = kelvo::fuzz::text(data, size);
  // Read as the lookup reads the file: each menu's id looked up, and one that may not be there.
  e2::XmlOutline file;
  if (!file.read(text, pugi::parse_default | pugi::parse_ws_pcdata)) return 0;
  bool coded = false;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file.name(i) != "menu") continue;
    coded = kelvo::plugin::actionCodeIn(file, file.attribute(i, "id").value_or(""), host()).has_value() || coded;
  }
  coded = kelvo::plugin::actionCodeIn(file, "3", host()).has_value() || coded;
  kelvo::fuzz::parsed(coded);
  pugi::xml_document doc;
  if (!e2::parseXml(doc, text)) return 0;
  const auto root = doc.document_element();
  // The same text read as a skin's host-menu file.
  kelvo::plugin::findHostMenu(root, "mainmenu", true);
  for (auto key : {"setup", "system"}) kelvo::plugin::findHostMenu(root, key, true);
  return 0;
}
