// The sample box's MHW2 stand-in (another party's Python) reads and writes the box's files through
// the box's own reader and writer (the e2files module): what it writes keeps the mode and owner of
// the file it replaces, a file changed since its read is kept aside, a link through a linked
// folder that holds ".." reaches the file the box reads, a device is never opened, and the flush
// to the disk follows setFlushToDisk.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/files.hpp"
#include "e2/python/python.hpp"

// Each flush of a file to the disk in this program, counted on its way to the system.
namespace {
std::atomic<int> fileFlushes{0};
}  // namespace
extern "C" int fsync(int fd) {
  ++fileFlushes;
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd) {
  ++fileFlushes;
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;
namespace py = pybind11;

class StandInFiles : public BoxTest {
 protected:
  py::object files;
  void SetUp() override {
    BoxTest::SetUp();
    python();
    const std::string where = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/boxfiles.py";
    writeBoxFile(where, kelvo::test::readFile(std::string(KELVO_SOURCE_DIR) + "/box" + where));
    const py::module_ util = py::module_::import("importlib.util");
    const py::object spec = util.attr("spec_from_file_location")("standin_boxfiles", box(where).string());
    files = util.attr("module_from_spec")(spec);
    spec.attr("loader").attr("exec_module")(files);
  }
  void TearDown() override {
    files = py::object();
    BoxTest::TearDown();
  }
  py::object read(const char* path) { return files.attr("readText")(path, 1 << 20); }
  bool write(const char* path, const char* text) { return files.attr("writeText")(path, text, "iso-8859-1").cast<bool>(); }
};

TEST_F(StandInFiles, AWriteKeepsModeAndOwnerAndWhatChangedSinceItsRead) {
  const auto file = writeBoxFile("/etc/mhw_Chann.epg", "old list\n");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  const bool mayGiveOwners = ::geteuid() == 0;
  if (mayGiveOwners) {
    ASSERT_EQ(::chown(file.c_str(), 1234, 1235), 0);
  }
  EXPECT_EQ(read("/etc/mhw_Chann.epg").cast<std::string>(), "old list\n");
  EXPECT_TRUE(write("/etc/mhw_Chann.epg", "new list\n"));
  EXPECT_EQ(kelvo::test::readFile(file), "new list\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (mayGiveOwners) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 1235u);
  }

  // Changed by someone else since the stand-in wrote it: kept aside before the next write.
  writeBoxFile("/etc/mhw_Chann.epg", "the user's own list, longer\n");
  EXPECT_TRUE(write("/etc/mhw_Chann.epg", "next list\n"));
  EXPECT_EQ(kelvo::test::readFile(file), "next list\n");
  EXPECT_EQ(kelvo::test::readFile(box("/etc/mhw_Chann.epg_found")), "the user's own list, longer\n");

  // One that appeared where its read found nothing, too.
  EXPECT_TRUE(read("/etc/mhw_Log.epg").is_none());
  writeBoxFile("/etc/mhw_Log.epg", "appeared\n");
  EXPECT_TRUE(write("/etc/mhw_Log.epg", "grab log\n"));
  EXPECT_EQ(kelvo::test::readFile(box("/etc/mhw_Log.epg_found")), "appeared\n");
}

// Links that hold "..", through linked folders: the stand-in writes and reads the file the box
// (and the kernel) reaches there, nothing beside it, and the links stay.
TEST_F(StandInFiles, LinksHoldingUpThroughLinkedFoldersReachTheFileTheBoxReads) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // box path, link text
    const char* path;                                         // the file as the stand-in names it
    const char* file;                                         // what reads reach
  };
  const std::vector<Case> cases = {
      {"a link into a linked folder whose link holds \"..\"",
       {{"/etc/disks/hdd", "../../media/hdd/epg/../epg"}, {"/etc/mhw_Chann.epg", "disks/hdd/mhw_Chann.epg"}},
       "/etc/mhw_Chann.epg", "/media/hdd/epg/mhw_Chann.epg"},
      {"a link holding \"..\" in a linked folder",
       {{"/etc/grab", "../media/hdd/grab"}, {"/media/hdd/grab/mhw_Chann.epg", "../mhw_Chann.epg"}},
       "/etc/grab/mhw_Chann.epg", "/media/hdd/mhw_Chann.epg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* folder : {"/etc", "/media"}) fs::remove_all(box(folder));
    fs::create_directories(box("/media/hdd/epg"));
    fs::create_directories(box("/media/hdd/grab"));
    fs::create_directories(box("/etc/disks"));
    for (const auto& [at, to] : c.links) fs::create_symlink(to, box(at));
    const char* path = c.path;
    EXPECT_TRUE(write(path, "on the disk\n"));
    EXPECT_EQ(kelvo::test::readFile(box(c.file)), "on the disk\n");
    EXPECT_EQ(e2::readFile(box(path)), "on the disk\n");
    EXPECT_EQ(read(path).cast<std::string>(), "on the disk\n");
    for (const auto& [at, to] : c.links) EXPECT_EQ(fs::read_symlink(box(at)), to);
    std::size_t files = 0;
    for (const char* folder : {"/etc", "/media"}) {
      for (const auto& e : fs::recursive_directory_iterator(box(folder))) files += e.is_regular_file() && !e.is_symlink();
    }
    EXPECT_EQ(files, 1u);  // the file alone
  }
}

