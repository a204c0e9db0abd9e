// Every file of the box under bad input: cut short, random bytes, empty, over its bound, a link, a
// FIFO, a folder, unreadable. kelvobox boots on such a root, opens the channel-equivalence editor
// (which reads the equivalences and the MHW2 channel list), changes a row and saves on leaving,
// and stops; nothing of the user's is lost: each file is as it was afterwards (the same bytes, the
// same link, FIFO or folder), unless the box read it whole and wrote it again (the settings, the
// timers with their text kept beside them, the equivalences the editor saved, the EPG cache,
// which is the box's own and made again from the guides). No file outside the root is written,
// whatever a link points at.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "kelvobox_run.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::test::readFile;
using kelvo::test::startAt;
using kelvo::test::TempDir;
using kelvo::test::writeFile;

using Finished = kelvo::test::Run;

// The editor from the extensions (the MHW2 timer stand-in's entry), a row added and deleted, EXIT
// and yes to the save; on an equivalence file and a channel list it cannot read, their two error
// boxes closed first.
constexpr const char* kEditAndSave = "KEY_BLUE KEY_UP KEY_UP KEY_UP KEY_UP KEY_OK KEY_GREEN KEY_RED KEY_EXIT KEY_OK";
constexpr const char* kCloseTheErrorEditAndSave =
    "KEY_BLUE KEY_UP KEY_UP KEY_UP KEY_UP KEY_OK KEY_OK KEY_OK KEY_GREEN KEY_RED KEY_EXIT KEY_OK";

// kelvobox on the root; a hang (a FIFO waited on, say) is ended by CTest's --timeout.
Finished kelvobox(const fs::path& root, std::vector<std::string> args = {"--run-for", "0.2"}) {
  args.insert(args.begin(), {"--root", root.string()});
  return kelvo::test::kelvobox(std::move(args));
}

Finished kelvobox(const fs::path& root, const char* keys) {
  return kelvobox(root, {"--run-for", "0.2", "--keys", keys});
}

using Input = kelvo::test::BadFile;
using kelvo::test::kBadFiles;
using kelvo::test::nameOf;
// The input the box reads whole (a regular file within every bound).
bool readWhole(Input input) { return input == Input::Truncated || input == Input::Random || input == Input::Empty; }

struct BoxFile {
  const char* name;
  const char* path;  // relative to the root
  // The box may write it again after reading it whole: the settings (lines that are none are
  // dropped), the timers (a damaged file's text kept in timers.xml_old), the EPG cache.
  bool rewrittenAfterASoundRead;
  bool cache;  // the box's own cache: it may replace a file of its own, never writing through it
};
const std::vector<BoxFile>& boxFiles() {
  static const std::vector<BoxFile> files = {
      {"lamedb", "etc/enigma2/lamedb", false, false},
      {"bouquets", "etc/enigma2/bouquets.tv", false, false},
      {"user bouquet", "etc/enigma2/userbouquet.favourites.tv", false, false},
      {"timers", "etc/enigma2/timers.xml", true, false},
      {"satellites", "etc/tuxbox/satellites.xml", false, false},
      {"settings", "etc/enigma2/settings", true, false},
      {"guide", "etc/epgimport/kelvo.xml", false, false},
      {"channel map", "etc/epgimport/kelvo.channels.xml", false, false},
      {"EPG cache", "etc/enigma2/epg.dat", true, true},
      {"home menu", "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/homemenu.xml", false, false},
      {"actions", "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/actions.xml", false, false},
      {"equivalences", "etc/mhw_Equiv.epg", true, false},
      {"equivalences backup", "etc/mhw_Equiv.bak", false, false},
      {"MHW2 channels", "etc/mhw_Chann.epg", false, false},
      {"MHW2 HD channels", "etc/mhw_ChannHD.epg", false, false},
  };
  return files;
}

