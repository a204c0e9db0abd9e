/*
 * Turns a scope and a name into a real path under the box root. resolveFilename() tries the
 * current skin's folder first for the two current-skin scopes, and otherwise joins the scope's
 * folder and the name; absolute names go to realPath() instead. The skin set by setCurrentSkin()
 * is shared by the whole process and read anew by each such call.
 */
#include "e2/base/directories.hpp"

#include <unistd.h>

#include <filesystem>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"

namespace e2 {
namespace {
std::string& skinSlot() {
  static std::string skin;
  return skin;
}

// substr() clamps the length, so a text shorter than the prefix just compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
}  // namespace

std::string_view scopeFolder(Scope scope) {
  switch (scope) {
    case Scope::TransponderData: return "/etc/tuxbox/";
    case Scope::SysEtc: return "/etc/";
    case Scope::Fonts: return "/usr/share/fonts/";
    case Scope::Skin:
    case Scope::SkinImage:
    case Scope::CurrentSkin:
    case Scope::ActiveSkin: return "/usr/share/enigma2/";
    case Scope::UserEtc: return "/home/root/";
    case Scope::Config: return "/etc/enigma2/";
    case Scope::Language: return "/usr/share/enigma2/po/";
    case Scope::Hdd: return "/media/hdd/movie/";
    case Scope::Plugins:
    case Scope::CurrentPlugin: return "/usr/lib/enigma2/python/Plugins/";
    case Scope::Media: return "/media/";
    case Scope::Playlist: return "/etc/enigma2/playlist/";
    case Scope::LcdSkin: return "/usr/share/enigma2/display/";
    case Scope::MetaDir: return "/usr/share/meta/";
    case Scope::Timeshift: return "/media/hdd/timeshift/";
    case Scope::Libdir: return "/usr/lib/";
  }
  return "/";
}

std::string realPath(std::string_view path) {
  if (!startsWith(path, "/")) return std::string(path);
  std::string root = boxRoot().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // The root must end at a slash or at the path's end: with the root "/box", "/box/etc" is kept,
  // while "/boxes" becomes "/box/boxes".
  if (root == "/" || (startsWith(path, root) && (path.size() == root.size() || path[root.size()] == '/'))) {
    return std::string(path);
  }
  return boxPath(path).string();
}

std::string resolveFilename(Scope scope, std::string_view base) {
  if (startsWith(base, "/")) return realPath(base);
  std::string folder(scopeFolder(scope));
  if (scope == Scope::CurrentSkin || scope == Scope::ActiveSkin) {
    const auto& skin = skinSlot();
    // A skin named without a folder ("skin.xml") falls through to the skins folder.
    if (auto slash = skin.rfind('/'); slash != std::string::npos) {
      std::string inSkin = folder + skin.substr(0, slash + 1);
      auto candidate = boxPath(inSkin + std::string(base));
      // An empty base asks for the skin's folder itself, which is returned even when it does not
      // exist.
      if (base.empty() || std::filesystem::exists(candidate)) {
        std::string found = candidate.string();
        if (base.empty() && !found.ends_with('/')) found.push_back('/');  // the folder, one slash
        return found;
      }
    }
  }
  std::string path = boxPath(folder).string();
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path + std::string(base);
}

void setCurrentSkin(std::string skinFile) { skinSlot() = std::move(skinFile); }
const std::string& currentSkin() { return skinSlot(); }

// True for a folder as well; a symbolic link counts by what it leads to.
bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool fileContains(const std::string& path, std::string_view text) {
  auto data = readFile(path);
  return data && data->find(text) != std::string::npos;
}

}  // namespace e2
