// The picture renderers agebadge, glyphpane and glyphlcd: the rating a description or the rating
// file gives, the badge and the named picture in a screen, with present and missing pictures;
// glyphlcd's decodes, late ones and those of a destroyed renderer.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "convertertest.hpp"
#include "e2/gui/picload.hpp"
#include "e2/python/python.hpp"
#include "e2/render/pictures.hpp"

namespace {

namespace py = pybind11;
using e2::render::AgeBadgeRenderer;
using e2::render::GlyphLcdRenderer;
using e2::render::GlyphPaneRenderer;
using kelvo::test::ConverterTest;
using kelvo::test::LogCapture;

using PictureTest = ConverterTest;

TEST(AgeBadgeRating, FromDescriptionsThenFromTheRatingFile) {
  struct Case {
    const char* descriptions;
    std::optional<std::string_view> file;
    std::optional<std::string> rating;
  };
  const Case cases[] = {
      {"Film ab 12 Jahren", {}, "12"},
      {"Abenteuer\nAb 17", {}, "16"},  // every 7 becomes 6
      {"Thriller +7", {}, "6"},
      {"+16, empfohlen ab 12", {}, "12"},  // the first pattern wins wherever it stands
      {"+ 16 ab12", {}, std::nullopt},    // no blank after "ab", none before the digits
      {"Od lat: 15\n", {}, "15"},
      {"od lat: 15", {}, std::nullopt},
      {"Sendung im STPLAN", {}, "0"},
      {"ab 120", {}, "120"},
      {"nothing", "x\nTV-MA", "18"},
      {"nothing", "x\nTV-MA\n", "18"},  // the line end is not part of the word
      {"nothing", "x\r\nTV-14\r\nmore\n", "12"},
      {"nothing", "x\nTV-PG\n", "16"},
      {"nothing", "x\nG", "0"},
      {"nothing", "TV-MA\n", std::nullopt},  // a single line
      {"nothing", "x\nTV-MA7\n", std::nullopt},
      {"nothing", "x\n tv-ma\n", std::nullopt},
      {"nothing", {}, std::nullopt},
      {"ab 12", "x\nTV-MA\n", "12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgeBadgeRenderer::rating(c.descriptions, c.file), c.rating)
        << c.descriptions << " / " << (c.file ? *c.file : "(no file)");
  }
}

TEST(GlyphPaneName, TheTextsLastPieceUnderTheFolder) {
  EXPECT_EQ(GlyphPaneRenderer::pictureName("", "/media/icons/23.png"), "/media/icons/23.png");
  EXPECT_EQ(GlyphPaneRenderer::pictureName("/skin/pics/", "/media/icons/23.png"), "/skin/pics/23.png");
  EXPECT_EQ(GlyphPaneRenderer::pictureName("/skin/pics/", "23.png"), "/skin/pics/23.png");
  EXPECT_EQ(GlyphPaneRenderer::pictureName("pics", "a/23.png"), "pics23.png");
  EXPECT_EQ(GlyphPaneRenderer::pictureName("/skin/pics/", "/media/icons/"), "/skin/pics/");
  EXPECT_EQ(GlyphPaneRenderer::pictureName("", ""), "");
}

constexpr const char* kEvents = R"PY(
class Ev:
    def __init__(self, short, extended=""):
        self.short, self.extended = short, extended
    def getShortDescription(self):
        return self.short
    def getExtendedDescription(self):
        return self.extended
ev = Stand(event=Ev("Film", "ab 12 Jahren"))
)PY";

TEST_F(PictureTest, AgeBadgeShowsTheBadgeOfTheEventAfterAPause) {
  writeBoxFile("/usr/share/enigma2/parental/FSK_12.png", "png");
  writeBoxFile("/usr/share/enigma2/parental/FSK_18.png", "png");
  run(kEvents);
  py::dict items;
  items["ev"] = standin("ev");
  open(R"(<widget source="ev" render="agebadge" name="fsk" position="0,0" size="40,40"/>)", items);
  const std::string twelve = "   fsk ePixmap @0,0 40x40: picture FSK_12.png\n";
  const std::string eighteen = "   fsk ePixmap @0,0 40x40: picture FSK_18.png\n";
  EXPECT_EQ(shown(), "   fsk ePixmap @0,0 40x40\n");
  advance(100);
  EXPECT_EQ(shown(), twelve);

  // Changes within the pause move the evaluation on.
  run("ev.event = Ev('', 'Od lat: 18')\nev.changed((ev.CHANGED_ALL,))");
  advance(60);
  run("ev.changed((ev.CHANGED_ALL,))");
  advance(60);
  EXPECT_EQ(shown(), twelve);
  advance(40);
  EXPECT_EQ(shown(), eighteen);

  // No event: the badge stays as it is.
  run("ev.event = None\nev.changed((ev.CHANGED_ALL,))");
  advance(100);
  EXPECT_EQ(shown(), eighteen);

  // A rating whose badge the skin lacks hides the widget, as does a description without one.
  run("ev.event = Ev('ab 16')\nev.changed((ev.CHANGED_ALL,))");
  advance(100);
  EXPECT_EQ(shown(), "");
  run("ev.event = Ev('ab 12')\nev.changed((ev.CHANGED_ALL,))");
  advance(100);
  EXPECT_EQ(shown(), twelve);
  run("ev.event = Ev('Nachrichten')\nev.changed((ev.CHANGED_ALL,))");
  advance(100);
  EXPECT_EQ(shown(), "");

  // The rating file of another program, its second line ending in a line break.
  writeBoxFile("/tmp/rating", "id 4711\nTV-MA\n");
  run("ev.changed((ev.CHANGED_ALL,))");
  advance(100);
  EXPECT_EQ(shown(), eighteen);

  // A clear hides at once, and drops the pending evaluation.
  run("ev.changed((ev.CHANGED_ALL,))\nev.changed((ev.CHANGED_CLEAR,))");
  EXPECT_EQ(shown(), "");
  advance(200);
  EXPECT_EQ(shown(), "");
}

TEST_F(PictureTest, AgeBadgeDestroyedStopsItsEvaluation) {
  run(kEvents);
  py::dict items;
  items["ev"] = standin("ev");
  open(R"(<widget source="ev" render="agebadge" name="fsk" position="0,0" size="40,40"/>)", items);
  py::object renderer = standin("ev").attr("downstream_elements")[py::int_(0)];
  auto& badge = renderer.cast<AgeBadgeRenderer&>();
  run("ev.changed((ev.CHANGED_ALL,))");
  ASSERT_TRUE(badge.pending());
  badge.destroy();
  EXPECT_FALSE(badge.pending());
  advance(200);
}

// Python's delay, showPoster and timer are the badge's own; pratePath is the current skin's folder.
TEST_F(PictureTest, AgeBadgeFromPythonActsOnTheSameBadge) {
  writeBoxFile("/usr/share/enigma2/parental/FSK_12.png", "png");
  run(kEvents);
  py::dict items;
  items["ev"] = standin("ev");
  open(R"(<widget source="ev" render="agebadge" name="fsk" position="0,0" size="40,40"/>)", items);
  run("badge = ev.downstream_elements[0]");
  auto& badge = standin("ev").attr("downstream_elements")[py::int_(0)].cast<AgeBadgeRenderer&>();
  run("badge.timer.stop()");
  EXPECT_FALSE(badge.pending());
  run("badge.delay()");
  EXPECT_TRUE(badge.pending());
  run("active = badge.timer.isActive()\nbadge.timer.stop()\nbadge.showPoster()\n"
      "folder = __import__('Components.Renderer.agebadge', fromlist=['_']).pratePath");
  EXPECT_TRUE(standin("active").cast<bool>());
  EXPECT_FALSE(badge.pending());
  EXPECT_EQ(shown(), "   fsk ePixmap @0,0 40x40: picture FSK_12.png\n");
  EXPECT_EQ(standin("folder").cast<std::string>(), box("/usr/share/enigma2/parental/").string());
}

// Of two paths (a skin's XML cannot give them, an applier can) the second wins; neither reaches
// the widget.
TEST_F(PictureTest, GlyphPaneOfTwoPathsTakesTheSecond) {
  GlyphPaneRenderer pane;
  pane.skinAttributes = {{"path", "/elsewhere/"}, {"alphatest", "blend"}, {"path", "/skin/pics/"}};
  pane.applySkin();
  EXPECT_EQ(pane.folder(), "/skin/pics/");
  EXPECT_EQ(pane.skinAttributes, (e2::SkinAttributes{{"alphatest", "blend"}}));
}

TEST_F(PictureTest, GlyphPaneShowsTheNamedPictureHidesOnEmptyAndAsksForXxxOnClear) {
  writeBoxFile("/skin/pics/23.png", "png");
  run("name = Stand(text='/media/icons/23.png')\nplain = Stand(text='/skin/pics/23.png')");
  py::dict items;
  items["name"] = standin("name");
  items["plain"] = standin("plain");
  LogCapture log;
  open(R"(<widget source="name" render="glyphpane" name="pic" path="/skin/pics/" alphatest="blend" position="0,0" size="40,40"/>
          <widget source="plain" render="glyphpane" name="raw" position="40,0" size="40,40"/>)",
       items);
  // The path does not reach the widget, the other attributes do.
  py::object renderer = standin("name").attr("downstream_elements")[py::int_(0)];
  const auto& pane = renderer.cast<GlyphPaneRenderer&>();
  EXPECT_EQ(pane.folder(), "/skin/pics/");
  EXPECT_EQ(dynamic_cast<e2::ePixmap*>(pane.instance())->alphatest(), "blend");
  const std::string pic = "   pic ePixmap @0,0 40x40: picture 23.png\n";
  const std::string raw = "   raw ePixmap @40,0 40x40: picture 23.png\n";
  EXPECT_EQ(shown(), pic + raw);