// What stands at a path, enough to tell whether it changed.
struct Seen {
  fs::file_type type = fs::file_type::not_found;
  std::string content;  // a regular file's bytes (when small), a link's target, a folder's listing
  std::uintmax_t size = 0;
  ino_t inode = 0;
  struct timespec mtime {};
};
Seen look(const fs::path& path) {
  Seen seen;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return seen;
  seen.type = fs::symlink_status(path).type();
  seen.size = static_cast<std::uintmax_t>(st.st_size);
  seen.inode = st.st_ino;
  seen.mtime = st.st_mtim;
  if (S_ISREG(st.st_mode) && seen.size <= (std::uintmax_t{64} << 20)) {
    seen.content = readFile(path);
  } else if (S_ISLNK(st.st_mode)) {
    seen.content = fs::read_symlink(path).string();
  } else if (S_ISDIR(st.st_mode)) {
    for (const auto& e : fs::directory_iterator(path)) {
      seen.content += e.path().filename().string() + "=" + readFile(e.path()) + "\n";
    }
  }
  return seen;
}
bool same(const Seen& a, const Seen& b) {
  return a.type == b.type && a.content == b.content && a.size == b.size && a.inode == b.inode &&
         a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}
std::map<std::string, Seen> lookAll(const fs::path& folder) {
  std::map<std::string, Seen> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) out[e.path().string()] = look(e.path());
  return out;
}

// The lines of a text that start with a digit (the entries of an equivalence file).
std::vector<std::string> entryLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    if (end > at && text[at] >= '0' && text[at] <= '9') lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A box root as a first run leaves it: the sample box with the suite installed, the sample guide
// and the EPG cache's file made from it.
class BoxFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sample_ = new TempDir;
    fs::copy(std::string(KELVO_SOURCE_DIR) + "/box", sample_->path(), fs::copy_options::recursive);
    // The MHW2 files as the grabber and the editor leave them.
    const std::string pairs =
        "1:0:1:7603:423:1:C00000:0:0:0: 1:0:19:2003:402:1:C00000:0:0:0: (Kelvo Movies)\n"
        "1:0:1:7601:423:1:C00000:0:0:0: 1:0:2:3002:403:1:C00000:0:0:0: (Kelvo Jazz) - [User]\n"
        "1:0:1:7602:423:1:C00000:0:0:0: (one reference)\n";
    writeFile(sample_->path(), "etc/mhw_Equiv.epg", pairs);
    writeFile(sample_->path(), "etc/mhw_Equiv.bak", "# the one before\n" + pairs);
    writeFile(sample_->path(), "etc/mhw_Chann.epg", "# MHW2\n(Kelvo Cine) 7601:423:1\n(Kelvo M\xfasica) 7603:423:1\n");
    writeFile(sample_->path(), "etc/mhw_ChannHD.epg", "# MHW2 HD\n(Kelvo Cine HD) 19:7611:423:1\n");
    const Finished first = kelvobox(sample_->path());
    ASSERT_EQ(first.status, 0) << first.output;
    for (const auto& f : boxFiles()) ASSERT_TRUE(fs::is_regular_file(sample_->path() / f.path)) << f.path;
  }
  static void TearDownTestSuite() {
    delete sample_;
    sample_ = nullptr;
  }
  static TempDir* sample_;

  // A copy of the sample box in `root`, its language Spanish.
  static void laySpanishBox(const fs::path& root) {
    fs::copy(sample_->path(), root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::string settings = readFile(root / "etc/enigma2/settings");
    settings.replace(settings.find("config.osd.language=en_GB"), 25, "config.osd.language=es_ES");
    writeFile(root, "etc/enigma2/settings", settings);
  }
};
TempDir* BoxFiles::sample_ = nullptr;

