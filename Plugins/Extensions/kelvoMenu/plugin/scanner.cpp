/*
 * Decides whether the add-on for a kind of opener is present, judged by its plug-in files alone,
 * and cuts a path down to its folder.
 */
#include "Plugins/Extensions/kelvoMenu/plugin/scanner.hpp"

#include "Plugins/Extensions/kelvoMenu/plugin/startup.hpp"

namespace kelvo::plugin {

bool openerInstalled(Opener opener) {
  switch (opener) {
    case Opener::Video:
      return anyExists({"/usr/lib/enigma2/python/Plugins/Extensions/ReelHall/RH_VideoPlayer.pyc",
                        "/usr/lib/enigma2/python/Plugins/Extensions/ReelHall/RH_VideoPlayer.py"});
    case Opener::Audio:
      return anyExists({"/usr/lib/enigma2/python/Plugins/Extensions/ReelHall/RH_AudioPlayer.pyc",
                        "/usr/lib/enigma2/python/Plugins/Extensions/ReelHall/RH_AudioPlayer.py"});
    case Opener::Explorer:
      // Unlike the two players, this one also counts as present when only a plugin.so is there.
      return anyExists({"/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/PathRover/plugin.py",
                        "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/PathRover/plugin.so",
                        "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/PathRover/plugin.pyc"});
  }
  // Reached only by a value without a case above, which counts as not installed.
  return false;
}

std::string startFolder(std::string_view path) {
  const auto slash = path.rfind('/');
  // The slash stays: "/media/usb/a.mp3" has its last one at 10, so 11 characters remain,
  // "/media/usb/"; a bare "a.mp3" gives "".
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

}  // namespace kelvo::plugin
