// The picture renderer agebadge: the rating a description or the rating file gives, the badge
// in a screen, with present and missing pictures.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convertertest.hpp"
#include "e2/python/python.hpp"
#include "e2/render/pictures.hpp"

namespace {

namespace py = pybind11;
using e2::render::AgeBadgeRenderer;
using kelvo::test::ConverterTest;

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

}  // namespace
