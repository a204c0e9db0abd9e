// Installing the suite's staged files into a box root, as a package upgrade does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "boxtest.hpp"
#include "install.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::test::readFile;
using kelvo::test::TempDir;
using kelvo::test::writeFile;

constexpr const char* kProgram = "plugin/keymap.xml";
constexpr const char* kConfig = "plugin/homemenu.xml";

// A stage with one program file and one configuration file, a box root, and a folder beside
// the root that no install may write into.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(stage_.path(), kProgram, "<keymap/>\n");
    writeFile(stage_.path(), kConfig, "<menu shipped/>\n");
    writeFile(outside(), "target", "outside the root\n");
  }
  kelvobox::InstallReport install() const { return kelvobox::installSuite(stage_.path(), root(), {kConfig}); }
  fs::path root() const { return root_.path(); }
  fs::path stage() const { return stage_.path(); }
  fs::path outside() const { return outside_.path(); }

 private:
  TempDir stage_, root_, outside_;
};

TEST_F(Install, ProgramFilesAreReplacedConfigurationFilesKeptAndNothingCopiedTwice) {
  auto first = install();
  EXPECT_EQ(first.written, 2u);
  EXPECT_EQ(readFile(root() / kConfig), "<menu shipped/>\n");

  // The box edits its menu and someone damages a program file (same size: the time tells).
  writeFile(root(), kConfig, "<menu edited on the box/>\n");
  writeFile(root(), kProgram, "<damaged>\n");
  auto second = install();
  EXPECT_EQ(second.written, 1u);
  EXPECT_EQ(second.kept, 1u);
  EXPECT_EQ(readFile(root() / kConfig), "<menu edited on the box/>\n");
  EXPECT_EQ(readFile(root() / kProgram), "<keymap/>\n");

  // A run on the same root copies nothing.
  auto third = install();
  EXPECT_EQ(third.written, 0u);
  EXPECT_EQ(third.unchanged, 1u);
  EXPECT_EQ(third.kept, 1u);

  // A configuration file the box has lost is put back.
  fs::remove(root() / kConfig);
  EXPECT_EQ(install().written, 1u);
  EXPECT_EQ(readFile(root() / kConfig), "<menu shipped/>\n");
}

// Where writes are flushed, each file is flushed before it takes its place, and a folder the
// install wrote files in is flushed once, after the last of them: not once a file.
TEST_F(Install, AFolderIsFlushedOnceForAllTheFilesWrittenInIt) {
  for (int n = 0; n < 5; ++n) writeFile(stage(), "plugin/more/file" + std::to_string(n), "text\n");
  std::map<ino_t, int> folderFlushes;
  int fileFlushes = 0;
  const bool was = e2::flushToDisk();
  e2::setFlushToDisk(true);
  {
    kelvo::test::FileSystemCallsReplaced replaced({.flush = [&](int fd) {
      struct stat st {};
      if (::fstat(fd, &st) == 0) S_ISDIR(st.st_mode) ? ++folderFlushes[st.st_ino] : ++fileFlushes;
      return 0;
    }});
    EXPECT_EQ(install().written, 7u);
  }
  e2::setFlushToDisk(was);
  EXPECT_EQ(fileFlushes, 7);
  struct stat plugin {}, more {};
  ASSERT_EQ(::stat((root() / "plugin").c_str(), &plugin), 0);
  ASSERT_EQ(::stat((root() / "plugin/more").c_str(), &more), 0);
  EXPECT_EQ(folderFlushes, (std::map<ino_t, int>{{plugin.st_ino, 1}, {more.st_ino, 1}}));
}

// A link where a suite file or folder goes is never followed: nothing outside the root changes.
TEST_F(Install, LinksInTheSuitesPlaceAreNeverFollowed) {
  const struct {
    const char* name;
    const char* linkAt;      // in the root
    const char* pointsTo;    // in the folder outside
    const char* replaced;    // what the report names, or nothing: left alone
  } cases[] = {
      {"program file", kProgram, "target", kProgram},
      {"folder", "plugin", "", "plugin"},
      {"configuration file", kConfig, "target", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root() / "plugin");
    fs::create_directories((root() / c.linkAt).parent_path());
    fs::create_symlink(outside() / c.pointsTo, root() / c.linkAt);

    auto report = install();
    EXPECT_EQ(readFile(outside() / "target"), "outside the root\n");
    EXPECT_FALSE(fs::exists(outside() / "keymap.xml"));
    EXPECT_FALSE(fs::exists(outside() / "homemenu.xml"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root() / kProgram)));
    if (c.replaced) {
      EXPECT_FALSE(fs::is_symlink(root() / c.linkAt));
      ASSERT_EQ(report.replacedLinks.size(), 1u);
      EXPECT_EQ(report.replacedLinks[0].rfind(c.replaced, 0), 0u) << report.replacedLinks[0];
    } else {
      EXPECT_TRUE(fs::is_symlink(root() / c.linkAt));  // the box's own configuration
      EXPECT_TRUE(report.replacedLinks.empty());
    }
  }
}

