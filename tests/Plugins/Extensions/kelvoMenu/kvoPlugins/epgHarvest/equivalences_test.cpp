// The channel-equivalence file: its entries, the editor's file, the update from the server
// (against a loopback server: each failure leaves the file byte for byte as it was), and the
// channel names of the MHW2 channel list and of the box.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/channelnames.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/equivalences.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/pairrows.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "boxtest.hpp"
#include "e2/config/config.hpp"
#include "e2/service/database.hpp"
#include "fixtures.hpp"
#include "loopbackserver.hpp"

namespace kelvo::test {
namespace {

namespace cp = kelvo::chanpairs;

constexpr const char* kUserLine = "1:0:1:7D4:41A:1:C00000:0:0:0: 1:0:1:1:422:1:C00000:0:0:0: (Canal Uno) - [User]\n";
constexpr const char* kPlainLine = "1:0:1:7D5:41A:1:C00000:0:0:0: 1:0:1:2:422:1:C00000:0:0:0: (Canal Dos)\n";

TEST(Equivalences, EntryLines) {
  struct Case {
    const char* line;
    bool entry;
    const char* source;
    const char* target;
    const char* name;
    bool user;
  } cases[] = {
      {"1:0:1:7D4:41A:1:C00000:0:0:0: 1:0:19:1:422:1:C00000:0:0:0: (Canal HD)", true,
       "1:0:1:7D4:41A:1:C00000:0:0:0:", "1:0:19:1:422:1:C00000:0:0:0:", "Canal HD", false},
      {"1:0:1:A:B:1:C00000:0:0:0: 1:0:1:2:422:1:C00000:0:0:0: (Cine (HD)) - [User]", true,
       "1:0:1:A:B:1:C00000:0:0:0:", "1:0:1:2:422:1:C00000:0:0:0:", "Cine (HD)", true},
      {"0:0:1:A:B:1:C00000:0:0:0:   1:0:1:2:422:1:C00000:0:0:0:", true, "0:0:1:A:B:1:C00000:0:0:0:",
       "1:0:1:2:422:1:C00000:0:0:0:", "", false},  // blanks between, no name
      {"1:0:1:A:B:1:C00000:0:0:0: 1:0:1:2:422:1:C00000:0:0:0: [User] (X)", true, "1:0:1:A:B:1:C00000:0:0:0:",
       "1:0:1:2:422:1:C00000:0:0:0:", "", true},  // the tag anywhere protects
      {"#  1:1:1:111:111:1:A11111:0:0:0: 1:0:2:2222:222:2:A2222:0:0:0: (TEST CHANNEL) - [User]", false, "", "", "", false},
      {" 1:0:1:A:B:1:C00000:0:0:0: 1:0:1:2:422:1:C00000:0:0:0:", false, "", "", "", false},
      {"1:0:1:A:B:1:C00000:0:0:0:", false, "", "", "", false},  // no target
      {"1:0:1:A:B:1:C00000:0:0:0: (Name) - [User]", false, "", "", "", false},
      {"1:0:1:A:B:1:C00000:0:0:0: [User]", false, "", "", "", false},
      {"", false, "", "", "", false},
  };
  for (const Case& c : cases) {
    const auto pair = cp::parseEntry(c.line);
    ASSERT_EQ(pair.has_value(), c.entry) << c.line;
    if (!pair) continue;
    EXPECT_EQ(pair->source, c.source) << c.line;
    EXPECT_EQ(pair->target, c.target) << c.line;
    EXPECT_EQ(pair->name, c.name) << c.line;
    EXPECT_EQ(pair->user, c.user) << c.line;
  }
}

class EquivalencesTest : public BoxTest {
 protected:
  std::string file(const std::string& path) const { return readFile(box(path)); }
};

TEST_F(EquivalencesTest, TheEditorsFileKeepsEveryPairItsOrderAndItsProtection) {
  // An entry line of one reference is no pair, but it is kept as it stands and written back.
  const std::string oneReference = "1:0:1:7D8:41A:1:C00000:0:0:0: (Only a source) - [User]";
  const std::string text = std::string("# an old header\n\n") + kUserLine + "# a section\r\n" + oneReference + "\r\n" +
                           "1:0:1:7D6:41A:1:C00000:0:0:0: 1:0:1:3:422:1:C00000:0:0:0: (Ca\xC3\xB1" "a (2))\r" + kPlainLine;
  writeBoxFile(cp::kEquivFile, text);
  const cp::Loaded loaded = cp::loadEquivalences();
  ASSERT_TRUE(loaded.file);
  EXPECT_FALSE(loaded.missing);
  ASSERT_EQ(loaded.file->pairs.size(), 3u);
  EXPECT_EQ(loaded.file->ignored, 3u);
  EXPECT_EQ(loaded.file->kept, oneReference + "\n");
  EXPECT_EQ(loaded.file->keptLines, 1u);
  EXPECT_EQ(loaded.file->pairs[1].name, "Ca\xC3\xB1" "a (2)");
  const std::vector<cp::Pair> pairs = loaded.file->pairs;
  ASSERT_TRUE(cp::saveEquivalences(pairs, loaded.file->kept));
  const std::string saved = file(cp::kEquivFile);
  const std::string rule(71, '#');
  EXPECT_EQ(saved, rule + "\n#\n#  Channels Equivalences File for\n#  mhw2 download by the velmora team\n#\n"
                          "#  First Field : Data for original Channel [SERVICE REFERENCE FORMAT]\n#\n"
                          "#  Second Field: Data for equivalent Channel [SERVICE REFERENCE FORMAT]\n"
                          "#  Third field: [(Optional Channel name)].\n"
                          "#  include tag [User] at end of line for updates protection.\n#\n" +
                          rule + "\n#\n" + kUserLine +
                          "1:0:1:7D6:41A:1:C00000:0:0:0: 1:0:1:3:422:1:C00000:0:0:0: (Ca\xC3\xB1" "a (2))\n" + kPlainLine +
                          oneReference + "\n");
  // Read back, the same pairs and the same kept line.
  const cp::Loaded again = cp::loadEquivalences();
  ASSERT_TRUE(again.file);
  EXPECT_EQ(again.file->pairs, pairs);
  EXPECT_EQ(again.file->kept, loaded.file->kept);
}

// A bound never deletes what a file holds: a real list of 30,000 pairs (2.3 MB) is read whole,
// and the entry lines past the bound on pairs are kept as lines and written back.
TEST_F(EquivalencesTest, EveryEntryOfALargeFileIsKept) {
  std::string text;
  for (int i = 0; i < 30000; ++i) {
    text += fmt::format("1:0:1:{:X}:41A:1:C00000:0:0:0: 1:0:19:{:X}:422:1:C00000:0:0:0: (Canal {}){}\n", i + 1, i + 1, i,
                        i % 1000 == 999 ? " - [User]" : "");
  }
  ASSERT_LT(text.size(), cp::kMaxEquivBytes);
  writeBoxFile(cp::kEquivFile, text);
  cp::Loaded loaded = cp::loadEquivalences();
  ASSERT_TRUE(loaded.file);
  ASSERT_EQ(loaded.file->pairs.size(), 30000u);
  EXPECT_EQ(loaded.file->keptLines, 0u);
  EXPECT_TRUE(loaded.file->pairs.back().user);
  loaded.file->pairs.erase(loaded.file->pairs.begin());  // one row deleted, then saved
  ASSERT_TRUE(cp::saveEquivalences(loaded.file->pairs, loaded.file->kept));
  const cp::Loaded saved = cp::loadEquivalences();
  ASSERT_TRUE(saved.file);
  EXPECT_EQ(saved.file->pairs, loaded.file->pairs);

  // Short lines: more entries than the bound on pairs fit the byte bound.
  std::string many;
  for (std::size_t i = 0; i < cp::kMaxEquivEntries + 3; ++i) many += fmt::format("{} {}\n", i, i);
  const cp::EquivFile read = cp::parseEquivalences(many);
  EXPECT_EQ(read.pairs.size(), cp::kMaxEquivEntries);
  EXPECT_EQ(read.keptLines, 3u);
  const std::string rewritten = cp::editorFile(read.pairs, read.kept);
  EXPECT_TRUE(rewritten.ends_with(fmt::format("\n{0} {0}\n", cp::kMaxEquivEntries + 2)));
  const cp::EquivFile again = cp::parseEquivalences(rewritten);
  EXPECT_EQ(again.pairs, read.pairs);
  EXPECT_EQ(again.kept, read.kept);
}

// What the editor writes, the next run reads whole: as many pairs as it takes, each line as long
// as the bounds make room for. A file one byte longer is not written, and says why.
TEST_F(EquivalencesTest, TheEditorsFileUpToTheBoundsIsReadBackWhole) {
  std::vector<cp::Pair> pairs(cp::kMaxEquivEntries);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    cp::Pair& p = pairs[i];
    p.source = fmt::format("1:0:19:{:04X}:{:04X}:FFFF:FFFFFFFF:0:0:0:", i >> 16, i & 0xFFFF);
    p.target = fmt::format("1:0:19:{:04X}:{:04X}:FFFE:FFFFFFFF:0:0:0:", i & 0xFFFF, i >> 16);
    p.user = true;
    p.name = std::string(cp::kMaxEquivLineBytes - cp::entryLine(p).size(), 'N');
    ASSERT_EQ(cp::entryLine(p).size(), cp::kMaxEquivLineBytes);
  }
  std::string why;
  ASSERT_TRUE(cp::saveEquivalences(pairs, {}, &why)) << why;
  cp::Loaded back = cp::loadEquivalences();
  ASSERT_TRUE(back.file);
  EXPECT_EQ(back.file->keptLines, 0u);
  EXPECT_TRUE(back.file->pairs == pairs);

