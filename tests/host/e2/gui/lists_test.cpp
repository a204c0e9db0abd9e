// Lists: MenuList navigation, string and multi contents, entry tuples, pictures, lists placed by
// a skin, scrolling text, configuration lists and the ConfigListScreen mix-in.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/lists.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"

namespace e2::python {
void registerListModules();
}

namespace {

namespace py = pybind11;
using kelvo::test::BoxTest;
using kelvo::test::readFile;

py::object obj(const e2::python::Ref& r) { return r ? py::reinterpret_borrow<py::object>(r.get()) : py::none(); }
e2::python::Ref ref(const py::handle& h) { return e2::python::Ref::borrow(h.ptr()); }

std::vector<std::string> texts(const e2::eListbox::Row& row) {
  std::vector<std::string> out;
  for (const auto& c : row) out.push_back(!c.text.empty() ? c.text : c.pixmap);
  return out;
}

class Lists : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    e2::python::registerListModules();  // before the first import
    python();
    e2::skin::clearSkins();
    e2::skin::setDesktopSize({1280, 720});
  }
  void TearDown() override {
    e2::skin::clearSkins();
    BoxTest::TearDown();
  }
  // Runs Python source; a Python exception fails the test with its message.
  void run(const std::string& source) {
    try {
      e2::python::exec(
          "from enigma import *\nfrom Components.MenuList import MenuList\n"
          "from Components.MultiContent import *\nfrom Tools.LoadPixmap import LoadPixmap\n" +
          source);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // A MenuList of n rows "0".."n-1" with an instance 100 high and rows 20 high (pages of 5).
  py::object menu(int n, bool wrap) {
    py::list items;
    for (int i = 0; i < n; ++i) items.append(std::to_string(i));
    py::object m = py::module_::import("Components.MenuList").attr("MenuList")(items, wrap);
    auto& list = m.cast<e2::MenuList&>();
    list.createInstance(window_);
    list.instance()->resize({200, 100});
    static_cast<e2::eListbox*>(list.instance())->setItemHeight(20);
    list.instanceReady();
    return m;
  }
  e2::eWindow window_;
};

TEST_F(Lists, MenuListNavigation) {
  struct Case {
    int rows;
    bool wrap;
    int start;
    std::string moves;  // u/d: up/down, U/D: page up/down, t/e: top/end
    int expected;
  };
  const Case cases[] = {
      {0, false, 0, "udUDte", 0}, {0, true, 0, "ud", 0},     {1, false, 0, "udUD", 0},   {1, true, 0, "ud", 0},
      {5, false, 0, "u", 0},      {5, true, 0, "u", 4},      {5, false, 4, "d", 4},      {5, true, 4, "d", 0},
      {5, true, 0, "uu", 3},      {5, false, 2, "udd", 3},   {5, false, 3, "t", 0},      {5, false, 1, "e", 4},
      {12, false, 0, "D", 5},     {12, false, 5, "DD", 11},  {12, true, 11, "D", 11},    {12, true, 1, "U", 0},
      {12, false, 8, "U", 3},     {12, true, 9, "dDd", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, wrap " << c.wrap << ", from " << c.start << " by '" << c.moves << "'");
    py::object m = menu(c.rows, c.wrap);
    m.attr("moveToIndex")(c.start);
    for (char k : c.moves) {
      const char* method = k == 'u' ? "up" : k == 'd' ? "down" : k == 'U' ? "pageUp" : k == 'D' ? "pageDown" : k == 't' ? "moveTop" : "moveBottom";
      m.attr(method)();
    }
    EXPECT_EQ(m.attr("getSelectionIndex")().cast<int>(), c.expected);
    EXPECT_EQ(static_cast<e2::eListbox*>(m.cast<e2::MenuList&>().instance())->selectedIndex(), c.expected);
    m.cast<e2::MenuList&>().destroyInstance();
  }
}

TEST_F(Lists, SelectionBeforeTheInstanceAndItsCallbacks) {
  run(R"(
m = MenuList([])
assert m.getCurrent() is None and m.getSelectedIndex() == 0
m.up(); m.pageDown()
assert m.getCurrent() is None
calls = []
m.onSelectionChanged.append(lambda: calls.append(m.getSelectionIndex()))
m.setList(["a", ("b", 2), "c"])
assert m.list == ["a", ("b", 2), "c"] and isinstance(m.l, eListboxPythonStringContent)
m.moveToIndex(1)
assert m.getCurrent() == ("b", 2) and m.l.getCurrentSelection() == ("b", 2)
m.moveToIndex(1)            # no move, no call
m.moveToIndex(99)           # clamped to the last row
m.down()                    # no wrap-around: stays
assert m.getSelectedIndex() == 2, m.getSelectedIndex()
assert calls == [0, 1, 2], calls
m.setList(["x"])            # the index stays within the new list
assert m.getCurrent() == "x" and calls[-1] == 0
)");
  // The component's selection goes into the instance when the skin makes it.
  py::object m = py::module_::import("Components.MenuList").attr("MenuList")(py::make_tuple("a", "b", "c", "d"));
  m.attr("moveToIndex")(3);
  auto& list = m.cast<e2::MenuList&>();
  list.createInstance(window_);
  list.instanceReady();
  auto* box = static_cast<e2::eListbox*>(list.instance());
  EXPECT_EQ(box->selectedIndex(), 3);
  ASSERT_EQ(box->rows().size(), 4u);
  EXPECT_EQ(texts(box->rows()[3]), std::vector<std::string>{"d"});
  // Moves through the instance go through the component.
  m.attr("instance").attr("moveSelection")(m.attr("instance").attr("moveUp"));
  m.attr("instance").attr("moveSelectionTo")(0);
  m.attr("instance").attr("moveSelection")(m.attr("instance").attr("moveUp"));
  EXPECT_EQ(m.attr("getSelectionIndex")().cast<int>(), 0);
  m.attr("instance").attr("setWrapAround")(true);
  m.attr("instance").attr("moveSelection")(m.attr("instance").attr("moveUp"));
  EXPECT_EQ(m.attr("getSelectionIndex")().cast<int>(), 3);
  EXPECT_EQ(box->selectedIndex(), 3);
  list.destroyInstance();
}

TEST_F(Lists, EntryTuplesAndPictures) {
  writeBoxFile("/usr/share/enigma2/pics/ok.png", "png");
  run(R"(
t = MultiContentEntryText(pos=(1, 2), size=(30, 40), font=1, flags=RT_HALIGN_RIGHT | RT_VALIGN_CENTER, text="hi", color=0xff0000)
assert t == (eListboxPythonMultiContent.TYPE_TEXT, 1, 2, 30, 40, 1, 9, "hi", 0xff0000, None, None, None, None, None), t
p = MultiContentEntryPixmapAlphaBlend(pos=(5, 6), size=(7, 8), png="/x.png", flags=2)
assert p == (eListboxPythonMultiContent.TYPE_PIXMAP_ALPHABLEND, 5, 6, 7, 8, "/x.png", None, None, 2), p
assert MultiContentEntryPixmap((0, 0), (1, 1), "a")[0] == eListboxPythonMultiContent.TYPE_PIXMAP == 2
assert MultiContentEntryPixmapAlphaTest((0, 0), (1, 1), "a")[0] == eListboxPythonMultiContent.TYPE_PIXMAP_ALPHATEST == 3
assert (eListboxPythonMultiContent.TYPE_PROGRESS, RT_HALIGN_CENTER, RT_HALIGN_BLOCK, RT_VALIGN_BOTTOM, RT_WRAP) == (1, 2, 4, 16, 32)
assert LoadPixmap("/usr/share/enigma2/pics/missing.png") is None
assert LoadPixmap(path="/usr/share/enigma2/pics/ok.png", cached=True).path.endswith("/usr/share/enigma2/pics/ok.png")
)");
}

TEST_F(Lists, ContentsMakeTheCells) {
  writeBoxFile("/usr/share/enigma2/pics/ok.png", "png");
  std::vector<std::string> logged;
  auto previous = e2::log::setSink([&](e2::log::Level, std::string_view l) { logged.emplace_back(l); });
  run(R"(
import builtins
def build(name, n):
    if name == "bad":
        raise ValueError("no row for bad")
    return [name,
            MultiContentEntryText(pos=(0, 0), size=(100, 20), font=1, text=name.upper(), color=0x00ff00),
            MultiContentEntryPixmapAlphaBlend(pos=(100, 0), size=(20, 20), png=LoadPixmap("/usr/share/enigma2/pics/ok.png"))]
class BuiltList(MenuList):
    def __init__(self, items):
        MenuList.__init__(self, items, content=eListboxPythonMultiContent)
        self.l.setBuildFunc(build)
        self.l.setFont(1, gFont("Regular", 18))
        self.l.setItemHeight(30)
built = BuiltList([("a", 1), ("bad", 2), ("c", 3)])
raw = MenuList([("data", (0, 5, 0, 50, 20, 0, 0, "raw text"), (2, 60, 0, 20, 20, "/usr/share/enigma2/pics/ok.png"), "junk")],
               content=eListboxPythonMultiContent())
strings = MenuList(["one", ("two", 2)])
builtins._lists = (built, raw, strings)
)");
  py::tuple lists = py::module_::import("builtins").attr("_lists");
  std::vector<e2::eListbox*> boxes;
  for (auto l : lists) {
    auto& list = l.cast<e2::MenuList&>();
    list.createInstance(window_);
    list.instance()->resize({300, 200});
    list.instanceReady();
    boxes.push_back(static_cast<e2::eListbox*>(list.instance()));
  }
  e2::log::setSink(std::move(previous));
  const std::string pic = box("/usr/share/enigma2/pics/ok.png").string();

  const auto& built = boxes[0]->rows();
  ASSERT_EQ(built.size(), 3u);
  EXPECT_EQ(boxes[0]->itemHeight(), 30);
  EXPECT_EQ(texts(built[0]), (std::vector<std::string>{"A", pic}));
  EXPECT_EQ(built[0][0].rect, (e2::eRect{{0, 0}, {100, 20}}));
  EXPECT_EQ(built[0][0].font, (e2::gFont{"Regular", 18}));
  EXPECT_EQ(built[0][0].color, e2::gRGB{0x00ff00});
  EXPECT_TRUE(built[1].empty());  // the build function raised: an empty row
  EXPECT_EQ(texts(built[2]), (std::vector<std::string>{"C", pic}));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("no row for bad"), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find("Traceback"), std::string::npos) << logged[0];

  ASSERT_EQ(boxes[1]->rows().size(), 1u);
  EXPECT_EQ(texts(boxes[1]->rows()[0]), (std::vector<std::string>{"raw text", pic}));
  EXPECT_EQ(boxes[1]->rows()[0][0].rect, (e2::eRect{{5, 0}, {50, 20}}));

  ASSERT_EQ(boxes[2]->rows().size(), 2u);
  EXPECT_EQ(texts(boxes[2]->rows()[1]), std::vector<std::string>{"two"});
  EXPECT_EQ(boxes[2]->rows()[1][0].rect, (e2::eRect{{0, 0}, {300, 20}}));

  for (auto l : lists) l.cast<e2::MenuList&>().destroyInstance();
  py::module_::import("builtins").attr("__delattr__")("_lists");
}

TEST_F(Lists, ScreenShowsItsMenuList) {
  writeBoxFile("/usr/share/enigma2/lists/skin.xml", R"(<skin>
  <screen name="ListScreen" position="0,0" size="400,300" title="Lists">
    <widget name="menu" position="10,10" size="300,100" itemHeight="25" font="Regular;20" enableWrapAround="1"/>
  </screen>
</skin>)");
  writeBoxFile("/usr/lib/enigma2/python/ListsTestScreen.py", R"(
from Screens.Screen import Screen
from Components.MenuList import MenuList

class ListScreen(Screen):
    def __init__(self, session):
        Screen.__init__(self, session)
        self["menu"] = MenuList(["one", "two", "three", "four", "five", "six"])
        self["menu"].moveToIndex(1)
)");
  ASSERT_TRUE(e2::skin::loadSkin(box("/usr/share/enigma2/lists/skin.xml").string()));
  e2::Session session({1280, 720});
  py::object cls = py::module_::import("ListsTestScreen").attr("ListScreen");
  py::object dlg = obj(session.open(ref(cls), ref(py::tuple()), ref(py::dict())));
  const auto& screen = dlg.cast<e2::Screen&>();
  EXPECT_EQ(e2::renderScreen(screen),
            "== ListsTestScreen.ListScreen [ListScreen] \"Lists\"\n"
            "   menu eListbox @10,10 300x100: 6 rows, selected 1\n"
            "        one\n      > two\n        three\n        four\n        five\n        six\n");
  py::object menu = dlg["menu"];
  menu.attr("up")();
  menu.attr("up")();  // the skin switched wrap-around on
  EXPECT_EQ(menu.attr("getCurrent")().cast<std::string>(), "six");
  menu.attr("pageUp")();  // four rows fit
  EXPECT_EQ(menu.attr("getSelectionIndex")().cast<int>(), 1);
  EXPECT_NE(e2::renderScreen(screen).find("> two\n"), std::string::npos);
  session.clear();
}

TEST_F(Lists, SkinCallsAPythonSubclassesPostWidgetCreate) {
  writeBoxFile("/usr/share/enigma2/lists/skin.xml", R"(<skin>
  <screen name="TallRows" position="0,0" size="400,300">
    <widget name="menu" position="0,0" size="300,120" itemHeight="25"/>
  </screen>
</skin>)");
  writeBoxFile("/usr/lib/enigma2/python/TallRowsScreen.py", R"(
from Screens.Screen import Screen
from Components.MenuList import MenuList

class TallList(MenuList):
    def postWidgetCreate(self, instance):
        MenuList.postWidgetCreate(self, instance)
        instance.setItemHeight(40)
        self.seen = instance

class TallRows(Screen):
    def __init__(self, session):
        Screen.__init__(self, session)
        self["menu"] = TallList(["a", "b"])
)");
  ASSERT_TRUE(e2::skin::loadSkin(box("/usr/share/enigma2/lists/skin.xml").string()));
  e2::Session session({1280, 720});
  py::object cls = py::module_::import("TallRowsScreen").attr("TallRows");
  py::object dlg = obj(session.open(ref(cls), ref(py::tuple()), ref(py::dict())));
  py::object menu = dlg["menu"];
  EXPECT_TRUE(menu.attr("seen").is(menu.attr("instance")));
  const auto* box = dynamic_cast<const e2::eListbox*>(menu.cast<e2::MenuList&>().instance());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->itemHeight(), 40);
  EXPECT_EQ(box->rows().size(), 2u) << "the base pushed the rows in";
  session.clear();
}

