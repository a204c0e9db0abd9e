/*
 * Holds the process's one box root and translates paths both ways: boxPath() puts a receiver's
 * path under it, boxPathsIn() takes it out of a text again. Both go through boxRoot(), which
 * settles the root on first use; after an earlier setBoxRoot() the environment is not read. The
 * reference boxRoot() returns shows later changes of the root.
 */
#include "e2/base/boxpath.hpp"

#include <cstdlib>
#include <optional>
#include <string>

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
  // The leading slashes had to go: joining with an absolute path would drop the root.
  return boxRoot() / std::filesystem::path(absolute);
}

std::string boxPathsIn(std::string_view text) {
  std::string root = boxRoot().lexically_normal().native();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root == "/" || root.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(root, at);
    if (found == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    out.append(text.substr(at, found - at));
    const std::size_t after = found + root.size();
    // The root itself, or a path under it: "/" in its place.
    const bool whole = after == text.size() || text[after] == '/' || text[after] == ' ' || text[after] == '\'' ||
                       text[after] == ':' || text[after] == '\n';
    // With the root "/box", "/box/etc" becomes "/etc" and "/box" alone "/", while "/boxes" stays
    // as it is.
    if (whole) {
      if (after == text.size() || text[after] != '/') out += '/';
    } else {
      out.append(root);
    }
    at = after;
  }
}

}  // namespace e2
