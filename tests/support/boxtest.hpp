#pragma once
// Test fixtures shared by every test program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "e2/base/clock.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"

namespace kelvo::test {

// A temporary folder removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Collects the host's log lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    previous_ = e2::log::setSink([this](e2::log::Level, std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() { e2::log::setSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool contains(std::string_view part) const {
    for (const auto& l : lines) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;

 private:
  e2::log::Sink previous_;
};

// e2::keepAside's calls replaced while it lives, put back when it goes.
class FileSystemCallsReplaced {
 public:
  explicit FileSystemCallsReplaced(e2::FileSystemCalls calls) { e2::setFileSystemCalls(std::move(calls)); }
  ~FileSystemCallsReplaced() { e2::setFileSystemCalls({}); }
  FileSystemCallsReplaced(const FileSystemCallsReplaced&) = delete;
  FileSystemCallsReplaced& operator=(const FileSystemCallsReplaced&) = delete;
};
// A call of a folder's names that fails with `err`, as on a file system that cannot make it.
inline std::function<int(int, const char*, const char*)> failingWith(int err) {
  return [err](int, const char*, const char*) {
    errno = err;
    return -1;
  };
}

// Writes a file (creating folders) below a root; returns its full path.
std::filesystem::path writeFile(const std::filesystem::path& root, std::string_view relative,
                                std::string_view content);
std::string readFile(const std::filesystem::path& path);

// What a box file may hold instead of its sound text, for tests of what the box does with it.
enum class BadFile { Truncated, Random, Empty, Huge, Link, Fifo, Folder, Unreadable };
inline constexpr BadFile kBadFiles[] = {BadFile::Truncated, BadFile::Random, BadFile::Empty, BadFile::Huge,
                                        BadFile::Link,      BadFile::Fifo,   BadFile::Folder, BadFile::Unreadable};
const char* nameOf(BadFile kind);
// Over the bound of every reader of the box (the EPG cache's file, 256 MiB, is the largest).
inline constexpr std::uintmax_t kHugeFile = std::uintmax_t{300} << 20;
// Puts `kind` in place of the file at `path` (whose sound text is `original`): half of it, 4 KiB
// of random bytes, nothing, it made sparse to kHugeFile bytes, a link to a copy of it in
// `outside` (which is made a folder anyone may write: a link someone else may have placed, which
// the box never follows), a FIFO, a folder holding a file, or it without any access rights.
void layBadFile(const std::filesystem::path& path, BadFile kind, const std::string& original,
                const std::filesystem::path& outside);

// Keeps a box file on a disk as a receiver's owner does: the file at `path` is moved into the
// folder `disk`, and a symbolic link holding `linkText` (by default the file's new path) takes its
// place. Both folders are given mode 0755 (only their owner writes in them: the box follows the
// link). Returns the file's new path.
std::filesystem::path keepOnDisk(const std::filesystem::path& path, const std::filesystem::path& disk,
                                 const std::string& linkText = {});
// A disk mounted late over a folder of the box: a folder on a file system other than the box
// root's (one made in /dev/shm, a tmpfs), which mountOver() puts in the place of a folder of the
// box as the owner's link to it (the box's folder moved aside, as a mount hides it). Removed with
// the object. Not available (why() says why) where /dev/shm is missing or not another file system.
class LateDisk {
 public:
  explicit LateDisk(const std::filesystem::path& boxRoot);
  ~LateDisk();
  LateDisk(const LateDisk&) = delete;
  LateDisk& operator=(const LateDisk&) = delete;
  bool available() const { return !path_.empty(); }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return path_; }
  // The disk over `folder`: the folder moved aside to "<folder>.hidden", a link to the disk in its
  // place (both only the owner's to write).
  void mountOver(const std::filesystem::path& folder) const;

 private:
  std::filesystem::path path_;
  std::string why_;
};

// A folder or file of the real receiver files (the build's KELVO_REALDATA_DIR, beside the checkout
// unless it names another, read as the test runs: e.g. realData("skins/PLi-HD")), or an empty
// path when it is not there.
std::filesystem::path realData(std::string_view relative);
// Where realData looked for it, for the message of a test skipped without it.
std::string realDataLookedFor(std::string_view relative);
// Skips the test, saying where the real files were looked for, when they are absent; else
// declares `var` as their path.
#define KELVO_REAL_DATA_OR_SKIP(var, relative)                                                      \
  const std::filesystem::path var = ::kelvo::test::realData(relative);                             \
  if (var.empty()) GTEST_SKIP() << "the real receiver files are absent: " << ::kelvo::test::realDataLookedFor(relative)

// What python3's ElementTree reads of the XML file at `path` (a real path): the `attribute` of each
// child of its document element, one a line, or what it raised ("not well-formed (invalid token):
// line 3, column 13", "unknown encoding: x-none"). The interpreter must be running (BoxTest::python()).
std::string elementTreeReads(const std::filesystem::path& path, std::string_view attribute);
// Encodings an XML file may declare, for readers held to elementTreeReads: single-byte ones under
// their names and aliases (each read through Python's codec of that name), UTF-8 under a name
// expat does not know, a multi-byte one and one no codec has (both refused). And texts to write
// in them: letters beyond ASCII, and a byte some of them leave undefined.
inline constexpr const char* kXmlEncodings[] = {
    "ISO-8859-2", "windows-1250", "cp1250", "latin2",      "windows-1251", "KOI8-R",      "ISO-8859-7", "ISO-8859-9",
    "mac-roman",  "cp437",        "cp850",  "windows-1252", "ISO-8859-15",  "ISO-8859-1", "utf8",       "shift_jis",
    "x-none"};
inline constexpr const char* kXmlEncodedTexts[] = {"\xa3\xf3\xbc\xe6 \xc8", "\x81"};

// A compiled gettext catalogue (GNU .mo, little-endian, no hash table) holding the given
// translations and a UTF-8 header.
std::string moCatalogue(const std::map<std::string, std::string>& translations);

// Every test gets a fresh box root (with the usual folders), a manual clock installed for the
// host and its main loop, and a fresh configuration tree. Python is started on first use
// (python(), after the host's registrations, as the host boots) and stays up for the whole test
// program; modules a test imported are dropped from sys.modules again when the test ends.
class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& root() const { return root_.path(); }
  // The real path of a box path ("/etc/enigma2/settings").
  std::filesystem::path box(std::string_view absolute) const;
  std::filesystem::path writeBoxFile(std::string_view absolute, std::string_view content) const;
  // Moves the manual clock forward, firing the timers that fall due.
  void advance(std::int64_t ms);
  e2::ManualClock& clock() { return clock_; }
  // Starts the interpreter when needed and points it at this test's box root.
  void python();
  // Copies the files the suite ships (the build's staging tree) into this test's box root.
  void installStage() const;

 private:
  TempDir root_;
  e2::ManualClock clock_;
  bool python_ = false;
};

}  // namespace kelvo::test
