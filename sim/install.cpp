#include "install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "e2/base/files.hpp"

namespace kelvobox {
namespace fs = std::filesystem;

namespace {

// An open folder, closed with the object.
class Folder {
 public:
  explicit Folder(int fd) : fd_(fd) {}
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void fail(const fs::path& shown, const std::string& what) {
  throw std::runtime_error("cannot install " + shown.string() + ": " + what);
}

[[noreturn]] void failErrno(const fs::path& shown, const char* what) {
  const int err = errno;
  fail(shown, std::string(what) + " (" + std::generic_category().message(err) + ")");
}

std::string linkTarget(int folder, const std::string& name) {
  char buf[4096];
  const ssize_t n = ::readlinkat(folder, name.c_str(), buf, sizeof buf);
  return n < 0 ? std::string("?") : std::string(buf, static_cast<std::size_t>(n));
}

struct Installer {
  const std::set<std::string>& configFiles;
  InstallReport report;

  // The folder `name` of `parent`, made when absent. A link in its place is replaced by a
  // folder, never followed.
  int openFolder(int parent, const std::string& name, const fs::path& shown) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) return fd;
      if (errno == ENOENT) {
        if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) failErrno(shown, "cannot make the folder");
        continue;
      }
      if (errno != ELOOP && errno != ENOTDIR) failErrno(shown, "cannot open the folder");
      struct stat st {};
      if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) failErrno(shown, "cannot open the folder");
      if (!S_ISLNK(st.st_mode)) fail(shown, "a file of the box is where the suite's folder goes");
      const std::string target = linkTarget(parent, name);
      if (::unlinkat(parent, name.c_str(), 0) != 0) failErrno(shown, "cannot remove the link in its place");
      if (::mkdirat(parent, name.c_str(), 0755) != 0) failErrno(shown, "cannot make the folder");
      report.replacedLinks.push_back(shown.string() + " (a link to " + target + ")");
    }
    failErrno(shown, "cannot open the folder");
  }

  // Whether the file in place holds what the stage's file holds: the same size and time, or
  // else the same bytes.
  static bool sameFile(const fs::path& from, const struct stat& source, int folder, const std::string& name,
                       const struct stat& placed) {
    if (source.st_size != placed.st_size) return false;
    if (source.st_mtim.tv_sec == placed.st_mtim.tv_sec && source.st_mtim.tv_nsec == placed.st_mtim.tv_nsec) return true;
    const auto shipped = e2::readFile(from);
    const auto there = e2::readRegularFileAt(folder, name);
    return shipped && there && *shipped == *there;
  }

  void installFile(const fs::path& from, int folder, const std::string& name, const fs::path& relative) {
    struct stat source {};
    if (::stat(from.c_str(), &source) != 0) failErrno(relative, "cannot read the suite's file");
    struct stat placed {};
    const bool present = ::fstatat(folder, name.c_str(), &placed, AT_SYMLINK_NOFOLLOW) == 0;
    if (!present && errno != ENOENT) failErrno(relative, "cannot look at the file in place");
    if (present && configFiles.count(relative.generic_string())) {
      ++report.kept;  // the box's own configuration, whatever it is
      return;
    }
    if (present && S_ISDIR(placed.st_mode)) fail(relative, "a folder of the box is where the suite's file goes");
    if (present && S_ISREG(placed.st_mode) && sameFile(from, source, folder, name, placed)) {
      ++report.unchanged;
      return;
    }
    const auto data = e2::readFile(from);
    if (!data) failErrno(relative, "cannot read the suite's file");
    std::string target;
    if (present && S_ISLNK(placed.st_mode)) target = linkTarget(folder, name);
    try {
      e2::writeFileAtomicAt(folder, relative, *data, source.st_mode & 07777, &source.st_mtim);
    } catch (const std::system_error& e) {
      fail(relative, e.what());
    }
    if (present && S_ISLNK(placed.st_mode)) report.replacedLinks.push_back(relative.string() + " (a link to " + target + ")");
    ++report.written;
  }

  void installFolder(const fs::path& from, int folder, const fs::path& relative) {
    for (const auto& entry : fs::directory_iterator(from)) {
      const std::string name = entry.path().filename().string();
      const fs::path shown = relative / name;
      if (entry.is_directory()) {
        Folder sub(openFolder(folder, name, shown));
        installFolder(entry.path(), sub.fd(), shown);
      } else if (entry.is_regular_file()) {
        installFile(entry.path(), folder, name, shown);
      }
    }
  }
};

}  // namespace

