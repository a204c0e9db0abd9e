#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "boxtest.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/dailylog.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/notice.hpp"
#include "e2/base/process.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::test::BoxTest;
using kelvo::test::readFile;

class FilesTest : public BoxTest {};

// A change of mode that fails with `err`, as on a file system that keeps no modes.
std::function<int(int, mode_t)> modeRefused(int err) {
  return [err](int, mode_t) {
    errno = err;
    return -1;
  };
}

// Appends to a file in place (its inode kept), as an editor that writes in place does.
void appendTo(const fs::path& file, std::string_view text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

// Writes `text` over the start of a file in place (its inode kept), then puts its modification
// time back: an edit of the same size that keeps the file's look but for its time of status.
void editInPlace(const fs::path& file, std::string_view text) {
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

TEST_F(FilesTest, BoxPathsLieUnderTheRoot) {
  EXPECT_EQ(e2::boxPath("/etc/enigma2/settings"), root() / "etc/enigma2/settings");
  EXPECT_EQ(e2::boxPath("/"), root());
  EXPECT_EQ(e2::resolveFilename(e2::Scope::Plugins, "Extensions/x/a.png"),
            (root() / "usr/lib/enigma2/python/Plugins/Extensions/x/a.png").string());
  // A path that already lies in the root is kept; another absolute one is mapped.
  const std::string inRoot = (root() / "etc/a").string();
  EXPECT_EQ(e2::resolveFilename(e2::Scope::Skin, inRoot), inRoot);
  EXPECT_EQ(e2::resolveFilename(e2::Scope::Skin, "/etc/a"), inRoot);
}

TEST_F(FilesTest, CurrentSkinScopeFallsBackToTheSkinsFolder) {
  e2::setCurrentSkin("kelvoHD/skin.xml");
  writeBoxFile("/usr/share/enigma2/kelvoHD/only_here.png", "x");
  EXPECT_EQ(e2::resolveFilename(e2::Scope::CurrentSkin, "only_here.png"),
            (root() / "usr/share/enigma2/kelvoHD/only_here.png").string());
  EXPECT_EQ(e2::resolveFilename(e2::Scope::CurrentSkin, "elsewhere.png"),
            (root() / "usr/share/enigma2/elsewhere.png").string());
  // Without a file name: the skin's folder, ending in one slash.
  EXPECT_EQ(e2::resolveFilename(e2::Scope::ActiveSkin), (root() / "usr/share/enigma2/kelvoHD/").string());
  e2::setCurrentSkin("");
}

TEST_F(FilesTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
  const auto path = box("/etc/enigma2/new/settings");
  e2::writeFileAtomic(path, "one\n", 0600);
  e2::writeFileAtomic(path, "two\n", 0600);
  EXPECT_EQ(readFile(path), "two\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

  // When the rename cannot happen, what was there stays and the temporary file is gone.
  const auto blocked = box("/etc/blocked");
  fs::create_directories(blocked / "inside");
  EXPECT_THROW(e2::writeFileAtomic(blocked, "data"), std::system_error);
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(box("/etc")), fs::directory_iterator()), 2);  // enigma2, blocked
}

// A write killed before its rename leaves its temporary file beside the file, named as no user
// names a file (".<name>.e2save~" and sixteen hex digits); a kept copy killed as it took its
// name leaves an empty reservation there, marked by its time. The next write of that file, or a
// look at the folder, removes such leftovers of the box's own user, and nothing else: a user's
// own dot-files and copies stay, whatever they are called.
TEST_F(FilesTest, LeftoversOfInterruptedWritesAreRemovedAndNothingElse) {
  const auto folder = box("/etc/enigma2");
  fs::create_directories(folder);
  writeBoxFile("/etc/outside", "not the box's");
  struct Entry {
    std::string name;
    char kind;  // 'f' file, 'e' empty file, 'r' reservation (empty, of its time), 'z' empty of 1980-01-01 00:00,
                // 'l' link, 'd' folder, 'p' FIFO
    bool removedByWrite;   // by a write of "epg.dat"
    bool removedBySweep;   // by a look at the folder for every file's leftovers
    bool others = false;   // another user's (only where the tests run as root)
  };
  const std::string hex = "0123456789abcdef";
  const std::vector<Entry> entries = {
      {".epg.dat.e2save~" + hex, 'f', true, true},
      {".epg.dat.e2save~ffffffffffffffff", 'f', true, true},
      {".settings.e2save~" + hex, 'f', false, true},
      {"epg.dat_old", 'r', true, true},
      {"epg.dat_found.3", 'r', true, true},
      {"settings_found", 'r', false, true},
      {".epg.dat.e2save~aaaaaaaaaaaaaaaa", 'f', false, false, true},  // another user's: not the box's
      {".epg.dat.e2save~0123456789ABCDEF", 'f', false, false},  // not the box's digits
      {".epg.dat.e2save~0123456789abcde", 'f', false, false},   // fifteen
      {".epg.dat.e2save~0123456789abcdef0", 'f', false, false}, // seventeen
      {"epg.dat.e2save~" + hex, 'f', false, false},             // no leading dot
      {"..e2save~" + hex, 'f', false, false},                   // no name
      {".epg.dat.Ab3dE9", 'f', false, false},                   // a user's own dot-files
      {".epg.dat.Backup", 'f', false, false},
      {".settings.backup", 'f', false, false},
      {".timers.xml.ABCDEF", 'f', false, false},
      {"epg.dat_old.1", 'e', false, false},  // an empty copy: not a reservation
      {"epg.dat_found.2", 'f', false, false},  // a copy with text, of the reservation's time
      {"timers.xml_backup", 'r', false, false},  // a user's own copy: no name the box keeps files under
      {"settings_old", 'z', false, false},       // empty, of a FAT disk's "no date": no reservation
      {".epg.dat.e2save~fedcba9876543210", 'l', false, false},  // a link: neither followed nor removed
      {".epg.dat.e2save~1111111111111111", 'd', false, false},
      {".epg.dat.e2save~2222222222222222", 'p', false, false},
      {".userhidden", 'f', false, false},
  };
  const bool asRoot = ::geteuid() == 0;
  auto lay = [&] {
    for (const auto& e : entries) {
      if (e.others && !asRoot) continue;
      const auto path = folder / e.name;
      fs::remove_all(path);
      switch (e.kind) {
        case 'f': kelvo::test::writeFile(folder, e.name, "half written"); break;
        case 'e': kelvo::test::writeFile(folder, e.name, ""); break;
        case 'r': kelvo::test::writeFile(folder, e.name, ""); break;
        case 'z': kelvo::test::writeFile(folder, e.name, ""); break;
        case 'l': fs::create_symlink(box("/etc/outside"), path); break;
        case 'd': fs::create_directories(path / "inside"); break;
        case 'p': ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      }
      if (e.kind == 'r' || e.kind == 'z' || e.name == "epg.dat_found.2") {
        const time_t when = e.kind == 'z' ? 315532800 : e2::kReservationTime;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
      }
      if (e.others) {
        ASSERT_EQ(::lchown(path.c_str(), 1, 1), 0);
      }
    }
  };
  auto check = [&](bool Entry::*removed) {
    for (const auto& e : entries) {
      if (e.others && !asRoot) continue;
      EXPECT_EQ(fs::exists(fs::symlink_status(folder / e.name)), !(e.*removed)) << e.name;
    }
    EXPECT_EQ(readFile(box("/etc/outside")), "not the box's");
  };
  EXPECT_TRUE(e2::isAtomicWriteTemporary(".epg.dat.e2save~" + hex, "epg.dat"));
  EXPECT_FALSE(e2::isAtomicWriteTemporary(".epg.dat.e2save~" + hex, "epg"));
  EXPECT_TRUE(e2::isAtomicWriteTemporary(".epg.dat.e2save~" + hex));
  EXPECT_TRUE(e2::isAtomicWriteTemporary(e2::atomicWriteTemporary("epg.dat"), "epg.dat"));
  EXPECT_NE(e2::atomicWriteTemporary("epg.dat"), e2::atomicWriteTemporary("epg.dat"));
  EXPECT_TRUE(e2::isKeptName("timers.xml_old.9", "timers.xml"));
  EXPECT_FALSE(e2::isKeptName("timers.xml_old.10", "timers.xml"));
  EXPECT_FALSE(e2::isKeptName("timers.xml_Old", "timers.xml"));
  EXPECT_FALSE(e2::isKeptName("timers.xml_", "timers.xml"));
  EXPECT_FALSE(e2::isKeptName("timers.xml_backup", "timers.xml"));
  EXPECT_TRUE(e2::isKeptName("homemenu.xml_damaged.2", "homemenu.xml"));

  lay();
  e2::writeFileAtomic(folder / "epg.dat", "whole");
  check(&Entry::removedByWrite);
  EXPECT_EQ(readFile(folder / "epg.dat"), "whole");

  lay();
  EXPECT_EQ(e2::removeInterruptedWrites(folder), 6u);
  check(&Entry::removedBySweep);
  EXPECT_EQ(readFile(folder / "epg.dat"), "whole");

  // Several files of one folder in one look: the leftovers of those files only.
  lay();
  EXPECT_EQ(e2::removeInterruptedWrites(folder, std::set<std::string>{"epg.dat", "settings"}), 6u);
  check(&Entry::removedBySweep);
  lay();
  EXPECT_EQ(e2::removeInterruptedWrites(folder, std::set<std::string>{"settings"}), 2u);
  EXPECT_TRUE(fs::exists(folder / (".epg.dat.e2save~" + hex)));

  // A folder the owner's link leads to is looked into, as the link's folder: a link others may
  // have placed (in /tmp) is not followed.
  lay();
  fs::create_symlink("enigma2", box("/etc/linked"));
  EXPECT_EQ(e2::removeInterruptedWrites(box("/etc/linked")), 6u);
  check(&Entry::removedBySweep);
  lay();
  fs::create_directories(box("/tmp"));
  fs::permissions(box("/tmp"), static_cast<fs::perms>(01777));
  fs::create_symlink(folder, box("/tmp/linked"));
  EXPECT_EQ(e2::removeInterruptedWrites(box("/tmp/linked")), 0u);
  EXPECT_TRUE(fs::exists(folder / (".epg.dat.e2save~" + hex)));
}

// A file that holds the same already is left alone (the settings and timers written at every
// shut-down), the file a link the owner placed leads to too; another content is written, keeping
// the file's mode. A link that is not followed is never written through: someone else's (in /tmp)
// is replaced, the owner's stays.
TEST_F(FilesTest, WriteIfChangedLeavesTheSameFileAlone) {
  const auto path = box("/etc/enigma2/settings");
  EXPECT_TRUE(e2::writeFileIfChanged(path, "a=1\n"));
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  EXPECT_FALSE(e2::writeFileIfChanged(path, "a=1\n"));
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  fs::permissions(path, static_cast<fs::perms>(0640));
  EXPECT_TRUE(e2::writeFileIfChanged(path, "a=2\n"));
  EXPECT_EQ(readFile(path), "a=2\n");
  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0640));
  EXPECT_FALSE(e2::writeFileIfChanged(path, "a=2\n", 0600));
  fs::remove(path);
  fs::permissions(box("/etc/enigma2"), static_cast<fs::perms>(0755));
  fs::create_symlink(box("/etc/enigma2/other"), path);
  kelvo::test::writeFile(root(), "etc/enigma2/other", "a=2\n");
  EXPECT_FALSE(e2::writeFileIfChanged(path, "a=2\n"));
  EXPECT_TRUE(fs::is_symlink(path));
  const auto open = box("/tmp/settings");
  fs::permissions(box("/tmp"), static_cast<fs::perms>(01777));
  fs::create_symlink(box("/etc/enigma2/other"), open);
  EXPECT_TRUE(e2::writeFileIfChanged(open, "a=3\n"));
  EXPECT_FALSE(fs::is_symlink(open));
  EXPECT_EQ(readFile(box("/etc/enigma2/other")), "a=2\n");
  // The owner's link whose end others may write: neither written through nor replaced.
  const auto anyone = box("/media/anyone");
  fs::create_directories(anyone);
  fs::permissions(anyone, static_cast<fs::perms>(0777));
  kelvo::test::writeFile(anyone, "settings", "a=4\n");
  fs::remove(path);
  fs::create_symlink("../../media/anyone/settings", path);
  EXPECT_THROW(e2::writeFileIfChanged(path, "a=5\n"), std::system_error);
  EXPECT_EQ(fs::read_symlink(path), "../../media/anyone/settings");
  EXPECT_EQ(readFile(anyone / "settings"), "a=4\n");
}

