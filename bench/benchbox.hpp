#pragma once
// A box root for a benchmark: a temporary folder, and the suite's session on the sample skin.
#include <filesystem>
#include <string>

#include "benchfolder.hpp"

#include "Plugins/suite.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/directories.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"
#include "e2/system/host_modules.hpp"

// A new box root holding the suite as the stage lays it out, with the settings folder, made the
// box's root on the given clock.
inline std::filesystem::path makeStagedBox(e2::Clock& clock) {
  auto dir = makeBenchFolder();
  std::filesystem::copy(KELVO_STAGE_DIR, dir, std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(dir / "etc/enigma2");
  e2::setBoxRoot(dir);
  e2::setClock(&clock);
  return dir;
}

// Starts the interpreter with the host's and the suite's modules, on a 1280x720 desktop with the
// sample box's skin as the primary one, as the box boots (the box root set first).
inline void startOnTheSampleSkin() {
  e2::registerHostModules();
  kelvo::registerSuite();
  e2::python::start();
  e2::skin::setDesktopSize({1280, 720});
  e2::skin::loadSkin(std::string(KELVO_SOURCE_DIR) + "/box/usr/share/enigma2/kelvoHD/skin.xml");
  e2::config().emplace<e2::ConfigSubsection>("skin").emplace<e2::ConfigText>("primary_skin", "kelvoHD/skin.xml");
  e2::setCurrentSkin("kelvoHD/skin.xml");
  e2::python::importModule("e2host");
}
