#include "e2/base/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/fileerror.hpp"
#include "e2/base/log.hpp"
#include "e2/base/notice.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace e2 {
namespace {
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
}  // namespace

namespace {

KeepAsideCalls keepAsideCalls;

int linkInFolder(int folder, const char* from, const char* to) {
  return keepAsideCalls.link ? keepAsideCalls.link(folder, from, to) : ::linkat(folder, from, folder, to, 0);
}
int renameInFolderNoReplace(int folder, const char* from, const char* to) {
  return keepAsideCalls.renameNoReplace ? keepAsideCalls.renameNoReplace(folder, from, to)
                                        : ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
}
int createInFolder(int folder, const char* name, int flags, mode_t mode) {
  return keepAsideCalls.create ? keepAsideCalls.create(folder, name, flags, mode) : ::openat(folder, name, flags, mode);
}
int renameInFolder(int folder, const char* from, const char* to) {
  return keepAsideCalls.renameOver ? keepAsideCalls.renameOver(folder, from, to) : ::renameat(folder, from, folder, to);
}
int exchangeInFolder(int folder, const char* from, const char* to) {
  return keepAsideCalls.exchange ? keepAsideCalls.exchange(folder, from, to)
                                 : ::renameat2(folder, from, folder, to, RENAME_EXCHANGE);
}
int flushFile(int fd) { return keepAsideCalls.flush ? keepAsideCalls.flush(fd) : ::fsync(fd); }
int setFileMode(int fd, mode_t mode) { return keepAsideCalls.setMode ? keepAsideCalls.setMode(fd, mode) : ::fchmod(fd, mode); }
int setFileTimes(int fd, const struct timespec times[2]) {
  return keepAsideCalls.setTimes ? keepAsideCalls.setTimes(fd, times) : ::futimens(fd, times);
}
long fileSystemOf(int fd) {
  if (keepAsideCalls.fileSystem) return keepAsideCalls.fileSystem(fd);
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 ? static_cast<long>(fs.f_type) : -1;
}

// A folder's entries written out, after a rename or a link in it, where writes are flushed: the
// file system may otherwise bring the old entry back after a power cut. A failure is no failure of
// the save (the file is in place), said once in the debug log.
void flushFolder(int folder) {
  if (!flushToDisk() || flushFile(folder) == 0) return;
  const int err = errno;
  log::once(log::Level::Debug, "flush folder " + std::to_string(err), "a folder's entries are not flushed: {}",
            std::strerror(err));
}

// The file systems whose inode numbers and times of change a file keeps while it is not changed
// (and changes with every change, no program setting them back), to the nanosecond or near it.
// Not vfat and exFAT (a new inode each time a file is read from the disk, no time of change, two
// seconds or ten milliseconds of resolution), nor FUSE, NTFS or a network's file systems.
bool looksAreKept(long type) {
  switch (static_cast<unsigned long>(type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0x9123683E:  // btrfs
    case 0x58465342:  // XFS
    case 0xF2F52010:  // F2FS
    case 0x24051905:  // UBIFS
    case 0x72B6:      // JFFS2
    case 0x794C7630:  // overlayfs
      return true;
    default:
      return false;
  }
}

// How long after a file's last change its look may stand for its bytes: past a tick of the coarse
// clock the kernel stamps changes with (a jiffy, 10 ms at most), so that any later change bears a
// later time; two seconds on a file system that keeps whole seconds only (no nanoseconds in its
// times: ext4 of small inodes, JFFS2).
constexpr long long kRacyNanoseconds = 11'000'000LL;
constexpr long long kRacyNanosecondsInSeconds = 2'000'000'000LL;

long long nanoseconds(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; }

struct timespec timeNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Whether the look `st` of the open file, taken at `lookedAt`, tells alone that it is unchanged
// while a later look is the same: its file system keeps looks, and its last change lies well
// before the look (a change within the same tick of the clock would keep the times).
bool lookTellsOf(int fd, const struct stat& st, const struct timespec& lookedAt) {
  const long long last = std::max(nanoseconds(st.st_ctim), nanoseconds(st.st_mtim));
  const bool wholeSeconds = st.st_ctim.tv_nsec == 0 && st.st_mtim.tv_nsec == 0;
  return last + (wholeSeconds ? kRacyNanosecondsInSeconds : kRacyNanoseconds) < nanoseconds(lookedAt) &&
         looksAreKept(fileSystemOf(fd));
}

// A digest of bytes, 128 bits, as FileSeen keeps it: of a text, or of parts as they come.
class Digest {
 public:
  Digest() { XXH3_128bits_reset(&state_); }
  void add(std::string_view part) { XXH3_128bits_update(&state_, part.data(), part.size()); }
  void into(FileSeen& seen) const {
    const XXH128_hash_t hash = XXH3_128bits_digest(&state_);
    seen.hasDigest = true;
    seen.digest[0] = hash.low64;
    seen.digest[1] = hash.high64;
  }

 private:
  XXH3_state_t state_;
};

void digestInto(FileSeen& seen, std::string_view bytes) {
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  seen.hasDigest = true;
  seen.digest[0] = hash.low64;
  seen.digest[1] = hash.high64;
}

// What a save or a read found of an open file: its look, whether that tells alone (looked at
// `lookedAt`), no bytes yet.
FileSeen lookOf(int fd, const struct stat& st, const struct timespec& lookedAt) {
  FileSeen seen = FileSeen::of(st);
  seen.lookTells = lookTellsOf(fd, st, lookedAt);
  return seen;
}

// The errors of a file system that cannot make a hard link, or an exclusive rename, at all (vfat,
// exFAT and many FUSE file systems: EPERM or EOPNOTSUPP; some network file systems: EINVAL; an old
// kernel: ENOSYS), or not of this file (fs.protected_hardlinks: EPERM for another user's file that
// cannot be read and written; a file at its most links: EMLINK; a mount of its own: EXDEV).
bool placingRefused(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == EINVAL || err == ENOSYS || err == EXDEV || err == EMLINK;
}

}  // namespace

namespace {

// What stands between a temporary file's target name and its random digits.
constexpr std::string_view kTemporaryMark = ".e2save~";
constexpr std::size_t kTemporaryDigits = 16;

// Creates a new file named by atomicWriteTemporary in the folder (mode 0600 until it is written);
// the name is returned in `temp`. Never follows or reuses what is there. `create` opens it
// (openat, or keepAside's).
int createTemporaryAt(int folder, const std::string& name, std::string& temp, int (*create)(int, const char*, int, mode_t)) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    try {
      temp = atomicWriteTemporary(name);
    } catch (const std::system_error& e) {
      errno = e.code().value();
      return -1;
    }
    int fd = create(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int openInFolder(int folder, const char* name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); }

int createTemporaryAt(int folder, const std::string& name, std::string& temp) {
  return createTemporaryAt(folder, name, temp, openInFolder);
}

// No temporary file can be made beside `path` (a file system mounted read-only, a folder the box
// may not write).
FileError cannotCreateBeside(const std::filesystem::path& path, int err) {
  // The system's text is a message id of its own (the second value).
  return FileError(err, {"cannot create a file beside %s: %s", {path.string(), systemErrorText(err)}, 0b10});
}

// How many symbolic links, one naming the next, a path may end in (as SYMLOOP_MAX bounds them):
// the links at the file's name and those met on the way to the folders they name, together.
constexpr int kLinksMax = 8;

constexpr const char* kLinkInOpenFolder = "a symbolic link in a folder others may write, not followed";
constexpr const char* kLinkIntoOpenFolder = "a symbolic link into a folder others may write, not followed";
constexpr const char* kLinkThroughOpenFolder = "a symbolic link through a folder others may write, not followed";

// Whether the owner of a file is the box's owner: root, or the box's own user.
bool ownersFile(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

// Whether others than the box's owner may write in an open folder: its group or anyone may, it is
// sticky (such as /tmp), or it is another user's (not root's, not the box's own user's). A link
// in such a folder, or one that leads into such a folder, may have been placed by someone else.
bool othersMayWrite(int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return true;
  return (st.st_mode & (S_IWGRP | S_IWOTH | S_ISVTX)) != 0 || !ownersFile(st);
}

// Whether the way from the open folder `parent` into its entry `child` (opened) is the owner's:
// nobody else can have put that entry there, nor swap it for another. So it is in a folder of the
// owner's that only the owner writes; in one others may write too, only when the folder is sticky
// (as /tmp is: an entry there is renamed or removed by its owner alone) and the entry is the
// owner's. Past a folder others may write otherwise, the rest of the way is theirs.
bool wayIsTheOwners(int parent, int child) {
  struct stat folder {}, entry {};
  if (::fstat(parent, &folder) != 0 || ::fstat(child, &entry) != 0) return false;
  if (!ownersFile(folder)) return false;
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  return (folder.st_mode & S_ISVTX) != 0 && ownersFile(entry);
}

// Where reads and saves of a path go: a name in an open folder.
struct Place {
  FileDescriptor folder;
  std::string name;
  std::filesystem::path path;        // the folder's path and the name, for messages
  bool linked = false;               // reached through a symbolic link
  std::optional<struct stat> there;  // what stands at the name (not followed), when anything does
};

// A place, or why none is reached.
struct Reached {
  std::optional<Place> place;
  enum class Failure { Missing, Refused, Other } failure = Failure::Other;
  int err = 0;
  std::string why;
  // Missing: the folder on the way that is not there (a disk not mounted).
  std::filesystem::path missingFolder;
  // Refused: the link at the path itself lies in a folder others may write, so it is someone
  // else's, not the owner's (a save replaces it, never writing through it).
  bool othersLink = false;
};

// Walks to a folder one folder at a time, each opened by itself without following a link
// (O_NOFOLLOW|O_DIRECTORY) and checked as opened, so nothing the kernel would resolve goes
// unlooked at. A path under the box root is walked from the box root (its owner's choice), any
// other from "/": an absolute link names a path of the machine, as the kernel reads it (and every
// Python plug-in with it). A link met on the way is one more of the chain (counted with the others,
// at most kLinksMax, ELOOP beyond) and is followed only in a folder only the owner writes; past a
// folder others may write, the rest of the way is theirs (wayIsTheOwners).
class Walk {
 public:
  explicit Walk(Reached& out) : out_(out) {}

  int links = 0;  // the links followed so far, the file's own and those on the way
  FileDescriptor folder;
  std::filesystem::path folderPath;

  // Walks to `to` (a folder's path; relative: from `from`, the open folder `fromPath` names).
  // With `create`, a missing folder is made (only while no link was followed: a link that leads
  // to a folder not there, a disk not mounted, stays so). False with `out` failed.
  bool to(const std::filesystem::path& target, int from, const std::filesystem::path& fromPath, bool create) {
    way_.clear();
    const bool remembered = target.is_absolute() && from == AT_FDCWD;
    if (remembered && walkedBefore(target)) return true;
    const int linksBefore = links;
    if (!startAt(target, from, fromPath)) return false;
    if (!walk(create)) return false;
    if (remembered && links == linksBefore) remember(target);
    return true;
  }

 private:
  bool walk(bool create) {
    while (!way_.empty()) {
      const std::string part = std::move(way_.back());
      way_.pop_back();
      if (part.empty() || part == ".") continue;
      FileDescriptor next(::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() < 0 && errno == ENOENT && create && links == 0) {
        if (::mkdirat(folder.get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
          return failErrno(errno, (folderPath / part).lexically_normal());
        }
        next = FileDescriptor(::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      }
      if (next.get() < 0) {
        const int err = errno;
        struct stat entry {};
        if ((err == ELOOP || err == ENOTDIR) && ::fstatat(folder.get(), part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(entry.st_mode)) {
          // A link on the way: one more of the chain, in a folder only the owner writes.
          if (othersMayWrite(folder.get())) return refuse(kLinkThroughOpenFolder);
          std::filesystem::path onTheWay;
          if (const int linkErr = readLink(folder.get(), part, onTheWay)) return failLink(linkErr);
          if (onTheWay.is_absolute()) {
            auto rest = std::move(way_);
            way_.clear();
            if (!startAt(onTheWay, -1, {})) return false;
            way_.insert(way_.begin(), rest.begin(), rest.end());
          } else {
            pushWay(onTheWay);
          }
          continue;
        }
        return failErrno(err, err == ENOENT || err == ENOTDIR ? (folderPath / part).lexically_normal()
                                                              : std::filesystem::path());
      }
      // ".." leads to the folder above, which nobody swaps; any other entry must be the owner's way.
      if (part != ".." && !wayIsTheOwners(folder.get(), next.get())) return refuse(kLinkThroughOpenFolder);
      folder = std::move(next);
      folderPath = (folderPath / part).lexically_normal();
    }
    return true;
  }

  // A folder walked whole before by the same path, link-free: walked again by the kernel in one
  // call that follows no link (openat2 RESOLVE_NO_SYMLINKS), it is the same folder when it is the
  // same file of the same birth (of the same time of change where the file system tells no birth).
  // Nobody but the owner could have swapped a folder on a way walked whole, so what stands at the
  // path is the folder the walk checked, or another one, which the whole walk then judges.
  struct Walked {
    dev_t device = 0;
    ino_t inode = 0;
    bool hasBirth = false;
    struct statx_timestamp birth {}, changed {};
  };
  static std::mutex& walkedMutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::unordered_map<std::string, Walked>& walkedWays() {
    static std::unordered_map<std::string, Walked> ways;
    return ways;
  }
  static std::optional<Walked> identityOf(int fd) {
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_CTIME | STATX_BTIME, &st) != 0) return std::nullopt;
    Walked walked;
    walked.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    walked.inode = st.stx_ino;
    walked.hasBirth = (st.stx_mask & STATX_BTIME) != 0;
    walked.birth = st.stx_btime;
    walked.changed = st.stx_ctime;
    return walked;
  }
  static bool sameFolder(const Walked& a, const Walked& b) {
    const auto same = [](const struct statx_timestamp& x, const struct statx_timestamp& y) {
      return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
    };
    if (a.device != b.device || a.inode != b.inode || a.hasBirth != b.hasBirth) return false;
    return a.hasBirth ? same(a.birth, b.birth) : same(a.changed, b.changed);
  }
  bool walkedBefore(const std::filesystem::path& target) {
    const std::string key = target.native();
    Walked before;
    {
      std::lock_guard lock(walkedMutex());
      const auto found = walkedWays().find(key);
      if (found == walkedWays().end()) return false;
      before = found->second;
    }
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    FileDescriptor fd(static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, key.c_str(), &how, sizeof how)));
    if (fd.get() < 0) return false;
    const auto now = identityOf(fd.get());
    if (!now || !sameFolder(before, *now)) return false;
    folder = std::move(fd);
    folderPath = target.lexically_normal();
    return true;
  }
  void remember(const std::filesystem::path& target) {
    const auto now = identityOf(folder.get());
    if (!now) return;
    std::lock_guard lock(walkedMutex());
    auto& ways = walkedWays();
    if (ways.size() >= 512) ways.clear();
    ways[target.native()] = *now;
  }

 public:

  // Reads the link `name` of the open folder `in` as one more of the chain: 0, or an error.
  int readLink(int in, const std::string& name, std::filesystem::path& target) {
    if (++links > kLinksMax) return ELOOP;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(in, name.c_str(), buffer, sizeof buffer);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) == sizeof buffer) return ENAMETOOLONG;
    target = std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n)));
    return 0;
  }

  bool fail(Reached::Failure kind, int err, std::string why) {
    out_.failure = kind;
    out_.err = err;
    out_.why = std::move(why);
    return false;
  }
  bool failErrno(int err, std::filesystem::path missing = {}) {
    const bool isMissing = err == ENOENT || err == ENOTDIR;
    if (isMissing) out_.missingFolder = std::move(missing);
    return fail(isMissing ? Reached::Failure::Missing : Reached::Failure::Other, err, std::strerror(err));
  }
  bool failLink(int err) { return err == ELOOP ? fail(Reached::Failure::Other, ELOOP, std::strerror(ELOOP)) : failErrno(err); }
  bool refuse(const char* why) { return fail(Reached::Failure::Refused, EPERM, why); }

 private:
  void pushWay(const std::filesystem::path& up) {
    std::vector<std::string> parts;
    for (const auto& part : up.relative_path()) parts.push_back(part.string());
    way_.insert(way_.end(), parts.rbegin(), parts.rend());
  }

  // Sets the walk at the start of `target`: the box root for a path under it, "/" for another
  // absolute path, the open folder `from` for a relative one; the rest of it is the way to go.
  bool startAt(const std::filesystem::path& target, int from, const std::filesystem::path& fromPath) {
    std::filesystem::path rest = target;
    if (target.is_absolute()) {
      std::filesystem::path root = boxRoot().lexically_normal();
      if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
      const std::filesystem::path normal = target.lexically_normal();
      const auto under = normal.lexically_relative(root);
      if (root != "/" && !under.empty() && *under.begin() != "..") {
        folder = FileDescriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folderPath = root;
        rest = under;
      } else {
        folder = FileDescriptor(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folderPath = "/";
      }
    } else {
      folder = FileDescriptor(::openat(from, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      folderPath = fromPath;
    }
    if (folder.get() < 0) return failErrno(errno, folderPath);
    pushWay(rest);
    return true;
  }

  Reached& out_;
  std::vector<std::string> way_;  // the names still to go, the next last
};

// The place reads and saves of `path` reach: the path itself, or, where it is a symbolic link the
// box's owner placed, the end of its links. The whole way is walked (Walk): to the folder that
// holds the path, and to each folder a link of the chain names. A link is followed only where
// nobody else can have placed it nor what it leads to: the folder that holds it and the folder its
// links end in are written by their owner only (othersMayWrite). Missing: a folder on the way is
// not there (a link to a disk that is not mounted). Nothing at the place's name is no failure:
// `there` is empty. With `create`, the folders of the path itself that are missing are made.
// With `followLink` false, a link at the path's own name is not followed (the place is the link).
Reached reach(const std::filesystem::path& path, bool create = false, bool followLink = true) {
  Reached out;
  Walk walk(out);
  Place place;
  const std::filesystem::path folderPath = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  place.name = path.filename().string();
  if (place.name.empty() || place.name == "." || place.name == "..") {
    walk.fail(Reached::Failure::Other, EISDIR, "a folder, not a file");
    return out;
  }
  if (!walk.to(folderPath, AT_FDCWD, folderPath, create)) return out;
  for (;;) {
    struct stat st {};
    if (::fstatat(walk.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        walk.failErrno(errno);
        return out;
      }
      break;
    }
    if (!S_ISLNK(st.st_mode) || !followLink) {
      place.there = st;
      break;
    }
    if (othersMayWrite(walk.folder.get())) {
      out.othersLink = walk.links == 0;
      walk.refuse(kLinkInOpenFolder);
      return out;
    }
    std::filesystem::path to;
    if (const int err = walk.readLink(walk.folder.get(), place.name, to)) {
      walk.failLink(err);
      return out;
    }
    std::string name = to.filename().string();
    if (name.empty() || name == "." || name == "..") {
      walk.fail(Reached::Failure::Other, EISDIR, "a symbolic link to a folder, not a file");
      return out;
    }
    const FileDescriptor from = std::move(walk.folder);
    const std::filesystem::path fromPath = walk.folderPath;
    if (!walk.to(to.parent_path(), from.get(), fromPath, false)) return out;
    if (othersMayWrite(walk.folder.get())) {
      walk.refuse(kLinkIntoOpenFolder);
      return out;
    }
    place.name = std::move(name);
    place.linked = true;
  }
  place.folder = std::move(walk.folder);
  place.path = walk.folderPath / place.name;
  out.place = std::move(place);
  return out;
}

// The folder that holds `path`, walked to as reach() walks, and its name there, not followed;
// nothing, errno set, when the folder cannot be reached.
std::optional<Place> placeItself(const std::filesystem::path& path) {
  auto reached = reach(path, false, false);
  if (!reached.place) errno = reached.err ? reached.err : EPERM;
  return std::move(reached.place);
}

// The errors of a change of mode or owner the file system or the system refuses (vfat, exFAT
// through FUSE: EPERM, ENOSYS, EOPNOTSUPP; an owner the box's user may not give: EPERM, EINVAL):
// the file keeps what it got, and nothing else is wrong with it.
bool settingRefused(int err) {
  return err == EPERM || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL || err == EACCES || err == EROFS;
}

// Gives an open file a mode and, where `owner` is given, that file's owner and group, as far as
// the system lets the box; what it refuses is said once a run, in the debug log.
void setModeAndOwner(int fd, const std::filesystem::path& path, mode_t mode, const struct stat* owner) {
  if (owner && (owner->st_uid != ::geteuid() || owner->st_gid != ::getegid()) &&
      ::fchown(fd, owner->st_uid, owner->st_gid) != 0) {
    const int err = errno;
    log::once(log::Level::Debug, "owner " + path.native(), "the owner of {} is not kept ({}): it is the box's user's",
              log::quotePath(path), std::strerror(err));
  }
  if (setFileMode(fd, mode) != 0) {
    const int err = errno;
    if (!settingRefused(err)) {
      throw std::system_error(err, std::generic_category(), "cannot set the mode of " + path.string());
    }
    log::once(log::Level::Debug, "mode " + path.native(), "the mode of {} is not set ({}): its file system keeps none",
              log::quotePath(path), std::strerror(err));
  }
}

// Writes `data` to a new file beside the name in the open folder and renames it over whatever
// is at the name (a link included, never written through): the install's way. The new file gets
// `mode`; with `mtime`, that modification time.
void replaceAt(int folder, const std::filesystem::path& path, std::string_view data, mode_t mode,
               const struct timespec* mtime) {
  const std::string name = path.filename().string();
  std::string temp;
  int fd = createTemporaryAt(folder, name, temp);
  if (fd < 0) throw cannotCreateBeside(path, errno);
  auto fail = [&](const char* what, int err) {
    ::close(fd);
    ::unlinkat(folder, temp.c_str(), 0);
    throw std::system_error(err, std::generic_category(), std::string(what) + " " + path.string());
  };
  if (!writeAll(fd, data)) fail("cannot write", errno);
  try {
    setModeAndOwner(fd, path, mode, nullptr);
  } catch (const std::system_error& e) {
    fail("cannot set the mode of", e.code().value());
  }
  if (mtime) {
    const struct timespec times[2] = {{0, UTIME_NOW}, *mtime};
    if (setFileTimes(fd, times) != 0) fail("cannot set the time of", errno);
  }
  if (flushToDisk() && flushFile(fd) != 0) fail("cannot flush", errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlinkat(folder, temp.c_str(), 0);
    throw std::system_error(err, std::generic_category(), "cannot close " + path.string());
  }
  // rename replaces what is at the name, a link included, and never writes through it.
  if (renameInFolder(folder, temp.c_str(), name.c_str()) != 0) {
    int err = errno;
    ::unlinkat(folder, temp.c_str(), 0);
    throw std::system_error(err, std::generic_category(), "cannot replace " + path.string());
  }
  flushFolder(folder);
  // What an earlier write of this file left when it was killed before its rename.
  removeInterruptedWritesAt(folder, name);
}

}  // namespace

FileSeen FileSeen::of(const struct stat& st) {
  FileSeen seen{Kind::File, st.st_dev, st.st_ino, st.st_size};
  seen.modified = st.st_mtim;
  seen.changed = st.st_ctim;
  return seen;
}

bool FileSeen::matches(const struct stat* there) const {
  switch (kind) {
    case Kind::Unknown: return true;
    case Kind::Nothing: return there == nullptr;
    case Kind::File: break;
  }
  return there && S_ISREG(there->st_mode) && there->st_dev == device && there->st_ino == inode &&
         there->st_size == size && there->st_mtim.tv_sec == modified.tv_sec && there->st_mtim.tv_nsec == modified.tv_nsec &&
         there->st_ctim.tv_sec == changed.tv_sec && there->st_ctim.tv_nsec == changed.tv_nsec;
}

void writeFileAtomicAt(int folder, const std::filesystem::path& path, std::string_view data, mode_t mode,
                       const struct timespec* mtime) {
  replaceAt(folder, path, data, mode, mtime);
}

std::string atomicWriteTemporary(std::string_view target) {
  unsigned char random[kTemporaryDigits / 2];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    throw std::system_error(errno, std::generic_category(), "no random bytes for a temporary name");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  name.reserve(1 + target.size() + kTemporaryMark.size() + kTemporaryDigits);
  name += '.';
  name += target;
  name += kTemporaryMark;
  for (const unsigned char r : random) {
    name += kHex[r >> 4];
    name += kHex[r & 15];
  }
  return name;
}

bool isAtomicWriteTemporary(std::string_view entry, std::string_view target) {
  // "." + name + kTemporaryMark + sixteen lowercase hex digits, the name not empty.
  constexpr std::size_t kSuffix = kTemporaryMark.size() + kTemporaryDigits;
  if (entry.size() < 2 + kSuffix || entry.front() != '.') return false;
  const std::string_view suffix = entry.substr(entry.size() - kSuffix);
  if (!suffix.starts_with(kTemporaryMark)) return false;
  for (const char c : suffix.substr(kTemporaryMark.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string_view name = entry.substr(1, entry.size() - 1 - kSuffix);
  return target.empty() ? true : name == target;
}

bool isKeptName(std::string_view entry, std::string_view target) {
  // "<target>_<letters>", maybe ".1" to ".9"; with an empty target, of any name.
  if (entry.size() > 2 && entry[entry.size() - 2] == '.' && entry.back() >= '1' && entry.back() <= '9') {
    entry.remove_suffix(2);
  }
  const auto underscore = entry.rfind('_');
  if (underscore == std::string_view::npos || underscore == 0 || underscore + 1 == entry.size()) return false;
  for (const char c : entry.substr(underscore + 1)) {
    if (c < 'a' || c > 'z') return false;
  }
  return target.empty() || entry.substr(0, underscore) == target;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<FolderEntry> folderEntries(int folder) {
  std::vector<FolderEntry> entries;
  alignas(struct dirent64) char buffer[16384];
  for (;;) {
    const ssize_t n = ::getdents64(folder, buffer, sizeof buffer);
    if (n < 0) throw std::system_error(errno, std::generic_category(), "cannot read a folder");
    if (n == 0) return entries;
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += d->d_reclen;
      const std::string_view name = d->d_name;
      if (name != "." && name != "..") entries.push_back({std::string(name), d->d_type});
    }
  }
}

namespace {

// What an entry of a folder may be that a killed write left: its temporary file, or a kept
// copy's reservation (an empty file under a kept name, see keepAside).
enum class Leftover { None, Temporary, Reservation };

// Of the file `target` (any file, with an empty target).
Leftover leftoverOf(std::string_view entry, std::string_view target) {
  if (isAtomicWriteTemporary(entry, target)) return Leftover::Temporary;
  if (isKeptName(entry, target)) return Leftover::Reservation;
  return Leftover::None;
}

// Whether a file looked at is what its name says it is: a temporary file or a reservation the
// box's user made, a regular file (a reservation empty, of its own time).
bool isLeftover(Leftover kind, const struct stat& st) {
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if (kind == Leftover::Temporary) return true;
  return st.st_size == 0 && isReservationTime(st.st_mtim.tv_sec);
}

// Removes from an open folder the leftovers of killed writes `ours` names, reading the folder
// from `listing` (a descriptor of it not read from yet: `folder` itself when fresh). The names of
// the symbolic links in it that `linked` accepts are added to `links`.
template <typename Ours, typename Linked>
std::size_t removeTemporaries(int folder, int listing, Ours&& ours, Linked&& linked, std::vector<std::string>* links) {
  std::vector<std::pair<std::string, Leftover>> found;
  try {
    for (auto& entry : folderEntries(listing)) {
      if (const Leftover kind = ours(entry.name); kind != Leftover::None) {
        found.emplace_back(std::move(entry.name), kind);
      } else if (links && (entry.type == DT_LNK || entry.type == DT_UNKNOWN) && linked(entry.name)) {
        links->push_back(std::move(entry.name));
      }
    }
  } catch (const std::system_error&) {
    return 0;  // an unreadable folder has nothing to remove
  }
  std::size_t removed = 0;
  for (const auto& [name, kind] : found) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !isLeftover(kind, st)) continue;
    // Removing a name never follows it: had it become a link meanwhile, the link would go.
    if (::unlinkat(folder, name.c_str(), 0) == 0) {
      ++removed;
      if (kind == Leftover::Temporary) {
        log::info("removed {} ({} bytes): the temporary file of a write that was cut short", log::quote(name),
                  static_cast<long long>(st.st_size));
      } else {
        log::info("removed {}: an empty file that held the name for a copy kept aside, whose placing was cut short",
                  log::quote(name));
      }
    }
  }
  return removed;
}

// The same in a folder named by its path; then, for each link of it that `linked` accepts and
// that the box's owner placed, beside the file it leads to, the leftovers of that file's writes.
template <typename Ours, typename Linked>
std::size_t removeTemporariesIn(const std::filesystem::path& folder, Ours&& ours, Linked&& linked) {
  // The way to the folder walked as every read and save walks it; the folder itself no link.
  Reached out;
  Walk walk(out);
  std::filesystem::path itself = folder.lexically_normal();
  if (!itself.has_filename() && itself.has_relative_path()) itself = itself.parent_path();
  const std::filesystem::path above = itself.has_parent_path() ? itself.parent_path() : std::filesystem::path(".");
  if (!walk.to(above, AT_FDCWD, above, false)) return 0;
  const FileDescriptor fd(::openat(walk.folder.get(), itself.filename().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0 || !wayIsTheOwners(walk.folder.get(), fd.get())) return 0;
  std::vector<std::string> links;
  std::size_t removed = removeTemporaries(fd.get(), fd.get(), ours, linked, &links);
  for (const auto& name : links) {
    auto reached = reach(folder / name);
    if (reached.place && reached.place->linked) removed += removeInterruptedWritesAt(reached.place->folder.get(), reached.place->name);
  }
  return removed;
}

}  // namespace

std::size_t removeInterruptedWritesAt(int folder, std::string_view target) {
  // A descriptor of its own for the listing, read from its start.
  const FileDescriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing.get() < 0) return 0;
  return removeTemporaries(
      folder, listing.get(), [&](std::string_view entry) { return leftoverOf(entry, target); },
      [](std::string_view) { return false; }, nullptr);
}

std::size_t removeInterruptedWrites(const std::filesystem::path& folder, std::string_view target) {
  return removeTemporariesIn(
      folder, [&](std::string_view entry) { return leftoverOf(entry, target); },
      [&](std::string_view entry) { return target.empty() || entry == target; });
}

std::size_t removeInterruptedWrites(const std::filesystem::path& folder, const std::set<std::string>& targets) {
  return removeTemporariesIn(
      folder,
      [&](std::string_view entry) {
        for (const auto& target : targets) {
          if (const Leftover kind = leftoverOf(entry, target); kind != Leftover::None) return kind;
        }
        return Leftover::None;
      },
      [&](std::string_view entry) { return targets.contains(std::string(entry)); });
}

namespace {

// Why a save reaches no place, as an error naming the file (and the folder missing, or the link
// refused, that stops it).
std::system_error unreached(const std::filesystem::path& path, const Reached& reached) {
  std::string what = "cannot write " + path.string() + ": ";
  if (reached.failure == Reached::Failure::Missing && !reached.missingFolder.empty()) {
    what += "the folder " + reached.missingFolder.string() + " is not there";
  } else if (reached.failure == Reached::Failure::Refused) {
    what += reached.why + ", and left as it is";
  } else {
    what += reached.why;
  }
  return std::system_error(reached.err, std::generic_category(), what);
}

// Whether a file is the null device, where the owner keeps no file (a link of theirs to /dev/null).
bool isNullDevice(const struct stat& st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3); }

// One info line a run: the owner keeps no such file, which every read and save of it meets.
void sayNullDevice(const std::filesystem::path& path) {
  if (log::firstOfRun("null " + path.native())) {
    log::info("{} leads to the null device: its owner keeps no such file, and nothing is read from it nor written there",
              log::quotePath(path));
  }
}

std::filesystem::path keepAsideIn(int folder, const std::string& entry, const std::string& name,
                                  const std::filesystem::path& at, std::string_view suffix,
                                  std::optional<std::string_view> text);
std::optional<std::string> readOpened(int fd, std::size_t maxBytes, std::string& why, bool cut);

// Whether `a` and `b` are one look: the same file, size and times.
bool sameLook(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mode == b.st_mode &&
         nanoseconds(a.st_mtim) == nanoseconds(b.st_mtim) && nanoseconds(a.st_ctim) == nanoseconds(b.st_ctim);
}

// Whether the entry `name` of the open folder, looked at as `there` (nothing: a null pointer), is
// the file `seen` tells of, by its bytes: its look alone where that tells, else its size and then
// a digest of its bytes, read again. Where they were read and found the same, `seen` takes the
// file's look now (see fileStillAsSeen).
bool isAsSeen(int folder, const std::string& name, const struct stat* there, FileSeen& seen) {
  switch (seen.kind) {
    case FileSeen::Kind::Unknown: return true;
    case FileSeen::Kind::Nothing: return there == nullptr;
    case FileSeen::Kind::File: break;
  }
  if (!there || !S_ISREG(there->st_mode)) return false;
  if (seen.lookTells && seen.matches(there)) return true;
  if (there->st_size != seen.size) return false;
  if (!seen.hasDigest) return seen.matches(there);  // a look is all that was taken
  const FileDescriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat before {}, after {};
  if (fd.get() < 0 || ::fstat(fd.get(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size != seen.size) {
    return false;
  }
  const struct timespec lookedAt = timeNow();
  Digest digest;
  char part[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), part, sizeof part);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    digest.add(std::string_view(part, static_cast<std::size_t>(n)));
  }
  FileSeen now = lookOf(fd.get(), before, lookedAt);
  digest.into(now);
  // Changed while it was read: not the file seen, whatever the bytes read.
  if (::fstat(fd.get(), &after) != 0 || !sameLook(before, after)) return false;
  if (now.digest[0] != seen.digest[0] || now.digest[1] != seen.digest[1]) return false;
  seen = now;
  return true;
}

}  // namespace

