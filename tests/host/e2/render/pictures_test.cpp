// The picture renderers agebadge and glyphpane: the rating a description or the rating file
// gives, the badge and the named picture in a screen, with present and missing pictures.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convertertest.hpp"
#include "e2/python/python.hpp"
#include "e2/render/pictures.hpp"

namespace {

namespace py = pybind11;
using e2::render::AgeBadgeRenderer;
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

TEST_F(PictureTest, GlyphPaneShowsTheNamedPictureAndHidesOnEmptyAndClear) {
  writeBoxFile("/skin/pics/23.png", "png");
  run("name = Stand(text='/media/icons/23.png')\nplain = Stand(text='/skin/pics/23.png')");
  py::dict items;
  items["name"] = standin("name");
  items["plain"] = standin("plain");
  LogCapture log;
  open(R"(<widget source="name" render="glyphpane" name="pic" path="/elsewhere/" path="/skin/pics/" alphatest="blend" position="0,0" size="40,40"/>
          <widget source="plain" render="glyphpane" name="raw" position="40,0" size="40,40"/>)",
       items);
  // The second path wins; neither reaches the widget, the other attributes do.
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

  // A clear hides the picture; a change brings it back.
  run("name.changed((name.CHANGED_CLEAR,))");
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(pane.name(), "");
  run("name.changed((name.CHANGED_ALL,))");
  EXPECT_EQ(shown(), pic);

  // The outside name is logged quoted, once for each new name.
  log.lines.clear();
  run("name.text = 'a/x\\x01y.png'\nname.changed((name.CHANGED_ALL,))\nname.changed((name.CHANGED_ALL,))");
  ASSERT_EQ(log.lines.size(), 1U);
  EXPECT_EQ(log.lines[0], "glyphpane: picture '/skin/pics/x\\x01y.png'");
}

}  // namespace
