#pragma once
// What the file helpers of this folder share, and nothing else includes: the system calls a test
// may stand in for, the place a path reaches (the walk), a file's look and bytes, and the loops
// that read and write an open file.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <unistd.h>

#include "e2/base/fileerror.hpp"
#include "e2/base/files.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace e2::fileio {

// ---- the system calls (calls.cpp): a test's stand-in where one is set ----

int linkAt(int folder, const char* from, const char* to);
int renameNoReplaceAt(int folder, const char* from, const char* to);
int renameOverAt(int folder, const char* from, const char* to);
int exchangeAt(int folder, const char* from, const char* to);
int createAt(int folder, const char* name, int flags, mode_t mode);
int flushFile(int fd);
int setFileMode(int fd, mode_t mode);
int setFileTimes(int fd, const struct timespec times[2]);
// The file system of an open file (fstatfs's f_type), or -1; `known` (not -1) where the caller
// knows it already (the folder it lies in was looked at).
long fileSystemOf(int fd, long known = -1);
// Whether a test stands in for the file system's type.
bool fileSystemReplaced();

// A folder's entries written out after a rename, a link or a removal in it, where writes are
// flushed: the file system may otherwise bring the old entry back after a power cut. A failure is
// no failure of the change (it is made), said once in the debug log.
void flushFolder(int folder);

// The errors of a file system that cannot make a hard link, or an exclusive rename, at all (vfat,
// exFAT and many FUSE file systems: EPERM or EOPNOTSUPP; some network file systems: EINVAL; an old
// kernel: ENOSYS), or not of this file (fs.protected_hardlinks: EPERM for another user's file that
// cannot be read and written; a file at its most links: EMLINK; a mount of its own: EXDEV).
inline bool placingRefused(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == EINVAL || err == ENOSYS || err == EXDEV || err == EMLINK;
}

// The errors of a change of mode or owner the file system or the system refuses (vfat, exFAT
// through FUSE: EPERM, ENOSYS, EOPNOTSUPP; an owner the box's user may not give: EPERM, EINVAL):
// the file keeps what it got, and nothing else is wrong with it.
inline bool settingRefused(int err) {
  return err == EPERM || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL || err == EACCES || err == EROFS;
}

// ---- reading and writing an open file (io.cpp) ----

// Writes all of `data` at the file's position; false (errno set) when it cannot.
bool writeAll(int fd, std::string_view data);
// Reads an open file to its end, from its position, or from `*at` with pread (moved on): each
// read goes where `room()` says (a span of bytes; an empty one stops the reading), and `took(n)`
// is told how many it got. 0 at the end or once stopped; else the error of a read that failed.
template <typename Room, typename Took>
int readAll(int fd, Room&& room, Took&& took, off_t* at = nullptr) {
  for (;;) {
    const std::pair<char*, std::size_t> into = room();
    if (into.second == 0) return 0;
    const ssize_t n = at ? ::pread(fd, into.first, into.second, *at) : ::read(fd, into.first, into.second);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (at) *at += n;
    if (!took(static_cast<std::size_t>(n))) return 0;
  }
}
// The same in parts of at most `size` bytes of `buffer`, each handed to `take` (valid during the
// call), which returns false to stop.
template <typename Take>
int readToEnd(int fd, char* buffer, std::size_t size, Take&& take, off_t* at = nullptr) {
  return readAll(
      fd, [&] { return std::pair<char*, std::size_t>(buffer, size); },
      [&](std::size_t n) { return take(std::string_view(buffer, n)); }, at);
}

// ---- a file's look and bytes (look.cpp) ----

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
void digestInto(FileSeen& seen, std::string_view bytes);

struct timespec timeNow();
// What a save or a read found of an open file, looked at (`st`) at `lookedAt`: its look, whether
// that tells alone, no bytes yet. `fileSystem`: its file system's type where known, else -1.
FileSeen lookOf(int fd, const struct stat& st, const struct timespec& lookedAt, long fileSystem = -1);
// Whether the look `st` of an open file, taken at `lookedAt`, tells alone that it is unchanged
// while a later look is the same: its file system keeps looks, and its last change lies well
// before the look (a change within the same tick of the clock would keep the times).
bool lookTellsOf(int fd, const struct stat& st, const struct timespec& lookedAt, long fileSystem = -1);

// Whether the entry `name` of the open folder, looked at as `there` (nothing: a null pointer), is
// the file `seen` tells of, by its bytes: its look alone where that tells, else its size and then
// a digest of its bytes, read again. Where they were read and found the same, `seen` takes the
// file's look now (see fileStillAsSeen).
bool isAsSeen(int folder, const std::string& name, const struct stat* there, FileSeen& seen);
// What a read of the open file from its start finds: its look (taken before it was read, with
// whether it tells alone; `fileSystem` its type where known, else -1) and a digest of its bytes;
// nothing where it cannot be read whole, or changed while it was read.
std::optional<FileSeen> digestOf(int fd, long fileSystem);

// ---- the way to a file (walk.cpp) ----

// An open folder reached by a walk: its own descriptor, or one a remembered way keeps open (and
// shares while it is used).
class OpenFolder {
 public:
  // A folder a remembered way keeps open: its descriptor, which file it is, its file system's
  // type, the path it was reached by and its real path.
  struct Kept {
    FileDescriptor fd;
    dev_t device = 0;
    ino_t inode = 0;
    long fileSystem = -1;
    std::string path;
    std::string realPath;
  };

