/*
 * Common ground for the guide's tests: a fixture on top of PluginSessionTest that builds a fixed
 * box before a test and clears the shared state after it. The Python module and the channel files
 * must be on the box before a script imports the guide, so SetUp writes them and open() comes
 * later. From then on C++ and Python share the one screen held by builtins.g: open() stores it,
 * guide() casts it back, and the list and widget helpers go through guide(). Event times and the
 * clock both come from january(), so they agree on the time zone.
 */
#pragma once
// The guide opened on a box with a small EPG: Kelvo One from Thursday 2026-01-01 to Saturday
// night, a stand-in of the sibling guide's search module that notes what it is asked, the
// sample channel list, and the manual clock at 11:00 local time. The guide screen is
// builtins.g; what the search module and the internet plug-in are asked goes to
// builtins.answers.
#include <pybind11/pybind11.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidelet.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidescreen.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/lists.hpp"
#include "e2/gui/skin.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/python/toolkit.hpp"
#include "pluginbox.hpp"

namespace kelvo::test {

inline const e2::eServiceReference kKelvoOne("1:0:19:1001:401:1:C00000:0:0:0:");
inline const e2::eServiceReference kKelvoNews("1:0:1:1003:401:1:C00000:0:0:0:");

// Local time (CET, UTC+1 in January) of a day of January 2026.
constexpr std::time_t january(int day, int hour, int minute = 0) {
  // The constant is 2026-01-01 00:00 UTC, and taking one off the hour turns local time into UTC:
  // january(1, 11) is 1767225600 + 0 + 10 * 3600 = 1767261600. The fixed hour holds for winter
  // time only.
  return 1767225600 + (day - 1) * 86400 + (hour - 1) * 3600 + minute * 60;
}

// getgenero answers with three texts, the last a picture path: Film has them all, News has no
// picture, Alpha has a picture but an empty first text, Night raises, and other titles get three
// empty texts. geticonogenero knows code 1 alone and returns None for others, such as the 2 of
// News.
inline constexpr const char* kSearchModule = R"PY(import builtins
from Screens.Screen import Screen

class EPGSearch(Screen):
    skin = '<screen name="EPGSearch" position="center,center" size="600,200" title="Search" />'
    def __init__(self, session, *args):
        Screen.__init__(self, session)
        builtins.answers.append(('search',) + args)

def rutapiconS(ref):
    return '/usr/share/enigma2/picon/' + ref.rstrip(':').replace(':', '_') + '.png'

def isInTimer(*args):
    return None

GENRES = {'Film': ('Movie', 'films', '/usr/share/enigma2/genre/movie.png'), 'News': ('News', 'news', ''),
          'Alpha': ('', 'none', '/usr/share/enigma2/genre/movie.png')}
genre_calls = []

def getgenero(event, size):
    genre_calls.append(event.getEventName())
    if event.getEventName() == 'Night':
        raise RuntimeError('no genre tonight')
    return GENRES.get(event.getEventName(), ('', '', ''))

def geticonogenero(code, size):
    return {1: '/usr/share/enigma2/genre/1.png'}.get(code)

def getBouquetServices():
    return ['favourites']
)PY";

