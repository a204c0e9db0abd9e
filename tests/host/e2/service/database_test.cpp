// The service database: lamedb in both versions, bouquets, queries, satellites, tuners, the
// transponder views, and the writes back (atomic, keeping what was not understood).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/notice.hpp"
#include "e2/service/bouquet.hpp"
#include "e2/service/database.hpp"
#include "e2/service/lamedb.hpp"
#include "e2/service/query.hpp"
#include "e2/service/satellites.hpp"
#include "e2/service/servicelist.hpp"
#include "e2/service/transponder.hpp"
#include "e2/service/tuners.hpp"

namespace {

using e2::eServiceReference;
using e2::ServiceDatabase;
using kelvo::test::BoxTest;
using kelvo::test::LogCapture;

// One database in both versions: a DVB-S2 and a DVB-S transponder (one with multistream), a
// DVB-T and a DVB-C one; services with cached PIDs, CA ids and flags, a name with a comma and a
// quote, a service without data.
constexpr const char* kLamedb4 =
    "eDVB services /4/\n"
    "transponders\n"
    "00c00000:0401:0001\n"
    "\ts 11778000:27500000:1:3:192:2:0:1:2:0:2\n"
    "/\n"
    "00c00000:0402:0001\n"
    "\ts 12188000:27500000:0:4:192:2:0:0:1:0:2:5:8:1\n"
    "/\n"
    "eeee0000:0202:2114\n"
    "\tt 482000000:0:5:5:3:2:4:4:2:0:0:0\n"
    "/\n"
    "ffff0000:0011:0085\n"
    "\tc 346000000:6900000:2:3:0:0:0\n"
    "/\n"
    "end\n"
    "services\n"
    "1001:00c00000:0401:0001:25:0:0\n"
    "Kelvo One\n"
    "p:Kelvo,c:000200,c:010201,c:030200,c:140100,f:0001\n"
    "2003:00c00000:0402:0001:1:0:0\n"
    "Movies, \"the\" channel\n"
    "p:Kelvo Pay,c:000320,c:040321,C:0d95,C:1830,f:0040\n"
    "0202:eeee0000:0202:2114:1:0:0\n"
    "Land One\n"
    "p:Land\n"
    "0011:ffff0000:0011:0085:2:0:0\n"
    "Cable Radio\n"
    "\n"
    "end\n"
    "Have a lot of bugs!\n";

// The same four transponders and four services as kLamedb4, one record to a line. The multistream
// values that end the version 4 line as ":5:8:1" stand here in a field of their own,
// "MIS/PLS:5:8:1". A cached PID may be written shorter: "c:01201" here and "c:010201" there must
// both give kind 1 and PID 0x201, or the comparison of the two databases fails. The name holds
// commas and quotes unescaped, so a reader can end it neither at the first comma nor at the first
// inner quote.
constexpr const char* kLamedb5 =
    "eDVB services /5/\n"
    "# Transponders: t:dvb_namespace:transport_stream_id:original_network_id,FEPARMS\n"
    "t:00c00000:0401:0001,s:11778000:27500000:1:3:192:2:0:1:2:0:2\n"
    "t:00c00000:0402:0001,s:12188000:27500000:0:4:192:2:0:0:1:0:2,MIS/PLS:5:8:1\n"
    "t:eeee0000:0202:2114,t:482000000:0:5:5:3:2:4:4:2:0:0:0\n"
    "t:ffff0000:0011:0085,c:346000000:6900000:2:3:0:0:0\n"
    "# Services: s:service_id:dvb_namespace:transport_stream_id:original_network_id:...\n"
    "s:1001:00c00000:0401:0001:25:0:0,\"Kelvo One\",p:Kelvo,c:00200,c:01201,c:03200,c:14100,f:0001\n"
    "s:2003:00c00000:0402:0001:1:0:0,\"Movies, \"the\" channel\",p:Kelvo Pay,c:000320,c:040321,C:0d95,C:1830,f:0040\n"
    "s:0202:eeee0000:0202:2114:1:0:0,\"Land One\",p:Land\n"
    "s:0011:ffff0000:0011:0085:2:0:0,\"Cable Radio\"\n"
    "# done. 4 channels and 4 services\n";

// The reference of the service "Kelvo One" in the sample lists. Its fields are hexadecimal while
// the service type in lamedb is decimal: the 19 here is the 25 of
// "1001:00c00000:0401:0001:25:0:0". The tests rely on this exact spelling, as infoString and the
// bouquet files must give it back letter for letter.
const char* const kOne = "1:0:19:1001:401:1:C00000:0:0:0:";

// The parts of a service both versions hold.
std::vector<std::string> describe(const e2::Lamedb& db) {
  // Each transponder and service becomes one line of text, so that two databases compare with a
  // plain vector comparison and a mismatch prints readably. The lines follow the order of the
  // database; a caller that expects another order in the two sides has to sort them first.
  std::vector<std::string> out;
  for (const auto& t : db.transponders) {
    const auto& d = t.data;
    // A transponder without a multistream id prints is-1, which keeps it apart from one whose id
    // is 0. The PLS code is not part of the line, so a test that cares about it has to look at it
    // itself.
    out.push_back(fmt::format("T {:x}:{:x}:{:x} {} k{} f{} sr{} p{} fec{} o{} s{} m{} is{}", d.dvbNamespace, d.tsid,
                              d.onid, t.system, static_cast<int>(d.kind), d.frequency, d.symbolRate, d.polarization,
                              d.fecInner, d.orbitalPosition, d.system, d.modulation, d.isId.value_or(-1)));
  }
  for (const auto& s : db.services) {
    std::string pids;
    for (auto [kind, pid] : s.cachedPids) pids += fmt::format("{}={:x} ", kind, pid);
    // CA ids go in by their number alone, not by value: "caids2" for the Movies service with
    // C:0d95 and C:1830. Two databases with different ids but equally many would describe the
    // same, which is why the values are compared separately where they matter.
    out.push_back(fmt::format("S {:x}:{:x}:{:x}:{:x}:{} '{}' '{}' {}caids{} f{}", s.sid, s.dvbNamespace, s.tsid, s.onid,
                              s.serviceType, s.name, s.provider, pids, s.caids.size(), s.flags));
  }
  return out;
}

TEST(Lamedb, BothVersionsGiveTheSameDatabaseAndWriteBackAsRead) {
  LogCapture log;
  const auto four = e2::parseLamedb(kLamedb4);
  const auto five = e2::parseLamedb(kLamedb5);
  EXPECT_EQ(four.version, 4);
  EXPECT_EQ(five.version, 5);
  ASSERT_EQ(four.services.size(), 4u);
  ASSERT_EQ(four.transponders.size(), 4u);
  EXPECT_EQ(describe(four), describe(five));
  // The stream after the assertion is evaluated on failure alone, so front() is not called on an
  // empty list when the test passes. The same form is used in the other tests that expect a silent
  // log.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();

  // Services keep the order of the file, so index 1 is the Movies entry. Its AC3 PID comes from
  // "c:040321" and its flags from "f:0040", both read as hexadecimal.
  const auto& movies = four.services[1];
  EXPECT_EQ(movies.name, "Movies, \"the\" channel");
  EXPECT_EQ(movies.provider, "Kelvo Pay");
  EXPECT_EQ(movies.caids, (std::vector<int>{0x0d95, 0x1830}));
  EXPECT_EQ(movies.cachedPid(e2::cache::Ac3Pid), 0x321);
  EXPECT_EQ(movies.flags, 0x40);
  // Index 1 is the multistream transponder, whose line ends in 5:8:1: the 8 is the PLS code.
  // describe leaves that value out, so this line is what checks it.
  EXPECT_EQ(four.transponders[1].data.plsCode, 8);
  EXPECT_EQ(four.transponders[2].data.kind, e2::Transponder::Kind::Terrestrial);
  EXPECT_EQ(four.transponders[3].data.kind, e2::Transponder::Kind::Cable);

  // Written back in its own version, every byte stays, comments and trailer included.
  EXPECT_EQ(e2::formatLamedb(four), kLamedb4);
  EXPECT_EQ(e2::formatLamedb(five), kLamedb5);
}

// Each case mixes something unreadable with a readable entry and states how many services and
// transponders must survive, and a part of the log line that names the reason. Adding a case means
// giving a text that formatLamedb can return byte for byte, because the loop compares the whole
// file as well as the counts.
TEST(Lamedb, MalformedEntriesAreSkippedWithALogLineAndKept) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t services, transponders;
    const char* logged;
  };
  // The head leaves its transponder section open, so each case that uses it adds "end" itself. Its
  // first two lines, "eDVB services /4/" and "transponders", take 18 + 13 = 31 characters with
  // their line ends. That is the 31 in head.substr(31), which drops them to put the good
  // transponder right behind a bad one in the same section. Changing the header text means
  // changing that number.
  const std::string head = "eDVB services /4/\ntransponders\n00c00000:0401:0001\n\ts 11778000:27500000:1:3:192:2:0\n/\n";
  // A complete service of three lines: key, name, data. It stands directly after the broken key in
  // the first case, so the reader must skip just the one bad line there; skipping three would
  // swallow this entry and the count of 1 would not hold.
  const std::string good = "1001:00c00000:0401:0001:25:0:0\nKelvo One\np:Kelvo\n";
  const Case cases[] = {
      {"bad service key", head + "end\nservices\nzz01:00c00000:0401:0001:25:0\n" + good + "end\n", 1, 1,
       "'zz01:00c00000:0401:0001:25:0'"},
      {"truncated service", head + "end\nservices\n" + good + "2001:00c00000:0402:0001:1:0\nLonely\nend\n", 1, 1,
       "without its name and data lines"},
      {"bad transponder parameters",
       "eDVB services /4/\ntransponders\n00c00000:0402:0001\n\ts 12188000:x:0\n/\n" + head.substr(31) +
           "end\nservices\n" + good + "end\n",
       1, 1, "parameters do not read"},
      {"transponder without slash",
       "eDVB services /4/\ntransponders\n00c00000:0402:0001\n\ts 12188000:27500000:0:3:192:2:0\nend\nservices\n" + good +
           "end\n",
       1, 0, "closing \"/\""},
      {"v5 bad records",
       "eDVB services /5/\nt:00c00000:0401:0001,s:1:2:3\ns:1001:00c00000:0401:0001:25:0:0,no quotes\n"
       "garbage\ns:1001:00c00000:0401:0001:25:0:0,\"Kelvo One\",p:Kelvo\n",
       1, 0, "'garbage'"},
      {"over-long line", head + "end\nservices\n" + std::string(e2::Lamedb::kMaxLineLength + 1, 'a') + "\n" + good + "end\n",
       1, 1, "longer than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture is made anew for each case, so a message logged by an earlier text cannot
    // satisfy the check of a later one.
    LogCapture log;
    const auto db = e2::parseLamedb(c.text, "test");
    EXPECT_EQ(db.services.size(), c.services);
    EXPECT_EQ(db.transponders.size(), c.transponders);
    EXPECT_TRUE(log.contains(c.logged)) << (log.lines.empty() ? "no log" : log.lines.front());
    // What was not understood is written back where it stood.
    EXPECT_EQ(e2::formatLamedb(db), c.text);
  }
  LogCapture log;
  // A text without the "eDVB services" header gives version 0 rather than an exception or an empty
  // version 4 list. That keeps it distinguishable from a service list which is valid but holds
  // nothing.
  EXPECT_EQ(e2::parseLamedb("no service list\n").version, 0);
  EXPECT_TRUE(log.contains("is no service list"));
}

