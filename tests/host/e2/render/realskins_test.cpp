// Real skins (read from the shared real-data folder; skipped without it): every screen of each
// skin opens over stand-in sources that answer whatever a converter asks, and the widgets that
// name the host's converters and renderers build without a fault of theirs in the log; every
// list template of theirs is one.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convertertest.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"
#include "e2/render/converters.hpp"
#include "e2/text/str.hpp"

namespace {

namespace py = pybind11;
using kelvo::test::ConverterTest;
using kelvo::test::LogCapture;


// A source with everything the host's converters read, and a screen that takes a skin by name.
constexpr const char* kUniversal = R"PY(
import types
from Components.Sources.List import List

hd = eServiceReference("1:0:19:1001:401:1:C00000:0:0:0:")
film = eServiceEvent(eventId=1, begin=now - 600, duration=3600, name="Film", shortDescription="Short",
                     extendedDescription="Long", parentalRatings=[("DEU", 9)])
satellite = {"tuner_type": "DVB-S", "frequency": 11778000, "symbol_rate": 27500000, "polarization": 1,
             "fec_inner": 3, "modulation": 2, "system": 1, "orbital_position": 192}

class Universal(Stand):
    def __init__(self):
        Stand.__init__(self, event=film, time=now, text=hd.toString(), boolean=True, value=1, range=100,
                       snr=40000, snr_db=1234, agc=50000, ber=0, lock=True, slot_number=0, tuner_mask=1,
                       frontend_type="DVB-S2", current=("Setup", None, "setup_selection", 50),
                       onSelectionChanged=[], style="default",
                       list=[tuple("row%d-%d" % (r, i) for i in range(10)) for r in range(3)],
                       service=Playing(Info(values={keys.sVideoWidth: 1920, keys.sVideoHeight: 1080, keys.sAspect: 3,
                                                    keys.sIsCrypted: 1, keys.sFrameRate: 25000},
                                            strings={keys.sServiceref: hd.toString(), keys.sProvider: "Kelvo"},
                                            objects={keys.sTransponderData: satellite}, event=film),
                                       tracks=Tracks(["AC3", "MPEG"]), seek=Seek(65 * 90000, 3600 * 90000)))

class SkinProbe(Screen):
    def __init__(self, session, skinName, sources):
        Screen.__init__(self, session)
        self.skinName = skinName
        holders = {}
        for path in sources:
            parts = path.split(".")
            if len(parts) == 1:
                self[parts[0]] = Universal()
                continue
            if parts[0] not in holders:
                holders[parts[0]] = self[parts[0]] = types.SimpleNamespace()
            setattr(holders[parts[0]], parts[1], Universal())
)PY";

// The host's converters and renderers: a skin naming them must find them and build them.
const std::set<std::string> kOurs = {
    "ClockToText",     "EventName",       "EventTime",  "RemainingToText",        "ProgressToText",
    "ServiceTime",     "MovieInfo",       "ServiceName", "ServiceInfo",           "FrontendInfo",
    "ServicePosition", "ServiceOrbitalPosition",         "TransponderInfo",       "ConditionalShowHide",
    "ValueRange",      "ValueBitTest",    "MenuEntryCompare",                     "SensorToText",
    "StringList",      "TemplatedMultiContent",          "Listbox",               "Label",
    "Pixmap",          "Progress",        "FixedLabel",  "PositionGauge",         "Picon",
    "ChannelNumber",   "Pig",             "NextEpgInfo", "VideoSize",             "RunningText"};

// A log line that is a fault of the host's converters or renderers (not of the stand-in screen,
// which lacks the skins' named components and what their applets ask of the screens they are
// for, nor of converters other images ship).
bool ourFault(const std::string& line) {
  if (line.find(" applet failed: ") != std::string::npos) return false;
  for (const auto& name : kOurs) {
    if (line.find("converter '" + name + "' not found") != std::string::npos) return true;
    if (line.find("renderer '" + name + "' not found") != std::string::npos) return true;
    if (line.find("skin: " + name + " '") != std::string::npos) return true;
  }
  return line.find(" failed: ") != std::string::npos || line.find("left out:") != std::string::npos ||
         (line.find("skin of ") != std::string::npos && line.find(" of source ") != std::string::npos);
}

