#include "e2/base/files.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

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

// The whole rest of an open file; closes it.
std::optional<std::string> readAll(int fd) {
  std::string data;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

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
  if (::fsync(fd) != 0) fail("cannot flush");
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

std::optional<std::string> readFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return readAll(fd);
}

std::optional<std::string> readRegularFileAt(int folder, const std::string& name) {
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return readAll(fd);
}

int openNoFollow(const std::filesystem::path& path, int extraFlags, mode_t mode) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extraFlags, mode);
}

bool appendToFile(const std::filesystem::path& path, std::string_view text) {
  int fd = openNoFollow(path, O_APPEND);
  if (fd < 0) {
    std::error_code ec;
    if (errno != ENOENT || !path.has_parent_path()) return false;
    std::filesystem::create_directories(path.parent_path(), ec);
    fd = openNoFollow(path, O_APPEND);
    if (fd < 0) return false;
  }
  bool ok = writeAll(fd, text);
  return (::close(fd) == 0) && ok;
}

}  // namespace e2