// Channel and bouquet names reach lists and screens: the C0 control characters of an escape
// sequence are left out as they are read. A bouquet's lines are written back as they were.
TEST(NamesFromBoxFiles, ControlCharactersAreLeftOut) {
  const std::string name = "\x1b]0;owned\x07Kelvo \x1b[31mOne\tHD";
  // The escape and bell characters vanish, while the printable rest of their sequences stays:
  // "\x1b[31mOne" becomes "[31mOne". The tab is not dropped but turned into a space, so "One\tHD"
  // keeps its two words apart as "One HD".
  const std::string clean = "]0;ownedKelvo [31mOne HD";
  for (const std::string& text :
       {"eDVB services /4/\ntransponders\nend\nservices\n1001:00c00000:0401:0001:25:0:0\n" + name +
            "\np:\x1b[5mKelvo\nend\n",
        "eDVB services /5/\ns:1001:00c00000:0401:0001:25:0:0,\"" + name + "\",p:\x1b[5mKelvo\n",
        // Left out before the name's end is found: what is written back reads the same.
        "eDVB services /5/\ns:1001:00c00000:0401:0001:25:0:0,\"" + name + "\"\x01,p:\x1b[5mKelvo\n"}) {
    SCOPED_TRACE(text);
    const auto db = e2::parseLamedb(text);
    ASSERT_EQ(db.services.size(), 1u);
    EXPECT_EQ(db.services[0].name, clean);
    EXPECT_EQ(db.services[0].provider, "[5mKelvo");
    // Read, written and read again: the written text still has to parse as a single service with
    // the same name. This matters for the third text, where a control character stands between the
    // closing quote and the comma.
    const auto again = e2::parseLamedb(e2::formatLamedb(db));
    ASSERT_EQ(again.services.size(), 1u);
    EXPECT_EQ(again.services[0].name, clean);
  }
  // A line that would be the section's end without its controls stays as it is.
  const std::string endLike = "eDVB services /4/\ntransponders\nend\nservices\n1001:00c00000:0401:0001:25:0:0\n"
                              "\x01" "end\np:Kelvo\nend\n";
  // The name line here is a control character followed by "end". If controls were removed before
  // the reader looks for the section's end, the service would lose its name and data lines and the
  // section would stop too early.
  const auto db = e2::parseLamedb(endLike);
  ASSERT_EQ(db.services.size(), 1u);
  // The name keeps its control character in this one case, since without it the line would read as
  // the section's end. The literal is split in two because "e" is a hexadecimal digit: written
  // together, \x01e would be taken as one escape.
  EXPECT_EQ(db.services[0].name, "\x01" "end");
  EXPECT_EQ(e2::formatLamedb(db), endLike);

  // The marker itself carries no name after its last colons, so the name its entry shows can come
  // from the #DESCRIPTION line alone. Both the bouquet's name and that description are cleaned as
  // they are read, whereas format returns the original bytes.
  const std::string file = "#NAME " + name + "\n#SERVICE 1:64:1:0:0:0:0:0:0:0::\n#DESCRIPTION " + name + "\n";
  const auto bouquet = e2::Bouquet::parse(file, "userbouquet.test.tv");
  EXPECT_EQ(bouquet.name(), clean);
  ASSERT_EQ(bouquet.entries().size(), 1u);
  EXPECT_EQ(bouquet.entries()[0].getName(), clean);
  EXPECT_EQ(bouquet.format(), file);
}

// The real channel lists, read from where they lie (skipped without them).
TEST_F(BoxTest, RealChannelListsLoad) {
  // The macro puts the path of the real data into the variable folder and ends the test as skipped
  // when the data is not there, so the counts below apply to one particular collection of files.
  KELVO_REAL_DATA_OR_SKIP(folder, "channels");
  struct Set {
    const char* name;
    const char* file;
    std::size_t services, transponders;
  };
  const Set sets[] = {{"enigma2pc-box", "lamedb", 1524, 88},
                      {"openvix-2019", "lamedb", 1429, 109},
                      {"openvix-2019", "lamedb5", 1429, 109},
                      {"openatv-defaultsat", "lamedb", 1871, 142}};
  // Holds the sorted description of the first file read for a set. When a second file of the same
  // set comes up, as lamedb5 does after lamedb for "openvix-2019", it is compared with the first
  // one.
  std::map<std::string, std::vector<std::string>> seen;
  for (const auto& set : sets) {
    SCOPED_TRACE(std::string(set.name) + "/" + set.file);
    const auto text = e2::readFile(folder / set.name / set.file);
    ASSERT_TRUE(text);
    LogCapture log;
    const auto db = e2::parseLamedb(*text);
    EXPECT_EQ(db.services.size(), set.services);
    EXPECT_EQ(db.transponders.size(), set.transponders);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_EQ(e2::formatLamedb(db), *text);
    auto d = describe(db);
    // The two versions of a box's list may hold their entries in a different order, so both sides
    // are sorted and the comparison is about content.
    std::sort(d.begin(), d.end());
    if (auto it = seen.find(set.name); it != seen.end()) {
      EXPECT_EQ(it->second, d);  // the version 4 and 5 files of one box
    }
    seen[set.name] = d;
  }

  // Every service a set's bouquets name is in its lamedb.
  for (const char* name : {"enigma2pc-box", "openatv-defaultsat"}) {
    SCOPED_TRACE(name);
    // The folder is emptied before each set. Otherwise bouquets of the previous set would stay
    // behind next to the new files and could hide one that is missing.
    std::filesystem::remove_all(box("/etc/enigma2"));
    std::filesystem::create_directories(box("/etc/enigma2"));
    for (const auto& entry : std::filesystem::directory_iterator(folder / name)) {
      std::filesystem::copy_file(entry.path(), box("/etc/enigma2") / entry.path().filename());
    }
    auto& db = ServiceDatabase::instance();
    // The database is one shared instance that keeps what it has read. The files were swapped
    // underneath it, so it has to be reset before the first query of this set.
    db.reset();
    const eServiceReference root("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"bouquets.tv\" ORDER BY bouquet");
    std::size_t bouquets = 0, services = 0;
    for (const auto& b : db.list(root)) {
      ++bouquets;
      EXPECT_FALSE(db.name(b).empty());
    }
    for (const auto& s : db.bouquetServices(root)) {
      ++services;
      // bouquetServices walks down the nested bouquets and returns the services themselves. A null
      // pointer here means that a bouquet names a service which the lamedb of the same set does
      // not hold, and the reference is printed to find it.
      EXPECT_NE(db.service(s), nullptr) << s.toString();
    }
    EXPECT_EQ(bouquets, std::string(name) == "enigma2pc-box" ? 5u : 30u);
    EXPECT_GT(services, 1000u);
  }
}

// A small list chosen for the queries: two satellites (192 and 130), two providers, three TV
// services and one radio service of type 2. "alpha News" starts with a small letter to show how
// names sort, and has no MPEG audio PID, just the AC3 one "c:040212". "Kelvo One" is the one entry
// with a CA id.
constexpr const char* kSampleLamedb =
    "eDVB services /4/\ntransponders\n"
    "00c00000:0401:0001\n\ts 11778000:27500000:1:3:192:2:0:1:2:0:2\n/\n"
    "00820000:0010:0002\n\ts 10719000:27500000:1:4:130:2:0\n/\n"
    "end\nservices\n"
    "1001:00c00000:0401:0001:25:0:0\nKelvo One\np:Kelvo,c:000200,c:010201,c:030200,c:140100,C:0d95\n"
    "1002:00c00000:0401:0001:1:0:0\nalpha News\np:Kelvo,c:000210,c:040212\n"
    "3001:00c00000:0401:0001:2:0:0\nKelvo Radio\np:Kelvo\n"
    "0001:00820000:0010:0002:1:0:0\nNorda TV\np:Norda\n"
    "end\n";