// A text is kept beside its file under the first free name, never over anything there (an earlier
// kept copy, a link: not followed) and never twice; the file stays where it is.
TEST_F(FilesTest, KeepAsideTakesAFreeNameAndReplacesNothing) {
  const auto file = writeBoxFile("/etc/data.xml", "damaged");
  const auto kept = [&](int n) { return box("/etc/data.xml_old" + (n ? "." + std::to_string(n) : std::string())); };
  writeBoxFile("/etc/outside", "outside");
  fs::create_symlink(box("/etc/outside"), kept(2));
  const struct {
    std::string text;
    int keptAs;
  } keeps[] = {{"first", 0}, {"second", 1}, {"first", 0}, {"third", 3}, {"second", 1}};
  for (const auto& k : keeps) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(e2::keepAside(file, "_old", k.text), kept(k.keptAs));
    EXPECT_EQ(readFile(kept(k.keptAs)), k.text);
  }
  EXPECT_EQ(readFile(file), "damaged");
  EXPECT_EQ(fs::read_symlink(kept(2)), box("/etc/outside"));
  EXPECT_EQ(readFile(box("/etc/outside")), "outside");
  // Every name taken: nothing is kept, and nothing is left behind.
  for (int n = 4; n < e2::kKeptNamesMax; ++n) fs::create_directory(kept(n));
  try {
    e2::keepAside(file, "_old", "fourth");
    ADD_FAILURE() << "kept";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EEXIST);
  }
  for (const auto& entry : fs::directory_iterator(box("/etc"))) {
    EXPECT_FALSE(e2::isAtomicWriteTemporary(entry.path().filename().string())) << entry.path();
  }
}

// Without a text, what stands there is kept itself: linked (a FIFO, a link that is not followed:
// itself, not what it points at), so that it stays in its place, or moved, a folder; the same one
// is not kept twice.
TEST_F(FilesTest, KeepAsideOfWhatIsNoReadableFileKeepsItself) {
  writeBoxFile("/etc/target", "target");
  ASSERT_EQ(::mkfifo(box("/etc/fifo").c_str(), 0644), 0);
  fs::permissions(box("/tmp"), static_cast<fs::perms>(01777));
  fs::create_symlink(box("/etc/target"), box("/tmp/link"));
  writeBoxFile("/etc/folder/inside", "inside");
  for (const char* name : {"/etc/fifo", "/tmp/link", "/etc/folder"}) {
    SCOPED_TRACE(name);
    const auto path = box(name);
    const auto before = fs::symlink_status(path).type();
    EXPECT_EQ(e2::keepAside(path, "_old"), path.string() + "_old");
    EXPECT_EQ(fs::symlink_status(path.string() + "_old").type(), before);
    if (before == fs::file_type::directory) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
      EXPECT_EQ(readFile(path.string() + "_old/inside"), "inside");
      continue;
    }
    EXPECT_EQ(fs::symlink_status(path).type(), before);
    EXPECT_EQ(e2::keepAside(path, "_old"), path.string() + "_old");
    EXPECT_FALSE(fs::exists(fs::symlink_status(path.string() + "_old.1")));
  }
  EXPECT_EQ(fs::read_symlink(box("/tmp/link_old")), box("/etc/target"));
  EXPECT_EQ(readFile(box("/etc/target")), "target");
}

// Where the file system makes no hard link (vfat, exFAT, many FUSE file systems: EPERM or
// EOPNOTSUPP; some network file systems: EINVAL; an old kernel: ENOSYS; another mount: EXDEV) or
// refuses one of this file (fs.protected_hardlinks: EPERM), a text, and a file that can be read,
// are kept by a copy: a new file under the first free name, created there exclusively (a name
// taken between the look and the create is passed over, a link there is never followed), written
// whole and flushed; the file stays as it was. What can neither be linked, nor read, nor moved
// is not kept, and says why.
TEST_F(FilesTest, KeepAsideCopiesWhereNoLinkCanBeMade) {
  const auto kept = [&](int n) { return box("/etc/data.xml_old" + (n ? "." + std::to_string(n) : std::string())); };
  for (int err : {EPERM, EOPNOTSUPP, EINVAL, ENOSYS, EXDEV}) {
    SCOPED_TRACE(std::strerror(err));
    fs::remove_all(box("/etc"));
    const auto file = writeBoxFile("/etc/data.xml", "damaged");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    fs::create_symlink(box("/etc/nowhere"), kept(0));
    std::map<std::pair<dev_t, ino_t>, off_t> flushed;  // what was flushed, and how long it was then
    kelvo::test::FileSystemCallsReplaced calls({
        .link = kelvo::test::failingWith(err),
        .renameNoReplace = kelvo::test::failingWith(err),
        .create =
            [&](int folder, const char* name, int flags, mode_t mode) {
              if (name == kept(1).filename()) writeBoxFile("/etc/data.xml_old.1", "taken meanwhile");
              return ::openat(folder, name, flags, mode);
            },
        .flush =
            [&](int fd) {
              struct stat st {};
              ::fstat(fd, &st);
              flushed[{st.st_dev, st.st_ino}] = st.st_size;
              return ::fsync(fd);
            },
    });
    const auto flushedWhole = [&](const fs::path& path) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
      const auto it = flushed.find({st.st_dev, st.st_ino});
      return it != flushed.end() && it->second == st.st_size;
    };
    EXPECT_EQ(e2::keepAside(file, "_old", "the text"), kept(2));
    EXPECT_EQ(readFile(kept(2)), "the text");
    EXPECT_EQ(fs::status(kept(2)).permissions(), static_cast<fs::perms>(0644));
    EXPECT_TRUE(flushedWhole(kept(2)));
    EXPECT_EQ(readFile(kept(1)), "taken meanwhile");
    EXPECT_EQ(fs::read_symlink(kept(0)), box("/etc/nowhere"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(box("/etc/nowhere"))));
    EXPECT_EQ(e2::keepAside(file, "_old", "the text"), kept(2));  // kept already
    // Without a text: the file copied, with its permissions.
    EXPECT_EQ(e2::keepAside(file, "_old"), kept(3));
    EXPECT_EQ(readFile(kept(3)), "damaged");
    EXPECT_EQ(fs::status(kept(3)).permissions(), static_cast<fs::perms>(0640));
    EXPECT_TRUE(flushedWhole(kept(3)));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(file), "damaged");
    // A FIFO is not read: kept only where it can be linked or moved.
    const auto fifo = box("/etc/fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    try {
      e2::keepAside(fifo, "_old");
      ADD_FAILURE() << "kept";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), err);
    }
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    EXPECT_FALSE(fs::exists(fs::symlink_status(fifo.string() + "_old")));
    for (const auto& entry : fs::directory_iterator(box("/etc"))) {
      EXPECT_FALSE(e2::isAtomicWriteTemporary(entry.path().filename().string())) << entry.path();
    }
  }
}

// A copy that cannot be written whole or flushed leaves nothing under its name; where only links
// are refused, what cannot be read (a FIFO) is moved there.
TEST_F(FilesTest, KeepAsideLeavesNoCopyCutShortAndMovesWhatCannotBeRead) {
  const auto file = writeBoxFile("/etc/data.xml", "damaged");
  int copyFd = -1;
  {
    kelvo::test::FileSystemCallsReplaced calls({
        .link = kelvo::test::failingWith(EPERM),
        .create =
            [&](int folder, const char* name, int flags, mode_t mode) { return copyFd = ::openat(folder, name, flags, mode); },
        .flush =
            [&](int fd) {
              if (fd != copyFd) return ::fsync(fd);
              errno = EIO;
              return -1;
            },
    });
    for (const std::optional<std::string_view> text : {std::optional<std::string_view>("the text"), std::optional<std::string_view>()}) {
      try {
        e2::keepAside(file, "_old", text);
        ADD_FAILURE() << "kept";
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EIO);
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(box("/etc/data.xml_old"))));
    }
  }
  kelvo::test::FileSystemCallsReplaced calls({.link = kelvo::test::failingWith(EPERM)});
  const auto fifo = box("/etc/fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(e2::keepAside(fifo, "_old"), fifo.string() + "_old");
  EXPECT_EQ(fs::symlink_status(fifo.string() + "_old").type(), fs::file_type::fifo);
  EXPECT_FALSE(fs::exists(fs::symlink_status(fifo)));
  EXPECT_EQ(readFile(file), "damaged");
}

// A folder made (when missing) with the mode given, whatever the umask: 0755 is a folder only its
// owner writes.
fs::path folderWithMode(const fs::path& folder, fs::perms mode = static_cast<fs::perms>(0755)) {
  fs::create_directories(folder);
  fs::permissions(folder, mode);
  return folder;
}

