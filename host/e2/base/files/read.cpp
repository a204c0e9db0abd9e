// The one reader of box files, and the appender of logs: the file reached as saves reach it, only
// a regular file read or written, never a FIFO waited on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "e2/base/files/place.hpp"
#include "e2/base/log.hpp"

namespace e2 {
namespace {
using namespace fileio;

constexpr std::string_view kTooLarge = "larger than ";
std::string tooLarge(std::size_t maxBytes) { return std::string(kTooLarge) + std::to_string(maxBytes) + " bytes"; }

// The file at `path` opened for reading under the rules of readFile, nothing logged: on failure no
// descriptor, `why` says why and `missing` tells a file that is not there. `st` takes its look, and
// `seen`, where given, what was found there.
FileDescriptor openRegular(const std::filesystem::path& path, std::string& why, bool& missing, struct stat& st,
                           FileSeen* seen) {
  missing = false;
  if (seen) *seen = FileSeen{};
  const auto reached = reach(path);
  if (!reached.place) {
    missing = reached.failure == Reached::Failure::Missing;
    if (missing && seen) *seen = FileSeen::nothing();
    why = reached.why;
    return {};
  }
  const Place& place = *reached.place;
  if (!place.there) {
    missing = true;
    why = std::strerror(ENOENT);
    if (seen) *seen = FileSeen::nothing();
    return {};
  }
  // A look first, so that nothing but a regular file is ever opened (opening a device may act).
  if (!S_ISREG(place.there->st_mode)) {
    if (isNullDevice(*place.there)) {
      // A link of the owner's to the null device: the owner keeps no such file.
      sayNullDevice(path);
      missing = true;
      why = "the null device";
      if (seen) *seen = FileSeen::nothing();
      return {};
    }
    why = notRegularReason(place.there->st_mode);
    return {};
  }
  // The file may change between the look and the open: the descriptor is looked at again.
  FileDescriptor fd(openRegularAt(place.folder.get(), place.name.c_str()));
  if (fd.get() < 0) {
    missing = errno == ENOENT || errno == ENOTDIR;
    why = errno == ELOOP ? notRegularReason(S_IFLNK) : std::strerror(errno);
    return fd;
  }
  if (::fstat(fd.get(), &st) != 0) {
    why = std::strerror(errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    why = notRegularReason(st.st_mode);
    return {};
  }
  if (seen) *seen = lookOf(fd.get(), st, timeNow(), place.folder.fileSystem());
  return fd;
}

// Reads an open regular file (its look `st`): whole when it holds at most maxBytes, else its first
// maxBytes bytes with `cut`, or nothing (`why` set). Read straight into the text, a byte more than
// the file holds asked for, so that its end (or its growth past the bound) shows.
std::optional<std::string> readOpened(int fd, const struct stat& st, std::size_t maxBytes, std::string& why, bool cut) {
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  if (!cut && size > maxBytes) {
    why = tooLarge(maxBytes);
    return std::nullopt;
  }
  std::string data(static_cast<std::size_t>(std::min<std::uintmax_t>(size, maxBytes)) + 1, '\0');
  std::size_t got = 0;
  const auto room = [&] {
    if (got == data.size() && got <= maxBytes) data.resize(std::min(std::max<std::size_t>(got * 2, 4096), maxBytes + 1));
    return std::pair<char*, std::size_t>(data.data() + got, data.size() - got);
  };
  if (const int err = readAll(fd, room, [&](std::size_t n) {
        got += n;
        return true;
      })) {
    why = std::strerror(err);
    return std::nullopt;
  }
  if (got > maxBytes) {
    if (!cut) {
      why = tooLarge(maxBytes);
      return std::nullopt;
    }
    got = maxBytes;
  }
  data.resize(got);
  return data;
}

// A refusal or an error (not a missing file) logged once per run.
void logUnread(const std::filesystem::path& path, const std::string& why) {
  log::once(log::Level::Warning, "read " + path.native() + ": " + why, "cannot read {}: {}", log::quotePath(path), why);
}

// Reads a regular file whole (or its start, `cut`), logging a refusal or an error (not a missing
// file) once per run. `seen`, where given, takes what was found there, the bytes' digest with it.
std::optional<std::string> readLogged(const std::filesystem::path& path, std::size_t maxBytes, std::string& why,
                                      bool cut, FileSeen* seen) {
  bool missing = false;
  struct stat st {};
  const FileDescriptor fd = openRegular(path, why, missing, st, seen);
  std::optional<std::string> data;
  if (fd.get() >= 0) data = readOpened(fd.get(), st, maxBytes, why, cut);
  if (!data) {
    if (fd.get() >= 0 && seen) *seen = FileSeen{};
    if (!missing) logUnread(path, why);
  } else if (seen) {
    digestInto(*seen, *data);
  }
  return data;
}

}  // namespace

FileDescriptor openForReading(const std::filesystem::path& path, std::string& why, bool& missing) {
  struct stat st {};
  return openRegular(path, why, missing, st, nullptr);
}

FileDescriptor openForReading(const std::filesystem::path& path, std::string& why, bool& missing, FileSeen& seen) {
  struct stat st {};
  return openRegular(path, why, missing, st, &seen);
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

bool readFileInParts(const std::filesystem::path& path, std::string& why, std::size_t maxBytes,
                     const std::function<bool(std::string_view)>& part, std::size_t partBytes) {
  bool missing = false;
  struct stat st {};
  const FileDescriptor fd = openRegular(path, why, missing, st, nullptr);
  auto fail = [&](std::string reason) {
    why = std::move(reason);
    logUnread(path, why);
    return false;
  };
  if (fd.get() < 0) {
    if (!missing) logUnread(path, why);
    return false;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) return fail(tooLarge(maxBytes));
  std::string buffer(std::max<std::size_t>(partBytes, 1), '\0');
  std::size_t total = 0;
  bool over = false;
  const int err = readToEnd(fd.get(), buffer.data(), buffer.size(), [&](std::string_view got) {
    total += got.size();
    if (total > maxBytes) return !(over = true);
    return part(got);
  });
  if (err != 0) return fail(std::strerror(err));
  if (over) return fail(tooLarge(maxBytes));
  return true;
}

bool readRefusedAsTooLarge(std::string_view why) { return why.starts_with(kTooLarge) && why.ends_with(" bytes"); }

std::optional<std::string> readFile(const std::filesystem::path& path, std::string& why, std::size_t maxBytes) {
  return readLogged(path, maxBytes, why, false, nullptr);
}

std::optional<std::string> readFile(const std::filesystem::path& path, std::string& why, FileSeen& seen,
                                    std::size_t maxBytes) {
  return readLogged(path, maxBytes, why, false, &seen);
}

std::optional<std::string> readFileStart(const std::filesystem::path& path, std::size_t maxBytes) {
  std::string why;
  return readLogged(path, maxBytes, why, true, nullptr);
}

std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes) {
  std::string why;
  return readFile(path, why, maxBytes);
}

std::optional<std::string> readRegularFileAt(int folder, const std::string& name) {
  const FileDescriptor fd(openRegularAt(folder, name.c_str()));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string why;
  return readOpened(fd.get(), st, kReadFileMax, why, false);
}

namespace {

// A log opened for appending: its descriptor, which file it is, and the remembered folder it was
// opened in at once (none where the whole way was walked).
struct OpenLog {
  FileDescriptor fd;
  struct stat st {};
  std::shared_ptr<const OpenFolder::Kept> folder;
  bool created = false;
};

// Reached as reads and saves reach a file: through a link the owner placed (a log kept on a disk),
// its missing folders made; only a regular file is written, never a FIFO (without a reader a FIFO
// refuses a non-blocking open for writing, ENXIO; with one, fstat tells it apart). Most logs are a
// plain file in a folder walked before: opened at once, never through a link (O_NOFOLLOW); a
// link, or nothing at the name, goes the whole way.
OpenLog openLog(const std::filesystem::path& path) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  OpenLog log;
  Reached folderReached;
  const auto [folderText, nameText] = folderAndName(path.native());
  if (auto folder = reachFolder(folderText, false, folderReached)) {
    log.fd = FileDescriptor(::openat(folder->get(), std::string(nameText).c_str(), kFlags));
    if (log.fd.get() >= 0) log.folder = folder->kept();
  }
  if (log.fd.get() < 0) {
    const auto reached = reach(path, true);
    if (!reached.place) return log;
    const Place& place = *reached.place;
    if (place.there && !S_ISREG(place.there->st_mode)) return log;
    if (!place.there) {
      log.fd = FileDescriptor(::openat(place.folder.get(), place.name.c_str(), kFlags | O_CREAT | O_EXCL, 0644));
      log.created = log.fd.get() >= 0;
    }
    if (log.fd.get() < 0) log.fd = FileDescriptor(::openat(place.folder.get(), place.name.c_str(), kFlags));
  }
  if (log.fd.get() >= 0 && (::fstat(log.fd.get(), &log.st) != 0 || !S_ISREG(log.st.st_mode))) log.fd = FileDescriptor();
  return log;
}

// The logs the box appends to line after line (its own log, the dated logs), kept open: the next
// line looks once at the log's name in its remembered folder, and goes to the file held where it
// is still that file (not replaced, not moved, no other folder at the path). Only logs of
// remembered folders (of the box root's own file system) are held, at most kHeldLogsMax.
struct HeldLog {
  std::string path;
  OpenLog log;
};
struct HeldLogs {
  std::mutex mutex;
  std::vector<HeldLog> logs;
};
HeldLogs& heldLogs() {
  static auto* logs = new HeldLogs;  // kept to the end of the process, with their files
  return *logs;
}
constexpr std::size_t kHeldLogsMax = 16;

}  // namespace

AppendFile::AppendFile(const std::filesystem::path& path) {
  OpenLog log = openLog(path);
  created_ = log.created;
  fd_ = log.fd.release();
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool AppendFile::append(std::string_view text) { return fd_ >= 0 && writeAll(fd_, text); }

bool appendToFile(const std::filesystem::path& path, std::string_view text) {
  auto& held = heldLogs();
  const auto [folderText, nameText] = folderAndName(path.native());
  {
    std::lock_guard lock(held.mutex);
    const auto found = std::find_if(held.logs.begin(), held.logs.end(),
                                    [&](const HeldLog& h) { return h.path == path.native(); });
    if (found != held.logs.end()) {
      Reached out;
      const auto folder = reachFolder(folderText, false, out);
      struct stat st {};
      if (folder && folder->kept() == found->log.folder &&
          ::fstatat(folder->get(), std::string(nameText).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(st.st_mode) && Look::of(st).sameFile(Look::of(found->log.st))) {
        return writeAll(found->log.fd.get(), text);
      }
      held.logs.erase(found);
    }
  }
  OpenLog log = openLog(path);
  if (log.fd.get() < 0 || !writeAll(log.fd.get(), text)) return false;
  if (log.folder) {
    std::lock_guard lock(held.mutex);
    if (held.logs.size() >= kHeldLogsMax) held.logs.erase(held.logs.begin());
    held.logs.push_back({path.native(), std::move(log)});
  }
  return true;
}

}  // namespace e2
