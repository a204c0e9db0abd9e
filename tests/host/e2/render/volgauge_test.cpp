// The volume converter volgauge: its text, its poll and which changes it passes on.
#include <gtest/gtest.h>

#include <string>

#include "e2/navigation/navigation_volume.hpp"
#include "e2/python/python.hpp"
#include "e2/render/volgauge.hpp"
#include "sessiontest.hpp"

namespace {

using V = e2::render::VolumeGauge;

// An absent volume gives an empty text rather than "0%", so a level that is not known cannot be
// mistaken for a real zero.
TEST(VolumeTexts, PercentOfTheVolume) {
  EXPECT_EQ(V::volumeText(0), "0%");
  EXPECT_EQ(V::volumeText(45), "45%");
  EXPECT_EQ(V::volumeText(100), "100%");
  EXPECT_EQ(V::volumeText(std::nullopt), "");
}

// Two labels share one source and differ only in the case of the converter's argument. The
// converters list follows the order of the widgets, so converters[0] is the "volume" one and
// converters[1] the "Volume" one. Both names go into builtins so that later scripts can reach
// them.
constexpr const char* kProbe = R"PY(
from Screens.Screen import Screen
from Components.Sources.StaticText import StaticText

class VolProbe(Screen):
    skin = """<screen name="VolProbe" position="0,0" size="600,300" title="V">
        <widget source="any" render="Label" name="vol" position="0,0" size="600,20"><convert type="volgauge">volume</convert></widget>
        <widget source="any" render="Label" name="upper" position="0,20" size="600,20"><convert type="volgauge">Volume</convert></widget>
    </screen>"""

    def __init__(self, session):
        Screen.__init__(self, session)
        self["any"] = StaticText("x")

builtins.probe = session.open(VolProbe)
builtins.converters = list(probe["any"].downstream_elements)
)PY";

class VolumeConverter : public kelvo::test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The volume control is one instance for the whole process. Without this reset a level set by
    // one test would leak into the next, and both converter tests count on starting at 50.
    e2::VolumeControl::instance().reset();
  }
  void TearDown() override {
    // Drops the Python references before the session is cleared. The default given to pop accepts
    // a name that a failed test did not get to set.
    run("import builtins\nfor n in ('probe', 'converters', 'VolProbe'):\n    builtins.__dict__.pop(n, None)\n");
    session->clear();
    e2::VolumeControl::instance().reset();
    SessionTest::TearDown();
  }
  // Returns the rendered lines below the one naming VolProbe, or the whole rendering with a note
  // when the screen is missing, so a failed comparison shows what was there.
  std::string probe() const {
    const std::string all = shown();
    const auto at = all.find("VolProbe");
    if (at == std::string::npos) return "no probe:\n" + all;
    return all.substr(all.find('\n', at) + 1);
  }
};

TEST_F(VolumeConverter, FollowsTheVolumeOnItsPoll) {
  kelvo::test::LogCapture log;
  run(kProbe);
  EXPECT_EQ(probe(), "   vol eLabel @0,0 600x20: \"50%\"\n   upper eLabel @0,20 600x20: \"\"\n");
  // An unknown type string names no mode and polls nothing; it is a skin fault, not an exception.
  EXPECT_EQ(eval("[(c.type, c.poll_enabled, c.poll_interval) for c in converters]"), "[(0, True, 100), (None, False, 1000)]");
  EXPECT_TRUE(log.contains("volgauge 'Volume'")) << testing::PrintToString(log.lines);
  // Python's volctrl is the control the converter reads.
  run("converters[0].volctrl.setVolume(0, 0)\n");
  EXPECT_EQ(e2::VolumeControl::instance().volume(), 0);
  // Matches the converter's poll interval of 100, so one step is enough for the label to read the
  // new level.
  advance(100);
  EXPECT_EQ(probe(), "   vol eLabel @0,0 600x20: \"0%\"\n   upper eLabel @0,20 600x20: \"\"\n");
  e2::VolumeControl::instance().setVolume(100, 100);
  advance(100);
  EXPECT_NE(probe().find("\"100%\""), std::string::npos) << probe();
}

TEST_F(VolumeConverter, PassesOnOnlyItsOwnSpecificChanges) {
  run(kProbe);
  // No time is advanced in this test, so each new label text comes from an explicit changed call
  // and not from the poll.
  e2::VolumeControl::instance().setVolume(70, 70);
  // A specific change of something else is dropped: the label keeps the old text.
  run("converters[0].changed((converters[0].CHANGED_SPECIFIC, 1))\n");
  EXPECT_NE(probe().find("vol eLabel @0,0 600x20: \"50%\""), std::string::npos) << probe();
  run("converters[0].changed((converters[0].CHANGED_SPECIFIC, 0))\n");
  EXPECT_NE(probe().find("vol eLabel @0,0 600x20: \"70%\""), std::string::npos) << probe();
  e2::VolumeControl::instance().setVolume(20, 20);
  run("converters[0].changed((converters[0].CHANGED_ALL,))\n");
  EXPECT_NE(probe().find("vol eLabel @0,0 600x20: \"20%\""), std::string::npos) << probe();
}

}  // namespace
