// The guide's date and duration texts and its row layout, as plain C++ (no interpreter).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>
#include <variant>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/datetexts.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidelet.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidescreen.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/rowlayout.hpp"
#include "e2/text/errors.hpp"
#include "e2/text/time.hpp"

namespace kelvo::guidelet {
namespace {

// Local times of the tests' time zone (Central European, summer time from 2026-03-29 02:00).
constexpr std::time_t kSunday13Dec = 1797188400;     // 2026-12-13 20:00
// All these instants are UTC seconds; the times beside them hold only when the process runs in the
// tests' time zone.
constexpr std::time_t kSaturday5Dec = 1796454000;    // 2026-12-05 08:00
constexpr std::time_t kWednesday16Dec = 1797404400;  // 2026-12-16 08:00
constexpr std::time_t kBeforeSpring = 1774737000;    // 2026-03-28 23:30, the night before the change
constexpr std::time_t kSpringDay = 1774771200;       // 2026-03-29 10:00 (a 23-hour day)
// Exactly 86400 s after kBeforeSpring, yet two calendar days on, because the day between has only
// 23 hours.
constexpr std::time_t kAfterSpring = 1774823400;     // 2026-03-30 00:30
constexpr std::time_t kSpringNight = 1774742400;     // 2026-03-29 01:00, an hour before the change
constexpr std::time_t kNewYearsEve = 1798750800;     // 2026-12-31 22:00
constexpr std::time_t kNewYear = 1798779600;         // 2027-01-01 06:00

// Takes the translator's place and hands each name back unchanged, so the English texts can be
// checked without a catalogue.
std::string same(std::string_view s) { return std::string(s); }

TEST(GuideDateTexts, DurationTexts) {
  struct Case {
    double seconds;
    bool sign;
    const char* text;
  };
  // Values sit on both sides of each limit. Up to and including 60 s the text counts seconds, cut
  // and not rounded (59.9 gives 59); below an hour it counts minutes. Hours show their minutes
  // only when there are some, and 9 h 1 min already drops them. Exactly 24 h is still "24h"; one
  // second more gives ">24h", without the plus.
  const Case cases[] = {
      {0, false, "0 s"},          {59.9, false, "59 s"},       {60, false, "60 s"},
      {60.5, false, "1 min"},     {119, false, "1 min"},       {3599.5, false, "59 min"},
      {3600, false, "1h"},        {3659, false, "1h"},         {3660, false, "1h 1m"},
      {5400, true, "+1h 30m"},    {9 * 3600, false, "9h"},     {9 * 3600 + 60, false, "9h"},
      {10 * 3600, false, "10h"},  {24 * 3600, false, "24h"},   {24 * 3600 + 1, true, ">24h"},
      {3 * 86400, false, ">24h"}, {45, true, "+45 s"},
  };
  for (const auto& c : cases) EXPECT_EQ(durationText(c.seconds, c.sign), c.text) << c.seconds;
}

TEST(GuideDateTexts, LongAndShortDates) {
  const std::tm sunday = e2::text::localtime(kSunday13Dec);
  EXPECT_EQ(longDate(sunday, same, longDateSeparator(same)), "Sunday, 13 of December of 2026");
  EXPECT_EQ(longDate(e2::text::localtime(kSaturday5Dec), same, "/"), "Saturday, 05/December/2026");
  // Only the date counts: any time of a day gives the same text.
  EXPECT_EQ(longDate(e2::text::localtime(kSunday13Dec - 19 * 3600), same, " of "),
            longDate(sunday, same, " of "));
  EXPECT_EQ(shortDate(e2::text::localtime(kWednesday16Dec), same), "Wed. 16");

  // Translated names are capitalised; the short date drops the accents of lower-case vowels
  // before it cuts the weekday, an upper-case one stays (and loses its case unless first).
  const std::map<std::string, std::string> es{{"Wednesday", "miércoles"}, {"December", "DICIEMBRE"},
                                              {"Sunday", "dOMINGO"}, {"Saturday", "sÁbado"}};
  // Names missing from the map come back in English, so each assertion below depends only on the
  // entries it uses.
  auto tr = [&](std::string_view s) {
    auto it = es.find(std::string(s));
    return it == es.end() ? std::string(s) : it->second;
  };
  // "miércoles" loses its accent first and is then cut to three letters, "Mie". In "sÁbado" the
  // capital Á is not replaced; it is merely lowered afterwards, which gives "Sáb". The cut counts
  // characters, as á takes two bytes in UTF-8.
  EXPECT_EQ(shortDate(e2::text::localtime(kWednesday16Dec), tr), "Mie. 16");
  EXPECT_EQ(shortDate(e2::text::localtime(kSaturday5Dec), tr), "Sáb. 05");
  EXPECT_EQ(longDate(sunday, tr, " de "), "Domingo, 13 de Diciembre de 2026");
}

TEST(GuideDateTexts, TomorrowIsTheNextCalendarDay) {
  // The night before the spring change: 24 hours later is already the day after tomorrow.
  const std::tm before = e2::text::localtime(kBeforeSpring);
  // Only ten and a half hours lie between the two, but the date moves from the 28th to the 29th,
  // and that is what decides.
  EXPECT_TRUE(isDayAfter(before, e2::text::localtime(kSpringDay)));
  EXPECT_FALSE(isDayAfter(before, e2::text::localtime(kBeforeSpring + 86400)));
  EXPECT_FALSE(isDayAfter(before, e2::text::localtime(kAfterSpring)));
  EXPECT_TRUE(isDayAfter(e2::text::localtime(kNewYearsEve), e2::text::localtime(kNewYear)));
  // 23 hours before 23:30 is 00:30 of the same date, so a long gap alone does not make another
  // day.
  EXPECT_TRUE(sameDay(before, e2::text::localtime(kBeforeSpring - 23 * 3600)));
  // The day is padded with a space, not a zero, and the key holds day and month without the year.
  EXPECT_EQ(dayKey(e2::text::localtime(kSaturday5Dec)), " 5.12");
}

TEST(GuideDateTexts, TimeTuplesAreCheckedAsPythonChecksThem) {
  using Fields = std::array<int, 9>;
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  // The order is that of Python's time tuple: year, month, day, hour, minute, second, weekday with
  // Monday as 0, day of the year, summer time flag.
  const Fields wednesday{2026, 12, 16, 10, 0, 0, 2, 350, 0};
  // Changes one field of the valid tuple, so a case that fails points at one check.
  auto with = [&](std::size_t field, int value) {
    Fields f = wednesday;
    f[field] = value;
    return f;
  };
  // The texts time.strftime gives for these tuples, or the error it raises.
  struct Case {
    Fields fields;
    const char* text;  // the long date, or the error's text
    bool overflow = false;
  };
  // Zero is accepted for month, day and day of the year, and month and day then read as 1. A tuple
  // counts weekdays from Monday and struct tm from Sunday, so the value becomes (weekday + 1) % 7:
  // 6 and -1 give Sunday, 7 gives Monday, while -2 stays negative and is refused. For the year,
  // kMin + 1899 less 1900 falls one below the smallest int and overflows; kMin + 1900 just fits.
  const Case cases[] = {
      {wednesday, "Wednesday, 16 of December of 2026"},
      {with(1, 13), "month out of range"},
      {with(1, -1), "month out of range"},
      {with(1, kMin), "month out of range"},
      {with(1, 0), "Wednesday, 16 of January of 2026"},
      {with(2, 40), "day of month out of range"},
      {with(2, -1), "day of month out of range"},
      {with(2, 0), "Wednesday, 01 of December of 2026"},
      {with(0, kMin), "year out of range", true},
      {with(0, kMin + 1899), "year out of range", true},
      {with(0, kMin + 1900), "Wednesday, 16 of December of -2147481748"},
      {with(0, kMax), "Wednesday, 16 of December of 2147483647"},
      {with(0, -1), "Wednesday, 16 of December of -1"},
      {with(3, 25), "hour out of range"},
      {with(3, -1), "hour out of range"},
      {with(4, 60), "minute out of range"},
      {with(5, 62), "seconds out of range"},
      {with(5, 61), "Wednesday, 16 of December of 2026"},
      {with(6, 7), "Monday, 16 of December of 2026"},
      {with(6, -1), "Sunday, 16 of December of 2026"},
      {with(6, -2), "day of week out of range"},
      {with(6, kMax), "day of week out of range"},
      {with(6, kMin), "day of week out of range"},
      {with(7, 367), "day of year out of range"},
      {with(7, -1), "day of year out of range"},
      {with(7, kMin), "day of year out of range"},
      {with(7, 0), "Wednesday, 16 of December of 2026"},
      {with(8, kMax), "Wednesday, 16 of December of 2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.fields));
    try {
      // A case that should raise but does not fails here too, because its text is the error's
      // message and no date.
      EXPECT_EQ(longDate(tupleTime(c.fields), same, " of "), c.text);
    } catch (const e2::text::OverflowError& e) {
      EXPECT_TRUE(c.overflow);
      EXPECT_STREQ(e.what(), c.text);
    } catch (const e2::text::ValueError& e) {
      EXPECT_FALSE(c.overflow);
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // The summer time flag is reduced to its sign: 5 becomes 1 and -5 becomes -1.
  EXPECT_EQ(tupleTime(with(8, 5)).tm_isdst, 1);
  EXPECT_EQ(tupleTime(with(8, -5)).tm_isdst, -1);
  // The short date shows no year, so even the largest one leaves its text as it is.
  EXPECT_EQ(shortDate(tupleTime(with(0, kMax)), same), "Wed. 16");
}

TEST(GuideDateTexts, TheDayAfterInAnyYear) {
  // Takes ordinary calendar numbers and stores them as struct tm wants them, years from 1900 and
  // months from 0. tm_yday and tm_wday stay 0 throughout, so isDayAfter must get by on year, month
  // and day alone.
  auto day = [](int year, int month, int mday) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = mday;
    return t;
  };
  constexpr int kMax = std::numeric_limits<int>::max();
  EXPECT_TRUE(isDayAfter(day(40000, 12, 31), day(40001, 1, 1)));
  // The Gregorian leap rule is carried to years before 0: -40000 divides by 400 and has a 29
  // February. 2100 has none, so 1 March follows the 28th directly; 2000 has one, so there it does
  // not.
  EXPECT_TRUE(isDayAfter(day(-40000, 2, 29), day(-40000, 3, 1)));
  EXPECT_TRUE(isDayAfter(day(2100, 2, 28), day(2100, 3, 1)));
  EXPECT_FALSE(isDayAfter(day(2000, 2, 28), day(2000, 3, 1)));
  std::tm last{};
  // tm_year at the largest int means a calendar year 1900 beyond it, so adding 1900 back in an int
  // would overflow. The comparison still has to tell 30 from 31 December, in both directions.
  last.tm_year = kMax;
  last.tm_mon = 11;
  last.tm_mday = 30;
  std::tm next = last;
  next.tm_mday = 31;
  EXPECT_TRUE(isDayAfter(last, next));
  EXPECT_FALSE(isDayAfter(next, last));
}

// ---- row layout ----

const e2::TextCell& text(const e2::MultiContentRow& row, std::size_t i) { return std::get<e2::TextCell>(row.at(i)); }
// std::get throws when the cell is of the other kind and at() when it is missing, so a row in the
// wrong order fails the test and is not misread.
const e2::PictureCell& picture(const e2::MultiContentRow& row, std::size_t i) {
  return std::get<e2::PictureCell>(row.at(i));
}
// Serves text and picture cells alike, for checks where only the place matters.
e2::eRect rectOf(const e2::MultiContentRow& row, std::size_t i) {
  return std::visit([](const auto& c) { return c.rect; }, row.at(i));
}

// Each path carries its own index, so the picture found in a row tells which code chose it.
// RowContext keeps only a pointer to this array, so a test must keep it alive while it builds
// rows.
ClockPictures clockFiles() {
  ClockPictures p;
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = "/clock" + std::to_string(i) + ".png";
  return p;
}

TEST(GuideRowLayout, DefaultsAndSkinAttributes) {
  // No attributes at all: these are the values that each failed or absent attribute falls back to
  // further down.
  const ListLayout sd = resolveLayout({}, false);
  EXPECT_EQ(sd.textPosition, 185);
  EXPECT_EQ(sd.colorDate.text, "#53a9ff");
  // The six digits fill red, green and blue; the top byte stays 0.
  EXPECT_EQ(sd.colorDate.argb, 0x0053a9ffu);
  EXPECT_EQ(sd.colorEvent.text, "#ffffff");
  EXPECT_EQ(sd.sizeDate, (FontSlot{"Regular", 21}));
  EXPECT_EQ(sd.sizeEvent, (FontSlot{"Regular", 20}));
  EXPECT_EQ(sd.posBegin, 14);
  EXPECT_EQ(sd.posGenreIcon, 793);
  EXPECT_EQ(sd.posEvent, 185);
  EXPECT_EQ(sd.posyEvent, 3);
  EXPECT_EQ(sd.cellHeight, 25);
  // The genre icon is the position that is already different in the layout itself between the two
  // desktops; eventRow scales the clock later.
  EXPECT_EQ(resolveLayout({}, true).posGenreIcon, 1190);

  const ListLayout l = resolveLayout({{"postxt", "200"},
                                      {"fontEvent", "Bold;22"},
                                      {"fonteVent", "Wide;40"},
                                      {"fontDate", "24"},
                                      {"fontBegin", "Mono;18;x"},
                                      {"colorBegin", "#101010"},
                                      {"colorBegin", "#202020"},
                                      {"fontDuration", "Bold;17"},
                                      {"fontDuration", "Bold;16"},
                                      {"sizey", "twenty"},
                                      {"colorEvent", "nocolour"}},
                                     false);
  EXPECT_EQ(l.posEvent, 200);  // follows textPosition
  // Names are case-sensitive: "fonteVent" comes later and would win as the last font, but it is a
  // different name.
  EXPECT_EQ(l.sizeEvent, (FontSlot{"Bold", 22}));
  EXPECT_EQ(l.sizeDate, (FontSlot{"Regular", 24}));
  EXPECT_EQ(l.sizeBegin, (FontSlot{"Mono", 18}));
  EXPECT_EQ(l.colorBegin.text, "#101010");             // the first one
  EXPECT_EQ(l.sizeDuration, (FontSlot{"Bold", 16}));   // the last one
  EXPECT_EQ(l.cellHeight, 25);                         // not a number: the default
  EXPECT_EQ(l.colorEvent.text, "#ffffff");             // no colour: the default
  // A family without a size is no font, so the caller gets nothing and keeps its default.
  EXPECT_FALSE(parseFontValue("Bold;").has_value());

  // A skin's number past ±1e9, as the host's coordinates: the default, as for no number.
  const ListLayout far = resolveLayout({{"posDuration", "-2147483648"},
                                        {"postxt", "1000000001"},
                                        {"posEvent", "-1000000000"},
                                        {"fontEvent", "Bold;2000000000"}},
                                       false);
  // -2147483648 fits an int but lies past the limit, so it is dropped like a word would be. The
  // limit itself is allowed, as posEvent shows. A font with such a size is dropped whole: "Bold"
  // goes with it.
  EXPECT_EQ(far.posDuration, 155);
  EXPECT_EQ(far.textPosition, 185);
  EXPECT_EQ(far.posEvent, -1000000000);
  EXPECT_EQ(far.sizeEvent, (FontSlot{"Regular", 20}));
}

// Rows of a layout at the ends of the skin's numbers: their sums stay within an int, and the
// HD scaling of them stays within the skin's numbers.
TEST(GuideRowLayout, RowsAtTheEndsOfTheSkinsNumbers) {
  const ClockPictures clocks = clockFiles();
  const EventFields e{"1:0:19:1001:401:1:C00000:0:0:0:", 7, kSunday13Dec, 5400, "Film", 1};
  RowContext ctx;
  ctx.hd = true;
  ctx.clock = 1;
  ctx.clocks = &clocks;
  for (const char* end : {"1000000000", "-1000000000"}) {
    SCOPED_TRACE(end);
    // The duration gets the opposite end, so both extremes meet in one row.
    const std::string other = end[0] == '-' ? "1000000000" : "-1000000000";
    const ListLayout l = resolveLayout({{"postxt", end}, {"posDuration", other}, {"esFecha", "1"}}, true);
    const e2::MultiContentRow row = eventRow(l, e, ctx);
    // Start, duration, title and clock. ctx has no genreIcon function, so the event's genre adds
    // no cell.
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(std::abs(rectOf(row, 3).pos.x), 1000000000);  // the clock: 1.45 x (postxt - width - 6), held
    // 2e9 * 1.45 is 2.9e9, more than an int can hold, so the product is held at the limit before
    // it becomes a coordinate.
    EXPECT_EQ(scaled(true, 2e9, 1.45), 1000000000);
    EXPECT_EQ(scaled(true, -2e9, 1.45), -1000000000);
  }
}

TEST(GuideRowLayout, EventRowOnBothDesktops) {
  const ClockPictures clocks = clockFiles();
  EventFields e{"1:0:19:1001:401:1:C00000:0:0:0:", 7, kSunday13Dec, 5400, "Film", 1};
  RowContext ctx;
  // An hour before the start, so the row shows the whole duration without a plus; while the event
  // runs it would show the time left.
  ctx.now = static_cast<double>(kSunday13Dec - 3600);  // a future event
  ctx.clock = 2;
  ctx.clocks = &clocks;
  ctx.genreIcon = [](int code) { return std::optional<std::string>("/genre" + std::to_string(code) + ".png"); };

  e2::MultiContentRow row = eventRow(resolveLayout({}, false), e, ctx);
  // The order is fixed: start, duration, title, then the clock and the genre icon if there are
  // any.
  ASSERT_EQ(row.size(), 5u);
  EXPECT_EQ(text(row, 0).rect, (e2::eRect{{14, 0}, {288, 25}}));
  EXPECT_EQ(text(row, 0).text, "20:00");
  EXPECT_EQ(text(row, 0).flags, e2::RT_HALIGN_LEFT | e2::RT_VALIGN_CENTER);
  // x plus width is 65 + 90 = 155, the default posDuration: the position is the right edge of this
  // right-aligned text. The HD row keeps that edge with 96 + 59.
  EXPECT_EQ(text(row, 1).rect, (e2::eRect{{65, 0}, {90, 25}}));
  EXPECT_EQ(text(row, 1).text, "1h 30m");
  EXPECT_EQ(text(row, 1).flags, e2::RT_HALIGN_RIGHT | e2::RT_VALIGN_CENTER);
  // The clock pushes the title from 185 to 206 to make room.
  EXPECT_EQ(text(row, 2).rect, (e2::eRect{{206, 3}, {1040, 25}}));
  EXPECT_EQ(text(row, 2).color, e2::gRGB{0x00ffffffu});
  // x is postxt less the picture's width and a gap of 6, 185 - 23 - 6 = 156; on HD it is scaled,
  // 156 * 1.45 = 226.2, cut to 226.
  EXPECT_EQ(picture(row, 3).rect, (e2::eRect{{156, 2}, {24, 24}}));
  EXPECT_EQ(picture(row, 3).picture, "/clock2.png");
  EXPECT_EQ(picture(row, 3).flags, e2::BT_SCALE | e2::BT_KEEP_ASPECT_RATIO);
  EXPECT_EQ(picture(row, 4).rect, (e2::eRect{{793, 1}, {23, 23}}));
  EXPECT_EQ(picture(row, 4).picture, "/genre1.png");

  // Code 0 draws no clock, so the genre icon moves up to index 3 and the row has four cells.
  ctx.clock = 0;
  row = eventRow(resolveLayout({}, false), e, ctx);
  EXPECT_EQ(text(row, 2).rect.pos.x, 185);  // no clock: the title at posEvent
  EXPECT_EQ(row.size(), 4u);

  ctx.hd = true;
  ctx.clock = 3;
  row = eventRow(resolveLayout({}, true), e, ctx);
  EXPECT_EQ(rectOf(row, 1), (e2::eRect{{96, 0}, {59, 25}}));
  EXPECT_EQ(rectOf(row, 2).pos.x, 217);
  EXPECT_EQ(rectOf(row, 3), (e2::eRect{{226, 3}, {36, 36}}));
  EXPECT_EQ(rectOf(row, 4), (e2::eRect{{1190, 1}, {39, 39}}));
  // The start cell is not scaled on HD; its rectangle equals the one of the smaller desktop.
  EXPECT_EQ(rectOf(row, 0), (e2::eRect{{14, 0}, {288, 25}}));
  ListLayout dated = resolveLayout({{"esFecha", "1"}}, true);
  // esFecha moves the clock to the left for the value 1 only; 2 leaves it where it is without the
  // attribute.
  EXPECT_EQ(rectOf(eventRow(dated, e, ctx), 3).pos.x, 174);
  dated = resolveLayout({{"esFecha", "2"}}, true);
  EXPECT_EQ(rectOf(eventRow(dated, e, ctx), 3).pos.x, 226);
}

TEST(GuideRowLayout, TimeLeftComesFromTheDuration) {
  // An event across the spring change: three hours from 01:00, ended at 05:00 on the clock.
  EventFields e{"1:0:1:1003:401:1:C00000:0:0:0:", 1, kSpringNight, 3 * 3600, "Night", std::nullopt};
  RowContext ctx;
  const ListLayout l = resolveLayout({}, false);
  ctx.now = static_cast<double>(kSpringNight + 1800);
  // 10800 s less the 1800 gone leaves 9000 s. Measured against the wall clock, which jumps from
  // 02:00 to 03:00, the result would be an hour too long.
  EXPECT_EQ(text(eventRow(l, e, ctx), 1).text, "+2h 30m");
  ctx.now = static_cast<double>(kSpringNight);  // both ends count as running
  EXPECT_EQ(text(eventRow(l, e, ctx), 1).text, "+3h");
  ctx.now = static_cast<double>(kSpringNight + 3 * 3600);
  EXPECT_EQ(text(eventRow(l, e, ctx), 1).text, "+0 s");
  // One second past the end the event counts as over, and the full duration returns without the
  // plus.
  ctx.now += 1;
  EXPECT_EQ(text(eventRow(l, e, ctx), 1).text, "3h");
  // Longer than a day.
  e.duration = 30 * 3600;
  // With 30 hours the event is running again and 97199 s are left, which is over a day, so the cap
  // applies to the time left as well.
  EXPECT_EQ(text(eventRow(l, e, ctx), 1).text, ">24h");
}

TEST(GuideRowLayout, GenreIconFailuresAndBadClocks) {
  const ClockPictures clocks = clockFiles();
  const ListLayout l = resolveLayout({}, false);
  EventFields e{"1:0:19:1001:401:1:C00000:0:0:0:", 7, kSunday13Dec, 600, "News", 2};
  RowContext ctx;
  ctx.clocks = &clocks;
  // An exception from the genre lookup must not cost the row: it stays with its three texts. The
  // next three cases leave the icon out as well: an empty result, an event without genre, and
  // genres switched off.
  ctx.genreIcon = [](int) -> std::optional<std::string> { throw std::runtime_error("no genres today"); };
  EXPECT_EQ(eventRow(l, e, ctx).size(), 3u);
  ctx.genreIcon = [](int) { return std::optional<std::string>(); };
  EXPECT_EQ(eventRow(l, e, ctx).size(), 3u);
  e.genre.reset();
  ctx.genreIcon = [](int) { return std::optional<std::string>("/x.png"); };
  EXPECT_EQ(eventRow(l, e, ctx).size(), 3u);
  ctx.showGenre = false;
  e.genre = 3;
  EXPECT_EQ(eventRow(l, e, ctx).size(), 3u);
  // The pictures have indexes 0 to 29. A code past them is a mistake of the caller and, unlike a
  // missing genre icon, is reported by an exception.
  ctx.clock = 30;
  EXPECT_THROW(eventRow(l, e, ctx), std::out_of_range);
}

TEST(GuideRowLayout, SeparatorRows) {
  const ListLayout l = resolveLayout({}, false);
  e2::MultiContentRow none = separatorRow(l, "-- (No events -- here) --");
  ASSERT_EQ(none.size(), 1u);
  // Each "--" is taken out and the spaces around it stay, hence the double space in the middle.
  // This row has no picture and no dashed rule.
  EXPECT_EQ(text(none, 0).text, " (No events  here) ");
  EXPECT_EQ(text(none, 0).rect, (e2::eRect{{5, 0}, {840, 25}}));
  EXPECT_EQ(text(none, 0).flags, e2::RT_HALIGN_LEFT);
  EXPECT_EQ(text(none, 0).color, e2::gRGB{l.colorDeactivated.argb});

  // Leading dashes alone do not make a notice: "--" and "-- x" are drawn as day rows, with their
  // text unchanged.
  for (const char* shown : {"Today Sunday, 13 of December of 2026", "--", "-- x"}) {
    e2::MultiContentRow day = separatorRow(l, shown);
    ASSERT_EQ(day.size(), 2u) << shown;
    EXPECT_EQ(picture(day, 0).form, e2::EntryForm::Short);
    EXPECT_EQ(picture(day, 0).rect, (e2::eRect{{0, 3}, {21, 21}}));
    EXPECT_EQ(picture(day, 0).picture, kCalendarPicture);
    // The text starts just right of the calendar picture, which is 21 wide.
    EXPECT_EQ(text(day, 1).rect, (e2::eRect{{22, 0}, {840, 25}}));
    EXPECT_EQ(text(day, 1).text, std::string(shown) + dashedRule());
    EXPECT_EQ(text(day, 1).color, e2::gRGB{l.colorDate.argb});
  }
  EXPECT_EQ(dashedRule().size(), 154u);
}

TEST(GuideClockIndicator, CodesFromTheTimersOfTheService) {
  const std::string one = "1:0:19:1001:401:1:C00000:0:0:0:";
  const std::string two = "1:0:19:1002:401:1:C00000:0:0:0:";
  constexpr std::time_t b = 100000;
  constexpr long long d = 3600;
  // The event runs from 100000 to 103600 with id 42, and the spans below are placed around it.
  // inTimer is the caller's claim that some timer touches the event; the timers then decide which
  // code it gets.
  auto code = [&](std::vector<TimerSpan> timers, bool inTimer = true, std::time_t begin = 100000) {
    return clockCode(one, begin, d, 42, inTimer, timers);
  };
  // Runs from 99400 to 104200 and carries the event's id. The next two carry none and cover one
  // end each: 99400 to 100600 and 100600 to 104200.
  const TimerSpan covering{one, 42, b - 600, b + d + 600};
  const TimerSpan start{one, std::nullopt, b - 600, b + 600};
  const TimerSpan end{one, std::nullopt, b + 600, b + d + 600};
  EXPECT_EQ(code({covering}), 1);
  // A covering timer decides even when it comes last, so the partial ones before it must not end
  // the search.
  EXPECT_EQ(code({start, end, covering}), 1);
  EXPECT_EQ(code({start}), 2);
  EXPECT_EQ(code({end}), 3);
  EXPECT_EQ(code({start, end}), 5);
  // 4 is what remains when the event is said to have a timer but no span explains it. The start
  // must lie strictly before the event's to count as 2, and enclosing the event without its id is
  // not enough for 1.
  EXPECT_EQ(code({{two, 42, b, b + d}}), 4);                      // another service's timer
  EXPECT_EQ(code({{one, std::nullopt, b, b + 600}}), 4);          // begins with the event
  EXPECT_EQ(code({{one, std::nullopt, b - 60, b + d + 60}}), 4);  // encloses it
  // Any one of these gives no clock: inTimer false, no timers at all, or an event that begins at
  // 0.
  EXPECT_EQ(code({covering}, false), 0);
  EXPECT_EQ(code({}, true), 0);
  EXPECT_EQ(code({covering}, true, 0), 0);
  EXPECT_EQ(clockPicture(2), std::string(kIconFolder) + "epgclock_pre.png");
}

TEST(GuideSearch, UnusableTitlesBecomeTheMarker) {
  // The comparison ignores case and also knows the text in parentheses; an empty title counts as
  // no information too.
  for (const char* t : {"", "No Information", "NO INFORMATION", "(no information)"}) {
    EXPECT_EQ(searchText(t, "No Information"), "xNAx") << t;
  }
  // Only the whole title counts: one extra full stop makes it an ordinary title, searched as it
  // is.
  EXPECT_EQ(searchText("No Information.", "No Information"), "No Information.");
  EXPECT_EQ(searchText("Film", "No Information"), "Film");
}

}  // namespace
}  // namespace kelvo::guidelet
