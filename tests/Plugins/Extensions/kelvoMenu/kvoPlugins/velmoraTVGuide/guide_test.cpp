// The guide driven with keys on the manual clock over a small EPG: filling, both orders, day
// jumps, the information panel and week strip, timers and their clocks, the search menu, the
// simple event view and both desktop sizes.
#include "guidetest.hpp"

#include <fmt/format.h>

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
  EXPECT_EQ(index(), 1);  // the first event, not the day's separator above it
  press("KEY_DOWN");
  EXPECT_EQ(index(), 2);

  press("KEY_YELLOW");
  EXPECT_EQ(drawn(), (Rows{"08:00|30 min", "09:00|1h|Alpha", "12:00|1h 30m|Film", "21:00|2h 30m|Film",
                           "10:30|+1h|News", "23:30|2h|Night", "20:00|1h|zebra"}));
  EXPECT_EQ(index(), 2);  // still on Thursday's film
  EXPECT_EQ(text("key_yellow"), "Sort time");
  EXPECT_EQ(list().sortOrder, 1);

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

// The week strip as drawn, a cell a day: its letter's foreground, its bar's background and its
// letter's background colour numbers ("999" for a cell not drawn since markStrip()).
class StripTest : public GuideTest {
 protected:
  e2::MultiColorLabel& cell(const char* prefix, int n) const {
    return dynamic_cast<e2::MultiColorLabel&>(widget(prefix + std::to_string(n)));
  }
  void markStrip() const {
    for (int n = 1; n <= 7; ++n) {
      cell("semana", n).setForegroundColorNum(9);
      cell("semana", n).setBackgroundColorNum(9);
      cell("fsemana", n).setBackgroundColorNum(9);
    }
  }
  std::string strip() const {
    std::string out;
    for (int n = 1; n <= 7; ++n) {
      if (!out.empty()) out += ' ';
      out += std::to_string(cell("semana", n).foregroundColorNum()) +
             std::to_string(cell("fsemana", n).backgroundColorNum()) +
             std::to_string(cell("semana", n).backgroundColorNum());
    }
    return out;
  }
};

TEST_F(StripTest, TheInfoPanelWaitsForTheSelectionToRest) {
  open();
  markStrip();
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
  EXPECT_EQ(strip(), "000 000 000 111 000 000 000");
  EXPECT_EQ(guide().highlightedDay, 4);
  EXPECT_EQ(eval("g.ufecha"), "'01 01 26'");

  // The same day again: genre and clock only.
  markStrip();
  moveTo(2);
  EXPECT_FALSE(visible("genero"));
  advance(700);
  EXPECT_EQ(text("genero"), "Movie");
  EXPECT_TRUE(visible("img_gen"));
  EXPECT_EQ(picture("img_gen"), "movie.png");
  EXPECT_EQ(strip(), "999 999 999 999 999 999 999");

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
  EXPECT_EQ(strip(), "999 999 999 000 111 999 999");
  EXPECT_EQ(guide().highlightedDay, 5);

  // A failing genre lookup hides the genre; the date and the strip still follow.
  markStrip();
  moveTo(9);
  advance(700);
  EXPECT_FALSE(visible("genero"));
  EXPECT_EQ(text("dia"), "03");
  EXPECT_EQ(strip(), "999 999 999 999 000 111 999");
}

std::shared_ptr<e2::RecordTimerEntry> timer(const e2::eServiceReference& service, std::time_t begin, std::time_t end,
                                            std::optional<long long> eit = std::nullopt) {
  return std::make_shared<e2::RecordTimerEntry>(service, begin, end, "rec", "", eit);
}

