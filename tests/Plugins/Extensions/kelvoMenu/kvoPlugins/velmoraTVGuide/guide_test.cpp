// The guide driven with keys on the manual clock over a small EPG: filling, both orders, day
// jumps, the information panel and week strip, timers and their clocks, the search menu, the
// simple event view and both desktop sizes.
#include "guidetest.hpp"

#include "e2/screens/choicebox.hpp"
#include "e2/screens/messagebox.hpp"

namespace kelvo::test {
namespace {

using Rows = std::vector<std::string>;

const Rows kTimeOrder = {
    "Today Thursday, 01 of January of 2026", "10:30|+1h|News", "12:00|1h 30m|Film", "20:00|1h|zebra",
    "Tomorrow Friday, 02 of January of 2026", "09:00|1h|Alpha", "21:00|2h 30m|Film",
    "Saturday, 03 of January of 2026", "08:00|30 min", "23:30|2h|Night"};

TEST_F(GuideTest, FillsTheDaysAndSortsBothWays) {
  open();
  EXPECT_EQ(guide().title(), "EPG - Kelvo One");
  EXPECT_EQ(drawn(), kTimeOrder);
  EXPECT_EQ(text("key_yellow"), "Sort A-Z");
  press("KEY_DOWN KEY_DOWN");
  EXPECT_EQ(index(), 2);

  press("KEY_YELLOW");
  EXPECT_EQ(drawn(), (Rows{"08:00|30 min", "09:00|1h|Alpha", "12:00|1h 30m|Film", "21:00|2h 30m|Film",
                           "10:30|+1h|News", "23:30|2h|Night", "20:00|1h|zebra"}));
  EXPECT_EQ(index(), 2);  // still on Thursday's film
  EXPECT_EQ(text("key_yellow"), "Sort time");
  EXPECT_EQ(list().orden, 1);

  press("KEY_YELLOW");
  EXPECT_EQ(drawn(), kTimeOrder);
  EXPECT_EQ(index(), 2);
  EXPECT_EQ(text("key_yellow"), "Sort A-Z");

  // Sorting on a day's separator keeps the channel: the rows come back, never "no events".
  press("KEY_1 KEY_YELLOW");
  EXPECT_EQ(drawn().size(), 7u);
  press("KEY_YELLOW");
  EXPECT_EQ(drawn(), kTimeOrder);

  // The red key does nothing.
  press("KEY_RED");
  EXPECT_EQ(current(), "vyxEPGSelection");
  EXPECT_EQ(drawn(), kTimeOrder);
}


TEST_F(GuideTest, DayJumpsGoFromSeparatorToSeparator) {
  open();
  struct Step {
    int from;
    const char* keys;
    int to;
  };
  const Step steps[] = {
      {0, "KEY_9", 4},           {4, "KEY_FASTFORWARD", 7}, {7, "KEY_9", 0},  // the last day goes to the top
      {9, "KEY_9", 0},           {2, "KEY_9", 4},
      {9, "KEY_7", 7},           // a later event: its own day's separator
      {8, "KEY_7", 4},           // a day's first event: the day before
      {7, "KEY_REWIND", 4},      {0, "KEY_7", 7},  // the top: the last day
      {1, "KEY_7", 7},           {6, "KEY_1", 0},
  };
  for (const auto& s : steps) {
    moveTo(s.from);
    press(s.keys);
    EXPECT_EQ(index(), s.to) << s.keys << " from " << s.from;
  }
  // Up and down stop on separators like on events.
  moveTo(3);
  press("KEY_DOWN");
  EXPECT_EQ(index(), 4);
  press("KEY_UP KEY_UP");
  EXPECT_EQ(index(), 2);

  // In title order there are no days to jump to.
  press("KEY_YELLOW");
  moveTo(1);
  press("KEY_9");
  EXPECT_EQ(index(), 1);
  press("KEY_7");
  EXPECT_EQ(index(), 1);
}

TEST_F(GuideTest, ADayWithoutEventsAndAnEmptyChannel) {
  e2::EpgCache::instance().flush();
  e2::EpgCache::instance().add(kKelvoOne, {event(1, january(1, 12), 60, "Only")});
  open();
  EXPECT_EQ(drawn(), (Rows{"Today Thursday, 01 of January of 2026", "12:00|1h|Only"}));
  press("KEY_7");
  EXPECT_EQ(index(), 1);  // one day: the last row
  guide().close(e2::python::ref(pybind11::make_tuple()));
  advance(0);

  open("'" + kKelvoNews.toString() + "'");
  EXPECT_EQ(drawn(), (Rows{" (No events available) "}));
  press("KEY_9 KEY_7");
  EXPECT_EQ(index(), 0);
  EXPECT_FALSE(visible("barrapix"));
}

// The week strip's colour calls, as the screen makes them: (widget, foreground/background, n).
constexpr const char* kRecordStrip = R"PY(
builtins.paint = []
for n in range(1, 8):
    for name in ('semana%d' % n, 'fsemana%d' % n):
        w = g[name]
        w.setForegroundColorNum = (lambda name: lambda c: builtins.paint.append((name, 'fg', c)))(name)
        w.setBackgroundColorNum = (lambda name: lambda c: builtins.paint.append((name, 'bg', c)))(name)
)PY";

std::string stripCalls(std::initializer_list<std::pair<int, int>> cells) {
  std::string out = "[";
  for (auto [n, c] : cells) {
    const std::string day = std::to_string(n), colour = std::to_string(c);
    if (out.size() > 1) out += ", ";
    out += "('semana" + day + "', 'fg', " + colour + "), ('fsemana" + day + "', 'bg', " + colour + "), ('semana" + day +
           "', 'bg', " + colour + ")";
  }
  return out + "]";
}

TEST_F(GuideTest, TheInfoPanelWaitsForTheSelectionToRest) {
  open();
  run(kRecordStrip);
  EXPECT_EQ(text("semana1") + text("semana2") + text("semana3") + text("semana4") + text("semana5") +
                text("semana6") + text("semana7"),
            "MTWTFSS");
  EXPECT_EQ(text("fsemana3"), " ");
  EXPECT_FALSE(visible("genero"));
  EXPECT_FALSE(visible("sitimer"));

  moveTo(1);  // News, Thursday
  advance(699);
  EXPECT_FALSE(visible("genero"));
  EXPECT_EQ(text("dia"), "");
  advance(1);
  EXPECT_TRUE(visible("genero"));
  EXPECT_EQ(text("genero"), "News");
  EXPECT_FALSE(visible("img_gen"));  // no picture for the news
  EXPECT_EQ(text("dia"), "01");
  EXPECT_EQ(text("mes"), "january");
  EXPECT_EQ(eval("builtins.paint"), stripCalls({{1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 0}, {6, 0}, {7, 0}}));
  EXPECT_EQ(guide().antdia, 4);
  EXPECT_EQ(eval("g.ufecha"), "'01 01 26'");

  // The same day again: genre and clock only.
  run("builtins.paint.clear()\n");
  moveTo(2);
  EXPECT_FALSE(visible("genero"));
  advance(700);
  EXPECT_EQ(text("genero"), "Movie");
  EXPECT_TRUE(visible("img_gen"));
  EXPECT_EQ(picture("img_gen"), "movie.png");
  EXPECT_EQ(eval("builtins.paint"), "[]");

  // A day's separator cancels the refresh and leaves the date as it was.
  run("search.genre_calls.clear()\n");
  moveTo(4);
  EXPECT_FALSE(visible("genero"));
  EXPECT_FALSE(visible("img_gen"));
  advance(2000);
  EXPECT_EQ(eval("search.genre_calls"), "[]");
  EXPECT_EQ(text("dia"), "01");

  // Five moves in a row: one refresh, for the last row (Friday's Alpha: no genre text, so no
  // picture either). Only the two cells that change are drawn.
  for (int row : {5, 6, 5, 6, 5}) {
    moveTo(row);
    advance(300);
  }
  advance(400);
  EXPECT_EQ(eval("search.genre_calls"), "['Alpha']");
  EXPECT_FALSE(visible("genero"));
  EXPECT_FALSE(visible("img_gen"));
  EXPECT_EQ(text("dia"), "02");
  EXPECT_EQ(eval("builtins.paint"), stripCalls({{4, 0}, {5, 1}}));
  EXPECT_EQ(guide().antdia, 5);

  // A failing genre lookup hides the genre; the date and the strip still follow.
  run("builtins.paint.clear()\n");
  moveTo(9);
  advance(700);
  EXPECT_FALSE(visible("genero"));
  EXPECT_EQ(text("dia"), "03");
  EXPECT_EQ(eval("builtins.paint"), stripCalls({{5, 0}, {6, 1}}));
}

}  // namespace
}  // namespace kelvo::test
