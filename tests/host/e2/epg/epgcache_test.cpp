// The EPG cache: XMLTV guides with channel maps, the order of a service's events, lookups, title
// search, the time query, the cache's own file and the sources read on first use.
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "boxtest.hpp"
#include "epg_fixtures.hpp"
#include "e2/config/config.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/base/files.hpp"
#include "e2/base/notice.hpp"
#include "e2/epg/epgfile.hpp"
#include "e2/epg/xmltv.hpp"
#include "e2/text/unicode.hpp"
#include "sim/sampleguide.hpp"

namespace {

using e2::EpgCache;
using e2::EpgEvent;
using e2::eServiceReference;
using kelvo::test::BoxTest;
using kelvo::test::LogCapture;
using namespace kelvo::test::epg;

e2::ChannelMap map(std::string_view text = kMap) {
  e2::ChannelMap m;
  m.parse(text, "test map");
  return m;
}

std::vector<std::string> titles(const std::vector<const EpgEvent*>& events) {
  std::vector<std::string> out;
  for (const auto* e : events) out.push_back(e->name);
  return out;
}

std::vector<std::string> titles(const std::vector<EpgCache::Match>& matches) {
  std::vector<std::string> out;
  for (const auto& m : matches) out.emplace_back(m.title());
  return out;
}

// Waits until the file system's clock has moved past the status-change time of a file (it ticks
// coarsely), so that a change made now gives the file another one.
void waitForTheFileClock(const std::filesystem::path& path) {
  struct stat file {};
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  const auto probe = path.parent_path() / ".clock-probe";
  for (int i = 0; i < 2000; ++i) {
    std::ofstream(probe) << i;
    struct stat now {};
    if (::stat(probe.c_str(), &now) == 0 &&
        (now.st_ctim.tv_sec != file.st_ctim.tv_sec || now.st_ctim.tv_nsec != file.st_ctim.tv_nsec)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::filesystem::remove(probe);
}

EpgEvent event(std::time_t begin, int duration, std::string name, int id = 0) {
  EpgEvent e;
  e.begin = begin;
  e.duration = duration;
  e.name = std::move(name);
  e.id = id;
  return e;
}

TEST(XmltvTime, FormsAndZones) {
  struct Case {
    const char* text;
    std::optional<std::time_t> expected;
  };
  const Case cases[] = {
      {"20260101190000 +0000", kT0},
      {"20260101200000 +0100", kT0},
      {"20260101140000 -0500", kT0},
      {"20260101200000+0100", kT0},
      {"20260101193000 +00:30", kT0},
      {"20260101190000", kT0},
      {"20260101190000 Z", kT0},
      {"20260101190000 UTC", kT0},
      {"202601011900", kT0},
      {"2026010119", kT0},
      {"20260101", kT0 - 19 * 3600},
      {"20240229120000 +0000", 1709208000},
      {"20250229120000 +0000", std::nullopt},  // no 29 February in 2025
      {"20261301190000", std::nullopt},
      {"20260101250000", std::nullopt},
      {"2026010119000", std::nullopt},
      {"20260101190000 CET", std::nullopt},
      {"20260101190000 +2500", std::nullopt},
      {"2026-01-01", std::nullopt},
      {"", std::nullopt},
      {"19690101000000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(e2::parseXmltvTime(c.text), c.expected) << c.text;
}

TEST(XmltvGenres, EnglishCategoriesAndTheRest) {
  EXPECT_EQ(e2::genreOfCategory("Comedy"), (EpgEvent::Genre{0x1, 0x4, 0, 0}));
  EXPECT_EQ(e2::genreOfCategory(" current AFFAIRS "), (EpgEvent::Genre{0x2, 0x0, 0, 0}));
  EXPECT_EQ(e2::genreOfCategory("Children's"), (EpgEvent::Genre{0x5, 0x0, 0, 0}));
  EXPECT_EQ(e2::genreOfCategory("Sport"), (EpgEvent::Genre{0x4, 0x0, 0, 0}));
  EXPECT_FALSE(e2::genreOfCategory("No Genre"));
  EXPECT_FALSE(e2::genreOfCategory(""));
}

TEST(ChannelMapText, SeveralServicesPerIdAndBadEntriesSkipped) {
  LogCapture log;
  auto m = map();
  ASSERT_NE(m.find("kelvo.news"), nullptr);
  EXPECT_EQ(m.find("kelvo.news")->size(), 2u);
  EXPECT_EQ(m.find("kelvo.news")->at(1).getPath(), "http://stream.example/news");
  EXPECT_EQ(m.find("kelvo.one")->size(), 1u);  // the same reference twice counts once
  EXPECT_EQ(m.find("kelvo.two"), nullptr);      // ids are compared as written
  EXPECT_EQ(m.find("broken"), nullptr);
  EXPECT_EQ(m.entries(), 4u);
  EXPECT_TRUE(log.contains("no service reference 'not a reference'"));
  EXPECT_TRUE(log.contains("has no id"));
  e2::ChannelMap other;
  EXPECT_FALSE(other.parse("<tv/>", "x"));
  EXPECT_FALSE(other.parse("<channels><channel", "x"));
}

// A map's declaration is read as XML reads it, and names the encoding of its ids.
TEST(ChannelMapText, InTheEncodingItDeclares) {
  e2::ChannelMap m;
  ASSERT_TRUE(m.parse("<?xml version=\"1.0\" encoding\r\n=\r\n\"ISO-8859-1\"?>\r\n<channels><channel id=\"caf\xE9\">"
                      "1:0:19:1001:401:1:C00000:0:0:0:</channel></channels>",
                      "map"));
  EXPECT_NE(m.find("caf\xC3\xA9"), nullptr);
}

class EpgTest : public BoxTest {
 protected:
  EpgCache cache;
};

TEST_F(EpgTest, XmltvWithMap) {
  LogCapture log;
  const auto result = cache.importXmltvText(kGuide, map(), "guide.xml");
  EXPECT_EQ(result.programmes, 5u);  // the open-ended last one of kelvo.news is left out
  EXPECT_EQ(result.skipped, 5u);
  EXPECT_EQ(result.unmapped, 2u);
  EXPECT_EQ(result.events, 6u);
  for (const char* line : {"programme 5 skipped: bad start time '2026-01-01'", "programme 6 skipped: no title",
                           "programme 7 skipped: it ends before it starts", "programme 8 skipped: no channel",
                           "has no stop time and no next programme", "2 programmes of 2 channels"}) {
    EXPECT_TRUE(log.contains(line)) << line;
  }

  EXPECT_EQ(titles(cache.window(kOne, kT0 - 3600)),
            (std::vector<std::string>{"The Film", "News at Nine", "Late Show", "Night"}));
  const EpgEvent* film = cache.find(kOne, kT0 + 600, 0);
  ASSERT_NE(film, nullptr);
  EXPECT_EQ(film->begin, kT0);
  EXPECT_EQ(film->duration, 5400);
  EXPECT_EQ(film->shortDescription, "Part one");
  EXPECT_EQ(film->extendedDescription, "A long story.");
  EXPECT_EQ(film->genres, (std::vector<EpgEvent::Genre>{{1, 0, 0, 0}, {1, 4, 0, 0}}));
  ASSERT_EQ(film->parentalRatings.size(), 1u);
  EXPECT_EQ(film->parentalRatings[0].country, "DEU");
  EXPECT_EQ(film->parentalRatings[0].rating, 9);
  ASSERT_EQ(film->components.size(), 1u);
  EXPECT_EQ(film->components[0].streamContent, 1);
  EXPECT_EQ(film->components[0].componentType, 3);
  // A programme without a stop time ends where the next one begins.
  const EpgEvent* late = cache.find(kOne, kT0 + 2 * 3600, 0);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->name, "Late Show");
  EXPECT_EQ(late->duration, 3600);

  // One id, two services; the DVB service under another service type shares its events.
  for (const auto& ref : {kNews, kNewsStream, eServiceReference("1:0:19:1003:401:1:C00000:0:0:0:")}) {
    const EpgEvent* e = cache.find(ref, kT0 + 60, 0);
    ASSERT_NE(e, nullptr) << ref.toString();
    EXPECT_EQ(e->name, "Headlines");
  }
  EXPECT_EQ(cache.find(kTwo, kT0 + 60, 0), nullptr);

  // Ids: 16 bits, distinct per service, the same when the guide comes again (which adds nothing).
  std::set<int> ids;
  for (const auto* e : cache.window(kOne, kT0 - 3600)) {
    EXPECT_GT(e->id, 0);
    EXPECT_LE(e->id, 0xFFFF);
    ids.insert(e->id);
  }
  EXPECT_EQ(ids.size(), 4u);
  const auto before = cache.schedule(kOne);
  cache.importXmltvText(kGuide, map(), "guide.xml");
  const auto after = cache.schedule(kOne);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].id, before[i].id);
  EXPECT_EQ(cache.eventCount(), 6u);
}

TEST_F(EpgTest, TheBoxLanguageChoosesAmongTitles) {
  auto guide = [](const char* titles) {
    return std::string("<tv><programme start=\"20260101190000\" stop=\"20260101200000\" channel=\"kelvo.one\">") +
           titles + "</programme></tv>";
  };
  struct Case {
    const char* titles;
    const char* expected;
  };
  const Case cases[] = {
      {"<title lang=\"de\">Eins</title><title lang=\"en-GB\">One</title>", "One"},
      {"<title lang=\"de\">Eins</title><title lang=\"fr\">Un</title>", "Eins"},
      {"<title>Erster</title><title>Zweiter</title>", "Erster"},
      {"<title><![CDATA[Rock & Roll]]></title>", "Rock & Roll"},
  };
  for (const auto& c : cases) {
    cache.flush();
    cache.importXmltvText(guide(c.titles), map(), "titles");
    const EpgEvent* e = cache.find(kOne, kT0, 0);
    ASSERT_NE(e, nullptr) << c.titles;
    EXPECT_EQ(e->name, c.expected);
  }
}

TEST_F(EpgTest, EncodingsAsDeclared) {
  const std::string programme =
      "<tv><programme start=\"20260101190000\" stop=\"20260101200000\" channel=\"kelvo.one\"><title>Caf\xE9 \x80</title>"
      "</programme></tv>";
  struct Case {
    std::string declaration;
    const char* expected;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Café \xC2\x80"},
      // Line ends around its "=", as XML reads a declaration.
      {"<?xml version=\"1.0\" encoding=\n\"ISO-8859-1\"?>", "Café \xC2\x80"},
      {"<?xml version=\"1.0\"\r\nencoding\r\n=\r\n'ISO-8859-1'?>\r\n", "Café \xC2\x80"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "Café €"},
      // Read as UTF-8 and not: a stray byte is one U+FFFD, not the loss of the guide.
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "Caf\xEF\xBF\xBD \xEF\xBF\xBD"},
      {"", "Caf\xEF\xBF\xBD \xEF\xBF\xBD"},
  };
  // Declared ISO-8859-1, written in UTF-8.
  cache.importXmltvText(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tv><programme start=\"20260101200000\" stop=\"20260101210000\" "
      "channel=\"kelvo.one\"><title>Caf\xC3\xA9</title></programme></tv>",
      map(), "mislabelled");
  EXPECT_EQ(cache.find(kOne, kT0 + 3600, 0)->name, "Café");
  // ISO-8859-15 read as itself, not as ISO-8859-1: its 0xA4 is the euro sign.
  cache.importXmltvText(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><tv><programme start=\"20260101210000\" stop=\"20260101220000\" "
      "channel=\"kelvo.one\"><title>5 \xA4</title></programme></tv>",
      map(), "latin-9");
  EXPECT_EQ(cache.find(kOne, kT0 + 7200, 0)->name, "5 €");
  for (const auto& c : cases) {
    cache.flush();
    cache.importXmltvText(c.declaration + programme, map(), "encoding");
    const EpgEvent* e = cache.find(kOne, kT0, 0);
    ASSERT_NE(e, nullptr) << c.declaration;
    EXPECT_EQ(e->name, c.expected) << c.declaration;
  }
  // What is wrong in it besides its bytes is refused as ElementTree refuses it, where it stands.
  cache.flush();
  LogCapture log;
  cache.importXmltvText(programme + "<tv/>", map(), "junk");
  EXPECT_EQ(cache.find(kOne, kT0, 0), nullptr);
  EXPECT_TRUE(log.contains("XMLTV guide 'junk' not read: junk after document element: line 1, column 118"))
      << testing::PrintToString(log.lines);
}

TEST_F(EpgTest, NewEventsReplaceTheOnesTheyConflictWith) {
  struct Case {
    const char* what;
    std::vector<EpgEvent> incoming;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"overlap replaces both", {event(1500, 200, "X")}, {"X", "C"}},
      {"inside replaces", {event(1100, 100, "X")}, {"X", "B", "C"}},
      {"in the gap adds", {event(2200, 800, "X")}, {"A", "B", "X", "C"}},
      {"touching adds", {event(2200, 100, "X"), event(2900, 100, "Y")}, {"A", "B", "X", "Y", "C"}},
      {"no length at an edge stays beside", {event(1600, 0, "Z")}, {"A", "Z", "B", "C"}},
      {"no length inside replaces", {event(1300, 0, "Z")}, {"Z", "B", "C"}},
      {"the same slot replaces", {event(1000, 600, "A2")}, {"A2", "B", "C"}},
      {"later of two in conflict wins", {event(2200, 600, "X"), event(2400, 600, "Y")}, {"A", "B", "Y", "C"}},
  };
  for (const auto& c : cases) {
    cache.flush();
    cache.add(kOne, {event(1000, 600, "A"), event(1600, 600, "B"), event(3000, 600, "C")});
    cache.add(kOne, c.incoming);
    EXPECT_EQ(titles(cache.window(kOne, 0)), c.expected) << c.what;
  }
  // A zero-length item at the same moment as a programme is kept beside it, also on a repeat.
  cache.flush();
  for (int round = 0; round < 2; ++round) cache.add(kOne, {event(1000, 0, "Z"), event(1000, 600, "A")});
  EXPECT_EQ(titles(cache.window(kOne, 0)), (std::vector<std::string>{"Z", "A"}));
}

