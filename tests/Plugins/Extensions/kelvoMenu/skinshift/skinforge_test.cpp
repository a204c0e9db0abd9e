// The skins of the extra-downloads panel and the online-TV grid, and the movement of their
// selection frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/skinshift/skinforge.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "pluginbox.hpp"

namespace {

namespace py = pybind11;
namespace sf = kelvo::skinforge;
using Attrs = std::map<std::string, std::string>;

// The builders choose between two fixed layouts by the desktop size. In this file SD means
// 1280x720, and expected values come in the order SD, HD.
const e2::eSize kSd{1280, 720};
const e2::eSize kHd{1920, 1080};

// "tag name position size" of every element of a screen, in skin order; a source widget is
// named by its source in brackets.
std::vector<std::string> outline(const pugi::xml_node& screen) {
  // The order of the result matters: the layout tests compare it as a whole, so an element that
  // moves, goes missing or is added makes them fail. An element without a name leaves its place
  // empty, which gives two blanks in a row, as in "eLabel  0,643 1280,60".
  std::vector<std::string> out;
  for (auto child : screen.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string name = child.attribute("source") ? "[" + std::string(child.attribute("source").value()) + "]"
                                                 : std::string(child.attribute("name").value());
    out.push_back(std::string(child.name()) + " " + name + " " + child.attribute("position").value() + " " +
                  child.attribute("size").value());
  }
  return out;
}

// A map forgets the order of the attributes, so these comparisons look only at names and values;
// CellText checks the order. Indexing the result with an absent name gives "", which then fails
// against the expected text.
Attrs attrs(const pugi::xml_node& node) {
  Attrs out;
  for (auto a : node.attributes()) out[a.name()] = a.value();
  return out;
}

// The element of a tag named name (the first one).
pugi::xml_node find(const pugi::xml_node& screen, const char* tag, const std::string& name) {
  // When nothing matches, pugixml returns a null node, and attrs() of that is an empty map, so a
  // missing element shows up as a failed comparison and not as a crash.
  return screen.find_child_by_attribute(tag, "name", name.c_str());
}

std::string pt(long long x, long long y) { return std::to_string(x) + "," + std::to_string(y); }


// Gives each test a session and an SD desktop to start from. The desktop size is shared state that
// the builders and the frame movers read when they are called, so a test sets it before each call
// and TearDown puts it back for the next test.
class SkinforgeTest : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    e2::skin::setDesktopSize(kSd);
  }
  void TearDown() override {
    e2::skin::setDesktopSize(kSd);
    SessionTest::TearDown();
  }

  // The module as other plug-ins import it; the main plug-in module comes with it.
  py::module_ load() {
    return py::module_::import("Plugins.Extensions.kelvoMenu.skinshift.skinforge");
  }

  // Runs Python code with the module as sf and the recording fakes of a frame and a list.
  py::dict scope() {
    // This dictionary serves as the globals of the Python code, so the helpers see sf and one
    // another, and names defined by a later exec stay available to eval. step makes a new frame
    // and list for each call and returns the new position, the list's calls and the frame's moves.
    py::dict s;
    s["sf"] = load();
    py::exec(R"(
class Instance:
    def __init__(self): self.moves = []
    def move(self, p): self.moves.append((p.x(), p.y()))
class Frame:
    def __init__(self): self.instance = Instance()
class Lista:
    def __init__(self): self.calls = []
    def moveToIndex(self, i): self.calls.append(i)
def step(n, posicio, posiy, direccio):
    f, l = Frame(), Lista()
    r = sf.movesel2(list(range(n)), posicio, posiy, f, l, direccio)
    return r, l.calls, f.instance.moves
def fails(fn):
    try:
        fn()
    except Exception as e:
        return type(e).__name__
    return 'ok'
def movesel(posicio, pag):
    f = Frame()
    assert sf.movesel(posicio, pag, f) is None
    return f.instance.moves
)",
             s);
    return s;
  }
  // Returns the repr of the result, so expected values are written as Python prints them: a string
  // carries its own quotes, as in "'TypeError'", and a tuple its brackets.
  std::string eval(const std::string& expr, py::dict& s) { return py::repr(py::eval(expr, s)).cast<std::string>(); }
};

