// Real files: a skin laid out for 1280x720 (PLi-HD, with its included template and plug-in
// files) loaded as the primary skin of a 1920x1080 box with the conversion on. Skipped when the
// files are not on this machine.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"
#include "e2/base/directories.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"
#include "e2/text/str.hpp"
#include "hostscreens.hpp"
#include "pluginbox.hpp"

namespace {

namespace fs = std::filesystem;
namespace py = pybind11;
namespace ss = kelvo::skinshift;
using Outcome = ss::SkinShift::Outcome;


class RealSkinTest : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    KELVO_REAL_DATA_OR_SKIP(kRealSkin, "skins/PLi-HD");
    PluginSessionTest::SetUp();
    for (const char* file : {"skin.xml", "skin_templates.xml", "skin_plugins.xml"}) {
      fs::create_directories(box("/usr/share/enigma2/PLi-HD"));
      fs::copy_file(fs::path(kRealSkin) / file, box("/usr/share/enigma2/PLi-HD") / file);
    }
    e2::configAt<e2::ConfigText>("config.skin.primary_skin").setValue("PLi-HD/skin.xml");
    e2::setCurrentSkin("PLi-HD/skin.xml");
    e2::skin::clearSkins();
    ASSERT_TRUE(e2::skin::loadPrimarySkin());
    // The skin declares its 1280x720 output, which the primary skin makes the desktop; the
    // conversion is for such a skin on a larger desktop.
    EXPECT_EQ(e2::skin::desktopSize(), (e2::eSize{1280, 720}));
    e2::skin::setDesktopSize({1920, 1080});
    session->clear();
    session = std::make_unique<e2::Session>(e2::eSize{1920, 1080});
    py::module_::import("builtins").attr("session") = sessionObject();
    ss::createSettings();
  }
  void TearDown() override {
    if (!session) return;
    e2::setCurrentSkin("kelvoHD/skin.xml");
    e2::skin::setDesktopSize({1280, 720});
    SessionTest::TearDown();
  }
};

