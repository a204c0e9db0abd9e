// The scroll strip beside a list: shown, placed and given its pictures when the list overflows,
// hidden when it fits, and quiet about every failure after the pieces' names are formed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/statusrail.hpp"
#include "Plugins/suite.hpp"
#include "boxtest.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"

namespace {

namespace py = pybind11;
using kelvo::test::BoxTest;

// A screen with a list and two strips (the home menu's and the keyboard's), and widgets of
// Python's own that note every request, for what a real widget cannot tell.
constexpr const char* kScreens = R"PY(
import os
from enigma import eSize, ePoint
from Screens.Screen import Screen
from Components.MenuList import MenuList
from Components.Pixmap import Pixmap
from Plugins.Extensions.kelvoMenu.statusrail import velmoraSB

class RailScreen(Screen):
    def __init__(self, session, entries, listsize=None):
        Screen.__init__(self, session)
        self["lista"] = MenuList(["e%d" % i for i in range(entries)])
        self["listapred"] = MenuList(["w%d" % i for i in range(entries)])
        for name in ("barrascroll_arr", "barrascroll_abj", "barrapix_arr", "barrapix_abj"):
            self[name] = Pixmap()
        if listsize:
            self.onLayoutFinish.append(lambda: self["lista"].instance.resize(eSize(*listsize)))

class FakeInstance:
    def __init__(self, log, name, size, pos):
        self.log, self.name, self.s, self.p = log, name, size, pos
    def size(self):
        return eSize(*self.s)
    def position(self):
        return ePoint(*self.p)
    def resize(self, s):
        self.s = (s.width(), s.height())
        self.log.append("%s resize %dx%d" % (self.name, s.width(), s.height()))
    def move(self, p):
        self.p = (p.x(), p.y())
        self.log.append("%s move %d,%d" % (self.name, p.x(), p.y()))
    def setPixmapFromFile(self, f):
        self.log.append("%s picture %s" % (self.name, os.path.basename(f)))

class FakeWidget:
    def __init__(self, log, name, size=(10, 10), pos=(0, 0), entries=None, instance=True):
        self.log, self.name, self.entries = log, name, entries
        self.instance = FakeInstance(log, name, size, pos) if instance else None
    @property
    def list(self):
        self.log.append(self.name + " list")
        if self.entries is None:
            raise AttributeError("list")
        return self.entries
    def show(self):
        self.log.append(self.name + " show")
    def hide(self):
        self.log.append(self.name + " hide")

def fake(log, entries=30, listsize=(500, 400), pieces=("barrascroll_arr", "barrascroll_abj")):
    screen = {"lista": FakeWidget(log, "lista", listsize, (100, 80), list(range(entries)))}
    for name in pieces:
        screen[name] = FakeWidget(log, name)
    return screen
)PY";