// The expected outline is the fixed part followed by eight cells, built for both desktops and both
// cell kinds and compared in skin order. That makes 22 + 8 * 2 = 38 elements for text cells and 22
// + 8 * 5 = 62 for picture cells.
TEST_F(SkinforgeTest, PanelLayoutOnBothDesktops) {
  struct Fixed {
    const char* head;  // tag and name
    const char *sdPos, *sdSize, *hdPos, *hdSize;
  };
  // The HD figures are numbers of their own and cannot be computed from the SD ones: key_green at
  // 403 would give 604 at a factor of 1.5, but stands at 615. A change to one layout therefore
  // needs its own entry in the other column.
  const std::vector<Fixed> fixed{
      {"ePixmap ", "0,300", "1280,420", "0,450", "1920,630"},
      {"widget filelist", "56,650", "0,450", "84,975", "0,645"},
      {"widget Info", "54,520", "1168,30", "82,782", "1752,45"},
      {"widget marc", "56,300", "140,210", "84,450", "281,420"},
      {"widget sinopsis", "54,550", "1146,99", "82,830", "1720,140"},
      {"widget Poster", "0,0", "1280,720", "0,0", "1920,1080"},
      {"widget img_info", "723,655", "35,25", "1084,990", "45,30"},
      {"widget key_info", "760,655", "150,30", "1131,982", "225,45"},
      {"widget img_red", "54,660", "20,20", "70,990", "45,30"},
      {"widget img_green", "379,660", "20,20", "568,990", "45,30"},
      {"widget img_yellow", "54,660", "20,20", "70,990", "45,30"},
      {"widget img_blue", "561,660", "20,20", "841,990", "45,30"},
      {"widget img_0", "914,660", "35,25", "1371,990", "45,30"},
      {"widget img_pause", "1087,660", "35,25", "1630,990", "45,30"},
      {"widget key_red", "78,655", "150,30", "117,982", "225,45"},
      {"widget key_green", "403,655", "150,30", "615,982", "225,45"},
      {"widget key_yellow", "78,655", "350,30", "117,982", "525,45"},
      {"widget key_blue", "585,655", "150,30", "888,982", "225,45"},
      {"widget key_0", "950,655", "200,24", "1418,982", "300,45"},
      {"widget key_pause", "1124,655", "200,24", "1677,982", "300,45"},
      {"ePixmap img_ch", "210,660", "35,25", "315,990", "60,30"},
      {"widget opciones", "246,655", "150,30", "377,982", "225,45"},
  };
  // The cells are 142 pixels apart from 56 on SD and 213 apart from 84 on HD. The frame mover uses
  // the same steps, so the two have to change together.
  const std::vector<long long> sdX{56, 198, 340, 482, 624, 766, 908, 1050};
  const std::vector<long long> hdX{84, 297, 510, 723, 936, 1149, 1362, 1575};
  for (bool hd : {false, true}) {
    e2::skin::setDesktopSize(hd ? kHd : kSd);
    std::vector<std::string> head;
    for (const auto& f : fixed) {
      head.push_back(std::string(f.head) + " " + (hd ? f.hdPos : f.sdPos) + " " + (hd ? f.hdSize : f.sdSize));
    }
    for (const char* kind : {"lab", "pix"}) {
      std::vector<std::string> want = head;
      for (int k = 0; k < 8; ++k) {
        const long long x = (hd ? hdX : sdX)[k];
        const std::string n = std::to_string(k);
        if (std::string(kind) == "lab") {
          // Text cells stand lower than the frame on SD only.
          const std::string at = hd ? pt(x, 450) + " 281,420" : pt(x, 320) + " 187,280";
          want.push_back("widget quad" + n + " " + at);
          // The widget and its label share name and rectangle; only the tag tells them apart,
          // which is why find() takes a tag as well as a name.
          want.push_back("eLabel quad" + n + " " + at);
        } else {
          const std::string poster = hd ? pt(x, 450) + " 210,314" : pt(x, 300) + " 140,209";
          want.push_back("widget quadp" + n + " " + poster);
          // The caption is moved 5 pixels to the right of its poster on HD only; on SD both start
          // at the same x.
          want.push_back("widget nom" + n + " " + (hd ? pt(x + 5, 655) + " 200,105" : pt(x, 437) + " 133,70"));
          want.push_back("eLabel quad" + n + " " + poster);
          want.push_back("widget prog" + n + " " + (hd ? pt(x, 764) + " 210,21" : pt(x, 509) + " 140,14"));
          // On HD this background is one pixel lower in height than the bar above it, 20 against
          // 21. On SD they are equal.
          want.push_back("widget fondopr" + n + " " + (hd ? pt(x, 764) + " 210,20" : pt(x, 509) + " 140,14"));
        }
      }
      const std::string text = sf::panelSkin("PanelExtra", kind);
      const auto screen = e2::skin::parseScreen(text);
      // The message shows the desktop and the kind, since the same check runs four times.
      EXPECT_EQ(outline(screen.element), want) << hd << kind;
      EXPECT_EQ(attrs(screen.element),
                (Attrs{{"name", "PanelExtra"},
                       {"position", "0,0"},
                       {"size", hd ? "1920,1080" : "1280,720"},
                       {"backgroundColor", "un808888"},
                       {"title", "Extra downloads panel"}}));
      EXPECT_TRUE(text.starts_with("\n\t<screen ")) << text.substr(0, 20);
      // Both endings are valid because the cell kinds differ in their last character: the picture
      // cells of the panel end with a line break, the text cells do not.
      EXPECT_TRUE(text.ends_with(" />\n</screen>") || text.ends_with(" /></screen>")) << text.substr(text.size() - 20);
      // The host reads every element of it.
      EXPECT_EQ(e2::skin::readScreen(screen.element, hd ? kHd : kSd).widgets.size(), want.size());
    }
  }
}