// Fixture for the tests that go through the shared ServiceDatabase. Set-up writes the sample list
// before the test body first asks for anything; a test that replaces files later has to call
// reloadServicelist, reloadBouquets or reset before it can expect the new content.
class ServiceDatabaseTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    writeBoxFile("/etc/enigma2/lamedb", kSampleLamedb);
  }
  // Returns the one instance of the process by reference, so state such as the list it has read,
  // and edits not yet saved, is shared by whatever else in a test uses it.
  ServiceDatabase& db() { return ServiceDatabase::instance(); }
  std::vector<std::string> texts(const std::vector<eServiceReference>& refs) {
    std::vector<std::string> out;
    for (const auto& r : refs) out.push_back(r.toString());
    return out;
  }
  // Names are looked up in the database one by one, unlike in texts, which needs the references
  // alone. A bouquet or service the database cannot name gives an empty string and keeps its place
  // in the list.
  std::vector<std::string> names(const std::vector<eServiceReference>& refs) {
    std::vector<std::string> out;
    for (const auto& r : refs) out.push_back(db().name(r));
    return out;
  }
};

TEST_F(ServiceDatabaseTest, ServicesNamesInfoAndReloads) {
  auto& d = db();
  EXPECT_EQ(d.serviceCount(), 4u);
  const eServiceReference one(kOne);
  EXPECT_EQ(d.name(one), "Kelvo One");
  EXPECT_EQ(d.name(eServiceReference("1:0:0:1001:401:1:C00000:0:0:0:")), "Kelvo One");  // another type
  // The order in which a name is found: one written into the reference wins over the lamedb entry,
  // here "Mine" over "Kelvo One". A stream without a name takes the last part of its address,
  // "tv.m3u8". A service that is in neither gives an empty string.
  EXPECT_EQ(d.name(eServiceReference("1:0:19:1001:401:1:C00000:0:0:0::Mine")), "Mine");
  EXPECT_EQ(d.name(eServiceReference("4097:0:1:0:0:0:0:0:0:0:http%3a//host/live/tv.m3u8")), "tv.m3u8");
  EXPECT_EQ(d.name(eServiceReference("1:0:19:9999:401:1:C00000:0:0:0:")), "");
  EXPECT_EQ(d.provider(one), "Kelvo");
  using namespace e2::info;
  // Numeric answers for "Kelvo One", with the PIDs taken from its cached values: c:000200 video,
  // c:010201 audio, c:030200 PCR, c:140100 PMT. A key whose value is no number answers with a
  // marker instead: resIsString sends the caller to infoString, resIsPyObject means an object, and
  // resNA means there is nothing, as for the teletext PID that this entry lacks.
  const struct {
    int key;
    int value;
  } numbers[] = {{sSID, 0x1001}, {sTSID, 0x401}, {sONID, 1}, {sNamespace, 0xC00000}, {sVideoPID, 0x200},
                 {sAudioPID, 0x201}, {sPCRPID, 0x200}, {sPMTPID, 0x100}, {sTXTPID, resNA}, {sIsCrypted, 1},
                 {sServiceref, resIsString}, {sProvider, resIsString}, {sTransponderData, resIsPyObject},
                 {sCAIDs, resIsPyObject}, {sAspect, resNA}};
  for (const auto& n : numbers) EXPECT_EQ(d.info(one, n.key), n.value) << n.key;
  EXPECT_EQ(d.info(eServiceReference("1:0:1:1002:401:1:C00000:0:0:0:"), sAudioPID), 0x212);  // AC3 when no MPEG
  EXPECT_EQ(d.infoString(one, sServiceref), kOne);
  EXPECT_EQ(d.caids(one), std::vector<int>{0x0d95});
  EXPECT_TRUE(d.isPlayable(one));
  EXPECT_FALSE(d.isPlayable(eServiceReference("1:64:1:0:0:0:0:0:0:0::Marker")));

  // Read once; again on reloadServicelist and for another root.
  writeBoxFile("/etc/enigma2/lamedb", "eDVB services /4/\ntransponders\nend\nservices\n"
                                      "1001:00c00000:0401:0001:25:0:0\nRenamed\np:\nend\n");
  // The file on disk already says "Renamed", but the old name is still given: the list is held in
  // memory until a reload is asked for.
  EXPECT_EQ(d.name(one), "Kelvo One");
  d.reloadServicelist();
  EXPECT_EQ(d.name(one), "Renamed");
  // The new list has the service but an empty transponder section, so the name resolves while the
  // transponder comes back empty. Callers must be ready for a service without its transponder.
  EXPECT_FALSE(d.transponder(one));
  kelvo::test::TempDir other;
  kelvo::test::writeFile(other.path(), "etc/enigma2/lamedb5",
                         "eDVB services /5/\ns:1001:00c00000:0401:0001:25:0:0,\"From five\",p:K\n");
  // Changing the box root is enough to make the database read again, without a reload call. The
  // new root holds a lamedb5 and no lamedb, so this also covers the choice of file.
  e2::setBoxRoot(other.path());
  EXPECT_EQ(d.name(one), "From five");  // lamedb5 when there is no lamedb
  // The root goes back to the fixture's folder before the temporary folder goes out of scope, so
  // that the database does not keep pointing at a removed one. The name changes back, which shows
  // that the switch is noticed in this direction too.
  e2::setBoxRoot(root());
  EXPECT_EQ(d.name(one), "Renamed");
}

TEST_F(ServiceDatabaseTest, MissingFilesGiveAnEmptyDatabaseAndTwoTuners) {
  // Set-up has just written the sample list, so it is taken away and the database reset to reach
  // the state of a box with no files.
  std::filesystem::remove(box("/etc/enigma2/lamedb"));
  auto& d = db();
  d.reset();
  EXPECT_EQ(d.serviceCount(), 0u);
  EXPECT_EQ(d.name(eServiceReference(kOne)), "");
  EXPECT_FALSE(d.transponder(eServiceReference(kOne)));
  EXPECT_TRUE(d.list(eServiceReference("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"bouquets.tv\" ORDER BY bouquet")).empty());
  EXPECT_TRUE(d.satellites().empty());
  ASSERT_EQ(d.tuners().size(), 2u);
  // Tuners are lettered by their index, so index 1 is "Tuner B". Without a file that describes the
  // sockets, a generic DVB-S2 name stands in for the model.
  EXPECT_EQ(d.tuners()[1].fullDescription(), "Tuner B: DVB-S2 NIM (DVB-S2)");
  // Saving writes a fresh service list; a file that is there but no service list is left alone.
  EXPECT_TRUE(d.saveServicelist());
  EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/lamedb")), "eDVB services /4/\ntransponders\nend\nservices\nend\n");
  writeBoxFile("/etc/enigma2/lamedb", "not a list\n");
  LogCapture log;
  // The reload makes the database see that the file is now something else. From then on saving
  // returns false, because writing the empty list held in memory would destroy a file whose
  // content was not understood.
  d.reloadServicelist();
  EXPECT_FALSE(d.saveServicelist());
  EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/lamedb")), "not a list\n");
}

TEST_F(ServiceDatabaseTest, SaveServicelistKeepsTheVersionAndEveryLine) {
  // Both texts are stored under the name "lamedb", so the version to write is taken from the
  // header of the file that was read and not from its name.
  for (const char* text : {kLamedb4, kLamedb5}) {
    writeBoxFile("/etc/enigma2/lamedb", text);
    db().reloadServicelist();
    ASSERT_TRUE(db().saveServicelist());
    EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/lamedb")), text);
  }
  // Only the list itself may be in the folder after two saves. Nothing else was put there by the
  // set-up, so this loop catches any leftover of the atomic write, whatever it is called.
  for (const auto& entry : std::filesystem::directory_iterator(box("/etc/enigma2"))) {
    EXPECT_EQ(entry.path().filename(), "lamedb");  // no temporary file left
  }
}