TEST_F(ConverterTest, RealSkinScreensBuildTheHostsConvertersAndRenderers) {
  KELVO_REAL_DATA_OR_SKIP(kSkins, "skins");
  run("now = " + std::to_string(e2::clock().seconds()) + "\n" + kUniversal);
  for (const char* skinName : {"PLi-HD", "PLi-FullNightHD", "OpenPLi-default-SD"}) {
    SCOPED_TRACE(skinName);
    e2::skin::clearSkins();
    ASSERT_TRUE(e2::skin::loadSkin((kSkins / skinName / "skin.xml").string()));
    LogCapture log;
    int screens = 0;
    int sourceWidgets = 0;
    std::string infoBar;
    for (const auto& name : e2::skin::screenNames()) {
      const auto element = e2::skin::findScreen({name});
      const auto layout = e2::skin::readScreen(element.element, {1280, 720}, element.path);
      py::list sources;
      std::set<std::string> seen;
      for (const auto& w : layout.widgets) {
        if (w.kind != e2::skin::WidgetLayout::Kind::SourceWidget || w.source.empty()) continue;
        ++sourceWidgets;
        if (seen.insert(w.source).second) sources.append(w.source);
      }
      py::object dlg = sessionObject().attr("open")(standin("SkinProbe"), name, sources);
      advance(0);
      if (name == "InfoBar") infoBar = shown();
      dlg.attr("close")();
      advance(0);
      ++screens;
    }
    std::vector<std::string> faults;
    for (const auto& line : log.lines) {
      if (ourFault(line)) faults.push_back(line);
    }
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
    EXPECT_GT(screens, 80);
    EXPECT_GT(sourceWidgets, 150);
    // The info bar shows the stand-in service and its event.
    EXPECT_NE(infoBar.find("\"Kelvo One\""), std::string::npos) << infoBar;
  }
  e2::skin::clearSkins();
}

// Every list template of the real skins, in every file of theirs, passes the template syntax and
// gives a template.
TEST_F(ConverterTest, RealSkinListTemplatesAreTemplates) {
  KELVO_REAL_DATA_OR_SKIP(kSkins, "skins");
  LogCapture log;
  int templates = 0;
  for (const auto& folder : std::filesystem::directory_iterator(kSkins)) {
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      if (file.path().extension() != ".xml") continue;
      SCOPED_TRACE(file.path().string());
      pugi::xml_document doc;
      ASSERT_TRUE(doc.load_file(file.path().c_str()));
      for (const auto& found : doc.select_nodes("//convert[@type='TemplatedMultiContent']")) {
        const e2::render::TemplatedMultiContent converter(found.node().child_value());
        EXPECT_TRUE(converter.valid()) << found.node().child_value();
        ++templates;
      }
    }
  }
  EXPECT_GE(templates, 100);
  EXPECT_TRUE(log.lines.empty()) << testing::PrintToString(log.lines);
}

// Every screen of the real skins laid out: no position or size is left that a widget could not
// read (an edge, a "*"), and no layout fault is logged.
TEST(RealSkinLayouts, NothingIsLeftUnresolved) {
  KELVO_REAL_DATA_OR_SKIP(kSkins, "skins");
  for (const char* skinName : {"PLi-HD", "PLi-FullNightHD", "OpenPLi-default-SD"}) {
    SCOPED_TRACE(skinName);
    e2::log::forgetRepeats();
    e2::skin::clearSkins();
    LogCapture log;
    ASSERT_TRUE(e2::skin::loadSkin((kSkins / skinName / "skin.xml").string()));
    std::vector<std::string> unresolved;
    std::size_t edges = 0;
    for (const auto& name : e2::skin::screenNames()) {
      const auto element = e2::skin::findScreen({name});
      for (auto node : element.element.select_nodes(".//*[@position='top' or @position='bottom' or @position='left' or "
                                                    "@position='right' or @position='fill']")) {
        edges += node.node().attribute("name") || node.node().attribute("source") ? 1 : 0;
      }
      const auto layout = e2::skin::readScreen(element.element, {1280, 720}, element.path);
      for (const auto& w : layout.widgets) {
        std::optional<e2::gFont> font;
        for (const auto& [k, v] : w.attributes) {
          try {
            if (k == "font") font = e2::skin::parseFont(v);
          } catch (const e2::skin::SkinError&) {
            // A face the skin does not load (a front display's); its size needs no font.
          }
        }
        for (const auto& [k, v] : w.attributes) {
          try {
            if (k == "position" && e2::text::strip(v) != "fill") e2::skin::parsePosition(v, {1280, 720}, {}, font ? &*font : nullptr);
            if (k == "size") e2::skin::parseSize(v, {1280, 720}, font ? &*font : nullptr);
          } catch (const e2::skin::SkinError& e) {
            unresolved.push_back(name + ": " + e.what());
          }
        }
      }
    }
    EXPECT_TRUE(unresolved.empty()) << testing::PrintToString(unresolved);
    EXPECT_GT(edges, 5u);  // widgets at an edge or filling, templates included
    std::vector<std::string> faults;
    for (const auto& line : log.lines) {
      if (line.find("coordinate") != std::string::npos || line.find(" size ") != std::string::npos ||
          line.find(" position ") != std::string::npos || line.find("applet") != std::string::npos) {
        faults.push_back(line);
      }
    }
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  }
  e2::skin::clearSkins();
}

}  // namespace
