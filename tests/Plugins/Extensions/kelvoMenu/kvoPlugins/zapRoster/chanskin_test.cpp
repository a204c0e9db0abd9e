// The channel-selection layouts: the module's two strings as the skin parser reads them, and each
// applied by a stand-in of the sub-plug-in's screen with every widget, source and converter chain
// drawn while a recording runs.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/chanskin.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/python/python.hpp"
#include "e2/service/event.hpp"
#include "pluginbox.hpp"

namespace kelvo::test {
namespace {

namespace py = pybind11;

constexpr const char* kOne = "1:0:19:1001:401:1:C00000:0:0:0:";
constexpr const char* kTwo = "1:0:19:1002:401:1:C00000:0:0:0:";
constexpr const char* kStandIn = "/usr/lib/enigma2/python/Plugins/Extensions/ZapRosterDemo/plugin.py";

constexpr const char* kLamedb = R"(eDVB services /4/
transponders
00c00000:0401:0001
	s 11778000:27500000:1:3:192:2:0
/
end
services
1001:00c00000:0401:0001:1:0:0
Kelvo One
p:Kelvo
1002:00c00000:0401:0001:1:0:0
Kelvo Two
p:Kelvo
end
)";

// A picture file (a 1x1 PNG).
constexpr unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                  0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                                  0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                                  0x9c, 0x63, 0xf8, 0xff, 0xff, 0x3f, 0x00, 0x05, 0xfe, 0x02, 0xfe, 0xa7, 0x35, 0x81,
                                  0x84, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

class ChannelSelectionSkins : public PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    e2::RecordTimer::instance().reset();
    writeBoxFile("/etc/enigma2/lamedb", kLamedb);
    for (const char* picture : {"progresoav", "progreso", "kvoDown", "kvoUp", "kvoRight", "red", "green", "yellow",
                                "blue", "info", "menu", "chmenos", "chmas"}) {
      writeBoxFile(std::string("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/") +
                       picture + ".png",
                   std::string(reinterpret_cast<const char*>(kPng), sizeof kPng));
    }
    const long long now = clock().seconds();
    e2::Navigation::instance().setEventLookup([now](const e2::eServiceReference&, std::time_t, int) {
      e2::EpgEvent event;
      event.id = 7;
      event.begin = now - 600;
      event.duration = 3600;
      event.name = "Evening News";
      event.extendedDescription = "The day's news.";
      return std::optional<e2::EpgEvent>(event);
    });
    e2::Navigation::instance().playService(e2::eServiceReference(kOne));
    // Kelvo Two records, from ten minutes ago for an hour; Kelvo One plays.
    auto entry = std::make_shared<e2::RecordTimerEntry>(e2::eServiceReference(kTwo), now + 1, now + 3601, "Match", "",
                                                        std::nullopt);
    ASSERT_FALSE(e2::RecordTimer::instance().record(entry, true));
    advance(600 * 1000);
    // The sub-plug-in's screen, another party's: the sample box's stand-in, which fills the
    // widgets the layouts name and shows the event of the service that plays.
    writeBoxFile(kStandIn, readFile(std::string(KELVO_SOURCE_DIR) + "/box" + kStandIn));
  }
  void TearDown() override {
    session->clear();
    e2::RecordTimer::instance().reset();
    e2::Navigation::instance().reset();
    PluginSessionTest::TearDown();
  }

  // Opens the stand-in of that name; the lines of its widgets as they are drawn.
  std::string open(const std::string& cls) {
    run("from Plugins.Extensions.ZapRosterDemo.plugin import layoutScreens\n"
        "session.open({c.__name__: c for c in layoutScreens()}['" + cls + "'])\n");
    const std::string all = shown();
    const auto at = all.find("[" + cls + "]");
    if (at == std::string::npos) return "not shown:\n" + all;
    return all.substr(all.find('\n', at) + 1);
  }
};

// The widget lines of a drawn screen (a list's rows are lines of their own below its widget).
std::size_t widgets(const std::string& drawn) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < drawn.size(); at = drawn.find('\n', at) + 1) {
    if (drawn.compare(at, 3, "   ") == 0 && drawn.compare(at, 6, "      ") != 0) ++n;
    if (drawn.find('\n', at) == std::string::npos) break;
  }
  return n;
}

TEST_F(ChannelSelectionSkins, TheModuleHoldsTwoScreens) {
  EXPECT_EQ(eval("sorted(n for n in vars(__import__('" + std::string(chanskin::kModuleName) +
                 "', fromlist=['x'])) if not n.startswith('__'))"),
            "['zapRosterNOPIPskin', 'zapRosterskin']");
  struct Case {
    const char* text;
    const char* name;
    const char* size;
    std::size_t children;
  } cases[] = {{chanskin::kSkinWithPicture, "zapRoster", "1280,705", 49},
               {chanskin::kSkinWithoutPicture, "zapRosterNOPIP", "1281,705", 47}};
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(c.text).substr(0, 9), "\n\t<screen");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.text)) << c.name;
    auto screens = doc.children("screen");
    ASSERT_EQ(std::distance(screens.begin(), screens.end()), 1);
    pugi::xml_node screen = doc.child("screen");
    EXPECT_STREQ(screen.attribute("name").value(), c.name);
    EXPECT_STREQ(screen.attribute("size").value(), c.size);
    EXPECT_EQ(std::distance(screen.children().begin(), screen.children().end()), c.children) << c.name;
  }
}

// Without the live picture and the service number: every one of the 47 elements drawn. Kelvo Two
// records while Kelvo One plays: its name in the recording label, and its share fills the bar
// below it all the same (the last running recording is described when none is watched).
TEST_F(ChannelSelectionSkins, TheLayoutWithoutThePictureDrawsEveryElement) {
  LogCapture log;
  const std::string drawn = open("zapRosterNOPIP");
  EXPECT_EQ(widgets(drawn), 47u) << drawn;
  for (const char* line : {
           "ServiceEvent eLabel @173,554 1070x108: \"The day's news.\"",
           "session.RecordState eLabel @39,633 124x21: \"Kelvo Two\"",
           "session.RecordState eSlider @40,656 124x2: 1600 of 0..10000",
           "session.CurrentService eLabel @1025,20 150x21: \"Kelvo One\"",
       }) {
    EXPECT_NE(drawn.find(line), std::string::npos) << line << "\n" << drawn;
  }
  EXPECT_EQ(drawn.find("Pig"), std::string::npos) << drawn;
  for (const auto& l : log.lines) EXPECT_EQ(l.find("skin"), std::string::npos) << l;
}

// With them: all 49. The service number comes from the extended service information converter.
TEST_F(ChannelSelectionSkins, TheLayoutWithThePictureDrawsEveryElement) {
  LogCapture log;
  const std::string drawn = open("zapRoster");
  EXPECT_EQ(widgets(drawn), 49u) << drawn;
  for (const char* line : {
           "session.RecordState eLabel @1024,15 147x21: \"Kelvo Two\"",
           "session.RecordState eSlider @1024,36 215x2: 1600 of 0..10000",
           "session.CurrentService eLabel @804,43 275x19: \"Kelvo One\"",
       }) {
    EXPECT_NE(drawn.find(line), std::string::npos) << line << "\n" << drawn;
  }
  for (const auto& l : log.lines) EXPECT_EQ(l.find("skin"), std::string::npos) << l;
}

}  // namespace
}  // namespace kelvo::test