TEST_F(ServiceDatabaseTest, QueriesOfTheChannelList) {
  auto& d = db();
  const std::string tv = "1:7:1:0:0:0:0:0:0:0:(type == 1) || (type == 17) || (type == 22) || (type == 25)";
  // Just the satellite at 192 gets a name here. The one at 130 is left out on purpose of this
  // test's data, so its folder has to fall back to the position text "13.0E".
  writeBoxFile("/etc/tuxbox/satellites.xml",
               "<satellites><sat name=\"Kelvosat (19.2E)\" flags=\"1\" position=\"192\"/></satellites>");
  // All services of a kind, by name when sorted.
  const eServiceReference all(tv + " ORDER BY name");
  // Without the second argument the result stays in lamedb order, even though the query says ORDER
  // BY name. With it the names are sorted without regard to case: by plain character codes "Kelvo
  // One" (K is 0x4B) would come before "alpha News" (a is 0x61). The radio service is missing from
  // both, as type 2 is not in the filter.
  EXPECT_EQ(names(d.list(all)), (std::vector<std::string>{"Kelvo One", "alpha News", "Norda TV"}));
  EXPECT_EQ(names(d.list(all, true)), (std::vector<std::string>{"alpha News", "Kelvo One", "Norda TV"}));
  EXPECT_EQ(texts(d.list(eServiceReference("1:7:2:0:0:0:0:0:0:0:(type == 2) ORDER BY name"))),
            std::vector<std::string>{"1:0:2:3001:401:1:C00000:0:0:0:"});

  // Satellites: one folder each, named from satellites.xml or by position; each lists its own.
  const auto sats = d.list(eServiceReference(tv + " FROM SATELLITES ORDER BY satellitePosition"), true);
  // Sorted by position, 130 comes before 192, so sats[1] is the named satellite used below. Each
  // folder is itself a reference with a query, and listing it again gives the two TV services of
  // that satellite.
  ASSERT_EQ(names(sats), (std::vector<std::string>{"13.0E", "Kelvosat (19.2E)"}));
  EXPECT_EQ(sats[1].flags, eServiceReference::flagDirectory);
  EXPECT_EQ(names(d.list(sats[1], true)), (std::vector<std::string>{"alpha News", "Kelvo One"}));

  // Providers, and providers of one satellite.
  const auto providers = d.list(eServiceReference(tv + " FROM PROVIDERS ORDER BY name"), true);
  ASSERT_EQ(names(providers), (std::vector<std::string>{"Kelvo", "Norda"}));
  EXPECT_EQ(names(d.list(providers[1])), std::vector<std::string>{"Norda TV"});
  // The filter applies to the services from which the providers are collected. Just "Norda TV" is
  // at 130, so "Kelvo" does not appear.
  EXPECT_EQ(names(d.list(eServiceReference("1:7:1:0:0:0:0:0:0:0:(satellitePosition == 130) FROM PROVIDERS ORDER BY name"))),
            std::vector<std::string>{"Norda"});

  // A query that does not read lists nothing, once logged.
  LogCapture log;
  // Three ways a query is refused: it breaks off, it names a field that does not exist, or its
  // bouquet file name contains a path. The last must not reach the file system, since the name
  // comes from a reference and would lead out of the configuration folder.
  for (const char* bad : {"1:7:1:0:0:0:0:0:0:0:(type == ", "1:7:1:0:0:0:0:0:0:0:(colour == 1)",
                          "1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"../../etc/passwd\" ORDER BY bouquet"}) {
    EXPECT_TRUE(d.list(eServiceReference(bad)).empty()) << bad;
  }
  EXPECT_TRUE(log.contains("its query does not read"));
}

