/*
 * Sets up the process-wide state a test runs on (box root, clock, main loop, config) and fills the
 * box root with files, sound or damaged. The Python interpreter outlives a single test: the
 * modules present at its start are recorded once, and teardown drops the others from tests that
 * used it. Further helpers build message catalogues, find real data and stand in for a disk that
 * is mounted late.
 */
#include "boxtest.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <random>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "e2/base/boxpath.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/config/config.hpp"
#include "e2/python/interpreter.hpp"
#include "e2/system/host_modules.hpp"

namespace kelvo::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kelvo-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's in place, so path_ is taken from tmpl only
  // after the call.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Leading slashes are stripped because root / "/etc/x" is "/etc/x" itself, which would write
// outside root.
std::filesystem::path writeFile(const std::filesystem::path& root, std::string_view relative,
                                std::string_view content) {
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  auto path = root / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return path;
}

namespace {
// The folder the build names in KELVO_REALDATA_FILE, or an empty path when the file is missing.
const std::filesystem::path& realDataFolder() {
  // Read once per process, and only the first line counts.
  static const std::filesystem::path folder = [] {
    std::ifstream in(KELVO_REALDATA_FILE);
    std::string text;
    std::getline(in, text);
    return std::filesystem::path(text);
  }();
  return folder;
}
}  // namespace

// An empty path means that no folder is named or that the file is not there; an error while
// looking counts as not there.
std::filesystem::path realData(std::string_view relative) {
  if (realDataFolder().empty()) return {};
  const std::filesystem::path path = realDataFolder() / relative;
  std::error_code ec;
  return std::filesystem::exists(path, ec) ? path.lexically_normal() : std::filesystem::path();
}

std::string realDataLookedFor(std::string_view relative) {
  if (realDataFolder().empty()) return std::string(relative) + " (no folder named in " KELVO_REALDATA_FILE ")";
  return (realDataFolder() / relative).string();
}

// A file that cannot be opened reads as empty, just like an empty one.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds a gettext .mo file: a 28-byte header, a table of length and offset pairs for the ids, one
// for the texts, then the strings. With the single entry Yes = Ja, n is 2, the tables start at 28
// and 44 and the strings at 60; Yes lies at 61 and Ja at 106. The map keeps the ids in byte order,
// which lookup by binary search relies on.
std::string moCatalogue(const std::map<std::string, std::string>& translations) {
  std::map<std::string, std::string> all = translations;
  // The empty id carries the catalogue's header, which tells readers the charset; it replaces an
  // empty id passed in.
  all[""] = "Content-Type: text/plain; charset=UTF-8\n";
  const auto n = static_cast<std::uint32_t>(all.size());
  std::string out;
  auto word = [&out](std::uint32_t v) {
    // Lowest byte first, whatever the host's byte order.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const std::uint32_t originals = 28, translated = originals + 8 * n;
  std::uint32_t offset = translated + 8 * n;
  word(0x950412de), word(0), word(n), word(originals), word(translated), word(0), word(offset);
  std::string strings;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [id, text] : all) {
      const std::string& s = pass == 0 ? id : text;
      word(static_cast<std::uint32_t>(s.size())), word(offset);
      strings += s + '\0';
      // The stored length leaves out the closing NUL, but the offset must step over it.
      offset += static_cast<std::uint32_t>(s.size()) + 1;
    }
  }
  return out + strings;
}