TEST_F(EpgTest, LookupsByTimeDirectionAndId) {
  cache.add(kOne, {event(1000, 600, "A", 1), event(1600, 600, "B", 2), event(3000, 600, "C", 3),
                   event(3600, 0, "Z", 4), event(3600, 600, "D", 5)});
  struct Case {
    std::time_t when;
    int direction;
    const char* expected;  // nullptr: none
  };
  const Case cases[] = {
      {999, 0, nullptr},  {1000, 0, "A"},    {1599, 0, "A"},     {1600, 0, "B"},    {2500, 0, nullptr},
      {3600, 0, "D"},     {4200, 0, nullptr}, {1200, 1, "B"},    {2200, 1, "C"},    {2500, 1, "C"},
      {3300, 1, "Z"},     {4000, 1, nullptr}, {1200, -1, nullptr}, {1700, -1, "A"}, {2500, -1, "B"},
      {3700, -1, "Z"},    {500, -1, nullptr}, {500, 1, "A"},
  };
  for (const auto& c : cases) {
    const EpgEvent* e = cache.find(kOne, c.when, c.direction);
    EXPECT_EQ(e ? e->name : "-", c.expected ? c.expected : "-") << c.when << " " << c.direction;
  }
  clock().setWall(1700);
  EXPECT_EQ(cache.lookup(kOne, -1, 0)->name, "B");
  EXPECT_EQ(cache.lookup(kOne, -1, 1)->name, "C");
  EXPECT_EQ(cache.lookupById(kOne, 3)->name, "C");
  EXPECT_FALSE(cache.lookupById(kOne, 99));
  EXPECT_FALSE(cache.lookup(kTwo, 1200, 0));

  EXPECT_EQ(titles(cache.window(kOne, 1200, 3000)), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(titles(cache.window(kOne, 2500, 3001)), (std::vector<std::string>{"C"}));
  EXPECT_EQ(titles(cache.window(kOne, 3600, 3601)), (std::vector<std::string>{"Z", "D"}));
  EXPECT_EQ(titles(cache.window(kOne, -1)), (std::vector<std::string>{"B", "C", "Z", "D"}));

  // The time query: from the first event, or from the one running at a time for some minutes.
  auto drain = [&] {
    std::vector<std::string> out;
    while (auto e = cache.nextTimeEntry()) out.push_back(e->name);
    return out;
  };
  ASSERT_TRUE(cache.startTimeQuery(kOne));
  EXPECT_EQ(drain(), (std::vector<std::string>{"A", "B", "C", "Z", "D"}));
  EXPECT_FALSE(cache.nextTimeEntry());
  ASSERT_TRUE(cache.startTimeQuery(kOne, 1700, 30));
  EXPECT_EQ(drain(), (std::vector<std::string>{"B", "C"}));
  EXPECT_FALSE(cache.startTimeQuery(kTwo));
  EXPECT_FALSE(cache.nextTimeEntry());
}

TEST_F(EpgTest, TitleSearchForms) {
  auto described = [](EpgEvent e, const char* s, const char* x) {
    e.shortDescription = s;
    e.extendedDescription = x;
    return e;
  };
  cache.add(kOne, {described(event(1000, 600, "Tatort"), "Krimi", "Kommissare"), event(1600, 600, "Tagesschau"),
                   event(2200, 600, "ÉTÉ en France"), event(2800, 600, "Der Tatortreiniger"), event(3400, 600, "")});
  cache.add(kTwo, {event(900, 600, "tatort"), described(event(5000, 600, "Tatort"), "Krimi", "Kommissare"),
                   event(5600, 600, "Straße"), described(event(6200, 600, "Tatort"), "Krimi", "Andere")});
  using T = EpgCache::SearchType;
  constexpr auto kCase = EpgCache::CASE_CHECK, kNoCase = EpgCache::NO_CASE_CHECK;
  struct Case {
    T type;
    std::string text;
    EpgCache::CaseCheck check;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {EpgCache::EXAKT_TITLE_SEARCH, "Tatort", kCase, {"Tatort", "Tatort", "Tatort"}},
      {EpgCache::EXAKT_TITLE_SEARCH, "tatort", kCase, {"tatort"}},
      {EpgCache::EXAKT_TITLE_SEARCH, "TATORT", kNoCase, {"tatort", "Tatort", "Tatort", "Tatort"}},
      {EpgCache::EXAKT_TITLE_SEARCH, "Tator", kNoCase, {}},
      {EpgCache::PARTIAL_TITLE_SEARCH, "tatort", kCase, {"tatort"}},
      {EpgCache::PARTIAL_TITLE_SEARCH, "tatort", kNoCase, {"tatort", "Tatort", "Der Tatortreiniger", "Tatort", "Tatort"}},
      {EpgCache::PARTIAL_TITLE_SEARCH, "ortrein", kCase, {"Der Tatortreiniger"}},
      {EpgCache::START_TITLE_SEARCH, "Der", kCase, {"Der Tatortreiniger"}},
      {EpgCache::START_TITLE_SEARCH, "der", kCase, {}},
      {EpgCache::START_TITLE_SEARCH, "TAG", kNoCase, {"Tagesschau"}},
      {EpgCache::END_TITLE_SEARCH, "REINIGER", kNoCase, {"Der Tatortreiniger"}},
      // Letter case of accented letters through the host's full case folding; accents stay.
      {EpgCache::PARTIAL_TITLE_SEARCH, "été", kNoCase, {"ÉTÉ en France"}},
      {EpgCache::PARTIAL_TITLE_SEARCH, "été", kCase, {}},
      {EpgCache::PARTIAL_TITLE_SEARCH, "ete", kNoCase, {}},
      {EpgCache::EXAKT_TITLE_SEARCH, "STRASSE", kNoCase, {"Straße"}},
      {EpgCache::PARTIAL_TITLE_SEARCH, "nothing", kNoCase, {}},
      // Each title is matched on its own: nothing spans two, a text with a NUL matches none.
      {EpgCache::EXAKT_TITLE_SEARCH, "", kNoCase, {""}},
      {EpgCache::END_TITLE_SEARCH, "CE", kNoCase, {"ÉTÉ en France"}},
      {EpgCache::START_TITLE_SEARCH,
       "",
       kCase,
       {"tatort", "Tatort", "Tagesschau", "ÉTÉ en France", "Der Tatortreiniger", "", "Tatort", "Straße", "Tatort"}},
      {EpgCache::PARTIAL_TITLE_SEARCH, std::string("Tatort\0Tag", 10), kCase, {}},
      {EpgCache::END_TITLE_SEARCH, std::string("\0", 1), kCase, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(titles(cache.search(c.type, c.text, c.check)), c.expected) << c.text << " " << int(c.type);
  }
  // The first matches by begin.
  EXPECT_EQ(titles(cache.search(EpgCache::PARTIAL_TITLE_SEARCH, "", kNoCase, 2)),
            (std::vector<std::string>{"tatort", "Tatort"}));
  // A narrow search of several titles among many events sorts what they hold (by begin, then
  // service); a broad one walks the events in that order; both stop at the limit.
  {
    EpgCache many;
    std::vector<EpgEvent> fill;
    for (int i = 0; i < 200; ++i) fill.push_back(event(kT0 + 600 * i, 600, "Filler " + std::to_string(i % 7)));
    many.add(kOne, fill);
    many.add(kTwo, {event(kT0 + 1200, 600, "Rare B"), event(kT0 + 3000, 600, "Rare A"),
                    event(kT0 + 6000, 600, "Rare B")});
    many.add(e2::eServiceReference("1:0:19:1009:401:1:C00000:0:0:0:"), {event(kT0 + 1200, 600, "Rare A")});
    many.add(kOne, {event(kT0 + 3000, 600, "Rare C")});  // a title come last, on the first service
    const auto rare = many.search(EpgCache::PARTIAL_TITLE_SEARCH, "RARE", kNoCase);
    EXPECT_EQ(titles(rare), (std::vector<std::string>{"Rare B", "Rare A", "Rare C", "Rare A", "Rare B"}));
    ASSERT_EQ(rare.size(), 5u);
    EXPECT_EQ(*rare[0].service, kTwo);  // the same begin: the service that came first
    EXPECT_EQ(*rare[2].service, kOne);
    EXPECT_EQ(rare[2].begin(), kT0 + 3000);
    EXPECT_EQ(titles(many.search(EpgCache::PARTIAL_TITLE_SEARCH, "RARE", kNoCase, 2)),
              (std::vector<std::string>{"Rare B", "Rare A"}));
    const auto broad = many.search(EpgCache::PARTIAL_TITLE_SEARCH, "e", kNoCase, 3);
    EXPECT_EQ(titles(broad), (std::vector<std::string>{"Filler 0", "Filler 1", "Filler 2"}));
    EXPECT_EQ(many.search(EpgCache::PARTIAL_TITLE_SEARCH, "e", kNoCase).size(), 204u);
  }

  const auto matches = cache.search(EpgCache::EXAKT_TITLE_SEARCH, "tatort", kCase);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(*matches[0].service, kTwo);

  // Similar broadcasts: the same title and descriptions elsewhere, the event itself left out.
  const int id = cache.find(kOne, 1000, 0)->id;
  const auto similar = cache.similar(kOne, id);
  ASSERT_EQ(similar.size(), 1u);
  EXPECT_EQ(*similar[0].service, kTwo);
  EXPECT_EQ(similar[0].begin(), 5000);
  EXPECT_TRUE(cache.similar(kOne, 12345).empty());

  // The index follows changes.
  cache.add(kTwo, {event(5000, 600, "Polizeiruf")});
  EXPECT_EQ(titles(cache.search(EpgCache::EXAKT_TITLE_SEARCH, "Tatort", kCase)),
            (std::vector<std::string>{"Tatort", "Tatort"}));
  EXPECT_EQ(cache.search(EpgCache::PARTIAL_TITLE_SEARCH, "polizei", kNoCase).size(), 1u);

  // Similar broadcasts after changes that leave most titles unused, an earlier one among them:
  // the titles are numbered anew when the index is made again.
  cache.add(kTwo, {event(7000, 600, "Der Tatortreiniger")});
  cache.add(kOne, {event(1600, 600, "Sportschau")});  // Tagesschau goes
  std::vector<EpgEvent> many;
  for (int i = 0; i < 5000; ++i) many.push_back(event(100000 + i * 60, 60, "Folge " + std::to_string(i)));
  cache.add(kTwo, std::move(many));
  cache.add(kTwo, {event(100000, 5000 * 60, "Marathon")});  // in place of all of them
  const auto again = cache.similar(kOne, cache.find(kOne, 2800, 0)->id);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(*again[0].service, kTwo);
  EXPECT_EQ(again[0].begin(), 7000);
}

TEST_F(EpgTest, BoundsOfTextsAndEvents) {
  LogCapture log;
  EpgEvent e = event(1000, 600, std::string(300, 'x') + "\xC3\xA9");
  e.shortDescription = "bad \xFF byte";
  e.extendedDescription = std::string(EpgCache::kMaxExtendedDescription + 10, 'y');
  cache.add(kOne, {e, event(-5, 10, "negative"), event(2000, EpgCache::kMaxDuration + 1, "too long")});
  ASSERT_EQ(cache.eventCount(), 1u);
  const EpgEvent* stored = cache.find(kOne, 1000, 0);
  EXPECT_EQ(stored->name, std::string(EpgCache::kMaxTitle, 'x'));
  EXPECT_EQ(stored->shortDescription, "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(stored->extendedDescription.size(), EpgCache::kMaxExtendedDescription);
  EXPECT_TRUE(log.contains("texts over the cache's bounds, cut"));

  // A service keeps its newest events.
  std::vector<EpgEvent> many;
  for (std::size_t i = 0; i < EpgCache::kMaxEventsPerService + 5; ++i) {
    many.push_back(event(static_cast<std::time_t>(10000 + i * 60), 60, "e"));
  }
  cache.add(kTwo, many);
  const auto schedule = cache.schedule(kTwo);
  ASSERT_EQ(schedule.size(), EpgCache::kMaxEventsPerService);
  EXPECT_EQ(schedule.front().begin, 10000 + 5 * 60);
  EXPECT_TRUE(log.contains("5 oldest events dropped"));
  std::set<int> ids;
  for (const auto& s : schedule) ids.insert(s.id);
  EXPECT_EQ(ids.size(), schedule.size());
}

// Titles and descriptions from every source come without C0 control characters (an escape
// sequence in a title would reach the terminal of whoever prints it); descriptions keep their
// line breaks. An XMLTV guide cannot hold one: XML has no place for it, raw or as a reference, and
// the guide is refused as ElementTree refuses it.
TEST_F(EpgTest, ControlCharactersAreLeftOutOfTitlesAndDescriptions) {
  const std::string title = "\x1b]0;owned\x07The \x1b[31mFilm\tTonight";
  const std::string description = "First\x1b[2J line\nsecond\tline\x08";
  const std::string cleanTitle = "]0;ownedThe [31mFilm Tonight";
  const std::string cleanDescription = "First[2J line\nsecond\tline";
  auto expectClean = [&](const EpgEvent* e) {
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, cleanTitle);
    EXPECT_EQ(e->shortDescription, cleanDescription);
    EXPECT_EQ(e->extendedDescription, cleanDescription);
  };
  EpgEvent film = event(kT0, 1800, title, 7);
  film.shortDescription = film.extendedDescription = description;

  {
    SCOPED_TRACE("added");
    cache.add(kOne, {film});
    expectClean(cache.find(kOne, kT0, 0));
  }
  {
    SCOPED_TRACE("the cache's file");
    const std::vector<const EpgEvent*> view = {&film};
    EpgCache fromFile;
    std::string why;
    ASSERT_TRUE(fromFile.deserialize(e2::epgfile::write({{&kOne, view}}), why)) << why;
    expectClean(fromFile.find(kOne, kT0, 0));
  }
  // A guide with such a byte (or a reference to one) is read all the same, the control left out
  // as everywhere else; a reference in a CDATA section is text.
  auto written = [](std::string_view text, const char* form) {
    std::string out;
    for (const char c : text) {
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || form == nullptr) out += c;
      else out += fmt::format(fmt::runtime(form), static_cast<int>(c));
    }
    return out;
  };
  for (const char* form : {static_cast<const char*>(nullptr), "&#{};", "&#x{:x};", "&#x{:X};", "&#000{};"}) {
    SCOPED_TRACE(form ? form : "raw");
    LogCapture log;
    EpgCache fromGuide;
    fromGuide.importXmltvText(
        "<tv><programme start=\"20260101190000 +0000\" stop=\"20260101193000 +0000\" channel=\"kelvo.one\"><title>" +
            written(title, form) + "</title><sub-title>" + written(description, form) + "</sub-title><desc>" +
            written(description, form) + "</desc></programme>\n<programme start=\"20260101193000 +0000\" "
            "stop=\"20260101200000 +0000\" channel=\"kelvo.one\"><title><![CDATA[A &#27; B]]></title></programme></tv>",
        map(), "guide");
    expectClean(fromGuide.find(kOne, kT0, 0));
    ASSERT_NE(fromGuide.find(kOne, kT0 + 1800, 0), nullptr);
    EXPECT_EQ(fromGuide.find(kOne, kT0 + 1800, 0)->name, "A &#27; B");
    EXPECT_FALSE(log.contains("not read")) << testing::PrintToString(log.lines);
  }
}

// The titles of a guide's programmes, each service's in begin order, services in the map's order.
std::vector<std::string> allTitles(const EpgCache& cache, const e2::ChannelMap& m, std::string_view ids) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < ids.size();) {
    const std::size_t end = std::min(ids.find(' ', at), ids.size());
    if (const auto* refs = m.find(ids.substr(at, end - at))) {
      for (const auto& e : cache.schedule(refs->front())) out.push_back(e.name);
    }
    at = end + 1;
  }
  return out;
}

