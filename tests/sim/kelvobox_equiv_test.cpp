// The MHW2 channel equivalences on the sample box: a large file the editor saves is read whole by
// the editor and by the MHW2 grabber's next grab; one it cannot read is said in a box; what killed
// writes of the grabber's files left in /etc is gone at the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "boxtest.hpp"
#include "kelvobox_run.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::test::kelvobox;
using kelvo::test::readFile;
using kelvo::test::startAt;
using kelvo::test::TempDir;
using kelvo::test::writeFile;

constexpr const char* kOpenEditor = "KEY_BLUE KEY_UP KEY_UP KEY_UP KEY_UP KEY_OK";
constexpr const char* kTuner = "usr/lib/enigma2/python/Plugins/Extensions/Tuner/plugin.py";

// A plug-in of the box that plays the MHW2 service from the session's start: the grab comes 8 s
// later.
void playTheMhw2ServiceAtTheStart(const fs::path& root) {
  writeFile(root, kTuner, R"PY(
from Plugins.Plugin import PluginDescriptor
from enigma import eServiceReference

def start(reason, session=None, **kwargs):
    session.nav.playService(eServiceReference('1:0:1:75C6:422:1:C00000:0:0:0:'))

def Plugins(**kwargs):
    return [PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=start)]
)PY");
}

std::size_t entryLines(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    n += text[at] >= '0' && text[at] <= '9';
    if (text.find('\n', at) == std::string::npos) break;
  }
  return n;
}

// 60,000 pairs without names are within the bound of the file; the editor writes every pair
// with its name, so the file it saves is half as large again. The next opening of the editor and
// the next grab take every pair of it.
TEST(KelvoboxEquivalences, ALargeFileTheEditorSavesIsReadWholeByTheEditorAndTheGrabber) {
  TempDir root;
  fs::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), fs::copy_options::recursive);
  std::string pairs;
  for (int i = 1; i <= 60000; ++i) {
    pairs += fmt::format("1:0:1:{:X}:41A:1:C00000:0:0:0: 1:0:19:{:X}:422:1:C00000:0:0:0:\n", i, i);
  }
  ASSERT_LT(pairs.size(), std::size_t{4} << 20);
  writeFile(root.path(), "etc/mhw_Equiv.epg", pairs);

  // RED deletes the first row, EXIT asks, OK saves.
  auto run = kelvobox({"--root", root.path().string(), "--keys", std::string(kOpenEditor) + " KEY_RED KEY_EXIT KEY_OK"});
  EXPECT_EQ(run.status, 0) << run.output.substr(0, 4000);
  EXPECT_NE(run.output.find("\"60000 equivalences ::"), std::string::npos) << run.output.substr(0, 4000);
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output.substr(0, 4000);
  const std::string saved = readFile(root.path() / "etc/mhw_Equiv.epg");
  EXPECT_GT(saved.size(), std::size_t{4} << 20);
  EXPECT_EQ(entryLines(saved), 59999u);

  // The run starts at noon, far from the daily download's window.
  playTheMhw2ServiceAtTheStart(root.path());
  run = kelvobox({"--root", root.path().string(), "--start-at", startAt(12, 0).text, "--keys", kOpenEditor, "--run-for", "20"});
  EXPECT_EQ(run.status, 0) << run.output.substr(0, 4000);
  EXPECT_NE(run.output.find("\"59999 equivalences ::"), std::string::npos) << run.output.substr(0, 4000);
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output.substr(0, 4000);
  const std::string log = readFile(root.path() / "etc/mhw_Log.epg");
  EXPECT_NE(log.find("equivalences: 59999\n"), std::string::npos) << log;
}