// What is no regular file is looked at, never opened (opening a device may act), and left as it
// is: said in the stand-in's line.
TEST_F(StandInFiles, ADeviceOrFifoIsNeverOpened) {
  const auto fifo = box("/etc/mhw_Equiv.epg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  py::module_ io = py::module_::import("io");
  py::object out = io.attr("StringIO")();
  py::module_ sys = py::module_::import("sys");
  py::object stdout = sys.attr("stdout");
  sys.attr("stdout") = out;
  const py::object text = read("/etc/mhw_Equiv.epg");
  const bool written = write("/etc/mhw_Equiv.epg", "x");
  sys.attr("stdout") = stdout;
  EXPECT_TRUE(text.is_none());
  EXPECT_FALSE(written);
  char events[256];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
  ::close(watch);
  const std::string said = out.attr("getvalue")().cast<std::string>();
  EXPECT_NE(said.find("[epgHarvest] /etc/mhw_Equiv.epg: a FIFO"), std::string::npos) << said;
  EXPECT_NE(said.find("[epgHarvest] /etc/mhw_Equiv.epg: cannot be written"), std::string::npos) << said;
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// The stand-in removes a file as the box does: through a link the owner placed, the file it leads
// to (the link stays), and only the file it read (one changed since stays). A copy is kept only
// under a name the box keeps files under, in the file's own folder.
TEST_F(StandInFiles, ARemovalReachesTheFileTheOwnersLinkLeadsTo) {
  const auto flags = kelvo::test::keepOnDisk(writeBoxFile("/etc/standbyEPG", "HDMICEC"), box("/media/hdd"),
                                             "../media/hdd/standbyEPG");
  EXPECT_EQ(read("/etc/standbyEPG").cast<std::string>(), "HDMICEC");
  EXPECT_TRUE(files.attr("remove")("/etc/standbyEPG").cast<bool>());
  EXPECT_FALSE(fs::exists(flags));
  EXPECT_EQ(fs::read_symlink(box("/etc/standbyEPG")), "../media/hdd/standbyEPG");
  EXPECT_TRUE(files.attr("remove")("/etc/standbyEPG").cast<bool>());  // nothing there: nothing to do

  kelvo::test::writeFile(box("/media/hdd"), "standbyEPG", "HDMICEC");
  EXPECT_EQ(read("/etc/standbyEPG").cast<std::string>(), "HDMICEC");
  kelvo::test::writeFile(box("/media/hdd"), "standbyEPG", "ENIGMALIGHT_1");
  EXPECT_FALSE(files.attr("remove")("/etc/standbyEPG").cast<bool>());
  EXPECT_EQ(kelvo::test::readFile(flags), "ENIGMALIGHT_1");

  const py::module_ e2files = py::module_::import("e2files");
  try {
    e2files.attr("keepAside")("/etc/standbyEPG", "_found/../../x");
    ADD_FAILURE() << "kept";
  } catch (const py::error_already_set& e) {
    EXPECT_TRUE(e.matches(PyExc_ValueError)) << e.what();
  }
  EXPECT_FALSE(fs::exists(box("/x")));
  EXPECT_EQ(e2files.attr("keepAside")("/etc/standbyEPG", "_found").cast<std::string>(),
            box("/media/hdd/standbyEPG_found").string());
}

TEST_F(StandInFiles, TheFlushFollowsTheBoxsSetting) {
  // Python's own flush of a file counted too.
  const py::module_ os = py::module_::import("os");
  const py::object systemFlush = os.attr("fsync");
  os.attr("fsync") = py::cpp_function([systemFlush](py::object fd) {
    ++fileFlushes;
    return systemFlush(fd);
  });
  const bool was = e2::flushToDisk();
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    e2::setFlushToDisk(on);
    const int before = fileFlushes.load();
    EXPECT_TRUE(write("/etc/mhw_ChannHD.epg", on ? "flushed\n" : "not flushed\n"));
    EXPECT_EQ(fileFlushes.load() > before, on);
  }
  e2::setFlushToDisk(was);
  os.attr("fsync") = systemFlush;
}

}  // namespace
}  // namespace kelvo::test