constexpr std::string_view kSampleIds = "kelvo.one kelvo.two kelvo.news kelvo.sport kelvo.kids kelvo.movies kelvo.radio kelvo.jazz";

std::string utf16(std::string_view utf8, bool bigEndian) {
  std::string out;
  auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto d = e2::text::decodeAt(utf8, i);
    i += d.len;
    if (d.cp < 0x10000) {
      unit(d.cp);
    } else {
      unit(0xD800 + ((d.cp - 0x10000) >> 10));
      unit(0xDC00 + ((d.cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// A guide written in UTF-16, in either byte order, with a byte order mark or only declared, is
// read whole from its file (in parts: it is larger than one), as ElementTree reads it.
TEST_F(EpgTest, Utf16GuidesAreReadWhole) {
  e2::ChannelMap m;
  ASSERT_TRUE(m.parse(kelvobox::sampleChannelMap(), "sample map"));
  const std::string guide = kelvobox::sampleGuide(kT0);
  const auto declaration = guide.find("encoding=\"utf-8\"");
  ASSERT_LT(declaration, 64u);
  const auto expected = cache.importXmltvText(guide, m, "sample");
  ASSERT_GT(expected.events, 1000u);
  const auto titles = allTitles(cache, m, kSampleIds);
  std::string declared = guide;
  declared.replace(declaration, 16, "encoding=\"UTF-16\"");
  const struct {
    const char* what;
    std::string bytes;
  } forms[] = {
      {"little-endian with a byte order mark", utf16("\uFEFF" + guide, false)},
      {"big-endian with a byte order mark", utf16("\uFEFF" + guide, true)},
      {"little-endian, declared", utf16(declared, false)},
      {"big-endian, declared", utf16(declared, true)},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.what);
    ASSERT_GT(f.bytes.size(), std::size_t{512} << 10);
    const auto file = writeBoxFile("/etc/epgimport/utf16.xml", f.bytes);
    EpgCache fromFile;
    const auto result = fromFile.importXmltv(file, m);
    EXPECT_EQ(result.events, expected.events);
    EXPECT_EQ(result.programmes, expected.programmes);
    EXPECT_EQ(allTitles(fromFile, m, kSampleIds), titles);
  }
}

// A guide declared in windows-1250 is read through that codec, its programmes' titles as
// ElementTree reads them (python3's answer, where there is one); declared so but written in
// UTF-8, it is read as UTF-8, as a guide declared ISO-8859-1 is.
TEST_F(EpgTest, AGuideInWindows1250) {
  const std::vector<std::string> titles = {"P\xF8\xED" "b\xECh l\xE1sky", "\xA3\xF3" "d\x9F noc\xB9", "\x8E" "ena a mu\x9E",
                                           "\x8Cwiat wed\xB3ug Kiepskich"};
  const std::vector<std::string> utf8 = {"Příběh lásky", "Łódź nocą", "Žena a muž", "Świat według Kiepskich"};
  auto guide = [](const std::vector<std::string>& titles) {
    std::string out = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<tv>\n";
    for (std::size_t i = 0; i < titles.size(); ++i) {
      out += fmt::format("<programme start=\"202601011{}0000 +0000\" stop=\"202601011{}0000 +0000\" channel=\"kelvo.one\">"
                         "<title>{}</title></programme>\n",
                         i, i + 1, titles[i]);
    }
    return out + "</tv>\n";
  };
  auto read = [&](const std::filesystem::path& file) {
    EpgCache c;
    c.importXmltv(file, map());
    std::vector<std::string> out;
    for (const auto& e : c.schedule(kOne)) out.push_back(e.name);
    return out;
  };
  const auto file = writeBoxFile("/etc/epgimport/cp1250.xml", guide(titles));
  EXPECT_EQ(read(file), utf8);
  EXPECT_EQ(read(writeBoxFile("/etc/epgimport/utf8.xml", guide(utf8))), utf8);

  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "for p in ET.parse(sys.argv[1]).getroot().iter('programme'):\n"
      "    sys.stdout.buffer.write(p.findtext('title').encode('utf-8') + b'\\n')\n";
  writeBoxFile("/tmp/titles.py", script);
  FILE* python = ::popen(("python3 " + box("/tmp/titles.py").string() + " " + file.string() + " 2>/dev/null").c_str(), "r");
  ASSERT_NE(python, nullptr);
  std::string answer;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, python)) > 0;) answer.append(buffer, n);
  if (::pclose(python) != 0) GTEST_SKIP() << "no python3 to compare with";
  std::vector<std::string> python3;
  for (std::size_t at = 0, end; (end = answer.find('\n', at)) != std::string::npos; at = end + 1) {
    python3.push_back(answer.substr(at, end - at));
  }
  EXPECT_EQ(read(file), python3);
}

// A guide cut short (a grabber killed while it wrote it) is refused as ElementTree refuses it,
// and nothing of it is imported, though its programmes up to the cut were read; what the cache
// held stays.
TEST_F(EpgTest, ACutGuideImportsNothing) {
  e2::ChannelMap m;
  ASSERT_TRUE(m.parse(kelvobox::sampleChannelMap(), "sample map"));
  const std::string guide = kelvobox::sampleGuide(kT0);
  cache.add(kOne, {event(kT0 - 7 * 86400, 600, "Last week")});
  for (const std::size_t cut : {guide.size() / 2, guide.size() - 7}) {
    LogCapture log;
    const auto file = writeBoxFile("/etc/epgimport/cut.xml", guide.substr(0, cut));
    const auto result = cache.importXmltv(file, m);
    EXPECT_EQ(result.events, 0u);
    EXPECT_EQ(cache.eventCount(), 1u);
    EXPECT_TRUE(log.contains("not read: ")) << testing::PrintToString(log.lines);
  }
}

// A file's layout reads through bytes and a descriptor that are not its own: it moves with them,
// and is never copied (a copy could outlive them and read another file through the same number).
static_assert(!std::is_copy_constructible_v<e2::epgfile::Layout> && !std::is_copy_assignable_v<e2::epgfile::Layout>);
static_assert(std::is_nothrow_move_constructible_v<e2::epgfile::Layout>);

// The cache's file is checked whole when it is read, and a service's events are decoded when the
// service is first asked for; the search and the counts read the file as it lies; what changes or
// writes the cache decodes them all first.
TEST_F(EpgTest, TheFileIsDecodedOneServiceAtATime) {
  const eServiceReference kThree("1:0:19:1004:401:1:C00000:0:0:0:");
  EpgEvent film = event(kT0, 5400, "Film", 7);
  film.shortDescription = "Part one";
  cache.add(kOne, {film, event(kT0 + 5400, 1800, "News", 8)});
  cache.add(kTwo, {event(kT0 - 1800, 1800, "Two"), film});
  cache.add(kThree, {event(kT0 - 600, 600, "Three"), event(kT0, 600, "Film")});
  const std::string bytes = cache.serialize();

  // Service two's events come unsorted, one in conflict with another and one with a text that is
  // no UTF-8 (a file no cache wrote): it is decoded when the file is read, keeping them as add()
  // would, and logged then; service one is left in the file.
  const std::vector<EpgEvent> messy = {event(kT0 + 3600, 600, "Late", 3), event(kT0, 1800, "First", 3),
                                       event(kT0 + 600, 600, "Inside", 9), event(kT0 + 1800, 600, "Bad \xFF")};
  std::vector<const EpgEvent*> messyView;
  for (const auto& e : messy) messyView.push_back(&e);
  const std::vector<const EpgEvent*> oneView = {&film};
  const std::string messyBytes = e2::epgfile::write({{&kOne, oneView}, {&kTwo, messyView}});
  EpgCache messyCache;
  std::string why;
  {
    LogCapture log;
    ASSERT_TRUE(messyCache.deserialize(messyBytes, why)) << why;
    EXPECT_TRUE(log.contains("1 events had texts over the cache's bounds, cut"));
  }
  EXPECT_EQ(titles(messyCache.search(EpgCache::EXAKT_TITLE_SEARCH, "Film", EpgCache::CASE_CHECK)),
            (std::vector<std::string>{"Film"}));
  ASSERT_NE(messyCache.find(kOne, kT0, 0), nullptr);
  EpgCache added;
  added.add(kTwo, messy);
  {
    const auto decoded = messyCache.schedule(kTwo);
    const auto expected = added.schedule(kTwo);
    ASSERT_EQ(decoded.size(), expected.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      EXPECT_EQ(decoded[i].name, expected[i].name);
      EXPECT_EQ(decoded[i].begin, expected[i].begin);
      EXPECT_EQ(decoded[i].id, expected[i].id);
    }
  }
  EXPECT_EQ(titles(messyCache.window(kTwo, 0)), (std::vector<std::string>{"Inside", "Bad \xEF\xBF\xBD", "Late"}));

  // A clean file: one service decoded, then what needs them all.
  EpgCache lazy;
  ASSERT_TRUE(lazy.deserialize(bytes, why)) << why;
  const EpgEvent* two = lazy.find(kTwo, kT0 - 1800, 0);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->name, "Two");
  EXPECT_EQ(lazy.serialize(), bytes);
  ASSERT_TRUE(lazy.deserialize(bytes, why)) << why;
  EXPECT_EQ(titles(lazy.search(EpgCache::EXAKT_TITLE_SEARCH, "Film", EpgCache::CASE_CHECK)),
            (std::vector<std::string>{"Film", "Film", "Film"}));
  ASSERT_TRUE(lazy.deserialize(bytes, why)) << why;
  const auto similar = lazy.similar(kOne, 7);
  ASSERT_EQ(similar.size(), 1u);
  EXPECT_EQ(similar[0].service->toString(), kTwo.toString());
  ASSERT_TRUE(lazy.deserialize(bytes, why)) << why;
  EXPECT_EQ(lazy.eventCount(), 6u);
  // Two titles of the file that are one to the cache (a control character left out): a search
  // finds the events of both, with a limit too.
  {
    const EpgEvent marked = event(kT0 + 7200, 600, "Fi\x01lm", 4);
    const std::vector<const EpgEvent*> markedView = {&marked};
    EpgCache twice;
    ASSERT_TRUE(twice.deserialize(e2::epgfile::write({{&kOne, oneView}, {&kThree, markedView}}), why)) << why;
    for (long max : {0L, 2L}) {
      const auto found = twice.search(EpgCache::EXAKT_TITLE_SEARCH, "Film", EpgCache::CASE_CHECK, max);
      EXPECT_EQ(titles(found), (std::vector<std::string>{"Film", "Film"}));
      ASSERT_EQ(found.size(), 2u);
      EXPECT_EQ(found[0].titleNumber(), found[1].titleNumber());
      EXPECT_EQ(found[1].begin(), kT0 + 7200);
      EXPECT_EQ(found[1].id(), 4);
    }
  }
  EXPECT_EQ(lazy.serviceCount(), 3u);

  // Changes to services not decoded yet: an event that comes in replaces the file's event it
  // conflicts with; a service flushed takes its file events out of the count.
  ASSERT_TRUE(lazy.deserialize(bytes, why)) << why;
  lazy.add(kTwo, {event(kT0 + 900, 1800, "Replacing")});
  EXPECT_EQ(titles(lazy.window(kTwo, 0)), (std::vector<std::string>{"Two", "Replacing"}));
  ASSERT_TRUE(lazy.deserialize(bytes, why)) << why;
  lazy.flush(kThree);
  EXPECT_EQ(lazy.eventCount(), 4u);
  EXPECT_EQ(lazy.find(kThree, kT0, 0), nullptr);
  EXPECT_EQ(lazy.find(kOne, kT0, 0)->name, "Film");
}

