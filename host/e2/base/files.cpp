#include "e2/base/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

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

void writeFileAtomic(const std::filesystem::path& path, std::string_view data, mode_t mode) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::string tmpl = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file beside " + path.string());
  auto fail = [&](const char* what) {
    int err = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw std::system_error(err, std::generic_category(), std::string(what) + " " + path.string());
  };
  if (!writeAll(fd, data)) fail("cannot write");
  if (::fchmod(fd, mode) != 0) fail("cannot set the mode of");
  if (::fsync(fd) != 0) fail("cannot flush");
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    throw std::system_error(err, std::generic_category(), "cannot close " + path.string());
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    throw std::system_error(err, std::generic_category(), "cannot replace " + path.string());
  }
}

namespace {
// What kind of file the mode says it is, when it is not a regular one.
std::string notRegular(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link, not followed";
  if (S_ISDIR(mode)) return "a folder, not a file";
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  return "not a regular file";
}

std::string tooLarge(std::size_t maxBytes) { return "larger than " + std::to_string(maxBytes) + " bytes"; }

// Reads a regular file whole; on failure `why` is set and `missing` tells a file that is not there.
std::optional<std::string> readRegular(const std::filesystem::path& path, std::size_t maxBytes, std::string& why,
                                       bool& missing) {
  missing = false;
  struct stat st {};
  // A look first, so that nothing but a regular file is ever opened (opening a device may act).
  if (::lstat(path.c_str(), &st) != 0) {
    missing = errno == ENOENT || errno == ENOTDIR;
    why = std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = notRegular(st.st_mode);
    return std::nullopt;
  }
  // The file may change between the look and the open: the descriptor is checked again.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT || errno == ENOTDIR;
    why = errno == ELOOP ? notRegular(S_IFLNK) : std::strerror(errno);
    return std::nullopt;
  }
  auto fail = [&](std::string reason) -> std::optional<std::string> {
    ::close(fd);
    why = std::move(reason);
    return std::nullopt;
  };
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(notRegular(st.st_mode));
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) return fail(tooLarge(maxBytes));
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > maxBytes) return fail(tooLarge(maxBytes));
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}
}  // namespace

std::optional<std::string> readFile(const std::filesystem::path& path, std::string& why, std::size_t maxBytes) {
  bool missing = false;
  auto data = readRegular(path, maxBytes, why, missing);
  if (!data && !missing) {
    log::once(log::Level::Warning, "read " + path.native() + ": " + why, "cannot read {}: {}", log::quotePath(path),
              why);
  }
  return data;
}

std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes) {
  std::string why;
  return readFile(path, why, maxBytes);
}

int openNoFollow(const std::filesystem::path& path, int extraFlags, mode_t mode) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extraFlags, mode);
}

bool appendToFile(const std::filesystem::path& path, std::string_view text) {
  // Without a reader, a FIFO refuses a non-blocking open for writing (ENXIO); with one, fstat
  // tells it apart.
  int fd = openNoFollow(path, O_APPEND | O_NONBLOCK);
  if (fd < 0) {
    std::error_code ec;
    if (errno != ENOENT || !path.has_parent_path()) return false;
    std::filesystem::create_directories(path.parent_path(), ec);
    fd = openNoFollow(path, O_APPEND | O_NONBLOCK);
    if (fd < 0) return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  bool ok = writeAll(fd, text);
  return (::close(fd) == 0) && ok;
}

}  // namespace e2