namespace {
bool flushing = true;
}  // namespace

void setFlushToDisk(bool on) { flushing = on; }
bool flushToDisk() { return flushing; }

void flushBoxFileSystem() {
  if (!flushing) return;
  const int root = ::open(boxPath("/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return;
  ::syncfs(root);
  ::close(root);
}

// A save in the making: the place reached and checked, and the temporary file beside it. Dropped
// before it is put in place, it removes the temporary file.
struct AtomicFileWrite::State {
  std::filesystem::path path;  // as the caller names it
  Place place;
  bool null = false;        // the null device: nothing is written
  bool othersLink = false;  // a link of someone else's at the name, replaced, never written through
  mode_t mode = 0644;
  std::optional<struct stat> owner;  // the file replaced, whose owner is kept
  std::string temp;                  // the temporary file's name in the place's folder
  std::filesystem::path tempPath;
  FileDescriptor fd;
  Digest digest;
  bool placed = false;

  ~State() {
    if (!placed && !temp.empty()) ::unlinkat(place.folder.get(), temp.c_str(), 0);
  }

  [[noreturn]] void fail(int err, const std::string& what) const {
    throw std::system_error(err, std::generic_category(), what);
  }

  // The look at the name now (nothing there: empty).
  std::optional<struct stat> lookAtName() const {
    struct stat st {};
    if (::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st;
    if (errno != ENOENT) fail(errno, "cannot write " + path.string() + ": " + std::strerror(errno));
    return std::nullopt;
  }

  // What may stand at the name for the save to replace it: a regular file, or someone else's link.
  void checkReplaceable(const std::optional<struct stat>& there) const {
    if (!there || S_ISREG(there->st_mode) || (othersLink && S_ISLNK(there->st_mode))) return;
    // What stands there is a message id of its own (the third value).
    throw FileError(EEXIST, {"cannot write %s: %s is %s, and left as it is",
                             {path.string(), place.path.string(), notRegularReason(there->st_mode)},
                             0b100});
  }

  // Keeps what stands at `entry` (the name itself, or the temporary name a file displaced by the
  // exchange now has) aside as a file that is not the one the box read.
  void keepFound(const std::string& entry, const FileSeen& seen, bool whileWritten) {
    std::filesystem::path kept;
    try {
      kept = keepAsideIn(place.folder.get(), entry, place.name, place.path, kFoundSuffix, std::nullopt);
    } catch (const std::system_error& e) {
      throw std::system_error(e.code(), "cannot write " + path.string() + ": it changed since the box read it, and " +
                                            e.what() + "; it is left as it is");
    }
    log::warning("{} is not the file the box read (it {} since{}): it is kept as {}, and the box's own is written",
                 log::quotePath(place.path), seen.kind == FileSeen::Kind::Nothing ? "appeared" : "changed",
                 whileWritten ? ", while the box wrote its own" : "", log::quotePath(kept));
    tellUserTranslated("file kept " + place.path.native(),
                       {{"%s changed on the box while it was in use.", {place.path.native()}},
                        {"It is kept as %s.", {kept.filename().native()}}},
                       NoticeKind::Warning);
  }

  // Puts the temporary file in place of the name. With `seen`, what stands there is first the
  // file the box read (by its bytes), or is kept aside; the two names are then exchanged, and what
  // the exchange displaced, changed or put there since that look, is kept aside too.
  void putInPlace(FileSeen* seen) {
    const int folder = place.folder.get();
    const char* name = place.name.c_str();
    constexpr int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      std::optional<struct stat> there = lookAtName();
      checkReplaceable(there);
      const bool checks = seen && !othersLink;
      if (checks && there && !isAsSeen(folder, place.name, &*there, *seen)) {
        // Not the file the box read: one that appeared where there was none, or another one, or
        // the same one changed since. It is kept before anything replaces it.
        keepFound(place.name, *seen, false);
        there = lookAtName();
        checkReplaceable(there);
      }
      if (!there) {
        // Nothing to replace: a rename that replaces nothing, so that a file put there meanwhile
        // is looked at as any other.
        if (renameInFolderNoReplace(folder, temp.c_str(), name) == 0) return;
        if (errno == EEXIST) continue;
        if (!placingRefused(errno)) fail(errno, "cannot write " + path.string() + ": " + std::strerror(errno));
        if (lookAtName()) continue;
      } else if (checks) {
        if (exchangeInFolder(folder, temp.c_str(), name) == 0) {
          // What was displaced now bears the temporary name: the file accepted above, unless it
          // changed or was replaced meanwhile.
          struct stat displaced {};
          const bool same = ::fstatat(folder, temp.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISREG(displaced.st_mode) && displaced.st_dev == there->st_dev &&
                            displaced.st_ino == there->st_ino && displaced.st_size == there->st_size &&
                            nanoseconds(displaced.st_mtim) == nanoseconds(there->st_mtim);
          if (!same) {
            try {
              keepFound(temp, FileSeen::of(*there), true);
            } catch (...) {
              // Nothing of it may be lost: the exchange is undone, and nothing is written.
              if (exchangeInFolder(folder, temp.c_str(), name) != 0) {
                log::error("{} could not be put back after a failed save: it is kept as {}", log::quotePath(place.path),
                           log::quote(temp));
                placed = true;  // the temporary name holds the user's file now: it stays
              }
              throw;
            }
          }
          ::unlinkat(folder, temp.c_str(), 0);
          return;
        }
        if (!placingRefused(errno)) fail(errno, "cannot write " + path.string() + ": " + std::strerror(errno));
        // No exchange on this file system: a last look just before the rename.
        const auto now = lookAtName();
        if (!now || !sameLook(*now, *there)) continue;
      }
      // rename replaces what is at the name, a link included, and never writes through it.
      if (renameInFolder(folder, temp.c_str(), name) != 0) {
        fail(errno, "cannot replace " + path.string() + ": " + std::strerror(errno));
      }
      return;
    }
    fail(EAGAIN, "cannot write " + path.string() + ": it keeps changing while the box writes it");
  }

  bool commit(FileSeen* seen) {
    if (null) {
      if (seen) *seen = FileSeen{};
      return false;
    }
    const int file = fd.get();
    try {
      setModeAndOwner(file, place.path, mode, owner ? &*owner : nullptr);
    } catch (const std::system_error& e) {
      fail(e.code().value(), "cannot set the mode of " + path.string());
    }
    if (flushToDisk() && flushFile(file) != 0) fail(errno, "cannot flush " + path.string());
    putInPlace(seen);
    placed = true;
    flushFolder(place.folder.get());
    if (seen) {
      struct stat written {};
      if (::fstat(file, &written) == 0) {
        *seen = FileSeen::of(written);  // just written: its look tells nothing alone
        digest.into(*seen);
      } else {
        *seen = FileSeen{};
      }
    }
    fd = FileDescriptor();
    // What an earlier write of this file left when it was killed before its rename.
    removeInterruptedWritesAt(place.folder.get(), place.name);
    return true;
  }
};

AtomicFileWrite::AtomicFileWrite(const std::filesystem::path& path, mode_t mode, SaveMode modeRule)
    : state_(std::make_unique<State>()) {
  State& save = *state_;
  save.path = path;
  auto reached = reach(path, true);
  // A link in a folder others may write is someone else's: it is replaced, never written through.
  // A link of the owner's that is not followed (its way or its end open to others) stays as it was
  // found: nothing is written through it, nor over it.
  if (!reached.place && reached.othersLink) {
    reached.place = placeItself(path);
    save.othersLink = true;
  }
  if (!reached.place) throw unreached(path, reached);
  save.place = std::move(*reached.place);
  const auto& there = save.place.there;
  if (there && isNullDevice(*there)) {
    sayNullDevice(path);
    save.null = true;
    return;
  }
  save.checkReplaceable(there);
  const bool keep = there && S_ISREG(there->st_mode) && modeRule == SaveMode::Kept;
  save.mode = keep ? there->st_mode & 07777 : mode;
  if (keep) save.owner = there;
  const int fd = createTemporaryAt(save.place.folder.get(), save.place.name, save.temp, createInFolder);
  if (fd < 0) {
    const int err = errno;
    save.temp.clear();
    throw cannotCreateBeside(save.place.path, err);
  }
  save.fd = FileDescriptor(fd);
  save.tempPath = save.place.path.parent_path() / save.temp;
}

AtomicFileWrite::~AtomicFileWrite() = default;

int AtomicFileWrite::descriptor() const { return state_->fd.get(); }

const std::filesystem::path& AtomicFileWrite::temporaryPath() const { return state_->tempPath; }

bool AtomicFileWrite::write(std::string_view part) {
  if (state_->null) return true;
  if (state_->fd.get() < 0) {
    errno = EBADF;
    return false;
  }
  if (!writeAll(state_->fd.get(), part)) return false;
  state_->digest.add(part);
  return true;
}

std::optional<std::string> AtomicFileWrite::readBack(std::size_t maxBytes) const {
  if (state_->fd.get() < 0) return std::string();
  std::string data;
  char part[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(state_->fd.get(), part, sizeof part, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return data;
    if (data.size() + static_cast<std::size_t>(n) > maxBytes) return std::nullopt;
    data.append(part, static_cast<std::size_t>(n));
    at += n;
  }
}

bool AtomicFileWrite::commit(FileSeen* seen) { return state_->commit(seen); }

bool writeFileAtomic(const std::filesystem::path& path, std::string_view data, mode_t mode, FileSeen* seen,
                     SaveMode modeRule) {
  AtomicFileWrite save(path, mode, modeRule);
  if (!save.write(data)) {
    throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
  }
  return save.commit(seen);
}

bool fileStillAsSeen(const std::filesystem::path& path, FileSeen& seen) {
  if (seen.kind == FileSeen::Kind::Unknown) return true;
  const auto reached = reach(path);
  if (!reached.place) return seen.kind == FileSeen::Kind::Nothing && reached.failure == Reached::Failure::Missing;
  const auto& there = reached.place->there;
  return isAsSeen(reached.place->folder.get(), reached.place->name, there ? &*there : nullptr, seen);
}

bool fileStillAsSeen(const std::filesystem::path& path, const FileSeen& seen) {
  FileSeen copy = seen;
  return fileStillAsSeen(path, copy);
}

bool mayBeLaterVersion(const FileSeen& last, const FileSeen& found) {
  return last.kind == FileSeen::Kind::File && found.kind == FileSeen::Kind::File && last.device == found.device;
}

namespace {
// Whether the open file holds `data` and nothing more: read in parts, each compared as it comes,
// so that no copy of the file is made.
bool holdsExactly(int fd, std::string_view data) {
  char part[65536];
  std::size_t at = 0;
  for (;;) {
    const ssize_t n = ::read(fd, part, sizeof part);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return at == data.size();
    const auto got = static_cast<std::size_t>(n);
    if (got > data.size() - at || std::memcmp(part, data.data() + at, got) != 0) return false;
    at += got;
  }
}
}  // namespace

bool writeFileIfChanged(const std::filesystem::path& path, std::string_view data, mode_t mode, FileSeen* seen) {
  const auto reached = reach(path);
  if (reached.place && reached.place->there) {
    const struct stat& st = *reached.place->there;
    if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == data.size()) {
      const FileDescriptor fd(
          ::openat(reached.place->folder.get(), reached.place->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      struct stat opened {};
      if (fd.get() >= 0 && ::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode)) {
        const struct timespec lookedAt = timeNow();
        if (holdsExactly(fd.get(), data)) {
          // Nothing is lost where nothing is written: the file there is the one seen now.
          if (seen && !(seen->lookTells && seen->hasDigest && seen->matches(&opened))) {
            *seen = lookOf(fd.get(), opened, lookedAt);
            digestInto(*seen, data);
          }
          return false;
        }
      }
    }
  }
  return writeFileAtomic(path, data, mode, seen);
}

void setKeepAsideCalls(KeepAsideCalls calls) { keepAsideCalls = std::move(calls); }

std::filesystem::path keepAside(const std::filesystem::path& file, std::string_view suffix,
                                std::optional<std::string_view> text) {
  // A link the box's owner placed: what it leads to is kept, beside it; else what stands at the
  // name itself.
  auto reached = reach(file);
  if (!reached.place || !reached.place->linked) {
    reached.place = placeItself(file);
    if (!reached.place) {
      throw std::system_error(errno, std::generic_category(), "cannot keep " + file.string() + " aside");
    }
  }
  return keepAsideIn(reached.place->folder.get(), reached.place->name, reached.place->name, reached.place->path, suffix,
                     text);
}

namespace {

// keepAside in the open folder: `entry` is kept (without a text), under names made of `name`.
std::filesystem::path keepAsideIn(int folder, const std::string& entry, const std::string& name,
                                  const std::filesystem::path& at, std::string_view suffix,
                                  std::optional<std::string_view> text) {
  auto failure = [&](int err, const std::string& why) {
    return std::system_error(err, std::generic_category(), "cannot keep " + at.string() + " aside" + why);
  };
  std::vector<std::string> names;
  for (int n = 0; n < kKeptNamesMax; ++n) {
    names.push_back(name + std::string(suffix) + (n ? "." + std::to_string(n) : ""));
  }
  auto keptAs = [&](const std::string& kept) { return at.parent_path() / kept; };

  struct stat self {};
  if (!text && ::fstatat(folder, entry.c_str(), &self, AT_SYMLINK_NOFOLLOW) != 0) throw failure(errno, "");
  // Kept already: the same text, or the same file.
  for (const auto& kept : names) {
    struct stat st {};
    if (::fstatat(folder, kept.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!text) {
      if (st.st_dev == self.st_dev && st.st_ino == self.st_ino) return keptAs(kept);
    } else if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) == text->size()) {
      if (const auto there = readRegularFileAt(folder, kept); there && *there == *text) return keptAs(kept);
    }
  }
  // The first free name; `place` puts it there, never over anything (0, or the error it met). A
  // name taken is passed over; nothing when the file system refuses to place it that way
  // (placingRefused, the error in `refused`), which another way may still do.
  int refused = 0;
  auto take = [&](auto&& place) -> std::optional<std::filesystem::path> {
    for (const auto& kept : names) {
      const int err = place(kept);
      if (err == 0) {
        flushFolder(folder);
        return keptAs(kept);
      }
      if (err == EEXIST) continue;
      if (placingRefused(err)) {
        refused = err;
        return std::nullopt;
      }
      throw failure(err, " as " + kept);
    }
    throw failure(EEXIST, ": " + names.front() + " to " + names.back() + " are all taken");
  };
  auto errorOf = [](int rc) { return rc == 0 ? 0 : errno; };
  // A copy under the first free name: written whole by `write` to a temporary file of its own
  // beside the file (named as writeFileAtomic names its own, so that what a kill leaves is
  // removed as theirs are), flushed, and only then given the kept name, never over anything: a
  // hard link of it (the temporary name then removed), or, where the file system makes none, an
  // exclusive rename. Where it makes neither (some network file systems), the name is first taken
  // by an empty file created exclusively, which the copy is renamed over. A kept name never holds
  // a part of the text; a failure leaves nothing behind.
  auto copy = [&](auto&& write, mode_t mode) {
    std::string temp;
    const int fd = createTemporaryAt(folder, name, temp, createInFolder);
    if (fd < 0) throw failure(errno, "");
    bool done = write(fd) && (setFileMode(fd, mode) == 0 || settingRefused(errno)) && (!flushToDisk() || flushFile(fd) == 0);
    int err = errno;
    if (::close(fd) != 0 && done) {
      done = false;
      err = errno;
    }
    if (!done) {
      ::unlinkat(folder, temp.c_str(), 0);
      throw failure(err, "");
    }
    const auto placeCopy = [&](const std::string& kept) {
      if (linkInFolder(folder, temp.c_str(), kept.c_str()) == 0) {
        ::unlinkat(folder, temp.c_str(), 0);
        return 0;
      }
      if (!placingRefused(errno)) return errno;
      if (renameInFolderNoReplace(folder, temp.c_str(), kept.c_str()) == 0) return 0;
      if (!placingRefused(errno)) return errno;
      const int reserved = createInFolder(folder, kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (reserved < 0) return errno;
      // Marked by its time, so that a reservation a kill leaves is known for one and removed. Both
      // times are given: FUSE's exFAT and vfat take an access time left as it is for "now" for both.
      const struct timespec times[2] = {{kReservationTime, 0}, {kReservationTime, 0}};
      setFileTimes(reserved, times);
      ::close(reserved);
      if (renameInFolder(folder, temp.c_str(), kept.c_str()) != 0) {
        const int renameErr = errno;
        ::unlinkat(folder, kept.c_str(), 0);
        return renameErr;
      }
      return 0;
    };
    std::optional<std::filesystem::path> kept;
    try {
      kept = take(placeCopy);
    } catch (...) {
      ::unlinkat(folder, temp.c_str(), 0);
      throw;
    }
    if (!kept) {
      ::unlinkat(folder, temp.c_str(), 0);
      throw failure(refused, "");
    }
    return *kept;
  };
  if (!text) {
    if (!S_ISDIR(self.st_mode)) {
      // A hard link of it (of a symbolic link, the link itself, unfollowed): it stays in its place.
      if (auto kept = take([&](const std::string& kept) {
            return errorOf(linkInFolder(folder, entry.c_str(), kept.c_str()));
          })) {
        return *kept;
      }
      // Where no link can be made, a regular file that can be read is copied, read through no link
      // and never waiting on a FIFO.
      const FileDescriptor source(::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      struct stat st {};
      if (source.get() >= 0 && ::fstat(source.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        return copy([&](int fd) {
          char buffer[65536];
          for (;;) {
            const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n == 0;
            if (!writeAll(fd, std::string_view(buffer, static_cast<std::size_t>(n)))) return false;
          }
        }, st.st_mode & 0777);
      }
    }
    // A folder, or what can neither be linked nor read: moved there (whoever keeps it aside puts
    // something else in its place).
    if (auto kept = take([&](const std::string& kept) {
          return errorOf(renameInFolderNoReplace(folder, entry.c_str(), kept.c_str()));
        })) {
      return *kept;
    }
    throw failure(refused, "");
  }
  // The text written whole to a file of its own, which then takes a free name.
  return copy([&](int out) { return writeAll(out, *text); }, 0644);
}

}  // namespace

std::string notRegularReason(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link, not followed";
  if (S_ISDIR(mode)) return "a folder, not a file";
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  return "not a regular file";
}

std::string notRegularReason(const std::filesystem::path& path) {
  const auto reached = reach(path);
  if (!reached.place) return reached.why;
  if (!reached.place->there) return std::strerror(ENOENT);
  return notRegularReason(reached.place->there->st_mode);
}

FileDescriptor openForReading(const std::filesystem::path& path, std::string& why, bool& missing) {
  FileSeen seen;
  return openForReading(path, why, missing, seen);
}

FileDescriptor openForReading(const std::filesystem::path& path, std::string& why, bool& missing, FileSeen& seen) {
  missing = false;
  seen = FileSeen{};
  const auto reached = reach(path);
  if (!reached.place) {
    missing = reached.failure == Reached::Failure::Missing;
    if (missing) seen = FileSeen::nothing();
    why = reached.why;
    return {};
  }
  const Place& place = *reached.place;
  if (!place.there) {
    missing = true;
    why = std::strerror(ENOENT);
    seen = FileSeen::nothing();
    return {};
  }
  // A look first, so that nothing but a regular file is ever opened (opening a device may act).
  if (!S_ISREG(place.there->st_mode)) {
    if (isNullDevice(*place.there)) {
      // A link of the owner's to the null device: the owner keeps no such file.
      sayNullDevice(path);
      missing = true;
      why = "the null device";
      seen = FileSeen::nothing();
      return {};
    }
    why = notRegularReason(place.there->st_mode);
    return {};
  }
  // The file may change between the look and the open: the descriptor is looked at again.
  FileDescriptor fd(::openat(place.folder.get(), place.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    missing = errno == ENOENT || errno == ENOTDIR;
    why = errno == ELOOP ? notRegularReason(S_IFLNK) : std::strerror(errno);
    return fd;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    why = std::strerror(errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    why = notRegularReason(st.st_mode);
    return {};
  }
  seen = lookOf(fd.get(), st, timeNow());
  return fd;
}

bool fileIsMissing(const std::filesystem::path& path) {
  const auto reached = reach(path);
  if (!reached.place) return reached.failure == Reached::Failure::Missing;
  // The null device where a file goes (a link of the owner's to it): the owner keeps no such file.
  return !reached.place->there || isNullDevice(*reached.place->there);
}

std::optional<struct stat> fileStatus(const std::filesystem::path& path) {
  auto reached = reach(path);
  return reached.place ? reached.place->there : std::nullopt;
}


namespace {

constexpr std::string_view kTooLarge = "larger than ";
std::string tooLarge(std::size_t maxBytes) { return std::string(kTooLarge) + std::to_string(maxBytes) + " bytes"; }

// Reads an open descriptor when it is a regular file: whole when it holds at most maxBytes, else
// its first maxBytes bytes with `cut`, or nothing; closes it. On failure `why` is set.
std::optional<std::string> readOpened(int fd, std::size_t maxBytes, std::string& why, bool cut = false) {
  auto fail = [&](std::string reason) -> std::optional<std::string> {
    ::close(fd);
    why = std::move(reason);
    return std::nullopt;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(notRegularReason(st.st_mode));
  if (!cut && static_cast<std::uintmax_t>(st.st_size) > maxBytes) return fail(tooLarge(maxBytes));
  std::string data;
  data.reserve(std::min(maxBytes, static_cast<std::size_t>(st.st_size)));
  char buf[65536];
  for (;;) {
    const std::size_t want = cut ? std::min(sizeof buf, maxBytes - data.size()) : sizeof buf;
    if (want == 0) break;
    ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > maxBytes) return fail(tooLarge(maxBytes));
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

// Reads a regular file whole; on failure `why` is set and `missing` tells a file that is not there.
std::optional<std::string> readRegular(const std::filesystem::path& path, std::size_t maxBytes, std::string& why,
                                       bool& missing, bool cut, FileSeen& seen, bool wantDigest) {
  FileDescriptor fd = openForReading(path, why, missing, seen);
  if (fd.get() < 0) return std::nullopt;
  auto data = readOpened(fd.release(), maxBytes, why, cut);
  if (!data) {
    seen = FileSeen{};
  } else if (wantDigest) {
    digestInto(seen, *data);
  }
  return data;
}

// A refusal or an error (not a missing file) logged once per run.
void logUnread(const std::filesystem::path& path, const std::string& why) {
  log::once(log::Level::Warning, "read " + path.native() + ": " + why, "cannot read {}: {}", log::quotePath(path), why);
}

// readRegular, logging a refusal or an error (not a missing file) once per run.
std::optional<std::string> readLogged(const std::filesystem::path& path, std::size_t maxBytes, std::string& why,
                                      bool cut, FileSeen& seen, bool wantDigest = false) {
  bool missing = false;
  auto data = readRegular(path, maxBytes, why, missing, cut, seen, wantDigest);
  if (!data && !missing) logUnread(path, why);
  return data;
}
}  // namespace

bool readFileInParts(const std::filesystem::path& path, std::string& why, std::size_t maxBytes,
                     const std::function<bool(std::string_view)>& part, std::size_t partBytes) {
  bool missing = false;
  const FileDescriptor fd = openForReading(path, why, missing);
  auto fail = [&](std::string reason) {
    why = std::move(reason);
    logUnread(path, why);
    return false;
  };
  if (fd.get() < 0) {
    if (!missing) logUnread(path, why);
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(notRegularReason(st.st_mode));
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) return fail(tooLarge(maxBytes));
  std::string buffer(std::max<std::size_t>(partBytes, 1), '\0');
  std::size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) return true;
    total += static_cast<std::size_t>(n);
    if (total > maxBytes) return fail(tooLarge(maxBytes));
    if (!part(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return true;
  }
}

bool readRefusedAsTooLarge(std::string_view why) { return why.starts_with(kTooLarge) && why.ends_with(" bytes"); }

std::optional<std::string> readFile(const std::filesystem::path& path, std::string& why, std::size_t maxBytes) {
  FileSeen seen;
  return readLogged(path, maxBytes, why, false, seen);
}

std::optional<std::string> readFile(const std::filesystem::path& path, std::string& why, FileSeen& seen,
                                    std::size_t maxBytes) {
  return readLogged(path, maxBytes, why, false, seen, true);
}

std::optional<std::string> readFileStart(const std::filesystem::path& path, std::size_t maxBytes) {
  std::string why;
  FileSeen seen;
  return readLogged(path, maxBytes, why, true, seen);
}

std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes) {
  std::string why;
  return readFile(path, why, maxBytes);
}

std::optional<std::string> readRegularFileAt(int folder, const std::string& name) {
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string why;
  return readOpened(fd, kReadFileMax, why);
}

AppendFile::AppendFile(const std::filesystem::path& path) {
  // Reached as reads and saves reach a file: through a link the owner placed (a log kept on a
  // disk), its missing folders made; only a regular file is written, never a FIFO (without a
  // reader a FIFO refuses a non-blocking open for writing, ENXIO; with one, fstat tells it apart).
  const auto reached = reach(path, true);
  if (!reached.place) return;
  const Place& place = *reached.place;
  if (place.there && !S_ISREG(place.there->st_mode)) return;
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = -1;
  if (!place.there) {
    fd = ::openat(place.folder.get(), place.name.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    created_ = fd >= 0;
  }
  if (fd < 0) fd = ::openat(place.folder.get(), place.name.c_str(), kFlags);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool AppendFile::append(std::string_view text) { return fd_ >= 0 && writeAll(fd_, text); }

bool appendToFile(const std::filesystem::path& path, std::string_view text) {
  AppendFile file(path);
  return file.append(text);
}

}  // namespace e2