class GuideTest : public PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    e2::skin::setDesktopSize({1280, 720});
    const std::string siblings = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/";
    writeBoxFile(siblings + "velmoraTVGuide/EPGSearch.py", kSearchModule);
    for (const char* f : {"lamedb", "bouquets.tv", "userbouquet.favourites.tv"}) {
      writeBoxFile(std::string("/etc/enigma2/") + f,
                   readFile(std::string(KELVO_SOURCE_DIR) + "/box/etc/enigma2/" + f));
    }
    // The picon's name is what rutapiconS makes of kKelvoOne: the last colon stripped, the others
    // turned into underscores. kKelvoNews gets no such file here.
    for (const char* picture : {"/usr/share/enigma2/genre/1.png", "/usr/share/enigma2/genre/movie.png",
                                "/usr/share/enigma2/picon/1_0_19_1001_401_1_C00000_0_0_0.png"}) {
      writeBoxFile(picture, "png");
    }
    clock().setWall(january(1, 11));
    // Timers and EPG live in singletons that outlast a test, so both are emptied before they are
    // filled; leftovers would show up as extra rows or clocks.
    e2::RecordTimer::instance().reset();
    auto& epg = e2::EpgCache::instance();
    epg.flush();
    // At 11:00 event 1 is running, and it ends at 12:00 just as event 2 begins. Event 6 has an
    // empty title and event 7 runs past midnight into Sunday. Row numbers in tests build on this
    // table: Thursday's three events put Friday's day row at index 4.
    epg.add(kKelvoOne, {event(1, january(1, 10, 30), 90, "News", 2), event(2, january(1, 12), 90, "Film", 1),
                        event(3, january(1, 20), 60, "zebra"), event(4, january(2, 9), 60, "Alpha"),
                        event(5, january(2, 21), 150, "Film", 1), event(6, january(3, 8), 30, ""),
                        event(7, january(3, 23, 30), 120, "Night")});
    e2::Navigation::instance().playService(kKelvoOne);
  }
  void TearDown() override {
    // builtins outlives the scripts, so the screen's reference is dropped by hand, before the base
    // class tears its part down. The default given to pop covers tests that never opened the
    // guide.
    e2::python::exec("import builtins\nbuiltins.__dict__.pop('g', None)\n");
    e2::RecordTimer::instance().reset();
    e2::EpgCache::instance().flush();
    e2::skin::setDesktopSize({1280, 720});
    PluginSessionTest::TearDown();
  }
  std::string prelude() const override {
    return "import builtins\nimport Plugins.Extensions.kelvoMenu.plugin as plugin\n"
           "import Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet as guidelet\n"
           "import Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.EPGSearch as search\n"
           "g = getattr(builtins, 'g', None)\n";
  }

  static e2::EpgEvent event(int id, std::time_t begin, int minutes, const char* title, int genre = 0) {
    e2::EpgEvent e;
    e.id = id;
    e.begin = begin;
    e.duration = minutes * 60;
    e.name = title;
    // Genre 0 means no genre at all: the vector stays empty instead of holding a zero code.
    if (genre) e.genres.push_back({genre, 0, 0, 0});
    return e;
  }

  // Opens the guide (with the constructor's arguments as Python text) and lets its layout finish.
  guidelet::GuideScreen& open(const std::string& args = "") {
    run("builtins.g = session.open(guidelet.vyxEPGSelection" + (args.empty() ? "" : ", " + args) + ")\n");
    advance(0);
    return guide();
  }
  guidelet::GuideScreen& guide() const {
    // The reference points into the Python object, so it must not be used once builtins.g and
    // other holders have let the screen go.
    return pybind11::module_::import("builtins").attr("g").cast<guidelet::GuideScreen&>();
  }
  guidelet::GuideEventList& list() const { return guide().guideList(); }
  int index() const { return list().index(); }

  // The rows as the list draws them: a row's texts joined by "|" (the dashed rule cut off).
  std::vector<std::string> drawn() const {
    std::vector<std::string> out;
    auto* box = dynamic_cast<const e2::eListbox*>(list().instance());
    // Without a listbox behind the list there are no rows to report, so the result is empty.
    if (!box) return out;
    for (const auto& row : box->rows()) {
      std::string line;
      for (const auto& cell : row) {
        if (cell.text.empty()) continue;
        std::string text = cell.text;
        // Everything from the first " ---" on goes, so day rows can be compared by their date
        // alone. Empty cells were skipped above and leave no stray "|": "20:00", "1h 30m" and
        // "Film" become "20:00|1h 30m|Film".
        if (auto rule = text.find(" ---"); rule != std::string::npos) text.resize(rule);
        line += (line.empty() ? "" : "|") + text;
      }
      out.push_back(line);
    }
    return out;
  }
  // The pictures of a drawn row (file names only).
  std::vector<std::string> pictures(int row) const {
    std::vector<std::string> out;
    auto* box = dynamic_cast<const e2::eListbox*>(list().instance());
    // at() throws for a row past the end, and for a negative one too, since the cast makes it
    // huge.
    for (const auto& cell : box->rows().at(static_cast<std::size_t>(row))) {
      if (!cell.pixmap.empty()) out.push_back(std::filesystem::path(cell.pixmap).filename().string());
    }
    return out;
  }
  e2::GUIComponent& widget(const std::string& name) const {
    return e2::python::object(guide().item(name)).cast<e2::GUIComponent&>();
  }
  std::string text(const std::string& name) const {
    return e2::python::object(guide().item(name)).cast<e2::Label&>().getText();
  }
  bool visible(const std::string& name) const { return widget(name).visible(); }
  std::string picture(const std::string& name) const {
    return std::filesystem::path(e2::python::object(guide().item(name)).cast<e2::Pixmap&>().pixmapFile()).filename();
  }
  void moveTo(int row) {
    list().moveToIndex(row);
    // No time passes here, so a test of something that appears with a delay has to advance further
    // itself, as SpanishTexts does with 700.
    advance(0);
  }
};

}  // namespace kelvo::test
