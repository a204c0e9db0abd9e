#include "e2/base/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"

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
int flushFile(int fd) { return keepAsideCalls.flush ? keepAsideCalls.flush(fd) : ::fsync(fd); }

// The errors of a file system that cannot make a hard link, or an exclusive rename, at all (vfat,
// exFAT and many FUSE file systems: EPERM or EOPNOTSUPP; some network file systems: EINVAL; an old
// kernel: ENOSYS), or not of this file (fs.protected_hardlinks: EPERM for another user's file that
// cannot be read and written; a file at its most links: EMLINK; a mount of its own: EXDEV).
bool placingRefused(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == EINVAL || err == ENOSYS || err == EXDEV || err == EMLINK;
}

}  // namespace

namespace {
// Creates a new file ".<name>.XXXXXX" (six random letters) in the folder; the name is returned in
// `temp`. Never follows or reuses what is there. `create` opens it (openat, or keepAside's).
int createTemporaryAt(int folder, const std::string& name, std::string& temp, int (*create)(int, const char*, int, mode_t)) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    temp = "." + name + ".";
    for (unsigned char r : random) temp += kLetters[r % (sizeof kLetters - 1)];
    int fd = create(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int openInFolder(int folder, const char* name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); }

int createTemporaryAt(int folder, const std::string& name, std::string& temp) {
  return createTemporaryAt(folder, name, temp, openInFolder);
}
}  // namespace

