// enigma.eEPGCache as plug-ins use it: lookupEvent's letters and query types, the events it
// gives, search, the time query, flush, load and save, imports; and eServiceEvent's parts.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "boxtest.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/python/python.hpp"
#include "epg_fixtures.hpp"

namespace {

using namespace kelvo::test::epg;

// Runs Python scripts against enigma's eEPGCache and eServiceEvent inside a box that holds a
// guide, a channel map and a service list. SetUp writes those files and stops the clock in the
// middle of a programme before Python starts, so the scripts find events they never imported. Each
// test hands one script to run(), which puts the shared time and service references in front of it
// and turns an escaping Python exception, a failed assert included, into a test failure.
class EpgPython : public kelvo::test::BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    writeBoxFile("/etc/epgimport/kelvo.channels.xml", kMap);
    writeBoxFile("/etc/epgimport/kelvo.xml", kGuide);
    writeBoxFile("/etc/enigma2/lamedb",
                 "eDVB services /4/\ntransponders\nend\nservices\n1001:00c00000:0401:0001:25:0\nKelvo One\np:Kelvo\nend\n");
    // A time of -1 in a query means this moment, so offset 0 gives "The Film" (T0 to T0 + 5400),
    // offset 1 "News at Nine", and the letter C gives T0 + 600.
    clock().setWall(kT0 + 600);  // in "The Film"
    python();
  }
  void run(const std::string& code) {
    try {
      // Only the prefix goes through fmt::format; the script is appended afterwards, so braces in
      // it need no doubling.
      e2::python::exec(fmt::format("T0 = {}\nONE = '{}'\nNEWS = '{}'\nSTREAM = '{}'\nTWO = '{}'\n", kT0, kOne.toString(),
                                   kNews.toString(), kNewsStream.toString(), kTwo.toString()) +
                       code);
    } catch (const std::exception& e) {
      // The failure is not fatal: the script stops at its first failed assert, but the C++ lines
      // after run() still execute.
      ADD_FAILURE() << e.what();
    }
  }
};

// A query is (service, offset, time, minutes), except that offset 2 makes the third value an event
// id. With 90 minutes from T0 + 5400 the window closes at T0 + 10800, which takes in "Late Show"
// but not "Night". X adds no column: it keeps a row of None for a service without events, so ten
// letters give nine values. A callback receives the columns as arguments, and its results form the
// list. The AssertionError for an accepted bad query passes the except clause, which catches
// TypeError alone.
TEST_F(EpgPython, LookupEventLettersAndQueryTypes) {
  run(R"PY(
from enigma import eEPGCache
c = eEPGCache.getInstance()
NONE = '1:0:19:9999:401:1:C00000:0:0:0:'
film = c.lookupEvent(['I', (ONE, 0, -1)])[0][0]
cases = [
    (['BDT', (ONE, 0, -1)], [(T0, 5400, 'The Film')]),
    (['T', (ONE, 1, -1)], [('News at Nine',)]),
    (['T', (ONE, -1, -1)], []),
    (['T', (ONE, 0, T0 + 5400)], [('News at Nine',)]),
    (['T', (ONE, -1, T0 + 5460)], [('The Film',)]),
    (['T', (ONE, 2, film)], [('The Film',)]),
    (['T', (ONE, 2, 99999)], []),
    (['T', (ONE, 0, -1, -1)], [('The Film',), ('News at Nine',), ('Late Show',), ('Night',)]),
    (['T', (ONE, 0, T0 + 5400, 90)], [('News at Nine',), ('Late Show',)]),
    (['TR', (ONE, 0, -1), (NEWS, 0, T0)], [('The Film', ONE), ('Headlines', NEWS)]),
    (['T', (NONE, 0, -1)], []),
    (['TX', (NONE, 0, -1)], [(None,)]),
    (['SE', (ONE, 0, -1)], [('Part one', 'A long story.')]),
    (['WP', (ONE, 0, -1)], [([(1, 0), (1, 4)], [('DEU', 9)])]),
    (['0CQ', (ONE, 0, -1)], [(0, T0 + 600, None)]),
    (['Nn', (ONE, 0, -1)], [('Kelvo One', 'Kelvo One')]),
    (['T', (ONE,)], [('The Film',)]),
]
for query, expected in cases:
    got = c.lookupEvent(query)
    assert got == expected, (query, got, expected)

# The next event as the info bar's converters ask for it: "IBDCTSERNX", (ref, 1, -1).
row = c.lookupEvent(['IBDCTSERNX', (ONE, 1, -1)])[0]
assert (row[1], row[2], row[4]) == (T0 + 5400, 1800, 'News at Nine'), row
assert row[3] == T0 + 600 and row[7] == ONE and row[8] == 'Kelvo One' and len(row) == 9, row
empty = c.lookupEvent(['IBDCTSERNX', (NONE, 1, -1)])
assert len(empty) == 1 and empty[0][4] is None and empty[0][7] == NONE, empty

assert c.lookupEvent(['BT', (ONE, 0, -1, -1)], lambda b, t: t.upper()) == ['THE FILM', 'NEWS AT NINE', 'LATE SHOW', 'NIGHT']
for bad in ('IBD', [], [1, (ONE, 0, -1)], ['T', ONE]):
    try:
        c.lookupEvent(bad)
        raise AssertionError('taken: %r' % (bad,))
    except TypeError:
        pass
)PY");
}