TEST_F(GuideTest, TimersAddedAndRemovedChangeTheClocks) {
  open();
  moveTo(2);  // Thursday's film
  advance(700);
  EXPECT_FALSE(visible("sitimer"));
  EXPECT_EQ(pictures(2), std::vector<std::string>{"1.png"});  // its genre icon only

  press("KEY_GREEN");
  ASSERT_EQ(current(), "TimerEntry");
  press("KEY_GREEN");
  EXPECT_EQ(current(), "vyxEPGSelection");
  ASSERT_EQ(e2::RecordTimer::instance().timerList().size(), 1u);
  EXPECT_EQ(pictures(2), (std::vector<std::string>{"epgclock.png", "1.png"}));
  EXPECT_FALSE(visible("sitimer"));  // worked out again after the rest
  advance(700);
  EXPECT_TRUE(visible("sitimer"));
  EXPECT_EQ(picture("sitimer"), "epgclock.png");

  press("KEY_GREEN");
  ASSERT_EQ(current(), "MessageBox");
  e2::python::object(session->currentDialog()).cast<e2::MessageBox&>().ok();
  advance(0);
  EXPECT_TRUE(e2::RecordTimer::instance().timerList().empty());
  EXPECT_EQ(pictures(2), std::vector<std::string>{"1.png"});
  advance(700);
  EXPECT_FALSE(visible("sitimer"));
}

TEST_F(GuideTest, PartTimersShowTheirOwnClockPictures) {
  // One timer over the last part of Thursday's film, one over the first part of Friday's.
  auto& timers = e2::RecordTimer::instance();
  ASSERT_FALSE(timers.record(timer(kKelvoOne, january(1, 13), january(1, 14))));
  ASSERT_FALSE(timers.record(timer(kKelvoOne, january(2, 20, 30), january(2, 22))));
  open();
  // Each row shows the picture of the clock indicator of its event: the first timer ends after
  // the film, so it covers its end, the second its start.
  EXPECT_EQ(pictures(2), (std::vector<std::string>{"epgclock_post.png", "1.png"}));
  EXPECT_EQ(pictures(6), (std::vector<std::string>{"epgclock_pre.png", "1.png"}));
  EXPECT_EQ(eval("[p.path.rsplit('/', 1)[1] for p in g['list'].clocks[:5]]"),
            "['epgclock_add.png', 'epgclock_post.png', 'epgclock.png', 'epgclock_prepost.png', 'epgclock_pre.png']");
  EXPECT_EQ(eval("g['list'].clock_pre_pixmap.path.endswith('/epgclock_post.png')"), "True");
  EXPECT_EQ(eval("g['list'].clock_post_pixmap.path.endswith('/epgclock_pre.png')"), "True");
  EXPECT_EQ(eval("g['list'].clocks[1] is g['list'].clock_pre_pixmap"), "True");

  moveTo(2);
  advance(700);
  EXPECT_EQ(picture("sitimer"), pictures(2).front());
  moveTo(6);
  advance(700);
  EXPECT_EQ(picture("sitimer"), pictures(6).front());
}

TEST_F(GuideTest, ConflictsOpenTheConflictScreenAndNoConflictsAreASuccess) {
  // Two tuners, both busy on other transponders while the film runs.
  auto& timers = e2::RecordTimer::instance();
  ASSERT_FALSE(timers.record(timer(e2::eServiceReference("1:0:19:2001:402:1:C00000:0:0:0:"), january(1, 11, 30),
                                   january(1, 14))));
  ASSERT_FALSE(timers.record(timer(e2::eServiceReference("1:0:2:3001:403:1:C00000:0:0:0:"), january(1, 11, 30),
                                   january(1, 14))));
  open();
  moveTo(2);
  advance(700);
  press("KEY_GREEN KEY_GREEN");
  EXPECT_EQ(current(), "TimerSanityConflict");
  EXPECT_FALSE(guide().refreshTimer.isActive());  // nothing refreshed
  EXPECT_EQ(timers.timerList().size(), 2u);
  press("KEY_EXIT");
  advance(0);

  // A record-timer service that answers an empty list of conflicts has stored the timer.
  run(R"PY(
class Timers:
    stored = []
    def record(self, entry):
        Timers.stored.append(entry)
        return []
builtins.fake = Timers()
)PY");
  guide().recordTimers = e2::python::ref(pybind11::module_::import("builtins").attr("fake"));
  run("g.finishedAdd((True, 'entry'))\n");
  EXPECT_EQ(current(), "vyxEPGSelection");
  EXPECT_EQ(eval("builtins.fake.stored"), "['entry']");
  EXPECT_TRUE(guide().refreshTimer.isActive());  // the panel is worked out again
  // timeract is that timer: Python stops the refresh the guide started.
  EXPECT_EQ(eval("g.timeract.isActive()"), "True");
  run("g.timeract.stop()\n");
  EXPECT_FALSE(guide().refreshTimer.isActive());
  run("g.finishedAdd((False, 'other'))\n");
  EXPECT_EQ(eval("builtins.fake.stored"), "['entry']");

  // One that answers a conflict (a timer of the framework's kind) its end cannot move away from:
  // the conflict screen opens on it.
  run(R"PY(
from RecordTimer import RecordTimerEntry
from ServiceReference import ServiceReference
builtins.other = RecordTimerEntry(ServiceReference('1:0:19:2001:402:1:C00000:0:0:0:'), 0, 60, 'other', '', None)
builtins.late = RecordTimerEntry(ServiceReference('1:0:19:1001:401:1:C00000:0:0:0:'), 0, 60, 'late', '', None)
type(builtins.fake).record = lambda self, entry: self.stored.append(entry) or [builtins.other]
)PY");
  run("g.finishedAdd((True, builtins.late))\n");
  EXPECT_EQ(current(), "TimerSanityConflict");
  EXPECT_EQ(eval("[getattr(t, 'name', t) for t in builtins.fake.stored]"), "['entry', 'late', 'late']");
  press("KEY_EXIT");
  advance(0);
  EXPECT_EQ(current(), "vyxEPGSelection");
  run("del builtins.fake, builtins.other, builtins.late\n");
}

