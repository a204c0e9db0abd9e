// Skins: value forms, loading files, screen layouts, attributes on widget instances, hooks.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/skin.hpp"

namespace {

using namespace e2;
using kelvo::test::BoxTest;

using LogLines = kelvo::test::LogCapture;

// The order matters to the tests: alsoRed names a colour defined above it, broken has too few
// digits to be read, and the include stands last, so the included screen comes after First and
// Second in the list of names.
constexpr const char* kSkin = R"(<?xml version="1.0" encoding="UTF-8"?>
<skin>
  <colors>
    <color name="red" value="#00ff0000"/>
    <color name="glass" value="#80102030"/>
    <color name="alsoRed" value="red"/>
    <color name="broken" value="#12"/>
  </colors>
  <fonts>
    <font name="Fancy" filename="fancy.ttf" scale="90" replacement="1"/>
    <alias name="Body" font="Regular" size="21" height="30" width="14"/>
  </fonts>
  <screen name="First" title="First screen" position="center,center" size="600,400"/>
  <screen name="Second" title="Second screen" position="0,0" size="100,100"/>
  <include filename="more.xml"/>
</skin>
)";

constexpr const char* kMore = R"(<skin>
  <screen name="Included" position="0,0" size="10,10"/>
</skin>
)";

// The skin functions work on tables shared by the whole process, so the fixture empties them and
// sets the desktop and current skin before each test, and clears up again afterwards. Tests write
// their files into the box and load them by the real path that write returns.
class Skin : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    skin::clearSkins();
    skin::setDesktopSize({1280, 720});
    setCurrentSkin("");
  }
  void TearDown() override {
    skin::clearSkins();
    setCurrentSkin("");
    BoxTest::TearDown();
  }
  // Returns the path on the host, not the box path, since loadSkin is given host paths here and
  // reports them in the log and in the path of a found screen.
  std::string write(std::string_view boxPath, std::string_view content) const {
    return writeBoxFile(boxPath, content).string();
  }
  std::string loadFixture() {
    // The included file has to exist before skin.xml is loaded, because loading follows the
    // include straight away. EXPECT is used and not ASSERT, as ASSERT needs a function that
    // returns void and this one returns the path.
    write("/usr/share/enigma2/test/more.xml", kMore);
    auto path = write("/usr/share/enigma2/test/skin.xml", kSkin);
    EXPECT_TRUE(skin::loadSkin(path));
    return path;
  }
};

