#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seasons.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "seasonmarks.hpp"
#include "e2/python/python.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::taskwarden {
namespace {

struct Case {
  std::string name, description;
  long long season, episode;
};

void expectAll(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE("title " + e2::text::repr(c.name) + ", description " + e2::text::repr(c.description));
    const auto got = extractSeason(c.name, c.description);
    EXPECT_EQ(got.season, c.season);
    EXPECT_EQ(got.episode, c.episode);
  }
}

TEST(ExtractSeason, MarksOfTitleAndDescription) {
  expectAll({
      {"Los casos (T4)", "Drama", 4, 0},
      {"Serie", R"(T3 "Episodio 12 de 20")", 3, 12},
      // "7\"" is no number: the quoted text is read whole
      {"Serie", R"("Episodio 7" T2 )", 2, 7},
      // no blank after the number, and the quoted form is tried only after one with a blank
      {"Serie", R"("Episodio 7")", 1, 0},
      // without the quote "Episodio" counts as "Ep" + one character, and "sodio" is no number
      {"Serie", "Episodio 5 ", 1, 0},
      {"Serie", "Ep.9 T1 ", 1, 9},
      {"Serie", "Ep 12 ", 1, 12},
      {"Serie", "T05 Ep:03 ", 5, 3},
      // "Temporada " gives "emporada", not numeric: the next mark is read
      {"Serie", "Temporada 2 T4 ", 4, 0},
      {"Serie", "T2x05 ", 1, 0},
      {"Serie (T2)", "'Episodio 3'", 2, 3},
      // the title's mark decides even when it is no number: the description's is not read
      {"Serie (Tx)", "T5 Ep.4 ", 1, 4},
      {"Serie (T 2)", "x", 2, 0},
      {"Serie (T2) (T3)", "x", 2, 0},
      // the first match only, even when a later one would read
      {"Serie", "Ep.x Ep.8 ", 1, 0},
      {"Serie", "'Episodio x' 'Episodio 4'", 1, 0},
      // a quoted mark with a blank wins over the others
      {"Serie", R"("Episodio 5 x" Ep.8 )", 1, 5},
      {"Serie", R"("Episodio x y" 'Episodio 4' Ep.8 )", 1, 0},
  });
}

TEST(ExtractSeason, EmptyDescriptionReadsNothing) {
  EXPECT_EQ(extractSeason("any", ""), (SeasonEpisode{1, 0}));
  EXPECT_EQ(extractSeason("Serie (T4)", ""), (SeasonEpisode{1, 0}));
  EXPECT_EQ(extractSeason("", "T4 Ep.2 "), (SeasonEpisode{4, 2}));
}

// Python's int() and str.isnumeric() decide what a mark's text is worth.
TEST(ExtractSeason, NumbersReadAsPythonReadsThem) {
  expectAll({
      // numeric for the season's test but no integer: no season, and the episode is still read
      {"Serie", "T² Ep.4 ", 1, 4},
      {"Serie", "T½ Ep.4 ", 1, 4},
      {"Serie", "Tⅻ T3 Ep.4 ", 1, 4},
      {"Serie", R"(T² "Episodio 6 ")", 1, 6},
      // decimal digits of any script
      {"Serie", "T٣ Ep.٧ ", 3, 7},
      {"Serie", "T３ Ep.１２ ", 3, 12},
      {"Serie (T٤)", "x", 4, 0},
      // underscores between digits read where int() alone decides; "_" is not numeric
      {"Serie (T1_0)", "x", 10, 0},
      {"Serie", "Ep.1_2 ", 1, 12},
      {"Serie", "T1_0 Ep.1__2 ", 1, 0},
      // surrounding white space (any of Python's) and a sign
      {"Serie (T 4 )", "x", 4, 0},
      {"Serie (T\u00a02)", "x", 2, 0},
      {"Serie (T-2)", "x", -2, 0},
      {"Serie", "T+2 Ep.-3 ", 1, -3},
      // beyond what a season or an episode can hold: not read
      {"Serie", "T99999999999999999999 Ep.4 ", 1, 4},
      {"Serie", "Ep.99999999999999999999 ", 1, 0},
  });
}

