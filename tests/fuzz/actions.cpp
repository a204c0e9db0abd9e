// The actions file: each menu id it names turned into code, with conditions that never hold and
// no interpreter (so no compiler either).
#include <pugixml.hpp>

#include "Plugins/Extensions/kelvoMenu/plugin/actions.hpp"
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
  pugi::xml_document doc;
  if (!doc.load_buffer(data, size)) return 0;
  const auto root = doc.document_element();
  bool coded = false;
  for (auto menu : root.children("menu")) {
    coded = kelvo::plugin::actionCodeIn(root, menu.attribute("id").value(), host()).has_value() || coded;
  }
  coded = kelvo::plugin::actionCodeIn(root, "3", host()).has_value() || coded;
  kelvo::fuzz::parsed(coded);
  // The same text read as a skin's host-menu file.
  kelvo::plugin::findHostMenu(root, "mainmenu", true);
  for (auto key : {"setup", "system"}) kelvo::plugin::findHostMenu(root, key, true);
  return 0;
}