  // Past the bound on bytes, with the lines kept as they were read, or with one name longer.
  const std::string before = file(cp::kEquivFile);
  const std::size_t room = cp::kMaxEquivBytes - cp::editorFile(pairs).size();
  pairs.back().name += std::string(room + 1, 'N');
  EXPECT_FALSE(cp::saveEquivalences(pairs, {}, &why));
  EXPECT_NE(why.find(std::to_string(cp::kMaxEquivBytes)), std::string::npos) << why;
  pairs.back().name.resize(pairs.back().name.size() - room - 1);
  EXPECT_FALSE(cp::saveEquivalences(pairs, std::string(room, '0') + "\n", &why));
  EXPECT_TRUE(file(cp::kEquivFile) == before);
}

// The bound on pairs is kept by the editor's save as the reader counts: the kept lines that are
// no pair (one reference; references joined by a no-break space or split by U+2028) do not count,
// a kept pair does. Past the bound nothing is written, and the save says why.
TEST_F(EquivalencesTest, TheEditorsSaveKeepsTheBoundOnPairsAsTheReaderCountsThem) {
  std::vector<cp::Pair> pairs(cp::kMaxEquivEntries);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    pairs[i] = {fmt::format("1:0:1:{:X}:41A:1:C00000:0:0:0:", i + 1), "1:0:1:1:422:1:C00000:0:0:0:", "X", false};
  }
  const std::string notPairs =
      "1:0:1:1:41A:1:C00000:0:0:0: (one reference) - [User]\n"
      "1:0:1:2:41A:1:C00000:0:0:0:\u00A01:0:1:1:422:1:C00000:0:0:0:\n"
      "1:0:1:3:41A:1:C00000:0:0:0:\u20281:0:1:1:422:1:C00000:0:0:0: (X)\n";
  const std::string before = "# as it was\n" + std::string(kUserLine);
  struct Case {
    const char* what;
    std::size_t pairs;
    std::string kept;
    bool saved;
  } cases[] = {
      {"at the bound, with lines that are no pair", cp::kMaxEquivEntries, notPairs, true},
      {"a pair past it", cp::kMaxEquivEntries, notPairs + kPlainLine, false},
      {"one pair short, and a kept pair", cp::kMaxEquivEntries - 1, kPlainLine, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBoxFile(cp::kEquivFile, before);
    const std::vector<cp::Pair> rows(pairs.begin(), pairs.begin() + static_cast<long>(c.pairs));
    std::string why;
    EXPECT_EQ(cp::saveEquivalences(rows, c.kept, &why), c.saved) << why;
    if (!c.saved) {
      EXPECT_NE(why.find(fmt::format("{} equivalences, more than the {}", cp::kMaxEquivEntries + 1, cp::kMaxEquivEntries)),
                std::string::npos)
          << why;
      EXPECT_EQ(file(cp::kEquivFile), before);
      continue;
    }
    const cp::Loaded back = cp::loadEquivalences();
    ASSERT_TRUE(back.file);
    EXPECT_EQ(back.file->pairs.size(), c.pairs + (c.kept == kPlainLine ? 1 : 0));
  }
  // One pair past the bound in the rows.
  pairs.push_back(pairs.front());
  writeBoxFile(cp::kEquivFile, before);
  EXPECT_FALSE(cp::saveEquivalences(pairs, {}));
  EXPECT_EQ(file(cp::kEquivFile), before);
}

TEST_F(EquivalencesTest, AMissingFileIsEmptyAndAFileThatCannotBeWrittenStaysAsItWas) {
  const cp::Loaded none = cp::loadEquivalences();
  EXPECT_TRUE(none.missing);
  ASSERT_TRUE(none.file);
  EXPECT_TRUE(none.file->pairs.empty());
  // A folder where the file should be: nothing can replace it, and the save says so.
  std::filesystem::create_directories(box(cp::kEquivFile) / "taken");
  std::string why;
  EXPECT_FALSE(cp::saveEquivalences({cp::Pair{"1:0:1:A:B:1:C00000:0:0:0:", "1:0:1:1:422:1:C00000:0:0:0:", "X", false}}, {}, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(std::filesystem::is_directory(box(cp::kEquivFile)));
  EXPECT_FALSE(cp::loadEquivalences().file);  // there, but no file to read
}

TEST(EquivalenceUpdate, TheMergeKeepsTheUsersPairsAndTheDownloadsLinesAsTheyCame) {
  const std::string old = std::string("# header with [User]\n") + kUserLine + kPlainLine +
                          "1:0:1:7D7:41A:1:C00000:0:0:0: 1:0:1:3:422:1:C00000:0:0:0: [User]";
  const std::string down =
      "# server\n"
      "1:0:1:7D4:41A:1:C00000:0:0:0: 1:0:1:1:422:1:C00000:0:0:0: (Other name)\n"      // the user's pair: dropped
      "1:0:1:7D4:41A:1:C00000:0:0:0: 1:0:1:9:422:1:C00000:0:0:0: (Another target)\n"  // same source: written
      "1:0:1:7D5:41A:1:C00000:0:0:0: 1:0:1:2:422:1:C00000:0:0:0: (Canal Dos) - [User]\n"
      "1:0:1:7D5:41A:1:C00000:0:0:0: 1:0:1:2:422:1:C00000:0:0:0: (Canal Dos) - [User]\n"
      "1:0:1:7D8:41A:1:C00000:0:0:0: 1:0:1:4:422:1:C00000:0:0:0: (Last)";
  const cp::Merged m = cp::mergeUpdate(old, down, "05-March-2024 09:07");
  EXPECT_EQ(m.kept, 2u);
  EXPECT_EQ(m.dropped, 1u);
  EXPECT_EQ(m.taken, 4u);
  const std::string rule(71, '#');
  const std::string head = rule + "\n#\n#  Channels Equivalences File for\n#  mhw2 download by the velmora team\n#\n"
                                  "#  First Field : Data for original Channel [SERVICE REFERENCE FORMAT]\n#\n"
                                  "#  Second Field: Data for equivalent Channel [SERVICE REFERENCE FORMAT]\n"
                                  "#  Third field: [(Optional Channel name)].\n"
                                  "#  include tag [User] at end of line for updates protection.\n#  Example:\n"
                                  "#  1:1:1:111:111:1:A11111:0:0:0: 1:0:2:2222:222:2:A2222:0:0:0: (TEST CHANNEL) - [User]\n#\n" +
                           rule + "\n#  updated at 05-March-2024 09:07 \n" + rule + "\n#\n";
  EXPECT_EQ(m.text, head + "# User entrys\n" + kUserLine +
                        "1:0:1:7D7:41A:1:C00000:0:0:0: 1:0:1:3:422:1:C00000:0:0:0: [User]\n"
                        "# Udated channels\n"
                        "1:0:1:7D4:41A:1:C00000:0:0:0: 1:0:1:9:422:1:C00000:0:0:0: (Another target)\n"
                        "1:0:1:7D5:41A:1:C00000:0:0:0: 1:0:1:2:422:1:C00000:0:0:0: (Canal Dos) - [User]\n"
                        "1:0:1:7D5:41A:1:C00000:0:0:0: 1:0:1:2:422:1:C00000:0:0:0: (Canal Dos) - [User]\n"
                        "1:0:1:7D8:41A:1:C00000:0:0:0: 1:0:1:4:422:1:C00000:0:0:0: (Last)");
  // Without user pairs there is no user block.
  EXPECT_EQ(cp::mergeUpdate(kPlainLine, down, "x").text.find("# User entrys"), std::string::npos);
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  EXPECT_EQ(cp::updateDate(t), "05-March-2024 09:07");
}

class EquivalenceServerTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::string body;
      int status;
      bool hang, cut, endless;
      {
        std::lock_guard lock(mutex_);
        path_ = req.path;
        body = body_;
        status = status_;
        hang = hang_;
        cut = cut_;
        endless = endless_;
      }
      if (hang) server_.holdUntilReleased();
      res.status = status;
      if (endless) {
        // Entry after entry without end, and without saying its length.
        endlessAnswer_.serve(res, body);
        return;
      }
      if (cut) {
        // Declares the whole list and sends half of it.
        res.set_content_provider(body.size(), "text/plain", [body](std::size_t, std::size_t, httplib::DataSink& sink) {
          sink.write(body.data(), body.size() / 2);
          return false;
        });
        return;
      }
      res.set_content(body, "text/plain");
    });
    server_.start();
    skinmods::serverSetting().setValue(server_.url("/DescargasFirm/Velmora/"));
  }
  void serve(std::string body, int status = 200, bool hang = false, bool cut = false, bool endless = false) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
    status_ = status;
    hang_ = hang;
    cut_ = cut;
    endless_ = endless;
  }
  std::string listUrl() const { return server_.url("/Kd7yR2m$w&/mhwV2/mhw_Equiv.epg"); }
  std::string file(const std::string& path) const { return readFile(box(path)); }

  EndlessAnswer endlessAnswer_;
  LoopbackServer server_;
  std::mutex mutex_;
  std::string body_, path_;
  int status_ = 200;
  bool hang_ = false, cut_ = false, endless_ = false;
};