// A link the box's owner placed (a file kept on a disk: a folder only the owner writes) is
// followed as a receiver follows it: reads read the file it leads to, saves replace that file in
// its own folder, and the link stays as it is. The link names the file by its path, relatively,
// through a link to its folder, or through another link.
TEST_F(FilesTest, LinksTheOwnerPlacedAreFollowedForReadsAndSaves) {
  const auto disk = folderWithMode(box("/media/hdd"));
  const auto folder = folderWithMode(box("/etc/enigma2"));
  const struct {
    const char* name;
    std::string linkText;
  } cases[] = {
      {"epg.dat", (disk / "epg.dat").string()},
      {"timers.xml", "../../media/hdd/timers.xml"},
      {"settings", "hdd/settings"},  // etc/enigma2/hdd a link to the disk
      {"lamedb", "lamedb.first"},    // a link to a link to the file
  };
  fs::create_symlink(disk, folder / "hdd");
  fs::create_symlink(disk / "lamedb", folder / "lamedb.first");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto link = folder / c.name;
    const auto target = kelvo::test::writeFile(disk, c.name, std::string("old ") + c.name);
    fs::create_symlink(c.linkText, link);
    kelvo::test::LogCapture log;
    EXPECT_EQ(e2::readFile(link), std::string("old ") + c.name);
    EXPECT_EQ(e2::readFileStart(link, 3), "old");
    EXPECT_FALSE(e2::fileIsMissing(link));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    ASSERT_TRUE(e2::fileStatus(link));
    EXPECT_EQ(e2::fileStatus(link)->st_ino, st.st_ino);

    fs::permissions(target, static_cast<fs::perms>(0640));
    e2::writeFileAtomic(link, "new", 0600);
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(fs::read_symlink(link), c.linkText);
    EXPECT_FALSE(e2::writeFileIfChanged(link, "new", 0600));
    EXPECT_TRUE(e2::writeFileIfChanged(link, "newer", 0600));
    EXPECT_EQ(readFile(target), "newer");
    EXPECT_EQ(fs::read_symlink(link), c.linkText);
    EXPECT_TRUE(log.lines.empty()) << testing::PrintToString(log.lines);
  }
  // Written whole in the file's own folder: nothing is left beside the file or the link.
  for (const auto& in : {disk, folder}) {
    for (const auto& entry : fs::directory_iterator(in)) {
      EXPECT_FALSE(e2::isAtomicWriteTemporary(entry.path().filename().string())) << entry.path();
    }
  }
  EXPECT_TRUE(fs::is_symlink(folder / "lamedb.first"));
  EXPECT_TRUE(fs::is_symlink(folder / "hdd"));
}

// Where someone else may have placed a link, or what it leads to, it is not followed: a link in a
// folder others may write (by its group, by anyone, a sticky one as /tmp is), one that leads into
// such a folder, or one whose way passes a link in such a folder or a folder others may write.
// Reads refuse it, saying why (once a run). A save never writes through it: a link in a folder
// others may write is someone else's and replaced; the owner's link stays as it was found. A FIFO a link leads to is refused without waiting, and never
// replaced; a chain of links is followed only so far, and a link that leads nowhere reads as a
// missing file (nothing logged): a save then makes the file it names, unless its folder is
// missing too (a disk not mounted), where nothing is written and the error names that folder.
TEST_F(FilesTest, LinksOthersMayHavePlacedAreNotFollowed) {
  const auto disk = folderWithMode(box("/media/hdd"));
  const auto target = kelvo::test::writeFile(disk, "file", "on the disk");
  const auto fifo = disk / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const auto open = folderWithMode(box("/media/open"), static_cast<fs::perms>(0777));
  kelvo::test::writeFile(open, "file", "anyone's");
  folderWithMode(box("/tmp"), static_cast<fs::perms>(01777));
  const auto in = [](const fs::path& folder, const char* why) {
    return "a symbolic link in " + folder.string() + ", a folder others may write (" + why + "), not followed";
  };
  const auto into = [](const fs::path& folder, const char* why) {
    return "a symbolic link into " + folder.string() + ", a folder others may write (" + why + "), not followed";
  };
  constexpr const char* kAnyone = "anyone may write it";
  enum Save { Replaced, Throws, Creates };
  const bool asRoot = ::geteuid() == 0;
  const struct {
    const char* what;
    fs::path folder;
    fs::perms mode;
    std::string linkText;
    std::string reason;  // empty: a missing file
    Save save;
    gid_t group = static_cast<gid_t>(-1);  // the folder's group, where given (only as root)
  } cases[] = {
      {"in a folder its group writes, a group of other users", box("/etc/group"), static_cast<fs::perms>(0775), target,
       in(box("/etc/group"), "its group holds other users"), Replaced, 1},
      {"in a folder anyone writes", box("/etc/anyone"), static_cast<fs::perms>(0757), target, in(box("/etc/anyone"), kAnyone),
       Replaced},
      {"in a sticky folder", box("/etc/sticky"), static_cast<fs::perms>(01755), target,
       in(box("/etc/sticky"), "sticky, as /tmp is"), Replaced},
      {"in /tmp", box("/tmp"), static_cast<fs::perms>(01777), target, in(box("/tmp"), kAnyone), Replaced},
      {"into a folder anyone writes", box("/etc/enigma2"), static_cast<fs::perms>(0755), open / "file", into(open, kAnyone),
       Throws},
      {"through a link in /tmp", box("/etc/enigma2"), static_cast<fs::perms>(0755), box("/tmp/relay"),
       into(box("/tmp"), kAnyone), Throws},
      {"through a folder's link in /tmp", box("/etc/enigma2"), static_cast<fs::perms>(0755), box("/tmp/disk/file"),
       "a symbolic link on the way, in " + box("/tmp").string() + ", a folder others may write (" + kAnyone +
           "), not followed",
       Throws},
      {"to a FIFO", box("/etc/enigma2"), static_cast<fs::perms>(0755), fifo, "a FIFO, not a regular file", Throws},
      {"to a folder", box("/etc/enigma2"), static_cast<fs::perms>(0755), disk, "a folder, not a file", Throws},
      {"in a loop", box("/etc/enigma2"), static_cast<fs::perms>(0755), "loop", std::strerror(ELOOP), Throws},
      {"to nothing", box("/etc/enigma2"), static_cast<fs::perms>(0755), disk / "none", "", Creates},
      {"to a disk not mounted", box("/etc/enigma2"), static_cast<fs::perms>(0755), box("/media/usb/file"), "", Throws},
  };
  fs::create_symlink(target, box("/tmp/relay"));
  fs::create_symlink(disk, box("/tmp/disk"));
  fs::create_symlink("loop", box("/etc/enigma2/loop"));
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.group != static_cast<gid_t>(-1) && !asRoot) continue;
    folderWithMode(c.folder, c.mode);
    if (c.group != static_cast<gid_t>(-1)) {
      ASSERT_EQ(::chown(c.folder.c_str(), 0, c.group), 0);
    }
    const auto link = c.folder / ("link" + std::to_string(++n));
    fs::create_symlink(c.linkText, link);
    kelvo::test::LogCapture log;
    std::string why;
    EXPECT_EQ(e2::readFile(link, why), std::nullopt);
    EXPECT_EQ(e2::readFileStart(link, 10), std::nullopt);
    if (c.reason.empty()) {
      EXPECT_EQ(why, std::strerror(ENOENT));
      EXPECT_TRUE(e2::fileIsMissing(link));
      EXPECT_TRUE(log.lines.empty()) << testing::PrintToString(log.lines);
    } else {
      EXPECT_EQ(why, c.reason);
      EXPECT_FALSE(e2::fileIsMissing(link));
      EXPECT_EQ(e2::notRegularReason(link), c.reason);
      EXPECT_EQ(log.lines, std::vector<std::string>{"cannot read " + e2::log::quotePath(link) + ": " + c.reason});
    }
    switch (c.save) {
      case Replaced:
        e2::writeFileAtomic(link, "saved");
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(readFile(link), "saved");
        break;
      case Throws:
        EXPECT_THROW(e2::writeFileAtomic(link, "saved"), std::system_error);
        EXPECT_EQ(fs::read_symlink(link), c.linkText);
        break;
      case Creates:
        e2::writeFileAtomic(link, "saved");
        EXPECT_EQ(fs::read_symlink(link), c.linkText);
        EXPECT_EQ(readFile(disk / "none"), "saved");
        break;
    }
  }
  // The error of a save to a disk not mounted names the folder that is not there.
  try {
    e2::writeFileAtomic(box("/etc/enigma2/link" + std::to_string(n)), "saved");
    ADD_FAILURE() << "written";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("the folder " + box("/media/usb").string() + " is not there"), std::string::npos)
        << e.what();
  }
  // Nothing a refused link leads to was written.
  EXPECT_EQ(readFile(target), "on the disk");
  EXPECT_EQ(readFile(open / "file"), "anyone's");
  EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
  EXPECT_FALSE(fs::exists(box("/media/usb")));
}

// Each folder on a link's way is opened by itself and checked as opened: a link met there is one
// of the chain (in a folder only the owner writes, counted toward the eight), and past a folder
// others may write the rest of the way is theirs, but for the owner's own folder in a sticky one
// (as /tmp is: nobody else renames it). Nothing a refused way leads to is read or written.
TEST_F(FilesTest, ALinksWayIsCheckedFolderByFolder) {
  const auto etc = folderWithMode(box("/etc/enigma2"));
  const auto hdd = folderWithMode(box("/media/hdd"));
  const auto pub = folderWithMode(box("/media/pub"), static_cast<fs::perms>(01777));
  const auto secret = folderWithMode(box("/media/secret"));
  kelvo::test::writeFile(secret, "epg.dat", "secret");
  fs::create_symlink("../pub/shared", hdd / "data");  // the owner's
  fs::create_symlink("../secret", pub / "shared");    // planted by someone else
  const auto open = folderWithMode(box("/media/open"), static_cast<fs::perms>(0777));
  kelvo::test::writeFile(folderWithMode(open / "sub"), "epg.dat", "in the open");
  const auto sticky = folderWithMode(box("/media/sticky"), static_cast<fs::perms>(01777));
  const auto mine = folderWithMode(sticky / "mine");
  kelvo::test::writeFile(mine, "epg.dat", "mine");
  const auto theirs = folderWithMode(sticky / "theirs");
  kelvo::test::writeFile(theirs, "epg.dat", "theirs");
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    ASSERT_EQ(::chown(theirs.c_str(), 1, 1), 0);
  }
  // Folder links, one naming the next: d0 -> d1 -> ... -> d7 -> the disk.
  for (int n = 0; n < 7; ++n) fs::create_symlink("d" + std::to_string(n + 1), etc / ("d" + std::to_string(n)));
  fs::create_symlink("../../media/hdd", etc / "d7");
  kelvo::test::writeFile(hdd, "file", "at the end");
  const auto passesThrough = [](const fs::path& folder) {
    return "the way passes through " + folder.string() + ", a folder others may write (anyone may write it)";
  };
  const struct {
    const char* what;
    std::string linkText;
    std::string read;  // what reads read, or why they refuse
    bool followed;
    bool onlyAsRoot = false;
  } cases[] = {
      {"through a link planted in a sticky folder", "../../media/hdd/data/epg.dat",
       "a symbolic link on the way, in " + pub.string() + ", a folder others may write (anyone may write it), not followed",
       false},
      {"through a folder anyone writes", "../../media/open/sub/epg.dat", passesThrough(open), false},
      {"into the owner's folder in a sticky one", "../../media/sticky/mine/epg.dat", "mine", true},
      {"the same by its real path", (mine / "epg.dat").string(), "saved", true},
      {"into another user's folder in a sticky one", "../../media/sticky/theirs/epg.dat", passesThrough(sticky), false, true},
      {"eight links with those on the way", "d1/file", "at the end", true},
      {"nine", "d0/file", std::strerror(ELOOP), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    if (c.onlyAsRoot && !asRoot) continue;
    SCOPED_TRACE(c.what);
    const auto link = etc / ("link" + std::to_string(++n));
    fs::create_symlink(c.linkText, link);
    std::string why;
    const auto read = e2::readFile(link, why);
    EXPECT_EQ(read ? *read : why, c.read);
    if (c.followed) {
      e2::writeFileAtomic(link, "saved");
      EXPECT_EQ(e2::readFile(link), "saved");
    } else {
      EXPECT_THROW(e2::writeFileAtomic(link, "saved"), std::system_error);
    }
    EXPECT_EQ(fs::read_symlink(link), c.linkText);
  }
  EXPECT_EQ(readFile(secret / "epg.dat"), "secret");
  EXPECT_EQ(readFile(open / "sub/epg.dat"), "in the open");
  EXPECT_EQ(readFile(theirs / "epg.dat"), "theirs");
}