// Checks the remaining attributes of selected elements, where the layout test only sees position
// and size. Whole maps are compared for most element kinds, so an extra attribute is noticed too.
TEST_F(SkinforgeTest, PanelStyles) {
  const std::string images = std::string(sf::kPanelImages);
  for (bool hd : {false, true}) {
    e2::skin::setDesktopSize(hd ? kHd : kSd);
    // A pugixml node does not own its document, so the parsed screen is held in a variable for as
    // long as its element is used.
    const auto screenDoc = e2::skin::parseScreen(sf::panelSkin("P", "pix"));
    const auto screen = screenDoc.element;
    // HD changes the face and not the number: both desktops use 18.
    const std::string font18 = hd ? "RegularHD;18" : "Regular;18";
    const Attrs label{{"font", font18}, {"foregroundColor", "white"}, {"valign", "center"}, {"halign", "left"},
                      {"transparent", "1"}};
    // Takes the base by value and lets the second map win, so the shared label style stays
    // unchanged for the next comparison.
    auto with = [](Attrs base, const Attrs& more) {
      for (const auto& [k, v] : more) base[k] = v;
      return base;
    };
    EXPECT_EQ(attrs(find(screen, "widget", "key_yellow")),
              with(label, {{"name", "key_yellow"}, {"position", hd ? "117,982" : "78,655"},
                           {"size", hd ? "525,45" : "350,30"}, {"zPosition", "3"}}));
    EXPECT_EQ(attrs(find(screen, "widget", "key_pause")),
              with(label, {{"name", "key_pause"}, {"position", hd ? "1677,982" : "1124,655"},
                           {"size", hd ? "300,45" : "200,24"}, {"zPosition", "4"}, {"noWrap", "1"}}));
    // The frame lies on layer 6, above the layers 3 to 5 that a cell uses, so that it stays
    // visible over posters and progress bars. The picture differs by desktop: marc.png belongs to
    // HD here and marcsd.png to SD.
    EXPECT_EQ(attrs(find(screen, "widget", "marc")),
              (Attrs{{"name", "marc"}, {"position", hd ? "84,450" : "56,300"}, {"size", hd ? "281,420" : "140,210"},
                     {"pixmap", images + (hd ? "marc.png" : "marcsd.png")}, {"zPosition", "6"},
                     {"transparent", "1"}, {"alphatest", "blend"}}));
    // This font is written with a blank after the semicolon, unlike the labels above. The
    // comparison is by text, so the blank counts.
    EXPECT_EQ(attrs(find(screen, "widget", "sinopsis"))["font"], hd ? "RegularHD; 18" : "Regular; 18");
    EXPECT_EQ(attrs(find(screen, "widget", "Info"))["foregroundColor"], "#0014e6df");
    EXPECT_EQ(attrs(find(screen, "ePixmap", "img_ch"))["pixmap"], images + (hd ? "key_ch.png" : "chmas.png"));
    EXPECT_EQ(attrs(find(screen, "widget", "img_yellow"))["zPosition"], "3");
    EXPECT_EQ(attrs(find(screen, "ePixmap", ""))["pixmap"], images + "fondoK.png");
    // A picture cell.
    EXPECT_EQ(attrs(find(screen, "widget", "nom6")),
              (Attrs{{"name", "nom6"}, {"position", hd ? "1367,655" : "908,437"}, {"size", hd ? "200,105" : "133,70"},
                     {"font", font18}, {"valign", "center"}, {"halign", "center"}, {"zPosition", "4"},
                     {"transparent", "1"}, {"foregroundColor", "white"}}));
    // The bar is on layer 5 and its background fondopr on layer 4 at the same place; with equal
    // layers the background could cover the bar.
    EXPECT_EQ(attrs(find(screen, "widget", "prog6")),
              (Attrs{{"name", "prog6"}, {"position", hd ? "1362,764" : "908,509"}, {"size", hd ? "210,21" : "140,14"},
                     {"zPosition", "5"}, {"transparent", "0"}, {"backgroundColors", "#f5a133,#51d737"}}));
    EXPECT_EQ(attrs(find(screen, "widget", "fondopr6"))["backgroundColor"], "black");
    EXPECT_EQ(attrs(find(screen, "eLabel", "quad6")),
              (Attrs{{"name", "quad6"}, {"position", hd ? "1362,450" : "908,300"}, {"size", hd ? "210,314" : "140,209"},
                     {"zPosition", "3"}, {"valign", "center"}, {"halign", "center"}, {"transparent", "0"},
                     {"backgroundColor", "#00000000"}}));
    // A text cell.
    const auto textDoc = e2::skin::parseScreen(sf::panelSkin("P", "lab"));
    const auto text = textDoc.element;
    // In a text cell the widget is transparent and lies on layer 4, over the label of the same
    // colour on layer 3 that paints the area.
    EXPECT_EQ(attrs(find(text, "widget", "quad0")),
              (Attrs{{"name", "quad0"}, {"position", hd ? "84,450" : "56,320"}, {"size", hd ? "281,420" : "187,280"},
                     {"font", hd ? "RegularHD; 20" : "Regular; 20"}, {"zPosition", "4"}, {"valign", "center"},
                     {"halign", "center"}, {"transparent", "1"}, {"foregroundColor", "white"},
                     {"backgroundColor", "#00294a6b"}}));
    EXPECT_EQ(attrs(find(text, "eLabel", "quad0"))["backgroundColor"], "#00294a6b");
  }
}