class Statusrail : public BoxTest {
 protected:
  void SetUp() override {
    kelvo::registerSuite();
    BoxTest::SetUp();
    python();
    auto& root = e2::config();
    auto& skin = root.contains("skin") ? root.at<e2::ConfigSubsection>("skin") : root.emplace<e2::ConfigSubsection>("skin");
    skin.emplace<e2::ConfigText>("primary_skin", "railskin/skin.xml");
    writeBoxFile("/usr/lib/enigma2/python/rail_screens.py", kScreens);
    writeBoxFile("/usr/share/enigma2/rail/skin.xml", R"(<skin>
  <screen name="RailScreen" position="0,0" size="1280,720" title="Rail">
    <widget name="lista" position="100,80" size="500,400" itemHeight="25" />
    <widget name="listapred" position="700,100" size="300,200" itemHeight="20" />
    <widget name="barrascroll_arr" position="0,0" size="10,10" />
    <widget name="barrascroll_abj" position="0,0" size="10,10" />
    <widget name="barrapix_arr" position="0,0" size="10,10" />
    <widget name="barrapix_abj" position="0,0" size="10,10" />
  </screen>
</skin>)");
    e2::skin::clearSkins();
    e2::skin::setDesktopSize({1280, 720});
    ASSERT_TRUE(e2::skin::loadSkin(box("/usr/share/enigma2/rail/skin.xml").string()));
    session = std::make_unique<e2::Session>(e2::eSize{1280, 720});
    module = py::module_::import("rail_screens");
  }
  void TearDown() override {
    session->clear();
    session.reset();
    module = py::object();
    e2::skin::clearSkins();
    BoxTest::TearDown();
  }
  py::object open(py::object entries, py::object listsize = py::none()) {
    py::object cls = module.attr("RailScreen");
    return py::reinterpret_borrow<py::object>(
        session->open(e2::python::Ref::borrow(cls.ptr()), e2::python::Ref::borrow(py::make_tuple(entries, listsize).ptr()),
                      e2::python::Ref::borrow(py::dict().ptr())).get());
  }
  // What a piece shows: visibility, geometry and the name of its picture file.
  static std::string piece(const py::object& screen, const char* name) {
    auto& component = screen[name].cast<e2::GUIComponent&>();
    const auto* w = component.instance();
    std::string out = std::string(component.visible() ? "shown " : "hidden ") + std::to_string(w->size().w) + "x" +
                      std::to_string(w->size().h) + " @" + std::to_string(w->position().x) + "," +
                      std::to_string(w->position().y);
    if (const auto* pix = dynamic_cast<const e2::ePixmap*>(w); pix && !pix->pixmap().empty()) {
      out += " " + std::filesystem::path(pix->pixmap()).filename().string();
    }
    return out;
  }
  static std::string picture(const py::object& screen, const char* name) {
    return dynamic_cast<const e2::ePixmap*>(screen[name].cast<e2::GUIComponent&>().instance())->pixmap();
  }
  // Runs Python code with the test module's names and `screen`/`log` bound; returns the log.
  std::vector<std::string> call(const std::string& code, py::object screen = py::none()) {
    py::dict scope(module.attr("__dict__"));
    py::dict locals;
    py::list log;
    locals["log"] = log;
    locals["screen"] = screen;
    try {
      py::exec(code, scope, locals);
    } catch (const std::exception& e) {
      ADD_FAILURE() << code << ": " << e.what();
    }
    return py::cast<std::vector<std::string>>(log);
  }

  std::unique_ptr<e2::Session> session;
  py::object module;
};

using Lines = std::vector<std::string>;

TEST_F(Statusrail, ShownAlongTheListWhenItOverflowsAndHiddenWhenItFits) {
  struct Case {
    int entries;
    const char* call;  // arguments after the screen
    std::vector<int> listsize;
    const char* upper;
    const char* lower;
  };
  const std::vector<Case> cases = {
      // a list at (100,80), 500x400: 16 rows of 25, 13 rows of 30
      {30, "", {}, "shown 20x370 @580,80", "shown 20x30 @580,450"},
      {17, "", {}, "shown 20x370 @580,80", "shown 20x30 @580,450"},
      {16, "", {}, "hidden 10x10 @0,0", "hidden 10x10 @0,0"},
      {0, "", {}, "hidden 10x10 @0,0", "hidden 10x10 @0,0"},
      {14, ", altoitem=30", {}, "shown 20x370 @580,80", "shown 20x30 @580,450"},
      {13, ", 'lista', 'barrascroll', 30", {}, "hidden 10x10 @0,0", "hidden 10x10 @0,0"},
      // the home menu's submenu: rows of 50, so 8 fit
      {9, ", altoitem=50", {}, "shown 20x370 @580,80", "shown 20x30 @580,450"},
      {8, ", altoitem=50", {}, "hidden 10x10 @0,0", "hidden 10x10 @0,0"},
      // too narrow for the strip: left as it was when needed, still hidden when not
      {30, "", {20, 400}, "shown 10x10 @0,0", "shown 10x10 @0,0"},
      {3, "", {20, 400}, "hidden 10x10 @0,0", "hidden 10x10 @0,0"},
      {30, "", {21, 400}, "shown 20x370 @101,80", "shown 20x30 @101,450"},
      // a list lower than the lower piece gets an empty upper piece, never a negative one
      {30, "", {500, 20}, "shown 20x0 @580,80", "shown 20x30 @580,70"},
      {30, "", {500, 30}, "shown 20x0 @580,80", "shown 20x30 @580,80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries, call (screen" + c.call + ")");
    py::object listsize = c.listsize.empty() ? py::none() : py::object(py::make_tuple(c.listsize[0], c.listsize[1]));
    py::object screen = open(py::int_(c.entries), listsize);
    call("velmoraSB(screen" + std::string(c.call) + ")", screen);
    EXPECT_EQ(piece(screen, "barrascroll_arr"), c.upper);
    EXPECT_EQ(piece(screen, "barrascroll_abj"), c.lower);
  }
}