// A save replaces only a regular file. Where a link of the owner's leads to the null device the
// owner keeps no such file: nothing is written, said once. Any other device, a FIFO or a socket
// at the place stays as it is, and the save fails saying why.
TEST_F(FilesTest, ASaveReplacesOnlyARegularFile) {
  const auto etc = folderWithMode(box("/etc/enigma2"));
  fs::create_symlink("/dev/null", etc / "epg.dat");
  {
    kelvo::test::LogCapture log;
    EXPECT_FALSE(e2::writeFileAtomic(etc / "epg.dat", "cache"));
    e2::FileSeen seen;
    EXPECT_FALSE(e2::writeFileAtomic(etc / "epg.dat", "cache", 0644, &seen));
    ASSERT_EQ(log.lines.size(), 1u) << testing::PrintToString(log.lines);
    EXPECT_NE(log.lines[0].find("leads to the null device"), std::string::npos) << log.lines[0];
  }
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
  EXPECT_EQ(fs::read_symlink(etc / "epg.dat"), "/dev/null");

  fs::create_symlink("/dev/zero", etc / "zero");
  ASSERT_EQ(::mkfifo((etc / "fifo").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (etc / "socket").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const struct {
    const char* name;
    fs::file_type type;
    const char* why;
  } cases[] = {
      {"zero", fs::file_type::character, "a device, not a regular file"},
      {"fifo", fs::file_type::fifo, "a FIFO, not a regular file"},
      {"socket", fs::file_type::socket, "a socket, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      e2::writeFileAtomic(etc / c.name, "data");
      ADD_FAILURE() << "written";
    } catch (const std::system_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
    EXPECT_EQ(fs::status(etc / c.name).type(), c.type);
  }
  ::close(sock);
  EXPECT_EQ(fs::status("/dev/zero").type(), fs::file_type::character);
}

// A save keeps the mode and owner of the file it replaces, in place and through a link; a new
// file gets the mode asked for. A file system that keeps no modes (fchmod refused: EPERM, ENOSYS,
// EOPNOTSUPP), or an owner the box may not give, does not stop a save, a copy kept aside either;
// another failure does, and leaves the file as it was.
TEST_F(FilesTest, ASaveKeepsTheModeAndOwner) {
  const auto etc = folderWithMode(box("/etc/enigma2"));
  const auto hdd = folderWithMode(box("/media/hdd"));
  const auto settings = kelvo::test::writeFile(etc, "settings", "a=1\n");
  fs::permissions(settings, static_cast<fs::perms>(0600));
  const auto timers = kelvo::test::writeFile(hdd, "timers.xml", "<timers/>");
  fs::permissions(timers, static_cast<fs::perms>(0640));
  fs::create_symlink("../../media/hdd/timers.xml", etc / "timers.xml");
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    ASSERT_EQ(::chown(timers.c_str(), 1, 2), 0);
  }
  e2::writeFileAtomic(settings, "a=2\n");
  e2::writeFileIfChanged(etc / "timers.xml", "<timers></timers>");
  EXPECT_EQ(fs::status(settings).permissions(), static_cast<fs::perms>(0600));
  EXPECT_EQ(fs::status(timers).permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(readFile(timers), "<timers></timers>");
  if (asRoot) {
    struct stat st {};
    ASSERT_EQ(::stat(timers.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1u);
    EXPECT_EQ(st.st_gid, 2u);
  }
  e2::writeFileAtomic(etc / "new", "new", 0640);
  EXPECT_EQ(fs::status(etc / "new").permissions(), static_cast<fs::perms>(0640));

  for (const int err : {EPERM, ENOSYS, EOPNOTSUPP}) {
    SCOPED_TRACE(err);
    kelvo::test::FileSystemCallsReplaced refused(e2::FileSystemCalls{.setMode = modeRefused(err)});
    e2::writeFileAtomic(settings, "refused " + std::to_string(err));
    EXPECT_EQ(readFile(settings), "refused " + std::to_string(err));
    const auto kept = e2::keepAside(settings, "_old", "kept");
    EXPECT_EQ(readFile(kept), "kept");
    fs::remove(kept);
  }
  {
    // The debug line that says so once is no repeat the run's report (a warning) counts.
    kelvo::test::LogCapture log;
    e2::log::reportRepeats();
    EXPECT_TRUE(log.lines.empty()) << testing::PrintToString(log.lines);
  }
  kelvo::test::FileSystemCallsReplaced failing(e2::FileSystemCalls{.setMode = modeRefused(EIO)});
  EXPECT_THROW(e2::writeFileAtomic(settings, "not written"), std::system_error);
  EXPECT_EQ(readFile(settings), "refused " + std::to_string(EOPNOTSUPP));
  for (const auto& entry : fs::directory_iterator(etc)) {
    EXPECT_FALSE(e2::isAtomicWriteTemporary(entry.path().filename().string())) << entry.path();
  }
}

// What a save replaces is the file the box read (or nothing, where it read none). A file there
// that is not that one (one that appeared since, one that changed, another in its place) is kept
// aside under "<file>_found" first, said in the log and to the user; when it cannot be kept,
// nothing is written. A file removed since, or one that holds what the box writes already, loses
// nothing.
TEST_F(FilesTest, ASaveKeepsAFileTheBoxDidNotRead) {
  const auto etc = folderWithMode(box("/etc/enigma2"));
  const auto hdd = folderWithMode(box("/media/hdd"));
  std::vector<std::pair<std::string, std::string>> told;
  const auto previous = e2::setUserNotice(
      [&](std::string_view id, std::string_view text, e2::NoticeKind) { told.emplace_back(std::string(id), std::string(text)); });
  const auto file = etc / "settings";
  const auto kept = [&](const char* name) { return readFile(etc / name); };

  // Nothing there when it was read; a file appeared since.
  std::string why;
  e2::FileSeen seen;
  EXPECT_EQ(e2::readFile(file, why, seen), std::nullopt);
  EXPECT_EQ(seen.kind, e2::FileSeen::Kind::Nothing);
  kelvo::test::writeFile(etc, "settings", "the user's\n");
  {
    kelvo::test::LogCapture log;
    EXPECT_TRUE(e2::writeFileAtomic(file, "the box's\n", 0644, &seen));
    EXPECT_EQ(log.lines.size(), 1u) << testing::PrintToString(log.lines);
  }
  EXPECT_EQ(readFile(file), "the box's\n");
  EXPECT_EQ(kept("settings_found"), "the user's\n");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].second.find("settings_found"), std::string::npos) << told[0].second;
  // The file written is the one seen now: the next save keeps nothing.
  EXPECT_EQ(seen.kind, e2::FileSeen::Kind::File);
  e2::writeFileAtomic(file, "again\n", 0644, &seen);
  EXPECT_FALSE(fs::exists(etc / "settings_found.1"));

  // Changed in place since; then another file in its place.
  appendTo(file, "an edit\n");
  e2::writeFileAtomic(file, "the box's\n", 0644, &seen);
  EXPECT_EQ(kept("settings_found.1"), "again\nan edit\n");
  kelvo::test::writeFile(etc, "other", "another file\n");
  fs::rename(etc / "other", file);
  e2::writeFileAtomic(file, "the box's\n", 0644, &seen);
  EXPECT_EQ(kept("settings_found.2"), "another file\n");
  // One that holds what the box writes: nothing written, nothing kept, and it is the one seen.
  kelvo::test::writeFile(etc, "other", "the same\n");
  fs::rename(etc / "other", file);
  EXPECT_FALSE(e2::writeFileIfChanged(file, "the same\n", 0644, &seen));
  const auto now = e2::fileStatus(file);
  ASSERT_TRUE(now);
  EXPECT_TRUE(seen.matches(&*now));
  // Removed since: written, nothing to keep.
  fs::remove(file);
  e2::writeFileAtomic(file, "the box's\n", 0644, &seen);
  EXPECT_FALSE(fs::exists(etc / "settings_found.3"));
  EXPECT_EQ(told.size(), 3u);

  // Through a link: beside the file it leads to.
  kelvo::test::writeFile(hdd, "timers.xml", "<timers/>");
  fs::create_symlink("../../media/hdd/timers.xml", etc / "timers.xml");
  e2::FileSeen timers;
  ASSERT_TRUE(e2::readFile(etc / "timers.xml", why, timers));
  kelvo::test::writeFile(hdd, "timers.xml", "<timers><timer/></timers>");
  e2::writeFileAtomic(etc / "timers.xml", "<timers></timers>", 0644, &timers);
  EXPECT_EQ(readFile(hdd / "timers.xml_found"), "<timers><timer/></timers>");
  EXPECT_EQ(readFile(hdd / "timers.xml"), "<timers></timers>");
  EXPECT_TRUE(fs::is_symlink(etc / "timers.xml"));

  // Every kept name taken: nothing written.
  for (int n = 3; n < e2::kKeptNamesMax; ++n) kelvo::test::writeFile(etc, "settings_found." + std::to_string(n), "taken");
  appendTo(file, "one more edit\n");
  EXPECT_THROW(e2::writeFileAtomic(file, "lost?\n", 0644, &seen), std::system_error);
  EXPECT_EQ(readFile(file), "the box's\none more edit\n");
  e2::setUserNotice(previous);
}

// A link of eight links is followed, one of nine is not.
TEST_F(FilesTest, AChainOfLinksIsFollowedSoFar) {
  const auto folder = folderWithMode(box("/etc/enigma2"));
  kelvo::test::writeFile(folder, "0", "the file");
  for (int n = 1; n <= 9; ++n) fs::create_symlink(std::to_string(n - 1), folder / std::to_string(n));
  EXPECT_EQ(e2::readFile(folder / "8"), "the file");
  std::string why;
  EXPECT_EQ(e2::readFile(folder / "9", why), std::nullopt);
  EXPECT_EQ(why, std::strerror(ELOOP));
}

// Through a link the owner placed, what is kept aside is the file it leads to, beside that file;
// the link stays.
TEST_F(FilesTest, KeepAsideThroughALinkKeepsTheFileBesideIt) {
  const auto disk = folderWithMode(box("/media/hdd"));
  const auto folder = folderWithMode(box("/etc/enigma2"));
  const auto target = kelvo::test::writeFile(disk, "data.xml", "damaged");
  fs::create_symlink("../../media/hdd/data.xml", folder / "data.xml");
  EXPECT_EQ(e2::keepAside(folder / "data.xml", "_old", "damaged"), disk / "data.xml_old");
  EXPECT_EQ(readFile(disk / "data.xml_old"), "damaged");
  EXPECT_EQ(e2::keepAside(folder / "data.xml", "_found"), disk / "data.xml_found");
  EXPECT_TRUE(fs::equivalent(disk / "data.xml_found", target));
  EXPECT_EQ(fs::read_symlink(folder / "data.xml"), "../../media/hdd/data.xml");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A kept copy is written under a temporary name (writeFileAtomic's) and flushed before it takes
// its kept name: a kill while it is written (here at its flush, in a process of its own) leaves no
// kept name holding any of it, only the temporary file, which the next look for the leftovers of
// killed writes removes. Whether the copy then takes its name by an exclusive rename, or, where
// the file system makes none, by a rename over an empty file made there exclusively, the kept
// name holds the whole text from the moment it is there.
TEST_F(FilesTest, NoKeptNameEverHoldsACopyCutShort) {
  const auto folder = folderWithMode(box("/etc/enigma2"));
  std::string damaged = "<timers>";
  while (damaged.size() < (std::size_t{1} << 20)) damaged += "<timer begin=\"1\" end=\"2\" name=\"cut\"/>";
  const auto file = kelvo::test::writeFile(folder, "timers.xml", damaged);
  const auto kept = [&](int n) { return folder / ("timers.xml_old" + (n ? "." + std::to_string(n) : std::string())); };
  kelvo::test::writeFile(folder, "timers.xml_old", "an earlier kept copy");
  // Whether each kept name holds that earlier copy or the text whole.
  const auto keptNamesSound = [&] {
    for (int n = 0; n < e2::kKeptNamesMax; ++n) {
      if (!fs::exists(fs::symlink_status(kept(n)))) continue;
      const std::string there = readFile(kept(n));
      if (there != damaged && !(n == 0 && there == "an earlier kept copy")) return false;
    }
    return true;
  };
  // Whether an open file is under a kept name.
  const auto named = [&](int fd) {
    struct stat open {};
    ::fstat(fd, &open);
    for (int n = 0; n < e2::kKeptNamesMax; ++n) {
      struct stat st {};
      if (::lstat(kept(n).c_str(), &st) == 0 && st.st_dev == open.st_dev && st.st_ino == open.st_ino) return true;
    }
    return false;
  };
  const auto temporaries = [&] {
    int found = 0;
    for (const auto& entry : fs::directory_iterator(folder)) found += e2::isAtomicWriteTemporary(entry.path().filename().string(), "timers.xml");
    return found;
  };
  for (const bool exclusiveRename : {true, false}) {
    for (const bool withText : {true, false}) {
      SCOPED_TRACE(std::string(exclusiveRename ? "renamed exclusively" : "renamed over an empty file") +
                   (withText ? ", the text" : ", the file"));
      fs::remove(kept(1));
      e2::FileSystemCalls calls{.link = kelvo::test::failingWith(EPERM)};
      if (!exclusiveRename) calls.renameNoReplace = kelvo::test::failingWith(EINVAL);
      // Killed at the flush.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        calls.flush = [](int) -> int { ::_exit(9); };
        e2::setFileSystemCalls(calls);
        try {
          withText ? e2::keepAside(file, "_old", damaged) : e2::keepAside(file, "_old");
        } catch (...) {
        }
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
      EXPECT_FALSE(fs::exists(fs::symlink_status(kept(1))));
      EXPECT_EQ(readFile(kept(0)), "an earlier kept copy");
      EXPECT_EQ(temporaries(), 1);
      EXPECT_EQ(e2::removeInterruptedWrites(folder), 1u);
      EXPECT_EQ(temporaries(), 0);
      // Not killed: no kept name holds a part of it at any step, nor the copy before it is flushed.
      bool sound = true;
      calls.flush = [&](int fd) {
        sound = sound && keptNamesSound() && !named(fd);
        return ::fsync(fd);
      };
      calls.create = [&](int at, const char* name, int flags, mode_t mode) {
        sound = sound && keptNamesSound();
        return ::openat(at, name, flags, mode);
      };
      {
        kelvo::test::FileSystemCallsReplaced replaced(calls);
        EXPECT_EQ(withText ? e2::keepAside(file, "_old", damaged) : e2::keepAside(file, "_old"), kept(1));
      }
      EXPECT_TRUE(sound);
      EXPECT_EQ(readFile(kept(1)), damaged);
      EXPECT_EQ(temporaries(), 0);
    }
  }
  // Killed between the empty file that takes the kept name and the rename of the copy over it (a
  // file system that makes neither a hard link nor an exclusive rename: exFAT): that reservation,
  // known by its time, is removed by the next look for leftovers with the temporary file, so no
  // kept name is left empty, and the next copy takes the name. FUSE's exFAT and vfat take an access
  // time left as it is (UTIME_OMIT) for "now" for both times, and vfat keeps local time (here five
  // hours off, as under TZ=America/New_York): the reservation is known all the same.
  const std::function<int(int, const struct timespec*)> asTheKernel = nullptr;
  const std::function<int(int, const struct timespec*)> asFuseFat = [](int fd, const struct timespec* times) {
    if (times[0].tv_nsec == UTIME_OMIT) {
      const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
      return ::futimens(fd, now);
    }
    const struct timespec local[2] = {{times[0].tv_sec + 18000, 0}, {times[1].tv_sec + 18000, 0}};
    return ::futimens(fd, local);
  };
  for (const auto& setTimes : {asTheKernel, asFuseFat}) {
    SCOPED_TRACE(setTimes ? "FUSE's FAT" : "the kernel's");
    fs::remove(kept(1));
    fs::remove(kept(2));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      e2::setFileSystemCalls({.link = kelvo::test::failingWith(EPERM),
                             .renameNoReplace = kelvo::test::failingWith(EINVAL),
                             .renameOver = [](int, const char*, const char*) -> int { ::_exit(9); },
                             .setTimes = setTimes});
      try {
        e2::keepAside(file, "_old", damaged);
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
    ASSERT_TRUE(fs::exists(kept(1)));
    EXPECT_EQ(fs::file_size(kept(1)), 0u);
    EXPECT_EQ(e2::removeInterruptedWrites(folder), 2u);
    EXPECT_FALSE(fs::exists(kept(1)));
    EXPECT_EQ(temporaries(), 0);
    EXPECT_EQ(e2::keepAside(file, "_old", damaged), kept(1));
    EXPECT_EQ(readFile(kept(1)), damaged);
    EXPECT_EQ(readFile(file), damaged);
  }
}

// A log follows a link the owner placed (a log kept on a disk, to spare the flash), as reads and
// saves do, and never one that someone else may have placed.
TEST_F(FilesTest, AppendFollowsOnlyTheOwnersLink) {
  const auto tmp = folderWithMode(box("/tmp"), static_cast<fs::perms>(01777));
  const auto log = tmp / "a.log";
  EXPECT_TRUE(e2::appendToFile(log, "a\n"));
  EXPECT_TRUE(e2::appendToFile(log, "b\n"));
  EXPECT_EQ(readFile(log), "a\nb\n");
  const auto target = box("/etc/victim");
  writeBoxFile("/etc/victim", "keep");
  fs::create_symlink(target, tmp / "link.log");
  EXPECT_FALSE(e2::appendToFile(tmp / "link.log", "evil"));
  EXPECT_EQ(readFile(target), "keep");

  const auto logs = folderWithMode(box("/home/root/logs"));
  const auto hdd = folderWithMode(box("/media/hdd"));
  fs::create_symlink(hdd / "series.log", logs / "series.log");
  EXPECT_TRUE(e2::appendToFile(logs / "series.log", "one\n"));
  {
    e2::AppendFile held(logs / "series.log");
    EXPECT_TRUE(held.append("two\n"));
  }
  EXPECT_EQ(readFile(hdd / "series.log"), "one\ntwo\n");
  EXPECT_TRUE(fs::is_symlink(logs / "series.log"));
  // The disk not mounted: nothing is written, and no folder is made where the link leads.
  fs::remove_all(hdd);
  EXPECT_FALSE(e2::appendToFile(logs / "series.log", "three\n"));
  EXPECT_FALSE(fs::exists(hdd));
}

// Only a regular file is read, and reading never waits: anything else where a file is expected
// is refused at once, with one line (once a run) naming the file and the reason.
TEST_F(FilesTest, ReadTakesOnlyARegularFileAndNeverWaits) {
  const auto real = writeBoxFile("/etc/real", "secret");
  const auto fifo = box("/etc/fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const auto link = box("/tmp/link");
  fs::permissions(box("/tmp"), static_cast<fs::perms>(01777));
  fs::create_symlink(real, link);
  const auto folder = box("/etc/folder");
  fs::create_directories(folder);
  const auto socketPath = box("/tmp/s");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.native().size(), sizeof address.sun_path);
  socketPath.native().copy(address.sun_path, socketPath.native().size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const auto big = writeBoxFile("/etc/big", std::string(1025, 'x'));

  struct Case {
    fs::path path;
    std::size_t max;
    std::string reason;
  };
  const std::vector<Case> cases{
      {fifo, e2::kReadFileMax, "a FIFO, not a regular file"},
      {link, e2::kReadFileMax,
       "a symbolic link in " + box("/tmp").string() + ", a folder others may write (anyone may write it), not followed"},
      {folder, e2::kReadFileMax, "a folder, not a file"},
      {socketPath, e2::kReadFileMax, "a socket, not a regular file"},
      {big, 1024, "larger than 1024 bytes"},
  };
  for (const auto& c : cases) {
    kelvo::test::LogCapture log;
    std::string why;
    EXPECT_EQ(e2::readFile(c.path, why, c.max), std::nullopt) << c.reason;
    EXPECT_EQ(why, c.reason);
    EXPECT_EQ(log.lines, std::vector<std::string>{"cannot read " + e2::log::quotePath(c.path) + ": " + c.reason});
    EXPECT_EQ(e2::readFile(c.path, c.max), std::nullopt);
    // A file read in parts is opened the same way: nothing of it is handed on.
    std::string partWhy;
    EXPECT_FALSE(e2::readFileInParts(c.path, partWhy, c.max, [](std::string_view) -> bool { throw std::logic_error("read"); }));
    EXPECT_EQ(partWhy, c.reason);
    EXPECT_EQ(log.lines.size(), 1u) << "told once a run: " << c.reason;
  }
  ::close(sock);
  {
    kelvo::test::LogCapture log;
    EXPECT_EQ(e2::readFile(box("/etc/missing")), std::nullopt);
    EXPECT_TRUE(log.lines.empty());  // a missing file is for the caller to judge
  }
  EXPECT_EQ(e2::readFile(big, 1025), std::string(1025, 'x'));
  EXPECT_EQ(e2::readFile(real), "secret");
  // In parts, as many as it takes; the reader may stop when it has what it needs.
  std::vector<std::string> parts;
  std::string why;
  const auto take = [&](std::string_view part) {
    parts.emplace_back(part);
    return parts.size() < 3;
  };
  EXPECT_TRUE(e2::readFileInParts(big, why, 1025, take, 400));
  EXPECT_EQ(parts, (std::vector<std::string>{std::string(400, 'x'), std::string(400, 'x'), std::string(225, 'x')}));
  parts.clear();
  EXPECT_TRUE(e2::readFileInParts(big, why, 1025, take, 100));
  EXPECT_EQ(parts.size(), 3u);
  // The first part of a file: cut at the bound instead of refused, under the same rules.
  EXPECT_EQ(e2::readFileStart(big, 1000), std::string(1000, 'x'));
  EXPECT_EQ(e2::readFileStart(real, 1000), "secret");
  for (const auto& refused : {fifo, link, folder}) EXPECT_EQ(e2::readFileStart(refused, 1000), std::nullopt);
  // Log files get the same care: without a reader a FIFO would hold the writer up for good.
  EXPECT_FALSE(e2::appendToFile(fifo, "line\n"));
  EXPECT_FALSE(e2::appendToFile(folder, "line\n"));
}

TEST_F(FilesTest, DailyLogStartsANewFileAfterFourDays) {
  const auto path = box("/home/root/logs/jobs.log");
  clock().setWall(1767268800);  // 2026-01-01 12:00:00 UTC, 13:00 in Madrid
  e2::DailyLog log(path);
  log.startRun();
  log.write("first run");
  EXPECT_EQ(readFile(path), "1767268800.0\n01/01/26 13:00:00 first run\n");

  clock().setWall(1767268800 + 345600);  // exactly four days: same file
  log.startRun();
  log.write("second");
  EXPECT_EQ(readFile(path), "1767268800.0\n01/01/26 13:00:00 first run\n05/01/26 13:00:00 second\n");

  clock().setWall(1767268800 + 345601);
  log.startRun();
  EXPECT_EQ(readFile(path), "1767614401.0\n");

  writeBoxFile("/home/root/logs/jobs.log", "not a time\nold line\n");
  log.startRun();
  EXPECT_EQ(readFile(path), "1767614401.0\n");
}

TEST_F(FilesTest, SpawnedProcessWritesToItsOutputFile) {
  const auto out = box("/tmp/out.txt");
  EXPECT_EQ(e2::runProcess({"echo", "a; rm -rf /", "$HOME"}, {out}), 0);
  EXPECT_EQ(readFile(out), "a; rm -rf / $HOME\n");
  EXPECT_EQ(e2::runProcess({"false"}), 1);
  EXPECT_THROW(e2::spawnProcess({"no-such-program-here"}), std::system_error);
  pid_t pid = e2::spawnProcess({"true"});
  int status = -1;
  while (!e2::processFinished(pid, status)) {
  }
  EXPECT_EQ(status, 0);
}

}  // namespace

// The file the box read is known by its bytes: a copy of it under a new inode (vfat and exFAT
// number a file afresh each time it is read from the disk; `cp -p` and `mv` do it anywhere) is
// still that file, and an edit in place that keeps the size and puts the time back is not.
TEST_F(FilesTest, TheFileReadIsKnownByItsBytes) {
  const auto etc = folderWithMode(box("/etc/enigma2"));
  const auto file = etc / "settings";
  int told = 0;
  const auto previous = e2::setUserNotice([&](std::string_view, std::string_view, e2::NoticeKind) { ++told; });
  const auto renumber = [&] {
    fs::copy_file(file, etc / "copy");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (etc / "copy").c_str(), times, 0), 0);
    fs::rename(etc / "copy", file);
  };
  // On a file system whose looks tell (here) and on one whose do not (exFAT).
  for (const long fileSystem : {-2L, 0x2011BAB0L}) {
    SCOPED_TRACE(fileSystem);
    e2::FileSystemCalls calls;
    if (fileSystem != -2) calls.fileSystem = [fileSystem](int) { return fileSystem; };
    kelvo::test::FileSystemCallsReplaced replaced(calls);
    for (const auto& entry : fs::directory_iterator(etc)) fs::remove(entry.path());
    told = 0;
    kelvo::test::writeFile(etc, "settings", "config.a=1\n");
    std::string why;
    e2::FileSeen seen;
    ASSERT_TRUE(e2::readFile(file, why, seen));
    EXPECT_TRUE(seen.hasDigest);
    // The same bytes under a new inode: the file read, and nothing is kept aside.
    renumber();
    EXPECT_TRUE(e2::fileStillAsSeen(file, seen));
    EXPECT_TRUE(e2::writeFileAtomic(file, "config.a=2\n", 0644, &seen));
    EXPECT_FALSE(fs::exists(etc / "settings_found"));
    renumber();
    EXPECT_TRUE(e2::writeFileIfChanged(file, "config.a=3\n", 0644, &seen));
    EXPECT_FALSE(fs::exists(etc / "settings_found"));
    EXPECT_EQ(told, 0);
    // An edit of the same size, its time put back: not the file read.
    editInPlace(file, "config.b=3\n");
    EXPECT_FALSE(e2::fileStillAsSeen(file, seen));
    EXPECT_TRUE(e2::writeFileAtomic(file, "config.a=4\n", 0644, &seen));
    EXPECT_EQ(readFile(etc / "settings_found"), "config.b=3\n");
    EXPECT_EQ(readFile(file), "config.a=4\n");
    EXPECT_EQ(told, 1);
  }
  e2::setUserNotice(previous);
}

// A file changed or put in place of the one the box read while the box writes its own (between its
// look and its rename) is not lost: what the exchange of the two names displaced is kept aside
// when it is not the file read, and where it cannot be, the exchange is undone. A file system that
// makes no exchange gets a last look just before the rename.
TEST_F(FilesTest, AChangeWhileTheBoxWritesIsKept) {
  const auto etc = folderWithMode(box("/etc/enigma2"));
  const auto file = etc / "settings";
  const auto otherWriter = [&](const std::string& text) {
    kelvo::test::writeFile(etc, "other", text);
    fs::rename(etc / "other", file);
  };
  const auto read = [&] {
    e2::FileSeen seen;
    std::string why;
    e2::readFile(file, why, seen);
    return seen;
  };
  kelvo::test::writeFile(etc, "settings", "config.a=1\n");

  // Replaced just before the exchange.
  auto seen = read();
  {
    kelvo::test::FileSystemCallsReplaced replaced({.exchange = [&](int folder, const char* from, const char* to) {
      otherWriter("config.other=1\n");
      return ::renameat2(folder, from, folder, to, RENAME_EXCHANGE);
    }});
    EXPECT_TRUE(e2::writeFileAtomic(file, "config.a=2\n", 0644, &seen));
  }
  EXPECT_EQ(readFile(file), "config.a=2\n");
  EXPECT_EQ(readFile(etc / "settings_found"), "config.other=1\n");
  EXPECT_EQ(seen.kind, e2::FileSeen::Kind::File);

  // No exchange on the file system: the last look sees the change, which is kept in its turn.
  {
    int exchanges = 0;
    kelvo::test::FileSystemCallsReplaced replaced({.exchange = [&](int, const char*, const char*) {
      if (exchanges++ == 0) otherWriter("config.other=2\n");
      errno = EINVAL;
      return -1;
    }});
    EXPECT_TRUE(e2::writeFileAtomic(file, "config.a=3\n", 0644, &seen));
  }
  EXPECT_EQ(readFile(file), "config.a=3\n");
  EXPECT_EQ(readFile(etc / "settings_found.1"), "config.other=2\n");

  // Nothing there when read, a file put there while the box writes.
  fs::remove(file);
  seen = read();
  EXPECT_EQ(seen.kind, e2::FileSeen::Kind::Nothing);
  {
    kelvo::test::FileSystemCallsReplaced replaced({.renameNoReplace = [&](int folder, const char* from, const char* to) {
      if (!fs::exists(file)) otherWriter("config.other=3\n");
      return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
    }});
    EXPECT_TRUE(e2::writeFileAtomic(file, "config.a=4\n", 0644, &seen));
  }
  EXPECT_EQ(readFile(file), "config.a=4\n");
  EXPECT_EQ(readFile(etc / "settings_found.2"), "config.other=3\n");

  // Every kept name taken: the exchange is undone, and the other program's file stays.
  for (int n = 3; n < e2::kKeptNamesMax; ++n) kelvo::test::writeFile(etc, "settings_found." + std::to_string(n), "taken");
  {
    kelvo::test::FileSystemCallsReplaced replaced({.exchange = [&](int folder, const char* from, const char* to) {
      otherWriter("config.other=4\n");
      return ::renameat2(folder, from, folder, to, RENAME_EXCHANGE);
    }});
    EXPECT_THROW(e2::writeFileAtomic(file, "config.a=5\n", 0644, &seen), std::system_error);
  }
  EXPECT_EQ(readFile(file), "config.other=4\n");
  int temporaries = 0;
  for (const auto& entry : fs::directory_iterator(etc)) temporaries += e2::isAtomicWriteTemporary(entry.path().filename().string());
  EXPECT_EQ(temporaries, 0);
}

// Where writes are flushed, a folder whose entries changed is flushed too: after a save's rename
// and after a kept copy takes its name.
TEST_F(FilesTest, TheFolderIsFlushedAfterItsEntriesChange) {
  const auto etc = folderWithMode(box("/etc/enigma2"));
  struct stat folder {};
  ASSERT_EQ(::stat(etc.c_str(), &folder), 0);
  int folderFlushes = 0;
  const auto wasOn = e2::flushToDisk();
  e2::setFlushToDisk(true);
  {
    kelvo::test::FileSystemCallsReplaced replaced({.flush = [&](int fd) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_ino == folder.st_ino) ++folderFlushes;
      return ::fsync(fd);
    }});
    e2::writeFileAtomic(etc / "timers.xml", "<timers/>\n");
    EXPECT_EQ(folderFlushes, 1);
    e2::keepAside(etc / "timers.xml", "_old");
    EXPECT_EQ(folderFlushes, 2);
    e2::setFlushToDisk(false);
    e2::writeFileAtomic(etc / "timers.xml", "<timers></timers>\n");
    EXPECT_EQ(folderFlushes, 2);
  }
  e2::setFlushToDisk(wasOn);
}

// The whole way to a file is checked, folder by folder: a link on the way to the box's folder
// (/etc/enigma2 -> a disk) is followed only where nobody else can have placed it or what it leads
// to. On a disk others may write, another user could put their own folder in its place: the box
// neither reads their settings nor writes its own there.
TEST_F(FilesTest, TheWholeWayToAFileIsChecked) {
  const auto hdd = folderWithMode(box("/media/hdd"));
  const auto onDisk = folderWithMode(hdd / "enigma2");
  fs::remove_all(box("/etc/enigma2"));
  fs::create_symlink("../media/hdd/enigma2", box("/etc/enigma2"));
  kelvo::test::writeFile(onDisk, "settings", "config.a=1\n");
  const auto file = box("/etc/enigma2/settings");

  // The owner's disk: followed, for reads, saves, kept copies and the sweep.
  EXPECT_EQ(readFile(file), "config.a=1\n");
  EXPECT_TRUE(e2::writeFileAtomic(file, "config.a=2\n"));
  EXPECT_EQ(readFile(onDisk / "settings"), "config.a=2\n");
  EXPECT_EQ(e2::keepAside(file, "_old"), box("/media/hdd/enigma2/settings_old"));
  kelvo::test::writeFile(onDisk, ".settings.e2save~0123456789abcdef", "cut short");
  EXPECT_EQ(e2::removeInterruptedWrites(box("/etc/enigma2")), 1u);  // in the folder the link leads to
  EXPECT_FALSE(fs::exists(onDisk / ".settings.e2save~0123456789abcdef"));
  EXPECT_TRUE(e2::appendToFile(box("/etc/enigma2/log"), "a line\n"));
  EXPECT_EQ(readFile(onDisk / "log"), "a line\n");

  // A disk others may write: the way is theirs past it.
  fs::permissions(hdd, static_cast<fs::perms>(0777));
  std::string why;
  EXPECT_EQ(e2::readFile(file, why), std::nullopt);
  EXPECT_NE(why.find("others may write"), std::string::npos) << why;
  EXPECT_THROW(e2::writeFileAtomic(file, "config.a=3\n"), std::system_error);
  EXPECT_THROW(e2::keepAside(file, "_old"), std::system_error);
  kelvo::test::writeFile(onDisk, ".settings.e2save~0123456789abcdef", "cut short");
  EXPECT_EQ(e2::removeInterruptedWrites(onDisk), 0u);
  EXPECT_EQ(e2::removeInterruptedWrites(box("/etc/enigma2")), 0u);
  EXPECT_FALSE(e2::appendToFile(box("/etc/enigma2/log"), "another\n"));
  EXPECT_EQ(readFile(onDisk / "settings"), "config.a=2\n");
  EXPECT_EQ(readFile(onDisk / "log"), "a line\n");

  // The same of a folder on the way that is no link: past a folder others may write, only the
  // owner's own entry of a sticky one goes on.
  EXPECT_EQ(e2::readFile(onDisk / "settings", why), std::nullopt);
  fs::permissions(hdd, static_cast<fs::perms>(01777));
  EXPECT_EQ(readFile(onDisk / "settings"), "config.a=2\n");
  EXPECT_TRUE(e2::writeFileAtomic(file, "config.a=4\n"));
  EXPECT_EQ(readFile(onDisk / "settings"), "config.a=4\n");
}

// A link of the owner's to the null device where a file of the box goes: the owner keeps no such
// file. Reads find nothing there and saves write nothing, one info line saying so, no error.
TEST_F(FilesTest, TheNullDeviceIsAFileTheOwnerDoesNotKeep) {
  const auto etc = folderWithMode(box("/etc/enigma2"));
  fs::create_symlink("/dev/null", etc / "settings");
  kelvo::test::LogCapture log;
  std::string why;
  e2::FileSeen seen;
  EXPECT_EQ(e2::readFile(etc / "settings", why, seen), std::nullopt);
  EXPECT_EQ(seen.kind, e2::FileSeen::Kind::Nothing);
  EXPECT_TRUE(e2::fileIsMissing(etc / "settings"));
  EXPECT_FALSE(e2::writeFileAtomic(etc / "settings", "config.a=1\n", 0644, &seen));
  EXPECT_FALSE(e2::writeFileIfChanged(etc / "settings", "config.a=1\n"));
  EXPECT_TRUE(fs::is_symlink(etc / "settings"));
  ASSERT_EQ(log.lines.size(), 1u) << testing::PrintToString(log.lines);
  EXPECT_NE(log.lines[0].find("null device"), std::string::npos) << log.lines[0];
}

namespace {

// Whether a group holds none but root among the machine's users (Debian's root group).
bool onlyRootIn(gid_t gid) {
  const struct group* group = ::getgrgid(gid);
  if (!group) return false;
  for (char** member = group->gr_mem; *member; ++member) {
    if (std::string_view(*member) != "root") return false;
  }
  ::setpwent();
  bool others = false;
  while (const struct passwd* user = ::getpwent()) others = others || (user->pw_gid == gid && user->pw_uid != 0);
  ::endpwent();
  return !others;
}

}  // namespace

// A folder its group may write is the owner's where that group holds nobody but the box's owners
// (a box copied from a checkout made under umask 002: folders 0775 of the owner's own group); one
// whose group holds another user is others'. A refusal names the folder and why, and a link only
// where there is one.
TEST_F(FilesTest, AFolderOnlyTheOwnersGroupWritesIsTheOwners) {
  if (::geteuid() != 0 || !onlyRootIn(0)) GTEST_SKIP() << "needs root, and root's group of root alone";
  const auto etc = folderWithMode(box("/etc/enigma2"), static_cast<fs::perms>(0775));
  const auto disk = folderWithMode(box("/media/hdd"), static_cast<fs::perms>(0775));
  const auto sub = folderWithMode(disk / "sub", static_cast<fs::perms>(0775));
  kelvo::test::writeFile(sub, "timers.xml", "<timers />\n");
  fs::create_symlink("../../media/hdd/sub/timers.xml", etc / "timers.xml");
  EXPECT_EQ(readFile(etc / "timers.xml"), "<timers />\n");
  EXPECT_EQ(e2::readFile(etc / "timers.xml"), "<timers />\n");
  EXPECT_TRUE(e2::writeFileAtomic(etc / "timers.xml", "<timers></timers>\n"));
  EXPECT_EQ(readFile(sub / "timers.xml"), "<timers></timers>\n");
  EXPECT_TRUE(fs::is_symlink(etc / "timers.xml"));
  EXPECT_TRUE(e2::appendToFile(sub / "log", "a line\n"));

  // Its group holds another user (daemon's own group): others may write it. No link on the way:
  // the refusal names the folder and why.
  ASSERT_EQ(::chown(disk.c_str(), 0, 1), 0);
  const auto other = folderWithMode(disk / "other");
  kelvo::test::writeFile(other, "log", "a line\n");
  std::string why;
  EXPECT_EQ(e2::readFile(other / "log", why), std::nullopt);
  EXPECT_EQ(why, "the way passes through " + disk.string() + ", a folder others may write (its group holds other users)");
  EXPECT_EQ(e2::readFile(etc / "timers.xml", why), std::nullopt);
  EXPECT_EQ(why, "the way passes through " + disk.string() + ", a folder others may write (its group holds other users)");
  EXPECT_THROW(e2::writeFileAtomic(etc / "timers.xml", "<timers/>\n"), std::system_error);
  EXPECT_EQ(readFile(sub / "timers.xml"), "<timers></timers>\n");
}

// ".." goes to the folder above the one the walk reached, as the kernel and every plug-in take it:
// after a link to a folder on a disk, ".." is the disk's folder above it, not the link's.
TEST_F(FilesTest, DotDotIsTakenFromTheFolderReached) {
  const auto etc = folderWithMode(box("/etc/enigma2"));
  const auto hdd = folderWithMode(box("/media/hdd"));
  folderWithMode(hdd / "sub");
  fs::create_symlink("../../media/hdd/sub", etc / "disk");
  const auto path = box("/etc/enigma2/disk/../epg2.dat");
  EXPECT_TRUE(e2::writeFileAtomic(path, "cache"));
  EXPECT_EQ(readFile(hdd / "epg2.dat"), "cache");
  EXPECT_FALSE(fs::exists(etc / "epg2.dat"));
  EXPECT_EQ(e2::readFile(path), "cache");
  std::ifstream kernels(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kernels), {}), "cache");
  EXPECT_TRUE(e2::appendToFile(box("/etc/enigma2/disk/../log"), "a line\n"));
  EXPECT_EQ(readFile(hdd / "log"), "a line\n");
  // Without a link, ".." is the folder above, as written.
  EXPECT_TRUE(e2::writeFileAtomic(box("/etc/enigma2/../plain"), "plain"));
  EXPECT_EQ(readFile(box("/etc/plain")), "plain");
}

