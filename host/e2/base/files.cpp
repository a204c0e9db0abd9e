#include "e2/base/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
// Creates a new file ".<name>.XXXXXX" (six random letters) in the folder; the name is returned in
// `temp`. Never follows or reuses what is there.
int createTemporaryAt(int folder, const std::string& name, std::string& temp) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    temp = "." + name + ".";
    for (unsigned char r : random) temp += kLetters[r % (sizeof kLetters - 1)];
    int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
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
// folder from `listing` (a descriptor of it not read from yet: `folder` itself when fresh).
template <typename Ours>
std::size_t removeTemporaries(int folder, int listing, Ours&& ours) {
  std::vector<std::string> found;
  try {
    for (auto& entry : folderEntries(listing)) {
      if (ours(entry.name)) found.push_back(std::move(entry.name));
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

template <typename Ours>
std::size_t removeTemporariesIn(const std::filesystem::path& folder, Ours&& ours) {
  const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return fd.get() < 0 ? 0 : removeTemporaries(fd.get(), fd.get(), ours);
}

}  // namespace

std::size_t removeInterruptedWritesAt(int folder, std::string_view target) {
  // A descriptor of its own for the listing, read from its start.
  const FileDescriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing.get() < 0) return 0;
  return removeTemporaries(folder, listing.get(),
                           [&](std::string_view entry) { return isAtomicWriteTemporary(entry, target); });
}

std::size_t removeInterruptedWrites(const std::filesystem::path& folder, std::string_view target) {
  return removeTemporariesIn(folder, [&](std::string_view entry) { return isAtomicWriteTemporary(entry, target); });
}

std::size_t removeInterruptedWrites(const std::filesystem::path& folder, const std::set<std::string>& targets) {
  return removeTemporariesIn(folder, [&](std::string_view entry) {
    return std::any_of(targets.begin(), targets.end(),
                       [&](const std::string& target) { return isAtomicWriteTemporary(entry, target); });
  });
}

void writeFileAtomic(const std::filesystem::path& path, std::string_view data, mode_t mode) {
  std::error_code ec;
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::filesystem::create_directories(parent, ec);
  const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file beside " + path.string());
  try {
    writeFileAtomicAt(folder, path, data, mode);
  } catch (...) {
    ::close(folder);
    throw;
  }
  ::close(folder);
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
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == mode &&
      static_cast<std::size_t>(st.st_size) == data.size()) {
    std::string why;
    if (const auto there = readFile(path, why, data.size()); there && *there == data) return false;
  }
  writeFileAtomic(path, data, mode);
  return true;
}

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

void setKeepAsideCalls(KeepAsideCalls calls) { keepAsideCalls = std::move(calls); }

std::filesystem::path keepAside(const std::filesystem::path& file, std::string_view suffix,
                                std::optional<std::string_view> text) {
  const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const std::string name = file.filename().string();
  auto failure = [&](int err, const std::string& why) {
    return std::system_error(err, std::generic_category(), "cannot keep " + file.string() + " aside" + why);
  };
  const FileDescriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) throw failure(errno, "");
  std::vector<std::string> names;
  for (int n = 0; n < kKeptNamesMax; ++n) {
    names.push_back(name + std::string(suffix) + (n ? "." + std::to_string(n) : ""));
  }
  auto keptAs = [&](const std::string& kept) { return file.parent_path() / kept; };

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
  // A copy under the first free name, where no link can be made: a new file created there
  // exclusively (a name taken meanwhile, a link or a dangling link included, is passed over and
  // never followed), written whole by `write` and flushed before it counts; what a failure left
  // under the name is removed.
  auto copy = [&](auto&& write, mode_t mode) {
    const auto kept = take([&](const std::string& kept) {
      const int fd = createInFolder(folder.get(), kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                    0600);
      if (fd < 0) return errno;
      bool done = write(fd) && ::fchmod(fd, mode) == 0 && (!flushToDisk() || flushFile(fd) == 0);
      int err = errno;
      if (::close(fd) != 0 && done) {
        done = false;
        err = errno;
      }
      if (!done) {
        ::unlinkat(folder.get(), kept.c_str(), 0);
        throw failure(err, " as " + kept);
      }
      return 0;
    });
    if (!kept) throw failure(refused, "");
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
  std::string temp;
  const int fd = createTemporaryAt(folder.get(), name, temp);
  if (fd < 0) throw failure(errno, "");
  const bool written = writeAll(fd, *text) && ::fchmod(fd, 0644) == 0 && (!flushToDisk() || flushFile(fd) == 0);
  const int err = errno;
  if (::close(fd) != 0 || !written) {
    ::unlinkat(folder.get(), temp.c_str(), 0);
    throw failure(written ? errno : err, "");
  }
  std::optional<std::filesystem::path> kept;
  try {
    kept = take([&](const std::string& kept) {
      return errorOf(linkInFolder(folder.get(), temp.c_str(), kept.c_str()));
    });
  } catch (...) {
    ::unlinkat(folder.get(), temp.c_str(), 0);
    throw;
  }
  ::unlinkat(folder.get(), temp.c_str(), 0);
  if (kept) return *kept;
  // Where no link can be made, the text is written again under the free name itself.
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
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::strerror(errno);
  return notRegularReason(st.st_mode);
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

// Opens a file to be read when it is a regular file, the one way every read here opens one: a
// descriptor that the reader checks again, or none with `why` set and `missing` telling a file
// that is not there.
FileDescriptor openForReading(const std::filesystem::path& path, std::string& why, bool& missing) {
  missing = false;
  struct stat st {};
  // A look first, so that nothing but a regular file is ever opened (opening a device may act).
  if (::lstat(path.c_str(), &st) != 0) {
    missing = errno == ENOENT || errno == ENOTDIR;
    why = std::strerror(errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    why = notRegularReason(st.st_mode);
    return {};
  }
  // The file may change between the look and the open: the descriptor is checked again.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    missing = errno == ENOENT || errno == ENOTDIR;
    why = errno == ELOOP ? notRegularReason(S_IFLNK) : std::strerror(errno);
  }
  return fd;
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
