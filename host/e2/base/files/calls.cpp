// The system calls that change a folder's entries and write a file, each a test's stand-in where
// one is set (setFileSystemCalls); the flush of writes to the disk.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "e2/base/boxpath.hpp"
#include "e2/base/files/place.hpp"
#include "e2/base/log.hpp"

namespace e2 {
namespace {
// Plain globals with no lock. Each wrapper below tests its own slot at every call, so a test may
// fill one slot and leave the rest to the kernel.
FileSystemCalls calls;
bool flushing = true;
}  // namespace

void setFileSystemCalls(FileSystemCalls replaced) { calls = std::move(replaced); }

void setFlushToDisk(bool on) { flushing = on; }
bool flushToDisk() { return flushing; }

void flushBoxFileSystem() {
  if (!flushing) return;
  const FileDescriptor root(::open(boxPath("/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // syncfs writes out the one file system that holds this descriptor. A failure to open or sync is
  // not reported.
  if (root.get() >= 0) ::syncfs(root.get());
}

namespace fileio {

int linkAt(int folder, const char* from, const char* to) {
  // With flags 0, linkat links a symbolic link itself, not what it leads to.
  return calls.link ? calls.link(folder, from, to) : ::linkat(folder, from, folder, to, 0);
}
int renameNoReplaceAt(int folder, const char* from, const char* to) {
  return calls.renameNoReplace ? calls.renameNoReplace(folder, from, to)
                               : ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
}
int renameOverAt(int folder, const char* from, const char* to) {
  return calls.renameOver ? calls.renameOver(folder, from, to) : ::renameat(folder, from, folder, to);
}
int exchangeAt(int folder, const char* from, const char* to) {
  // An exchange needs both names to exist; it fails with ENOENT otherwise.
  return calls.exchange ? calls.exchange(folder, from, to) : ::renameat2(folder, from, folder, to, RENAME_EXCHANGE);
}
int createAt(int folder, const char* name, int flags, mode_t mode) {
  return calls.create ? calls.create(folder, name, flags, mode) : ::openat(folder, name, flags, mode);
}
// This does not look at `flushing`: a caller tests that first, as flushFolder does.
int flushFile(int fd) { return calls.flush ? calls.flush(fd) : ::fsync(fd); }
int setFileMode(int fd, mode_t mode) { return calls.setMode ? calls.setMode(fd, mode) : ::fchmod(fd, mode); }
int setFileTimes(int fd, const struct timespec times[2]) {
  return calls.setTimes ? calls.setTimes(fd, times) : ::futimens(fd, times);
}
bool fileSystemReplaced() { return static_cast<bool>(calls.fileSystem); }
long fileSystemOf(int fd, long known) {
  if (calls.fileSystem) return calls.fileSystem(fd);
  if (known != -1) return known;
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 ? static_cast<long>(fs.f_type) : -1;
}

void flushFolder(int folder) {
  if (!flushing || flushFile(folder) == 0) return;
  // Saved first, since building the key and logging may change errno. The number is in the key, so
  // EIO (5) and EINVAL (22) are told apart.
  const int err = errno;
  log::once(log::Level::Debug, "flush folder " + std::to_string(err), "a folder's entries are not flushed: {}",
            std::strerror(err));
}

}  // namespace fileio
}  // namespace e2
