/*
 * Reads a bounded start of a regular file into a string. The kind of file is checked on the open
 * descriptor rather than on the path, so the file checked is the one then read.
 */
#include "Plugins/Extensions/kelvoMenu/keyquill/plainfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"

namespace kelvo::keyquill {

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  // A failed open leaves -1 here, which must not be closed.
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<std::string> readPlainFile(std::string_view boxPath, std::size_t maxBytes) {
  const std::string path = e2::boxPath(boxPath).string();
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ELOOP) {
      e2::log::warning("keyboard: {} is a link, not read", boxPath);
    } else if (errno != ENOENT) {
      e2::log::warning("keyboard: {} not read: {}", boxPath, std::strerror(errno));
    }
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    e2::log::warning("keyboard: {} is not a plain file, not read", boxPath);
    return std::nullopt;
  }
  std::string data;
  // The reported size is only a first guess at the buffer, capped by maxBytes.
  data.resize(std::min(maxBytes, static_cast<std::size_t>(std::max<off_t>(st.st_size, 0))));
  std::size_t have = 0;
  // Growing a full buffer before the read keeps the requested length above zero; a zero-length
  // read would look like the end of the file. A 100-byte file fills its buffer, which grows to
  // 65636 bytes, and the next read returns 0 and ends the loop.
  while (have < maxBytes) {
    // the size may have grown since fstat: the buffer follows, never past the bound
    if (have == data.size()) data.resize(std::min(maxBytes, std::max<std::size_t>(have * 2, have + 65536)));
    const ssize_t n = ::read(file.fd, data.data() + have, data.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      e2::log::warning("keyboard: {} not read: {}", boxPath, std::strerror(errno));
      return std::nullopt;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  // Drops the unused tail of the buffer.
  data.resize(have);
  return data;
}

}  // namespace kelvo::keyquill