// The grid has a fixed part of four elements on SD and five on HD, followed by twelve cells of two
// elements each, whatever the cell kind.
TEST_F(SkinforgeTest, GridLayoutOnBothDesktops) {
  // Four columns and three rows. The steps are 306 by 196 pixels on SD and 459 by 294 on HD,
  // exactly 1.5 times as much, and the frame mover relies on the same figures.
  const std::vector<long long> sdX{56, 362, 668, 974}, sdY{90, 286, 482};
  const std::vector<long long> hdX{84, 543, 1002, 1461}, hdY{135, 429, 723};
  for (bool hd : {false, true}) {
    e2::skin::setDesktopSize(hd ? kHd : kSd);
    std::vector<std::string> head{hd ? "widget [Title] 565,39 810,69" : "widget [Title] 370,19 540,46"};
    // It has to be added at this point because the outline is compared in order and the element
    // stands between the title and the bar.
    if (hd) head.push_back("widget menu 56,650 0,450");  // only on HD, and zero pixels wide
    head.push_back(hd ? "eLabel  0,964 1920,90" : "eLabel  0,643 1280,60");
    head.push_back(hd ? "widget Info 84,975 1752,75" : "widget Info 56,650 1168,50");
    head.push_back(hd ? "widget marc 84,135 375,210" : "widget marc 56,90 250,140");
    for (const char* kind : {"lab", "pix"}) {
      std::vector<std::string> want = head;
      for (int k = 0; k < 12; ++k) {
        const std::string n = std::to_string(k);
        // Cells run row by row: cell 6 has column 6 % 4 = 2 and row 6 / 4 = 1, which is 668,286 on
        // SD and 1002,429 on HD.
        const std::string at = pt((hd ? hdX : sdX)[k % 4], (hd ? hdY : sdY)[k / 4]) + (hd ? " 375,210" : " 250,140");
        // A picture cell is named quadp and a text cell quad, but the label behind either is
        // called quad.
        want.push_back((std::string(kind) == "lab" ? "widget quad" : "widget quadp") + n + " " + at);
        want.push_back("eLabel quad" + n + " " + at);
      }
      const auto screenDoc = e2::skin::parseScreen(sf::gridSkin("OnlineGrid", kind));
    const auto screen = screenDoc.element;
      EXPECT_EQ(outline(screen), want) << hd << kind;
      EXPECT_EQ(attrs(screen)["title"], "Online TV");
      EXPECT_EQ(attrs(screen)["size"], hd ? "1920,1080" : "1280,720");
    }
    const auto screenDoc = e2::skin::parseScreen(sf::gridSkin("OnlineGrid", "pix"));
    const auto screen = screenDoc.element;
    // The title keeps font height 35 on both desktops. Its foreground colour is set on HD only, so
    // the SD map has one entry less.
    EXPECT_EQ(attrs(screen.find_child_by_attribute("widget", "source", "Title")),
              hd ? (Attrs{{"source", "Title"}, {"render", "Label"}, {"position", "565,39"}, {"size", "810,69"},
                          {"font", "Regular2; 35"}, {"transparent", "1"}, {"halign", "center"}, {"valign", "top"},
                          {"zPosition", "0"}, {"backgroundColor", "un808888"}, {"foregroundColor", "black"}})
                 : (Attrs{{"source", "Title"}, {"render", "Label"}, {"position", "370,19"}, {"size", "540,46"},
                          {"font", "Regular2; 35"}, {"transparent", "1"}, {"halign", "center"}, {"valign", "top"},
                          {"zPosition", "0"}, {"backgroundColor", "un808888"}}));
    EXPECT_EQ(attrs(find(screen, "eLabel", ""))["backgroundColor"], hd ? "black" : "#35001123");
    // The naming is the reverse of the panel's: here marc.png is the SD picture and HD has
    // marcHD.png.
    EXPECT_EQ(attrs(find(screen, "widget", "marc"))["pixmap"],
              std::string(sf::kGridImages) + (hd ? "marcHD.png" : "marc.png"));
    // The posters of the grid are on layer 5, not on 4 as in the panel. The last cell also proves
    // the far corner: column 3, row 2.
    EXPECT_EQ(attrs(find(screen, "widget", "quadp11")),
              (Attrs{{"name", "quadp11"}, {"position", hd ? "1461,723" : "974,482"},
                     {"size", hd ? "375,210" : "250,140"}, {"zPosition", "5"}, {"alphatest", "blend"}}));
    EXPECT_EQ(attrs(find(screen, "eLabel", "quad11"))["backgroundColor"], "#00000000");
  }
}