TEST_F(BoxFiles, NothingOfTheUsersIsLostWhateverAFileHolds) {
  ASSERT_TRUE(sample_);
  std::map<std::string, std::map<Input, std::string>> table;  // file -> input -> outcome
  std::map<Input, int> statuses;
  for (const Input input : kBadFiles) {
    SCOPED_TRACE(nameOf(input));
    if (input == Input::Unreadable && ::geteuid() == 0) {
      // Root reads a file of any mode: the mode cannot make one unreadable for it.
      for (const auto& f : boxFiles()) table[f.name][input] = "skipped (root)";
      continue;
    }
    TempDir root, outside;
    fs::copy(sample_->path(), root.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const auto& f : boxFiles()) kelvo::test::layBadFile(root.path() / f.path, input, readFile(sample_->path() / f.path), outside.path());
    std::map<std::string, Seen> before;
    for (const auto& f : boxFiles()) before[f.name] = look(root.path() / f.path);
    const auto outsideBefore = lookAll(outside.path());

    const Finished run = kelvobox(root.path(), readWhole(input) ? kEditAndSave : kCloseTheErrorEditAndSave);
    statuses[input] = run.status;
    // The save was asked for; a file the editor could not read is said so, and not saved over.
    EXPECT_NE(run.output.find("Save changes to equiv file?"), std::string::npos) << run.output;
    if (!readWhole(input)) {
      EXPECT_NE(run.output.find("the file could not be read whole, and is kept as it is"), std::string::npos) << run.output;
    }
    EXPECT_EQ(run.output.find("did not end"), std::string::npos) << run.output;
    // A settings file the box could not read fails the run (it is left as it is).
    const bool settingsUnread = !readWhole(input);
    EXPECT_EQ(run.status, settingsUnread ? 1 : 0) << run.output;
    if (settingsUnread) {
      EXPECT_NE(run.output.find("the settings were not saved"), std::string::npos) << run.output;
    }

    for (const auto& f : boxFiles()) {
      SCOPED_TRACE(f.name);
      const auto path = root.path() / f.path;
      const Seen after = look(path);
      const Seen& was = before[f.name];
      std::string outcome;
      if (same(was, after)) {
        outcome = "kept";
      } else if (after.type == was.type) {
        outcome = "rewritten";
      } else {
        outcome = "replaced";
      }
      if (readWhole(input) && f.rewrittenAfterASoundRead) {
        if (outcome != "kept" && std::string(f.name) == "equivalences") {
          // Saved by the editor: every entry read is there, its references as they were.
          for (const std::string& line : entryLines(was.content)) {
            EXPECT_NE(after.content.find(line.substr(0, line.find_first_of(" \t"))), std::string::npos) << line;
          }
          outcome += ", every entry kept";
        }
        if (outcome != "kept" && std::string(f.name) == "timers") {
          // What the box could not read as timers is kept beside them.
          const auto old = root.path() / "etc/enigma2/timers.xml_old";
          EXPECT_EQ(readFile(old), was.content);
          outcome += ", text in timers.xml_old";
        }
      } else if (f.cache) {
        // The cache may be saved in its place over a file of its own or an empty one (never
        // through a link); anything else (random bytes, a file past its bound, a folder) stays.
        if (input == Input::Folder || input == Input::Random || input == Input::Huge) {
          EXPECT_EQ(outcome, "kept");
        }
      } else {
        EXPECT_EQ(outcome, "kept") << "type " << static_cast<int>(after.type) << " size " << after.size;
      }
      table[f.name][input] = outcome;
    }
    // Nothing a link points at was written, and nothing was made beside it.
    const auto outsideAfter = lookAll(outside.path());
    ASSERT_EQ(outsideAfter.size(), outsideBefore.size());
    for (const auto& [path, seen] : outsideBefore) EXPECT_TRUE(same(seen, outsideAfter.at(path))) << path;
  }

  // The matrix, for the record.
  std::string text = "| file |";
  for (const Input input : kBadFiles) text += std::string(" ") + nameOf(input) + " |";
  text += "\n|---|";
  for ([[maybe_unused]] const Input input : kBadFiles) text += "---|";
  text += "\n";
  for (const auto& f : boxFiles()) {
    text += std::string("| ") + f.name + " |";
    for (const Input input : kBadFiles) text += " " + table[f.name][input] + " |";
    text += "\n";
  }
  text += "| exit status |";
  for (const Input input : kBadFiles) text += " " + (statuses.count(input) ? std::to_string(statuses[input]) : "-") + " |";
  std::cout << text << "\n";
}