TEST(SkinValues, Coordinates) {
  // Against a length of 1280, "center" is (1280-own)/2, cut down to a whole number: 540 for 200
  // and 539 for 201. Terms are added from left to right, so "e-42-150" is 1088 and "c+10%" is
  // 640+128 = 768. This font has no alias, so a line is 20 and a character 12 pixels, which makes
  // "10w" 120. A result below zero becomes 0, as with "c-700", which would be -60.
  const gFont font{"Regular", 20};
  struct Case {
    const char* text;
    int own;
    const gFont* font;
    int expected;
  } cases[] = {
      {"120", 0, nullptr, 120},     {" 120 ", 0, nullptr, 120},   {"12.7", 0, nullptr, 12},
      {"center", 200, nullptr, 540}, {"center", 201, nullptr, 539}, {"center+10", 200, nullptr, 550},
      {"e", 0, nullptr, 1280},      {"e-10", 50, nullptr, 1270},  {"e - 10", 0, nullptr, 1270},
      {"e-42-150", 0, nullptr, 1088}, {"c", 0, nullptr, 640},     {"c+5", 0, nullptr, 645},
      {"c-100", 0, nullptr, 540},   {"50%", 0, nullptr, 640},     {"e-10%", 0, nullptr, 1152},
      {"c+10%", 0, nullptr, 768},   {"2h", 0, &font, 40},         {"10w", 0, &font, 120},
      {"e-1h", 0, &font, 1260},     {"-100", 0, nullptr, 0},      {"c-700", 0, nullptr, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(skin::parseCoordinate(c.text, 1280, c.own, c.font), c.expected) << c.text;
  }
  // A base letter needs a sign before the next number, a sign needs a number after it, and a
  // number may hold one point. "2h" is well formed but fails here because no font is passed to
  // give the height of a line.
  for (const char* bad : {"", "  ", "abc", "10px", "e10", "center+", "1.2.3", "--5", "5 5", "2h"}) {
    EXPECT_THROW(skin::parseCoordinate(bad, 1280), skin::SkinError) << bad;
  }
}

TEST(SkinValues, PositionsAndSizes) {
  const eSize parent{1280, 720};
  // Each axis uses its own side of the parent and of the widget: x is (1280-200)/2 = 540 and y is
  // 720-50 = 670. The widget's height of 100 has no part in "e-50".
  EXPECT_EQ(skin::parsePosition("center,e-50", parent, {200, 100}), (ePoint{540, 670}));
  EXPECT_EQ(skin::parsePosition(" 10 , 20 ", parent), (ePoint{10, 20}));
  EXPECT_EQ(skin::parseSize("e-20,50%", parent), (eSize{1260, 360}));
  const gFont font{"Regular", 20};
  EXPECT_EQ(skin::parseSize("300,2h", parent, &font), (eSize{300, 40}));
  // There must be exactly two values, both readable. One value, three values, letters and an empty
  // first half are refused alike by positions and sizes.
  for (const char* bad : {"10", "1,2,3", "a,b", ",5"}) {
    EXPECT_THROW(skin::parsePosition(bad, parent), skin::SkinError) << bad;
    EXPECT_THROW(skin::parseSize(bad, parent), skin::SkinError) << bad;
  }
  try {
    skin::parseSize("10", parent);
  } catch (const skin::SkinError& e) {
    // The message has to quote the whole text that was refused, so that a skin author can find it.
    // The loop above already shows that "10" throws, so this block need not fail when nothing is
    // thrown.
    EXPECT_NE(std::string(e.what()).find("'10'"), std::string::npos) << e.what();
  }
}

// A text's size without drawing: lines of the font's height, characters of its average width,
// words wrapped within the width (a long one broken), "\n" a new line.
TEST(SkinValues, TextSizes) {
  const gFont font{"Regular", 20};  // no alias: 12 pixels a character, 20 a line
  struct Case {
    const char* text;
    int width;
    bool wrap;
    eSize size;
  };
  // Width 60 holds five characters of 12 pixels. "ab cdefghijkl" therefore takes three lines:
  // "ab", then the ten-letter word broken in two. Width 0 sets no limit, both spaces of a pair
  // count, and a trailing newline opens another line. "ñññ" is 36 wide, so characters are counted
  // and not bytes. At width 5 not even one character fits, so each gets its own line and the
  // reported width stays 5. Without wrapping, the width may exceed the limit, as 132 does.
  for (const Case& c : {Case{"", 600, true, {0, 0}}, Case{"Hello", 600, true, {60, 20}},
                        Case{"Hello world", 60, true, {60, 40}}, Case{"Hello world", 60, false, {132, 20}},
                        Case{"Hello  world", 600, true, {144, 20}}, Case{"a\nbb", 0, true, {24, 40}},
                        Case{"abcdefghijkl", 60, true, {60, 60}}, Case{"ab cd ef", 60, true, {60, 40}},
                        Case{"ab cdefghijkl", 60, true, {60, 60}}, Case{"ñññ", 600, true, {36, 20}},
                        Case{"x\n", 600, true, {12, 40}}, Case{"wide", 5, true, {5, 80}}}) {
    EXPECT_EQ(skin::textSize(c.text, font, c.width, c.wrap), c.size) << c.text << " in " << c.width;
  }
}

TEST(SkinValues, Switches) {
  // Spaces around the word are dropped, but case counts and the list of words is closed: "True"
  // and "yes" are errors and do not quietly turn into false.
  for (const char* on : {"1", "on", "true", " 1 "}) EXPECT_TRUE(skin::parseBool(on)) << on;
  for (const char* off : {"0", "off", "false"}) EXPECT_FALSE(skin::parseBool(off)) << off;
  for (const char* bad : {"", "yes", "2", "True"}) EXPECT_THROW(skin::parseBool(bad), skin::SkinError) << bad;
}

TEST_F(Skin, Colors) {
  EXPECT_EQ(skin::parseColor("#80ff0000").argb, 0x80ff0000u);
  EXPECT_EQ(skin::parseColor("#FF0000").argb, 0x00ff0000u);  // no alpha: opaque
  EXPECT_THROW(skin::parseColor("red"), skin::SkinError);    // nothing loaded yet
  loadFixture();
  EXPECT_EQ(skin::parseColor("red").argb, 0x00ff0000u);
  EXPECT_EQ(skin::parseColor("glass").argb, 0x80102030u);
  EXPECT_EQ(skin::parseColor("alsoRed").argb, 0x00ff0000u);  // a colour may name an earlier one
  EXPECT_FALSE(skin::findColor("broken"));                   // a bad value is left out
  // Names come back in the order they were loaded, without the one whose value could not be read.
  EXPECT_EQ(skin::colorNames(), (std::vector<std::string>{"red", "glass", "alsoRed"}));
  // A value needs the "#" and either six or eight hexadecimal digits. Five or ten digits, a letter
  // beyond f, a bare "#" and a missing "#" all end in the same message as an unknown name, with
  // the refused text quoted in full.
  for (const char* bad : {"#12345", "#gg0000", "#", "#1234567890", "blue", "", "00ff0000"}) {
    try {
      skin::parseColor(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const skin::SkinError& e) {
      EXPECT_EQ(std::string(e.what()), "color '" + std::string(bad) + "' must be #aarrggbb or valid named color");
    }
  }
}

TEST_F(Skin, Fonts) {
  // Regular, RegularHD and Console are known before a skin is loaded, so these lines can stand
  // ahead of loadFixture. Spaces around the face name and the size are dropped.
  EXPECT_EQ(skin::parseFont("Regular;20"), (gFont{"Regular", 20}));
  EXPECT_EQ(skin::parseFont("Regular; 20"), (gFont{"Regular", 20}));
  EXPECT_EQ(skin::parseFont(" Console ;14"), (gFont{"Console", 14}));
  EXPECT_EQ(skin::parseFont("RegularHD;30"), (gFont{"RegularHD", 30}));
  EXPECT_THROW(skin::parseFont("Fancy;20"), skin::SkinError);  // not loaded yet
  loadFixture();
  EXPECT_EQ(skin::parseFont("Fancy;22"), (gFont{"Fancy", 22}));
  EXPECT_EQ(skin::parseFont("Body"), (gFont{"Regular", 21}));
  EXPECT_EQ(skin::parseFont("Body;30"), (gFont{"Regular", 30}));  // the alias's face, another size
  // A face needs a size above zero, so "Regular" on its own fails where the alias "Body" passes,
  // since an alias brings its size with it. An unknown face is an error and does not fall back to
  // another one.
  for (const char* bad : {"Nope;20", "Regular", "Regular;", "Regular;abc", "Regular;0", "Nope", ""}) {
    EXPECT_THROW(skin::parseFont(bad), skin::SkinError) << bad;
  }
  const auto* fancy = skin::findFontFace("Fancy");
  ASSERT_TRUE(fancy);
  EXPECT_EQ(fancy->scale, 90);
  EXPECT_TRUE(fancy->replacement);
  // The bare filename from the skin is looked up in the fonts folder, not beside the skin.xml that
  // names it.
  EXPECT_EQ(fancy->path, box("/usr/share/fonts/fancy.ttf").string());
  // An alias with a height and width gives the font units of its face and size.
  EXPECT_EQ(skin::parseCoordinate("2h", 720, 0, &skin::findFontAlias("Body")->font), 60);
  // The units come from the alias: two lines of 30 make 60 and two characters of 14 make 28. By
  // the plain rule of the coordinate test, where a line is as high as the font size, "2h" at 21
  // would be 42.
  EXPECT_EQ(skin::parseCoordinate("2w", 720, 0, &skin::findFontAlias("Body")->font), 28);
  // Clearing drops Fancy, which came from the skin, and leaves the three built-in faces, so text
  // can still name a font when no skin is loaded.
  skin::clearSkins();
  EXPECT_EQ(skin::fontFaceNames(), (std::vector<std::string>{"Regular", "RegularHD", "Console"}));
}

TEST_F(Skin, LoadsScreensAndIncludes) {
  auto path = loadFixture();
  EXPECT_EQ(skin::screenNames(), (std::vector<std::string>{"First", "Second", "Included"}));
  // The names are tried in the order given and the first one that exists wins. Missing is passed
  // over, and Second is taken before First although First stands earlier in the skin.
  auto found = skin::findScreen({"Missing", "Second", "First"});
  ASSERT_TRUE(found);
  EXPECT_EQ(found.name(), "Second");
  EXPECT_EQ(found.path, path);
  // The path of a screen is that of the file which defines it, here the included one and not the
  // skin that was asked for.
  EXPECT_EQ(skin::findScreen({"Included"}).path, box("/usr/share/enigma2/test/more.xml").string());
  EXPECT_FALSE(skin::findScreen({"Missing"}));
  EXPECT_FALSE(skin::findScreen({}));
}

TEST_F(Skin, ReplaceDecidesWhichScreenWins) {
  loadFixture();
  auto other = write("/usr/share/enigma2/other.xml", R"(<skin>
    <colors><color name="red" value="#00aa0000"/></colors>
    <screen name="First" title="Other first"/>
    <screen name="Third" title="Third"/>
  </skin>)");
  // With replace off, a screen that is already loaded keeps its definition and only new names are
  // added: First stays as it was, Third comes in. Colours do not follow this flag, so red changes
  // to 0x00aa0000 on this load.
  ASSERT_TRUE(skin::loadSkin(other, false));
  EXPECT_STREQ(skin::findScreen({"First"}).element.attribute("title").value(), "First screen");
  EXPECT_EQ(skin::findScreen({"Third"}).path, other);
  EXPECT_EQ(skin::parseColor("red").argb, 0x00aa0000u);  // colours: the later file wins
  ASSERT_TRUE(skin::loadSkin(other, true));
  EXPECT_STREQ(skin::findScreen({"First"}).element.attribute("title").value(), "Other first");
  // A replaced screen keeps its old place in the list, and Third stands at the end because it was
  // first added by the second file.
  EXPECT_EQ(skin::screenNames(), (std::vector<std::string>{"First", "Second", "Included", "Third"}));
}

TEST_F(Skin, BadFilesAreLoggedAndChangeNothing) {
  loadFixture();
  LogLines log;
  auto bad = write("/usr/share/enigma2/bad.xml", "<skin>\n<screen name=\"Bad\">\n</skin>\n");
  EXPECT_FALSE(skin::loadSkin(bad, true));
  EXPECT_TRUE(log.contains(bad) && log.contains("mismatched tag: line 3, column 2")) << (log.lines.empty() ? "" : log.lines.back());
  auto missing = box("/usr/share/enigma2/none.xml").string();
  EXPECT_FALSE(skin::loadSkin(missing));
  EXPECT_TRUE(log.contains(missing));
  EXPECT_FALSE(skin::loadSkin(write("/usr/share/enigma2/notskin.xml", "<screen name=\"X\"/>")));
  // A file that fails must leave nothing behind, not even a screen that was read before the fault,
  // and what was loaded earlier has to stay usable. A later good file then loads as usual.
  EXPECT_FALSE(skin::findScreen({"Bad"}));
  EXPECT_FALSE(skin::findScreen({"X"}));
  EXPECT_TRUE(skin::findScreen({"First"}));
  EXPECT_TRUE(skin::loadSkin(write("/usr/share/enigma2/good.xml", "<skin><screen name=\"Later\"/></skin>")));
  EXPECT_TRUE(skin::findScreen({"Later"}));
  // More after the skin (a DOCTYPE pugixml passes over unseen) is no skin, as ElementTree reads it;
  // a screen without a name is told with its place in the text as read.
  EXPECT_FALSE(skin::loadSkin(write("/usr/share/enigma2/junk.xml", "<skin><screen name=\"Junk\"/></skin>\n<!DOCTYPE skin>")));
  EXPECT_TRUE(log.contains("junk after document element: line 2, column 0"));
  EXPECT_FALSE(skin::findScreen({"Junk"}));
  EXPECT_TRUE(skin::loadSkin(write("/usr/share/enigma2/latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                                                   "<skin>\n<!-- \xe9\xe9 --><screen title=\"\xe9\"/></skin>")));
  EXPECT_TRUE(log.contains("a screen without a name at line 3, column 11")) << testing::PrintToString(log.lines);
}

// A screen is kept as the text of its file and read when it is asked for: the same tree each time,
// whatever the file's encoding, and its place told from the text as read.
TEST_F(Skin, AScreenIsReadWhenAskedFor) {
  const std::string body = "<skin>\n  <!-- \xc3\xa9 --> <screen name=\"S\" title=\"a &amp; b\">x<!-- c -->y<w n=\"1\"/></screen>"
                           "<screen title=\"none\"/><screen name=\"T\"/></skin>";
  std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body;
  latin.replace(latin.find("\xc3\xa9"), 2, "\xe9");
  for (const auto& [file, text] : {std::pair{"/usr/share/enigma2/utf8.xml", body}, std::pair{"/usr/share/enigma2/latin.xml", latin}}) {
    SCOPED_TRACE(file);
    skin::clearSkins();
    LogLines log;
    ASSERT_TRUE(skin::loadSkin(write(file, text)));
    EXPECT_TRUE(log.contains("a screen without a name at line 2, column ")) << testing::PrintToString(log.lines);
    auto first = skin::findScreen({"S"});
    ASSERT_TRUE(first);
    EXPECT_STREQ(first.element.attribute("title").value(), "a & b");
    // In pugixml, child_value gives the first text child only. Getting "xy" means that the text on
    // both sides of the comment was joined into one piece, as it would be if the comment had never
    // been there.
    EXPECT_STREQ(first.element.child_value(), "xy");
    EXPECT_STREQ(first.element.child("w").attribute("n").value(), "1");
    // A second lookup must give the same content as the first, so reading a screen does not use up
    // or alter the stored text.
    EXPECT_STREQ(skin::findScreen({"S"}).element.attribute("title").value(), "a & b");
    EXPECT_TRUE(skin::findScreen({"T"}));
    EXPECT_EQ(skin::screenNames(), (std::vector<std::string>{"S", "T"}));
  }
}

// A file is loaded once however it includes itself, and one skin reads a bounded number of files:
// before, every include of an open file loaded it again, eight levels deep (k^8 loads).
TEST_F(Skin, IncludeCyclesDepthAndFanOutAreBounded) {
  auto loads = [](const LogLines& log, std::string_view file) {
    int n = 0;
    // Adds one for each log line that tells of a load and ends in the given file name and its
    // closing quote. Lines about include cycles start differently and are not counted.
    for (const auto& l : log.lines) n += l.starts_with("loaded skin") && l.ends_with(std::string(file) + "'");
    return n;
  };
  std::string self = "<skin><screen name=\"Self\"/><include filename=\"other.xml\"/>";
  for (int i = 0; i < 6; ++i) self += "<include filename=\"skin.xml\"/>";
  write("/usr/share/enigma2/cyc/skin.xml", self + "</skin>");
  // This file points back to the first one as "./skin.xml" and also to itself. The cycle has to be
  // recognised by the file that is meant, not by the way its name is spelled.
  write("/usr/share/enigma2/cyc/other.xml",
        "<skin><screen name=\"Other\"/><include filename=\"./skin.xml\"/><include filename=\"other.xml\"/></skin>");
  {
    LogLines log;
    EXPECT_TRUE(skin::loadSkin(box("/usr/share/enigma2/cyc/skin.xml").string()));
    EXPECT_EQ(loads(log, "/cyc/skin.xml"), 1);
    EXPECT_EQ(loads(log, "/cyc/other.xml"), 1);
    EXPECT_TRUE(log.contains("include cycle: ")) << (log.lines.empty() ? "" : log.lines.front());
    EXPECT_TRUE(skin::findScreen({"Self"}) && skin::findScreen({"Other"}));
  }
  // Four includes of the next file at each of four levels: 341 files without the bound.
  for (int level = 0; level < 5; ++level) {
    std::string body = "<skin>";
    // Files f0 to f3 each include the next one four times and f4 includes nothing, so following
    // them all would mean 1+4+16+64+256 loads.
    for (int i = 0; level < 4 && i < 4; ++i) body += fmt::format("<include filename=\"f{}.xml\"/>", level + 1);
    write(fmt::format("/usr/share/enigma2/fan/f{}.xml", level), body + "</skin>");
  }
  {
    LogLines log;
    EXPECT_TRUE(skin::loadSkin(box("/usr/share/enigma2/fan/f0.xml").string()));
    int total = 0;
    for (const auto& l : log.lines) total += l.starts_with("loaded skin");
    // There are just five distinct files, so 64 loads show that a repeated include outside a cycle
    // is read again and counts towards the limit. Reaching the limit stops further includes but
    // does not make the load fail.
    EXPECT_EQ(total, 64);
    EXPECT_TRUE(log.contains("more than 64 files included"));
  }
  // A chain of distinct files stops eight deep.
  for (int level = 0; level < 12; ++level) {
    // Files d0 to d7 load and d8 is the first one refused. The missing d12, which d11 names, is
    // never reached, so it adds no line to the log.
    write(fmt::format("/usr/share/enigma2/deep/d{}.xml", level),
          fmt::format("<skin><include filename=\"d{}.xml\"/></skin>", level + 1));
  }
  LogLines log;
  EXPECT_TRUE(skin::loadSkin(box("/usr/share/enigma2/deep/d0.xml").string()));
  EXPECT_EQ(log.lines.size(), 9u);  // eight loads and the line saying where it stopped
  EXPECT_TRUE(log.contains("nested too deeply at 'd8.xml'"));
}

// A panel naming a screen being expanded is left out, and one screen expands to a bounded number of
// widgets and panels: before, a self-referring panel copied the widgets k^8 times.
TEST_F(Skin, PanelCyclesAndFanOutAreBounded) {
  // Screens name0..name2 each holding ten panels of the next, and name3 holding `leaf`.
  auto fan = [](std::string_view name, std::string_view leaf) {
    // Three levels of ten panels reach the leaf screen 1000 times. With two widgets in the leaf,
    // that is 2000 widgets, twice what one screen may hold.
    std::string out;
    for (int level = 0; level < 3; ++level) {
      out += fmt::format(R"(<screen name="{}{}">)", name, level);
      for (int i = 0; i < 10; ++i) out += fmt::format(R"(<panel name="{}{}"/>)", name, level + 1);
      out += "</screen>";
    }
    return out + fmt::format(R"(<screen name="{}3">{}</screen>)", name, leaf);
  };
  std::string skin = R"(<skin>
    <screen name="Bar"><eLabel name="own"/><panel name="Shared"/><panel name="Shared"/>)";
  // Bar names itself six times, on top of the two Shared panels that lead back to it. Each of
  // these references must be dropped with a log line and none may expand again.
  for (int i = 0; i < 6; ++i) skin += R"(<panel name="Bar"/>)";
  skin += R"(</screen>
    <screen name="Shared"><eLabel name="shared"/><panel name="Bar"/><panel name="Shared"/></screen>)";
  skin += fan("Fan", "<eLabel/><ePixmap/>") + fan("Empty", "<panel><panel/></panel>") + "</skin>";
  ASSERT_TRUE(skin::loadSkin(write("/usr/share/enigma2/panels.xml", skin)));
  auto read = [](const char* name) {
    return skin::readScreen(skin::findScreen({name}).element, {1280, 720}, "/p.xml");
  };
  LogLines log;
  std::vector<std::string> names;
  for (const auto& w : read("Bar").widgets) names.push_back(w.name);
  // The two Shared panels stand side by side, so neither is inside the other and both are
  // expanded. Only a panel met while its own screen is still being expanded counts as a cycle.
  EXPECT_EQ(names, (std::vector<std::string>{"own", "shared", "shared"}));
  EXPECT_TRUE(log.contains("screen 'Bar': panel cycle: 'Bar'"));
  EXPECT_TRUE(log.contains("panel cycle: 'Shared'"));

  EXPECT_EQ(read("Fan0").widgets.size(), 1000u);
  EXPECT_TRUE(log.contains("screen 'Fan0': more than 1000 widgets, the rest are left out"));
  EXPECT_TRUE(read("Empty0").widgets.empty());
  // Panels have a limit of their own, because this tree has no widget that could reach the other
  // one. The three levels alone come to 10+100+1000 = 1110 panels, before the nameless ones in the
  // leaf are counted.
  EXPECT_TRUE(log.contains("screen 'Empty0': more than 1000 panels, the rest are left out"));
}