// A folder reached by a way walked whole before is found again in one look, and trusted only while
// the folder at that path is the very folder the walk checked: swapped for another (its owner
// renamed it, a disk was mounted over it), the whole way is walked again, and the other folder
// judged as any other.
TEST_F(FilesTest, ARememberedWayIsTrustedOnlyForTheFolderItChecked) {
  const auto etc = folderWithMode(box("/etc/enigma2"));
  kelvo::test::writeFile(etc, "settings", "the box's\n");
  const auto secret = folderWithMode(box("/media/secret"));
  kelvo::test::writeFile(secret, "settings", "secret\n");
  EXPECT_EQ(e2::readFile(etc / "settings"), "the box's\n");  // the way remembered

  // Swapped for a folder anyone may write, holding a link someone else placed.
  fs::rename(etc, box("/etc/enigma2.old"));
  folderWithMode(etc, static_cast<fs::perms>(0777));
  fs::create_symlink(secret / "settings", etc / "settings");
  std::string why;
  EXPECT_EQ(e2::readFile(etc / "settings", why), std::nullopt);
  EXPECT_EQ(why, "a symbolic link in " + etc.string() + ", a folder others may write (anyone may write it), not followed");

  // Swapped for another folder of the owner's: its file, not the one of the folder remembered.
  fs::remove_all(etc);
  folderWithMode(etc);
  kelvo::test::writeFile(etc, "settings", "the new one's\n");
  EXPECT_EQ(e2::readFile(etc / "settings"), "the new one's\n");
  EXPECT_TRUE(e2::appendToFile(etc / "log", "a line\n"));
  EXPECT_EQ(readFile(etc / "log"), "a line\n");
  EXPECT_FALSE(fs::exists(box("/etc/enigma2.old/log")));
  EXPECT_EQ(readFile(box("/etc/enigma2.old/settings")), "the box's\n");
}