TEST_F(Statusrail, ServiceListIsNeverCountedAndWrongPiecesEndQuietly) {
  // the list's entries are not read; 3 entries still count as 999
  EXPECT_EQ(call("s = fake(log, 3, pieces=('servicelist_arr', 'servicelist_abj'))\n"
                 "velmoraSB(s, barra='servicelist')"),
            (Lines{"servicelist_arr resize 20x370", "servicelist_abj resize 20x30", "servicelist_arr move 580,80",
                   "servicelist_abj move 580,450", "servicelist_arr show", "servicelist_abj show"}));
  EXPECT_EQ(call("velmoraSB(fake(log, 3, listsize=(500, 999 * 25)), barra='servicelist', altoitem=25)"),
            (Lines{}));  // 999 rows fit: the pieces are hidden, but this screen has none

}

TEST_F(Statusrail, RequestsOnlyWhatDiffers) {
  // a second call on an unchanged list asks for no resize or move, only the shows
  EXPECT_EQ(call("s = fake(log)\nvelmoraSB(s)\ndel log[:]\nvelmoraSB(s)"),
            (Lines{"lista list", "barrascroll_arr show", "barrascroll_abj show"}));
  // a list that fits is only hidden
  EXPECT_EQ(call("velmoraSB(fake(log, 16))"), (Lines{"lista list", "barrascroll_arr hide", "barrascroll_abj hide"}));
  // the list named like the strip: the upper piece's area is split, a second call changes nothing
  EXPECT_EQ(call("s = fake(log)\ns['barrascroll_arr'].instance.s = (40, 300)\ns['barrascroll_arr'].instance.p = (7, 9)\n"
                 "velmoraSB(s, 'barrascroll')\nlog.append('again')\nvelmoraSB(s, 'barrascroll')"),
            (Lines{"barrascroll_arr resize 20x270", "barrascroll_abj resize 20x30", "barrascroll_arr move 27,9",
                   "barrascroll_abj move 27,279", "barrascroll_arr show", "barrascroll_abj show", "again"}));
}