TEST_F(EquivalenceServerTest, AnUpdateReplacesTheFileAtomicallyAndKeepsABackup) {
  const std::string old = std::string("# mine\n") + kUserLine + kPlainLine;
  writeBoxFile(cp::kEquivFile, old);
  serve("1:0:1:7D9:41A:1:C00000:0:0:0: 1:0:1:5:422:1:C00000:0:0:0: (New)\n");
  // The maker's list comes over HTTPS whatever the download server's scheme.
  EXPECT_EQ(cp::updateAddress(), "https://127.0.0.1:" + std::to_string(server_.port()) + "/Kd7yR2m$w&/mhwV2/mhw_Equiv.epg");
  const cp::UpdateResult r = cp::updateEquivalences(listUrl());
  ASSERT_TRUE(r.ok) << r.why;
  EXPECT_EQ(path_, "/Kd7yR2m$w&/mhwV2/mhw_Equiv.epg");
  EXPECT_EQ(file(cp::kBackupFile), old);
  const std::string now = file(cp::kEquivFile);
  EXPECT_NE(now.find(std::string("# User entrys\n") + kUserLine + "# Udated channels\n"
                     "1:0:1:7D9:41A:1:C00000:0:0:0: 1:0:1:5:422:1:C00000:0:0:0: (New)\n"),
            std::string::npos)
      << now;
  EXPECT_EQ(now.find(kPlainLine), std::string::npos);
}

