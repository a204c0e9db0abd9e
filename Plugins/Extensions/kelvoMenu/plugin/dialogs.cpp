/*
 * Turns a dotted module path into the box paths that stand for it and decides from them whether
 * the plug-in is present, deactivated, IPToSAT or not installed. The path split comes first, the
 * check then asks the host callbacks about those paths, and the display name feeds both the check
 * and the dialog texts.
 */
#include "Plugins/Extensions/kelvoMenu/plugin/dialogs.hpp"

#include "e2/text/str.hpp"

namespace kelvo::plugin {

ModuleFiles moduleFiles(std::string_view modulePath) {
  ModuleFiles f;
  f.module = std::string(modulePath);
  const std::string base = std::string(kPythonRoot) + e2::text::replace(modulePath, ".", "/");
  f.py = base + ".py";
  f.so = base + ".so";
  f.pyc = base + ".pyc";
  const std::string file = f.py.substr(f.py.rfind('/') + 1);
  // For "Plugins.Extensions.X.plugin" the file is "plugin.py", the folder ends in "/Extensions/X"
  // and the relative part is "Extensions/X".
  f.folder = e2::text::replace(f.py, "/" + file, "");
  f.marker = f.folder + std::string(kDeactivatedSuffix);
  f.relative = e2::text::replace(f.folder, kPluginsRoot, "");
  return f;
}

std::string folderDisplayName(std::string_view folder, const std::function<std::string(const std::string&)>& translate) {
  // This longest prefix has to go first: it contains "Extensions/", which the next replacement
  // would otherwise take.
  std::string name = e2::text::replace(folder, "Extensions/kelvoMenu/kvoPlugins/", translate("velmora Plugins/"));
  name = e2::text::replace(name, "Extensions/", translate("Extensions") + "/");
  name = e2::text::replace(name, "SystemPlugins/", translate("SystemPlugins") + "/");
  return e2::text::replace(name, kDeactivatedSuffix, "");
}

PluginState checkPlugin(const ModuleFiles& files, const DialogsHost& host) {
  // isRegistered may be left unset; the other callbacks are called without a test, so a host must
  // set them.
  if ((host.isRegistered && host.isRegistered(files.module)) || host.fileExists(files.py) || host.fileExists(files.so) ||
      host.fileExists(files.pyc)) {
    return PluginState::Present;
  }
  if (host.fileExists(files.marker)) return PluginState::Deactivated;
  if (folderDisplayName(files.relative, host.translate).find("IPToSAT") != std::string::npos &&
      host.isPluginInstalled("IPToSAT")) {
    return PluginState::IpToSat;
  }
  return PluginState::NotInstalled;
}

std::string deactivatedQuestion(std::string_view display, const DialogsHost& host) {
  return "Plugin [" + std::string(display) + "]\n" +
         host.translate("This plugin are deactivated.\n Do you want go to Plugin Manager for active it?");
}

std::string notInstalledQuestion(std::string_view display, const DialogsHost& host) {
  return "[" + std::string(display) + "] " +
         host.translate("This plugin is not installed.\n You want to access the Velmora Extra Plugins Manager to install it?");
}

std::string notInstalledTitle(std::string_view display, const DialogsHost& host) {
  return host.translate("Download Plugin") + "[" + std::string(display) + "] ";
}

}  // namespace kelvo::plugin