// At the bound on pairs, counted as the editor counts them: lines that are no pair to the editor
// (one reference; references joined by a no-break space or split by U+2028) take no room, so
// the grabber uses the last of 100,000 pairs. The editor adds no pair past the bound: its save
// says why and leaves the file byte for byte as it was.
TEST(KelvoboxEquivalences, AtTheBoundOnPairsTheGrabberUsesEveryPairAndTheEditorAddsNoMore) {
  TempDir root;
  fs::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), fs::copy_options::recursive);
  std::string file =
      "1:0:1:1:41A:1:C00000:0:0:0: (one reference)\n"
      "1:0:1:2:41A:1:C00000:0:0:0:\u00A01:0:1:1:422:1:C00000:0:0:0:\n"
      "1:0:1:3:41A:1:C00000:0:0:0:\u20281:0:1:1:422:1:C00000:0:0:0: (X)\n";
  for (int i = 1; i < 100000; ++i) file += fmt::format("1:0:1:{:X}:41A:1:C00000:0:0:0: 1:0:1:1:422:1:C00000:0:0:0:\n", i);
  // The last pair gives the grabber's "Kelvo Cine" a channel of the box.
  file += "1:0:1:7601:423:1:C00000:0:0:0: 1:0:19:2003:402:1:C00000:0:0:0: (Kelvo Movies)\n";
  writeFile(root.path(), "etc/mhw_Equiv.epg", file);
  playTheMhw2ServiceAtTheStart(root.path());
  auto run = kelvobox({"--root", root.path().string(), "--start-at", startAt(12, 0).text, "--run-for", "20"});
  EXPECT_EQ(run.status, 0) << run.output.substr(0, 4000);
  EXPECT_EQ(run.output.find("more than 100000 equivalences"), std::string::npos) << run.output.substr(0, 4000);
  // Four events of each of the four channels, and four more for the box's channel of the last pair.
  const std::string log = readFile(root.path() / "etc/mhw_Log.epg");
  EXPECT_NE(log.find("equivalences: 100000\nevents: 20 from"), std::string::npos) << log;

  // A pair added in the editor (a source from the chooser, a target from the channel selection)
  // and saved on leaving.
  fs::remove_all((root.path() / kTuner).parent_path());
  run = kelvobox({"--root", root.path().string(), "--keys",
                  std::string(kOpenEditor) +
                      " KEY_GREEN KEY_OK KEY_OK KEY_OK KEY_DOWN KEY_OK KEY_OK KEY_OK KEY_GREEN KEY_OK KEY_EXIT KEY_OK"});
  EXPECT_EQ(run.status, 0) << run.output.substr(0, 4000);
  EXPECT_NE(run.output.find("\"100000 equivalences ::"), std::string::npos) << run.output.substr(0, 4000);
  const auto saved = run.output.rfind("-- KEY_OK\n");
  ASSERT_NE(saved, std::string::npos);
  const std::string last = run.output.substr(saved);
  EXPECT_NE(last.find("Error by writing equiv file !!!"), std::string::npos) << last.substr(0, 4000);
  EXPECT_NE(last.find("100001 equivalences, more than the 100000"), std::string::npos) << last.substr(0, 4000);
  EXPECT_TRUE(readFile(root.path() / "etc/mhw_Equiv.epg") == file);
}

// A file the editor cannot read (a folder in its place): the error box over the editor, whose
// status line then counts as usual, no equivalences and the channel list's source channels.
TEST(KelvoboxEquivalences, AFileThatCannotBeReadIsSaidAndTheStatusCountsAsUsual) {
  TempDir root;
  fs::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), fs::copy_options::recursive);
  fs::remove(root.path() / "etc/mhw_Equiv.epg");
  fs::create_directory(root.path() / "etc/mhw_Equiv.epg");
  writeFile(root.path(), "etc/mhw_Chann.epg", "# MHW2\n(Kelvo Cine) 7601:423:1\n(Kelvo Series) 7602:423:1\n");
  const auto run = kelvobox({"--root", root.path().string(), "--keys", std::string(kOpenEditor) + " KEY_OK"});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto opened = run.output.rfind("-- KEY_OK\n");
  ASSERT_NE(opened, std::string::npos) << run.output;
  EXPECT_NE(run.output.rfind("text eLabel @90,20 610x170: \"Error reading /etc/mhw_Equiv.epg!\"", opened),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("status eLabel @20,496 1060x60: \"0 equivalences :: 2 source channels\"", opened),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(fs::is_directory(root.path() / "etc/mhw_Equiv.epg"));
}

