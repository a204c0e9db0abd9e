// Lists: MenuList navigation, string and multi contents, entry tuples, pictures, lists placed by
// a skin, scrolling text, configuration lists and the ConfigListScreen mix-in.
#include <gtest/gtest.h>

#include <fmt/format.h>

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
// Declared by hand so that the fixture's SetUp can call it.
void registerListModules();
}

namespace {

namespace py = pybind11;
using kelvo::test::BoxTest;
using kelvo::test::readFile;

// Gives pybind11 a reference of its own, so the result may outlive `r`. An empty Ref becomes None.
py::object obj(const e2::python::Ref& r) { return r ? py::reinterpret_borrow<py::object>(r.get()) : py::none(); }
// The other direction: the Ref borrows, and so adds a reference, while the handle passed in keeps
// the one it had.
e2::python::Ref ref(const py::handle& h) { return e2::python::Ref::borrow(h.ptr()); }

// One string for each cell: its text, or the picture path where the text is empty. A cell with
// neither still gives an empty string, so positions match the row's cells.
std::vector<std::string> texts(const e2::eListbox::Row& row) {
  std::vector<std::string> out;
  for (const auto& c : row) out.push_back(!c.text.empty() ? c.text : c.pixmap);
  return out;
}

// Fixture for list components, with the list modules, the interpreter and a 1280x720 desktop
// ready. Loaded skins outlast a test, so they are cleared both before and after it.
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
    // Four import lines go in front of the source, so line numbers in a Python message are four
    // higher than in the script passed in.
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
    // A reference into the Python object, valid while `m` is held.
    auto& list = m.cast<e2::MenuList&>();
    list.createInstance(window_);
    list.instance()->resize({200, 100});
    // Size and row height are set before instanceReady. 100 / 20 gives the five rows that the page
    // moves in the navigation test count on.
    static_cast<e2::eListbox*>(list.instance())->setItemHeight(20);
    list.instanceReady();
    return m;
  }
  // Parent of the widgets the tests create. They call destroyInstance themselves, while this
  // window still exists.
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
  // Only single steps wrap around: page moves stop at the ends even with wrap on. With 12 rows and
  // pages of 5, "DD" from 5 goes to 10 and then to 11, and "U" from 1 goes to 0. "dDd" from 9 with
  // wrap goes to 10, stops at 11 and steps round to 0. An empty list stays at index 0 whatever the
  // move.
  const Case cases[] = {
      {0, false, 0, "udUDte", 0}, {0, true, 0, "ud", 0},     {1, false, 0, "udUD", 0},   {1, true, 0, "ud", 0},
      {5, false, 0, "u", 0},      {5, true, 0, "u", 4},      {5, false, 4, "d", 4},      {5, true, 4, "d", 0},
      {5, true, 0, "uu", 3},      {5, false, 2, "udd", 3},   {5, false, 3, "t", 0},      {5, false, 1, "e", 4},
      {12, false, 0, "D", 5},     {12, false, 5, "DD", 11},  {12, true, 11, "D", 11},    {12, true, 1, "U", 0},
      {12, false, 8, "U", 3},     {12, true, 9, "dDd", 0},
  };
  for (const auto& c : cases) {
    // Names the case in a failure, since the checks below are the same lines for all of them.
    SCOPED_TRACE(testing::Message() << c.rows << " rows, wrap " << c.wrap << ", from " << c.start << " by '" << c.moves << "'");
    py::object m = menu(c.rows, c.wrap);
    m.attr("moveToIndex")(c.start);
    for (char k : c.moves) {
      const char* method = k == 'u' ? "up" : k == 'd' ? "down" : k == 'U' ? "pageUp" : k == 'D' ? "pageDown" : k == 't' ? "moveTop" : "moveBottom";
      m.attr(method)();
    }
    EXPECT_EQ(m.attr("getSelectionIndex")().cast<int>(), c.expected);
    // The component and its widget each report an index, and the two must agree after the moves.
    EXPECT_EQ(static_cast<e2::eListbox*>(m.cast<e2::MenuList&>().instance())->selectedIndex(), c.expected);
    // Every case makes a widget in the same window, so it is taken down before the next one.
    m.cast<e2::MenuList&>().destroyInstance();
  }
}