// The look alone tells "unchanged" only once a tick of the kernel's clock has passed since the
// file's last change (a change within the tick keeps its times), and a look counts its time of
// status, which an edit that puts the modification time back still moves.
TEST_F(FilesTest, TheLookAloneTellsOnlyPastATickAndCountsTheTimeOfStatus) {
  const auto etc = folderWithMode(box("/etc/enigma2"));
  const auto file = etc / "settings";
  // Read at once after a change: the look does not tell alone. (Taken again where the machine
  // was too slow to read within a tick of the change.)
  bool readWithinATick = false;
  for (int attempt = 0; attempt < 20 && !readWithinATick; ++attempt) {
    kelvo::test::writeFile(etc, "settings", "config.a=" + std::to_string(attempt) + "\n");
    const auto start = std::chrono::steady_clock::now();
    e2::FileSeen seen;
    std::string why;
    ASSERT_TRUE(e2::readFile(file, why, seen));
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(3)) continue;
    readWithinATick = true;
    EXPECT_FALSE(seen.lookTells);
  }
  EXPECT_TRUE(readWithinATick);
  // Read well after it: the look tells (on this machine's file system, which keeps looks).
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  e2::FileSeen seen;
  std::string why;
  ASSERT_TRUE(e2::readFile(file, why, seen));
  EXPECT_TRUE(seen.lookTells);
  // An edit of the same size, its modification time put back: its time of status moved.
  editInPlace(file, "config.b");
  EXPECT_FALSE(e2::fileStillAsSeen(file, seen));
}

