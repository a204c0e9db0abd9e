// The one writer of box files: a file written whole beside its place and put in place by a rename,
// replacing only the file the box read.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include <system_error>

#include "e2/base/files/place.hpp"
#include "e2/base/log.hpp"
#include "e2/base/notice.hpp"

namespace e2 {
namespace fileio {

int createTemporaryAt(int folder, const std::string& name, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    try {
      temp = atomicWriteTemporary(name);
    } catch (const std::system_error& e) {
      errno = e.code().value();
      return -1;
    }
    const int fd = createAt(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace fileio

namespace {
using namespace fileio;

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
      throw systemFailure("cannot set the mode of %s: %s", path, err);
    }
    log::once(log::Level::Debug, "mode " + path.native(), "the mode of {} is not set ({}): its file system keeps none",
              log::quotePath(path), std::strerror(err));
  }
}

// No temporary file can be made beside `path` (a file system mounted read-only, a folder the box
// may not write).
FileError cannotCreateBeside(const std::filesystem::path& path, int err) {
  return systemFailure("cannot create a file beside %s: %s", path, err);
}

// What the kernel tells of the changes to a folder's entries while a save puts its file in place
// (inotify), so that the file the exchange displaced is known unchanged without reading it again:
// an exchange changes the time of status of both files, so their looks cannot tell. Watched from
// before the look at the name; only where the watch can be set (else, and where the kernel's
// queue overflowed, the bytes decide).
class FolderWatch {
 public:
  explicit FolderWatch(int folder) {
    fd_ = FileDescriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (fd_.get() < 0) return;
    const std::string path = "/proc/self/fd/" + std::to_string(folder);
    if (::inotify_add_watch(fd_.get(), path.c_str(), kChanges) < 0) fd_ = FileDescriptor();
  }

  // Whether nothing but the exchange of `name` and `temp` touched either since the watch began
  // (changes to `name` after the exchange are the new file's, and do not count); nothing where the
  // watch cannot tell.
  std::optional<bool> onlyTheExchange(const std::string& name, const std::string& temp) const {
    if (fd_.get() < 0) return std::nullopt;
    struct Event {
      std::uint32_t mask, cookie;
      std::string name;
    };
    std::vector<Event> events;
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) return std::nullopt;
        events.push_back({e->mask, e->cookie, e->len ? std::string(e->name) : std::string()});
      }
    }
    const auto ours = [&](const std::string& entry) { return entry == name || entry == temp; };
    // The exchange: two moves, each from one of the two names to the other.
    std::set<std::uint32_t> exchange;
    for (const auto& from : events) {
      if (!(from.mask & IN_MOVED_FROM) || !ours(from.name)) continue;
      for (const auto& to : events) {
        if ((to.mask & IN_MOVED_TO) && to.cookie == from.cookie && ours(to.name) && to.name != from.name) {
          exchange.insert(from.cookie);
        }
      }
    }
    if (exchange.size() != 2) return std::nullopt;
    bool exchanged = false;
    for (const auto& e : events) {
      if ((e.mask & (IN_MOVED_FROM | IN_MOVED_TO)) && exchange.count(e.cookie)) {
        exchanged = true;
        continue;
      }
      if (e.name == temp || (!exchanged && e.name == name)) return false;
    }
    return true;
  }

 private:
  static constexpr std::uint32_t kChanges =
      IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  FileDescriptor fd_;
};

}  // namespace