// Before the file is replaced the download must be the whole list in the file's format: a list
// cut short, an error page, an answer past the bound fail, each for its reason, and the file stays
// byte for byte. The copy of the file as the update found it is made whatever comes of it.
TEST_F(EquivalenceServerTest, EveryFailedUpdateLeavesTheFileByteForByteAsItWas) {
  const std::string old = std::string("# mine\r\n") + kUserLine + kPlainLine;
  const std::string good = "1:0:1:7D9:41A:1:C00000:0:0:0: 1:0:1:5:422:1:C00000:0:0:0: (New)\n";
  const std::string list = "# the maker's list\n" + good + kPlainLine + "1:0:1:7DA:41A:1:C00000:0:0:0: 1:0:1:6:422:1:C00000:0:0:0: (Last)\n";
  const std::string pastBound = fmt::format("the answer is larger than {} bytes", cp::kMaxEquivBytes);
  struct Case {
    const char* what;
    std::string body;
    int status;
    bool hang, cut, endless;
    const char* why;
  } cases[] = {
      {"an HTTP error", good, 500, false, false, false, "HTTP status 500"},
      {"a time-out", good, 200, true, false, false, "Operation timed out"},
      {"a list cut short", good + good + good + good, 200, false, true, false, "transfer closed with"},
      {"an error page", "<!DOCTYPE html><html><body>1:0:1 Not found</body></html>\n", 200, false, false, false,
       "line 1 is no equivalence"},
      {"an error page in plain text", "503 Service Unavailable\n", 200, false, false, false,
       "line 1 is no equivalence: '503 Service Unavailable'"},
      {"a line of one reference", list + "1:0:1:7DB:41A:1:C00000:0:0:0: (One)\n", 200, false, false, false,
       "line 5 is no equivalence"},
      {"no equivalence in it", "# nothing here\n\n", 200, false, false, false, "the list holds no equivalence"},
      {"an empty answer", "", 200, false, false, false, "the list is empty"},
      {"no text", std::string("1:0:1:7D9:41A:1:C00000:0:0:0: 1:0\0:1:2:422:1:C00000:0:0:0:\n", 59), 200, false, false,
       false, "the list is no text"},
      // Taken no further than the bound as it arrives.
      {"an answer past the bound", good, 200, false, false, true, pastBound.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBoxFile(cp::kEquivFile, old);
    std::filesystem::remove(box(cp::kBackupFile));
    serve(c.body, c.status, c.hang, c.cut, c.endless);
    const cp::UpdateResult r = cp::updateEquivalences(listUrl(), cp::kEquivFile, std::chrono::milliseconds(c.endless ? 20000 : 700));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.why.substr(0, std::string(c.why).size()), c.why) << r.why;
    EXPECT_EQ(file(cp::kEquivFile), old);
    EXPECT_EQ(file(cp::kBackupFile), old);
  }
  // The answer past the bound was cut where it passed the bound, reached in a few hundred writes:
  // decided by bytes, not by how many writes a loaded machine manages within the time-out.
  EXPECT_GE(endlessAnswer_.sent.load(), cp::kMaxEquivBytes);
  EXPECT_LT(endlessAnswer_.sent.load(), 2 * cp::kMaxEquivBytes);
  EXPECT_LT(endlessAnswer_.writes.load(), 1000u);
  // The whole list is taken; its last line without a line end is written as it came.
  serve(list.substr(0, list.size() - 1));
  const cp::UpdateResult taken = cp::updateEquivalences(listUrl());
  ASSERT_TRUE(taken.ok) << taken.why;
  EXPECT_TRUE(file(cp::kEquivFile).ends_with(std::string("# Udated channels\n") + good + kPlainLine +
                                             "1:0:1:7DA:41A:1:C00000:0:0:0: 1:0:1:6:422:1:C00000:0:0:0: (Last)"));
  server_.stop();
  writeBoxFile(cp::kEquivFile, old);
  const cp::UpdateResult down = cp::updateEquivalences(listUrl(), cp::kEquivFile, std::chrono::milliseconds(700));
  EXPECT_FALSE(down.ok);
  EXPECT_EQ(file(cp::kEquivFile), old);
  // Without a file there is nothing to copy.
  std::filesystem::remove(box(cp::kEquivFile));
  std::filesystem::remove(box(cp::kBackupFile));
  EXPECT_FALSE(cp::updateEquivalences(listUrl(), cp::kEquivFile, std::chrono::milliseconds(700)).ok);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(box(cp::kBackupFile))));
}