TEST(ServiceQueryText, ReadsTheFormsOfTheChannelList) {
  struct Case {
    const char* text;
    bool ok;
    e2::ServiceQuery::Source source;
    const char* filter;
    const char* order;
  };
  using S = e2::ServiceQuery::Source;
  // Covers each source with and without filter and order. The filter text is expected back exactly
  // as written, without the FROM and ORDER BY parts. For the refused texts the last three columns
  // are placeholders, since the loop goes on to the next case before it compares them. The long
  // number checks that an overflowing value is refused instead of wrapping to some small type.
  const Case cases[] = {
      {"FROM BOUQUET \"bouquets.tv\" ORDER BY bouquet", true, S::Bouquet, "", "bouquet"},
      {"(type == 1) || (type == 17) FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet", true, S::Bouquet,
       "(type == 1) || (type == 17)", "bouquet"},
      {"(type == 1) || (type == 25) FROM SATELLITES ORDER BY satellitePosition", true, S::Satellites,
       "(type == 1) || (type == 25)", "satellitePosition"},
      {"(satellitePosition == 192) && ((type == 1) || (type == 25)) ORDER BY name", true, S::Services,
       "(satellitePosition == 192) && ((type == 1) || (type == 25))", "name"},
      {"(provider == \"ARD, \\ Digital\") FROM PROVIDERS", true, S::Providers, "(provider == \"ARD, \\ Digital\")", ""},
      {"", true, S::Services, "", ""},
      {"(type == 1", false, S::Services, "", ""},
      {"type = 1", false, S::Services, "", ""},
      {"FROM NOWHERE", false, S::Services, "", ""},
      {"ORDER name", false, S::Services, "", ""},
      {"FROM BOUQUET \"a/b\"", false, S::Services, "", ""},
      {"(type == 99999999999999999999)", false, S::Services, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto q = e2::ServiceQuery::parse(c.text);
    ASSERT_EQ(q.has_value(), c.ok);
    if (!q) continue;
    EXPECT_EQ(q->source(), c.source);
    EXPECT_EQ(q->filterText(), c.filter);
    EXPECT_EQ(q->order(), c.order);
  }
  // A hundred nested brackets are refused although they are balanced: the depth is bounded, so a
  // long query cannot exhaust the stack.
  EXPECT_FALSE(e2::ServiceQuery::parse(std::string(100, '(') + "type == 1" + std::string(100, ')')));
  const auto q = e2::ServiceQuery::parse("(type == 1) || (type == 25) && (provider != \"X\")");
  e2::QueryRecord r;
  r.type = 25;
  r.provider = "X";
  EXPECT_FALSE(q->matches(r));  // && binds closer than ||
  // This record tells the two ways of grouping apart. With && binding closer, type 1 satisfies the
  // left side alone and the result is true. Read from left to right, the provider condition would
  // apply to both types, and provider "X" would make it false.
  r.type = 1;
  EXPECT_TRUE(q->matches(r));
}

// A bouquet tree with everything bouquets hold: nested bouquets, a loop, a missing file,
// markers (plain and numbered), an alternatives group, descriptions, a hidden entry, a stream,
// CRLF line ends, a line that is no entry and one that does not read.
void writeBouquets(const std::filesystem::path& root) {
  // Puts the files under the given root and not under the fixture's, so the function can be used
  // outside a fixture as well. The files have to be written before the database first reads its
  // bouquets, or be followed by a reload.
  auto write = [&root](std::string_view path, std::string_view text) { kelvo::test::writeFile(root, path, text); };
  write("/etc/enigma2/bouquets.tv",
                 "#NAME User - bouquets (TV)\r\n"
                 "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet\r\n"
                 "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.loop.tv\" ORDER BY bouquet\r\n"
                 "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.missing.tv\" ORDER BY bouquet\r\n");
  // The flags field is decimal and made of bits: 64 is a marker, 320 = 256 + 64 a numbered marker,
  // 134 = 128 + 4 + 2 the alternatives group, 512 a hidden service. Of the eight #SERVICE lines
  // seven are readable; the eighth must be logged and still survive a write.
  write("/etc/enigma2/userbouquet.favourites.tv",
                 "#NAME Favourites (TV)\n"
                 "#SERVICE 1:0:19:1001:401:1:C00000:0:0:0:\n"
                 "#SERVICE 1:64:1:0:0:0:0:0:0:0::Sport\n"
                 "#DESCRIPTION Sport and family\n"
                 "#SERVICE 1:320:2:0:0:0:0:0:0:0::Numbered\n"
                 "#SERVICE 1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"alternatives.one.tv\" ORDER BY bouquet\n"
                 "#SERVICE 1:512:1:1002:401:1:C00000:0:0:0:\n"
                 "#SERVICE 4097:0:1:0:0:0:0:0:0:0:http%3a//example.com%3a8001/live%20tv:Web TV\n"
                 "#DESCRIPTION Web TV live\n"
                 "# a comment of the user\n"
                 "#SERVICE not a reference\n"
                 "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.nested.tv\" ORDER BY bouquet\n");
  write("/etc/enigma2/userbouquet.nested.tv", "#NAME Nested\n#SERVICE 1:0:1:1002:401:1:C00000:0:0:0:\n");
  // The bouquet lists itself as its second entry. A walk that just followed the references would
  // not end, so the reader has to remember which bouquets it is in.
  write("/etc/enigma2/userbouquet.loop.tv",
                 "#NAME Loop\n#SERVICE 1:0:2:3001:401:1:C00000:0:0:0:\n"
                 "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.loop.tv\" ORDER BY bouquet\n");
  write("/etc/enigma2/alternatives.one.tv",
                 "#NAME Kelvo One\n#SERVICE 1:0:19:1001:401:1:C00000:0:0:0:\n#SERVICE 1:0:1:1:10:2:820000:0:0:0:\n");
}

TEST_F(ServiceDatabaseTest, BouquetsNestMarkAndGroup) {
  LogCapture log;
  writeBouquets(root());
  auto& d = db();
  const eServiceReference root("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"bouquets.tv\" ORDER BY bouquet");
  const auto tops = d.list(root);
  // A bouquet whose file is missing keeps its place in the list with an empty name, and the log
  // says why. The other bouquets are not affected by it.
  EXPECT_EQ(names(tops), (std::vector<std::string>{"Favourites (TV)", "Loop", ""}));
  EXPECT_TRUE(log.contains("'userbouquet.missing.tv' cannot be read"));

  const auto fav = d.list(tops[0]);
  // Seven entries: the unreadable line is left out. "Sport and family" comes from the #DESCRIPTION
  // line, which wins over the "Sport" in the reference, and the fourth name, "Kelvo One", is the
  // #NAME of the alternatives file that the group points to.
  EXPECT_EQ(names(fav), (std::vector<std::string>{"Kelvo One", "Sport and family", "Numbered", "Kelvo One", "alpha News",
                                                  "Web TV live", "Nested"}));
  EXPECT_TRUE(fav[1].flags & eServiceReference::isMarker);
  EXPECT_TRUE(fav[2].flags & eServiceReference::isNumberedMarker);
  EXPECT_TRUE(fav[3].flags & eServiceReference::isGroup);
  EXPECT_TRUE(fav[4].flags & eServiceReference::isInvisible);
  // The colon is stored as %3a because a plain one would end the field of the reference. Just that
  // is decoded in the path; the %20 belongs to the address and stays.
  EXPECT_EQ(fav[5].getPath(), "http://example.com:8001/live%20tv");
  EXPECT_TRUE(log.contains("'#SERVICE not a reference'"));
  EXPECT_EQ(texts(d.list(fav[3])),
            (std::vector<std::string>{"1:0:19:1001:401:1:C00000:0:0:0:", "1:0:1:1:10:2:820000:0:0:0:"}));

  // A walk over the tree: services once per place, the group as itself, a loop empty there.
  EXPECT_EQ(texts(d.bouquetServices(root)),
            (std::vector<std::string>{"1:0:19:1001:401:1:C00000:0:0:0:", fav[3].toString(),
                                      "1:512:1:1002:401:1:C00000:0:0:0:", fav[5].toString(),
                                      "1:0:1:1002:401:1:C00000:0:0:0:", "1:0:2:3001:401:1:C00000:0:0:0:"}));
  EXPECT_TRUE(log.contains("'userbouquet.loop.tv' nests itself"));
}

// A refill in one pass leaves what a removeService for each service and then an addService for
// each new one leave: markers, nested bouquets and lines that are no entry where they were, the
// new services after the last entry left, in the file's line ends.
TEST(Bouquet, AOnePassRefillLeavesWhatServiceByServiceEditsLeave) {
  // Four references of which three count: the one that does not read is skipped, while the
  // repeated one is added twice. That is the 3 expected in done.added.
  const std::vector<eServiceReference> fresh = {eServiceReference("1:0:1:1:10:2:820000:0:0:0:"),
                                                eServiceReference("1:0:19:1001:401:1:C00000:0:0:0:"),
                                                eServiceReference("not a reference"),
                                                eServiceReference("1:0:1:1:10:2:820000:0:0:0:")};
  // Four shapes of file: one with markers, a group, a nested bouquet and trailing lines; one with
  // CRLF line ends; one with a single service, so that no entry is left after the removals; and an
  // empty text without even a #NAME.
  const char* texts[] = {
      "#NAME Mixed\n#SERVICE 1:0:1:7:7:7:0:0:0:0:\n#SERVICE 1:64:1:0:0:0:0:0:0:0::Marker\n#DESCRIPTION Marker\n"
      "#SERVICE 1:0:1:7:7:7:0:0:0:0:\n#SERVICE 1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"alternatives.x.tv\" ORDER BY bouquet\n"
      "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.y.tv\" ORDER BY bouquet\n"
      "#SERVICE 1:0:2:8:8:8:0:0:0:0:\n#DESCRIPTION Eight\n# a comment at the end\n\n",
      "#NAME Windows\r\n#SERVICE 1:0:1:7:7:7:0:0:0:0:\r\n#SERVICE 1:64:1:0:0:0:0:0:0:0::M\r\n",
      "#SERVICE 1:0:1:7:7:7:0:0:0:0:\n",
      "",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    e2::Bouquet byService = e2::Bouquet::parse(text, "userbouquet.t.tv");
    for (const auto& entry : byService.entries()) {
      // Leaves directories and markers in place and takes out the rest. The alternatives group
      // counts as a service here: its flags 134 = 128 + 4 + 2 contain neither the directory bit 1
      // nor the marker bit 64, while the nested bouquet's 7 does contain the 1.
      if (!(entry.flags & (eServiceReference::isDirectory | eServiceReference::isMarker))) byService.removeService(entry);
    }
    for (const auto& ref : fresh) byService.addService(ref);
    e2::Bouquet onePass = e2::Bouquet::parse(text, "userbouquet.t.tv");
    const auto done = onePass.replaceServices(fresh);
    // The comparison is of the written bytes, so it covers the lines that are no entry and the
    // line ends too, which a comparison of the entries would miss.
    EXPECT_EQ(onePass.format(), byService.format());
    EXPECT_EQ(onePass.size(), byService.size());
    EXPECT_EQ(done.added, 3u);
  }
}

// Edits a service at a time, many of them (so that the places of entries taken out are dropped
// now and then), on a bouquet with lines that are no entry and with the same service twice, leave
// the entries a plain list of them gets: added at the end or before the first equal one, the
// first equal one taken out or moved, false for one that is not there.
TEST(Bouquet, EditsAServiceAtATimeKeepTheEntriesInOrder) {
  std::vector<eServiceReference> pool;
  // Gives the services 1 to C, in hexadecimal. So few of them, used over thousands of steps, make
  // sure that repeated entries come up often and "the first equal one" is put to the test.
  for (int i = 0; i < 12; ++i) pool.emplace_back(fmt::format("1:0:1:{:X}:7:7:0:0:0:0:", i + 1));
  pool.emplace_back("1:64:1:0:0:0:0:0:0:0::Marker");
  e2::Bouquet b = e2::Bouquet::parse(
      "#NAME Edited\n#SERVICE 1:0:1:1:7:7:0:0:0:0:\n# within\n#SERVICE 1:0:1:2:7:7:0:0:0:0:\n"
      "#SERVICE 1:0:1:1:7:7:0:0:0:0:\n# at the end\n",
      "userbouquet.edited.tv");
  // The plain list to compare with, starting with the same three entries as the text: service 1,
  // service 2 and service 1 again. Each step applies the same edit to both.
  std::vector<eServiceReference> model = {pool[0], pool[1], pool[0]};
  // Searches the list afresh on each call and returns end() when the service is not in it. For an
  // insert this is the right answer too: adding before a service that is not there means adding at
  // the end.
  const auto first = [&](const eServiceReference& ref) { return std::find(model.begin(), model.end(), ref); };
  std::uint32_t seed = 1;
  // A small generator with a constant start value, so that a failing step number comes back on the
  // next run. The unsigned arithmetic wraps by definition, and the lowest eight bits are shifted
  // out because they repeat after a short period in such a generator. n must not be 0.
  const auto below = [&](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    const eServiceReference& ref = pool[below(static_cast<std::uint32_t>(pool.size()))];
    const eServiceReference& other = pool[below(static_cast<std::uint32_t>(pool.size()))];
    // More adds than removes for the first half, then the other way round.
    const auto kind = below(10);
    if (kind < (step < 1500 ? 4u : 2u)) {
      ASSERT_TRUE(b.addService(ref));
      model.push_back(ref);
    } else if (kind < 5) {
      ASSERT_TRUE(b.addService(ref, other));
      model.insert(first(other), ref);
    } else if (kind < 9) {
      const auto at = first(ref);
      ASSERT_EQ(b.removeService(ref), at != model.end()) << step;
      if (at != model.end()) model.erase(at);
    } else {
      const auto at = first(ref);
      // Up to two places past the current size, so that positions beyond the end are tried as
      // well. The + 3 also keeps the argument above 0 when the list is empty.
      const std::size_t position = below(static_cast<std::uint32_t>(model.size() + 3));
      ASSERT_EQ(b.moveService(ref, position), at != model.end()) << step;
      if (at != model.end()) {
        // The entry is taken out first, and the position counts in the shortened list. With three
        // entries and position 5, two are left after the erase, so the position is cut to 2 and
        // the entry goes to the end. Cutting it before the erase would allow 3, one past the valid
        // range.
        model.erase(at);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(std::min(position, model.size())), ref);
      }
    }
    ASSERT_EQ(b.size(), model.size()) << step;
    // The size is compared at each step because that is cheap; the full list is compared every 50
    // steps and once more at the end, which still narrows a mistake down to a short stretch.
    if (step % 50 == 0) {
      ASSERT_EQ(b.entries(), model) << step;
    }
  }
  EXPECT_EQ(b.entries(), model);
  const std::string text = b.format();
  EXPECT_NE(text.find("# within\n"), std::string::npos);
  // Additions go after the last entry and not after the last line, so the comment that closed the
  // file still closes it after thousands of edits.
  EXPECT_TRUE(text.ends_with("# at the end\n"));
  EXPECT_EQ(e2::Bouquet::parse(text, "userbouquet.edited.tv").entries(), model);
}