TEST_F(Lists, SelectionBeforeTheInstanceAndItsCallbacks) {
  // An empty list has index 0 and no current entry, and moves on it do nothing. The callback sees
  // 0 from setList, 1 from the first move and 2 from the move to 99, which is clamped. The
  // repeated move to 1 and the step down at the end change nothing and are not reported. Setting a
  // list of one entry pulls the index from 2 back to 0 and reports that.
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
  // No widget exists yet, so the component has to remember the index 3 by itself.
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
  // Already at row 0 and wrap is off, so this step stays there.
  m.attr("instance").attr("moveSelection")(m.attr("instance").attr("moveUp"));
  EXPECT_EQ(m.attr("getSelectionIndex")().cast<int>(), 0);
  // Wrap-around set on the instance governs the component's moves too: the next step up goes from
  // 0 to 3, the last of four rows.
  m.attr("instance").attr("setWrapAround")(true);
  m.attr("instance").attr("moveSelection")(m.attr("instance").attr("moveUp"));
  EXPECT_EQ(m.attr("getSelectionIndex")().cast<int>(), 3);
  EXPECT_EQ(box->selectedIndex(), 3);
  list.destroyInstance();
}

TEST_F(Lists, EntryTuplesAndPictures) {
  // The content is not a real picture. LoadPixmap needs the file to exist, as the missing one
  // gives None, but the test asks only for its path.
  writeBoxFile("/usr/share/enigma2/pics/ok.png", "png");
  // Lists read these tuples by position, so unset fields stay as None to hold their place. A text
  // entry has 14 fields: type, position, size, font, flags, text and then colours and border. A
  // picture entry has its flags last, after two colours. The 9 in the first tuple is the two
  // alignment flags combined.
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
  // Collects messages of every level, unlike a filter for warnings, so the count checked below
  // takes in all that gets logged.
  auto previous = e2::log::setSink([&](e2::log::Level, std::string_view l) { logged.emplace_back(l); });
  // Makes three lists. The first builds its rows with a function that raises for "bad". The second
  // holds a finished row with a text, a picture and one element that is no entry. The third has
  // plain strings and a tuple. The content may be passed as a class, as in BuiltList, or as an
  // object, as in `raw`. Storing the lists in builtins keeps them alive after the script and lets
  // C++ reach them.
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
    // The width set here is what the string rows below are measured against.
    list.instance()->resize({300, 200});
    list.instanceReady();
    boxes.push_back(static_cast<e2::eListbox*>(list.instance()));
  }
  // The sink refers to the local `logged`, so the old one goes back before the test can leave
  // through a failed ASSERT.
  e2::log::setSink(std::move(previous));
  // Cells carry the path of the real file under the box's root, not the path the script used.
  const std::string pic = box("/usr/share/enigma2/pics/ok.png").string();

  const auto& built = boxes[0]->rows();
  ASSERT_EQ(built.size(), 3u);
  EXPECT_EQ(boxes[0]->itemHeight(), 30);
  // The first element that build() returns is the row's data and makes no cell, so the cells start
  // with the upper-case text.
  EXPECT_EQ(texts(built[0]), (std::vector<std::string>{"A", pic}));
  EXPECT_EQ(built[0][0].rect, (e2::eRect{{0, 0}, {100, 20}}));
  EXPECT_EQ(built[0][0].font, (e2::gFont{"Regular", 18}));
  EXPECT_EQ(built[0][0].color, e2::gRGB{0x00ff00});
  EXPECT_TRUE(built[1].empty());  // the build function raised: an empty row
  EXPECT_EQ(texts(built[2]), (std::vector<std::string>{"C", pic}));
  // Just the exception was logged. The "junk" element of the second list is dropped without a
  // message.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("no row for bad"), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find("Traceback"), std::string::npos) << logged[0];

  ASSERT_EQ(boxes[1]->rows().size(), 1u);
  // Neither the row's data nor "junk" becomes a cell.
  EXPECT_EQ(texts(boxes[1]->rows()[0]), (std::vector<std::string>{"raw text", pic}));
  EXPECT_EQ(boxes[1]->rows()[0][0].rect, (e2::eRect{{5, 0}, {50, 20}}));

  ASSERT_EQ(boxes[2]->rows().size(), 2u);
  // A tuple in a string list shows its first element.
  EXPECT_EQ(texts(boxes[2]->rows()[1]), std::vector<std::string>{"two"});
  // A string row is a single cell across the widget's 300 pixels, 20 high as no row height was
  // set.
  EXPECT_EQ(boxes[2]->rows()[1][0].rect, (e2::eRect{{0, 0}, {300, 20}}));

  for (auto l : lists) l.cast<e2::MenuList&>().destroyInstance();
  // The attribute would outlive the test and keep the lists with it.
  py::module_::import("builtins").attr("__delattr__")("_lists");
}

