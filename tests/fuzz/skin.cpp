// A skin file (including itself, as skins may) loaded, and each of its screens read into a layout.
#include "e2/gui/skin.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = kelvo::fuzz::writeBoxFile("/usr/share/enigma2/fuzz/skin.xml", kelvo::fuzz::text(data, size));
  e2::skin::clearSkins();
  e2::skin::setDesktopSize({1280, 720});
  if (e2::skin::loadSkin(file.string())) {
    kelvo::fuzz::parsed(!e2::skin::screenNames().empty());
    for (const auto& name : e2::skin::screenNames()) {
      auto screen = e2::skin::findScreen({name});
      e2::skin::readScreen(screen.element, {1280, 720}, screen.path);
    }
  }
  return 0;
}
