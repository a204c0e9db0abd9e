// A file's identity: its look (which file, its kind, size and times) and, where the look cannot
// tell, its bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "e2/base/files/place.hpp"

namespace e2 {
namespace fileio {
namespace {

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

}  // namespace

std::optional<FileSeen> digestOf(int fd, long fileSystem) {
  struct stat before {}, after {};
  if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) return std::nullopt;
  const struct timespec lookedAt = timeNow();
  Digest digest;
  char part[65536];
  off_t at = 0;
  const auto add = [&](std::string_view bytes) {
    digest.add(bytes);
    return true;
  };
  if (readToEnd(fd, part, sizeof part, add, &at) != 0) return std::nullopt;
  // Changed while it was read: not one file, whatever the bytes read.
  if (::fstat(fd, &after) != 0 || !(Look::of(before) == Look::of(after))) return std::nullopt;
  FileSeen now = lookOf(fd, before, lookedAt, fileSystem);
  digest.into(now);
  return now;
}

struct timespec timeNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

bool lookTellsOf(int fd, const struct stat& st, const struct timespec& lookedAt, long fileSystem) {
  const long long last = std::max(nanoseconds(st.st_ctim), nanoseconds(st.st_mtim));
  const bool wholeSeconds = st.st_ctim.tv_nsec == 0 && st.st_mtim.tv_nsec == 0;
  return last + (wholeSeconds ? kRacyNanosecondsInSeconds : kRacyNanoseconds) < nanoseconds(lookedAt) &&
         looksAreKept(fileSystemOf(fd, fileSystem));
}

FileSeen lookOf(int fd, const struct stat& st, const struct timespec& lookedAt, long fileSystem) {
  FileSeen seen = FileSeen::of(st);
  seen.lookTells = lookTellsOf(fd, st, lookedAt, fileSystem);
  return seen;
}

void digestInto(FileSeen& seen, std::string_view bytes) {
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  seen.hasDigest = true;
  seen.digest[0] = hash.low64;
  seen.digest[1] = hash.high64;
}

bool isAsSeen(int folder, const std::string& name, const struct stat* there, FileSeen& seen) {
  switch (seen.kind) {
    case FileSeen::Kind::Unknown: return true;
    case FileSeen::Kind::Nothing: return there == nullptr;
    case FileSeen::Kind::File: break;
  }
  if (!there || !S_ISREG(there->st_mode)) return false;
  const Look look = Look::of(*there);
  if (seen.lookTells && seen.look == look) return true;
  if (there->st_size != seen.look.size) return false;
  if (!seen.hasDigest) return seen.look == look;  // a look is all that was taken
  const FileDescriptor fd(openRegularAt(folder, name.c_str()));
  if (fd.get() < 0) return false;
  auto now = digestOf(fd.get(), -1);
  if (!now || now->look.size != seen.look.size || !now->sameBytes(seen)) return false;
  seen = *now;
  return true;
}

}  // namespace fileio

Look Look::of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_mode, st.st_size, st.st_mtim, st.st_ctim};
}

bool Look::operator==(const Look& other) const {
  return sameFile(other) && mode == other.mode && size == other.size &&
         fileio::nanoseconds(modified) == fileio::nanoseconds(other.modified) &&
         fileio::nanoseconds(changed) == fileio::nanoseconds(other.changed);
}

FileSeen FileSeen::of(const struct stat& st) {
  FileSeen seen;
  seen.kind = Kind::File;
  seen.look = Look::of(st);
  return seen;
}

bool FileSeen::matches(const struct stat* there) const {
  switch (kind) {
    case Kind::Unknown: return true;
    case Kind::Nothing: return there == nullptr;
    case Kind::File: break;
  }
  return there && S_ISREG(there->st_mode) && look == Look::of(*there);
}

bool fileStillAsSeen(const std::filesystem::path& path, FileSeen& seen) {
  if (seen.kind == FileSeen::Kind::Unknown) return true;
  const auto reached = fileio::reach(path);
  if (!reached.place) return seen.kind == FileSeen::Kind::Nothing && reached.failure == fileio::Reached::Failure::Missing;
  const auto& there = reached.place->there;
  return fileio::isAsSeen(reached.place->folder.get(), reached.place->name, there ? &*there : nullptr, seen);
}

bool fileStillAsSeen(const std::filesystem::path& path, const FileSeen& seen) {
  FileSeen copy = seen;
  return fileStillAsSeen(path, copy);
}

bool mayBeLaterVersion(const FileSeen& last, const FileSeen& found) {
  return last.kind == FileSeen::Kind::File && found.kind == FileSeen::Kind::File && last.look.device == found.look.device;
}

}  // namespace e2
