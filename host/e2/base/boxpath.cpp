#include "e2/base/boxpath.hpp"

#include <cstdlib>
#include <optional>

namespace e2 {
namespace {
std::optional<std::filesystem::path>& rootSlot() {
  static std::optional<std::filesystem::path> root;
  return root;
}
}  // namespace

const std::filesystem::path& boxRoot() {
  auto& slot = rootSlot();
  if (!slot) {
    const char* env = std::getenv("E2_ROOT");
    slot = std::filesystem::path(env && *env ? env : "/");
  }
  return *slot;
}

void setBoxRoot(const std::filesystem::path& root) { rootSlot() = root; }

std::filesystem::path boxPath(std::string_view absolute) {
  while (!absolute.empty() && absolute.front() == '/') absolute.remove_prefix(1);
  if (absolute.empty()) return boxRoot();
  return boxRoot() / std::filesystem::path(absolute);
}

}  // namespace e2
