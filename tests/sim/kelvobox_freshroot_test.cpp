// kelvobox's fresh root from one run to the next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/process.hpp"
#include "kelvobox_run.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::test::kelvobox;
using kelvo::test::readFile;
using KelvoboxRun = kelvo::test::Run;
using kelvo::test::TempDir;
using kelvo::test::writeFile;

// The fresh root, as a run without --root lays it and names it.
fs::path freshRoot() {
  const KelvoboxRun run = kelvobox({"--run-for", "0"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string said = "kelvobox: box root ";
  const auto at = run.output.find(said);
  if (at == std::string::npos) return {};
  return run.output.substr(at + said.size(), run.output.find('\n', at) - at - said.size());
}

// Every folder under `folder` (itself included) open to its owner again.
void openToOwner(const fs::path& folder) {
  std::error_code ec;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.symlink_status().type() == fs::file_type::directory) openToOwner(entry.path());
  }
}

// As root: what starts a program without the capabilities that read and write past the
// permissions of folders, or nothing when they cannot be dropped here.
std::vector<std::string> withoutRootsPassage() {
  std::vector<std::string> command = {"setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--inh-caps",
                                      "-dac_override,-dac_read_search"};
  command.push_back("true");
  try {
    if (e2::runProcess(command) != 0) return {};
  } catch (const std::system_error&) {
    return {};  // no setpriv
  }
  command.pop_back();
  return command;
}

// A run of kelvobox that the permissions of folders stop as they stop a user.
KelvoboxRun runBoundByPermissions(const std::vector<std::string>& args) {
  std::vector<std::string> command;
  if (::geteuid() == 0) command = withoutRootsPassage();
  command.push_back(KELVOBOX_BIN);
  command.insert(command.end(), args.begin(), args.end());
  TempDir out;
  e2::SpawnOptions options;
  options.output = out.path() / "output";
  const int status = e2::runProcess(command, options);
  return {status, readFile(out.path() / "output")};
}

// The inode of a file of the root: kept means not made anew.
ino_t inodeOf(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A plug-in may close a folder of the box even to its owner (a chmod 000, a folder made read-only
// with a file added): the next run lays the sample box again all the same, as every run without
// --root starts from it, and keeps the sample guide and the EPG cache made from it.
TEST(KelvoboxFreshRoot, IsLaidAgainWhateverTheLastRunClosed) {
  if (::geteuid() == 0 && withoutRootsPassage().empty()) {
    GTEST_SKIP() << "as root, without setpriv dropping the capabilities, a folder's permissions stop nothing";
  }
  const fs::path root = freshRoot();
  ASSERT_FALSE(root.empty());
  const fs::path box = std::string(KELVO_SOURCE_DIR) + "/box";
  const struct {
    const char* what;
    std::function<void()> close;
    const char* folder;  // whose permissions must be the sample's again
    const char* gone;    // what the run left, gone again
  } cases[] = {
      {"a folder of the sample closed", [&] { fs::permissions(root / "etc", fs::perms::none); }, "etc", nullptr},
      {"a folder the run made, closed, holding a file",
       [&] {
         writeFile(root, "tmp/left/file", "x");
         fs::permissions(root / "tmp/left", fs::perms::none);
       },
       "tmp", "tmp/left"},
      {"a folder of the sample made read-only, a file added",
       [&] {
         writeFile(root, "etc/enigma2/added", "x");
         fs::permissions(root / "etc/enigma2", fs::perms::owner_read | fs::perms::owner_exec);
       },
       "etc/enigma2", "etc/enigma2/added"},
      {"the root itself closed", [&] { fs::permissions(root, fs::perms::none); }, nullptr, nullptr},
  };
  const char* kept[] = {"etc/epgimport/kelvo.xml", "etc/enigma2/epg.dat"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ino_t> inodes;
    for (const char* file : kept) inodes.push_back(inodeOf(root / file));
    c.close();
    const KelvoboxRun run = runBoundByPermissions({"--run-for", "0"});
    openToOwner(root);  // whatever the run did, for the cases that follow
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("kelvobox: shut down\n"), std::string::npos) << run.output;
    for (std::size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(inodeOf(root / kept[i]), inodes[i]) << kept[i];
    if (c.folder) {
      EXPECT_EQ(fs::status(root / c.folder).permissions(), fs::status(box / c.folder).permissions());
    }
    if (c.gone) {
      EXPECT_FALSE(fs::exists(root / c.gone));
    }
  }
}

// A change that keeps a file's size and puts its modification time back, to a file of the sample
// box, to one of the suite's, or to the sample guide: the next run has the file laid, installed or
// made again.
TEST(KelvoboxFreshRoot, SeesASameSizeChangeWithItsTimePutBack) {
  const fs::path root = freshRoot();
  ASSERT_FALSE(root.empty());
  const struct {
    fs::path shipped;  // where it comes from, if anywhere
    const char* file;
  } cases[] = {
      {std::string(KELVO_SOURCE_DIR) + "/box", "etc/lastupdates.txt"},
      {KELVO_STAGE_DIR, "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/keymap-home.xml"},
      {{}, "etc/epgimport/kelvo.xml"},
  };
  std::vector<std::string> laid;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = root / c.file;
    laid.push_back(readFile(file));
    if (!c.shipped.empty()) {
      ASSERT_EQ(laid.back(), readFile(c.shipped / c.file));
    }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    std::string text = readFile(file);
    ASSERT_FALSE(text.empty());
    text[0] = text[0] == 'x' ? 'y' : 'x';
    writeFile(root, c.file, text);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_mode, before.st_mode);
  }
  const KelvoboxRun run = kelvobox({"--run-for", "0"});
  EXPECT_EQ(run.status, 0) << run.output;
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(readFile(root / cases[i].file), laid[i]) << cases[i].file;
}

}  // namespace
