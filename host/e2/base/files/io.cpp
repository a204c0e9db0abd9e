// Descriptors, folders' entries, and the plain loops of writing and opening a file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "e2/base/files/place.hpp"
#include "e2/base/log.hpp"

namespace e2 {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Moving onto itself must do nothing: the close below would otherwise leave fd_ holding a closed
  // number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left at -1, so its destructor closes nothing.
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
    // The descriptor's position now stands at the folder's end: a second call on it finds no
    // entries unless it is rewound.
    if (n == 0) return entries;
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
      // Records vary in length, so each one's own d_reclen leads to the next.
      at += d->d_reclen;
      const std::string_view name = d->d_name;
      // The name is copied because the next getdents64 overwrites the buffer; d_type may be
      // DT_UNKNOWN on some file systems.
      if (name != "." && name != "..") entries.push_back({std::string(name), d->d_type});
    }
  }
}

namespace fileio {

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only a part: of 10 bytes with 4 taken, the last 6 go round again.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int openRegularAt(int folder, const char* name) {
  // O_NOFOLLOW guards the last name only, and a folder opens too, so callers check the kind with
  // fstat.
  return ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Told by the device number the node stands for (st_rdev), not by its path.
bool isNullDevice(const struct stat& st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3); }

void sayNullDevice(const std::filesystem::path& path) {
  if (log::firstOfRun("null " + path.native())) {
    log::info("{} leads to the null device: its owner keeps no such file, and nothing is read from it nor written there",
              log::quotePath(path));
  }
}

void sayOthersLink(const std::filesystem::path& place, std::string_view done) {
  // The key leaves `done` out: one place counts once, whatever was done there.
  log::once(log::Level::Warning, "others' link " + place.native(),
            "{} is a symbolic link in a folder others may write, so someone else's: not followed, {}",
            log::quotePath(place), done);
}

}  // namespace fileio
}  // namespace e2
