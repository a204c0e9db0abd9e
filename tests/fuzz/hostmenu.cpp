// The host's menu file (/usr/share/enigma2/menu.xml): read as the main menu, and every menu in it
// down to kMaxMenuDepth read into its rows, ids and titles as a menu's build reads them (without
// the checks that ask the interpreter). A row is an <item> or a <menu>; a screen row's texts are
// the pieces after the class's name. The file's cost is bounded by kXmlFileMax and the depth.
#include <algorithm>

#include "e2/screens/menu.hpp"
#include "fuzz.hpp"

namespace {
std::size_t walk(const pugi::xml_node& menu, int depth) {
  e2::menuIdOf(menu);
  e2::menuTitle(menu);
  std::size_t rows = 0;
  for (auto child : menu.children()) {
    const auto row = e2::menuRowOf(child);
    const std::string_view tag = child.name();
    if (row.has_value() != (tag == "item" || tag == "menu")) __builtin_trap();
    if (!row) continue;
    ++rows;
    if (row->kind == e2::Menu::Entry::Kind::Submenu) {
      if (tag != "menu" || row->submenu != child) __builtin_trap();
      if (depth < e2::kMaxMenuDepth) rows += walk(child, depth + 1);
    } else if (row->kind == e2::Menu::Entry::Kind::Screen) {
      const std::string_view screen = child.child("screen").attribute("screen").value();
      if (row->args.size() != static_cast<std::size_t>(std::count(screen.begin(), screen.end(), ','))) __builtin_trap();
    }
  }
  return rows;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::writeBoxFile("/usr/share/enigma2/menu.xml", kelvo::fuzz::text(data, size));
  e2::dropMainMenu();
  const e2::MenuNode main = e2::mainMenuNode();
  kelvo::fuzz::parsed(main.node && walk(main.node, 0) > 0);
  e2::dropMainMenu();
  return 0;
}