// Lookups take a reference object or its string alike, and give None when no event matches, as one
// second before the first programme. getGenreData is the first entry of getGenreDataList, or None
// where the event has no genre. The last event is built in Python from tuples, without the cache.
TEST_F(EpgPython, EventsAndTheirParts) {
  run(R"PY(
from enigma import eEPGCache, eServiceReference, eServiceEvent
c = eEPGCache.getInstance()
e = c.lookupEventTime(eServiceReference(ONE), -1)
assert e.getEventName() == 'The Film' and e.getBeginTime() == T0 and e.getDuration() == 5400
assert c.lookupEventTime(ONE, T0, 1).getEventName() == 'News at Nine'
assert c.lookupEventTime(ONE, T0 - 1) is None
assert c.lookupEventId(eServiceReference(ONE), e.getEventId()).getEventName() == 'The Film'
assert c.lookupEventId(ONE, 99999) is None
g = e.getGenreData()
assert (g.getLevel1(), g.getLevel2(), g.getUser1(), g.getUser2()) == (1, 0, 0, 0)
assert e.getGenreDataList() == [(1, 0), (1, 4)]
p = e.getParentalData()
assert (p.getCountryCode(), p.getRating()) == ('DEU', 9)
comp = e.getComponentData()
assert [(x.getStreamContent(), x.getComponentType(), x.getComponentTag(), x.getText()) for x in comp] == [(1, 3, 1, '16:9')]
assert e.getRunningStatus() == 4 and e.getPdcPil() == 0
assert c.lookupEventTime(ONE, -1, 1).getRunningStatus() == 1
assert c.lookupEventTime(ONE, -1, 1).getGenreData() is None

made = eServiceEvent(eventId=7, name='Made', genres=[(4, 3, 1, 2)], components=[(2, 3, 1, 'deu', 'stereo')])
assert made.getGenreData().getUser2() == 2 and made.getComponentData()[0].getIso639LanguageCode() == 'deu'
)PY");
}