namespace {

// How many symbolic links, one naming the next, a path may end in (as SYMLOOP_MAX bounds them).
constexpr int kLinksMax = 8;

constexpr const char* kLinkInOpenFolder = "a symbolic link in a folder others may write, not followed";
constexpr const char* kLinkIntoOpenFolder = "a symbolic link into a folder others may write, not followed";
constexpr const char* kLinkThroughOpenFolder = "a symbolic link through a folder others may write, not followed";

// Whether others than the box's owner may write in an open folder: its group or anyone may, it is
// sticky (such as /tmp), or it is another user's (not root's, not the box's own user's). A link
// in such a folder, or one that leads into such a folder, may have been placed by someone else.
bool othersMayWrite(int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return true;
  return (st.st_mode & (S_IWGRP | S_IWOTH | S_ISVTX)) != 0 || (st.st_uid != 0 && st.st_uid != ::geteuid());
}

// Opens the folder a link's text `up` names (its folder part), from the open folder `from` that
// holds the link (an absolute one from "/"), one name at a time: a symbolic link among those names
// that lies in a folder others may write is not followed (nothing, `refused` set), as someone else
// may have placed it; else nothing with errno set when a folder cannot be opened.
FileDescriptor openFolderOnTheWay(int from, const std::filesystem::path& up, bool& refused) {
  FileDescriptor current(::openat(from, up.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const auto& part : up.relative_path()) {
    if (current.get() < 0) break;
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    struct stat st {};
    if (::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
        othersMayWrite(current.get())) {
      refused = true;
      return {};
    }
    current = FileDescriptor(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  return current;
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
};

// The place reads and saves of `path` reach: the path itself, or, where it is a symbolic link the
// box's owner placed, the end of its links (a link, the link it names, ...: at most kLinksMax,
// ELOOP beyond). A link is followed only where nobody else can have placed it nor what it leads
// to: the folder that holds it and every folder its links lead into are written by their owner
// only (othersMayWrite), and no link on the way lies in a folder others may write. An absolute link names a path of the machine, as the kernel reads it
// (and every Python plug-in with it). Missing: a folder on the way is not there (a link to a disk
// that is not mounted). Nothing at the place's name is no failure: `there` is empty.
Reached reach(const std::filesystem::path& path) {
  Reached out;
  const auto fail = [&](Reached::Failure kind, int err, std::string why) {
    out.failure = kind;
    out.err = err;
    out.why = std::move(why);
    return std::move(out);
  };
  const auto failErrno = [&](int err) {
    return fail(err == ENOENT || err == ENOTDIR ? Reached::Failure::Missing : Reached::Failure::Other, err, std::strerror(err));
  };
  Place place;
  std::filesystem::path folderPath = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  place.name = path.filename().string();
  place.folder = FileDescriptor(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (place.folder.get() < 0) return failErrno(errno);
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return failErrno(errno);
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      place.there = st;
      break;
    }
    if (links == 0 && othersMayWrite(place.folder.get())) return fail(Reached::Failure::Refused, EPERM, kLinkInOpenFolder);
    if (links == kLinksMax) return fail(Reached::Failure::Other, ELOOP, std::strerror(ELOOP));
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(place.folder.get(), place.name.c_str(), buffer, sizeof buffer);
    if (n < 0) return failErrno(errno);
    if (static_cast<std::size_t>(n) == sizeof buffer) return failErrno(ENAMETOOLONG);
    const std::filesystem::path to(std::string(buffer, static_cast<std::size_t>(n)));
    std::string name = to.filename().string();
    if (name.empty() || name == "." || name == "..") {
      return fail(Reached::Failure::Other, EISDIR, "a symbolic link to a folder, not a file");
    }
    const auto up = to.parent_path();
    std::filesystem::path next = to.is_absolute() ? up : (folderPath / up).lexically_normal();
    bool refused = false;
    FileDescriptor folder = openFolderOnTheWay(place.folder.get(), up, refused);
    if (refused) return fail(Reached::Failure::Refused, EPERM, kLinkThroughOpenFolder);
    if (folder.get() < 0) return failErrno(errno);
    if (othersMayWrite(folder.get())) return fail(Reached::Failure::Refused, EPERM, kLinkIntoOpenFolder);
    place.folder = std::move(folder);
    place.name = std::move(name);
    place.linked = true;
    folderPath = std::move(next);
  }
  place.path = folderPath / place.name;
  out.place = std::move(place);
  return out;
}

// The folder that holds `path` (not followed) and its name there; nothing, errno set, when the
// folder cannot be opened.
std::optional<Place> placeItself(const std::filesystem::path& path) {
  Place place;
  place.folder = FileDescriptor(
      ::open((path.has_parent_path() ? path.parent_path() : std::filesystem::path(".")).c_str(),
             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (place.folder.get() < 0) return std::nullopt;
  place.name = path.filename().string();
  place.path = path;
  return place;
}

}  // namespace

void writeFileAtomicAt(int folder, const std::filesystem::path& path, std::string_view data, mode_t mode,
                       const struct timespec* mtime) {
  const std::string name = path.filename().string();
  std::string temp;
  int fd = createTemporaryAt(folder, name, temp);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file beside " + path.string());
  auto fail = [&](const char* what) {
    int err = errno;
    ::close(fd);
    ::unlinkat(folder, temp.c_str(), 0);
    throw std::system_error(err, std::generic_category(), std::string(what) + " " + path.string());
  };
  if (!writeAll(fd, data)) fail("cannot write");
  if (::fchmod(fd, mode) != 0) fail("cannot set the mode of");
  if (mtime) {
    const struct timespec times[2] = {{0, UTIME_NOW}, *mtime};
    if (::futimens(fd, times) != 0) fail("cannot set the time of");
  }
  if (flushToDisk() && ::fsync(fd) != 0) fail("cannot flush");
  if (::close(fd) != 0) {
    int err = errno;
    ::unlinkat(folder, temp.c_str(), 0);
    throw std::system_error(err, std::generic_category(), "cannot close " + path.string());
  }
  // rename replaces what is at the name, a link included, and never writes through it.
  if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
    int err = errno;
    ::unlinkat(folder, temp.c_str(), 0);
    throw std::system_error(err, std::generic_category(), "cannot replace " + path.string());
  }
  // What an earlier write of this file left when it was killed before its rename.
  removeInterruptedWritesAt(folder, name);
}

bool isAtomicWriteTemporary(std::string_view entry, std::string_view target) {
  // "." + name + "." + six letters or digits, the name not empty.
  constexpr std::size_t kSuffix = 7;
  if (entry.size() < 2 + kSuffix || entry.front() != '.' || entry[entry.size() - kSuffix] != '.') return false;
  for (char c : entry.substr(entry.size() - kSuffix + 1)) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  const std::string_view name = entry.substr(1, entry.size() - 1 - kSuffix);
  return target.empty() ? !name.empty() : name == target;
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

// Removes from an open folder the temporary files of killed writes `ours` accepts, reading the
// folder from `listing` (a descriptor of it not read from yet: `folder` itself when fresh). The
// names of the symbolic links in it that `linked` accepts are added to `links`.
template <typename Ours, typename Linked>
std::size_t removeTemporaries(int folder, int listing, Ours&& ours, Linked&& linked, std::vector<std::string>* links) {
  std::vector<std::string> found;
  try {
    for (auto& entry : folderEntries(listing)) {
      if (ours(entry.name)) {
        found.push_back(std::move(entry.name));
      } else if (links && (entry.type == DT_LNK || entry.type == DT_UNKNOWN) && linked(entry.name)) {
        links->push_back(std::move(entry.name));
      }
    }
  } catch (const std::system_error&) {
    return 0;  // an unreadable folder has nothing to remove
  }
  std::size_t removed = 0;
  for (const auto& name : found) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // Removing a name never follows it: had it become a link meanwhile, the link would go.
    if (::unlinkat(folder, name.c_str(), 0) == 0) {
      ++removed;
      log::info("removed {} ({} bytes): the temporary file of a write that was cut short", log::quote(name),
                static_cast<long long>(st.st_size));
    }
  }
  return removed;
}

// The same in a folder named by its path; then, for each link of it that `linked` accepts and
// that the box's owner placed, beside the file it leads to, the leftovers of that file's writes.
template <typename Ours, typename Linked>
std::size_t removeTemporariesIn(const std::filesystem::path& folder, Ours&& ours, Linked&& linked) {
  const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return 0;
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
      folder, listing.get(), [&](std::string_view entry) { return isAtomicWriteTemporary(entry, target); },
      [](std::string_view) { return false; }, nullptr);
}

std::size_t removeInterruptedWrites(const std::filesystem::path& folder, std::string_view target) {
  return removeTemporariesIn(
      folder, [&](std::string_view entry) { return isAtomicWriteTemporary(entry, target); },
      [&](std::string_view entry) { return target.empty() || entry == target; });
}

std::size_t removeInterruptedWrites(const std::filesystem::path& folder, const std::set<std::string>& targets) {
  return removeTemporariesIn(
      folder,
      [&](std::string_view entry) {
        return std::any_of(targets.begin(), targets.end(),
                           [&](const std::string& target) { return isAtomicWriteTemporary(entry, target); });
      },
      [&](std::string_view entry) { return targets.contains(std::string(entry)); });
}

void writeFileAtomic(const std::filesystem::path& path, std::string_view data, mode_t mode) {
  std::error_code ec;
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::filesystem::create_directories(parent, ec);
  auto reached = reach(path);
  if (!reached.place) {
    // A link that is not followed is replaced, never written through.
    if (reached.failure == Reached::Failure::Refused) reached.place = placeItself(path);
    if (!reached.place) {
      const int err = reached.failure == Reached::Failure::Refused ? errno : reached.err;
      throw std::system_error(err, std::generic_category(), "cannot write " + path.string());
    }
  }
  writeFileAtomicAt(reached.place->folder.get(), reached.place->path, data, mode);
}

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

bool writeFileIfChanged(const std::filesystem::path& path, std::string_view data, mode_t mode) {
  const auto reached = reach(path);
  if (reached.place && reached.place->there) {
    const struct stat& st = *reached.place->there;
    if (S_ISREG(st.st_mode) && (st.st_mode & 07777) == mode && static_cast<std::size_t>(st.st_size) == data.size()) {
      const auto there = readRegularFileAt(reached.place->folder.get(), reached.place->name);
      if (there && *there == data) return false;
    }
  }
  writeFileAtomic(path, data, mode);
  return true;
}

void setKeepAsideCalls(KeepAsideCalls calls) { keepAsideCalls = std::move(calls); }

std::filesystem::path keepAside(const std::filesystem::path& file, std::string_view suffix,
                                std::optional<std::string_view> text) {
  auto failure = [&](int err, const std::string& why) {
    return std::system_error(err, std::generic_category(), "cannot keep " + file.string() + " aside" + why);
  };
  // A link the box's owner placed: what it leads to is kept, beside it; else what stands at the
  // name itself.
  auto reached = reach(file);
  if (!reached.place || !reached.place->linked) {
    reached.place = placeItself(file);
    if (!reached.place) throw failure(errno, "");
  }
  const FileDescriptor folder = std::move(reached.place->folder);
  const std::string name = reached.place->name;
  const std::filesystem::path at = reached.place->path;
  std::vector<std::string> names;
  for (int n = 0; n < kKeptNamesMax; ++n) {
    names.push_back(name + std::string(suffix) + (n ? "." + std::to_string(n) : ""));
  }
  auto keptAs = [&](const std::string& kept) { return at.parent_path() / kept; };

  struct stat self {};
  if (!text && ::fstatat(folder.get(), name.c_str(), &self, AT_SYMLINK_NOFOLLOW) != 0) throw failure(errno, "");
  // Kept already: the same text, or the same file.
  for (const auto& kept : names) {
    struct stat st {};
    if (::fstatat(folder.get(), kept.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!text) {
      if (st.st_dev == self.st_dev && st.st_ino == self.st_ino) return keptAs(kept);
    } else if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) == text->size()) {
      if (const auto there = readRegularFileAt(folder.get(), kept); there && *there == *text) return keptAs(kept);
    }
  }
  // The first free name; `place` puts it there, never over anything (0, or the error it met). A
  // name taken is passed over; nothing when the file system refuses to place it that way
  // (placingRefused, the error in `refused`), which another way may still do.
  int refused = 0;
  auto take = [&](auto&& place) -> std::optional<std::filesystem::path> {
    for (const auto& kept : names) {
      const int err = place(kept);
      if (err == 0) return keptAs(kept);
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
    const int fd = createTemporaryAt(folder.get(), name, temp, createInFolder);
    if (fd < 0) throw failure(errno, "");
    bool done = write(fd) && ::fchmod(fd, mode) == 0 && (!flushToDisk() || flushFile(fd) == 0);
    int err = errno;
    if (::close(fd) != 0 && done) {
      done = false;
      err = errno;
    }
    if (!done) {
      ::unlinkat(folder.get(), temp.c_str(), 0);
      throw failure(err, "");
    }
    const auto placeCopy = [&](const std::string& kept) {
      if (linkInFolder(folder.get(), temp.c_str(), kept.c_str()) == 0) {
        ::unlinkat(folder.get(), temp.c_str(), 0);
        return 0;
      }
      if (!placingRefused(errno)) return errno;
      if (renameInFolderNoReplace(folder.get(), temp.c_str(), kept.c_str()) == 0) return 0;
      if (!placingRefused(errno)) return errno;
      const int reserved = createInFolder(folder.get(), kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (reserved < 0) return errno;
      ::close(reserved);
      if (::renameat(folder.get(), temp.c_str(), folder.get(), kept.c_str()) != 0) {
        const int renameErr = errno;
        ::unlinkat(folder.get(), kept.c_str(), 0);
        return renameErr;
      }
      return 0;
    };
    std::optional<std::filesystem::path> kept;
    try {
      kept = take(placeCopy);
    } catch (...) {
      ::unlinkat(folder.get(), temp.c_str(), 0);
      throw;
    }
    if (!kept) {
      ::unlinkat(folder.get(), temp.c_str(), 0);
      throw failure(refused, "");
    }
    return *kept;
  };
  if (!text) {
    if (!S_ISDIR(self.st_mode)) {
      // A hard link of it (of a symbolic link, the link itself, unfollowed): it stays in its place.
      if (auto kept = take([&](const std::string& kept) {
            return errorOf(linkInFolder(folder.get(), name.c_str(), kept.c_str()));
          })) {
        return *kept;
      }
      // Where no link can be made, a regular file that can be read is copied, read through no link
      // and never waiting on a FIFO.
      const FileDescriptor source(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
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
          return errorOf(renameInFolderNoReplace(folder.get(), name.c_str(), kept.c_str()));
        })) {
      return *kept;
    }
    throw failure(refused, "");
  }
  // The text written whole to a file of its own, which then takes a free name.
  return copy([&](int out) { return writeAll(out, *text); }, 0644);
}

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
  missing = false;
  // Most files are no link: a look at the name, then an open that follows no link either, reach
  // the same file as reach() does without opening its folder. Anything else (a link, nothing
  // there, a file that changed between the two) goes the whole way.
  if (struct stat st {}; ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (struct stat opened {}; fd.get() >= 0 && ::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
                               opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
      return fd;
    }
  }
  const auto reached = reach(path);
  if (!reached.place) {
    missing = reached.failure == Reached::Failure::Missing;
    why = reached.why;
    return {};
  }
  const Place& place = *reached.place;
  if (!place.there) {
    missing = true;
    why = std::strerror(ENOENT);
    return {};
  }
  // A look first, so that nothing but a regular file is ever opened (opening a device may act).
  if (!S_ISREG(place.there->st_mode)) {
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
  return fd;
}

bool fileIsMissing(const std::filesystem::path& path) {
  const auto reached = reach(path);
  return reached.place ? !reached.place->there : reached.failure == Reached::Failure::Missing;
}

std::optional<struct stat> fileStatus(const std::filesystem::path& path) {
  auto reached = reach(path);
  return reached.place ? reached.place->there : std::nullopt;
}

namespace {

std::string tooLarge(std::size_t maxBytes) { return "larger than " + std::to_string(maxBytes) + " bytes"; }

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
                                       bool& missing, bool cut) {
  FileDescriptor fd = openForReading(path, why, missing);
  if (fd.get() < 0) return std::nullopt;
  return readOpened(fd.release(), maxBytes, why, cut);
}

// A refusal or an error (not a missing file) logged once per run.
void logUnread(const std::filesystem::path& path, const std::string& why) {
  log::once(log::Level::Warning, "read " + path.native() + ": " + why, "cannot read {}: {}", log::quotePath(path), why);
}

// readRegular, logging a refusal or an error (not a missing file) once per run.
std::optional<std::string> readLogged(const std::filesystem::path& path, std::size_t maxBytes, std::string& why,
                                      bool cut) {
  bool missing = false;
  auto data = readRegular(path, maxBytes, why, missing, cut);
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

std::optional<std::string> readFile(const std::filesystem::path& path, std::string& why, std::size_t maxBytes) {
  return readLogged(path, maxBytes, why, false);
}

std::optional<std::string> readFileStart(const std::filesystem::path& path, std::size_t maxBytes) {
  std::string why;
  return readLogged(path, maxBytes, why, true);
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

int openNoFollow(const std::filesystem::path& path, int extraFlags, mode_t mode) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extraFlags, mode);
}

AppendFile::AppendFile(const std::filesystem::path& path) {
  // Without a reader, a FIFO refuses a non-blocking open for writing (ENXIO); with one, fstat
  // tells it apart.
  int fd = openNoFollow(path, O_APPEND | O_NONBLOCK);
  if (fd < 0) {
    std::error_code ec;
    if (errno != ENOENT || !path.has_parent_path()) return;
    std::filesystem::create_directories(path.parent_path(), ec);
    fd = openNoFollow(path, O_APPEND | O_NONBLOCK);
    if (fd < 0) return;
  }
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