void writeFileAtomicAt(int folder, const std::filesystem::path& path, std::string_view data, mode_t mode,
                       const struct timespec* mtime, FolderSettling settling) {
  const std::string name = path.filename().string();
  std::string temp;
  const int fd = createTemporaryAt(folder, name, temp);
  if (fd < 0) throw cannotCreateBeside(path, errno);
  auto failWith = [&](const char* what, int err) {
    ::close(fd);
    ::unlinkat(folder, temp.c_str(), 0);
    throw systemFailure(what, path, err);
  };
  if (!writeAll(fd, data)) failWith("cannot write %s: %s", errno);
  try {
    setModeAndOwner(fd, path, mode, nullptr);
  } catch (const std::system_error& e) {
    failWith("cannot set the mode of %s: %s", e.code().value());
  }
  if (mtime) {
    const struct timespec times[2] = {{0, UTIME_NOW}, *mtime};
    if (setFileTimes(fd, times) != 0) failWith("cannot set the time of %s: %s", errno);
  }
  if (flushToDisk() && flushFile(fd) != 0) failWith("cannot flush %s: %s", errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlinkat(folder, temp.c_str(), 0);
    throw systemFailure("cannot write %s: %s", path, err);
  }
  // rename replaces what is at the name, a link included, and never writes through it.
  if (renameOverAt(folder, temp.c_str(), name.c_str()) != 0) {
    const int err = errno;
    ::unlinkat(folder, temp.c_str(), 0);
    throw systemFailure("cannot replace %s: %s", path, err);
  }
  if (settling == FolderSettling::Now) {
    flushFolder(folder);
    // What an earlier write of this file left when it was killed before its rename.
    removeInterruptedWritesAt(folder, name);
  }
}

void settleFolder(int folder) {
  flushFolder(folder);
  removeInterruptedWritesAt(folder);
}

// A save in the making: the place reached and checked, and the temporary file beside it. Dropped
// before it is put in place, it removes the temporary file.
struct AtomicFileWrite::State {
  std::filesystem::path path;  // as the caller names it
  Place place;
  std::filesystem::path placePath;
  bool null = false;          // the null device: nothing is written
  bool othersFolder = false;  // a folder others may write: a link at the name is someone else's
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

  [[noreturn]] void failWriting(int err) const { throw systemFailure("cannot write %s: %s", path, err); }