TEST_F(Skin, PrimarySkinOverDefaults) {
  EXPECT_FALSE(skin::loadPrimarySkin());  // no skin set
  write("/usr/share/enigma2/skin_default.xml",
        "<skin><screen name=\"A\" title=\"default A\"/><screen name=\"B\" title=\"default B\"/></skin>");
  write("/usr/share/enigma2/kelvoHD/skin.xml", "<skin><screen name=\"A\" title=\"primary A\"/></skin>");
  // The current skin is named relative to the enigma2 share folder. Screen A exists in both files
  // and the primary one wins, while B is found only in the defaults and remains available.
  setCurrentSkin("kelvoHD/skin.xml");
  EXPECT_TRUE(skin::loadPrimarySkin());
  EXPECT_STREQ(skin::findScreen({"A"}).element.attribute("title").value(), "primary A");
  EXPECT_STREQ(skin::findScreen({"B"}).element.attribute("title").value(), "default B");
}

// The primary skin's output resolution is the desktop size; the defaults' and a later skin's are
// not, nor a front display's, and a skin without one leaves the size as it is.
TEST_F(Skin, ThePrimarySkinsOutputIsTheDesktop) {
  write("/usr/share/enigma2/skin_default.xml",
        R"(<skin><output id="0"><resolution xres="1024" yres="768" bpp="32"/></output></skin>)");
  // The output with id 1 is passed over although it comes first. Of the two with id 0, the
  // included 720x576 is the one that counts, not the 1920x1080 written after the include.
  write("/usr/share/enigma2/SD/skin.xml", R"(<skin>
    <output id="1"><resolution xres="132" yres="64" bpp="8"/></output>
    <include filename="outputs.xml"/>
    <output id="0"><resolution xres="1920" yres="1080" bpp="32"/></output>
  </skin>)");
  write("/usr/share/enigma2/SD/outputs.xml",
        R"(<skin><output id="0"><resolution xres="720" yres="576" bpp="32"/></output></skin>)");
  write("/usr/share/enigma2/None/skin.xml", "<skin/>");
  write("/usr/share/enigma2/Bad/skin.xml",
        R"(<skin><output id="0"><resolution xres="720" yres="-1"/></output></skin>)");
  write("/usr/share/enigma2/later.xml",
        R"(<skin><output id="0"><resolution xres="800" yres="600"/></output></skin>)");
  struct Case {
    const char* skin;
    eSize desktop;
  };
  LogLines log;
  for (const Case& c : {Case{"SD/skin.xml", {720, 576}}, Case{"None/skin.xml", {1280, 720}},
                        Case{"Bad/skin.xml", {1280, 720}}}) {
    SCOPED_TRACE(c.skin);
    skin::clearSkins();
    // The size is set back for each case, so that the 720x576 of the first cannot pass for the
    // result of the next. An unreadable resolution is logged and changes nothing, and
    // loadPrimarySkin still returns true.
    skin::setDesktopSize({1280, 720});
    setCurrentSkin(c.skin);
    EXPECT_TRUE(skin::loadPrimarySkin());
    EXPECT_EQ(skin::desktopSize(), c.desktop);
  }
  EXPECT_TRUE(log.contains("output resolution '720'x'-1' must be two numbers of 1 to 8192"));
  EXPECT_TRUE(skin::loadSkin(box("/usr/share/enigma2/later.xml").string()));
  // The last case left 1280x720, and a plain loadSkin of a file that declares 800x600 must not
  // touch it.
  EXPECT_EQ(skin::desktopSize(), (eSize{1280, 720}));
}