namespace {
std::vector<std::string>& baselineModules() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

// Files already in the root are overwritten, so a test's own versions must be written after this
// call.
void BoxTest::installStage() const {
  std::filesystem::copy(KELVO_STAGE_DIR, root(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

void BoxTest::SetUp() {
  for (const char* dir : {"etc/enigma2", "tmp", "usr/lib/enigma2/python/Plugins/Extensions",
                          "usr/lib/enigma2/python/Plugins/SystemPlugins", "usr/share/enigma2", "home/root/logs"}) {
    std::filesystem::create_directories(root() / dir);
  }
  e2::setBoxRoot(root());
  e2::log::forgetRepeats();  // each test is a run of its own
  e2::setClock(&clock_);
  e2::MainLoop::instance().reset();
  e2::config().reset();
  // An interpreter left running by an earlier test must learn of the new root, even if this test
  // never asks for Python.
  if (e2::python::running()) python();
}

// Gives the attribute of each direct child of the root element, one per line, with an empty line
// where it is missing. If parsing fails, the exception's text comes back instead. The answer
// travels through a file beside path, removed after reading.
std::string elementTreeReads(const std::filesystem::path& path, std::string_view attribute) {
  const auto answer = std::filesystem::path(path).concat(".answer");
  // Makes a single-quoted Python literal; the text must hold no line break, which such a literal
  // cannot span.
  const auto literal = [](std::string_view text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "'";
  };
  e2::python::exec("import xml.etree.ElementTree as _et\n"
                   "try:\n"
                   "    _answer = '\\n'.join(e.get(" + literal(attribute) + ") or '' for e in _et.parse(" +
                   literal(path.string()) + ").getroot())\n"
                   "except Exception as e:\n"
                   "    _answer = str(e)\n"
                   "with open(" + literal(answer.string()) + ", 'w', encoding='utf-8') as _f:\n"
                   "    _f.write(_answer)\n"
                   "del _et, _answer, _f\n");
  std::string text = readFile(answer);
  std::filesystem::remove(answer);
  return text;
}

void BoxTest::python() {
  if (!e2::python::running()) {
    e2::registerHostModules();
    e2::python::start();
    // Taken right after the start, before a test can import anything, so that teardown knows what
    // to keep.
    baselineModules() = e2::python::loadedModules();
  }
  e2::python::boxRootChanged();
  python_ = true;
}

void BoxTest::TearDown() {
  e2::config().reset();
  if (python_) e2::python::dropModulesExcept(baselineModules());
  e2::MainLoop::instance().reset();
  // clock_ is a member of the fixture, so its address is withdrawn before the fixture is
  // destroyed.
  e2::setClock(nullptr);
}

std::filesystem::path BoxTest::box(std::string_view absolute) const { return e2::boxPath(absolute); }

std::filesystem::path BoxTest::writeBoxFile(std::string_view absolute, std::string_view content) const {
  return writeFile(root(), absolute, content);
}

void BoxTest::advance(std::int64_t ms) { e2::MainLoop::instance().advance(ms); }

const char* nameOf(BadFile kind) {
  switch (kind) {
    case BadFile::Truncated: return "truncated";
    case BadFile::Random: return "random";
    case BadFile::Empty: return "empty";
    case BadFile::Huge: return "huge";
    case BadFile::Link: return "link";
    case BadFile::Fifo: return "FIFO";
    case BadFile::Folder: return "folder";
    case BadFile::Unreadable: return "unreadable";
  }
  return "?";
}

void layBadFile(const std::filesystem::path& path, BadFile kind, const std::string& original,
                const std::filesystem::path& outside) {
  namespace fs = std::filesystem;
  // Clears what an earlier kind left: writing through an old link would change its target, and a
  // folder would block the new file.
  fs::remove_all(path);
  fs::create_directories(path.parent_path());
  const auto folder = path.parent_path();
  const auto name = path.filename().string();
  switch (kind) {
    case BadFile::Truncated: writeFile(folder, name, original.substr(0, original.size() / 2)); break;
    case BadFile::Random: {
      // Seeded by the length, so the same original gives the same bytes on each run.
      std::mt19937 random(static_cast<unsigned>(original.size()));
      std::string bytes(4096, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      writeFile(folder, name, bytes);
      break;
    }
    case BadFile::Empty: writeFile(folder, name, ""); break;
    case BadFile::Huge:
      writeFile(folder, name, original);
      // Growing the file adds zero bytes after the original content without writing them out.
      fs::resize_file(path, kHugeFile);
      break;
    case BadFile::Link:
      // The target is written first and its path becomes the link's text; outside should be
      // absolute, as a relative link is resolved from the link's own folder.
      fs::create_symlink(writeFile(outside, name + ".target", original), path);
      fs::permissions(outside, fs::perms::all);
      break;
    // Opening a FIFO to read normally blocks until a writer comes.
    case BadFile::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; break;
    case BadFile::Folder:
      fs::create_directories(path);
      writeFile(path, "inside", original.substr(0, 64));
      break;
    case BadFile::Unreadable:
      writeFile(folder, name, original);
      // Mode bits do not stop a process running as root from reading it.
      fs::permissions(path, fs::perms::none);
      break;
  }
}

// Needs a folder on a file system other than the box root's. When there is none, path_ stays empty
// and why_ says what was lacking.
LateDisk::LateDisk(const std::filesystem::path& boxRoot) {
  struct stat shm {}, root {};
  if (::stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode)) {
    why_ = "no /dev/shm on this machine to stand for a disk mounted late";
    return;
  }
  // Equal device numbers mean one file system, where a rename between the two would succeed as it
  // cannot between disks.
  if (::stat(boxRoot.c_str(), &root) != 0 || root.st_dev == shm.st_dev) {
    why_ = "/dev/shm is on the file system of the box root here: it cannot stand for another disk";
    return;
  }
  std::string tmpl = "/dev/shm/kelvo-disk-XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    why_ = "cannot make a folder in /dev/shm";
    return;
  }
  path_ = tmpl;
  // mkdtemp makes the folder for its owner alone; this lets other users enter and read.
  std::filesystem::permissions(path_, static_cast<std::filesystem::perms>(0755));
}

LateDisk::~LateDisk() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

// Imitates a mount with a link: the old content moves aside to a name ending in .hidden, as a
// mount would cover it, and the folder's path now leads to the other disk. The folder must exist
// and path_ must be set.
void LateDisk::mountOver(const std::filesystem::path& folder) const {
  namespace fs = std::filesystem;
  fs::permissions(folder.parent_path(), static_cast<fs::perms>(0755));
  fs::rename(folder, folder.string() + ".hidden");
  fs::create_symlink(path_, folder);
}

// Moves the file into disk and leaves a link in its place, returning the new location. A given
// linkText is used as it stands, so it may be relative or lead elsewhere.
std::filesystem::path keepOnDisk(const std::filesystem::path& path, const std::filesystem::path& disk,
                                 const std::string& linkText) {
  namespace fs = std::filesystem;
  const auto owners = static_cast<fs::perms>(0755);
  fs::create_directories(disk);
  fs::permissions(disk, owners);
  fs::permissions(path.parent_path(), owners);
  const auto moved = disk / path.filename();
  // A rename cannot cross file systems, so disk must be on the same one as path.
  fs::rename(path, moved);
  fs::create_symlink(linkText.empty() ? moved.string() : linkText, path);
  return moved;
}

}  // namespace kelvo::test