// A stray byte (a Latin-1 "é" an older tool left) in a line: both rows show, the byte as U+FFFD,
// and no Python error reaches the log. RED deletes the row under the cursor (the first, then
// the second), and the save keeps the other line's references byte for byte.
TEST(KelvoboxEquivalences, ALineThatIsNotUtf8IsShownAndKeptByteForByte) {
  TempDir root;
  fs::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), fs::copy_options::recursive);
  const std::string movies = "1:0:1:7601:423:1:C00000:0:0:0: 1:0:19:2003:402:1:C00000:0:0:0:\xe9";
  const std::string jazz = "1:0:1:7603:423:1:C00000:0:0:0: 1:0:2:3002:403:1:C00000:0:0:0: (Kelvo Jazz) - [User]\n";
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "the first row deleted" : "the second row deleted");
    writeFile(root.path(), "etc/mhw_Equiv.epg", movies + " (Kelvo Movies)\n" + jazz);
    const auto run = kelvobox({"--root", root.path().string(), "--keys",
                               std::string(kOpenEditor) + (first ? "" : " KEY_DOWN") + " KEY_RED KEY_EXIT KEY_OK"});
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* failure : {"Error", "Traceback", "failed"}) EXPECT_EQ(run.output.find(failure), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("2 rows, selected 0\n"
                              "      > 1:0:1:7601:423:1:C00000:0:0:0: (KELVO CINE) | -->1:0:19:2003:402:1:C00000:0:0:0:\uFFFD"),
              std::string::npos)
        << run.output;
    const std::string saved = readFile(root.path() / "etc/mhw_Equiv.epg");
    EXPECT_EQ(saved.find(first ? movies : jazz), std::string::npos) << saved;
    EXPECT_NE(saved.find(first ? jazz : "\n" + movies + " ("), std::string::npos) << saved;
  }
}

// A write of the grabber killed before its rename leaves ".<name>.e2save~<sixteen hex digits>"
// beside the file, as the host names its own; the next start removes those of its files, and
// nothing else: no other name (a user's own copies, old-style names), no link (nor what it points
// at), no folder.
TEST(KelvoboxEquivalences, TheGrabbersLeftoversOfKilledWritesAreRemovedAtTheStart) {
  TempDir root;
  TempDir outside;
  fs::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), fs::copy_options::recursive);
  const fs::path etc = root.path() / "etc";
  const char* leftovers[] = {".mhw_Chann.epg.e2save~0a1b2c3d4e5f6789", ".mhw_ChannHD.epg.e2save~ffffffffffffffff",
                             ".mhw_Log.epg.e2save~1234567890abcdef"};
  for (const char* name : leftovers) writeFile(etc, name, "cut short");
  const char* others[] = {".mhw_Chann.epg.0a1b2c",  ".mhw_Chann.epg.e2save~0a1b2c3d4e5f678",
                          ".mhw_Chann.epg.e2save~0a1b2c3d4e5f67890", ".mhw_Chann.epg.e2save~0A1B2C3D4E5F6789",
                          ".mhw_Chann.epg.e2save~0a1b2c3d4e5f678g", "mhw_Log.epg.e2save~1234567890abcdef",
                          ".mhw_Equiv.epg~.e2save~1234567890abcdef", ".mhw_Log.epg.backup", ".mhw_Log.epg.123456"};
  for (const char* name : others) writeFile(etc, name, "not a leftover");
  writeFile(outside.path(), "kept", "outside the box");
  fs::create_symlink(outside.path() / "kept", etc / ".mhw_Log.epg.e2save~abcdefabcdefabcd");
  fs::create_directory(etc / ".mhw_ChannHD.epg.e2save~abcdefabcdefabcd");

  auto run = kelvobox({"--root", root.path().string(), "--run-for", "0"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string log = readFile(root.path() / "tmp/enigma2.log");
  for (const char* name : leftovers) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(etc / name))) << name;
    EXPECT_NE(log.find(fmt::format("removed '{}' (9 bytes)", name)), std::string::npos) << log;
  }
  for (const char* name : others) EXPECT_EQ(readFile(etc / name), "not a leftover") << name;
  EXPECT_TRUE(fs::is_symlink(etc / ".mhw_Log.epg.e2save~abcdefabcdefabcd"));
  EXPECT_EQ(readFile(outside.path() / "kept"), "outside the box");
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(etc / ".mhw_ChannHD.epg.e2save~abcdefabcdefabcd")));
}

}  // namespace