TEST_F(Skin, ReadsAScreenLayout) {
  write("/usr/share/enigma2/templates.xml", R"(<skin>
    <screen name="Buttons"><ePixmap pixmap="red.png" position="0,360"/><panel name="Inner"/></screen>
    <screen name="Inner"><eLabel name="deep" text="deep"/></screen>
    <screen name="Loop"><panel name="Loop"/></screen>
  </skin>)");
  ASSERT_TRUE(skin::loadSkin(box("/usr/share/enigma2/templates.xml").string()));
  // The screen is parsed from a string and is not in the loaded tables, while its panels are
  // looked up there by name. That is why the templates had to be loaded first.
  auto screen = skin::parseScreen(R"(<screen name="Main" title="Main menu" position="center,center" size="600,400"
      flags="wfNoBorder" backgroundColor="#00101010" customThing="x">
    <widget name="list" position="10,10" size="580,300" itemHeight="30" scrollbarMode="showOnDemand"/>
    <widget source="session.Event_Now" render="Label" position="10,320" size="300,30" font="Regular;20">
      <convert type="EventTime">StartTime</convert>
      <convert type="ClockToText"> Format:%H:%M </convert>
    </widget>
    <eLabel text="Hello" position="10,360" size="100,30"/>
    <applet type="onLayoutFinish">ignored</applet>
    <panel name="Buttons"/>
    <panel name="Nowhere"/>
    <panel name="Loop"/>
    <widget position="1,1"/>
  </screen>)", "/x.xml");
  LogLines log;
  auto layout = skin::readScreen(screen.element, {1280, 720}, screen.path);
  EXPECT_EQ(layout.name, "Main");
  EXPECT_EQ(layout.path, "/x.xml");
  EXPECT_EQ(layout.title, "Main menu");
  EXPECT_EQ(layout.flags, "wfNoBorder");
  // The screen is centred on the desktop: (1280-600)/2 = 340 and (720-400)/2 = 160. The attribute
  // list below keeps the text as written, in order and without the name, and holds unknown ones
  // such as customThing too.
  EXPECT_EQ(layout.position, (ePoint{340, 160}));
  EXPECT_EQ(layout.size, (eSize{600, 400}));
  EXPECT_EQ(layout.attributes, (SkinAttributes{{"title", "Main menu"}, {"position", "center,center"}, {"size", "600,400"},
                                               {"flags", "wfNoBorder"}, {"backgroundColor", "#00101010"},
                                               {"customThing", "x"}}));
  using Kind = skin::WidgetLayout::Kind;
  std::vector<std::pair<Kind, std::string>> seen;
  for (const auto& w : layout.widgets) seen.emplace_back(w.kind, w.kind == Kind::SourceWidget ? w.source : w.name);
  // A panel's widgets take the place of the panel, nested ones included, so Buttons yields its
  // pixmap and then the label from Inner. The unknown panel, the looping one and the widget with
  // neither name nor source add no entry, only a log line each.
  EXPECT_EQ(seen, (std::vector<std::pair<Kind, std::string>>{{Kind::Widget, "list"},
                                                            {Kind::SourceWidget, "session.Event_Now"},
                                                            {Kind::Label, ""},
                                                            {Kind::Pixmap, ""},
                                                            {Kind::Label, "deep"}}));
  EXPECT_EQ(layout.widgets[0].attributes,
            (SkinAttributes{{"position", "10,10"}, {"size", "580,300"}, {"itemHeight", "30"}, {"scrollbarMode", "showOnDemand"}}));
  const auto& source = layout.widgets[1];
  EXPECT_EQ(source.render, "Label");
  // The converters keep their order, as each one is written to follow the last, and the spaces
  // around their text are cut off. The attributes below leave out source and render, which have
  // fields of their own.
  EXPECT_EQ(source.converters,
            (std::vector<skin::ConverterSpec>{{"EventTime", "StartTime"}, {"ClockToText", "Format:%H:%M"}}));
  EXPECT_EQ(source.attributes, (SkinAttributes{{"position", "10,320"}, {"size", "300,30"}, {"font", "Regular;20"}}));
  EXPECT_EQ(layout.widgets[2].attributes, (SkinAttributes{{"text", "Hello"}, {"position", "10,360"}, {"size", "100,30"}}));
  EXPECT_TRUE(log.contains("Nowhere"));
  EXPECT_TRUE(log.contains("panel cycle: 'Loop'"));
  EXPECT_TRUE(log.contains("without name or source"));

  // A full-screen screen, and values that cannot be read.
  auto fill = skin::parseScreen(R"(<screen name="Bar" position="fill" size="10,10"/>)");
  auto full = skin::readScreen(fill.element, {1920, 1080});
  EXPECT_EQ(full.position, (ePoint{0, 0}));
  EXPECT_EQ(full.size, (eSize{1920, 1080}));
  // "left" is no position for a screen. The error is logged, the position stays at 0,0, and the
  // size is still read, so one bad attribute does not cost the other.
  auto broken = skin::parseScreen(R"(<screen name="Broken" position="left" size="200,100"/>)");
  auto kept = skin::readScreen(broken.element, {1280, 720}, "/b.xml");
  EXPECT_EQ(kept.size, (eSize{200, 100}));
  EXPECT_EQ(kept.position, (ePoint{0, 0}));
  EXPECT_TRUE(log.contains("Broken"));
}