// A service added at the end, or moved past the last entry, lands where it lands once the
// bouquet has been saved and read again: the places of entries taken out count for nothing.
TEST(Bouquet, TheEndOfTheEntriesDoesNotDependOnTheEditHistory) {
  const eServiceReference a("1:0:1:A:7:7:0:0:0:0:"), b("1:0:1:B:7:7:0:0:0:0:"), c("1:0:1:C:7:7:0:0:0:0:");
  // The comment stands between the two services. Once B is removed the last entry is A, so the end
  // of the entries lies before "# note", not where B used to be.
  const char* text = "#NAME X\n#SERVICE 1:0:1:A:7:7:0:0:0:0:\n# note\n#SERVICE 1:0:1:B:7:7:0:0:0:0:\n";
  const struct {
    const char* edit;
    std::function<void(e2::Bouquet&)> apply;
    const char* expected;
  } cases[] = {
      {"add", [&](e2::Bouquet& q) { q.addService(c); },
       "#NAME X\n#SERVICE 1:0:1:A:7:7:0:0:0:0:\n#SERVICE 1:0:1:C:7:7:0:0:0:0:\n# note\n"},
      {"add several", [&](e2::Bouquet& q) { q.addServices({c}); },
       "#NAME X\n#SERVICE 1:0:1:A:7:7:0:0:0:0:\n#SERVICE 1:0:1:C:7:7:0:0:0:0:\n# note\n"},
      {"move past the end", [&](e2::Bouquet& q) { q.moveService(a, 5); },
       "#NAME X\n#SERVICE 1:0:1:A:7:7:0:0:0:0:\n# note\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    e2::Bouquet edited = e2::Bouquet::parse(text, "userbouquet.x.tv");
    ASSERT_TRUE(edited.removeService(b));
    // The copy is made from the written text after the removal and before the edit. It has no
    // trace of where B was, so equal results show that the edited bouquet does not use that old
    // place either.
    e2::Bouquet reloaded = e2::Bouquet::parse(edited.format(), "userbouquet.x.tv");
    c.apply(edited);
    c.apply(reloaded);
    EXPECT_EQ(edited.format(), c.expected);
    EXPECT_EQ(reloaded.format(), c.expected);
  }
}

TEST_F(ServiceDatabaseTest, EditsAreWrittenAtomicallyKeepingEveryLine) {
  writeBouquets(root());
  auto& d = db();
  const eServiceReference fav("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet");
  const auto before = kelvo::test::readFile(box("/etc/enigma2/userbouquet.favourites.tv"));
  auto editor = e2::ServiceList(fav).startEdit();
  ASSERT_TRUE(editor);
  const eServiceReference news("1:0:1:1002:401:1:C00000:0:0:0:");
  // The marker is found although the reference given here has no name and the one in the file says
  // "Sport": the name takes no part in the comparison. The numbered marker below is removed in the
  // same way.
  EXPECT_EQ(editor->addService(news, eServiceReference("1:64:1:0:0:0:0:0:0:0::")), 0);  // before the marker
  EXPECT_EQ(editor->removeService(eServiceReference("1:320:2:0:0:0:0:0:0:0:")), 0);
  EXPECT_EQ(editor->removeService(eServiceReference("1:0:1:7:7:7:0:0:0:0:")), -1);
  EXPECT_EQ(editor->moveService(eServiceReference("1:0:19:1001:401:1:C00000:0:0:0:"), 99), 0);  // to the end
  EXPECT_EQ(editor->setListName("Favoriten"), 0);
  // Edits change the bouquet in memory alone. The file stays as it was until flushChanges, so
  // several edits reach the disk as one write.
  EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/userbouquet.favourites.tv")), before);  // not yet written
  EXPECT_EQ(editor->flushChanges(), 0);
  EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/userbouquet.favourites.tv")),
            "#NAME Favoriten\n"
            "#SERVICE 1:0:1:1002:401:1:C00000:0:0:0:\n"
            "#SERVICE 1:64:1:0:0:0:0:0:0:0::Sport\n"
            "#DESCRIPTION Sport and family\n"
            "#SERVICE 1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"alternatives.one.tv\" ORDER BY bouquet\n"
            "#SERVICE 1:512:1:1002:401:1:C00000:0:0:0:\n"
            "#SERVICE 4097:0:1:0:0:0:0:0:0:0:http%3a//example.com%3a8001/live%20tv:Web TV\n"
            "#DESCRIPTION Web TV live\n"
            "# a comment of the user\n"
            "#SERVICE not a reference\n"
            "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.nested.tv\" ORDER BY bouquet\n"
            "#SERVICE 1:0:19:1001:401:1:C00000:0:0:0:\n");
  // The bouquets are read from disk again, so the new name below comes from the written file and
  // not from what the editor left in memory.
  d.reloadBouquets();
  EXPECT_EQ(d.name(fav), "Favoriten");

  // A new bouquet as the channel list makes one: into the root (CRLF kept), then its own file.
  const eServiceReference rootRef("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"bouquets.tv\" ORDER BY bouquet");
  const eServiceReference fresh("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.new.tv\" ORDER BY bouquet");
  auto rootEditor = e2::ServiceList(rootRef).startEdit();
  ASSERT_EQ(rootEditor->addService(fresh), 0);
  ASSERT_EQ(rootEditor->flushChanges(), 0);
  EXPECT_TRUE(kelvo::test::readFile(box("/etc/enigma2/bouquets.tv"))
                  .ends_with("\"userbouquet.missing.tv\" ORDER BY bouquet\r\n#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET "
                             "\"userbouquet.new.tv\" ORDER BY bouquet\r\n"));
  d.reloadBouquets();
  // The root lists the new bouquet now, but it has no file yet. Editing is possible all the same,
  // and the first flush creates the file.
  auto newEditor = e2::ServiceList(fresh).startEdit();
  ASSERT_TRUE(newEditor);
  newEditor->setListName("New one");
  // A line break in a name would split the entry into two lines of the file, so it is written as a
  // space. The name is repeated on a #DESCRIPTION line, as for the other markers.
  newEditor->addService(eServiceReference("1:64:0:0:0:0:0:0:0:0::Line\nbreak"));
  ASSERT_EQ(newEditor->flushChanges(), 0);
  EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/userbouquet.new.tv")),
            "#NAME New one\n#SERVICE 1:64:0:0:0:0:0:0:0:0::Line break\n#DESCRIPTION Line break\n");

  // No temporary file is left; a write that fails leaves the old file and says so.
  for (const auto& entry : std::filesystem::directory_iterator(box("/etc/enigma2"))) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
  EXPECT_FALSE(e2::ServiceList(eServiceReference(kOne)).startEdit());
  // Without write permission on the folder no new file can be created in it, which makes the
  // atomic write fail before the old file is touched.
  std::filesystem::permissions(box("/etc/enigma2"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  LogCapture log;
  newEditor->setListName("Not written");
  const int failed = newEditor->flushChanges();
  // The permission is given back before the checks, so that a failed check cannot leave the folder
  // locked for the clean-up.
  std::filesystem::permissions(box("/etc/enigma2"), std::filesystem::perms::owner_all);
  // The superuser is not held back by permission bits, so the write succeeds there and the failure
  // cannot be checked.
  if (::geteuid() != 0) {
    EXPECT_EQ(failed, -1);
    EXPECT_TRUE(log.contains("could not be written"));
    EXPECT_TRUE(kelvo::test::readFile(box("/etc/enigma2/userbouquet.new.tv")).starts_with("#NAME New one\n"));
  }
}

// A bouquet file that is there but cannot be read lists nothing, and an edit never writes the
// empty bouquet over it: the user's channels stay for a run that can read them.
TEST_F(ServiceDatabaseTest, ABouquetThatCannotBeReadIsNeverWrittenOver) {
  namespace fs = std::filesystem;
  const auto path = box("/etc/enigma2/userbouquet.kept.tv");
  const std::string text = "#NAME Mine\n#SERVICE 1:0:1:1002:401:1:C00000:0:0:0:\n";
  const auto outside = box("/outside");
  const eServiceReference kept("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.kept.tv\" ORDER BY bouquet");
  using kelvo::test::BadFile;
  for (const BadFile kind : {BadFile::Link, BadFile::Fifo, BadFile::Folder, BadFile::Huge}) {
    SCOPED_TRACE(kelvo::test::nameOf(kind));
    kelvo::test::layBadFile(path, kind, text, outside);
    // symlink_status looks at the link itself and does not follow it. With status a link replaced
    // by an ordinary file could look unchanged.
    const auto type = fs::symlink_status(path).type();
    // A size is taken for a regular file alone, as file_size reports an error for a pipe or a
    // folder.
    const auto size = type == fs::file_type::regular ? fs::file_size(path) : 0;
    LogCapture log;
    db().reloadBouquets();
    EXPECT_TRUE(db().list(kept).empty());
    EXPECT_TRUE(log.contains("it is empty, and the file is left as it is"));
    auto editor = e2::ServiceList(kept).startEdit();
    // An editor is still handed out and takes the change in memory; the refusal comes at the
    // flush, which returns -1. Callers therefore have to look at the result of flushChanges and
    // cannot rely on startEdit to tell them.
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->addService(eServiceReference(kOne)), 0);
    EXPECT_EQ(editor->flushChanges(), -1);
    EXPECT_TRUE(log.contains("is not saved: the file could not be read"));
    EXPECT_EQ(fs::symlink_status(path).type(), type);
    if (type == fs::file_type::regular) {
      EXPECT_EQ(fs::file_size(path), size);
    }
    if (kind == BadFile::Link) {
      // The file the link points to lies outside the configuration folder and must be untouched: a
      // save neither replaces the link nor writes through it.
      EXPECT_EQ(kelvo::test::readFile(outside / "userbouquet.kept.tv.target"), text);
    }
  }
  // Once it reads, it is written again.
  fs::remove_all(path);
  writeBoxFile("/etc/enigma2/userbouquet.kept.tv", "#NAME Mine\n");
  db().reloadBouquets();
  auto editor = e2::ServiceList(kept).startEdit();
  ASSERT_EQ(editor->addService(eServiceReference(kOne)), 0);
  EXPECT_EQ(editor->flushChanges(), 0);
  EXPECT_EQ(kelvo::test::readFile(path), std::string("#NAME Mine\n#SERVICE ") + kOne + "\n");
}