namespace {

// The same regular file: size, modification time and permissions.
bool sameRegularFile(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
  return S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_size == sb.st_size &&
         sa.st_mtim.tv_sec == sb.st_mtim.tv_sec && sa.st_mtim.tv_nsec == sb.st_mtim.tv_nsec &&
         (sa.st_mode & 07777) == (sb.st_mode & 07777);
}

bool isFolder(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Copies the sample's entry to `to` (absent), keeping times and permissions.
void copyEntry(const fs::path& from, const fs::path& to) {
  const auto type = fs::symlink_status(from).type();
  if (type == fs::file_type::directory) {
    fs::create_directory(to, from);
    for (const auto& entry : fs::directory_iterator(from)) copyEntry(entry.path(), to / entry.path().filename());
    return;
  }
  if (type == fs::file_type::symlink) {
    fs::copy_symlink(from, to);
    return;
  }
  if (type != fs::file_type::regular) return;
  fs::copy_file(from, to);
  fs::last_write_time(to, fs::last_write_time(from));
}

// Brings the folder `root` to the sample's folder `sample`; `stage` is the suite's folder at the
// same place (may not exist).
void refreshFolder(const fs::path& sample, const fs::path& stage, const fs::path& root, const fs::path& relative,
                   const std::set<std::string>& keep) {
  for (const auto& entry : fs::directory_iterator(root)) {
    const fs::path name = entry.path().filename();
    const fs::path there = entry.path();
    const fs::path shipped = sample / name;
    const std::string path = (relative / name).generic_string();
    if (keep.count(path) && !isFolder(there)) continue;
    const bool holdsKept = std::any_of(keep.begin(), keep.end(), [&](const std::string& k) {
      return k.size() > path.size() && k.compare(0, path.size(), path) == 0 && k[path.size()] == '/';
    });
    if (present(shipped)) {
      if (isFolder(shipped) && isFolder(there)) {
        refreshFolder(shipped, stage / name, there, relative / name, keep);
        continue;
      }
      if (sameRegularFile(shipped, there)) continue;
    } else if ((isFolder(stage / name) || holdsKept) && isFolder(there)) {
      refreshFolder(shipped, stage / name, there, relative / name, keep);
      continue;
    } else if (sameRegularFile(stage / name, there)) {
      continue;
    }
    fs::remove_all(there);
  }
  if (!isFolder(sample)) return;
  for (const auto& entry : fs::directory_iterator(sample)) {
    const fs::path there = root / entry.path().filename();
    if (!present(there)) copyEntry(entry.path(), there);
  }
}

}  // namespace

void layFreshRoot(const fs::path& sample, const fs::path& stage, const fs::path& root,
                  const std::set<std::string>& keep) {
  if (!fs::is_directory(sample)) throw std::runtime_error("the sample box " + sample.string() + " is missing");
  if (!isFolder(root)) {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  refreshFolder(sample, stage, root, fs::path(), keep);
}

InstallReport installSuite(const fs::path& stage, const fs::path& root, const std::set<std::string>& configFiles) {
  if (!fs::is_directory(stage)) throw std::runtime_error("the suite's files " + stage.string() + " are missing (build first)");
  // The root itself is the user's choice, a link to a folder included.
  Folder top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.fd() < 0) throw std::runtime_error("cannot open the box root " + root.string());
  Installer installer{configFiles, {}};
  installer.installFolder(stage, top.fd(), fs::path());
  return installer.report;
}

std::set<std::string> parseFileList(std::string_view list) {
  std::set<std::string> files;
  while (!list.empty()) {
    const auto colon = list.find(':');
    if (colon != 0) files.emplace(list.substr(0, colon));
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return files;
}

}  // namespace kelvobox