constexpr const char* kInternetPlugin = R"PY(import builtins
def kvoIMDB(session, tbusqueda=None, tevento=None):
    builtins.answers.append(('imdb', tbusqueda, tevento.getEventName() if tevento else tevento))
)PY";

// The last thing the search module or the internet plug-in was asked, with the service by name.
constexpr const char* kLastAsked =
    "tuple(x.getServiceName() if hasattr(x, 'getServiceName') else x for x in builtins.answers[-1])";

TEST_F(GuideTest, TheSearchMenuHandsTheTitleOn) {
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/kvoIMDB/plugin.py", kInternetPlugin);
  open();
  moveTo(1);
  press("KEY_BLUE");
  ASSERT_EQ(current(), "ChoiceBox");
  EXPECT_EQ(eval("session.current_dialog.getTitle()"), "'Search options.\\nSelect option:'");
  EXPECT_EQ(eval("[r[0] for r in session.current_dialog['list'].list]"),
            "['Search in EPG (All channels)', 'Search in [Kelvo One]', '--', 'Search by genre (All channels)', "
            "'Search by genre in [Kelvo One]', '--', 'Search in Internet Database movies']");
  press("KEY_2");
  EXPECT_EQ(current(), "EPGSearch");
  EXPECT_EQ(eval(kLastAsked), "('search', 'News', 'Kelvo One', False, ['favourites'], True)");
  run("session.current_dialog.close()\n");
  advance(0);

  struct Choice {
    const char* keys;
    const char* asked;
  };
  const Choice choices[] = {
      {"KEY_BLUE KEY_1", "('search', 'News', 'Kelvo One', False, ['favourites'])"},
      {"KEY_BLUE KEY_3", "('search', ':genero:', 'Kelvo One', False, ['favourites'])"},
      {"KEY_BLUE KEY_4", "('search', ':genero:', 'Kelvo One', False, ['favourites'], True)"},
      {"KEY_BLUE KEY_5", "('imdb', 'News', 'News')"},
  };
  for (const auto& c : choices) {
    press(c.keys);
    EXPECT_EQ(eval(kLastAsked), c.asked) << c.keys;
    if (current() == "EPGSearch") {
      run("session.current_dialog.close()\n");
      advance(0);
    }
    EXPECT_EQ(current(), "vyxEPGSelection") << c.keys;
  }

  // A separator row is chosen: nothing. On a day's row the title search has no title.
  run("builtins.answers.clear()\n");
  press("KEY_BLUE KEY_DOWN KEY_DOWN KEY_OK");
  EXPECT_EQ(current(), "vyxEPGSelection");
  EXPECT_EQ(answers(), "[]");
  moveTo(0);
  press("KEY_BLUE KEY_1");
  EXPECT_EQ(eval(kLastAsked), "('search', 'xNAx', 'Kelvo One', False, ['favourites'])");
  run("session.current_dialog.close()\n");
  advance(0);

  // Without a channel name the channel rows are left out.
  run("g.currentService = None\n");
  press("KEY_BLUE");
  EXPECT_EQ(eval("[r[0] for r in session.current_dialog['list'].list]"),
            "['Search in EPG (All channels)', '--', 'Search by genre (All channels)', '--', "
            "'Search in Internet Database movies']");
  press("KEY_EXIT");
  EXPECT_EQ(current(), "vyxEPGSelection");
}

