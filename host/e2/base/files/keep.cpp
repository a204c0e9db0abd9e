// Kept copies: what stands at a file's place set aside beside it, under a free kept name, before
// something replaces it, so that nothing of it is lost.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "e2/base/files/place.hpp"

namespace e2 {
namespace {
using namespace fileio;

// The names a file is kept under, and how to take the first free one.
class KeptNames {
 public:
  KeptNames(int folder, const std::string& name, const std::filesystem::path& at, std::string_view suffix)
      : folder_(folder), at_(at) {
    for (int n = 0; n < kKeptNamesMax; ++n) {
      names_.push_back(name + std::string(suffix) + (n ? "." + std::to_string(n) : ""));
    }
  }

  const std::vector<std::string>& names() const { return names_; }
  std::filesystem::path pathOf(const std::string& kept) const { return at_.parent_path() / kept; }

  FileError failure(int err) const { return systemFailure("cannot keep %s aside: %s", at_, err); }

  // The first free name, placed by `place` (0, or the error it met) without replacing anything: a
  // name taken is passed over. Nothing when the file system refuses to place it that way
  // (placingRefused, the error then in refused()), which another way may still do.
  std::optional<std::filesystem::path> take(const std::function<int(const std::string& kept)>& place) {
    for (const auto& kept : names_) {
      const int err = place(kept);
      if (err == 0) {
        flushFolder(folder_);
        return pathOf(kept);
      }
      if (err == EEXIST) continue;
      if (placingRefused(err)) {
        refused_ = err;
        return std::nullopt;
      }
      throw failure(err);
    }
    throw FileError(EEXIST, {"cannot keep %s aside: %s to %s are all taken", {at_.string(), names_.front(), names_.back()}});
  }
  int refused() const { return refused_; }

