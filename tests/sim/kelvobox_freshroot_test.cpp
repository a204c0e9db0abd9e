// kelvobox's fresh root from one run to the next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "boxtest.hpp"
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

// A change that keeps a file's size and puts its modification time back, to a file of the sample
// box or to one of the suite's: the next run has the shipped file again.
TEST(KelvoboxFreshRoot, SeesASameSizeChangeWithItsTimePutBack) {
  const fs::path root = freshRoot();
  ASSERT_FALSE(root.empty());
  const struct {
    fs::path shipped;
    const char* file;
  } cases[] = {
      {std::string(KELVO_SOURCE_DIR) + "/box", "etc/lastupdates.txt"},
      {KELVO_STAGE_DIR, "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/keymap-home.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = root / c.file;
    ASSERT_EQ(readFile(file), readFile(c.shipped / c.file));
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
  for (const auto& c : cases) EXPECT_EQ(readFile(root / c.file), readFile(c.shipped / c.file)) << c.file;
}

}  // namespace