TEST_F(Lists, ScrollLabelPages) {
  run(R"(
from Components.ScrollLabel import ScrollLabel
s = ScrollLabel("1\n2\n3")
assert s.getVisibleText() == "1\n2\n3" and s.getPageCount() == 1
import builtins
builtins._scroll = s
)");
  py::object s = py::module_::import("builtins").attr("_scroll");
  py::module_::import("builtins").attr("__delattr__")("_scroll");
  auto& label = s.cast<e2::ScrollLabel&>();
  label.createInstance(window_);
  label.instance()->resize({200, 60});  // three lines of the 20-pixel font
  label.instanceReady();
  auto shown = [&] { return static_cast<e2::eLabel*>(label.instance())->text(); };
  s.attr("setText")("1\n2\n3\n4\n5\n6\n7");
  EXPECT_EQ(shown(), "1\n2\n3");
  s.attr("pageUp")();
  EXPECT_EQ(shown(), "1\n2\n3");
  s.attr("pageDown")();
  EXPECT_EQ(shown(), "4\n5\n6");
  s.attr("pageDown")();
  s.attr("pageDown")();
  EXPECT_EQ(shown(), "7");
  EXPECT_TRUE(s.attr("isAtLastPage")().cast<bool>());
  s.attr("appendText")("\n8\n9\n10");
  EXPECT_EQ(shown(), "7\n8\n9");
  s.attr("lastPage")();
  EXPECT_EQ(shown(), "10");
  s.attr("homePage")();
  EXPECT_EQ(shown(), "1\n2\n3");
  EXPECT_EQ(s.attr("getText")().cast<std::string>(), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
  label.destroyInstance();
}

TEST_F(Lists, ConfigListScreenChangesSavesAndCancels) {
  writeBoxFile("/usr/share/enigma2/lists/skin.xml", R"(<skin>
  <screen name="SetupScreen" position="0,0" size="400,300" title="Setup">
    <widget name="config" position="0,0" size="400,200" itemHeight="25"/>
  </screen>
</skin>)");
  writeBoxFile("/usr/lib/enigma2/python/ListsTestSetup.py", R"(
from Screens.Screen import Screen
from Components.ConfigList import ConfigListScreen
from Components.config import config, ConfigSubsection, ConfigSelection, ConfigYesNo, getConfigListEntry

config.liststest = ConfigSubsection()
config.liststest.mode = ConfigSelection(choices=[("a", "Alpha"), ("b", "Beta"), ("c", "Gamma")], default="a")
config.liststest.flag = ConfigYesNo(default=False)
changes = []

class SetupScreen(Screen, ConfigListScreen):
    def __init__(self, session):
        Screen.__init__(self, session)
        self.list = [getConfigListEntry("Mode", config.liststest.mode), getConfigListEntry("Section"),
                     getConfigListEntry("Flag", config.liststest.flag)]
        ConfigListScreen.__init__(self, self.list, session=session, on_change=lambda: changes.append(1))
)");
  ASSERT_TRUE(e2::skin::loadSkin(box("/usr/share/enigma2/lists/skin.xml").string()));
  e2::Session session({1280, 720});
  py::module_ mod = py::module_::import("ListsTestSetup");
  py::object mode = mod.attr("config").attr("liststest").attr("mode");
  auto rows = [](const py::object& dlg) {
    std::vector<std::string> out;
    auto* list = static_cast<e2::eListbox*>(dlg["config"].cast<e2::GUIComponent&>().instance());
    for (const auto& row : list->rows()) out.push_back(texts(row).at(0));
    return out;
  };

  py::object dlg = obj(session.open(ref(mod.attr("SetupScreen")), ref(py::tuple()), ref(py::dict())));
  EXPECT_EQ(rows(dlg), (std::vector<std::string>{"Mode: Alpha", "Section", "Flag: no"}));
  EXPECT_TRUE(dlg["config_actions"].attr("contexts").contains("SetupActions"));
  dlg.attr("keyRight")();
  dlg.attr("keyRight")();
  dlg.attr("keyLeft")();
  EXPECT_EQ(mode.attr("value").cast<std::string>(), "b");
  EXPECT_EQ(rows(dlg)[0], "Mode: Beta");
  EXPECT_EQ(py::len(mod.attr("changes")), 3u);
  dlg.attr("keySave")();
  advance(0);
  EXPECT_FALSE(session.currentDialog());
  EXPECT_NE(readFile(box("/etc/enigma2/settings")).find("config.liststest.mode=b\n"), std::string::npos);

  dlg = obj(session.open(ref(mod.attr("SetupScreen")), ref(py::tuple()), ref(py::dict())));
  dlg["config"].attr("moveToIndex")(2);
  dlg.attr("keyRight")();
  dlg["config"].attr("moveToIndex")(0);
  dlg.attr("keyRight")();
  EXPECT_EQ(rows(dlg), (std::vector<std::string>{"Mode: Gamma", "Section", "Flag: yes"}));
  EXPECT_TRUE(dlg["config"].attr("isChanged")().cast<bool>());
  dlg.attr("keyCancel")();
  advance(0);
  EXPECT_EQ(mode.attr("value").cast<std::string>(), "b");
  EXPECT_FALSE(mod.attr("config").attr("liststest").attr("flag").attr("value").cast<bool>());
  EXPECT_FALSE(session.currentDialog());
  session.clear();
}

}  // namespace