// A bouquet file there that is not the one the box read is read in before a save: the index of
// a disk mounted after the start keeps its name and bouquets, with the one this run added after
// them; a file another program changed keeps its entries, with this run's changes over them (an
// entry taken out stays out, one put in is not doubled). One past the bound on what the box reads
// is left as it is, and the user is told once that the change is not saved; so is a save that
// fails.
TEST_F(ServiceDatabaseTest, ABouquetFileFoundInItsPlaceIsReadIn) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, e2::NoticeKind>> told;
  // Collects what the user would be told, in order, in place of the handler set before. That one
  // is kept and put back at the end, as this lambda refers to a local vector.
  const auto previous = e2::setUserNotice(
      [&](std::string_view, std::string_view text, e2::NoticeKind kind) { told.emplace_back(text, kind); });
  const auto index = box("/etc/enigma2/bouquets.tv");
  const eServiceReference rootRef("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"bouquets.tv\" ORDER BY bouquet");
  const auto bouquetLine = [](const char* file) {
    return fmt::format("#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"{}\" ORDER BY bouquet\n", file);
  };
  fs::remove(index);
  db().reloadBouquets();
  EXPECT_TRUE(db().list(rootRef).empty());
  auto editor = e2::ServiceList(rootRef).startEdit();
  ASSERT_TRUE(editor);
  ASSERT_EQ(editor->addService(eServiceReference("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.new.tv\" ORDER BY "
                                                 "bouquet")),
            0);
  const std::string disk = "#NAME User - bouquets (TV)\n" + bouquetLine("userbouquet.a.tv") + bouquetLine("userbouquet.b.tv");
  writeBoxFile("/etc/enigma2/bouquets.tv", disk);
  EXPECT_EQ(editor->flushChanges(), 0);
  // The file on disk forms the base and this run's own bouquet comes behind it. Writing just the
  // one bouquet held in memory would have dropped "a" and "b".
  EXPECT_EQ(kelvo::test::readFile(index), disk + bouquetLine("userbouquet.new.tv"));
  EXPECT_EQ(db().list(rootRef).size(), 3u);
  // No copy of the found file is kept, since its name and all its entries are in the result and
  // nothing of it is lost.
  EXPECT_FALSE(fs::exists(box("/etc/enigma2/bouquets.tv_found")));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].second, e2::NoticeKind::Warning);
  EXPECT_NE(told[0].first.find("/etc/enigma2/bouquets.tv"), std::string::npos) << told[0].first;

  // Changed by another program: "b" taken out and "c" put in by this run, "d" and "c" by it.
  ASSERT_EQ(editor->removeService(eServiceReference("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.b.tv\" ORDER BY "
                                                    "bouquet")),
            0);
  for (const char* file : {"userbouquet.c.tv", "userbouquet.e.tv"}) {
    ASSERT_EQ(editor->addService(eServiceReference(fmt::format("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"{}\" ORDER BY "
                                                               "bouquet",
                                                               file))),
              0);
  }
  // The other program starts from the file as saved last and appends "d" and "c", while this run
  // has taken out "b" and added "c" and "e" without saving yet.
  writeBoxFile("/etc/enigma2/bouquets.tv", kelvo::test::readFile(index) + bouquetLine("userbouquet.d.tv") +
                                               bouquetLine("userbouquet.c.tv"));
  EXPECT_EQ(editor->flushChanges(), 0);
  // "c" was added by both and appears once, in the other program's place; "e" is known to this run
  // alone and goes to the end. "b" is still in the file found, but its removal here holds.
  EXPECT_EQ(kelvo::test::readFile(index), "#NAME User - bouquets (TV)\n" + bouquetLine("userbouquet.a.tv") +
                                              bouquetLine("userbouquet.new.tv") + bouquetLine("userbouquet.d.tv") +
                                              bouquetLine("userbouquet.c.tv") + bouquetLine("userbouquet.e.tv"));
  EXPECT_FALSE(fs::exists(box("/etc/enigma2/bouquets.tv_found")));

  // Past the bound: left as it is, told once however often it is saved.
  told.clear();
  kelvo::test::layBadFile(index, kelvo::test::BadFile::Huge, disk, box("/outside"));
  EXPECT_EQ(editor->setListName("Not written"), 0);
  EXPECT_EQ(editor->flushChanges(), -1);
  EXPECT_EQ(editor->flushChanges(), -1);
  EXPECT_EQ(fs::file_size(index), kelvo::test::kHugeFile);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].second, e2::NoticeKind::Error);
  EXPECT_NE(told[0].first.find("/etc/enigma2/bouquets.tv"), std::string::npos) << told[0].first;

  // A save that fails (a full disk) is told once, and the service list's as well.
  told.clear();
  const eServiceReference fav("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.fav.tv\" ORDER BY bouquet");
  auto favEditor = e2::ServiceList(fav).startEdit();
  ASSERT_TRUE(favEditor);
  ASSERT_EQ(favEditor->addService(eServiceReference(kOne)), 0);
  {
    // While this object lives, setting a file's mode fails as on a full disk, and so each save
    // fails. Two tries for each of the two files must give two notices in total, one per file.
    kelvo::test::FileSystemCallsReplaced full({.setMode = [](int, mode_t) {
      errno = ENOSPC;
      return -1;
    }});
    EXPECT_EQ(favEditor->flushChanges(), -1);
    EXPECT_EQ(favEditor->flushChanges(), -1);
    EXPECT_FALSE(db().saveServicelist());
    EXPECT_FALSE(db().saveServicelist());
  }
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[0].first.find("/etc/enigma2/userbouquet.fav.tv"), std::string::npos) << told[0].first;
  EXPECT_NE(told[1].first.find("/etc/enigma2/lamedb"), std::string::npos) << told[1].first;
  // The texts name paths as they are on the box. The folder that stands in for its root on the
  // test machine must not show up in them.
  for (const auto& [text, kind] : told) EXPECT_EQ(text.find(root().string()), std::string::npos) << text;
  // The real calls are back once the block has ended. The change was kept in memory through the
  // failed saves, so the same editor can write it now without repeating the edit.
  EXPECT_EQ(favEditor->flushChanges(), 0);
  e2::setUserNotice(previous);
}

// A disk mounted over /etc/enigma2 after the box saved this run's changes to a bouquet (an entry
// taken out, another put in) holds the bouquet as the box first read it, and an entry of its
// own. It is no later version of what the box wrote: every change this run made since the box
// first read the bouquet goes over it (1001 stays out, 2003 in), and the rest of it is kept.
TEST_F(ServiceDatabaseTest, ABouquetOnALateDiskTakesEveryChangeOfThisRun) {
  kelvo::test::LateDisk disk(root());
  // Laying one file system over another needs rights that a test run may not have. The test is
  // then skipped with the reason.
  if (!disk.available()) GTEST_SKIP() << disk.why();
  const std::string file = "userbouquet.favourites.tv";
  const std::string one = "1:0:1:1001:401:1:C00000:0:0:0:", movies = "1:0:1:2003:402:1:C00000:0:0:0:",
                    land = "1:0:1:202:2114:2:EEEE0000:0:0:0:", cable = "1:0:2:11:85:2:FFFF0000:0:0:0:";
  const auto bouquetText = [](const std::vector<std::string>& refs) {
    std::string text = "#NAME Favourites (TV)\n";
    for (const auto& r : refs) text += "#SERVICE " + r + "\n";
    return text;
  };
  writeBoxFile("/etc/enigma2/" + file, bouquetText({one, land}));
  db().reloadBouquets();
  auto* bouquet = db().bouquet(file);
  ASSERT_TRUE(bouquet);
  ASSERT_TRUE(bouquet->removeService(eServiceReference(one)));
  ASSERT_TRUE(bouquet->addService(eServiceReference(movies)));
  // After this save the box's own file holds 202 and 2003. The disk prepared next holds 1001, 202
  // and 11, so compared with the last save alone, 1001 would look like an entry somebody added.
  // Compared with the first reading it is an old entry that this run removed.
  ASSERT_TRUE(db().saveBouquet(file));
  kelvo::test::writeFile(disk.path(), file, bouquetText({one, land, cable}));
  disk.mountOver(box("/etc/enigma2"));
  std::vector<std::string> told;
  const auto previous =
      e2::setUserNotice([&](std::string_view, std::string_view text, e2::NoticeKind) { told.emplace_back(text); });
  EXPECT_TRUE(db().saveBouquet(file));
  // The second save finds the file the first one wrote and has nothing to read in, so it succeeds
  // without telling the user again.
  EXPECT_TRUE(db().saveBouquet(file));
  e2::setUserNotice(previous);
  // Read through the disk's own path, so the result is known to be on the disk and not in the
  // folder hidden beneath it. The order is the disk's entries without 1001, then the one this run
  // added.
  EXPECT_EQ(kelvo::test::readFile(disk.path() / file), bouquetText({land, cable, movies}));
  EXPECT_FALSE(std::filesystem::exists(disk.path() / (file + "_found")));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "A bouquet file from elsewhere is in its place (a disk mounted since, or a file where the box found "
            "none):\n/etc/enigma2/" + file + "\nIts entries are kept, with this run's changes over them.");
}

// Where another program and the box both renamed a bouquet, each its own way, the box's name
// stands over the other program's entries, and the file found is kept aside first.
TEST_F(ServiceDatabaseTest, WhereBothRenamedABouquetTheBoxsNameStandsAndTheFileIsKeptAside) {
  const std::string file = "userbouquet.favourites.tv";
  writeBoxFile("/etc/enigma2/" + file, "#NAME Favourites\n#SERVICE 1:0:1:1001:401:1:C00000:0:0:0:\n");
  db().reloadBouquets();
  auto* bouquet = db().bouquet(file);
  ASSERT_TRUE(bouquet);
  // Renamed in memory and not saved, so that the file written below changes the name on the other
  // side at the same time.
  bouquet->setName("The box's");
  const std::string theirs = "#NAME Theirs\n#SERVICE 1:0:1:2003:402:1:C00000:0:0:0:\n";
  writeBoxFile("/etc/enigma2/" + file, theirs);
  std::vector<std::string> told;
  const auto previous =
      e2::setUserNotice([&](std::string_view, std::string_view text, e2::NoticeKind) { told.emplace_back(text); });
  EXPECT_TRUE(db().saveBouquet(file));
  e2::setUserNotice(previous);
  // The name is this run's, the entries are the other program's: 1001 is gone because they took it
  // out and nothing was done to it here, and 2003 is theirs.
  EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/" + file)),
            "#NAME The box's\n#SERVICE 1:0:1:2003:402:1:C00000:0:0:0:\n");
  // Here something of the file found is lost in the merge, namely its name, so the whole file is
  // kept under the added "_found" before it is replaced.
  EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/" + file + "_found")), theirs);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("the box's change stands, and the file found is kept as /etc/enigma2/" + file + "_found."),
            std::string::npos)
      << told[0];
}