 private:
  int folder_;
  std::filesystem::path at_;
  std::vector<std::string> names_;
  int refused_ = 0;
};

int errorOf(int rc) { return rc == 0 ? 0 : errno; }

// Places the copy `temp` (written whole and flushed) under `kept`, never over anything: a hard
// link of it (the temporary name then removed), else an exclusive rename; where the file system
// makes neither (exFAT), the name is first taken by an empty file created exclusively, marked as a
// reservation by its time, which the copy is renamed over. 0, or the error met.
int placeCopy(int folder, const std::string& temp, const std::string& kept) {
  if (linkAt(folder, temp.c_str(), kept.c_str()) == 0) {
    ::unlinkat(folder, temp.c_str(), 0);
    return 0;
  }
  if (!placingRefused(errno)) return errno;
  if (renameNoReplaceAt(folder, temp.c_str(), kept.c_str()) == 0) return 0;
  if (!placingRefused(errno)) return errno;
  const int reserved = createAt(folder, kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (reserved < 0) return errno;
  // Marked by its time, so that a reservation a kill leaves is known for one and removed. Both
  // times are given: FUSE's exFAT and vfat take an access time left as it is for "now" for both.
  const struct timespec times[2] = {{kReservationTime, 0}, {kReservationTime, 0}};
  setFileTimes(reserved, times);
  ::close(reserved);
  if (renameOverAt(folder, temp.c_str(), kept.c_str()) != 0) {
    const int err = errno;
    ::unlinkat(folder, kept.c_str(), 0);
    return err;
  }
  return 0;
}

// A copy under the first free name: written whole by `write` to a temporary file of its own beside
// the file (named as writeFileAtomic names its own, so that what a kill leaves is removed as
// theirs are), flushed, and only then given the kept name (placeCopy). A kept name never holds a
// part of the text; a failure leaves nothing behind.
std::filesystem::path keepCopy(int folder, const std::string& name, KeptNames& names,
                               const std::function<bool(int fd)>& write, mode_t mode) {
  std::string temp;
  const int fd = createTemporaryAt(folder, name, temp);
  if (fd < 0) throw names.failure(errno);
  bool done = write(fd) && (setFileMode(fd, mode) == 0 || settingRefused(errno)) &&
              (!flushToDisk() || flushFile(fd) == 0);
  int err = errno;
  if (::close(fd) != 0 && done) {
    done = false;
    err = errno;
  }
  if (!done) {
    ::unlinkat(folder, temp.c_str(), 0);
    throw names.failure(err);
  }
  std::optional<std::filesystem::path> kept;
  try {
    kept = names.take([&](const std::string& name) { return placeCopy(folder, temp, name); });
  } catch (...) {
    ::unlinkat(folder, temp.c_str(), 0);
    throw;
  }
  if (!kept) {
    ::unlinkat(folder, temp.c_str(), 0);
    throw names.failure(names.refused());
  }
  return *kept;
}

// Whether the entry (looked at as `self`; without a text) or the text is kept under one of the
// names already: the same file, or a regular file holding that text.
std::optional<std::filesystem::path> keptAlready(int folder, const KeptNames& names, const struct stat& self,
                                                 std::optional<std::string_view> text) {
  for (const auto& kept : names.names()) {
    struct stat st {};
    if (::fstatat(folder, kept.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!text) {
      if (Look::of(st).sameFile(Look::of(self))) return names.pathOf(kept);
    } else if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) == text->size()) {
      if (const auto there = readRegularFileAt(folder, kept); there && *there == *text) return names.pathOf(kept);
    }
  }
  return std::nullopt;
}

}  // namespace

namespace fileio {

std::filesystem::path keepAsideIn(int folder, const std::string& entry, const std::string& name,
                                  const std::filesystem::path& at, std::string_view suffix,
                                  std::optional<std::string_view> text) {
  KeptNames names(folder, name, at, suffix);
  struct stat self {};
  if (!text && ::fstatat(folder, entry.c_str(), &self, AT_SYMLINK_NOFOLLOW) != 0) throw names.failure(errno);
  if (auto kept = keptAlready(folder, names, self, text)) return *kept;
  if (text) {
    // The text written whole to a file of its own, which then takes a free name.
    return keepCopy(folder, name, names, [&](int out) { return writeAll(out, *text); }, 0644);
  }
  if (!S_ISDIR(self.st_mode)) {
    // A hard link of it (of a symbolic link, the link itself, unfollowed): it stays in its place.
    if (auto kept = names.take([&](const std::string& kept) { return errorOf(linkAt(folder, entry.c_str(), kept.c_str())); })) {
      return *kept;
    }
    // Where no link can be made, a regular file that can be read is copied, read through no link
    // and never waiting on a FIFO.
    const FileDescriptor source(openRegularAt(folder, entry.c_str()));
    struct stat st {};
    if (source.get() >= 0 && ::fstat(source.get(), &st) == 0 && S_ISREG(st.st_mode)) {
      const auto copyOf = [&](int fd) {
        char buffer[65536];
        bool written = true;
        return readToEnd(source.get(), buffer, sizeof buffer,
                         [&](std::string_view part) { return written = writeAll(fd, part); }) == 0 &&
               written;
      };
      return keepCopy(folder, name, names, copyOf, st.st_mode & 0777);
    }
  }
  // A folder, or what can neither be linked nor read: moved there (whoever keeps it aside puts
  // something else in its place).
  if (auto kept = names.take([&](const std::string& kept) {
        return errorOf(renameNoReplaceAt(folder, entry.c_str(), kept.c_str()));
      })) {
    return *kept;
  }
  throw names.failure(names.refused());
}

}  // namespace fileio

std::filesystem::path keepAside(const std::filesystem::path& file, std::string_view suffix,
                                std::optional<std::string_view> text) {
  if (!isKeptSuffix(suffix)) {
    throw std::invalid_argument("no name a file is kept under: " + file.string() + std::string(suffix));
  }
  // A link the box's owner placed: what it leads to is kept, beside it; else what stands at the
  // name itself.
  auto reached = fileio::reach(file);
  if (!reached.place || !reached.place->linked) {
    reached.place = fileio::placeItself(file);
    if (!reached.place) {
      throw fileio::systemFailure("cannot keep %s aside: %s", file, errno);
    }
  }
  return fileio::keepAsideIn(reached.place->folder.get(), reached.place->name, reached.place->name,
                             reached.place->path(), suffix, text);
}

}  // namespace e2