// "w,h" of plain numbers.
std::optional<e2::eSize> plainSize(std::string_view value) {
  const auto parts = e2::text::split(value, ",");
  if (parts.size() != 2) return std::nullopt;
  const auto w = e2::text::strip(parts[0]);
  const auto h = e2::text::strip(parts[1]);
  if (w.empty() || h.empty() || w.find_first_not_of("0123456789") != std::string::npos ||
      h.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return e2::eSize{std::stoi(w), std::stoi(h)};
}

int scaled(int n) { return static_cast<int>(std::trunc(n * 1.5)); }

// Every screen of the skin through the hook, as a plug-in's own skin text (automatic mode) and
// as the active skin's own definition with its plug-in screens forced: each is converted or
// skipped, none fails, and a converted one has its window and widgets scaled.
TEST_F(RealSkinTest, EveryScreenIsConvertedOrSkippedNoneFails) {
  const auto names = e2::skin::screenNames();
  ASSERT_GT(names.size(), 300u);
  std::string forced = ",";
  for (const auto& name : names) {
    if (e2::skin::findScreen({name}).path.ends_with("skin_plugins.xml")) forced += name + ",";
  }
  ss::SkinShift c;
  e2::configAt<e2::ConfigYesNo>("config.plugins.sdhdmaster.auto").setValue(true);
  c.start(true);
  EXPECT_EQ(c.skinFolder, e2::resolveFilename(e2::Scope::Skin) + "PLi-HD/");
  c.lists.force = forced;

  std::map<std::string, int> counts;
  for (const bool ownText : {true, false}) {
    for (const auto& name : names) {
      const auto original = e2::skin::findScreen({name});
      auto copy = e2::skin::prepareScreen(original, {name});
      const std::optional<std::string> path =
          ownText ? std::nullopt : std::optional<std::string>(fs::path(original.path).parent_path().string() + "/");
      const Outcome outcome = c.screenHook(copy.element, name, path, {name});
      ASSERT_NE(outcome, Outcome::Failed) << name;
      ASSERT_TRUE(outcome == Outcome::Converted || outcome == Outcome::Skipped) << name;
      counts[std::string(ownText ? "own " : "skin ") + (outcome == Outcome::Converted ? "converted" : "skipped")]++;
      if (!ownText) {
        EXPECT_EQ(outcome == Outcome::Converted, ss::listHolds(forced, name)) << name;
      }

      const auto before = e2::skin::readScreen(original.element, {1280, 720}, original.path);
      const auto after = e2::skin::readScreen(copy.element, {1920, 1080}, copy.path);
      ASSERT_EQ(before.widgets.size(), after.widgets.size()) << name;
      if (outcome != Outcome::Converted) {
        EXPECT_EQ(before.attributes, after.attributes) << name;
        continue;
      }
      if (auto size = plainSize(original.element.attribute("size").value()); size && size->w > 2 && size->h > 2) {
        EXPECT_EQ(after.size, (e2::eSize{scaled(size->w), scaled(size->h)})) << name;
      }
      // The screen's own widgets are scaled (panel templates are inlined from the loaded skin).
      for (auto was = original.element.first_child(), now = copy.element.first_child(); was && now;
           was = was.next_sibling(), now = now.next_sibling()) {
        const auto size = plainSize(was.attribute("size").value());
        if (!size || size->w <= 2 || size->h <= 2) continue;
        EXPECT_EQ(plainSize(now.attribute("size").value()), (e2::eSize{scaled(size->w), scaled(size->h)}))
            << name << " " << was.name() << " " << was.attribute("name").value();
      }
    }
  }
  // Plug-in screens with their own sizes are converted; full-screen ones ("fill", no size) and
  // the front display's are not.
  EXPECT_GT(counts["own converted"], 100) << counts["own skipped"];
  EXPECT_GT(counts["own skipped"], 100);
  EXPECT_GT(counts["skin converted"], 150);
  std::string summary;
  for (const auto& [k, n] : counts) summary += k + " " + std::to_string(n) + "; ";
  RecordProperty("outcomes", summary);
}

// Every screen of the skin, forced, through the host's loader and through a loader written in
// Python that hands the same screen as an xml.etree element to velmora_sdhd: the same screens
// come out, and the same debug log.
TEST_F(RealSkinTest, APythonLoaderGetsTheHostLoadersScreens) {
  const auto names = e2::skin::screenNames();
  std::string forced = ",";
  for (const auto& name : names) forced += name + ",";
  e2::python::exec("import builtins\nimport Plugins.Extensions.kelvoMenu.skinshift.skinshift as skinshift\n"
                   "builtins.skinshift = skinshift\n");
  ss::SkinShift& c = ss::conversion();
  c.lists.force = forced;
  c.debug = true;
  const auto log = box(ss::kDebugLog);
  kelvo::test::publishHostScreens(names);
  const std::string hostLog = kelvo::test::readFile(log);
  fs::remove(log);
  e2::python::exec(
      "import builtins, os, skin, xml.etree.ElementTree as ET\n"
      "differ = []\n"
      "for name, applied in host_screens.items():\n"
      "    text, path = skin.dom_screens[name]\n"
      "    element = ET.fromstring(text)\n"
      "    skinshift.velmora_sdhd(element, type(name, (), {})(), os.path.dirname(path) + '/', [name])\n"
      "    if form(element) != form(ET.fromstring(applied)):\n"
      "        differ.append(name)\n"
      "assert not differ, differ\n"
      "del builtins.skinshift\n");
  kelvo::test::dropHostScreens();
  EXPECT_EQ(kelvo::test::readFile(log), hostLog);
  EXPECT_NE(hostLog.find("* SKIN SD - CONVERT"), std::string::npos);
}

// The real skin's message box opened on the box, forced: its widgets scaled in the stack.
TEST_F(RealSkinTest, AForcedScreenOpensScaled) {
  writeBoxFile(kelvo::skinmods::kInstalledList, "[force]\nMessageBox\n");
  e2::python::exec(
      "import builtins\nimport Plugins.Extensions.kelvoMenu.skinshift.skinshift as skinshift\n"
      "from Screens.MessageBox import MessageBox\nskinshift.autostart(0)\n"
      "builtins.box = session.open(MessageBox, 'Real skin')\n");
  advance(0);
  const std::string shown = e2::renderStack(*session);
  EXPECT_NE(shown.find("   text eLabel @975,165 825x750: \"Real skin\"\n"), std::string::npos) << shown;
  e2::python::exec("import builtins\nbuiltins.box.close()\ndel builtins.box\n");
  advance(0);
}

}  // namespace