  // A name that is no file shows the widget without a picture; an empty one hides it.
  run("plain.text = '/skin/pics/24.png'\nplain.changed((plain.CHANGED_ALL,))");
  EXPECT_EQ(shown(), pic + "   raw ePixmap @40,0 40x40\n");
  run("plain.text = ''\nplain.changed((plain.CHANGED_ALL,))");
  EXPECT_EQ(shown(), pic);

  // A clear does not hide the widget: it asks for the picture "xxx", which the box has not, and
  // a second clear changes nothing; a change brings the picture back. After an empty name the
  // clear shows the widget again.
  run("name.changed((name.CHANGED_CLEAR,))");
  EXPECT_EQ(shown(), "   pic ePixmap @0,0 40x40\n");
  EXPECT_EQ(pane.name(), "xxx");
  run("name.changed((name.CHANGED_CLEAR,))");
  EXPECT_EQ(pane.name(), "xxx");
  run("name.changed((name.CHANGED_ALL,))");
  EXPECT_EQ(shown(), pic);
  run("plain.changed((plain.CHANGED_CLEAR,))");
  EXPECT_EQ(shown(), pic + "   raw ePixmap @40,0 40x40\n");

  // The outside name is logged quoted, once for each new name.
  log.lines.clear();
  run("name.text = 'a/x\\x01y.png'\nname.changed((name.CHANGED_ALL,))\nname.changed((name.CHANGED_ALL,))");
  ASSERT_EQ(log.lines.size(), 1U);
  EXPECT_EQ(log.lines[0], "glyphpane: picture '/skin/pics/x\\x01y.png'");
}