// ---- typed rows ----

e2::TextCell textCell(e2::eRect rect, std::string text) {
  // Fields not set here keep their defaults, which give the full-length entry tuple.
  e2::TextCell c;
  c.rect = rect;
  c.text = std::move(text);
  return c;
}

e2::PictureCell pictureCell(e2::eRect rect, std::string file, e2::PictureCell::Blend blend) {
  e2::PictureCell c;
  c.rect = rect;
  c.picture = std::move(file);
  c.blend = blend;
  return c;
}

TEST_F(Lists, TypedCellsAreTheEntryFunctionsTuples) {
  using Blend = e2::PictureCell::Blend;
  const e2::eRect at{{1, 2}, {30, 40}};
  struct Case {
    e2::RowCell cell;
    const char* entry;  // what Components.MultiContent makes for the same values
  };
  // Each case pairs a typed cell with the Python expression that must evaluate to the same tuple.
  std::vector<Case> cases;
  cases.push_back({textCell(at, "a"), "MultiContentEntryText(pos=(1, 2), size=(30, 40), text='a')"});
  {
    // Sets every optional field, so that a mix-up in their order shows. The text is not ASCII, to
    // check that it reaches Python as one character.
    e2::TextCell c = textCell(at, "ñ");
    c.font = 1;
    c.flags = e2::RT_HALIGN_RIGHT | e2::RT_VALIGN_CENTER | e2::RT_WRAP;
    c.color = e2::gRGB{0xff0000};
    c.colorSelected = e2::gRGB{0x00ff00};
    // The top bit is set. Python must get a positive number, as the literal in the expression is.
    c.background = e2::gRGB{0x80000000};
    c.backgroundSelected = e2::gRGB{1};
    c.borderWidth = 2;
    c.borderColor = e2::gRGB{0x123456};
    cases.push_back({c, "MultiContentEntryText(pos=(1, 2), size=(30, 40), font=1, flags=RT_HALIGN_RIGHT | "
                        "RT_VALIGN_CENTER | RT_WRAP, text='ñ', color=0xff0000, color_sel=0x00ff00, "
                        "backcolor=0x80000000, backcolor_sel=1, border_width=2, border_color=0x123456)"});
    // Short: the trailing unset fields go, the text stays even when empty.
    c.form = e2::EntryForm::Short;
    // Clears the last three fields of the tuple. Type, position, size, font, flags and text make 8
    // fields and three colours follow, which is where the slice of 11 ends. The flags 41 are the 9
    // of the two alignments plus 32 for wrapping.
    c.borderColor.reset();
    c.borderWidth.reset();
    c.backgroundSelected.reset();
    cases.push_back({c, "MultiContentEntryText(pos=(1, 2), size=(30, 40), font=1, flags=41, text='ñ', "
                        "color=0xff0000, color_sel=0x00ff00, backcolor=0x80000000)[:11]"});
    e2::TextCell bare = textCell(at, "");
    // With no colours or border set, the short form stops after the text, at 8 fields.
    bare.form = e2::EntryForm::Short;
    cases.push_back({bare, "(0, 1, 2, 30, 40, 0, 0, '')"});
  }
  {
    e2::PictureCell c = pictureCell(at, "/p.png", Blend::AlphaBlend);
    c.flags = e2::BT_SCALE | e2::BT_KEEP_ASPECT_RATIO;
    cases.push_back({c, "MultiContentEntryPixmapAlphaBlend(pos=(1, 2), size=(30, 40), png='picture /p.png', "
                        "flags=BT_SCALE | BT_KEEP_ASPECT_RATIO)"});
    c.form = e2::EntryForm::Short;  // flags that are set keep every field
    // The flags, 384 together, stand last in the tuple. Leaving out the unset colours ahead of
    // them would move them to a wrong position.
    cases.push_back({c, "MultiContentEntryPixmapAlphaBlend(pos=(1, 2), size=(30, 40), png='picture /p.png', "
                        "flags=384)"});
    e2::PictureCell opaque = pictureCell(at, "/o.png", Blend::Opaque);
    opaque.background = e2::gRGB{1};
    opaque.backgroundSelected = e2::gRGB{2};
    cases.push_back({opaque, "MultiContentEntryPixmap((1, 2), (30, 40), 'picture /o.png', 1, 2)"});
    // With neither colours nor flags set, the short form ends after the picture, the sixth field.
    e2::PictureCell shortTest = pictureCell(at, "", Blend::AlphaTest);
    shortTest.form = e2::EntryForm::Short;
    cases.push_back({shortTest, "MultiContentEntryPixmapAlphaTest((1, 2), (30, 40), 'picture ')[:6]"});
  }
  {
    e2::ProgressCell c;
    c.rect = at;
    cases.push_back({c, "MultiContentEntryProgress(pos=(1, 2), size=(30, 40))"});
    c.percent = 40;
    c.borderWidth = 1;
    c.color = e2::gRGB{2};
    c.colorSelected = e2::gRGB{3};
    c.background = e2::gRGB{4};
    c.backgroundSelected = e2::gRGB{5};
    cases.push_back({c, "MultiContentEntryProgress(pos=(1, 2), size=(30, 40), percent=40, borderWidth=1, "
                        "foreColor=2, foreColorSelected=3, backColor=4, backColorSelected=5)"});
    // Everything after the percentage is unset, so the short form has six fields: type, position,
    // size and percentage.
    e2::ProgressCell bar;
    bar.rect = at;
    bar.percent = 7;
    bar.form = e2::EntryForm::Short;
    cases.push_back({bar, "MultiContentEntryProgress(pos=(1, 2), size=(30, 40), percent=7)[:6]"});
  }

  // Copies the script's globals, imports included, to where C++ can fetch them as the scope for
  // evaluating the expressions.
  run("import builtins\nbuiltins.entry_globals = dict(globals())\n");
  // Holds its own reference, so the attribute can be removed from builtins once the loop is done.
  py::dict scope = py::module_::import("builtins").attr("entry_globals");
  // Pictures as texts, so that the tuples compare by value.
  const e2::PictureObjects named = [](const std::string& file) { return ref(py::str("picture " + file)); };
  e2::MultiContentRow whole;
  py::list expected;
  expected.append("data");
  for (const auto& c : cases) {
    py::object want = py::eval(c.entry, scope);
    // A row of one cell comes back as the row's data followed by one entry, so the entry is
    // element 1.
    py::object got = obj(e2::rowTuple(ref(py::none()), {c.cell}, named))[py::int_(1)];
    EXPECT_TRUE(got.equal(want)) << c.entry << "\n  got " << py::repr(got).cast<std::string>();
    // The cells and expected tuples are gathered as well, to compare one long row after the loop.
    whole.push_back(c.cell);
    expected.append(want);
  }
  // A row is its data and its cells' entries, in order.
  EXPECT_TRUE(obj(e2::rowTuple(ref(py::str("data")), whole, named)).equal(expected));
  py::module_::import("builtins").attr("__delattr__")("entry_globals");

  // Without picture objects of the caller's: a gPixmapPtr of the file's real path, None for none.
  py::object row = obj(e2::rowTuple({}, {pictureCell(at, "/usr/share/enigma2/x.png", Blend::AlphaBlend),
                                         pictureCell(at, "", Blend::AlphaBlend)}));
  // An empty Ref as the row's data comes out as None.
  EXPECT_TRUE(row[py::int_(0)].is_none());
  // Field 5 is the picture. Its path leads to the file under the box's root, though the cell names
  // the path within the box.
  EXPECT_EQ(row[py::int_(1)][py::int_(5)].attr("path").cast<std::string>(), box("/usr/share/enigma2/x.png").string());
  EXPECT_TRUE(row[py::int_(2)][py::int_(5)].is_none());
  // A short entry keeps its picture field, None as well.
  e2::PictureCell none = pictureCell(at, "", Blend::AlphaTest);
  none.form = e2::EntryForm::Short;
  EXPECT_EQ(py::repr(obj(e2::rowTuple({}, {none}))).cast<std::string>(), "[None, (3, 1, 2, 30, 40, None)]");
}