// Edge layout: strips taken from the free rectangle in order, "*" and font lines in sizes, a
// spacer, a template's children where the panel stands, a sub-area whose children are placed in
// it, a stack, and applets gathered with the template's.
TEST_F(Skin, LaysWidgetsOutByEdgesAndPanels) {
  loadFixture();  // the font alias Body: 30 pixels a line
  write("/usr/share/enigma2/test/templates.xml", R"(<skin>
    <screen name="Strip"><widget name="fromTemplate" position="top" size="*,20"/>
      <applet type="onShow">self.shownBy = 'template'</applet></screen>
  </skin>)");
  ASSERT_TRUE(skin::loadSkin(box("/usr/share/enigma2/test/templates.xml").string()));
  // The free area starts as 600x400. The title takes 60 at the top (two Body lines), the nameless
  // bottom strip 10, the empty left panel 100, foot 40 at the bottom and side 50 at the right.
  // That leaves 450x290 at 100,60. The template's strip takes 20 more, so the filled panel gets
  // 450x270 at 100,80.
  auto screen = skin::parseScreen(R"(<screen name="Edges" position="center,center" size="600,400">
    <widget name="title" position="top" size="*,2h" font="Body"/>
    <widget position="bottom" size="*,10"/>
    <panel position="left" size="100,*"/>
    <widget name="foot" position="bottom" size="*,40"/>
    <ePixmap name="side" position="right" size="50,*"/>
    <panel name="Strip"/>
    <panel position="fill">
      <widget name="inner" position="10,5" size="e-20,30"/>
      <eLabel name="centered" position="center,e-30" size="100,20"/>
      <panel position="fill" layout="stack">
        <widget source="list" render="Listbox" position="fill"/>
        <widget name="config" position="top" size="*,50%"/>
      </panel>
    </panel>
    <widget name="plain" position="20,center" size="50,50"/>
    <applet type="onLayoutFinish">
        if self:
            self.done = True
    </applet>
  </screen>)");
  LogLines log;
  const auto layout = skin::readScreen(screen.element, {1280, 720}, "/e.xml");
  std::vector<std::string> got;
  for (const auto& w : layout.widgets) {
    auto value = [&](const char* n) {
      // Looks an attribute up by name and gives "-" when it is absent, so a widget without a
      // position or size shows up plainly in the compared strings.
      for (const auto& [k, v] : w.attributes) {
        if (k == n) return v;
      }
      return std::string("-");
    };
    got.push_back((w.name.empty() ? w.source : w.name) + " @" + value("position") + " " + value("size"));
  }
  // Inside the filled panel, plain coordinates count from its corner: inner is 100+10, 80+5 and
  // 450-20 wide, and centered is 100+(450-100)/2 = 275. In the stack nothing is taken away, so
  // list and config share the corner 100,80. The last widget, plain, uses no edge and keeps its
  // text unresolved.
  EXPECT_EQ(got, (std::vector<std::string>{"title @0,0 600,60", "foot @100,350 500,40", "side @550,60 50,290",
                                           "fromTemplate @100,60 450,20", "inner @110,85 430,30",
                                           "centered @275,320 100,20", "list @100,80 450,270",
                                           "config @100,80 450,135", "plain @20,center 50,50"}));
  // Applets come in the order met, so the template's goes before the screen's own. The indentation
  // shared by the lines is removed and the inner step of four spaces kept, as Python would
  // otherwise refuse the text.
  EXPECT_EQ(layout.applets, (std::vector<skin::Applet>{{"onShow", "self.shownBy = 'template'"},
                                                       {"onLayoutFinish", "\nif self:\n    self.done = True\n"}}));
  // The nameless strip at the bottom is a spacer and raises no complaint, unlike the nameless
  // widget at "1,1" in the layout test above.
  EXPECT_TRUE(log.lines.empty()) << testing::PrintToString(log.lines);

  // A size that cannot be read takes nothing; an applet too large or of an unknown kind is left out.
  auto bad = skin::parseScreen(
      "<screen name=\"Bad\" size=\"100,100\"><widget name=\"a\" position=\"top\" size=\"*,2h\"/>"
      "<widget name=\"b\" position=\"top\" size=\"*,10\"/><applet type=\"onClose\">x</applet><applet type=\"onShow\">" +
      std::string(64 * 1024 + 1, '#') + "</applet></screen>");
  const auto badLayout = skin::readScreen(bad.element, {1280, 720}, "/b.xml");
  // Widget a has no font to measure "2h" with, so its size is 0,0 and the free area stays whole.
  // Widget b therefore starts at the top as well and gets the full width of 100.
  EXPECT_EQ(badLayout.widgets[0].attributes, (SkinAttributes{{"position", "0,0"}, {"size", "0,0"}}));
  EXPECT_EQ(badLayout.widgets[1].attributes, (SkinAttributes{{"position", "0,0"}, {"size", "100,10"}}));
  EXPECT_TRUE(badLayout.applets.empty());
  EXPECT_TRUE(log.contains("screen 'Bad': coordinate '2h' counts in font units but there is no font")) << testing::PrintToString(log.lines);
  EXPECT_TRUE(log.contains("an applet of type 'onClose' is not run"));
  EXPECT_TRUE(log.contains("an applet of 65537 bytes is more than 64 KiB and is not run"));
}

