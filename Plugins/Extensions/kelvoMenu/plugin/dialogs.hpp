#pragma once
// The availability check a plug-in action makes before importing the plug-in: a module that is
// there shows nothing; a missing one is offered to the plug-in manager when it lies deactivated
// beside its folder (Folder.tar.gz.back), to IPToSAT's own setup when that is the plug-in and it
// is installed, and otherwise to the plug-in installer.
#include <functional>
#include <string>
#include <string_view>

namespace kelvo::plugin {

inline constexpr std::string_view kPythonRoot = "/usr/lib/enigma2/python/";
inline constexpr std::string_view kPluginsRoot = "/usr/lib/enigma2/python/Plugins/";
// Beside a plug-in folder, the mark of a plug-in the manager has deactivated.
inline constexpr std::string_view kDeactivatedSuffix = ".tar.gz.back";

// The files of a dotted module path ("Plugins.Extensions.X.plugin"), as box paths.
struct ModuleFiles {
  std::string module;       // the dotted path itself
  std::string py, so, pyc;  // tested in this order
  std::string folder;       // the .py file's folder, no trailing slash
  std::string marker;       // folder + ".tar.gz.back"
  std::string relative;     // folder below the plug-ins root ("Extensions/X")
};
ModuleFiles moduleFiles(std::string_view modulePath);

// The name shown for a folder below the plug-ins root: its leading folders translated.
std::string folderDisplayName(std::string_view folder, const std::function<std::string(const std::string&)>& translate);

enum class PluginState { Present, Deactivated, IpToSat, NotInstalled };

struct DialogsHost {
  std::function<bool(const std::string&)> fileExists;         // a box path
  std::function<bool(const std::string&)> isRegistered;       // a dotted module path the host publishes
  std::function<bool(const std::string&)> isPluginInstalled;  // a plug-in name
  std::function<std::string(const std::string&)> translate;   // the plug-in's `_`
};

// What the check finds for a module's files (IPToSAT is recognised by the display name of the
// missing plug-in's folder). A module the host publishes itself (the suite's own modules, which
// have no file on the box) is there.
PluginState checkPlugin(const ModuleFiles& files, const DialogsHost& host);

// The questions and titles, for a display name.
std::string deactivatedQuestion(std::string_view display, const DialogsHost& host);
std::string notInstalledQuestion(std::string_view display, const DialogsHost& host);
std::string notInstalledTitle(std::string_view display, const DialogsHost& host);

}  // namespace kelvo::plugin