// A cell as a string, for comparing what an eListbox shows.
std::string shown(const e2::eListbox::Cell& c) {
  // Font and missing colour are written out too, so a wrong fallback font or a colour made up for
  // an unset one shows as a difference.
  return fmt::format("{},{} {}x{} '{}' [{}] {};{} {}", c.rect.pos.x, c.rect.pos.y, c.rect.size.w, c.rect.size.h, c.text,
                     c.pixmap, c.font.face, c.font.size, c.color ? c.color->toString() : "-");
}

TEST_F(Lists, TypedRowsShowAsTheirTuplesDo) {
  // One row of every kind of cell, shown through its tuples by a multi-content list and turned
  // into the listbox's cells directly: the same cells.
  using Blend = e2::PictureCell::Blend;
  e2::MultiContentRow row;
  e2::TextCell title = textCell({{0, 0}, {100, 20}}, "Title");
  title.font = 1;
  title.color = e2::gRGB{0x00ff00};
  row.push_back(title);
  row.push_back(textCell({{100, 0}, {50, 20}}, "no colour, font 3"));
  // Number 3 gets no font in the content below, which makes this the cell that falls back on the
  // widget's font.
  std::get<e2::TextCell>(row.back()).font = 3;
  row.push_back(pictureCell({{150, 0}, {20, 20}}, "/usr/share/enigma2/pics/ok.png", Blend::AlphaTest));
  // This path already lies under the box's root. It must come through as it is, without the root
  // being put in front again, which the check on direct[3] confirms.
  row.push_back(pictureCell({{170, 0}, {20, 20}}, box("/usr/share/enigma2/pics/real.png").string(), Blend::Opaque));
  // A picture cell without a file is kept and gets an empty pixmap. Dropping it would shift the
  // cells that follow.
  row.push_back(pictureCell({{190, 0}, {20, 20}}, "", Blend::AlphaBlend));
  e2::ProgressCell bar;
  bar.rect = {{0, 18}, {200, 2}};
  bar.percent = 30;
  row.push_back(bar);
  // Turns the cells so far to the short form. The one added afterwards stays full, so both forms
  // are read within one row.
  for (auto& cell : row) std::visit([](auto& c) { c.form = e2::EntryForm::Short; }, cell);
  row.push_back(textCell({{0, 0}, {1, 1}}, "full"));

  py::object m = py::module_::import("Components.MenuList").attr("MenuList")(
      py::list(), false, py::module_::import("enigma").attr("eListboxPythonMultiContent"));
  auto& list = m.cast<e2::MenuList&>();
  // Set on the content before the rows go in. Number 1 is the font of the title cell.
  list.content().setFont(1, e2::gFont{"Bold", 18});
  // The outer tuple is the list and holds a single row.
  list.setList(ref(py::make_tuple(obj(e2::rowTuple(ref(py::str("data")), row)))));
  list.createInstance(window_);
  list.instance()->resize({300, 100});
  list.instanceReady();
  // This local hides the fixture's box(), hence the this-> in the checks further down.
  const auto* box = static_cast<const e2::eListbox*>(list.instance());
  ASSERT_EQ(box->rows().size(), 1u);
  // The widget is passed along for the fonts that the content does not have.
  const e2::eListbox::Row direct = e2::listboxRow(row, list.content(), box);
  // Both rows must have the same number of cells before the loop indexes them in parallel.
  ASSERT_EQ(box->rows()[0].size(), direct.size());
  for (std::size_t i = 0; i < direct.size(); ++i) EXPECT_EQ(shown(box->rows()[0][i]), shown(direct[i])) << i;
  EXPECT_EQ(direct[0].font, (e2::gFont{"Bold", 18}));
  EXPECT_EQ(direct[1].font, box->font(3));  // the widget's font where the content has none
  EXPECT_EQ(direct[2].pixmap, this->box("/usr/share/enigma2/pics/ok.png").string());
  EXPECT_EQ(direct[3].pixmap, this->box("/usr/share/enigma2/pics/real.png").string());
  EXPECT_EQ(direct[4].pixmap, "");
  list.destroyInstance();
}