TEST_F(Skin, ParseScreenRejectsWhatIsNotAScreen) {
  // An unclosed element, a root that is not a screen and an empty text are all errors. Unlike a
  // bad file given to loadSkin, which is logged and answered with false, they reach the caller as
  // exceptions.
  EXPECT_THROW(skin::parseScreen("<screen name='x'>"), skin::SkinError);
  // As ElementTree reads a str: nothing after the screen.
  try {
    skin::parseScreen("<screen name='x'/><screen name='y'/>");
    ADD_FAILURE() << "a second screen taken";
  } catch (const skin::SkinError& e) {
    // The first element is 18 characters long, so the second starts at column 18, counted from 0.
    EXPECT_STREQ(e.what(), "screen skin is not well-formed: junk after document element: line 1, column 18");
  }
  EXPECT_THROW(skin::parseScreen("<skin/>"), skin::SkinError);
  EXPECT_THROW(skin::parseScreen(""), skin::SkinError);
}

TEST_F(Skin, LabelAttributesInSkinOrder) {
  loadFixture();
  LogLines log;
  eLabel label;
  // The list is out of order on purpose. The height "2h" needs the font and the centring needs the
  // size, yet position stands first and font after size. The values are applied by what they
  // depend on: font, then size 200x2*22, then x = (600-200)/2 = 200.
  auto unknown = skin::applyAttributes(label, {{"position", "center,10"},
                                               {"foregroundColor", "red"},
                                               {"size", "200,2h"},
                                               {"font", "Regular;22"},
                                               {"text", "Hello"},
                                               {"halign", "center"},
                                               {"valign", "bottom"},
                                               {"noWrap", "1"},
                                               {"zPosition", "1"},
                                               {"zPosition", "3"},
                                               {"transparent", "on"},
                                               {"borderWidth", "2"},
                                               {"halign", "middle"},
                                               {"backgroundColor", "nope"},
                                               {"pixmap", "x.png"},
                                               {"text", ""}},
                                       {600, 400});
  EXPECT_EQ(label.size(), (eSize{200, 44}));      // font first, size in its lines
  EXPECT_EQ(label.position(), (ePoint{200, 10}));  // centred with its own new size
  EXPECT_EQ(label.foregroundColor().argb, 0x00ff0000u);
  EXPECT_EQ(label.font(), (gFont{"Regular", 22}));
  EXPECT_EQ(label.text(), "");  // the later text wins
  EXPECT_EQ(label.halign(), Align::Center);  // the bad value is skipped
  EXPECT_EQ(label.valign(), VAlign::Bottom);
  EXPECT_TRUE(label.noWrap());
  // When an attribute is repeated, the last readable value stands. The later zPosition replaces
  // the first, while the later halign is unreadable and leaves the earlier one in force.
  EXPECT_EQ(label.zPosition(), 3);
  EXPECT_TRUE(label.transparent());
  EXPECT_EQ(label.backgroundColor().argb, 0u);
  // Attributes that the widget's class does not know are handed back in their order for the caller
  // to deal with. Those that are known but unreadable are logged instead and are not in this list.
  EXPECT_EQ(unknown, (SkinAttributes{{"borderWidth", "2"}, {"pixmap", "x.png"}}));
  EXPECT_TRUE(log.contains("middle"));
  EXPECT_TRUE(log.contains("nope"));
}