  // The look at the name now (nothing there: empty).
  std::optional<struct stat> lookAtName() const {
    struct stat st {};
    if (::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st;
    if (errno != ENOENT) failWriting(errno);
    return std::nullopt;
  }

  // Whether what stands at the name is someone else's link (in a folder others may write), which
  // the save replaces without a look at what it leads to.
  bool othersLink(const std::optional<struct stat>& there) const { return there && S_ISLNK(there->st_mode) && othersFolder; }

  // What may stand at the name for the save to replace it: a regular file, or someone else's link.
  void checkReplaceable(const std::optional<struct stat>& there) const {
    if (!there || S_ISREG(there->st_mode) || othersLink(there)) return;
    // What stands there is a message id of its own (the third value).
    throw FileError(EEXIST, {"cannot write %s: %s is %s, and left as it is",
                             {path.string(), placePath.string(), notRegularReason(there->st_mode)},
                             0b100});
  }

  // Keeps what stands at `entry` (the name itself, or the temporary name a file displaced by the
  // exchange now has) aside as a file that is not the one the box read.
  void keepFound(const std::string& entry, bool appeared, bool whileWritten) {
    std::filesystem::path kept;
    try {
      kept = keepAsideIn(place.folder.get(), entry, place.name, placePath, kFoundSuffix, std::nullopt);
    } catch (const std::system_error& e) {
      // Why, as keeping it aside says it.
      const NoticeReason why = reasonOf(e);
      throw FileError(e.code().value(),
                      {"cannot write %s: it changed since the box read it, and it is left as it is: %s",
                       {path.string(), why.english()}});
    }
    log::warning("{} is not the file the box read (it {} since{}): it is kept as {}, and the box's own is written",
                 log::quotePath(placePath), appeared ? "appeared" : "changed",
                 whileWritten ? ", while the box wrote its own" : "", log::quotePath(kept));
    tellUserTranslated("file kept " + placePath.native(),
                       {{"%s changed on the box while it was in use.", {placePath.native()}},
                        {"It is kept as %s.", {kept.filename().native()}}},
                       NoticeKind::Warning);
  }

  // What stands at the name now, accepted for the save to replace it after it was kept aside: its
  // look and its bytes.
  FileSeen acceptedNow() const {
    const FileDescriptor file(openRegularAt(place.folder.get(), place.name.c_str()));
    if (file.get() < 0) return FileSeen::nothing();
    if (auto now = digestOf(file.get(), place.folder.fileSystem())) return *now;
    struct stat st {};
    return ::fstat(file.get(), &st) == 0 ? FileSeen::of(st) : FileSeen::nothing();
  }

  // Whether the entry (the name, or the temporary name of a file `exchanged` away) is still the
  // file accepted: by its look where that tells, else by its bytes. An exchange changed the time
  // of status of what it moved: where no bytes are known, the look without it is all there is.
  bool stillAccepted(const std::string& entry, const FileSeen& accepted, bool exchanged) const {
    struct stat now {};
    if (::fstatat(place.folder.get(), entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode)) return false;
    if (!accepted.hasDigest) {
      Look look = Look::of(now);
      if (exchanged) look.changed = accepted.look.changed;
      return accepted.kind == FileSeen::Kind::File && look == accepted.look;
    }
    FileSeen copy = accepted;
    if (exchanged) copy.lookTells = false;
    return isAsSeen(place.folder.get(), entry, &now, copy);
  }

  // Puts the temporary file in place of the name. With `seen`, what stands there is first the
  // file the box read (by its bytes), or is kept aside; the two names are then exchanged, and what
  // the exchange displaced, changed or put there since that look, is kept aside too. Each look
  // decides anew what stands there: someone else's link is replaced without a look at what it
  // leads to, a regular file is checked.
  void putInPlace(FileSeen* seen) {
    const int folder = place.folder.get();
    const char* name = place.name.c_str();
    const bool checks = seen && seen->kind != FileSeen::Kind::Unknown;
    // What stood there, not the file the box read, when it was kept aside: what the save may
    // replace from then on (another file put there since is kept in its turn).
    std::optional<FileSeen> found;
    constexpr int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      std::optional<FolderWatch> watch;
      if (checks) watch.emplace(folder);
      std::optional<struct stat> there = lookAtName();
      checkReplaceable(there);
      if (othersLink(there)) {
        // rename replaces the link itself, never what it leads to.
        if (renameOverAt(folder, temp.c_str(), name) != 0) throw systemFailure("cannot replace %s: %s", path, errno);
        sayOthersLink(placePath, "replaced by the box's file");
        return;
      }
      // What the save may replace: the file the box read, or one found there and kept aside.
      std::optional<FileSeen> accepted;
      if (checks && there) {
        FileSeen& expected = found ? *found : *seen;
        if (isAsSeen(folder, place.name, &*there, expected)) {
          accepted = expected;
        } else {
          // Not the file the box read: one that appeared where there was none, or another one, or
          // the same one changed since. It is kept before anything replaces it, and looked at anew.
          const bool appeared = !found && seen->kind == FileSeen::Kind::Nothing;
          found = acceptedNow();
          keepFound(place.name, appeared, false);
          continue;
        }
      }
      if (!there) {
        // Nothing to replace: a rename that replaces nothing, so that a file put there meanwhile
        // is looked at as any other.
        if (renameNoReplaceAt(folder, temp.c_str(), name) == 0) return;
        if (errno == EEXIST) continue;
        if (!placingRefused(errno)) failWriting(errno);
        if (lookAtName()) continue;
      } else if (accepted) {
        if (exchangeAt(folder, temp.c_str(), name) == 0) {
          // What was displaced now bears the temporary name: the file accepted above, unless it
          // changed or was replaced meanwhile (the exchange changed its time of status: the
          // kernel's word that nothing else touched it, else its bytes decide).
          if (watch->onlyTheExchange(place.name, temp) != true && !stillAccepted(temp, *accepted, true)) {
            keepDisplaced(false);
          }
          ::unlinkat(folder, temp.c_str(), 0);
          return;
        }
        if (!placingRefused(errno)) failWriting(errno);
        // No exchange on this file system: a last look (and where it cannot tell, a last
        // reading) just before the rename.
        if (!stillAccepted(place.name, *accepted, false)) continue;
      }
      // rename replaces what is at the name, a link included, and never writes through it.
      if (renameOverAt(folder, temp.c_str(), name) != 0) throw systemFailure("cannot replace %s: %s", path, errno);
      return;
    }
    throw FileError(EAGAIN, {"cannot write %s: it keeps changing while the box writes it", {path.string()}});
  }