TEST_F(Lists, ScreenShowsItsMenuList) {
  // Rows of 25 in a height of 100 make pages of four. The row height and wrap-around come from the
  // skin alone, as the screen's code sets neither.
  writeBoxFile("/usr/share/enigma2/lists/skin.xml", R"(<skin>
  <screen name="ListScreen" position="0,0" size="400,300" title="Lists">
    <widget name="menu" position="10,10" size="300,100" itemHeight="25" font="Regular;20" enableWrapAround="1"/>
  </screen>
</skin>)");
  // Python keeps imported modules by name, so each screen module written by these tests has a name
  // of its own.
  writeBoxFile("/usr/lib/enigma2/python/ListsTestScreen.py", R"(
from Screens.Screen import Screen
from Components.MenuList import MenuList

class ListScreen(Screen):
    def __init__(self, session):
        Screen.__init__(self, session)
        self["menu"] = MenuList(["one", "two", "three\n", "four\nand more", "five", "six"])
        self["menu"].moveToIndex(1)
)");
  ASSERT_TRUE(e2::skin::loadSkin(box("/usr/share/enigma2/lists/skin.xml").string()));
  e2::Session session({1280, 720});
  py::object cls = py::module_::import("ListsTestScreen").attr("ListScreen");
  py::object dlg = obj(session.open(ref(cls), ref(py::tuple()), ref(py::dict())));
  // Refers into the object that `dlg` holds.
  const auto& screen = dlg.cast<e2::Screen&>();
  // Each row on its line: a line end that ends a text shows nothing, one within it a blank.
  EXPECT_EQ(e2::renderScreen(screen),
            "== ListsTestScreen.ListScreen [ListScreen] \"Lists\"\n"
            "   menu eListbox @10,10 300x100: 6 rows, selected 1\n"
            "        one\n      > two\n        three\n        four and more\n        five\n        six\n");
  py::object menu = dlg["menu"];
  // From row 1 to row 0. The next step wraps round to the last row, 5.
  menu.attr("up")();
  menu.attr("up")();  // the skin switched wrap-around on
  EXPECT_EQ(menu.attr("getCurrent")().cast<std::string>(), "six");
  menu.attr("pageUp")();  // four rows fit
  // One page up from row 5 is 5 - 4 = 1.
  EXPECT_EQ(menu.attr("getSelectionIndex")().cast<int>(), 1);
  // The drawn screen has to follow the moves made through the component.
  EXPECT_NE(e2::renderScreen(screen).find("> two\n"), std::string::npos);
  session.clear();
}