// Guides imported one after another: after each, the cache keeps what it holds as one file in
// memory, the services the guide left alone copied as they lie, the strings and titles they share
// kept once. It holds what it was given: the file it saves is the one a cache given the same
// events in one go saves.
TEST_F(EpgTest, GuidesImportedOneAfterAnotherKeepWhatTheyGave) {
  const auto guide = [](std::string_view channel, std::time_t from, int count, std::string_view title) {
    std::string xml;
    for (int i = 0; i < count; ++i) {
      const auto at = [](std::time_t t) { return fmt::format("{:%Y%m%d%H%M%S} +0000", fmt::gmtime(t)); };
      xml += fmt::format("<programme start=\"{}\" stop=\"{}\" channel=\"{}\"><title>{}</title>"
                         "<desc>Episode {}</desc></programme>\n",
                         at(from + 1800 * i), at(from + 1800 * (i + 1)), channel, title, i % 3);
    }
    return xml;
  };
  const auto tv = [](const std::string& programmes) { return "<tv>\n" + programmes + "</tv>\n"; };
  const auto m = map();
  cache.importXmltvText(tv(guide("kelvo.one", kT0, 6, "Serial") + guide("Kelvo.Two", kT0, 2, "Two")), m, "first");
  // Two's second programme replaced, News's two services new; One's events kept as they lie.
  cache.importXmltvText(tv(guide("Kelvo.Two", kT0 + 1800, 1, "Serial") + guide("kelvo.news", kT0, 3, "Serial")), m,
                        "second");
  cache.importXmltvText(tv(guide("kelvo.news", kT0 + 5400, 1, "Late")), m, "third");

  EXPECT_EQ(cache.eventCount(), 6u + 2 + 4 + 4);
  EXPECT_EQ(cache.search(EpgCache::EXAKT_TITLE_SEARCH, "Serial", EpgCache::CASE_CHECK).size(), 6u + 1 + 3 + 3);
  EXPECT_EQ(titles(cache.window(kTwo, 0)), (std::vector<std::string>{"Two", "Serial"}));
  EXPECT_EQ(titles(cache.window(kNews, 0)), (std::vector<std::string>{"Serial", "Serial", "Serial", "Late"}));
  EXPECT_EQ(cache.find(kOne, kT0 + 1800 * 5, 0)->extendedDescription, "Episode 2");
  EpgCache given;
  for (const auto* ref : {&kOne, &kTwo, &kNews, &kNewsStream}) given.add(*ref, cache.schedule(*ref));
  EXPECT_EQ(given.serialize(), cache.serialize());
}