TEST_F(Install, AFolderOrFileOfTheBoxInTheWayIsAnError) {
  fs::create_directories(root() / kProgram);
  EXPECT_THROW(install(), std::runtime_error);
  fs::remove_all(root() / "plugin");
  writeFile(root(), "plugin", "a file where the folder goes\n");
  EXPECT_THROW(install(), std::runtime_error);
  EXPECT_EQ(readFile(root() / "plugin"), "a file where the folder goes\n");
}

// kelvobox's fresh root: whatever the last run left, the root is the sample box plus the suite
// again, and what was still the same is not copied anew.
TEST_F(Install, AFreshRootForgetsTheLastRunAndReusesWhatIsUnchanged) {
  TempDir sample;
  writeFile(sample.path(), "etc/enigma2/settings", "config.a=1\n");
  writeFile(sample.path(), "etc/keep.conf", "kept\n");
  fs::create_directories(sample.path() / "tmp");
  const fs::path fresh = root() / "box";
  bool suiteInPlace = true;  // what the lay says of the stage's files in the root
  auto lay = [&] {
    suiteInPlace = kelvobox::layFreshRoot(sample.path(), stage(), fresh, {"etc/own/guide.xml"});
    auto report = kelvobox::installSuite(stage(), fresh, {kConfig});
    kelvobox::markFreshRootLaid(fresh);
    return report;
  };
  EXPECT_EQ(lay().written, 2u);
  EXPECT_FALSE(suiteInPlace);
  EXPECT_EQ(readFile(fresh / "etc/enigma2/settings"), "config.a=1\n");
  EXPECT_TRUE(fs::is_directory(fresh / "tmp"));

  // The last run changed the settings and the menu, left a log and a folder, put a link in.
  writeFile(fresh, "etc/enigma2/settings", "config.a=2\n");
  writeFile(fresh, kConfig, "<menu edited/>\n");
  writeFile(fresh, "tmp/enigma2.log", "a log\n");
  writeFile(fresh, "media/hdd/record.ts", "x");
  writeFile(fresh, "etc/own/guide.xml", "the simulator's own\n");
  writeFile(fresh, "etc/own/other.xml", "not kept\n");
  fs::create_symlink(outside() / "target", fresh / "etc/link");
  const auto keptBefore = fs::last_write_time(fresh / "etc/keep.conf");
  auto report = lay();
  EXPECT_EQ(readFile(fresh / "etc/enigma2/settings"), "config.a=1\n");
  EXPECT_EQ(readFile(fresh / kConfig), "<menu shipped/>\n");
  EXPECT_FALSE(fs::exists(fresh / "tmp/enigma2.log"));
  EXPECT_FALSE(fs::exists(fresh / "media"));
  EXPECT_EQ(readFile(fresh / "etc/own/guide.xml"), "the simulator's own\n");
  EXPECT_FALSE(fs::exists(fresh / "etc/own/other.xml"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(fresh / "etc/link")));
  EXPECT_EQ(readFile(outside() / "target"), "outside the root\n");
  EXPECT_EQ(report.written, 1u);    // the edited menu only
  EXPECT_EQ(report.unchanged, 1u);  // the program file stayed in place
  EXPECT_FALSE(suiteInPlace);
  EXPECT_EQ(fs::last_write_time(fresh / "etc/keep.conf"), keptBefore);

  // Nothing changed since: every file of the suite is in place, and the install finds nothing
  // to do. A file the stage gains, one it changes, or a folder of it gone from the root is not.
  EXPECT_EQ(lay().written, 0u);
  EXPECT_TRUE(suiteInPlace);
  const std::function<void()> changes[] = {
      [&] { writeFile(stage(), "plugin/new.xml", "<new/>\n"); },
      [&] { writeFile(stage(), kProgram, "<keymap changed/>\n"); },
      [&] { fs::remove_all(fresh / "plugin"); },
  };
  for (const auto& change : changes) {
    change();
    EXPECT_GT(lay().written, 0u);
    EXPECT_FALSE(suiteInPlace);
    EXPECT_EQ(lay().written, 0u);
    EXPECT_TRUE(suiteInPlace);
  }
}

// The fresh root of a sample with two folders, and the files the simulator keeps in it between runs
// (a guide and a cache made from it), each known by its inode: kept means not made anew.
class FreshRootKeeps : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(sample_.path(), "etc/enigma2/settings", "config.a=1\n");
    writeFile(sample_.path(), "etc/big.conf", std::string(64 * 1024, 'x'));
    lay();
    kelvobox::markFreshRootLaid(root());
    for (const auto& file : kKept) {
      writeFile(root(), file, "the simulator's own\n");
      inodes_.push_back(inode(file));
    }
  }
  void TearDown() override { openFolders(root_.path()); }

  bool lay() { return kelvobox::layFreshRoot(sample_.path(), stage_.path(), root(), kKept); }
  fs::path root() const { return root_.path() / "box"; }
  fs::path sample() const { return sample_.path(); }
  ino_t inode(const fs::path& relative) const {
    struct stat st {};
    return ::lstat((root() / relative).c_str(), &st) == 0 ? st.st_ino : 0;
  }
  void expectKept() const {
    auto before = inodes_.begin();
    for (const auto& file : kKept) EXPECT_EQ(inode(file), *before++) << file;
  }
  static void openFolders(const fs::path& folder) {
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.symlink_status().type() == fs::file_type::directory) openFolders(entry.path());
    }
  }

  inline static const std::set<std::string> kKept = {"etc/enigma2/epg.dat", "etc/epgimport/kelvo.xml"};

 private:
  TempDir sample_, stage_, root_;
  std::vector<ino_t> inodes_;
};