TEST_F(Skin, PixmapListboxAndWindowAttributes) {
  write("/usr/share/enigma2/kelvoHD/icons/ok.png", "png");
  setCurrentSkin("kelvoHD/skin.xml");
  ePixmap pixmap;
  auto unknown = skin::applyAttributes(
      pixmap, {{"pixmap", "icons/ok.png"}, {"alphatest", "blend"}, {"scale", "1"}, {"text", "x"}, {"size", "40,40"}},
      {100, 100});
  // A relative picture name is looked up in the folder of the current skin, which is why
  // setCurrentSkin comes first. An absolute one, as in the next call, is placed inside the box.
  // The alphatest value "off" is stored as an empty string.
  EXPECT_EQ(pixmap.pixmap(), box("/usr/share/enigma2/kelvoHD/icons/ok.png").string());
  EXPECT_EQ(pixmap.alphatest(), "blend");
  EXPECT_TRUE(pixmap.scale());
  EXPECT_EQ(unknown, (SkinAttributes{{"text", "x"}}));
  skin::applyAttributes(pixmap, {{"pixmap", "/usr/share/pics/logo.png"}, {"alphatest", "off"}}, {100, 100});
  EXPECT_EQ(pixmap.pixmap(), box("/usr/share/pics/logo.png").string());
  EXPECT_EQ(pixmap.alphatest(), "");
  {
    // A picture that is not there is said once, however often widgets name it; a progress bar
    // takes the picture of its fill.
    LogLines missing;
    for (int i = 0; i < 2; ++i) skin::applyAttributes(pixmap, {{"pixmap", "/usr/share/pics/gone.png"}}, {100, 100});
    eSlider bar;
    skin::applyAttributes(bar, {{"pixmap", "icons/ok.png"}}, {100, 100});
    EXPECT_EQ(bar.pixmap(), box("/usr/share/enigma2/kelvoHD/icons/ok.png").string());
    EXPECT_EQ(bar.content(), "0 of 0..100, picture ok.png");
    // One line in all: the second mention of gone.png is silent, and the bar's picture exists. The
    // capture starts inside this block, so messages from the calls above it are not counted.
    ASSERT_EQ(missing.lines.size(), 1u);
    EXPECT_NE(missing.lines[0].find("gone.png' is missing"), std::string::npos) << missing.lines[0];
  }

  LogLines log;
  eListbox list;
  unknown = skin::applyAttributes(list, {{"font", "Console;18"},
                                         {"itemHeight", "30"},
                                         {"itemHeight", "abc"},
                                         {"scrollbarMode", "showOnDemand"},
                                         {"scrollbarMode", "sometimes"},
                                         {"selectionDisabled", "1"},
                                         {"enableWrapAround", "true"},
                                         {"title", "x"}},
                                  {600, 400});
  EXPECT_EQ(list.font(0), (gFont{"Console", 18}));
  EXPECT_EQ(list.itemHeight(), 30);
  EXPECT_EQ(list.scrollbarMode(), "showOnDemand");
  EXPECT_FALSE(list.selectionEnabled());
  EXPECT_TRUE(list.wrapAround());
  EXPECT_EQ(unknown, (SkinAttributes{{"title", "x"}}));
  // The two lines are for the height "abc" and the scrollbar mode "sometimes", and both times the
  // earlier value stays. The unknown title is returned to the caller and adds no line.
  EXPECT_EQ(log.lines.size(), 2u);

  eWindow window;
  // "fill" sets both position and size from the parent, so the 10,10 given before it does not
  // last.
  skin::applyAttributes(window, {{"title", "Setup"}, {"size", "10,10"}, {"position", "fill"}}, {1280, 720});
  EXPECT_EQ(window.title(), "Setup");
  EXPECT_EQ(window.position(), (ePoint{0, 0}));
  EXPECT_EQ(window.size(), (eSize{1280, 720}));

  bool known = true;
  eLabel label;
  skin::applyAttribute(label, "itemHeight", "20", {10, 10}, known);
  EXPECT_FALSE(known);
  // The flag goes in as false from the call before and must come out true, so applyAttribute has
  // to write it in both cases and not just when an attribute is unknown.
  skin::applyAttribute(label, "zPosition", "x", {10, 10}, known);
  EXPECT_TRUE(known);  // known, but not readable: skipped
  EXPECT_EQ(label.zPosition(), 0);
}