TEST_F(Lists, SkinCallsAPythonSubclassesPostWidgetCreate) {
  // Sets a row height of 25, which the Python class replaces with 40.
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
  // The method must be handed the very Python object that the `instance` attribute returns, not a
  // second wrapper around the same widget.
  EXPECT_TRUE(menu.attr("seen").is(menu.attr("instance")));
  const auto* box = dynamic_cast<const e2::eListbox*>(menu.cast<e2::MenuList&>().instance());
  ASSERT_NE(box, nullptr);
  // 40 shows that the overriding method ran, and that it ran after the skin had applied its own
  // 25.
  EXPECT_EQ(box->itemHeight(), 40);
  EXPECT_EQ(box->rows().size(), 2u) << "the base pushed the rows in";
  session.clear();
}

TEST_F(Lists, ScrollLabelPages) {
  // Before there is a widget, the whole text counts as one visible page.
  run(R"(
from Components.ScrollLabel import ScrollLabel
s = ScrollLabel("1\n2\n3")
assert s.getVisibleText() == "1\n2\n3" and s.getPageCount() == 1
import builtins
builtins._scroll = s
)");
  py::object s = py::module_::import("builtins").attr("_scroll");
  // `s` keeps the label alive from here on.
  py::module_::import("builtins").attr("__delattr__")("_scroll");
  auto& label = s.cast<e2::ScrollLabel&>();
  label.createInstance(window_);
  // 60 / 20 gives pages of three lines, so the seven lines below fill pages of 3, 3 and 1.
  label.instance()->resize({200, 60});  // three lines of the 20-pixel font
  label.instanceReady();
  auto shown = [&] { return static_cast<e2::eLabel*>(label.instance())->text(); };
  s.attr("setText")("1\n2\n3\n4\n5\n6\n7");
  EXPECT_EQ(shown(), "1\n2\n3");
  // On the first page already, so nothing changes.
  s.attr("pageUp")();
  EXPECT_EQ(shown(), "1\n2\n3");
  s.attr("pageDown")();
  EXPECT_EQ(shown(), "4\n5\n6");
  s.attr("pageDown")();
  // The call before this one reached the last page, and this one must stay on it.
  s.attr("pageDown")();
  EXPECT_EQ(shown(), "7");
  EXPECT_TRUE(s.attr("isAtLastPage")().cast<bool>());
  // The shown page stays and fills up with the new lines. Ten lines now make four pages, with "10"
  // alone on the last.
  s.attr("appendText")("\n8\n9\n10");
  EXPECT_EQ(shown(), "7\n8\n9");
  s.attr("lastPage")();
  EXPECT_EQ(shown(), "10");
  s.attr("homePage")();
  EXPECT_EQ(shown(), "1\n2\n3");
  // The full text comes back whichever page is shown.
  EXPECT_EQ(s.attr("getText")().cast<std::string>(), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
  label.destroyInstance();
}

TEST_F(Lists, ConfigListScreenChangesSavesAndCancels) {
  writeBoxFile("/usr/share/enigma2/lists/skin.xml", R"(<skin>
  <screen name="SetupScreen" position="0,0" size="400,300" title="Setup">
    <widget name="config" position="0,0" size="400,200" itemHeight="25"/>
  </screen>
</skin>)");
  // The middle entry has a label but no config element. Every change is recorded in `changes`,
  // which lives in the module so that C++ can count it.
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
  // The config element belongs to the module, not to a dialog, so its value can be checked after a
  // dialog has closed.
  py::object mode = mod.attr("config").attr("liststest").attr("mode");
  // Takes the instance from the dialog at each call, so it serves the second dialog too. The first
  // text of a row is the whole line, label and value together.
  auto rows = [](const py::object& dlg) {
    std::vector<std::string> out;
    auto* list = static_cast<e2::eListbox*>(dlg["config"].cast<e2::GUIComponent&>().instance());
    for (const auto& row : list->rows()) out.push_back(texts(row).at(0));
    return out;
  };

  py::object dlg = obj(session.open(ref(mod.attr("SetupScreen")), ref(py::tuple()), ref(py::dict())));
  // Entries with an element read "label: value", and the one without shows its label alone.
  EXPECT_EQ(rows(dlg), (std::vector<std::string>{"Mode: Alpha", "Section", "Flag: no"}));
  EXPECT_TRUE(dlg["config_actions"].attr("contexts").contains("SetupActions"));
  // Two steps right and one left go from a to b to c and back to b. All three count as changes,
  // the step back as well.
  dlg.attr("keyRight")();
  dlg.attr("keyRight")();
  dlg.attr("keyLeft")();
  EXPECT_EQ(mode.attr("value").cast<std::string>(), "b");
  EXPECT_EQ(rows(dlg)[0], "Mode: Beta");
  EXPECT_EQ(py::len(mod.attr("changes")), 3u);
  dlg.attr("keySave")();
  // Gives the close a chance to run before the test looks for a remaining dialog.
  advance(0);
  EXPECT_FALSE(session.currentDialog());
  // The file holds the choice's key "b" and not its description "Beta".
  EXPECT_NE(readFile(box("/etc/enigma2/settings")).find("config.liststest.mode=b\n"), std::string::npos);

  dlg = obj(session.open(ref(mod.attr("SetupScreen")), ref(py::tuple()), ref(py::dict())));
  // Row 2 is the flag, as the section line takes up row 1.
  dlg["config"].attr("moveToIndex")(2);
  dlg.attr("keyRight")();
  dlg["config"].attr("moveToIndex")(0);
  // Starts from the saved b, so one step right gives c, shown as Gamma.
  dlg.attr("keyRight")();
  EXPECT_EQ(rows(dlg), (std::vector<std::string>{"Mode: Gamma", "Section", "Flag: yes"}));
  EXPECT_TRUE(dlg["config"].attr("isChanged")().cast<bool>());
  dlg.attr("keyCancel")();
  advance(0);
  // Cancelling goes back to the value last saved, b, and not to the default a. The flag had not
  // been changed before the save, so it returns to False.
  EXPECT_EQ(mode.attr("value").cast<std::string>(), "b");
  EXPECT_FALSE(mod.attr("config").attr("liststest").attr("flag").attr("value").cast<bool>());
  EXPECT_FALSE(session.currentDialog());
  session.clear();
}

}  // namespace