// The box's own cache: its file, load, save, flush and the sources it reads on first use.
class EpgBox : public BoxTest {
 protected:
  EpgCache& cache = EpgCache::instance();
  void SetUp() override {
    BoxTest::SetUp();
    writeBoxFile("/etc/epgimport/kelvo.channels.xml", kMap);
    writeBoxFile("/etc/epgimport/kelvo.xml", kGuide);
    writeBoxFile("/etc/epgimport/rytec.sources.xml", "<sources/>");
  }
};

TEST_F(EpgBox, GuidesOfTheBoxAreReadOnFirstUse) {
  EXPECT_EQ(cache.eventCount(), 6u);
  EXPECT_EQ(cache.lookup(kOne, kT0, 0)->name, "The Film");
  EXPECT_EQ(EpgCache::cacheFile(), box("/etc/enigma2/epg.dat"));
  EXPECT_EQ(e2::configAt<e2::ConfigText>("config.misc.epgcache_filename").value(), "/etc/enigma2/epg.dat");
}

// The guides of the folder are one import, in name order: a later guide replaces what an earlier
// one gave.
TEST_F(EpgBox, TheGuidesOfTheBoxAreImportedInNameOrder) {
  writeBoxFile("/etc/epgimport/later.xml",
               "<tv><programme start=\"20260101190000 +0000\" stop=\"20260101203000 +0000\" "
               "channel=\"kelvo.one\"><title>Replaced</title></programme></tv>");
  EXPECT_EQ(cache.eventCount(), 6u);
  EXPECT_EQ(cache.lookup(kOne, kT0, 0)->name, "Replaced");
  EXPECT_EQ(cache.lookup(kOne, kT0, 1)->name, "News at Nine");
  EXPECT_EQ(cache.search(EpgCache::EXAKT_TITLE_SEARCH, "The Film", EpgCache::CASE_CHECK).size(), 0u);
}