TEST_F(GuideTest, TheSimpleEventViewStepsOverTheDaysAndSearches) {
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/kvoIMDB/plugin.py", kInternetPlugin);
  open();
  moveTo(3);  // Thursday's last event
  press("KEY_INFO");
  ASSERT_EQ(current(), "VyxViewSimple");
  const std::string view = "session.current_dialog";
  EXPECT_EQ(eval(view + ".skinName"), "'EventView'");
  EXPECT_EQ(eval(view + "['key_blue'].getText()"), "'Search'");
  EXPECT_EQ(eval(view + "['key_red'].getText()"), "'Internet info'");
  EXPECT_EQ(eval(view + ".event.getEventName()"), "'zebra'");
  press("KEY_RIGHT");
  EXPECT_EQ(eval(view + ".event.getEventName()"), "'Alpha'");  // over Friday's separator
  press("KEY_LEFT");
  EXPECT_EQ(eval(view + ".event.getEventName()"), "'zebra'");
  press("KEY_RIGHT KEY_RIGHT KEY_RIGHT KEY_RIGHT KEY_RIGHT KEY_RIGHT");
  EXPECT_EQ(eval(view + ".event.getEventName()"), "'Night'");  // the end: the last event stays

  press("KEY_BLUE");
  EXPECT_EQ(current(), "EPGSearch");
  EXPECT_EQ(eval(kLastAsked), "('search', 'Night', False)");
  run("session.current_dialog.close()\n");
  advance(0);
  press("KEY_RED");
  EXPECT_EQ(eval(kLastAsked), "('imdb', 'Night', 'Night')");
  press("KEY_EXIT");
  EXPECT_EQ(current(), "vyxEPGSelection");

  // INFO on a day's row opens nothing.
  moveTo(0);
  press("KEY_INFO");
  EXPECT_EQ(current(), "vyxEPGSelection");
}

TEST_F(GuideTest, ARowThatCannotBeBuiltIsDrawnEmpty) {
  LogCapture log;
  open();
  EXPECT_EQ(eval("g['list'].buildSingleEntry('1:0:1:0:0:0:0:0:0:0:', 'one', 0, 60, 'Title')"), "[None]");
  // A timer lookup that answers a picture the list does not have.
  run("g['list'].getPixmapForEntry = lambda *args: 99\ng['list'].l.invalidate()\n");
  const Rows rows = drawn();
  EXPECT_EQ(rows[0], kTimeOrder[0]);
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[4], kTimeOrder[4]);
  EXPECT_TRUE(log.contains("a row cannot be drawn and is left empty"));
  press("KEY_DOWN KEY_9");
  EXPECT_EQ(current(), "vyxEPGSelection");
  EXPECT_EQ(index(), 4);
}