// The text of a cell as the builders write it: its elements and attributes in order, and the
// breaks between them. (The first cell: the skin text after the fixed part, up to the next cell.)
TEST_F(SkinforgeTest, CellText) {
  // One row for each combination of builder and cell kind, with the desktop varied between them.
  struct Case {
    bool grid, hd;
    const char* kind;
    const char* next;  // how the second cell begins
    const char* text;
  };
  // The text is compared byte for byte, including tabs and breaks. The panel's picture cell has
  // one extra blank before its eLabel and a line break at its end; both belong to the expected
  // output.
  const Case cases[] = {
      {false, true, "lab", R"(<widget name="quad1")",
       R"(<widget name="quad0" position="84,450" size="281,420" font="RegularHD; 20" zPosition="4" valign="center" )"
       R"(halign="center" transparent="1" foregroundColor="white" backgroundColor="#00294a6b" />)"
       "\n\t\t"
       R"(<eLabel name="quad0" position="84,450" size="281,420" zPosition="3" valign="center" halign="center" )"
       R"(transparent="0" backgroundColor="#00294a6b" />)"},
      {false, false, "pix", R"(<widget name="quadp1")",
       R"(<widget name="quadp0" position="56,300" size="140,209" zPosition="4" alphatest="blend" />)"
       "\n\t\t"
       R"(<widget name="nom0" position="56,437" size="133,70" font="Regular;18" valign="center" halign="center" )"
       R"(zPosition="4" transparent="1" foregroundColor="white" />)"
       "\n\t\t "
       R"(<eLabel name="quad0" position="56,300" size="140,209" zPosition="3" valign="center" halign="center" )"
       R"(transparent="0" backgroundColor="#00000000" />)"
       "\n\t\t"
       R"(<widget name="prog0" position="56,509" size="140,14" zPosition="5" transparent="0" )"
       R"(backgroundColors="#f5a133,#51d737" />)"
       "\n\t\t"
       R"(<widget name="fondopr0" position="56,509" size="140,14" zPosition="4" transparent="0" )"
       R"(backgroundColor="black" />)"
       "\n"},
      {true, false, "lab", R"(<widget name="quad1")",
       R"(<widget name="quad0" position="56,90" size="250,140" font="Regular; 20" zPosition="4" valign="center" )"
       R"(halign="center" transparent="1" foregroundColor="white" backgroundColor="#00294a6b" />)"
       "\n\t\t"
       R"(<eLabel name="quad0" position="56,90" size="250,140" zPosition="3" valign="center" halign="center" )"
       R"(transparent="0" backgroundColor="#00294a6b" />)"},
      {true, true, "pix", R"(<widget name="quadp1")",
       R"(<widget name="quadp0" position="84,135" size="375,210" zPosition="5" alphatest="blend" />)"
       "\n\t\t"
       R"(<eLabel name="quad0" position="84,135" size="375,210" zPosition="3" valign="center" halign="center" )"
       R"(transparent="0" backgroundColor="#00000000" />)"},
  };
  for (const auto& c : cases) {
    e2::skin::setDesktopSize(c.hd ? kHd : kSd);
    const auto build = [&](const char* kind) { return c.grid ? sf::gridSkin("S", kind) : sf::panelSkin("S", kind); };
    // A kind that is neither "lab" nor "pix" yields the skin without cells, which is used here to
    // find where the first cell begins.
    const std::string fixed = build("none");
    const std::string skin = build(c.kind);
    // Without this check the offset below would be meaningless: the fixed part must be the same
    // for every kind, up to the closing tag.
    ASSERT_TRUE(skin.starts_with(fixed.substr(0, fixed.size() - std::string("</screen>").size())));
    const std::size_t start = fixed.size() - std::string("</screen>").size();
    // Cuts from the end of the fixed part to the start of the second cell. If that start is not
    // found, the cut runs to the end of the skin and the comparison fails.
    EXPECT_EQ(skin.substr(start, skin.find(c.next) - start), c.text) << c.grid << c.hd << c.kind;
  }
}

// The kind is matched exactly, with regard to case and blanks, and an unknown one is not an error.
TEST_F(SkinforgeTest, UnknownCellKindGivesTheFixedPartOnly) {
  for (const char* kind : {"LAB", "Pix", "", "pix "}) {
    const std::string panel = sf::panelSkin("P", kind);
    EXPECT_TRUE(panel.ends_with("\n\t\t</screen>")) << kind;
    EXPECT_EQ(outline(e2::skin::parseScreen(panel).element).size(), 22u) << kind;
    // Four elements, because the desktop is SD here; on HD the menu widget would make it five.
    EXPECT_EQ(outline(e2::skin::parseScreen(sf::gridSkin("G", kind)).element).size(), 4u) << kind;
  }
}

TEST_F(SkinforgeTest, NameAndTitleAreEscaped) {
  // What is given is what the parsed skin says, and nothing more: no attribute or element
  // comes from the name.
  for (std::string name : {"a\"b", "<x>&amp;y", "it's", "tab\there\nline\r", "x\" flags=\"wfNoBorder",
                           "Películas ñ \xF0\x9F\x8E\xAC", "]]></screen><screen name=\"z"}) {
    const auto screenDoc = e2::skin::parseScreen(sf::panelSkin(name, "pix"));
    const auto screen = screenDoc.element;
    // Tabs and line breaks need care: an XML reader turns raw ones inside an attribute into
    // blanks. They come back unchanged only if they were written as character references.
    EXPECT_EQ(screen.attribute("name").value(), name);
    // Five attributes is the count for a plain name. The name that contains flags="wfNoBorder"
    // would raise it to six if its quote were not escaped.
    EXPECT_EQ(attrs(screen).size(), 5u) << name;
    // The name that closes the screen itself would cut this count short, since the elements after
    // it would no longer belong to the first screen.
    EXPECT_EQ(outline(screen).size(), 22u + 8 * 5) << name;
    EXPECT_EQ(e2::skin::parseScreen(sf::gridSkin(name, "lab")).name(), name);
  }
  // The title as well, translated.
  kelvo::test::TempDir locale;
  // A small message catalogue is written in the directory layout gettext expects, with quotes, an
  // ampersand and angle brackets in the translations. Escaping must therefore come after
  // translation, not before.
  kelvo::test::writeFile(locale.path(), "es/LC_MESSAGES/enigma2.mo",
                         kelvo::test::moCatalogue({{"Online TV", "TV \"en línea\" & <más>"},
                                 {"Extra downloads panel", "Panel 'extra'"}}));
  e2::i18n::bindTextDomain(e2::i18n::kHostDomain, locale.path());
  e2::i18n::setLanguage("es");
  EXPECT_EQ(attrs(e2::skin::parseScreen(sf::gridSkin("G", "pix")).element)["title"], "TV \"en línea\" & <más>");
  EXPECT_EQ(attrs(e2::skin::parseScreen(sf::panelSkin("P", "pix")).element)["title"], "Panel 'extra'");
  // Language and text domain are shared by the process, and the domain points into a temporary
  // directory, so both are restored before the test goes on.
  e2::i18n::setLanguage("en_GB");
  e2::i18n::bindHostDomain();
  // A character XML cannot carry at all is refused rather than written into a broken skin.
  for (std::string bad :
       {std::string("a\x01"), std::string("b\0c", 3), std::string("\xff"), std::string("\xEF\xBF\xBE")}) {
    // The samples are a control character, a NUL, a byte that is not UTF-8 and the code point
    // U+FFFE. The NUL string is built with an explicit length of 3, since otherwise it would end
    // after "b" and be a valid name.
    EXPECT_THROW(sf::panelSkin(bad, "lab"), std::invalid_argument) << bad;
    EXPECT_THROW(sf::gridSkin(bad, "lab"), std::invalid_argument) << bad;
  }
}

// Checks what Python callers can see: argument names, accepted types, exception types and what is
// printed. The desktop stays SD throughout.
TEST_F(SkinforgeTest, PythonModule) {
  auto s = scope();
  // The HD helpers are the main plug-in module's own.
  EXPECT_EQ(eval("[getattr(sf, n) is getattr(__import__('Plugins.Extensions.kelvoMenu.plugin', fromlist=['x']), n)"
                 " for n in ('esHD', 'fhd', 'fontHD')]",
                 s),
            "[True, True, True]");
  // Python's own XML reader sees the name as given; the list is accepted and not used.
  py::exec(R"(
import io, sys
import xml.etree.ElementTree as ET
nom = 'Panel "x" <&> \'y\'\n'
out, sys.stdout = sys.stdout, io.StringIO()
try:
    panel = sf.skinforge(nom, None, 'pix')
    printedPanel = sys.stdout.getvalue()
    grid = sf.skinonline(nom=nom, llista=[1, 2, 3], pixlab='lab')
    printedGrid = sys.stdout.getvalue()
finally:
    sys.stdout = out
)",
           s);
  EXPECT_EQ(eval("ET.fromstring(panel).get('name') == nom and ET.fromstring(grid).get('name') == nom", s), "True");
  // 62 is 22 fixed elements and 8 cells of 5; 28 is 4 fixed elements and 12 cells of 2.
  EXPECT_EQ(eval("len(ET.fromstring(panel)), len(ET.fromstring(grid))", s), "(62, 28)");
  // Only the grid's text is written to the standard output.
  EXPECT_EQ(eval("printedPanel", s), "''");
  // The extra line break is the one print adds. Output is caught in a StringIO, and the finally
  // block puts the real stream back even if a builder throws.
  EXPECT_EQ(eval("printedGrid == grid + '\\n'", s), "True");
  // Any cell kind that is not exactly "lab" or "pix", of any type, gives no cells.
  EXPECT_EQ(eval("[len(ET.fromstring(sf.skinforge('P', [], k))) for k in (None, 3, b'pix', 'Pix')]", s),
            "[22, 22, 22, 22]");
  // A subclass of str with the value 'pix' counts as "pix": the value decides, not the exact type.
  EXPECT_EQ(eval("len(ET.fromstring(sf.skinforge('P', [], type('Kind', (str,), {})('pix'))))", s), "62");
  // A name XML cannot carry is refused before any text is built.
  EXPECT_EQ(eval("fails(lambda: sf.skinonline('a\\x01', [], 'lab'))", s), "'ValueError'");
  // Wrong calls are refused with Python's argument error.
  for (const char* call :
       {"sf.skinforge('P', [])", "sf.skinforge('P', [], 'lab', 1)", "sf.skinonline('P', [], kind='lab')",
        "sf.skinforge(None, [], 'lab')", "sf.movesel(1, 1)", "sf.movesel(posicio=1, pag=1, x=Frame(), y=0)",
        "sf.movesel2([], 1, 0, Frame(), Lista())", "sf.movesel2(None, 1, 0, Frame(), Lista(), 'r')"}) {
    // The calls cover a missing and a surplus argument, wrong keywords and None in the wrong
    // place. None is accepted as the list of skinforge, which ignores it, but not by movesel2,
    // which needs the number of items.
    EXPECT_EQ(eval("fails(lambda: " + std::string(call) + ")", s), "'TypeError'") << call;
  }

}

// posicio counts from 1 over all pages and pag from 1 with eight cells each. On SD x is 56 + 142 *
// (posicio - 1 - 8 * (pag - 1)): position 15 on page 2 is cell 6, so 908. Position 3 on page 2
// gives cell -6 and x = -796. The y value never changes with the position.
TEST_F(SkinforgeTest, FrameOnThePanelRow) {
  auto s = scope();
  struct Case {
    const char* call;
    const char *sd, *hd;
  };
  for (const auto& c : std::vector<Case>{
           {"movesel(7, 1)", "[(908, 300)]", "[(1362, 450)]"},
           {"movesel(15, 2)", "[(908, 300)]", "[(1362, 450)]"},
           {"movesel(12, 2)", "[(482, 300)]", "[(723, 450)]"},
           {"movesel(1, 1)", "[(56, 300)]", "[(84, 450)]"},
           {"movesel(3, 2)", "[(-796, 300)]", "[(-1194, 450)]"},  // not on that page: not clamped
       }) {
    // The size is switched between two calls to the same loaded module, which works only because
    // the mover reads it anew each time.
    e2::skin::setDesktopSize(kSd);
    EXPECT_EQ(eval(c.call, s), c.sd) << c.call;
    e2::skin::setDesktopSize(kHd);
    EXPECT_EQ(eval(c.call, s), c.hd) << c.call;
  }
}

// posicio counts from 1 and posiy, the row, from 0. Left and right move by one, up and down by
// four. Past the last item the position becomes 1, before the first it becomes the last item. With
// 10 items, 7 + 4 = 11 wraps to 1, and 2 - 4 = -2 goes to 10.
TEST_F(SkinforgeTest, FrameOnTheGrid) {
  auto s = scope();
  struct Case {
    const char* call;   // step(items, posicio, posiy, direccio)
    const char* moved;  // ((posicio, posiy), moveToIndex calls
    const char *sd, *hd;
  };
  // The list is told to move only when the position wraps, and then with an index from 0: position
  // 12 becomes index 11. With 20 items a step down from 12 reaches 16 in row 3, so y is 90 + 3 *
  // 196 = 678, below the three visible rows.
  for (const auto& c : std::vector<Case>{
           {"step(12, 7, 1, 'r')", "((8, 1), []", "(974, 286)", "(1461, 429)"},
           {"step(12, 4, 0, 'r')", "((5, 1), []", "(56, 286)", "(84, 429)"},
           {"step(12, 3, 0, 'r')", "((4, 0), []", "(974, 90)", "(1461, 135)"},
           {"step(12, 12, 2, 'r')", "((1, 0), [0]", "(56, 90)", "(84, 135)"},
           {"step(12, 5, 1, 'l')", "((4, 0), []", "(974, 90)", "(1461, 135)"},
           {"step(12, 1, 0, 'l')", "((12, 2), [11]", "(974, 482)", "(1461, 723)"},
           {"step(12, 3, 0, 'u')", "((12, 2), [11]", "(974, 482)", "(1461, 723)"},
           {"step(12, 7, 1, 'd')", "((11, 2), []", "(668, 482)", "(1002, 723)"},
           {"step(12, 10, 2, 'd')", "((1, 0), [0]", "(56, 90)", "(84, 135)"},
           {"step(10, 7, 1, 'd')", "((1, 0), [0]", "(56, 90)", "(84, 135)"},
           {"step(10, 2, 0, 'u')", "((10, 2), [9]", "(362, 482)", "(543, 723)"},
           {"step(12, 7, 1, 'D')", "((6, 1), []", "(362, 286)", "(543, 429)"},  // any other code moves left
           {"step(12, 7, 1, None)", "((6, 1), []", "(362, 286)", "(543, 429)"},
           {"step(20, 12, 2, 'd')", "((16, 3), []", "(974, 678)", "(1461, 1017)"},  // no pages: a fourth row
           // An empty list keeps the position: nothing to select, no list index -1.
           {"step(0, 1, 0, 'l')", "((1, 0), []", "(56, 90)", "(84, 135)"},
           {"step(0, 5, 1, 'r')", "((5, 1), []", "(56, 286)", "(84, 429)"},
       }) {
    e2::skin::setDesktopSize(kSd);
    // The expected string in the table is left open after the list calls; the frame's single move
    // and the closing brackets are added here, since only they differ between the desktops.
    EXPECT_EQ(eval(c.call, s), std::string(c.moved) + ", [" + c.sd + "])") << c.call;
    e2::skin::setDesktopSize(kHd);
    EXPECT_EQ(eval(c.call, s), std::string(c.moved) + ", [" + c.hd + "])") << c.call;
  }
  // Shows the argument names plug-ins may use, and that the return value is only the new position
  // and row. Position 3 of two items wraps to 1.
  EXPECT_EQ(eval("sf.movesel2(llista=[1, 2], posicio=2, posiy=0, x=Frame(), m=Lista(), direccio='r')", s), "(1, 0)");
}

// Errors from the caller's own objects are passed on unchanged, and the order list first, frame
// second decides what has already happened by then.
TEST_F(SkinforgeTest, MoverFailuresReachTheCaller) {
  auto s = scope();
  py::exec(R"(
class NoList: pass
l, f = Lista(), Frame()
)",
           s);
  // A plain object has no instance attribute, and that AttributeError reaches the caller as it is.
  EXPECT_EQ(eval("fails(lambda: sf.movesel(1, 1, object()))", s), "'AttributeError'");
  // The list has moved already when the frame cannot be.
  EXPECT_EQ(eval("fails(lambda: sf.movesel2([1, 2, 3], 3, 0, object(), l, 'r')), l.calls", s),
            "('AttributeError', [0])");
  // The other way round: when the list fails, the frame has not been touched, so its moves are
  // still empty.
  EXPECT_EQ(eval("fails(lambda: sf.movesel2([1, 2, 3], 3, 0, f, NoList(), 'r')), f.instance.moves", s),
            "('AttributeError', [])");
  // Going from 2 to 3 does not wrap, so a list without moveToIndex does no harm. This is the first
  // move the shared frame records.
  EXPECT_EQ(eval("fails(lambda: sf.movesel2([1, 2, 3], 2, 0, f, NoList(), 'r')), f.instance.moves", s),
            "('ok', [(668, 90)])");  // the list is touched only when the position wraps
  // Positions far outside the screen are refused instead of wrapping around in the arithmetic.
  EXPECT_EQ(eval("fails(lambda: sf.movesel(2**62, 1, f))", s), "'OverflowError'");
  // The new position 1 is in range here; it is the row handed in by the caller that makes y too
  // large. The mover works with the row it is given, so callers must pass back the pair they
  // received last.
  EXPECT_EQ(eval("fails(lambda: sf.movesel2([1], 2, 2**62, f, l, 'l'))", s), "'OverflowError'");
  // 2**70 does not fit into 64 bits, so the conversion of the argument already fails and the error
  // is a TypeError, not an OverflowError.
  EXPECT_EQ(eval("fails(lambda: sf.movesel(2**70, 1, f))", s), "'TypeError'");
  // Adding one to the largest value would be signed overflow, which is undefined in C++. The check
  // has to come before the arithmetic, not after it.
  EXPECT_THROW(sf::gridStep(3, std::numeric_limits<std::int64_t>::max(), 0, "r"), std::overflow_error);
  // The smallest page number is the same case downwards: subtracting one from it cannot be
  // represented.
  EXPECT_THROW(sf::panelFramePoint(1, std::numeric_limits<std::int64_t>::min()), std::overflow_error);
}

// A screen of another plug-in as it uses the module: its skin built here, its own frame and
// list components moved here.
TEST_F(SkinforgeTest, ScreenBuiltFromTheGridSkin) {
  load();
  run(R"(
import io, sys
from Plugins.Extensions.kelvoMenu.skinshift import skinforge as sf
from Screens.Screen import Screen
from Components.Label import Label
from Components.MenuList import MenuList
from Components.Pixmap import Pixmap
from Components.Sources.StaticText import StaticText
class OnlineGrid(Screen):
    def __init__(self, session):
        out, sys.stdout = sys.stdout, io.StringIO()
        try:
            self.skin = sf.skinonline('OnlineGrid', [], 'lab')
        finally:
            sys.stdout = out
        Screen.__init__(self, session)
        self.items = ['channel %d' % i for i in range(12)]
        self['menu'] = MenuList(self.items)
        self['marc'] = Pixmap()
        self['Info'] = Label('')
        self['Title'] = StaticText('Online TV')
        for k in range(12):
            self['quad%d' % k] = Label(self.items[k])
        self.pos, self.row = 1, 0
    def go(self, direccio):
        self.pos, self.row = sf.movesel2(self.items, self.pos, self.row, self['marc'], self['menu'], direccio)
        return self.pos, self.row, self['menu'].getSelectedIndex(), self['marc'].instance.position()
builtins.grid = session.open(OnlineGrid)
)");
  py::dict g;
  g["grid"] = py::module_::import("builtins").attr("grid");
  // quad6 is in column 2 and row 1, so the host places it at 668,286 as the grid layout says.
  EXPECT_EQ(eval("grid['quad6'].instance.position(), grid['quad6'].instance.size()", g),
            "(ePoint(668, 286), eSize(250, 140))");
  EXPECT_EQ(eval("grid['marc'].instance.position()", g), "ePoint(56, 90)");
  // These four steps build on each other and cannot be reordered. From position 1 a step left
  // wraps to 12, so the list is moved to index 11 as well.
  EXPECT_EQ(eval("grid.go('l')", g), "(12, 2, 11, ePoint(974, 482))");
  // The list still reports 11 although the position is now 8: a step without a wrap moves the
  // frame alone.
  EXPECT_EQ(eval("grid.go('u')", g), "(8, 1, 11, ePoint(974, 286))");
  EXPECT_EQ(eval("grid.go('r')", g), "(9, 2, 11, ePoint(56, 482))");
  // 9 + 4 = 13 is past the twelve items, so everything returns to the start, and the list follows
  // to index 0.
  EXPECT_EQ(eval("grid.go('d')", g), "(1, 0, 0, ePoint(56, 90))");
  // Takes the screen out of builtins so that no global reference outlives the test. The None
  // default keeps the call from failing if the name is already gone.
  py::module_::import("builtins").attr("__dict__").attr("pop")("grid", py::none());
}

}  // namespace