TEST_F(EpgBox, FileRoundTripFlushAndLoad) {
  EpgEvent rich = event(kT0 + 86400, 1800, "Rich", 4711);
  rich.genres = {{0x4, 0x3, 0x1, 0x2}};
  rich.parentalRatings = {{"GBR", 9}, {"DEU", 13}};
  rich.components = {{1, 3, 1, "eng", "16:9"}, {2, 3, 2, "deu", "stereo"}};
  rich.shortDescription = "kurz";
  rich.extendedDescription = "lang\nmit Zeilen";
  cache.add(kTwo, {rich});
  const std::string before = cache.serialize();
  ASSERT_TRUE(cache.save());
  const auto file = box("/etc/enigma2/epg.dat");
  EXPECT_EQ(kelvo::test::readFile(file), before);

  std::filesystem::remove(box("/etc/epgimport/kelvo.xml"));
  cache.load();
  EXPECT_EQ(cache.serialize(), before);
  const EpgEvent* e = cache.find(kTwo, kT0 + 86400, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->id, 4711);
  EXPECT_EQ(e->genres, rich.genres);
  EXPECT_EQ(e->components[1].language, "deu");
  EXPECT_EQ(e->parentalRatings[1].rating, 13);

  // Flushing empties the cache and leaves the file until the next save.
  cache.flush();
  EXPECT_EQ(cache.eventCount(), 0u);
  EXPECT_FALSE(cache.lookup(kOne, kT0, 0));
  EXPECT_EQ(kelvo::test::readFile(file), before);
  cache.load();
  EXPECT_EQ(cache.eventCount(), 7u);
  cache.flush();
  ASSERT_TRUE(cache.save());
  cache.load();
  EXPECT_EQ(cache.eventCount(), 0u);

  // Another file name.
  e2::configAt<e2::ConfigText>("config.misc.epgcache_filename").setValue("/media/hdd/epg.dat");
  cache.add(kOne, {event(kT0, 60, "x")});
  ASSERT_TRUE(cache.save());
  EXPECT_TRUE(std::filesystem::exists(box("/media/hdd/epg.dat")));
}

// A guide is imported once and kept in the cache's file, as the import tools do: the next start
// reads the file alone, and imports a guide again only when it changed or the cache was flushed.
TEST_F(EpgBox, AGuideIsImportedOnceAndAgainWhenItChanges) {
  EXPECT_EQ(cache.eventCount(), 6u);
  EXPECT_TRUE(cache.changed());  // imported at the first use: the box saves it at shut-down
  ASSERT_TRUE(cache.save());
  {
    LogCapture log;
    cache.load();
    EXPECT_FALSE(cache.changed());
    EXPECT_EQ(cache.eventCount(), 6u);
    EXPECT_TRUE(log.contains("as they were imported"));
    EXPECT_FALSE(log.contains("XMLTV guide"));
  }

  std::string changed = kGuide;
  changed.replace(changed.find("The Film"), 8, "The New Film");
  writeBoxFile("/etc/epgimport/kelvo.xml", changed);
  cache.load();
  EXPECT_TRUE(cache.changed());
  EXPECT_EQ(cache.lookup(kOne, kT0, 0)->name, "The New Film");
  ASSERT_TRUE(cache.save());

  cache.flush();
  ASSERT_TRUE(cache.save());
  cache.load();
  EXPECT_EQ(cache.eventCount(), 6u);
  EXPECT_TRUE(cache.changed());
}

// The cache's files of earlier versions (1: no record of imported guides; 2: events one after
// another) are read whole, and written again in the version of now.
TEST_F(EpgBox, FilesOfEarlierVersionsAreRead) {
  std::filesystem::remove(box("/etc/epgimport/kelvo.xml"));
  EpgEvent a = event(kT0, 600, "A", 77);
  a.shortDescription = "Short";
  a.extendedDescription = "Long text";
  a.genres.push_back({3, 2, 0, 0});
  a.parentalRatings.push_back({"DEU", 12});
  const std::vector<const EpgEvent*> one = {&a};
  const std::string version2 = e2::epgfile::writeVersion2({{&kOne, one}}, {{"guide.xml", 10, 20}});
  // Version 1: the same without the count of imported files, with its own check sum.
  std::string version1 = version2.substr(0, version2.size() - 8);
  version1.resize(version1.find("guide.xml") - 2 - 4);
  version1[8] = 1;
  std::uint64_t sum = 0xcbf29ce484222325ULL;
  for (unsigned char c : version1) sum = (sum ^ c) * 0x100000001b3ULL;
  for (int i = 0; i < 8; ++i) version1.push_back(static_cast<char>((sum >> (8 * i)) & 0xFF));
  for (const std::string& bytes : {version1, version2}) {
    writeBoxFile("/etc/enigma2/epg.dat", bytes);
    cache.load();
    ASSERT_EQ(cache.eventCount(), 1u);
    const auto read = cache.lookup(kOne, kT0, 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, 77);
    EXPECT_EQ(read->shortDescription, "Short");
    EXPECT_EQ(read->extendedDescription, "Long text");
    EXPECT_EQ(read->genres, a.genres);
    ASSERT_EQ(read->parentalRatings.size(), 1u);
    EXPECT_EQ(read->parentalRatings[0].rating, 12);
    ASSERT_TRUE(cache.save());
    const auto saved = *e2::readFile(box("/etc/enigma2/epg.dat"));
    EXPECT_EQ(e2::epgfile::versionOf(saved), e2::epgfile::kVersion);
    cache.load();
    EXPECT_EQ(cache.lookup(kOne, kT0, 0)->extendedDescription, "Long text");
  }
}

// Version 4 keeps begins as seconds from the file's first: begins too far apart for that (over
// 136 years) are written in version 3, with whole begins, and read as they are, as are the
// version 3 files of earlier boxes.
TEST_F(EpgBox, BeginsTooFarApartAreKeptWhole) {
  std::filesystem::remove(box("/etc/epgimport/kelvo.xml"));
  const std::time_t kFar = 7258118400;  // 2200-01-01
  cache.add(kOne, {event(60, 600, "Early"), event(kT0, 600, "Now")});
  ASSERT_TRUE(cache.save());
  EXPECT_EQ(e2::epgfile::versionOf(*e2::readFile(box("/etc/enigma2/epg.dat"))), 4u);
  cache.add(kTwo, {event(kFar, 600, "Far")});
  ASSERT_TRUE(cache.save());
  EXPECT_EQ(e2::epgfile::versionOf(*e2::readFile(box("/etc/enigma2/epg.dat"))), 3u);
  cache.load();
  EXPECT_EQ(cache.eventCount(), 3u);
  EXPECT_EQ(titles(cache.search(EpgCache::PARTIAL_TITLE_SEARCH, "", EpgCache::CASE_CHECK)),
            (std::vector<std::string>{"Early", "Now", "Far"}));
  EXPECT_EQ(cache.lookup(kTwo, kFar + 1, 0)->name, "Far");
  EXPECT_EQ(cache.lookup(kOne, 61, 0)->name, "Early");
}