TEST_F(GuideTest, RowsAreTheFrameworksEntryTuples) {
  // A timer over the whole film: its row has the clock.
  ASSERT_FALSE(e2::RecordTimer::instance().record(
      std::make_shared<e2::RecordTimerEntry>(kKelvoOne, january(1, 11, 50), january(1, 13, 40), "rec", "", 2)));
  open();
  const std::string icons = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/";
  run("from Components.MultiContent import MultiContentEntryText as T, MultiContentEntryPixmapAlphaBlend as P\n"
      "from enigma import RT_HALIGN_LEFT as L, RT_HALIGN_RIGHT as R, RT_VALIGN_CENTER as C, BT_SCALE, BT_KEEP_ASPECT_RATIO\n"
      "def plain(row):\n"
      "    pic = lambda f: ('pixmap', f.path) if type(f).__name__ == 'gPixmapPtr' else f\n"
      "    return [tuple(pic(f) for f in e) if isinstance(e, tuple) else e for e in row]\n"
      "pix = lambda path: ('pixmap', '" + root().string() + "' + path)\n"
      "fit = BT_SCALE | BT_KEEP_ASPECT_RATIO\n"
      "l = g['list']\n"
      "got = plain(l.buildSingleEntry(None, None, 'Today', None, None))\n"
      "want = [None, (4, 0, 3, 21, 21, pix('" + icons + "calendario.png')),\n"
      "        T(pos=(22, 0), size=(840, 25), font=2, flags=L | C, text='Today ' + '-' * 153, color=0x53a9ff)]\n"
      "assert got == want, got\n"
      "got = plain(l.buildSingleEntry(None, None, '-- (None) --', None, None))\n"
      "assert got == [None, T(pos=(5, 0), size=(840, 25), font=2, flags=L, text=' (None) ', color=0x777777)], got\n"
      "film = ('" + kKelvoOne.toString() + "', 2, " + std::to_string(january(1, 12)) + ", 5400, 'Film', [(1, 0, 0, 0)])\n"
      "got = plain(l.buildSingleEntry(*film))\n"
      "want = [None, T(pos=(14, 0), size=(288, 25), font=0, flags=L | C, text='12:00', color=0xe5b243),\n"
      "        T(pos=(65, 0), size=(90, 25), font=3, flags=R | C, text='1h 30m', color=0x999999),\n"
      "        T(pos=(206, 1), size=(1040, 25), font=1, flags=L | C, text='Film', color=0xffffff),\n"
      "        P(pos=(156, 2), size=(24, 24), png=pix('" + icons + "epgclock.png'), flags=fit),\n"
      "        P(pos=(790, 1), size=(23, 23), png=pix('/usr/share/enigma2/genre/1.png'), flags=fit)]\n"
      "assert got == want, got\n"
      // Rows that show the same picture share one loaded picture.
      "assert l.buildSingleEntry(*film)[5][5] is l.buildSingleEntry(*film)[5][5]\n");
}

TEST_F(GuideTest, RowsShowTheSameWhenTheBuilderIsCalledThroughPython) {
  // While nothing replaced buildSingleEntry the list draws its rows without Python in between;
  // the same rows through the Python rows, and a builder set on the instance is used. The
  // news's genre icon is a file that is missing: no picture either way.
  ASSERT_FALSE(e2::RecordTimer::instance().record(
      std::make_shared<e2::RecordTimerEntry>(kKelvoOne, january(1, 11, 50), january(1, 13, 40), "rec", "", 2)));
  run("guidelet.geticonogenero = lambda code, size: '/usr/share/enigma2/genre/%d.png' % code\n");
  open();
  auto cells = [this] {
    std::vector<std::string> out;
    const auto* box = dynamic_cast<const e2::eListbox*>(list().instance());
    for (const auto& row : box->rows()) {
      std::string line;
      for (const auto& c : row) {
        line += fmt::format("{},{} {}x{} '{}' [{}] {};{} {} | ", c.rect.pos.x, c.rect.pos.y, c.rect.size.w,
                            c.rect.size.h, c.text, c.pixmap, c.font.face, c.font.size,
                            c.color ? c.color->toString() : "-");
      }
      out.push_back(line);
    }
    return out;
  };
  const std::vector<std::string> straight = cells();
  ASSERT_EQ(straight.size(), kTimeOrder.size());
  EXPECT_NE(straight[2].find("epgclock.png"), std::string::npos) << straight[2];
  EXPECT_NE(straight[0].find("calendario.png"), std::string::npos) << straight[0];
  EXPECT_NE(straight[2].find("genre/1.png"), std::string::npos) << straight[2];
  EXPECT_EQ(straight[1].find("genre/2.png"), std::string::npos) << straight[1];

  run("l = g['list']\nl.buildSingleEntry = lambda *args: type(l).buildSingleEntry(l, *args)\nl.l.invalidate()\n");
  EXPECT_EQ(cells(), straight);
  run("l = g['list']\nl.buildSingleEntry = lambda *args: [None, (0, 0, 0, 100, 20, 0, 0, 'mine')]\n"
      "l.l.invalidate()\n");
  EXPECT_EQ(drawn(), Rows(kTimeOrder.size(), "mine"));
  run("del g['list'].buildSingleEntry\ng['list'].l.invalidate()\n");
  EXPECT_EQ(cells(), straight);
  run("guidelet.geticonogenero = search.geticonogenero\n");
}