TEST_F(Statusrail, FailuresEndTheCallQuietly) {
  struct Case {
    const char* code;
    Lines log;
  };
  const std::vector<Case> cases = {
      // no list widget: counted as 999, then the call ends at the list's size
      {"velmoraSB(fake(log), 'nolist')", {}},
      // a list whose entries cannot be counted is taken as 999 entries
      {"s = fake(log)\ns['lista'].entries = None\nvelmoraSB(s)",
       {"lista list", "barrascroll_arr resize 20x370", "barrascroll_abj resize 20x30", "barrascroll_arr move 580,80",
        "barrascroll_abj move 580,450", "barrascroll_arr show", "barrascroll_abj show"}},
      {"velmoraSB(fake(log), altoitem=0)", {"lista list"}},
      {"velmoraSB(fake(log), altoitem='25')", {"lista list"}},
      {"velmoraSB(fake(log), altoitem=float('nan'))", {"lista list"}},
      // the lower piece missing: the upper one is hidden, then the call ends
      {"velmoraSB(fake(log, 3, pieces=('barrascroll_arr',)))", {"lista list", "barrascroll_arr hide"}},
      // a piece without an instance fails where its instance is first needed
      {"s = fake(log)\ns['barrascroll_abj'] = FakeWidget(log, 'barrascroll_abj', instance=False)\nvelmoraSB(s)",
       {"lista list", "barrascroll_arr resize 20x370"}},
      // pictures asked for, but the skin folder has none: nothing is placed or shown
      {"velmoraSB(fake(log), imagen=1)", {"lista list"}},
      {"velmoraSB(fake(log), nombrelista=None)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(call(c.code), c.log);
  }
  // the setting naming the skin is missing
  e2::config().at<e2::ConfigSubsection>("skin").remove("primary_skin");
  EXPECT_EQ(call("velmoraSB(fake(log), imagen=True)"), (Lines{"lista list"}));
}

TEST_F(Statusrail, ArgumentErrorsReachTheCaller) {
  for (const char* code : {"velmoraSB()", "velmoraSB(screen, 'lista', 'b', 25, True, 6)", "velmoraSB(screen, colour=1)",
                           "velmoraSB(screen, barra=5)", "velmoraSB(screen, barra=None)"}) {
    SCOPED_TRACE(code);
    py::dict scope(module.attr("__dict__"));
    py::dict locals;
    py::list log;
    locals["screen"] = module.attr("fake")(log);
    try {
      py::exec(code, scope, locals);
      ADD_FAILURE() << "no error";
    } catch (py::error_already_set& e) {
      EXPECT_TRUE(e.matches(PyExc_TypeError)) << e.what();
    }
    EXPECT_EQ(py::len(log), 0u);
  }
}

TEST_F(Statusrail, PicturesComeFromTheActiveSkinsFolder) {
  const std::string scroll = writeBoxFile("/usr/share/enigma2/railskin/scroll.png", "png").string();
  // only the upper picture: it is loaded, nothing else happens
  EXPECT_EQ(call("velmoraSB(fake(log), imagen=True)"), (Lines{"lista list", "barrascroll_arr picture scroll.png"}));
  writeBoxFile("/usr/share/enigma2/railskin/scrollb.png", "png");
  // the keyboard's strip, with its suggestions list and rows of 20 (10 fit)
  py::object screen = open(py::int_(11));
  call("velmoraSB(screen, 'listapred', 'barrapix', 20, True)", screen);
  EXPECT_EQ(piece(screen, "barrapix_arr"), "shown 20x170 @980,100 scroll.png");
  EXPECT_EQ(piece(screen, "barrapix_abj"), "shown 20x30 @980,270 scrollb.png");
  EXPECT_EQ(picture(screen, "barrapix_arr"), scroll);
  // a setting without "/" names the folder as it stands; pictures load again on every call
  e2::configAt<e2::ConfigText>("config.skin.primary_skin").setValue("railskin");
  EXPECT_EQ(call("s = fake(log)\nvelmoraSB(s, imagen=True)\ndel log[:]\nvelmoraSB(s, imagen='yes')"),
            (Lines{"lista list", "barrascroll_arr picture scroll.png", "barrascroll_abj picture scrollb.png",
                   "barrascroll_arr show", "barrascroll_abj show"}));
  e2::configAt<e2::ConfigText>("config.skin.primary_skin").setValue("otherskin/skin.xml");
  EXPECT_EQ(call("velmoraSB(fake(log), imagen=True)"), (Lines{"lista list"}));
}

TEST_F(Statusrail, CppScreensCallItWithTheirScreen) {
  py::object screen = open(py::int_(30));
  auto& s = screen.cast<e2::Screen&>();
  kelvo::statusrail::updateScrollStrip(s);
  EXPECT_EQ(piece(screen, "barrascroll_arr"), "shown 20x370 @580,80");
  EXPECT_EQ(piece(screen, "barrascroll_abj"), "shown 20x30 @580,450");
  screen["lista"].attr("setList")(py::list());
  kelvo::statusrail::updateScrollStrip(s, "lista", "barrascroll", 50);
  EXPECT_EQ(piece(screen, "barrascroll_arr"), "hidden 20x370 @580,80");
  kelvo::statusrail::updateScrollStrip(s, "missing");  // quietly nothing
  EXPECT_EQ(piece(screen, "barrascroll_abj"), "hidden 20x30 @580,450");
}

}  // namespace