// Every notice but a clear writes the folder and the name on the standard output, the same name
// again too; a renderer without its widget writes nothing.
TEST_F(PictureTest, GlyphPaneWritesTheFolderAndTheNameOfEachNotice) {
  run("import io, sys\nname = Stand(text='/media/icons/23.png')\nplain = Stand(text='a/b.png')");
  py::dict items;
  items["name"] = standin("name");
  items["plain"] = standin("plain");
  open(R"(<widget source="name" render="glyphpane" name="pic" path="/skin/pics/" position="0,0" size="40,40"/>
          <widget source="plain" render="glyphpane" name="raw" position="40,0" size="40,40"/>)",
       items);
  run("from Components.Renderer.glyphpane import glyphpane\n"
      "out, sys.stdout = sys.stdout, io.StringIO()\n"
      "try:\n"
      "    name.changed((name.CHANGED_ALL,))\n"
      "    name.changed((name.CHANGED_ALL,))\n"
      "    name.changed((name.CHANGED_CLEAR,))\n"
      "    plain.changed((plain.CHANGED_ALL,))\n"
      "    plain.text = 'x\\x1b.png'\n"
      "    plain.changed((plain.CHANGED_ALL,))\n"
      "    glyphpane().changed((plain.CHANGED_ALL,))\n"
      "finally:\n"
      "    captured, sys.stdout = sys.stdout.getvalue(), out\n");
  EXPECT_EQ(standin("captured").cast<std::string>(),
            "/skin/pics/\npngname:  /skin/pics/23.png\n/skin/pics/\npngname:  /skin/pics/23.png\n"
            "\npngname:  a/b.png\n\npngname:  x\\x1b.png\n");
}