// The box's file read at the start keeps only its events' fixed fields in memory: their texts
// are read from the file when they are asked for, from the file as it was read even after the
// cache saved a new one in its place. A file changed in place meanwhile gives no texts any more:
// that is logged once, and the cache does not write over what was put there.
TEST_F(EpgBox, TextsAreReadFromTheFileWhenAskedFor) {
  EpgEvent rich = event(kT0 + 86400, 1800, "Rich", 4711);
  rich.genres = {{0x4, 0x3, 0x1, 0x2}};
  rich.components = {{1, 3, 1, "eng", "16:9"}};
  rich.shortDescription = "kurz";
  rich.extendedDescription = "lang";
  cache.add(kTwo, {rich});
  ASSERT_TRUE(cache.save());
  const auto file = box("/etc/enigma2/epg.dat");
  const std::string saved = kelvo::test::readFile(file);
  const auto film = [&] { return cache.lookup(kOne, kT0, 0); };

  cache.load();
  ASSERT_FALSE(cache.changed());
  const auto found = cache.search(EpgCache::EXAKT_TITLE_SEARCH, "Rich", EpgCache::CASE_CHECK);
  ASSERT_EQ(found.size(), 1u);
  const EpgEvent e = found[0].event();
  EXPECT_EQ(e.shortDescription, "kurz");
  EXPECT_EQ(e.extendedDescription, "lang");
  EXPECT_EQ(e.genres, rich.genres);
  ASSERT_EQ(e.components.size(), 1u);
  EXPECT_EQ(e.components[0].text, "16:9");
  // A new file saved in its place: service one, not decoded yet, is read from the one read.
  cache.add(kNews, {event(kT0 + 7200, 600, "Added")});
  ASSERT_TRUE(cache.save());
  ASSERT_TRUE(film());
  EXPECT_EQ(film()->name, "The Film");
  EXPECT_EQ(film()->extendedDescription, "A long story.");
  EXPECT_EQ(cache.serialize(), kelvo::test::readFile(file));

  // Changed in place (another tool copying over it) while service one is still in the file: cut
  // short, grown, or another text of the same size with the modification time put back.
  enum Change { kCut, kGrown, kSameSizeAndTime };
  for (const Change change : {kCut, kGrown, kSameSizeAndTime}) {
    writeBoxFile("/etc/enigma2/epg.dat", saved);
    cache.load();
    std::string other = change == kCut ? saved.substr(0, saved.size() / 2) : std::string(saved.size() + 7, 'x');
    if (change == kSameSizeAndTime) {
      other = saved;
      other.replace(other.find("A long story."), 13, "A tall story.");
    }
    struct stat read {};
    ASSERT_EQ(::stat(file.c_str(), &read), 0);
    waitForTheFileClock(file);
    {
      std::ofstream over(file, std::ios::binary | std::ios::trunc);
      over << other;
    }
    if (change == kSameSizeAndTime) {
      const struct timespec times[2] = {read.st_atim, read.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    LogCapture log;
    ASSERT_TRUE(film()) << change;
    EXPECT_EQ(film()->begin, kT0);
    EXPECT_EQ(film()->extendedDescription, "") << change;
    EXPECT_EQ(cache.lookup(kTwo, kT0 + 86400, 0)->shortDescription, "") << change;
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& l) { return l.find("changed on the box") != std::string::npos; }),
              1);
    EXPECT_FALSE(cache.save());
    EXPECT_TRUE(log.contains("not written"));
    EXPECT_EQ(kelvo::test::readFile(file), other);
  }
}

// The cache's file is read only as a regular file, never waiting on a FIFO: through a link the
// box's owner placed (the file kept on a disk), which a save leaves as it is, writing the file it
// leads to; never through a link someone else may have placed. A link that leads nowhere is a
// missing file: the cache starts empty, saying nothing of it.
TEST_F(EpgBox, TheCacheFileIsReadOnlyAsARegularFile) {
  namespace fs = std::filesystem;
  fs::remove(box("/etc/epgimport/kelvo.xml"));
  const auto file = box("/etc/enigma2/epg.dat");
  cache.add(kOne, {event(kT0, 600, "A")});
  writeBoxFile("/etc/enigma2/epg.dat", cache.serialize());
  const auto onDisk = kelvo::test::keepOnDisk(file, box("/media/hdd"), "../../media/hdd/epg.dat");
  cache.load();
  EXPECT_EQ(cache.eventCount(), 1u);
  cache.add(kTwo, {event(kT0, 600, "B")});
  ASSERT_TRUE(cache.save());
  EXPECT_EQ(fs::read_symlink(file), "../../media/hdd/epg.dat");
  EXPECT_EQ(kelvo::test::readFile(onDisk), cache.serialize());
  cache.load();
  EXPECT_EQ(cache.eventCount(), 2u);

  fs::remove(file);
  fs::create_symlink(box("/media/usb/epg.dat"), file);
  {
    LogCapture log;
    cache.load();
    EXPECT_EQ(cache.eventCount(), 0u);
    EXPECT_FALSE(log.contains("cannot be read")) << testing::PrintToString(log.lines);
  }

  fs::remove(file);
  fs::permissions(box("/tmp"), static_cast<fs::perms>(01777));
  fs::copy_file(onDisk, box("/tmp/epg.dat"));
  fs::create_symlink(box("/tmp/epg.dat"), file);
  {
    LogCapture log;
    cache.load();
    EXPECT_EQ(cache.eventCount(), 0u);
    EXPECT_TRUE(log.contains("a symbolic link into " + box("/tmp").string() +
                             ", a folder others may write (anyone may write it), not followed"));
  }
  std::filesystem::remove(box("/etc/enigma2/epg.dat"));
  ASSERT_EQ(::mkfifo(box("/etc/enigma2/epg.dat").c_str(), 0644), 0);
  {
    LogCapture log;
    cache.load();
    EXPECT_EQ(cache.eventCount(), 0u);
    EXPECT_TRUE(log.contains("not a regular file"));
  }
}