  // The file the exchange displaced changed or was put there while the box wrote its own: kept
  // aside; where it cannot be, the exchange is undone and nothing is written.
  void keepDisplaced(bool appeared) {
    const int folder = place.folder.get();
    try {
      keepFound(temp, appeared, true);
    } catch (...) {
      if (exchangeAt(folder, temp.c_str(), place.name.c_str()) != 0) {
        log::error("{} could not be put back after a failed save: it is kept as {}", log::quotePath(placePath),
                   log::quote(temp));
        placed = true;  // the temporary name holds the user's file now: it stays
      }
      throw;
    }
  }

  bool commit(FileSeen* seen) {
    if (null) {
      if (seen) *seen = FileSeen{};
      return false;
    }
    const int file = fd.get();
    try {
      setModeAndOwner(file, placePath, mode, owner ? &*owner : nullptr);
    } catch (const std::system_error& e) {
      throw systemFailure("cannot set the mode of %s: %s", path, e.code().value());
    }
    if (flushToDisk() && flushFile(file) != 0) throw systemFailure("cannot flush %s: %s", path, errno);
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
  if (!reached.place && reached.othersLink) reached.place = placeItself(path);
  if (!reached.place) throw unreached(path, reached);
  save.place = std::move(*reached.place);
  save.placePath = save.place.path();
  save.othersFolder = othersWriteWhy(save.place.folder.get()) != nullptr;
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
  const int fd = createTemporaryAt(save.place.folder.get(), save.place.name, save.temp);
  if (fd < 0) {
    save.temp.clear();
    throw cannotCreateBeside(save.placePath, errno);
  }
  save.fd = FileDescriptor(fd);
  save.tempPath = save.placePath.parent_path() / save.temp;
}

AtomicFileWrite::~AtomicFileWrite() = default;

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
  off_t at = 0;
  bool over = false;
  if (readToEnd(state_->fd.get(), part, sizeof part, [&](std::string_view got) {
        if (data.size() + got.size() > maxBytes) return !(over = true);
        data.append(got);
        return true;
      }, &at) != 0 || over) {
    return std::nullopt;
  }
  return data;
}

bool AtomicFileWrite::commit(FileSeen* seen) { return state_->commit(seen); }

bool writeFileAtomic(const std::filesystem::path& path, std::string_view data, mode_t mode, FileSeen* seen,
                     SaveMode modeRule) {
  AtomicFileWrite save(path, mode, modeRule);
  if (!save.write(data)) throw systemFailure("cannot write %s: %s", path, errno);
  return save.commit(seen);
}

bool writeFileIfChanged(const std::filesystem::path& path, std::string_view data, mode_t mode, FileSeen* seen) {
  const auto reached = reach(path);
  if (reached.place && reached.place->there) {
    const struct stat& st = *reached.place->there;
    if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == data.size()) {
      const FileDescriptor fd(openRegularAt(reached.place->folder.get(), reached.place->name.c_str()));
      struct stat opened {};
      if (fd.get() >= 0 && ::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode)) {
        const struct timespec lookedAt = timeNow();
        // Whether the file holds `data` and nothing more: read in parts, each compared as it
        // comes, so that no copy of the file is made.
        std::size_t at = 0;
        bool same = true;
        char part[65536];
        const int err = readToEnd(fd.get(), part, sizeof part, [&](std::string_view got) {
          same = got.size() <= data.size() - at && std::memcmp(got.data(), data.data() + at, got.size()) == 0;
          at += got.size();
          return same;
        });
        if (err == 0 && same && at == data.size()) {
          // Nothing is lost where nothing is written: the file there is the one seen now.
          if (seen && !(seen->lookTells && seen->hasDigest && seen->matches(&opened))) {
            *seen = lookOf(fd.get(), opened, lookedAt, reached.place->folder.fileSystem());
            digestInto(*seen, data);
          }
          return false;
        }
      }
    }
  }
  return writeFileAtomic(path, data, mode, seen);
}

}  // namespace e2