TEST_F(Skin, HooksRewriteACopyOfTheScreen) {
  loadFixture();
  auto first = skin::findScreen({"First"});
  std::vector<std::string> calls;
  // The hooks capture locals of this test by reference, so each one is removed before the test
  // ends. The value returned by addScreenHook is the handle that removal needs.
  auto retitle = skin::addScreenHook([&](pugi::xml_node& e, const skin::ScreenHookCall& call) {
    calls.push_back("retitle " + call.names.front() + " " + std::filesystem::path(call.file).filename().string());
    // The folder the definition came from; no screen object outside a screen.
    EXPECT_EQ(call.path, std::filesystem::path(call.file).parent_path().string() + "/");
    EXPECT_FALSE(call.screen);
    EXPECT_EQ(call.screenClass, "");
    e.attribute("title").set_value("Rewritten");
    e.append_child("eLabel").append_attribute("text").set_value("added");
  });
  // A hook that throws is logged and skipped. The edits made by the hook before it are kept, and
  // the hook after it still runs, as the order in calls shows.
  auto thrower = skin::addScreenHook([&](pugi::xml_node&, const skin::ScreenHookCall&) {
    calls.push_back("thrower");
    throw std::runtime_error("hook broke");
  });
  pugi::xml_document elsewhere;
  elsewhere.load_string("<screen name='Other' title='Swapped'><ePixmap pixmap='a.png'/></screen>");
  auto swap = skin::addScreenHook([&](pugi::xml_node& e, const skin::ScreenHookCall& call) {
    calls.push_back("swap");
    // The element is passed as a reference to its handle, so assigning to it points the screen at
    // a node in another document. This happens only for the name Swap, which leaves the first
    // prepareScreen unaffected.
    if (call.names.front() == "Swap") e = elsewhere.document_element();
  });

  LogLines log;
  auto prepared = skin::prepareScreen(first, {"First"});
  EXPECT_EQ(calls, (std::vector<std::string>{"retitle First skin.xml", "thrower", "swap"}));
  EXPECT_TRUE(log.contains("hook broke"));
  auto layout = skin::readScreen(prepared.element, {1280, 720}, prepared.path);
  EXPECT_EQ(layout.title, "Rewritten");
  ASSERT_EQ(layout.widgets.size(), 1u);
  EXPECT_EQ(layout.widgets[0].attributes, (SkinAttributes{{"text", "added"}}));
  // The loaded skin stays as read: a second screen gets a fresh copy.
  EXPECT_STREQ(skin::findScreen({"First"}).element.attribute("title").value(), "First screen");
  // The retitle hook appends a label each time it runs. One widget and not two shows that the
  // second preparation began with a fresh copy of the screen.
  EXPECT_EQ(skin::readScreen(skin::prepareScreen(first, {"First"}).element, {1280, 720}).widgets.size(), 1u);

  // A hook may hand over another element; the screen gets a copy of it.
  skin::removeScreenHook(retitle);
  skin::removeScreenHook(thrower);
  auto swapped = skin::prepareScreen(first, {"Swap"});
  // The document that owned the handed-over element is emptied before the result is read, so the
  // reads below work only if prepareScreen made its own copy. The name is then that of the new
  // element, Other, not the one asked for.
  elsewhere.reset();
  EXPECT_EQ(swapped.name(), "Other");
  EXPECT_EQ(skin::readScreen(swapped.element, {1280, 720}).widgets.size(), 1u);
  skin::removeScreenHook(swap);
  calls.clear();
  // With all three handles removed, preparing a screen calls nothing, so no hook is left holding
  // references to this test's locals.
  skin::prepareScreen(first, {"First"});
  EXPECT_TRUE(calls.empty());
}

}  // namespace