// The cache's file name is a setting: the cache writes only over a file in its own format (or an
// empty one), or where nothing is. Anything else there (a recording, the service list, a file past
// the cache's bound, whatever the start refused as no cache) is left as it is, and the user told
// once; what is there is looked at when the cache is saved, not only at the start.
TEST_F(EpgBox, TheCacheWritesOnlyOverItsOwnFile) {
  namespace fs = std::filesystem;
  EpgCache::cacheFile();  // defines the setting
  std::string recording(100000, '\0');
  for (std::size_t i = 0; i < recording.size(); ++i) recording[i] = static_cast<char>((i * 7919) >> 3);
  recording[0] = 0x47;  // a transport stream's sync byte
  const std::string lamedb = "eDVB services /4/\ntransponders\nend\nservices\nend\n";
  struct Case {
    const char* name;
    const char* boxFile;
    std::string content;
    bool pastTheBound;
  };
  const Case cases[] = {
      {"a recording", "/media/hdd/movie/holiday.ts", recording, false},
      {"the service list", "/etc/enigma2/lamedb", lamedb, false},
      {"a file past the bound", "/media/hdd/epg.dat", std::string(cache.serialize().substr(0, 16)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = box(c.boxFile);
    writeBoxFile(c.boxFile, c.content);
    if (c.pastTheBound) fs::resize_file(file, EpgCache::kMaxCacheFileBytes + 1);
    const auto size = fs::file_size(file);
    e2::configAt<e2::ConfigText>("config.misc.epgcache_filename").setValue(c.boxFile);
    std::vector<std::string> told;
    const auto previous = e2::setUserNotice(
        [&](std::string_view, std::string_view text, e2::NoticeKind) { told.emplace_back(text); });
    LogCapture log;
    cache.load();
    EXPECT_EQ(cache.eventCount(), 6u);  // from the guides
    EXPECT_FALSE(cache.save());
    EXPECT_FALSE(cache.save());
    e2::setUserNotice(previous);
    EXPECT_TRUE(log.contains("not written")) << testing::PrintToString(log.lines);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(std::string("'") + c.boxFile + "'"), std::string::npos) << told[0];
    EXPECT_EQ(told[0].find(box("/").native()), std::string::npos) << told[0];
    EXPECT_EQ(fs::file_size(file), size);
    if (!c.pastTheBound) {
      EXPECT_EQ(kelvo::test::readFile(file), c.content);
    }
    EXPECT_FALSE(fs::exists(file.native() + std::string(e2::kFoundSuffix)));
    if (c.pastTheBound) fs::remove(file);
  }

  // An empty file, or nothing, takes the cache.
  e2::configAt<e2::ConfigText>("config.misc.epgcache_filename").setValue("/etc/enigma2/epg.dat");
  const auto file = box("/etc/enigma2/epg.dat");
  writeBoxFile("/etc/enigma2/epg.dat", "");
  cache.load();
  ASSERT_TRUE(cache.save());
  EXPECT_EQ(kelvo::test::readFile(file), cache.serialize());

  // The start read the cache's file; a recording moved into its place before the save is kept.
  cache.load();
  EXPECT_EQ(cache.eventCount(), 6u);
  cache.add(kTwo, {event(kT0, 600, "B")});
  fs::rename(writeBoxFile("/etc/enigma2/holiday.ts", recording), file);
  LogCapture log;
  EXPECT_FALSE(cache.save());
  EXPECT_TRUE(log.contains("not an EPG cache file, and is kept as it is")) << testing::PrintToString(log.lines);
  EXPECT_EQ(kelvo::test::readFile(file), recording);
}

// A file the cache cannot read (another version, damaged) is made again from the guides.
TEST_F(EpgBox, AFileOfAnotherVersionIsMadeAgainFromTheGuides) {
  cache.load();
  const std::size_t fromGuides = cache.eventCount();
  ASSERT_GT(fromGuides, 0u);
  ASSERT_TRUE(cache.save());
  std::string bytes = *e2::readFile(box("/etc/enigma2/epg.dat"));
  bytes[8] = static_cast<char>(e2::epgfile::kVersion + 1);
  writeBoxFile("/etc/enigma2/epg.dat", bytes);
  LogCapture log;
  cache.load();
  EXPECT_TRUE(log.contains("not read"));
  EXPECT_EQ(cache.eventCount(), fromGuides);
  EXPECT_TRUE(cache.changed());
}

TEST_F(EpgBox, DamagedFileGivesAnEmptyCache) {
  std::filesystem::remove(box("/etc/epgimport/kelvo.xml"));
  cache.add(kOne, {event(kT0, 600, "A"), event(kT0 + 600, 600, "B")});
  const std::string good = cache.serialize();
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x20;
  std::string version = good;
  version[8] = 9;
  const Case cases[] = {
      {"one byte changed", flipped, "check sum"},
      {"cut short", good.substr(0, good.size() - 9), "check sum"},
      {"another version", version, "version 9"},
      {"not ours", "hello world, this is not an EPG file", "not an EPG cache file"},
      {"empty", "", "not an EPG cache file"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    writeBoxFile("/etc/enigma2/epg.dat", c.bytes);
    cache.load();
    EXPECT_EQ(cache.eventCount(), 0u) << c.what;
    EXPECT_TRUE(log.contains("not read")) << c.what;
    EXPECT_TRUE(log.contains(c.reason)) << c.what;
  }
  writeBoxFile("/etc/enigma2/epg.dat", good);
  cache.load();
  EXPECT_EQ(cache.eventCount(), 2u);
}

// A file damaged past the first service with its check sum made right: the whole file is checked
// when it is read, not only the services asked for, so a lookup of the first service finds nothing.
TEST_F(EpgBox, DamageInALaterServiceGivesAnEmptyCache) {
  std::filesystem::remove(box("/etc/epgimport/kelvo.xml"));
  constexpr std::time_t kLast = kT0 + 7777;
  cache.add(kOne, {event(kT0, 600, "A"), event(kT0 + 600, 600, "B")});
  cache.add(kTwo, {event(kT0, 600, "C"), event(kLast, 600, "D")});
  const std::string good = cache.serialize();
  auto resummed = [](std::string bytes) {
    std::uint64_t sum = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
      sum = (sum ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
    }
    for (std::size_t i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
    return bytes;
  };
  // Where the parts lie: the header, the services, then the arrays of the events.
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, good.data() + at, 4);
    return std::size_t{v};
  };
  const std::size_t events = u32(16);
  ASSERT_EQ(events, 4u);
  const std::size_t firstBegin = 32, table = 40, begins = (table + 12 * u32(12) + 7) / 8 * 8;
  const std::size_t durations = begins + 4 * events;
  const std::size_t titleOf = durations + 4 * events, shorts = titleOf + 4 * events;
  auto patched = [&](std::size_t at, std::string_view with) {
    std::string bytes = good;
    bytes.replace(at, with.size(), with);
    return resummed(bytes);
  };
  const std::string reference = kTwo.toString();
  std::string wrongReference = reference;
  wrongReference[0] = 'x';
  std::string extra = good;
  extra.insert(extra.size() - 8, 1, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"its last event lasts over a week", patched(durations + 12, "\xFF\xFF\xFF\x7F"), "damaged (an event)"},
      {"its begins lie past 9999", patched(firstBegin + 5, "\x7F"), "damaged (an event)"},
      {"its last title is past the titles", patched(titleOf + 12, "\x09"), "damaged (an event's title)"},
      {"its last description is past the strings", patched(shorts + 12, "\xFF\xFF\xFF"), "an event's texts"},
      {"the second service begins elsewhere", patched(table + 12 + 4, "\x03"), "the events of a service"},
      {"the second service's reference", patched(good.find(reference), wrongReference), "a service reference"},
      {"a byte after the imported files", resummed(extra), "bytes after the imported files"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    writeBoxFile("/etc/enigma2/epg.dat", c.bytes);
    cache.load();
    EXPECT_EQ(cache.find(kOne, kT0, 0), nullptr) << c.what;
    EXPECT_EQ(cache.eventCount(), 0u) << c.what;
    EXPECT_TRUE(log.contains("not read")) << c.what;
    EXPECT_TRUE(log.contains(c.reason)) << c.what;
  }
  writeBoxFile("/etc/enigma2/epg.dat", resummed(good));
  cache.load();
  EXPECT_EQ(cache.find(kTwo, kLast, 0)->name, "D");
  EXPECT_EQ(cache.eventCount(), 4u);
}

TEST(EpgRealFiles, UkGuideAndRytecMap) {
  KELVO_REAL_DATA_OR_SKIP(real, "epg");
  EpgCache cache;
  e2::ChannelMap m;
  m.parse(R"(<channels>
    <channel id="UK_RT_2667">1:0:19:1B1D:802:2:11A0000:0:0:0:</channel>
    <channel id="UK_RT_105">1:0:1:1B1E:802:2:11A0000:0:0:0:</channel>
    <channel id="UK_RT_2118">1:0:19:2794:7F9:2:11A0000:0:0:0:</channel>
    <channel id="UK_RT_2056">1:0:19:52D0:814:2:11A0000:0:0:0:</channel>
    <channel id="UK_RT_134">1:0:1:1E15:809:2:11A0000:0:0:0:</channel>
  </channels>)",
          "uk map");
  const auto result = cache.importXmltv(real / "xmltv/UK_Data.xml", m);
  EXPECT_EQ(result.programmes, 1964u);
  EXPECT_EQ(result.events, 1964u);
  EXPECT_EQ(result.skipped, 0u);
  EXPECT_EQ(cache.eventCount(), 1964u);
  const EpgEvent* breakfast = cache.find(eServiceReference("1:0:19:1B1D:802:2:11A0000:0:0:0:"), 1448517600, 0);
  ASSERT_NE(breakfast, nullptr);
  EXPECT_EQ(breakfast->name, "Breakfast");
  EXPECT_EQ(breakfast->duration, 195 * 60);
  EXPECT_EQ(breakfast->genres, (std::vector<EpgEvent::Genre>{{0x2, 0x0, 0, 0}}));
  EXPECT_FALSE(cache.search(EpgCache::PARTIAL_TITLE_SEARCH, "fake britain", EpgCache::NO_CASE_CHECK).empty());
  // Declared ISO-8859-1 but written in UTF-8 (its pound signs are replacement characters).
  bool replaced = false;
  for (const auto& e : cache.schedule(eServiceReference("1:0:19:1B1D:802:2:11A0000:0:0:0:"))) {
    replaced |= e.extendedDescription.find("budget of \xEF\xBF\xBD" "500,000") != std::string::npos;
  }
  EXPECT_TRUE(replaced);

  e2::ChannelMap rytec;
  ASSERT_TRUE(rytec.load(real / "epgimport/rytec.channels.xml"));
  EXPECT_EQ(rytec.ids(), 3263u);  // one without an id, one with no valid reference
  EXPECT_EQ(rytec.entries(), 12443u);  // of 12487: repeats (in any letter case) and bad ones out
  ASSERT_NE(rytec.find("Rai3.it"), nullptr);
  EXPECT_GT(rytec.find("Rai3.it")->size(), 100u);
}

// kelvobox makes its guide once a day: a run on the same day finds it stamped and in place.
TEST(SampleGuide, MadeOncePerDayAndAgainWhenChanged) {
  kelvo::test::TempDir root;
  const auto guide = root.path() / "etc/epgimport/kelvo.xml";
  EXPECT_TRUE(kelvobox::writeSampleGuide(root.path(), kT0));
  EXPECT_EQ(kelvo::test::readFile(guide), kelvobox::sampleGuide(kT0));
  EXPECT_FALSE(kelvobox::writeSampleGuide(root.path(), kT0 + 3600));
  kelvo::test::writeFile(root.path(), "etc/epgimport/kelvo.xml", "edited");
  EXPECT_TRUE(kelvobox::writeSampleGuide(root.path(), kT0));
  EXPECT_EQ(kelvo::test::readFile(guide), kelvobox::sampleGuide(kT0));
  EXPECT_TRUE(kelvobox::writeSampleGuide(root.path(), kT0 + 86400));  // the next day
  EXPECT_EQ(kelvo::test::readFile(guide), kelvobox::sampleGuide(kT0 + 86400));
}

// kelvobox's guide: three days of the eight channels from local midnight, without gaps.
TEST(SampleGuide, ThreeFullDaysOfEightChannels) {
  EpgCache cache;
  e2::ChannelMap m;
  ASSERT_TRUE(m.parse(kelvobox::sampleChannelMap(), "sample map"));
  EXPECT_EQ(m.ids(), 8u);
  const std::string guide = kelvobox::sampleGuide(kT0);
  EXPECT_EQ(guide, kelvobox::sampleGuide(kT0 + 3 * 3600));  // the same day, the same guide
  const auto result = cache.importXmltvText(guide, m, "sample");
  EXPECT_EQ(result.skipped, 0u);
  EXPECT_EQ(result.unmapped, 0u);
  const std::time_t midnight = kT0 - 20 * 3600;  // 2026-01-01 00:00 in Central European time
  for (const char* id : {"kelvo.one", "kelvo.two", "kelvo.news", "kelvo.sport", "kelvo.kids", "kelvo.movies",
                         "kelvo.radio", "kelvo.jazz"}) {
    ASSERT_NE(m.find(id), nullptr) << id;
    const auto events = cache.schedule(m.find(id)->front());
    ASSERT_FALSE(events.empty()) << id;
    EXPECT_EQ(events.front().begin, midnight) << id;
    EXPECT_GE(events.back().end(), midnight + 3 * 86400) << id;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const auto& e = events[i];
      EXPECT_GE(e.duration, 30 * 60) << id;
      EXPECT_LE(e.duration, 120 * 60) << id;
      EXPECT_FALSE(e.name.empty() || e.shortDescription.empty() || e.extendedDescription.empty()) << id;
      EXPECT_EQ(e.genres.size(), 1u) << id << " " << e.name;
      if (i > 0) {
        EXPECT_EQ(events[i - 1].end(), e.begin) << id;
      }
    }
  }
}

}  // namespace