// Folders the last run closed (to everyone, or made read-only with a file added) have the sample's
// permissions again after the lay, whether the user may pass them (root) or not; the root itself
// is open to its owner again. What the simulator keeps stays.
TEST_F(FreshRootKeeps, ClosedFoldersGetTheSamplesPermissionsAndTheKeptFilesStay) {
  const struct {
    const char* what;
    std::function<void()> close;
    const char* folder;  // whose permissions must be the sample's again
  } cases[] = {
      {"a folder closed", [&] { fs::permissions(root() / "etc", fs::perms::none); }, "etc"},
      {"a folder made read-only, a file added",
       [&] {
         writeFile(root(), "etc/enigma2/added", "x");
         fs::permissions(root() / "etc/enigma2", fs::perms::owner_read | fs::perms::owner_exec);
       },
       "etc/enigma2"},
      {"the root itself closed", [&] { fs::permissions(root(), fs::perms::none); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.close();
    lay();
    if (c.folder) {
      EXPECT_EQ(fs::status(root() / c.folder).permissions(), fs::status(sample() / c.folder).permissions());
    }
    EXPECT_EQ(fs::status(root()).permissions() & fs::perms::owner_all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(root() / "etc/enigma2/added"));
    EXPECT_EQ(readFile(root() / "etc/enigma2/settings"), "config.a=1\n");
    expectKept();
  }
}

// A lay that fails for another cause than access rights (here a file over the process's size
// limit, as a full disk would refuse it) says so, and empties nothing: the kept files stay, and so
// does what was laid already.
TEST_F(FreshRootKeeps, AFailureThatIsNoMatterOfAccessRightsEmptiesNothing) {
  writeFile(root(), "etc/big.conf", "changed by the last run\n");
  const ino_t settings = inode("etc/enigma2/settings");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit small = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
      lay();
    } catch (const std::system_error&) {
      ::_exit(0);  // said: the copy cut short by the limit
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expectKept();
  EXPECT_EQ(inode("etc/enigma2/settings"), settings);
}

// The fresh root's folder in memory: only a real folder of this user, closed to others.
TEST(FreshRootFolder, OnlyAPrivateFolderOfThisUserInMemory) {
  TempDir disk;
  EXPECT_EQ(kelvobox::privateMemoryFolder(disk.path(), "scratch"), std::nullopt) << "a folder on the disk";
  EXPECT_FALSE(fs::exists(disk.path() / "scratch"));

  const fs::path memory = "/dev/shm";
  if (!kelvobox::privateMemoryFolder(memory, "kelvo-test-probe")) GTEST_SKIP() << "no tmpfs at /dev/shm";
  fs::remove(memory / "kelvo-test-probe");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> lay;  // what stands at the name before
    bool used;
  };
  const Case cases[] = {
      {"absent: made", [](const fs::path&) {}, true},
      {"our own closed folder", [](const fs::path& p) { fs::create_directory(p), fs::permissions(p, fs::perms::owner_all); }, true},
      {"a folder others may enter", [](const fs::path& p) { fs::create_directory(p), fs::permissions(p, fs::perms::all); }, false},
      {"a link to a folder", [&disk](const fs::path& p) { fs::create_directory_symlink(disk.path(), p); }, false},
      {"a file", [](const fs::path& p) { writeFile(p.parent_path(), p.filename().string(), "x"); }, false},
  };
  const std::string name = "kelvo-test-" + std::to_string(::getpid());
  for (const auto& c : cases) {
    const fs::path place = memory / name;
    c.lay(place);
    const auto folder = kelvobox::privateMemoryFolder(memory, name);
    EXPECT_EQ(folder.has_value(), c.used) << c.what;
    if (c.used) {
      EXPECT_EQ(*folder, place) << c.what;
      EXPECT_EQ(fs::status(place).permissions() & fs::perms::all, fs::perms::owner_all) << c.what;
    }
    fs::remove_all(place);
  }
}

TEST(InstallList, TheBuildsListOfConfigurationFiles) {
  EXPECT_EQ(kelvobox::parseFileList("a/b.xml:c.xml"), (std::set<std::string>{"a/b.xml", "c.xml"}));
  EXPECT_TRUE(kelvobox::parseFileList("").empty());
}

}  // namespace