// The arguments reach search as one tuple. An empty partial title matches every event, so the
// limit of 2 decides the count there. The similar search takes a service and an event id in place
// of text and case flag, and leaves out the event asked about. Results from two services are
// sorted first, so their order is not tested.
TEST_F(EpgPython, SearchForms) {
  run(R"PY(
from enigma import eEPGCache
c = eEPGCache.getInstance()
def search(*args):
    return c.search(args)
assert search('RITBDSE', 1000, eEPGCache.PARTIAL_TITLE_SEARCH, 'news', eEPGCache.NO_CASE_CHECK) == [
    (ONE, c.lookupEvent(['I', (ONE, 1, -1)])[0][0], 'News at Nine', T0 + 5400, 1800, '', '')]
assert search('R', 10, eEPGCache.EXAKT_TITLE_SEARCH, 'headlines', eEPGCache.CASE_CHECK) == []
assert sorted(search('R', 10, eEPGCache.EXAKT_TITLE_SEARCH, 'headlines', eEPGCache.NO_CASE_CHECK)) == sorted([(NEWS,), (STREAM,)])
assert search('T', 10, eEPGCache.START_TITLE_SEARCH, 'Late', eEPGCache.CASE_CHECK) == [('Late Show',)]
assert len(search('T', 2, eEPGCache.PARTIAL_TITLE_SEARCH, '', eEPGCache.NO_CASE_CHECK)) == 2
# The same programme on the other service of its channel.
headlines = c.lookupEvent(['I', (NEWS, 0, T0)])[0][0]
assert search('RT', 10, eEPGCache.SIMILAR_BROADCASTINGS_SEARCH, NEWS, headlines) == [(STREAM, 'Headlines')]
assert search('T', 10, 99, 'x', 0) == []
)PY");
}

// startTimeQuery sets a position that getNextTimeEntry advances until it gives None. Its length is
// in minutes: 60 from T0 + 5400 reaches past the end of "News at Nine" at T0 + 7200, hence two
// entries. The genre byte 0x14 splits into the pair (1, 4). save() must come before flushEPG(),
// since load() brings back only what was saved; flushing TWO alone then leaves ONE's events in
// place.
TEST_F(EpgPython, TimeQueryFlushLoadSaveAndImports) {
  writeBoxFile("/tmp/two.channels.xml", "<channels><channel id=\"two\">1:0:19:1002:401:1:C00000:0:0:0:</channel></channels>");
  writeBoxFile("/tmp/two.xml",
               "<tv><programme start=\"20260101190000\" stop=\"20260101200000\" channel=\"two\"><title>Second</title>"
               "</programme></tv>");
  run(R"PY(
from enigma import eEPGCache, eServiceReference
c = eEPGCache.getInstance()
def entries(*args):
    assert c.startTimeQuery(*args) == 0
    names = []
    while True:
        e = c.getNextTimeEntry()
        if e is None:
            return names
        names.append(e.getEventName())
assert entries(eServiceReference(ONE)) == ['The Film', 'News at Nine', 'Late Show', 'Night']
assert entries(eServiceReference(ONE), T0 + 5400, 60) == ['News at Nine', 'Late Show']
assert c.startTimeQuery(eServiceReference('1:0:19:9999:401:1:C00000:0:0:0:')) == -1
assert c.getNextTimeEntry() is None

assert c.importXmltv('/tmp/two.xml', '/tmp/two.channels.xml') == 1
assert c.lookupEvent(['T', (TWO, 0, T0)]) == [('Second',)]
assert c.importEvents(TWO, [(T0 + 3600, 1800, 'Imported', 'short', 'long', 0x14)]) == 1
assert c.lookupEvent(['TSEW', (TWO, 0, T0 + 3600)]) == [('Imported', 'short', 'long', [(1, 4)])]

c.save()
c.flushEPG()
assert c.lookupEvent(['T', (ONE, 0, -1)]) == []
c.load()
assert c.lookupEvent(['T', (TWO, 0, T0)]) == [('Second',)]
c.flushEPG(TWO)
assert c.lookupEvent(['T', (TWO, 0, T0)]) == [] and c.lookupEvent(['T', (ONE, 0, -1)]) == [('The Film',)]
)PY");
  // Flushing empties the cache in memory but leaves the saved file where it is.
  EXPECT_TRUE(std::filesystem::exists(box("/etc/enigma2/epg.dat")));
}

}  // namespace