// An edit in place at a save's last moment (between its look and its exchange of the two names),
// of the same size with its time put back, is not lost: the exchange changes the time of status
// of what it displaces, so the kernel's notice of the folder's changes, or else its bytes, decide.
// Without an exchange (vfat, exFAT), the last look before the rename does the same. Someone
// else's link at the name is judged at each look: a regular file put in its place is checked.
TEST_F(FilesTest, AnEditAtTheSavesLastMomentIsKept) {
  const auto etc = folderWithMode(box("/etc/enigma2"));
  const auto file = etc / "settings";
  const auto read = [&] {
    e2::FileSeen seen;
    std::string why;
    e2::readFile(file, why, seen);
    return seen;
  };
  // With an exchange, on this file system and on one whose looks do not tell (exFAT).
  int n = 0;
  for (const long fileSystem : {-2L, 0x2011BAB0L}) {
    SCOPED_TRACE(fileSystem);
    kelvo::test::writeFile(etc, "settings", "config.a=1\n");
    auto seen = read();
    e2::FileSystemCalls calls{.exchange = [&](int folder, const char* from, const char* to) {
      editInPlace(file, "config.x=" + std::to_string(n) + "\n");
      return ::renameat2(folder, from, folder, to, RENAME_EXCHANGE);
    }};
    if (fileSystem != -2) calls.fileSystem = [fileSystem](int) { return fileSystem; };
    kelvo::test::FileSystemCallsReplaced replaced(calls);
    EXPECT_TRUE(e2::writeFileAtomic(file, "config.a=2\n", 0644, &seen));
    EXPECT_EQ(readFile(file), "config.a=2\n");
    EXPECT_EQ(readFile(etc / (n ? "settings_found." + std::to_string(n) : std::string("settings_found"))),
              "config.x=" + std::to_string(n) + "\n");
    ++n;
  }
  // No exchange: the last look, and where it cannot tell the bytes, before the rename.
  for (const long fileSystem : {-2L, 0x2011BAB0L}) {
    SCOPED_TRACE(fileSystem);
    kelvo::test::writeFile(etc, "settings", "config.a=1\n");
    auto seen = read();
    int exchanges = 0;
    e2::FileSystemCalls calls{.exchange = [&](int, const char*, const char*) {
      if (exchanges++ == 0) editInPlace(file, "config.x=" + std::to_string(n) + "\n");
      errno = EINVAL;
      return -1;
    }};
    if (fileSystem != -2) calls.fileSystem = [fileSystem](int) { return fileSystem; };
    kelvo::test::FileSystemCallsReplaced replaced(calls);
    EXPECT_TRUE(e2::writeFileAtomic(file, "config.a=3\n", 0644, &seen));
    EXPECT_EQ(readFile(file), "config.a=3\n");
    EXPECT_EQ(readFile(etc / ("settings_found." + std::to_string(n))), "config.x=" + std::to_string(n) + "\n");
    ++n;
  }
  // A file found there and kept aside, and another put in its place just after: kept too.
  kelvo::test::writeFile(etc, "settings", "config.a=1\n");
  {
    auto seen = read();
    kelvo::test::writeFile(etc, "settings", "config.first=1\n");
    int links = 0;
    kelvo::test::FileSystemCallsReplaced replaced({.link = [&](int folder, const char* from, const char* to) {
      const int done = ::linkat(folder, from, folder, to, 0);
      if (done == 0 && links++ == 0) {
        kelvo::test::writeFile(etc, "other", "config.second=1\n");
        fs::rename(etc / "other", file);
      }
      return done;
    }});
    EXPECT_TRUE(e2::writeFileAtomic(file, "config.a=5\n", 0644, &seen));
    EXPECT_EQ(readFile(file), "config.a=5\n");
    EXPECT_EQ(readFile(etc / ("settings_found." + std::to_string(n))), "config.first=1\n");
    EXPECT_EQ(readFile(etc / ("settings_found." + std::to_string(n + 1))), "config.second=1\n");
  }
  // Someone else's link in /tmp when the save began, a file in its place when it puts its own:
  // the file is checked as any other (here, one the box did not read: kept).
  const auto tmp = folderWithMode(box("/tmp"), static_cast<fs::perms>(01777));
  const auto target = kelvo::test::writeFile(etc, "target", "not written through\n");
  fs::create_symlink(target, tmp / "list");
  e2::FileSeen nothing = e2::FileSeen::nothing();
  {
    kelvo::test::FileSystemCallsReplaced replaced({.setMode = [&](int fd, mode_t mode) {
      fs::remove(tmp / "list");
      kelvo::test::writeFile(tmp, "list", "another program's list\n");
      return ::fchmod(fd, mode);
    }});
    EXPECT_TRUE(e2::writeFileAtomic(tmp / "list", "the box's list\n", 0644, &nothing));
  }
  EXPECT_EQ(readFile(tmp / "list"), "the box's list\n");
  EXPECT_EQ(readFile(tmp / "list_found"), "another program's list\n");
  EXPECT_EQ(readFile(target), "not written through\n");
}