// The copy is written whole beside its place and renamed over it: a link there that someone else
// may have placed (into a folder anyone may write) is neither followed nor replaced, and the
// update goes on without the copy.
TEST_F(EquivalenceServerTest, TheBackupNeverWritesThroughALinkNorReplacesIt) {
  TempDir outside;
  writeFile(outside.path(), "kept", "outside the box");
  std::filesystem::permissions(outside.path(), std::filesystem::perms::all);
  const std::string old = std::string("# mine\n") + kUserLine;
  writeBoxFile(cp::kEquivFile, old);
  std::filesystem::create_symlink(outside.path() / "kept", box(cp::kBackupFile));
  serve("Not here", 404);
  EXPECT_FALSE(cp::updateEquivalences(listUrl()).ok);
  EXPECT_TRUE(std::filesystem::is_symlink(box(cp::kBackupFile)));
  EXPECT_EQ(readFile(outside.path() / "kept"), "outside the box");
  EXPECT_EQ(file(cp::kEquivFile), old);
}

// The user's entries and a downloaded list, each within the bounds, that together would make a
// file the next run could not read whole: past the bytes, or past the pairs the reader takes. The
// update says so and leaves the file alone; at the bound on pairs it is taken.
TEST_F(EquivalenceServerTest, AnUpdateThatWouldPassABoundIsNotWritten) {
  const auto userLine = [](std::size_t i) {
    return fmt::format("1:0:1:{:X}:41A:1:C00000:0:0:0: 1:0:19:{:X}:422:1:C00000:0:0:0: (Canal {}) - [User]\n", i, i, i);
  };
  const auto listLine = [](std::size_t i) { return fmt::format("1:0:1:{:X}:41B:1:C00000:0:0:0: 1:0:1:{:X}:423:1:C00000:0:0:0:\n", i, i); };
  std::string halfOld, halfList;
  for (std::size_t i = 0; halfList.size() <= cp::kMaxEquivBytes / 2; ++i) {
    halfOld += userLine(i);
    halfList += fmt::format("1:0:1:{:X}:41B:1:C00000:0:0:0: 1:0:19:{:X}:423:1:C00000:0:0:0: (Canal {})\n", i, i, i);
  }
  std::string fullList;
  for (std::size_t i = 0; i < cp::kMaxEquivEntries; ++i) fullList += listLine(i);
  const std::string pairsWhy = fmt::format("would hold {} equivalences, more than the {}", cp::kMaxEquivEntries + 1,
                                           cp::kMaxEquivEntries);
  struct Case {
    const char* what;
    std::string old, list;
    const char* why;  // none: taken
  } cases[] = {
      {"past the bytes", halfOld, halfList, "would take"},
      {"one pair past the pairs", userLine(1), fullList, pairsWhy.c_str()},
      {"the list alone past the pairs", "", fullList + listLine(cp::kMaxEquivEntries), pairsWhy.c_str()},
      {"at the bound on pairs", userLine(1), fullList.substr(fullList.find('\n') + 1), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(c.old.size(), cp::kMaxEquivBytes);
    ASSERT_LT(c.list.size(), cp::kMaxEquivBytes);
    writeBoxFile(cp::kEquivFile, c.old);
    serve(c.list);
    const cp::UpdateResult r = cp::updateEquivalences(listUrl());
    if (!c.why) {
      ASSERT_TRUE(r.ok) << r.why;
      EXPECT_EQ(cp::loadEquivalences().file->pairs.size(), cp::kMaxEquivEntries);
      continue;
    }
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.why.find(c.why), std::string::npos) << r.why;
    EXPECT_TRUE(file(cp::kEquivFile) == c.old);
  }
}

class ChannelNamesTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    writeBoxFile("/etc/enigma2/lamedb", kLamedb);
    e2::ServiceDatabase::instance().reset();
    writeBoxFile("/etc/mhw_Chann.epg",
                 "# MHW2\n"
                 "(canal m\xFAsica) 7d4:41a:1\n"  // Latin-1, lower case
                 "(Cine HD) 19:3:422:1\n"
                 "(AAA) 7d5:41a:1\n"
                 "(Bad) zz:41a:1\n"
                 "(Short)\n"
                 "( Pad ) 7606:423:1");  // blanks inside the parentheses; no line end
  }
  cp::ChannelCatalog catalog;
};

TEST_F(ChannelNamesTest, TheCatalogOfTheMhw2List) {
  ASSERT_EQ(catalog.load(), 4u);
  const auto& c = catalog.channels();
  // An entry is its line with "(" taken out and ") " made " --> ", upper-cased, its line end kept.
  EXPECT_EQ(c[0].entry, " PAD  --> 7606:423:1");
  EXPECT_EQ(c[0].name, " PAD ");
  EXPECT_EQ(c[0].id, "7606:423:1");
  EXPECT_EQ(cp::chosenSource(c[0]), "1:0:1:7606:423:1:C00000:0:0:0: ( PAD )");
  EXPECT_EQ(c[1].entry, "AAA --> 7D5:41A:1\n");
  EXPECT_EQ(c[2].entry, "CANAL M\xC3\x9ASICA --> 7D4:41A:1\n");
  EXPECT_EQ(c[2].reference, "1:0:1:7D4:41A:1:C00000:0:0:0:");
  EXPECT_EQ(c[3].reference, "1:0:19:3:422:1:C00000:0:0:0:");  // four fields: the type first
  EXPECT_FALSE(std::filesystem::exists(box("/etc/mhw_Chann_utf8.epg")));
  // Looked up by the id exactly, case-sensitively: the ids are upper case, lower-case digits name
  // no channel.
  ASSERT_NE(catalog.find("1:0:1:7D4:41A:1:C00000:0:0:0:"), nullptr);
  EXPECT_EQ(catalog.find("1:0:1:7D4:41A:1:C00000:0:0:0:")->name, "CANAL M\xC3\x9ASICA");
  EXPECT_EQ(catalog.find("1:0:1:7d4:41a:1:C00000:0:0:0:"), nullptr);
  EXPECT_EQ(catalog.find("1:0:1:7D4:41a:1:C00000:0:0:0:"), nullptr);
  EXPECT_EQ(catalog.find("1:0:1:7D4:41A:11:C00000:0:0:0:"), nullptr);  // no substring match
  EXPECT_EQ(catalog.find("1:0:19:3:422:1:C00000:0:0:0:")->name, "CINE HD");
  EXPECT_EQ(catalog.find(""), nullptr);
  const cp::Translate tr = [](const std::string& t) { return t == "*** CHANNEL NOT FOUND ***" ? "*** NO ENCONTRADO ***" : t; };
  EXPECT_EQ(cp::withChannelName("1:0:1:7D5:41A:1:C00000:0:0:0: - [User]", tr, catalog),
            "1:0:1:7D5:41A:1:C00000:0:0:0: - [User] (AAA) - [User]");
  EXPECT_EQ(cp::withChannelName("1:0:1:7606:423:1:C00000:0:0:0:", tr, catalog), "1:0:1:7606:423:1:C00000:0:0:0: ( PAD )");
  EXPECT_EQ(cp::withChannelName("1:0:1:999:41A:1:C00000:0:0:0:", tr, catalog),
            "1:0:1:999:41A:1:C00000:0:0:0: (*** NO ENCONTRADO ***)");
  EXPECT_EQ(cp::withChannelName("1:0:1:7d5:41a:1:C00000:0:0:0:", tr, catalog),
            "1:0:1:7d5:41a:1:C00000:0:0:0: (*** NO ENCONTRADO ***)");
  writeBoxFile("/etc/mhw_Chann.epg", "");
  std::filesystem::remove(box("/etc/mhw_Chann.epg"));
  EXPECT_EQ(catalog.load(), 0u);
  EXPECT_FALSE(catalog.error().empty());
}