  OpenFolder() = default;
  explicit OpenFolder(FileDescriptor fd) : own_(std::move(fd)) {}
  explicit OpenFolder(std::shared_ptr<const Kept> kept) : shared_(std::move(kept)) {}
  int get() const { return shared_ ? shared_->fd.get() : own_.get(); }
  // Its file system's type where the walk knows it (a remembered folder's), else -1.
  long fileSystem() const { return shared_ ? shared_->fileSystem : -1; }
  // Its own descriptor, given up (none for a remembered folder).
  FileDescriptor takeOwn() { return std::move(own_); }
  // The remembered folder it is, or none.
  const std::shared_ptr<const Kept>& kept() const { return shared_; }

 private:
  FileDescriptor own_;
  std::shared_ptr<const Kept> shared_;
};

// Where reads and saves of a path go: a name in an open folder.
struct Place {
  OpenFolder folder;
  std::string folderPath;            // the real path of the folder, for messages
  std::string name;
  bool linked = false;               // reached through a symbolic link
  std::optional<struct stat> there;  // what stands at the name (not followed), when anything does

  // The folder's path and the name, for messages.
  std::filesystem::path path() const;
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
  // Refused: how (a refusal form, kIn... below: an English message id whose first "%s" is the
  // folder, the second why others may write it), the folder and why; `why` is them filled.
  const char* form = nullptr;
  std::string formFolder;
  const char* formWhy = nullptr;
  // Other: the reason, where it is one of the helpers' own texts (a message id), not the system's.
  const char* ownReason = nullptr;
};

// The forms of a refusal of the way to a file.
inline constexpr const char* kLinkIn = "a symbolic link in %s, a folder others may write (%s), not followed";
inline constexpr const char* kLinkInto = "a symbolic link into %s, a folder others may write (%s), not followed";
inline constexpr const char* kLinkOnTheWay = "a symbolic link on the way, in %s, a folder others may write (%s), not followed";
inline constexpr const char* kWayThrough = "the way passes through %s, a folder others may write (%s)";

// The place reads and saves of `path` reach: the path itself, or, where it is a symbolic link the
// box's owner placed, the end of its links. The whole way is walked: to the folder that holds the
// path, and to each folder a link of the chain names, each folder opened by itself without
// following a link and checked as opened, ".." taken from the folder reached. A link is followed
// only where nobody else can have placed it nor what it leads to (see files.hpp). Missing: a
// folder on the way is not there (a link to a disk that is not mounted). Nothing at the place's
// name is no failure: `there` is empty. With `create`, the folders of the path itself that are
// missing are made. With `followLink` false, a link at the path's own name is not followed (the
// place is the link).
Reached reach(const std::filesystem::path& path, bool create = false, bool followLink = true);
// The folder that holds `path`, walked to as reach() walks, and its name there, not followed;
// nothing, errno set, when the folder cannot be reached.
std::optional<Place> placeItself(const std::filesystem::path& path);
// The folder `path` itself, walked to as reach() walks a folder (a link the owner placed at its
// name followed as one on the way); nothing when it cannot be reached.
std::optional<OpenFolder> reachFolder(std::string_view path, bool create, Reached& out);
// A path cut at its last "/": the folder ("." where there is none, "/" for the root) and the name.
std::pair<std::string_view, std::string_view> folderAndName(std::string_view path);
// Why others than the box's owners may write in the folder of that look ("anyone may write it",
// ...), or nothing where only they may.
const char* othersWriteWhy(const struct stat& folder);
// The same of an open folder (true, with a reason, where it cannot be looked at).
const char* othersWriteWhy(int folder);

// Why a save (`removal`: a removal) reaches no place, as an error naming the file (and the folder
// missing, or the link refused, that stops it), in message ids.
FileError unreached(const std::filesystem::path& path, const Reached& reached, bool removal = false);
// A failure of the system (`err`) met while doing `what` (an English message id whose "%s" are the
// file's path and the system's text) to the file at `path`.
FileError systemFailure(const char* what, const std::filesystem::path& path, int err);

// ---- the rest, shared ----

// Whether a file is the null device, where the owner keeps no file (a link of theirs to /dev/null).
bool isNullDevice(const struct stat& st);
// One info line a run: the owner keeps no such file, which every read and save of it meets.
void sayNullDevice(const std::filesystem::path& path);
// One warning a run of each place: someone else's link stood where a file of the box goes, and
// what the box did to it (`done`: "replaced by the box's file", "removed").
void sayOthersLink(const std::filesystem::path& place, std::string_view done);

// Creates a new file named by atomicWriteTemporary in the folder (mode 0600 until it is written);
// the name is returned in `temp`. Never follows or reuses what is there.
int createTemporaryAt(int folder, const std::string& name, std::string& temp);

// keepAside in the open folder: `entry` is kept (without a text), under names made of `name`
// (`at` the file's path, for messages).
std::filesystem::path keepAsideIn(int folder, const std::string& entry, const std::string& name,
                                  const std::filesystem::path& at, std::string_view suffix,
                                  std::optional<std::string_view> text);

// A regular file of an open folder opened for reading (a link never followed, a FIFO never
// waited on); -1 when it cannot be.
int openRegularAt(int folder, const char* name);

}  // namespace e2::fileio