// glyphlcd on a probe screen: the source `lcd` and its renderer.
class GlyphLcdTest : public PictureTest {
 protected:
  GlyphLcdRenderer& openLcd(const std::string& attributes) {
    writeBoxFile("/picon/one.png", "png");
    writeBoxFile("/picon/two.png", "png");
    run("lcd = Stand(text='')");
    py::dict items;
    items["lcd"] = standin("lcd");
    open(R"(<widget source="lcd" render="glyphlcd" name="pic" position="0,0" )" + attributes + "/>", items);
    renderer = standin("lcd").attr("downstream_elements")[py::int_(0)];
    return renderer.cast<GlyphLcdRenderer&>();
  }
  // A new text for the source, and its change notice.
  void text(const std::string& python) { run("lcd.text = " + python + "\nlcd.changed((lcd.CHANGED_ALL,))"); }
  py::object renderer;
};

const std::string kNothing = "   pic ePixmap @0,0 200x120\n";
const std::string kOne = "   pic ePixmap @0,0 200x120: picture one.png\n";
const std::string kTwo = "   pic ePixmap @0,0 200x120: picture two.png\n";

TEST_F(GlyphLcdTest, TakesThePathOutAndDecodesAtTheSkinsSize) {
  auto& lcd = openLcd(R"(size="200,120" path="/elsewhere/" alphatest="blend")");
  EXPECT_EQ(lcd.folder(), "/elsewhere/");
  EXPECT_EQ(lcd.decodeSize(), (e2::eSize{200, 120}));
  EXPECT_EQ(dynamic_cast<e2::ePixmap*>(lcd.instance())->alphatest(), "blend");
  const py::list attributes = renderer.attr("skinAttributes");
  for (auto a : attributes) EXPECT_NE(py::str(a[py::int_(0)]).cast<std::string>(), "path");

  // The text names the file as it stands (the folder takes no part); the notice starts the
  // decode and leaves the widget as it was, the completion puts the picture in.
  EXPECT_EQ(shown(), kNothing);
  text("'/picon/one.png'");
  const auto& para = lcd.loader().para();
  EXPECT_EQ(std::make_tuple(para.width, para.height, para.aspectX, para.aspectY, para.cache, para.resize, para.background),
            std::make_tuple(200, 120, 0.0, 0.0, true, 1, std::string("#FF000000")));
  EXPECT_EQ(lcd.loader().lastFile(), box("/picon/one.png").string());
  EXPECT_TRUE(lcd.awaiting());
  EXPECT_EQ(shown(), kNothing);
  advance(0);
  EXPECT_EQ(shown(), kOne);

  // The same text again starts nothing.
  text("'/picon/one.png'");
  EXPECT_FALSE(lcd.awaiting());
  // Python reads the same state: the folder, the decode size, the name and the loader.
  run("r = lcd.downstream_elements[0]\n"
      "seen = repr((r.path, r.piconsize, r.pngname, r.PicLoad.getData() is not None))\n");
  EXPECT_EQ(standin("seen").cast<std::string>(), "('/elsewhere/', (200, 120), '/picon/one.png', True)");

  // A name that is no picture hides the widget: the earlier picture does not stay.
  text("'/picon/missing.png'");
  EXPECT_EQ(shown(), "");
  advance(0);
  EXPECT_EQ(shown(), "");
  text("'/picon/two.png'");
  advance(0);
  EXPECT_EQ(shown(), kTwo);
}

TEST_F(GlyphLcdTest, WithoutASizeDecodesAtNone) {
  auto& lcd = openLcd("");
  text("'/picon/one.png'");
  EXPECT_EQ(lcd.loader().para().width, 0);
  EXPECT_EQ(lcd.loader().para().height, 0);
}

