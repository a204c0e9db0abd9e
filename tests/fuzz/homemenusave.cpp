// The home-menu file read, saved, read and saved again: the second reading gives the entries the
// first save wrote, and the second save writes the same bytes as the first, what another tool keeps
// in the file (its elements, its start tags) included. Where an entry reads back as another (the
// writer's and the loader's own rules), the third save writes the second one's bytes.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/text/errors.hpp"
#include "e2/text/str.hpp"
#include "fuzz.hpp"
#include "homemenuhost.hpp"

namespace {

using kelvo::plugin::HomeMenuEntry;

// An entry as the save writes it and the loader reads it back: a submenu's code (action -1) as its
// three tags hold it, nothing when the first is empty. The media centre's text (action 44) is the
// loader's to name, and is not compared.
bool readsBackAs(const HomeMenuEntry& saved, const HomeMenuEntry& read) {
  std::string code = saved.code;
  if (saved.action == kelvo::plugin::kActionSubmenu) {
    auto parts = e2::text::split(saved.code, kelvo::plugin::kSubmenuSeparator);
    parts.resize(std::max<std::size_t>(parts.size(), 3));
    parts.resize(3);
    code = parts[0].empty() ? "" : e2::text::join(kelvo::plugin::kSubmenuSeparator, parts);
  }
  return (saved.text == read.text || saved.action == kelvo::plugin::kActionKodi) && saved.help == read.help &&
         saved.action == read.action && code == read.code && saved.visibility == read.visibility;
}

std::string readBack(const std::filesystem::path& file) {
  std::string why;
  auto text = e2::readFile(file, why);
  if (!text) std::abort();
  return std::move(*text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = kelvo::fuzz::writeBoxFile(kelvo::fuzz::kHomeMenuFile, kelvo::fuzz::text(data, size));
  // What a save keeps aside (a text that could not be read whole) goes with the input.
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    if (entry.path() != file) std::filesystem::remove_all(entry.path());
  }
  const auto first = kelvo::plugin::loadHomeMenu(true, kelvo::fuzz::homeMenuHost());
  kelvo::fuzz::parsed(!first.empty());
  try {
    if (!kelvo::plugin::saveHomeMenu(first, kelvo::fuzz::homeMenuHost())) return 0;
  } catch (const e2::text::ValueError&) {
    return 0;  // a value that holds a marker of the layout is refused, and nothing is written
  }
  const std::string written = readBack(file);
  std::vector<HomeMenuEntry> kept;
  for (const auto& e : first) {
    if (e.visibility < kelvo::plugin::kDeleted) kept.push_back(e);
  }
  const auto second = kelvo::plugin::loadHomeMenu(true, kelvo::fuzz::homeMenuHost());
  if (second.size() != kept.size()) std::abort();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!readsBackAs(kept[i], second[i])) std::abort();
  }
  if (!kelvo::plugin::saveHomeMenu(second, kelvo::fuzz::homeMenuHost())) std::abort();
  if (second == kept) {
    if (readBack(file) != written) std::abort();
    return 0;
  }
  // An entry that read back as another (a submenu whose first list is empty reads back as no
  // submenu, the media centre's entry takes the loader's name): its lines were written anew, and
  // from then on the entries and the bytes stay.
  const std::string rewritten = readBack(file);
  if (kelvo::plugin::loadHomeMenu(true, kelvo::fuzz::homeMenuHost()) != second || !kelvo::plugin::saveHomeMenu(second, kelvo::fuzz::homeMenuHost()) ||
      readBack(file) != rewritten) {
    std::abort();
  }
  return 0;
}