TEST_F(GuideTest, OpensOnTheGivenServiceOrThePlayingOne) {
  e2::EpgCache::instance().add(kKelvoNews, {event(11, january(1, 12), 30, "Headlines")});
  open("'" + kKelvoNews.toString() + "'");
  EXPECT_EQ(guide().title(), "EPG - Kelvo News");
  EXPECT_EQ(drawn(), (Rows{"Today Thursday, 01 of January of 2026", "12:00|30 min|Headlines"}));
  EXPECT_EQ(picture("img_picon"), "");  // News has no picon
  press("KEY_PVR");
  EXPECT_EQ(current(), "none");

  // Without a service: the playing one, with its picon, scaled to the widget.
  open();
  EXPECT_EQ(guide().title(), "EPG - Kelvo One");
  EXPECT_EQ(picture("img_picon"), "1_0_19_1001_401_1_C00000_0_0_0.png");
  EXPECT_EQ(eval("g['list'].genero"), "True");
  EXPECT_EQ(eval("g.days[0]"), "'Monday'");
}

TEST_F(GuideTest, BothDesktops) {
  // A week of events, three hours apart: more rows than the list shows.
  std::vector<e2::EpgEvent> week;
  for (int i = 0; i < 56; ++i) week.push_back(event(100 + i, january(1, 12) + i * 3 * 3600, 180, "Programme", 1));
  e2::EpgCache::instance().flush();
  e2::EpgCache::instance().add(kKelvoOne, week);

  for (bool hd : {false, true}) {
    SCOPED_TRACE(hd ? "1920x1080" : "1280x720");
    e2::skin::setDesktopSize(hd ? e2::eSize{1920, 1080} : e2::eSize{1280, 720});
    e2::skin::clearSkins();
    ASSERT_TRUE(e2::skin::loadSkin(std::string(KELVO_SOURCE_DIR) + "/box/usr/share/enigma2/kelvoHD/skin.xml"));
    run("import sys\nfor m in [m for m in sys.modules if m.startswith('Plugins.Extensions.kelvoMenu')]:\n"
        "    del sys.modules[m]\n");
    open();
    EXPECT_EQ(list().rows().size(), 56u + 8u);  // eight days, Thursday to Thursday
    EXPECT_TRUE(visible("barrapix"));
    const auto* box = dynamic_cast<const e2::eListbox*>(list().instance());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->position(), hd ? (e2::ePoint{45, 150}) : (e2::ePoint{30, 100}));
    EXPECT_EQ(box->itemHeight(), hd ? 40 : 27);
    EXPECT_EQ(list().itemHeight, 564);
    EXPECT_EQ(eval("g['list'].getSizeSkin('fontEvent', '20')"), hd ? "['Regular', 30]" : "['Regular', 20]");
    const auto& event = box->rows().at(1);
    ASSERT_EQ(event.size(), 4u);  // begin, duration, title, genre icon
    EXPECT_EQ(event[1].rect, hd ? (e2::eRect{{96, 1}, {126, 38}}) : (e2::eRect{{65, 0}, {90, 25}}));
    EXPECT_EQ(event[2].font, hd ? (e2::gFont{"Regular", 30}) : (e2::gFont{"Regular", 20}));
    EXPECT_EQ(event[3].rect, hd ? (e2::eRect{{1180, 1}, {39, 39}}) : (e2::eRect{{790, 1}, {23, 23}}));
    EXPECT_EQ(widget("semana1").position(), hd ? (e2::ePoint{1320, 285}) : (e2::ePoint{874, 190}));
    press("KEY_EXIT");
    advance(0);
  }
}

}  // namespace
}  // namespace kelvo::test