TEST_F(GlyphLcdTest, EmptyClearAndNoStringHide) {
  auto& lcd = openLcd(R"(size="200,120")");
  text("''");  // the name it starts with: nothing happens
  EXPECT_EQ(shown(), kNothing);
  EXPECT_FALSE(lcd.awaiting());

  struct Case {
    const char* what;
    const char* change;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"an empty text", "lcd.text = ''\nlcd.changed((lcd.CHANGED_ALL,))", ""},
      {"a clear", "lcd.changed((lcd.CHANGED_CLEAR,))", std::nullopt},
      {"a number", "lcd.text = 5\nlcd.changed((lcd.CHANGED_ALL,))", std::nullopt},
      {"None", "lcd.text = None\nlcd.changed((lcd.CHANGED_ALL,))", std::nullopt},
      {"no text at all", "del lcd.text\nlcd.changed((lcd.CHANGED_ALL,))", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    text("'/picon/one.png'");
    advance(0);
    ASSERT_EQ(shown(), kOne);
    run(c.change);
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(lcd.name(), c.name);
    // The same text as before decodes again.
    text("'/picon/one.png'");
    EXPECT_TRUE(lcd.awaiting());
    advance(0);
    EXPECT_EQ(shown(), kOne);
    text("''");
  }
}

TEST_F(GlyphLcdTest, ADecodeOfAnEarlierNameIsNeverShown) {
  auto& lcd = openLcd(R"(size="200,120")");
  struct Case {
    const char* what;
    const char* then;
    std::string shows;
  };
  const Case cases[] = {
      {"another picture", "'/picon/two.png'", kTwo},
      {"an empty text", "''", ""},
      {"a missing picture", "'/picon/missing.png'", ""},
      {"no string", "0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    text("'/picon/one.png'");
    text(c.then);
    advance(0);
    EXPECT_EQ(shown(), c.shows);
    advance(100);
    EXPECT_EQ(shown(), c.shows);
    text("''");
    advance(0);
  }
  // A clear while the decode runs.
  text("'/picon/one.png'");
  run("lcd.changed((lcd.CHANGED_CLEAR,))");
  advance(0);
  EXPECT_EQ(shown(), "");
  EXPECT_FALSE(lcd.awaiting());
}

TEST_F(GlyphLcdTest, DestroyedWithADecodeRunningItHearsNoMore) {
  auto& lcd = openLcd(R"(size="200,120")");
  text("'/picon/one.png'");
  ASSERT_TRUE(lcd.loader().pending());
  ASSERT_EQ(lcd.loader().decoded.get().size(), 1U);
  lcd.destroy();
  EXPECT_TRUE(lcd.loader().decoded.get().empty());
  EXPECT_FALSE(lcd.awaiting());
  advance(0);  // the loader completes into nobody
  EXPECT_EQ(lcd.instance(), nullptr);
  EXPECT_EQ(shown(), "");
}

TEST_F(PictureTest, LoadPngGivesThePictureOfAPngFileElseNone) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  writeBoxFile("/picon/one.png", png);
  writeBoxFile("/picon/text.png", "not a picture");
  writeBoxFile("/picon/short.png", "\x89PNG");
  // A link the owner placed is followed; one into a folder anyone may write is not.
  std::filesystem::permissions(box("/picon"), static_cast<std::filesystem::perms>(0755));
  std::filesystem::create_symlink("one.png", box("/picon/owners.png"));
  writeBoxFile("/tmp/one.png", png);
  std::filesystem::permissions(box("/tmp"), static_cast<std::filesystem::perms>(01777));
  std::filesystem::create_symlink(box("/tmp/one.png"), box("/picon/link.png"));
  const auto one = e2::loadPNG("/picon/one.png");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->path, box("/picon/one.png").string());
  EXPECT_TRUE(e2::loadPNG("/picon/owners.png"));
  for (const char* name : {"/picon/missing.png", "/picon/text.png", "/picon/short.png", "/picon/link.png", "/picon", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(e2::loadPNG(name));
  }
  run("from enigma import loadPNG\n"
      "assert loadPNG('/picon/one.png').path.endswith('/picon/one.png')\n"
      "assert loadPNG('/picon/missing.png') is None\n");
}

}  // namespace