// The sample box's stand-in of the MHW2 timer plug-in and its grabber (other parties' Python) under
// the same bad input in each of their files: the restart flags read at the session start, the
// equivalences read at each grab, the channel lists and the log each grab writes. The box starts,
// a download by hand runs its whole chain with a grab on each of its channels, what the stand-in
// cannot read is said and left as it is, what it writes takes the place of a regular file that
// stood there (a folder, a FIFO, a link it does not follow stay, said), and nothing a link points
// at is written.
TEST_F(BoxFiles, TheMhw2StandInGoesOnWhateverItsFilesHold) {
  ASSERT_TRUE(sample_);
  struct StandInFile {
    const char* path;
    std::string original;
    bool written;  // by each grab; else read
  };
  const std::vector<StandInFile> files = {
      {"etc/standbyEPG", "HDMICEC ENIGMALIGHT_2", false},
      {"etc/mhw_Equiv.epg", readFile(sample_->path() / "etc/mhw_Equiv.epg"), false},
      {"etc/mhw_Chann.epg", readFile(sample_->path() / "etc/mhw_Chann.epg"), true},
      {"etc/mhw_ChannHD.epg", "# MHW2 HD channels\n(Kelvo Cine HD) 19:7611:423:1\n", true},
      {"etc/mhw_Log.epg", "MHW2 grab on Kelvo Guide Data\n", true},
  };
  // At noon: the download by hand is the only one (the daily one's window is at night).
  const std::string noon = startAt(12, 0).text;
  for (const Input input : kBadFiles) {
    SCOPED_TRACE(nameOf(input));
    if (input == Input::Unreadable && ::geteuid() == 0) continue;  // root reads a file of any mode
    TempDir root, outside;
    fs::copy(sample_->path(), root.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::map<std::string, Seen> before;
    for (const auto& f : files) {
      kelvo::test::layBadFile(root.path() / f.path, input, f.original, outside.path());
      before[f.path] = look(root.path() / f.path);
    }
    const auto outsideBefore = lookAll(outside.path());

    const Finished run =
        kelvobox(root.path(), {"--start-at", noon, "--keys", "KEY_BLUE KEY_UP KEY_UP KEY_UP KEY_OK", "--run-for", "60"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("did not end"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Traceback"), std::string::npos) << run.output;
    for (const char* grab :
         {"[epgHarvest] MHW2 grab on Kelvo Guide Data: ", "[epgHarvest] MHW2 grab on Kelvo News: "}) {
      EXPECT_NE(run.output.find(grab), std::string::npos) << grab << "\n" << run.output;
    }
    const std::string log = readFile(root.path() / "home/root/logs/airguidets.log");
    for (const char* line : {"LAUNCH MANUAL SCRIPT", "2/2 Waiting for download Kelvo News", "Saving epg"}) {
      EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    for (const auto& f : files) {
      SCOPED_TRACE(f.path);
      const std::string boxPath = std::string("/") + f.path;
      const Seen after = look(root.path() / f.path);
      if (!f.written) {
        if (readWhole(input)) {
          // Read whole: the equivalences stay, the restart flags are done with.
          EXPECT_EQ(after.type, boxPath == "/etc/standbyEPG" ? fs::file_type::not_found : fs::file_type::regular);
        } else {
          EXPECT_TRUE(same(before[f.path], after));
          EXPECT_NE(run.output.find("[epgHarvest] " + boxPath + ": "), std::string::npos) << run.output;
        }
      } else if (input == Input::Folder || input == Input::Link || input == Input::Fifo) {
        // No regular file, nor a link of the owner's it may follow: left as it is, and said.
        EXPECT_TRUE(same(before[f.path], after));
        EXPECT_NE(run.output.find("[epgHarvest] " + boxPath + ": cannot be written"), std::string::npos) << run.output;
      } else {
        EXPECT_EQ(after.type, fs::file_type::regular);
        EXPECT_NE(after.content.find(boxPath == "/etc/mhw_Log.epg" ? "MHW2 grab on Kelvo News" : "\n(Kelvo Cine"),
                  std::string::npos)
            << after.content;
      }
    }
    const auto outsideAfter = lookAll(outside.path());
    ASSERT_EQ(outsideAfter.size(), outsideBefore.size());
    for (const auto& [path, seen] : outsideBefore) EXPECT_TRUE(same(seen, outsideAfter.at(path))) << path;
  }
}

// A write killed before its rename (SIGKILL, a power cut) leaves its temporary file beside the
// file: the next run removes it, and nothing that merely looks like one.
TEST_F(BoxFiles, LeftoversOfWritesCutShortGoAtTheNextRun) {
  ASSERT_TRUE(sample_);
  TempDir root, outside;
  fs::copy(sample_->path(), root.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const auto enigma2 = root.path() / "etc/enigma2";
  const auto kept = writeFile(outside.path(), "kept", "someone else's");
  for (const char* leftover : {".epg.dat.e2save~0f1e2d3c4b5a6978", ".settings.e2save~00000000ffffffff",
                               ".lamedb.e2save~0123456789abcdef", ".userbouquet.favourites.tv.e2save~fedcba9876543210"}) {
    writeFile(enigma2, leftover, std::string(4096, 'x'));
  }
  // A link: neither followed nor removed.
  fs::create_symlink(kept, enigma2 / ".timers.xml.e2save~1111222233334444");
  // The user's own: whatever their names, they stay.
  const std::vector<std::string> users = {".hidden.backup1", ".settings.backup", ".timers.xml.ABCDEF",
                                          ".epg.dat.Backup", ".settings.aB3xY9"};
  for (const auto& name : users) writeFile(enigma2, name, "the user's");
  writeFile(enigma2, "settings.aB3xY9", "the user's");
  // Beside the timers kept on a disk through a link: the box's leftover goes, the user's copy stays.
  const fs::path disk = root.path() / "media/hdd";
  kelvo::test::keepOnDisk(enigma2 / "timers.xml", disk, "../../media/hdd/timers.xml");
  writeFile(disk, ".timers.xml.backup", "the user's");
  writeFile(disk, ".timers.xml.e2save~aaaabbbbccccdddd", "<timers><timer begin=");

  const Finished run = kelvobox(root.path());
  EXPECT_EQ(run.status, 0) << run.output;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(enigma2)) {
    const auto name = e.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = users;
  expected.push_back(".timers.xml.e2save~1111222233334444");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  for (const auto& name : users) EXPECT_EQ(readFile(enigma2 / name), "the user's") << name;
  EXPECT_TRUE(fs::exists(enigma2 / "settings.aB3xY9"));
  EXPECT_EQ(readFile(kept), "someone else's");
  EXPECT_EQ(readFile(disk / ".timers.xml.backup"), "the user's");
  EXPECT_FALSE(fs::exists(disk / ".timers.xml.e2save~aaaabbbbccccdddd"));
}

// The box's files kept on a disk (the root's `media/hdd`) through links their owner placed, as
// receivers keep the EPG cache, the timers, the settings or the service list on a hard disk, each
// link naming its file relatively or by its path: the box reads each as it reads the file in
// place, and saves each over the file its link leads to, the link left as it is. The same run (a
// timer added in the guide, an equivalence added in the editor and saved) on a root with the
// files in place and on one with them on the disk shows the same and leaves the same texts.
TEST_F(BoxFiles, FilesTheOwnerKeepsOnADiskAreReadAndSavedThroughTheirLinks) {
  ASSERT_TRUE(sample_);
  const std::vector<std::string> files = {
      "etc/enigma2/epg.dat",       "etc/enigma2/timers.xml",    "etc/enigma2/settings",
      "etc/enigma2/lamedb",        "etc/tuxbox/satellites.xml", "etc/epgimport/kelvo.xml",
      "etc/epgimport/kelvo.channels.xml", "etc/mhw_Chann.epg", "etc/mhw_Equiv.epg",
  };
  TempDir inPlace, onDisk;
  for (const TempDir* root : {&inPlace, &onDisk}) {
    fs::copy(sample_->path(), root->path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  const fs::path disk = onDisk.path() / "media/hdd";
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The times of the sample's files (the EPG cache's file records its guides' times).
    const auto time = fs::last_write_time(sample_->path() / files[i]);
    for (const TempDir* root : {&inPlace, &onDisk}) fs::last_write_time(root->path() / files[i], time);
    const fs::path place = onDisk.path() / files[i];
    const fs::path target = disk / place.filename();
    kelvo::test::keepOnDisk(place, disk, i % 2 ? fs::relative(target, place.parent_path()).string() : target.string());
  }
  std::map<std::string, std::string> links;
  for (const auto& f : files) links[f] = fs::read_symlink(onDisk.path() / f).string();

  // Adds a timer for the third event in the guide, then an equivalence, saved.
  const std::string keys = std::string("KEY_EPG KEY_DOWN KEY_DOWN KEY_GREEN KEY_GREEN KEY_EXIT ") + kEditAndSave;
  std::map<const TempDir*, std::string> shown;
  for (const TempDir* root : {&inPlace, &onDisk}) {
    const Finished run = kelvobox(root->path(), {"--fast", "--start-at", "12:00", "--keys", keys, "--timers", "--run-for", "1"});
    EXPECT_EQ(run.status, 0) << run.output;
    std::string output = run.output;
    for (std::size_t at; (at = output.find(root->path().string())) != std::string::npos;) {
      output.replace(at, root->path().string().size(), "ROOT");
    }
    shown[root] = output;
  }
  EXPECT_EQ(shown[&inPlace], shown[&onDisk]);
  EXPECT_NE(shown[&onDisk].find("Quiz Night"), std::string::npos) << shown[&onDisk];  // the timer added
  EXPECT_EQ(shown[&onDisk].find("cannot"), std::string::npos) << shown[&onDisk];
  for (const auto& f : files) {
    SCOPED_TRACE(f);
    const fs::path place = onDisk.path() / f;
    ASSERT_TRUE(fs::is_symlink(place));
    EXPECT_EQ(fs::read_symlink(place).string(), links[f]);
    const fs::path target = disk / place.filename();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(readFile(target), readFile(inPlace.path() / f));
  }
  EXPECT_NE(readFile(disk / "timers.xml").find("Quiz Night"), std::string::npos);
  // Written whole beside the files: nothing is left beside them or their links.
  for (const fs::path& folder : {disk, onDisk.path() / "etc", onDisk.path() / "etc/enigma2"}) {
    for (const auto& e : fs::directory_iterator(folder)) {
      EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
    }
  }
}

// An owner who keeps no EPG cache links epg.dat to the null device: the cache is neither read nor
// written there (said once), and the device stays one. The grabber's channel list linked so, too.
TEST_F(BoxFiles, NothingIsWrittenOverADeviceALinkLeadsTo) {
  ASSERT_TRUE(sample_);
  TempDir root;
  fs::copy(sample_->path(), root.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const char* file : {"etc/enigma2/epg.dat", "etc/mhw_Chann.epg"}) {
    fs::remove(root.path() / file);
    fs::create_symlink("/dev/null", root.path() / file);
  }
  const Finished run = kelvobox(
      root.path(), {"--start-at", startAt(12, 0).text, "--keys", "KEY_BLUE KEY_UP KEY_UP KEY_UP KEY_OK", "--run-for", "60"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string log = readFile(root.path() / "tmp/enigma2.log");
  const std::string said = "epg.dat' leads to the null device";
  ASSERT_NE(log.find(said), std::string::npos) << log;
  EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos) << log;
  EXPECT_NE(run.output.find("[epgHarvest] /etc/mhw_Chann.epg: leads to the null device"), std::string::npos)
      << run.output;
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
  for (const char* file : {"etc/enigma2/epg.dat", "etc/mhw_Chann.epg"}) {
    EXPECT_EQ(fs::read_symlink(root.path() / file), "/dev/null") << file;
  }
}

// A timer added in the guide that cannot be saved (the timers kept on a disk that is not there) is
// told once, on screen, naming the folder that is missing, as the box names it; the log says it
// once too, and the link stays.
TEST_F(BoxFiles, ATimerThatCannotBeSavedIsToldOnScreenOnce) {
  ASSERT_TRUE(sample_);
  TempDir root;
  fs::copy(sample_->path(), root.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const fs::path link = root.path() / "etc/enigma2/timers.xml";
  fs::remove(link);
  fs::create_symlink("../../media/usb/timers.xml", link);
  const Finished run = kelvobox(root.path(), {"--fast", "--start-at", "12:00", "--keys",
                                              "KEY_EPG KEY_DOWN KEY_DOWN KEY_GREEN KEY_GREEN KEY_EXIT", "--run-for", "1"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string shown = "The timers cannot be saved:";
  const auto at = run.output.rfind(shown);
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("the folder /media/usb is not there", at), std::string::npos) << run.output;
  const std::string log = readFile(root.path() / "tmp/enigma2.log");
  const std::string said = "cannot write the timers";
  ASSERT_NE(log.find(said), std::string::npos) << log;
  EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos) << log;
  EXPECT_EQ(fs::read_symlink(link), "../../media/usb/timers.xml");
  EXPECT_FALSE(fs::exists(root.path() / "media/usb"));
}

// The timers file changed on the box while it ran (another program's edit after the start): the
// box's save keeps it aside first, and says so on screen as a warning, in the box's language,
// naming the file as the receiver names it.
TEST_F(BoxFiles, AFileKeptAsideIsToldAsAWarningInTheBoxsLanguage) {
  ASSERT_TRUE(sample_);
  TempDir root;
  laySpanishBox(root.path());
  writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Editor/plugin.py", R"PY(
from Plugins.Plugin import PluginDescriptor
from Tools.Directories import resolveFilename, SCOPE_CONFIG

def edit(reason, **kwargs):
    path = resolveFilename(SCOPE_CONFIG, 'timers.xml')
    with open(path, 'w') as f:
        # Left damaged: what cannot be read in is kept aside.
        f.write('<timers><!-- edited by another program --></timer>\n')

def Plugins(**kwargs):
    return [PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=edit)]
)PY");
  const Finished run = kelvobox(root.path(), {"--fast", "--start-at", "12:00", "--keys",
                                              "KEY_EPG KEY_DOWN KEY_DOWN KEY_GREEN KEY_GREEN KEY_EXIT", "--run-for", "1"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string end = run.output.substr(run.output.rfind("-- after 1 s"));
  EXPECT_NE(end.find("[MessageBox] \"Advertencia ("), std::string::npos) << end;
  EXPECT_NE(end.find("WarningPixmap"), std::string::npos) << end;
  EXPECT_EQ(end.find("ErrorPixmap"), std::string::npos) << end;
  EXPECT_NE(end.find("\"/etc/enigma2/timers.xml cambi\u00f3 en el receptor mientras se usaba.\nSe guarda como "
                     "timers.xml_found.\""),
            std::string::npos)
      << end;
  EXPECT_EQ(end.find(root.path().string()), std::string::npos) << end;
  EXPECT_NE(readFile(root.path() / "etc/enigma2/timers.xml_found").find("edited by another program"), std::string::npos);
}

// A Spanish box whose timers file is a folder: a timer added in the guide cannot be saved, and the
// error says so whole in Spanish, naming the file as the receiver names it.
TEST_F(BoxFiles, ATimersFileThatCannotBeSavedIsToldInTheBoxsLanguage) {
  ASSERT_TRUE(sample_);
  TempDir root;
  laySpanishBox(root.path());
  fs::remove(root.path() / "etc/enigma2/timers.xml");
  writeFile(root.path(), "etc/enigma2/timers.xml/note", "not the timers");
  const Finished run = kelvobox(root.path(), {"--fast", "--start-at", "12:00", "--keys",
                                              "KEY_EPG KEY_DOWN KEY_DOWN KEY_GREEN KEY_GREEN KEY_EXIT", "--run-for", "1"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string end = run.output.substr(run.output.rfind("-- after 1 s"));
  EXPECT_NE(end.find("ErrorPixmap"), std::string::npos) << end;
  EXPECT_NE(end.find("\"No se pueden guardar los temporizadores:\n/etc/enigma2/timers.xml no se pudo leer (una "
                     "carpeta, no un archivo), y se deja como est\u00e1.\""),
            std::string::npos)
      << end;
  EXPECT_EQ(end.find(root.path().string()), std::string::npos) << end;
  EXPECT_EQ(readFile(root.path() / "etc/enigma2/timers.xml/note"), "not the timers");
}

// The MHW2 stand-in reads, writes and removes its files as the suite does: its channel list kept
// on a disk through a link its owner placed is written there by each grab, and its restart flags
// kept so are removed there once read, the links left as they are.
TEST_F(BoxFiles, TheMhw2StandInWritesThroughALinkTheOwnerPlaced) {
  ASSERT_TRUE(sample_);
  TempDir root;
  fs::copy(sample_->path(), root.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const fs::path list = root.path() / "etc/mhw_Chann.epg";
  const fs::path onDisk = kelvo::test::keepOnDisk(list, root.path() / "media/hdd", "../media/hdd/mhw_Chann.epg");
  const fs::path flags = writeFile(root.path(), "etc/standbyEPG", "HDMICEC ENIGMALIGHT_2");
  const fs::path flagsOnDisk = kelvo::test::keepOnDisk(flags, root.path() / "media/hdd", "../media/hdd/standbyEPG");
  const Finished run = kelvobox(
      root.path(), {"--start-at", startAt(12, 0).text, "--keys", "KEY_BLUE KEY_UP KEY_UP KEY_UP KEY_OK", "--run-for", "60"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("[epgHarvest] MHW2 grab on Kelvo News: "), std::string::npos) << run.output;
  EXPECT_EQ(fs::read_symlink(list), "../media/hdd/mhw_Chann.epg");
  EXPECT_NE(readFile(onDisk).find("# MHW2 channels of Kelvo News"), std::string::npos) << readFile(onDisk);
  EXPECT_NE(run.output.find("[epgHarvest] restart flags: HDMI-CEC back on\n"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(flagsOnDisk));
  EXPECT_EQ(fs::read_symlink(flags), "../media/hdd/standbyEPG");
}

// A copy kept aside and a write cut short by a kill leave their temporary files beside the file
// (beside the file a link leads to): the next run removes those of the timers, kept on a disk
// through a link, and of the home menu.
TEST_F(BoxFiles, TheTemporaryFilesOfCopiesCutShortGoAtTheNextRun) {
  ASSERT_TRUE(sample_);
  TempDir root;
  fs::copy(sample_->path(), root.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const fs::path disk = root.path() / "media/hdd";
  kelvo::test::keepOnDisk(root.path() / "etc/enigma2/timers.xml", disk, "../../media/hdd/timers.xml");
  const fs::path menu = root.path() / "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu";
  writeFile(disk, ".timers.xml.e2save~0000111122223333", "<timers><timer begin=");
  writeFile(menu, ".homemenu.xml.e2save~4444555566667777", "<homemenu><content>");
  writeFile(disk, ".other.xml.e2save~88889999aaaabbbb", "no file of the box");

  const Finished run = kelvobox(root.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(fs::exists(disk / ".timers.xml.e2save~0000111122223333"));
  EXPECT_FALSE(fs::exists(menu / ".homemenu.xml.e2save~4444555566667777"));
  EXPECT_TRUE(fs::exists(disk / ".other.xml.e2save~88889999aaaabbbb"));
  EXPECT_TRUE(fs::is_symlink(root.path() / "etc/enigma2/timers.xml"));
}

}  // namespace