// The one remover: through a link the owner placed it removes the file the link leads to and
// keeps the link; someone else's link (in /tmp) goes itself, never followed; what is no regular
// file, or the owner's link whose end others may write, stays, and the removal says why. Given
// what the box read, only that file is removed: one changed since, or while it is removed, stays.
TEST_F(FilesTest, TheRemoverRemovesWhatTheOwnersLinkLeadsTo) {
  const auto etc = folderWithMode(box("/etc"));
  const auto hdd = folderWithMode(box("/media/hdd"));
  const auto tmp = folderWithMode(box("/tmp"), static_cast<fs::perms>(01777));
  const auto open = folderWithMode(box("/media/open"), static_cast<fs::perms>(0777));
  kelvo::test::writeFile(hdd, "standbyEPG", "flags");
  fs::create_symlink("../media/hdd/standbyEPG", etc / "standbyEPG");
  EXPECT_EQ(e2::removeFile(etc / "standbyEPG"), e2::Removal::Removed);
  EXPECT_FALSE(fs::exists(hdd / "standbyEPG"));
  EXPECT_TRUE(fs::is_symlink(etc / "standbyEPG"));
  EXPECT_EQ(e2::removeFile(etc / "standbyEPG"), e2::Removal::Nothing);  // a link that leads nowhere
  EXPECT_EQ(e2::removeFile(etc / "none"), e2::Removal::Nothing);

  const auto kept = kelvo::test::writeFile(hdd, "kept", "kept");
  fs::create_symlink(kept, tmp / "skin_list.conf");
  EXPECT_EQ(e2::removeFile(tmp / "skin_list.conf"), e2::Removal::Removed);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "skin_list.conf")));
  EXPECT_EQ(readFile(kept), "kept");

  kelvo::test::writeFile(open, "flags", "anyone's");
  fs::create_symlink("../media/open/flags", etc / "flags");
  ASSERT_EQ(::mkfifo((etc / "fifo").c_str(), 0644), 0);
  fs::create_directories(etc / "folder");
  for (const char* name : {"flags", "fifo", "folder"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(e2::removeFile(etc / name), std::system_error);
    EXPECT_TRUE(fs::exists(fs::symlink_status(etc / name)));
  }
  EXPECT_EQ(readFile(open / "flags"), "anyone's");

  // Only the file read.
  const auto flags = kelvo::test::writeFile(etc, "flags.txt", "1\n");
  e2::FileSeen seen;
  std::string why;
  ASSERT_TRUE(e2::readFile(flags, why, seen));
  kelvo::test::writeFile(etc, "flags.txt", "2\n");
  EXPECT_EQ(e2::removeFile(flags, &seen), e2::Removal::Changed);
  EXPECT_EQ(readFile(flags), "2\n");
  ASSERT_TRUE(e2::readFile(flags, why, seen));
  {
    // Changed in place just before it is moved aside: put back as it is.
    kelvo::test::FileSystemCallsReplaced replaced({.renameNoReplace = [&](int folder, const char* from, const char* to) {
      if (std::string_view(from) == "flags.txt") {
        const int fd = ::open(flags.c_str(), O_WRONLY);
        EXPECT_EQ(::pwrite(fd, "3", 1, 0), 1);
        ::close(fd);
      }
      return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
    }});
    EXPECT_EQ(e2::removeFile(flags, &seen), e2::Removal::Changed);
  }
  EXPECT_EQ(readFile(flags), "3\n");
  ASSERT_TRUE(e2::readFile(flags, why, seen));
  EXPECT_EQ(e2::removeFile(flags, &seen), e2::Removal::Removed);
  EXPECT_FALSE(fs::exists(flags));
  for (const auto& entry : fs::directory_iterator(etc)) {
    EXPECT_FALSE(e2::isAtomicWriteTemporary(entry.path().filename().string())) << entry.path();
  }
}

// Folders are made on the way walked as saves walk it: never where a link others may have placed
// leads, nor where the owner's link leads to a disk that is not there.
TEST_F(FilesTest, FoldersAreMadeOnTheOwnersWayOnly) {
  std::string why;
  EXPECT_TRUE(e2::makeFolders(box("/media/hdd/movie/new"), why)) << why;
  EXPECT_TRUE(fs::is_directory(box("/media/hdd/movie/new")));
  EXPECT_TRUE(e2::makeFolders(box("/media/hdd/movie/new"), why)) << why;
  const auto tmp = folderWithMode(box("/tmp"), static_cast<fs::perms>(01777));
  const auto elsewhere = folderWithMode(box("/elsewhere"));
  fs::create_symlink(elsewhere, tmp / "planted");
  EXPECT_FALSE(e2::makeFolders(tmp / "planted/inside", why));
  EXPECT_FALSE(fs::exists(elsewhere / "inside"));
  fs::create_symlink("../media/usb", box("/etc/usb"));
  EXPECT_FALSE(e2::makeFolders(box("/etc/usb/folder"), why));
  EXPECT_FALSE(fs::exists(box("/media/usb")));
}

// A log the box appends to line after line is held open, but each line goes to the file at the
// log's path now: one put in its place (a log begun anew), nothing there (a log moved away), a
// FIFO (refused at once), another folder at the folder's path.
TEST_F(FilesTest, EachLineGoesToTheLogAtItsPathNow) {
  const auto var = folderWithMode(box("/var/log"));
  const auto log = var / "series.log";
  EXPECT_TRUE(e2::appendToFile(log, "one\n"));
  EXPECT_TRUE(e2::appendToFile(log, "two\n"));
  EXPECT_EQ(readFile(log), "one\ntwo\n");
  e2::writeFileAtomic(log, "begun anew\n");
  EXPECT_TRUE(e2::appendToFile(log, "three\n"));
  EXPECT_EQ(readFile(log), "begun anew\nthree\n");
  fs::rename(log, var / "series.log.1");
  EXPECT_TRUE(e2::appendToFile(log, "four\n"));
  EXPECT_EQ(readFile(log), "four\n");
  EXPECT_EQ(readFile(var / "series.log.1"), "begun anew\nthree\n");
  fs::remove(log);
  ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);
  EXPECT_FALSE(e2::appendToFile(log, "five\n"));
  fs::remove(log);
  fs::rename(var, box("/var/log.old"));
  folderWithMode(var);
  EXPECT_TRUE(e2::appendToFile(log, "six\n"));
  EXPECT_EQ(readFile(log), "six\n");
  EXPECT_EQ(readFile(box("/var/log.old/series.log.1")), "begun anew\nthree\n");
}