// A blank is the space character alone; the dot and the negated classes take line breaks.
TEST(ExtractSeason, LineBreaksAndTabsAreNoBlanks) {
  expectAll({
      {"Serie", "T2\tEp.5\n ", 1, 5},
      {"Serie", "T2\nT3 ", 1, 0},
      {"Serie", "T2\n T3 ", 3, 0},
      {"Serie", "T\u00a02 ", 1, 0},
      {"Serie", "Ep.\n8 ", 1, 8},
      {"Serie", "Ep\n9 ", 1, 9},
      {"Serie (T\n4)", "x", 4, 0},
      {"Serie", "\"Episodio 7\"\n", 1, 0},
      {"Serie", "\"Episodio 7\n\" ", 1, 7},
      // "Episodio" without its blank is an "Ep" mark of the text "sodio\t7\"", read first
      {"Serie", "\"Episodio\t7\" Ep.2 ", 1, 0},
      {"Serie", "'Episodio 3\n'", 1, 3},
      {"Serie", "'Episodio\n3'", 1, 0},
  });
}

// Ill-formed UTF-8 is no character of a mark; a NUL is a character like any other, and no white
// space for int().
TEST(ExtractSeason, IllFormedTextAndControlBytes) {
  expectAll({
      {"Serie (T\xff)", "T3 ", 3, 0},
      {"Serie (T4) \xff\xfe", "x", 4, 0},
      {"\xc3(T\xe2\x82", "T3\xff T5 Ep.6 ", 5, 6},
      {"\xff", "\xf0\x9f\x80", 1, 0},
      {std::string("Serie (T\0", 9) + "4)", std::string("Ep.7\0 ", 6), 1, 0},
      {"Serie", std::string("T\0 Ep.\0""8 ", 9), 1, 0},
  });
}

// Texts as Spanish-language guides write them.
TEST(ExtractSeason, SpanishGuideTexts) {
  expectAll({
      {"Amar es para siempre", "Temporada 3. Episodio 7. Luisita y Amelia preparan la boda.", 1, 0},
      {"Amar es para siempre (T3)", "Temporada 3. Episodio 7. Luisita y Amelia preparan la boda.", 3, 0},
      {"Cuéntame cómo pasó", "T3 Ep.12 Antonio recibe una oferta. Serie (2001).", 3, 12},
      {"Cuéntame cómo pasó (T21)", "Drama familiar. T21 Ep.7 La familia Alcántara viaja a Sagrillas.", 21, 7},
      {"El secreto de Puente Viejo",
       "T1 \"Episodio 45 de 120\" Pepa descubre la carta.\nDirector: Aurora Guerra. Intérpretes: ...", 1, 45},
      {"La que se avecina", "Serie de humor. \"Episodio 7\" Los vecinos de Mirador de Montepinar. T12 ", 12, 7},
      {"Los Serrano", "'Episodio 3' Temporada 2. Diego y Lucía se casan.", 1, 3},
      // "Episodio" is itself an "Ep" mark, so the later "Ep.12 " is never reached
      {"Águila Roja", "Temporada 3. Episodio 7. La boda T3 Ep.12 ", 3, 0},
      {"Hospital Central (T٤)", "Ep.12 Urgencias.", 4, 12},
  });
}

// Python's re over the same texts is the reference: generated titles and descriptions made of the
// marks' pieces (their fixed texts in many places, cut and repeated), read as a plug-in written in
// Python reads them.
class ExtractSeasonAsPython : public kelvo::test::BoxTest {};

TEST_F(ExtractSeasonAsPython, GeneratedTextsReadAsPythonsReReadsThem) {
  python();
  const auto reference = e2::python::definePython("season_marks", kelvo::test::kPythonSeasonMarks)["season_episode"];
  static const std::vector<std::string> pieces = {
      "T", "(T", ")", "(", " ", "  ", "2", "12", "x", "Ep", "Ep.", "Ep:", "E", "p", ".", "\"", "'",
      "\"Episodio ", "'Episodio ", "Episodio", "\"Episodio", "\n", "\t", "\xc3\xa9", "T\xc2\xb2 ", "7\"", "de 20"};
  std::mt19937 random(20261217);
  const auto text = [&](int most) {
    std::string out;
    for (int n = std::uniform_int_distribution<int>(0, most)(random); n > 0; --n) {
      out += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    }
    return out;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string name = text(4), description = text(10);
    const auto [season, episode] = reference(name, description).cast<std::pair<long long, long long>>();
    const auto got = extractSeason(name, description);
    ASSERT_EQ(got, (SeasonEpisode{season, episode}))
        << "title " << e2::text::repr(name) << ", description " << e2::text::repr(description) << ": got "
        << got.season << ", " << got.episode;
  }
}

}  // namespace
}  // namespace kelvo::taskwarden
