#pragma once
// Where things live on the box: the framework's named folders ("scopes"), mapped under the box
// root. Python sees these as Tools.Directories.
#include <string>
#include <string_view>

namespace e2 {

enum class Scope {
  TransponderData, SysEtc, Fonts, Skin, SkinImage, UserEtc, Config, Language, Hdd, Plugins, Media,
  Playlist, CurrentSkin, ActiveSkin, LcdSkin, MetaDir, CurrentPlugin, Timeshift, Libdir,
};

// The box path of a scope's folder, with a trailing slash ("/usr/lib/enigma2/python/Plugins/").
std::string_view scopeFolder(Scope scope);

// The real path of `base` in the scope's folder. The current-skin scopes take the file from the
// current skin's folder when it is there, else from the skins folder itself. A base that already
// is an absolute path is kept (mapped under the box root unless it already lies in it).
std::string resolveFilename(Scope scope, std::string_view base = "");

// The current skin as the skin setting names it ("kelvoHD/skin.xml"); its folder is the part
// before the last slash.
void setCurrentSkin(std::string skinFile);
const std::string& currentSkin();

// The real path of a path as plug-ins name it (Tools.Directories takes these): an absolute path
// is a box path, mapped under the box root unless it already lies in it (as what
// resolveFilename gives does); a relative path is kept.
std::string realPath(std::string_view path);

// These take real paths.
bool fileExists(const std::string& path);
// True when the file can be read and holds the text.
bool fileContains(const std::string& path, std::string_view text);

}  // namespace e2