TEST_F(ChannelNamesTest, ReferencesAndTheBoxsNames) {
  const std::pair<const char*, const char*> refs[] = {
      {"-->1:0:1:1:422:1:C00000:0:0:0: (Canal (Uno))", "1:0:1:1:422:1:C00000:0:0:0:"},
      {"1:0:1:1:422:1:C00000:0:0:0: (X) - [User]", "1:0:1:1:422:1:C00000:0:0:0:"},
      {"  1:0:1:1:422:1:C00000:0:0:0:  ", "1:0:1:1:422:1:C00000:0:0:0:"},
      {"--><Target channel>", "<Target channel>"},
      {"", ""},
  };
  for (const auto& [text, ref] : refs) EXPECT_EQ(cp::referenceOf(text), ref) << text;
  const cp::Translate tr;
  EXPECT_EQ(cp::withServiceName("-->1:0:1:1:422:1:C00000:0:0:0: (Old name)", tr), "1:0:1:1:422:1:C00000:0:0:0: (Canal Uno)");
  EXPECT_EQ(cp::withServiceName("1:0:1:999:422:1:C00000:0:0:0:", tr),
            "1:0:1:999:422:1:C00000:0:0:0: (*** CHANNEL NOT FOUND ***)");
}

}  // namespace
}  // namespace kelvo::test
