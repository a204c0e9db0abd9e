/*
 * Collects functions that yield box paths, then cleans up after them in one pass. Both writesWhole
 * forms append to the same process-wide list; the cleanup calls what is in it, so files named
 * later wait for another pass.
 */
#include "Plugins/Extensions/kelvoMenu/wholefiles.hpp"

#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"

namespace kelvo {

namespace {

// Built on first use, so it is ready even for a caller running during static initialisation.
std::vector<std::function<std::vector<std::string>()>>& named() {
  static std::vector<std::function<std::vector<std::string>()>> lists;
  return lists;
}

}  // namespace

void writesWhole(std::vector<std::string> boxPaths) {
  named().emplace_back([paths = std::move(boxPaths)] { return paths; });
}

void writesWhole(std::function<std::vector<std::string>()> boxPaths) { named().push_back(std::move(boxPaths)); }

std::size_t removeInterruptedSuiteWrites() {
  // Each folder is read once, for all the suite's files in it.
  std::map<std::filesystem::path, std::set<std::string>> byFolder;
  for (const auto& list : named()) {
    // Caught per list: one that throws loses only its remaining files, and paths already grouped
    // are still cleaned.
    try {
      for (const auto& file : list()) {
        const std::filesystem::path path = e2::boxPath(file);
        byFolder[path.parent_path()].insert(path.filename().native());
      }
    } catch (const std::exception& e) {
      e2::log::warning("the suite's files: the leftovers of killed writes were not looked for: {}", e.what());
    }
  }
  std::size_t removed = 0;
  for (const auto& [folder, names] : byFolder) removed += e2::removeInterruptedWrites(folder, names);
  return removed;
}

}  // namespace kelvo