TEST(TransponderViews, DataAndHumanReadableForms) {
  e2::Transponder s2;
  s2.frequency = 11778000;
  s2.symbolRate = 27500000;
  s2.polarization = e2::dvb::PolarisationVertical;
  s2.fecInner = e2::dvb::Fec3_4;
  s2.orbitalPosition = 192;
  s2.system = e2::dvb::SystemDvbS2;
  s2.modulation = e2::dvb::Modulation8psk;
  s2.rolloff = e2::dvb::RollOff0_35;
  s2.pilot = e2::dvb::PilotUnknown;
  std::map<std::string, long long> numbers;
  std::string keys;
  for (const auto& [key, value] : e2::transponderData(s2)) {
    keys += key + " ";
    // Collects the number values alone; those of another type count for the list of keys but not
    // here. The map is then the input of the readable form below, which shows that the output of
    // one function fits the other.
    if (auto n = std::get_if<long long>(&value)) numbers[key] = *n;
  }
  EXPECT_EQ(keys,
            "tuner_type frequency symbol_rate polarization fec_inner orbital_position inversion system modulation "
            "rolloff pilot ");
  // Turns the mixed text and number values into text, so that a whole result can be compared with
  // one map. A number that was left as it is shows up in decimal, such as the symbol rate.
  auto readable = [](const std::map<std::string, long long>& data, const char* type) {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : e2::humanReadable(data, type)) {
      out[key] = std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                            : std::to_string(std::get<long long>(value));
    }
    return out;
  };
  EXPECT_EQ(readable(numbers, "DVB-S"),
            (std::map<std::string, std::string>{{"tuner_type", "Satellite"},
                                                {"system", "DVB-S2"},
                                                {"modulation", "8PSK"},
                                                {"orbital_position", "19.2E"},
                                                {"polarization", "Vertical"},
                                                {"polarization_abbreviation", "V"},
                                                {"fec_inner", "3/4"},
                                                {"inversion", "Auto"},
                                                {"frequency", "11778 MHz"},
                                                {"symbol_rate", "27500"},
                                                {"rolloff", "0.35"},
                                                {"pilot", "Auto"}}));
  // DVB-S has no roll-off or pilot; numbers outside the tables are "Unknown".
  const auto s = readable({{"system", 0}, {"fec_inner", 4}, {"modulation", 77}, {"orbital_position", 3300},
                           {"frequency", 10714250}},
                          "DVB-S2");
  // The system number in the data decides the name, not the tuner type passed in: 0 gives "DVB-S"
  // although the call says "DVB-S2". A position above 1800 counts from the other side, 3600 - 3300
  // = 300, hence "30.0W", and the satellite frequency is in kHz, so 10714250 is "10714.25 MHz".
  EXPECT_EQ(s.at("system"), "DVB-S");
  EXPECT_EQ(s.at("fec_inner"), "5/6");
  EXPECT_EQ(s.at("modulation"), "Unknown");
  EXPECT_EQ(s.at("orbital_position"), "30.0W");
  EXPECT_EQ(s.at("frequency"), "10714.25 MHz");
  EXPECT_EQ(s.count("rolloff"), 0u);
  // Terrestrial frequencies are in Hz, unlike the kHz of a satellite: 482000000 becomes "482 MHz".
  // Keys that are missing from the data are missing from the result and are not filled with
  // defaults.
  const auto t = readable({{"frequency", 482000000}, {"bandwidth", 0}, {"constellation", 2}, {"system", 1}}, "DVB-T");
  EXPECT_EQ(t, (std::map<std::string, std::string>{{"tuner_type", "Terrestrial"},
                                                   {"frequency", "482 MHz"},
                                                   {"bandwidth", "8 MHz"},
                                                   {"constellation", "QAM64"},
                                                   {"system", "DVB-T2"}}));
  EXPECT_EQ(readable({{"modulation", 5}, {"fec_inner", 0}}, "DVB-C").at("modulation"), "QAM256");
  EXPECT_TRUE(readable(numbers, "something else").empty());
  // Both ways of writing a western position are taken: 3300 as 3600 - 300, and -8 as a negative
  // number, giving "0.8W". 1800 is the last value that still counts as east.
  for (auto [position, text] : {std::pair{192, "19.2E"}, {3300, "30.0W"}, {-8, "0.8W"}, {5, "0.5E"}, {0, "0.0E"}, {1800, "180.0E"}}) {
    EXPECT_EQ(e2::orbitalPositionText(position), text);
  }
}

TEST_F(BoxTest, TunersFromNimSockets) {
  auto& d = ServiceDatabase::instance();
  EXPECT_EQ(d.tuners().size(), 2u);  // no file: two DVB-S2 tuners
  writeBoxFile("/proc/bus/nim_sockets",
               "NIM Socket 0:\n\tType: DVB-S2\n\tName: BCM4506 (internal)\n\tFrontend_Device: 0\n"
               "NIM Socket x:\n\tType: DVB-C\n"
               "NIM Socket 1:\n\tType: DVB-C\n\tName: Si2169\n\tMode 0: DVB-C\n\tMode 1: DVB-T2\n\tFrontend_Device: 1\n"
               "NIM Socket 2:\n\tName: No type\n");
  LogCapture log;
  d.reset();
  const auto& tuners = d.tuners();
  // Four sockets are given and two are left. The type line below "NIM Socket x" must not fall to
  // the socket before it, which is why tuner A is checked to be still DVB-S2.
  ASSERT_EQ(tuners.size(), 2u);
  EXPECT_EQ(tuners[0].fullDescription(), "Tuner A: BCM4506 (internal) (DVB-S2)");
  EXPECT_EQ(tuners[1].fullDescription(), "Tuner B: Si2169 (DVB-C)");
  EXPECT_TRUE(log.contains("a socket without a number"));
  EXPECT_TRUE(log.contains("socket 2 has no type"));
  // An S2 tuner also takes DVB-S. The second tuner has the type DVB-C, but its modes list DVB-T2,
  // so it takes that and plain DVB-T as well; its main type alone would not say so.
  const struct {
    int tuner;
    const char* what;
    bool ok;
  } compat[] = {{0, "DVB-S", true}, {0, "DVB-S2", true}, {0, "DVB-C", false}, {1, "DVB-T", true},
                {1, "DVB-T2", true}, {1, "DVB-S", false}};
  for (const auto& c : compat) EXPECT_EQ(tuners[c.tuner].isCompatible(c.what), c.ok) << c.tuner << c.what;
  // An empty file is an answer, namely no tuners, whereas a missing file gives the two default
  // ones. The two cases have to stay apart.
  writeBoxFile("/proc/bus/nim_sockets", "");
  d.reset();
  EXPECT_TRUE(d.tuners().empty());  // a box without tuners
}

TEST(SatellitesXml, NamesAndPositions) {
  LogCapture log;
  const auto sats = e2::parseSatellites(
      "<satellites>"
      "<sat name=\"Kelvosat (19.2E)\" flags=\"1\" position=\"192\"><transponder frequency=\"1\"/></sat>"
      "<sat name=\"Westa (30.0W)\" flags=\"0\" position=\"-300\"/>"
      "<sat name=\"Bad\" position=\"east\"/><sat position=\"100\"/><sat name=\"Far\" position=\"9999\"/>"
      "<sat name=\"Zero\" position=\"0\"/>"
      "</satellites>");
  // Three of the six entries are left: the position "east" is no number, one entry has no name and
  // 9999 is out of range. The rest is sorted by position, and -300 is stored as 3600 - 300 = 3300,
  // which is why "Westa" comes last.
  ASSERT_EQ(sats.size(), 3u);
  EXPECT_EQ(sats[0].name, "Zero");
  EXPECT_EQ(sats[1].position, 192);
  EXPECT_EQ(sats[1].flags, 1);
  EXPECT_EQ(sats[2].position, 3300);
  EXPECT_TRUE(log.contains("'east'"));
  EXPECT_TRUE(e2::parseSatellites("<satellites><sat").empty());
  // Columns count from 0: the document element's tag takes the columns 0 to 11, so the unfinished
  // tag starts at 12. The message gives the start of that tag, not the end of the text.
  EXPECT_TRUE(log.contains("does not read as XML (unclosed token: line 1, column 12)"));
  // Taken or refused as ElementTree reads the file: more after the document element is no file.
  EXPECT_TRUE(e2::parseSatellites("<satellites><sat name=\"A\" position=\"192\"/></satellites>\n<satellites/>").empty());
  EXPECT_TRUE(log.contains("does not read as XML (junk after document element: line 2, column 0)"));
}

TEST(SatellitesXml, TheRealFileReads) {
  KELVO_REAL_DATA_OR_SKIP(real, "tuxbox/satellites.xml");
  LogCapture log;
  const auto text = e2::readFile(real);
  ASSERT_TRUE(text);
  EXPECT_EQ(e2::parseSatellites(*text).size(), 208u);
  EXPECT_TRUE(log.lines.empty()) << testing::PrintToString(log.lines);
}

}  // namespace
