// Service references (text, fields, comparison, the Python class), service names from lamedb
// (through the ServiceNames shim older callers use), and EPG events.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "boxtest.hpp"
#include "e2/python/python.hpp"
#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"
#include "e2/service/database.hpp"
#include "e2/service/servicenames.hpp"

namespace {

using e2::eServiceReference;
using kelvo::test::BoxTest;

// Each text is parsed, compared field by field, written out and parsed again, so a change to the
// parser or to toString that breaks the pair shows up here. Type and flags are read as decimal and
// the data fields as hex: "4097" as the type gives 4097, while "19" as the first data field gives
// 0x19.
TEST(ServiceReferenceText, ParsesFieldsAndGivesTheCanonicalTextBack) {
  struct Case {
    const char* text;
    int type, flags;
    // Data fields follow type and flags, so d0, d1 and d4 are the third, fourth and seventh fields
    // of the text.
    unsigned d0, d1, d4;
    const char* path;
    const char* name;
    const char* canonical;  // nullptr: the text itself
  };
  // The canonical text has upper-case hex and a lower-case %3a. Ten fields with neither path nor
  // name end in a colon, but a path without a name has none after it. A name without a path
  // follows two colons, the first closing the tenth field and the second the empty path.
  const Case cases[] = {
      {"1:0:19:1B1D:802:2:11A0000:0:0:0:", 1, 0, 0x19, 0x1B1D, 0x11A0000, "", "", nullptr},
      {"1:0:19:1b1d:802:2:11a0000:0:0:0:", 1, 0, 0x19, 0x1B1D, 0x11A0000, "", "", "1:0:19:1B1D:802:2:11A0000:0:0:0:"},
      {"1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet", 1, 7, 1, 0, 0,
       "FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet", "", nullptr},
      {"1:64:5:0:0:0:0:0:0:0::FREETV", 1, 64, 5, 0, 0, "", "FREETV", nullptr},
      {"1:0:1:1:1:1:EEEE0000:0:0:0:", 1, 0, 1, 1, 0xEEEE0000, "", "", nullptr},
      // A colon in the path is written %3a; the name is the rest of the text, colons and all.
      {"4097:0:1:0:0:0:0:0:0:0:http%3a//example.com%3A8001/live:News: 24h", 4097, 0, 1, 0, 0,
       "http://example.com:8001/live", "News: 24h", "4097:0:1:0:0:0:0:0:0:0:http%3a//example.com%3a8001/live:News: 24h"},
      // Ten fields without the closing colon.
      {"1:0:1:2:3:4:5:6:7:8", 1, 0, 1, 2, 5, "", "", "1:0:1:2:3:4:5:6:7:8:"},
      {"1:0:0:0:0:0:0:0:0:0:/media/hdd/movie/a.ts:", 1, 0, 0, 0, 0, "/media/hdd/movie/a.ts", "",
       "1:0:0:0:0:0:0:0:0:0:/media/hdd/movie/a.ts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    eServiceReference ref(c.text);
    // An ASSERT leaves the whole test, so the cases after an invalid one are not run.
    ASSERT_TRUE(ref.valid());
    EXPECT_EQ(ref.type, c.type);
    EXPECT_EQ(ref.flags, c.flags);
    EXPECT_EQ(ref.getUnsignedData(0), c.d0);
    EXPECT_EQ(ref.getUnsignedData(1), c.d1);
    EXPECT_EQ(ref.getUnsignedData(4), c.d4);
    EXPECT_EQ(ref.getPath(), c.path);
    EXPECT_EQ(ref.getName(), c.name);
    const std::string canonical = c.canonical ? c.canonical : c.text;
    EXPECT_EQ(ref.toString(), canonical);
    eServiceReference again(ref.toString());
    EXPECT_EQ(again, ref);
    // The name needs its own check, because the comparison above passes even when the names
    // differ.
    EXPECT_EQ(again.getName(), ref.getName());
    EXPECT_EQ(again.toString(), canonical);
  }
  // getData is the signed view of the same 32 bits: 0xEEEE0000 is 4008574976 unsigned and
  // -286392320 signed.
  EXPECT_EQ(eServiceReference("1:0:1:1:1:1:EEEE0000:0:0:0:").getData(4), static_cast<std::int32_t>(0xEEEE0000u));
}

TEST(ServiceReferenceText, MalformedTextGivesAnInvalidReference) {
  // These cover too few fields, empty fields (the nine values ending in a colon leave the tenth
  // empty), non-hex letters, a negative type, a space and a 0x prefix. Two are out of range:
  // 123456789 has nine hex digits, more than 32 bits hold, and 99999999999 does not fit an int
  // type.
  for (const char* text : {"", ":", "abc", "1:0:19:1B1D:802", "1:0:19:1B1D:802:2:11A0000:0:0:", "1::0:0:0:0:0:0:0:0:",
                           "1:0:XYZ:0:0:0:0:0:0:0:", "-1:0:0:0:0:0:0:0:0:0:", "1:0:123456789:0:0:0:0:0:0:0:",
                           "99999999999:0:0:0:0:0:0:0:0:0:", "1 :0:0:0:0:0:0:0:0:0:", "1:0:0:0:0:0:0:0:0:0x1:"}) {
    SCOPED_TRACE(text);
    eServiceReference ref{std::string_view(text)};
    EXPECT_FALSE(ref.valid());
    // Equality with a default reference shows that fields read before the error are not left
    // behind, such as the type 1 in "1:0:XYZ:...".
    EXPECT_EQ(ref, eServiceReference());
    EXPECT_EQ(ref.getPath(), "");
  }
  EXPECT_FALSE(eServiceReference().valid());
  EXPECT_TRUE(eServiceReference(eServiceReference::idFile, 0, "/media/a.ts").valid());
}

TEST(ServiceReferenceText, EqualityOrderAndHashIgnoreTheNameOnly) {
  const eServiceReference a("1:0:19:1B1D:802:2:11A0000:0:0:0:");
  eServiceReference named = a;
  named.setName("Das Erste");
  EXPECT_EQ(a, named);
  EXPECT_EQ(a.hash(), named.hash());
  eServiceReference otherFlags = a;
  otherFlags.flags = eServiceReference::isMarker;
  eServiceReference otherPath = a;
  otherPath.setPath("x");
  eServiceReference otherData = a;
  otherData.setData(1, 0x1B1E);
  // Each of the three differs from a in one part alone: flags, path or one data field. A
  // comparison that forgot a part would fail for exactly that one.
  for (const auto* other : {&otherFlags, &otherPath, &otherData}) {
    EXPECT_FALSE(*other == a);
    EXPECT_NE(a < *other, *other < a);  // strictly ordered one way
  }
  std::unordered_set<eServiceReference> set{a, named, otherFlags, otherPath, otherData};
  // Five references go in and four stay: named equals a and has the same hash, so it counts as a
  // duplicate.
  EXPECT_EQ(set.size(), 4u);
}

// Runs Python snippets against a box root. ServiceNames is a process-wide instance that keeps what
// it has read, so it is reset before and after each test; otherwise names from one test's lamedb
// could answer in the next.
class ServicePython : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    python();
    e2::ServiceNames::instance().reset();
  }
  void TearDown() override {
    e2::ServiceNames::instance().reset();
    BoxTest::TearDown();
  }
  // Turns an exception from the snippet into a recorded test failure. A failed Python assert ends
  // its snippet, but ADD_FAILURE does not stop the test, so C++ checks after run() are still
  // carried out.
  void run(const std::string& code) {
    try {
      e2::python::exec(code);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
};

TEST_F(ServicePython, ReferenceFromPython) {
  // flagDirectory is 7, that is isDirectory 1, mustDescent 2 and canDescent 4 together, which is
  // why the bouquet answers to both bits tested. Building it from type, flags and path leaves the
  // data fields at 0, so its third field is 0. The dict lookup finds a key whose name differs, as
  // the hash must ignore the name too, and the empty path sorts before "/x".
  run(R"PY(
from enigma import eServiceReference as R
r = R('1:0:19:1B1D:802:2:11A0000:0:0:0:')
assert r.valid() and r.type == 1 and r.flags == 0
assert r.getData(1) == 0x1B1D and r.getUnsignedData(4) == 0x11A0000, r
assert r.toString() == '1:0:19:1B1D:802:2:11A0000:0:0:0:'
r.setData(1, 0x2B66)
r.setName('ZDF')
assert r.toString() == '1:0:19:2B66:802:2:11A0000:0:0:0::ZDF', r.toString()

marker = R('1:64:5:0:0:0:0:0:0:0::FREETV')
assert marker.flags & R.isMarker and not marker.flags & R.isDirectory
bouquet = R(1, R.flagDirectory, 'FROM BOUQUET "userbouquet.favourites.tv" ORDER BY bouquet')
assert bouquet.flags & R.isDirectory and bouquet.flags & R.canDescent and not bouquet.flags & R.isMarker
assert bouquet.toString() == '1:7:0:0:0:0:0:0:0:0:FROM BOUQUET "userbouquet.favourites.tv" ORDER BY bouquet'
assert (R.isDirectory, R.mustDescent, R.canDescent, R.flagDirectory, R.shouldSort, R.hasSortKey, R.sort1,
        R.isMarker, R.isGroup, R.isNumberedMarker, R.isInvisible) == (1, 2, 4, 7, 8, 16, 32, 64, 128, 256, 512)

ns = R('1:0:1:1:1:1:EEEE0000:0:0:0:')
assert ns.getData(4) < 0 and ns.getUnsignedData(4) == 0xEEEE0000
assert not R().valid() and R().type == R.idInvalid and not R('garbage').valid()

same = R('1:0:19:1B1D:802:2:11A0000:0:0:0:')
same.setName('other name')
copy = R(same)
copy.setPath('/x')
assert same == R('1:0:19:1B1D:802:2:11A0000:0:0:0:') and same != copy and same != 'text'
assert {same: 1}[R('1:0:19:1B1D:802:2:11A0000:0:0:0:')] == 1
assert sorted([copy, same]) == [same, copy]
)PY");
}

// A service line holds service id, namespace, transport stream, network, type and number. The ids
// are hex but the type is decimal: 25 here is 19 in a reference. The stray line, the CRLF endings
// and the text after "end" must not upset the services around them. Two services share all ids and
// differ only in type, 1 and 2.
constexpr const char* kLamedb =
    "eDVB services /4/\n"
    "transponders\n"
    "00c00000:03fb:0001\n"
    "\ts 11494000:22000000:1:2:192:2:0\n"
    "/\n"
    "end\n"
    "services\n"
    "283d:00c00000:03fb:0001:25:0\n"
    "Das Erste HD\n"
    "c:0013ed,f:0001,p:ARD Digital\n"
    "2b66:00c00000:03f3:0001:25:0\n"
    "ZDF HD\n"
    "p:ZDF Vision\n"
    "not a service line\n"
    "0300:00c00000:0007:0085:1:0\r\n"
    "Sky Cinema\r\n"
    "p:Sky\r\n"
    "0300:00c00000:0007:0085:2:0\n"
    "Sky Radio\n"
    "p:Sky\n"
    "end\n"
    "Created by a test\n";

TEST_F(ServicePython, NamesFromTheServiceDatabase) {
  writeBoxFile("/etc/enigma2/lamedb", kLamedb);
  // The type decides between the two 0300 entries, yet a type that has no entry still finds the
  // service by its ids, as 283D does with type 1. A different network is a different service and
  // gives an empty name. Markers, directories and invalid references are not recordable.
  run(R"PY(
from ServiceReference import ServiceReference as SR
from enigma import eServiceReference
cases = [
    ('1:0:19:283D:3FB:1:C00000:0:0:0:', 'Das Erste HD'),
    ('1:0:19:2B66:3F3:1:C00000:0:0:0:', 'ZDF HD'),
    ('1:0:1:300:7:85:C00000:0:0:0:', 'Sky Cinema'),
    ('1:0:2:300:7:85:C00000:0:0:0:', 'Sky Radio'),
    ('1:0:1:283D:3FB:1:C00000:0:0:0:', 'Das Erste HD'),   # another service type: the service itself
    ('1:0:19:283D:3FB:2:C00000:0:0:0:', ''),              # another network
    ('1:0:19:2B66:3F3:1:C00000:0:0:0::Mein ZDF', 'Mein ZDF'),  # the reference's own name wins
    ('1:64:5:0:0:0:0:0:0:0::FREETV', 'FREETV'),
    ('not a reference', ''),
]
for text, name in cases:
    sr = SR(text)
    assert sr.getServiceName() == name, (text, sr.getServiceName())
sr = SR(eServiceReference('1:0:19:2B66:3F3:1:C00000:0:0:0:'))
assert str(sr) == sr.toString() == '1:0:19:2B66:3F3:1:C00000:0:0:0:' and sr.ref.getData(1) == 0x2B66
assert SR(sr).ref == sr.ref
sr.ref.setName('renamed')
assert sr.getServiceName() == 'renamed'
assert sr.isRecordable()
assert not SR('1:64:5:0:0:0:0:0:0:0::FREETV').isRecordable()
assert not SR('1:7:1:0:0:0:0:0:0:0:FROM BOUQUET "userbouquet.favourites.tv" ORDER BY bouquet').isRecordable()
assert not SR('').isRecordable()
)PY");
  // The database is read once: a new file counts after a reset (a new scan or root).
  writeBoxFile("/etc/enigma2/lamedb", "eDVB services /4/\nservices\n2b66:00c00000:03f3:0001:25:0\nZDF neu\np:\nend\n");
  auto& names = e2::ServiceNames::instance();
  const eServiceReference zdf("1:0:19:2B66:3F3:1:C00000:0:0:0:");
  // The file already holds the new name, but the lookup still answers from what was loaded
  // earlier.
  EXPECT_EQ(names.name(zdf), "ZDF HD");
  names.reset();
  EXPECT_EQ(names.name(zdf), "ZDF neu");
  // The reset reached ServiceDatabase too: the count is 1 from the new file, not the four services
  // of kLamedb.
  EXPECT_EQ(e2::ServiceDatabase::instance().serviceCount(), 1u);
}

TEST_F(ServicePython, NoServiceDatabaseGivesNoNames) {
  // The capture must exist before the lookup, since that lookup is what tries to load the database
  // and logs the message.
  kelvo::test::LogCapture log;
  EXPECT_EQ(e2::ServiceNames::instance().name(eServiceReference("1:0:19:2B66:3F3:1:C00000:0:0:0:")), "");
  EXPECT_TRUE(log.contains("no services"));
}

// Events take keyword arguments only, and getParentalData gives the first rating of the list, or
// None when there is none.
TEST_F(ServicePython, EventObject) {
  // 2026-01-01 19:15 UTC is 20:15 in Central European time.
  run(R"PY(
from enigma import eServiceEvent
e = eServiceEvent(eventId=4711, begin=1767294900, duration=5400, name='Tatort', shortDescription='Krimi',
                  extendedDescription='Kommissare ermitteln.', parentalRatings=[('DEU', 12), ('AUT', 9)])
assert (e.getEventId(), e.getBeginTime(), e.getDuration()) == (4711, 1767294900, 5400)
assert (e.getEventName(), e.getShortDescription(), e.getExtendedDescription()) == ('Tatort', 'Krimi', 'Kommissare ermitteln.')
assert e.getBeginTimeString() == '01.01, 20:15', e.getBeginTimeString()
p = e.getParentalData()
assert (p.getCountryCode(), p.getRating()) == ('DEU', 12)
empty = eServiceEvent()
assert empty.getParentalData() is None and empty.getEventName() == '' and empty.getDuration() == 0
try:
    eServiceEvent(4711)
    raise AssertionError('positional arguments taken')
except TypeError:
    pass
)PY");
  e2::EpgEvent e;
  // 183 days after 1 January is 3 July. 19:15 UTC is then 21:15 local, so the offset has to come
  // from the event's own date and not from a fixed hour.
  e.begin = 1767294900 + 183 * 86400;  // summer time
  EXPECT_EQ(e.beginTimeString(), "03.07, 21:15");
}

}  // namespace
