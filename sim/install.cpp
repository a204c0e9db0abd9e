#include "install.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

#include "e2/base/files.hpp"

namespace kelvobox {
namespace fs = std::filesystem;

namespace {

using Folder = e2::FileDescriptor;  // an open folder, closed with the object
using Entry = e2::FolderEntry;

const Entry* find(const std::vector<Entry>& entries, const std::string& name) {
  for (const auto& e : entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// The kind of an entry of `folder` (DT_*), looked up where the listing did not tell; links are
// followed when `follow`. 0 when nothing is there (any more).
unsigned char kindOf(int folder, const Entry& entry, bool follow) {
  if (entry.type != DT_UNKNOWN && !(follow && entry.type == DT_LNK)) return entry.type;
  struct stat st {};
  if (::fstatat(folder, entry.name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
}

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

// Whether the regular file `name` of `placedFolder` (its status `placed`) holds what the shipped
// one of `shippedFolder` (`shipped`) holds, so that it need not be written again: the one rule of
// the install and of the fresh root. Its parts, cheapest first:
// - the same size and permissions: a file of another size differs, and one whose permissions were
//   changed is not as shipped (a script no longer executable); a copy puts both back.
// - no change of the file's status since `laidAt`, where that is known (the fresh root: the moment
//   it was last laid): size and modification time can be put back as they were after a change, the
//   status-change time cannot, as the system sets it to its clock at every change.
// - the same modification time: every copy keeps the shipped file's, and a change moves it.
// - else the same bytes: a file shipped again as it was, with another time (built anew, checked
//   out again), is not copied again.
bool sameFile(int shippedFolder, const struct stat& shipped, int placedFolder, const std::string& name,
              const struct stat& placed, const struct timespec* laidAt) {
  if (!S_ISREG(shipped.st_mode) || !S_ISREG(placed.st_mode)) return false;
  if (shipped.st_size != placed.st_size || (shipped.st_mode & 07777) != (placed.st_mode & 07777)) return false;
  if (laidAt && changedSince(placed, *laidAt)) return false;
  if (shipped.st_mtim.tv_sec == placed.st_mtim.tv_sec && shipped.st_mtim.tv_nsec == placed.st_mtim.tv_nsec) return true;
  const auto there = e2::readRegularFileAt(placedFolder, name);
  const auto original = there ? e2::readRegularFileAt(shippedFolder, name) : std::nullopt;
  return there && original && *there == *original;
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

  void installFile(int fromFolder, const fs::path& from, int folder, const std::string& name,
                   const fs::path& relative) {
    struct stat source {};
    if (::fstatat(fromFolder, name.c_str(), &source, 0) != 0) failErrno(relative, "cannot read the suite's file");
    struct stat placed {};
    const bool present = ::fstatat(folder, name.c_str(), &placed, AT_SYMLINK_NOFOLLOW) == 0;
    if (!present && errno != ENOENT) failErrno(relative, "cannot look at the file in place");
    if (present && configFiles.count(relative.generic_string())) {
      ++report.kept;  // the box's own configuration, whatever it is
      return;
    }
    if (present && S_ISDIR(placed.st_mode)) fail(relative, "a folder of the box is where the suite's file goes");
    if (present && sameFile(fromFolder, source, folder, name, placed, nullptr)) {
      ++report.unchanged;
      return;
    }
    const auto data = e2::readFile(from);
    if (!data) failErrno(relative, "cannot read the suite's file");
    std::string target;
    if (present && S_ISLNK(placed.st_mode)) target = linkTarget(folder, name);
    try {
      e2::writeFileAtomicAt(folder, relative, *data, source.st_mode & 07777, &source.st_mtim, e2::FolderSettling::Later);
    } catch (const std::system_error& e) {
      fail(relative, e.what());
    }
    if (present && S_ISLNK(placed.st_mode)) report.replacedLinks.push_back(relative.string() + " (a link to " + target + ")");
    ++report.written;
  }

  // The stage's folder `fromFolder` (at `from`) into the root's `folder`; the stage's own links
  // are followed. A folder the install wrote files in is settled once, after the last of them
  // (its entries flushed, the leftovers of killed writes removed).
  void installFolder(int fromFolder, const fs::path& from, int folder, const fs::path& relative) {
    bool wrote = false;
    for (const auto& entry : e2::folderEntries(fromFolder)) {
      const fs::path shown = relative / entry.name;
      const unsigned char kind = kindOf(fromFolder, entry, true);
      if (kind == DT_DIR) {
        Folder fromSub(::openat(fromFolder, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fromSub.get() < 0) failErrno(shown, "cannot read the suite's folder");
        Folder sub(openFolder(folder, entry.name, shown));
        installFolder(fromSub.get(), from / entry.name, sub.get(), shown);
      } else if (kind == DT_REG) {
        const std::size_t before = report.written;
        installFile(fromFolder, from / entry.name, folder, entry.name, shown);
        wrote = wrote || report.written != before;
      }
    }
    if (wrote) e2::settleFolder(folder);
  }
};

}  // namespace

namespace {

// Whether the relative path names a folder that holds a file of `keep`.
bool holdsKept(const std::set<std::string>& keep, const std::string& path) {
  return std::any_of(keep.begin(), keep.end(), [&](const std::string& k) {
    return k.size() > path.size() && k.compare(0, path.size(), path) == 0 && k[path.size()] == '/';
  });
}

// When the fresh root open as `root` was last marked laid, if it was.
std::optional<struct timespec> laidMarkTime(int root) {
  struct stat mark {};
  if (::fstatat(root, kLaidMark, &mark, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(mark.st_mode)) return std::nullopt;
  return mark.st_ctim;
}

// Gives the root's folder the permissions of the shipped one (the sample's or the stage's), when
// they differ: a folder the last run closed (chmod 000) is still passed by a user who may pass
// any (root), and would stay closed.
void matchPermissions(int shipped, int folder, const fs::path& shown) {
  struct stat want {}, have {};
  if (::fstat(shipped, &want) != 0 || ::fstat(folder, &have) != 0 ||
      ((want.st_mode & 07777) != (have.st_mode & 07777) && ::fchmod(folder, want.st_mode & 07777) != 0)) {
    throw std::system_error(errno, std::generic_category(), "cannot set the permissions of " + shown.string());
  }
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

// The three trees a fresh root is laid from, one folder of each open at a time (-1 where the
// sample or the stage has no such folder). Folders are looked at through their descriptors, and
// what each holds is known from its listing: only regular files are looked at one by one. The
// paths are only for what changes.
struct FreshRoot {
  const std::set<std::string>& keep;
  // When the root was last laid (markFreshRootLaid): a file whose status changed later is not
  // the one laid.
  struct timespec laidAt;
  // Whether every file and folder of the stage stands in the root as the stage has it, so far.
  bool stageInPlace = true;

  // Brings the root's folder to the sample's folder.
  void refresh(int sample, int stage, int root, const fs::path& samplePath, const fs::path& rootPath,
               const std::string& relative) {
    Listed listed{sample, stage, sample >= 0 ? e2::folderEntries(sample) : std::vector<Entry>{}, std::nullopt, {}, {}};
    std::set<std::string> left;  // the root's entries that stay
    for (auto& entry : e2::folderEntries(root)) {
      const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
      if (staysInRoot(listed, root, entry, samplePath, rootPath, path)) {
        left.insert(std::move(entry.name));
      } else {
        fs::remove_all(rootPath / entry.name);
      }
    }
    for (const auto& entry : listed.sample) {
      if (!left.count(entry.name)) copyEntry(samplePath / entry.name, rootPath / entry.name);
    }
    // The stage's entries: each a folder brought in, or a file found the same (a name the
    // sample has too, or a link, leaves the rest to the install).
    if (stage >= 0 && stageInPlace) {
      if (!listed.stage) listed.stage = e2::folderEntries(stage);
      stageInPlace = std::all_of(listed.stage->begin(), listed.stage->end(), [&](const Entry& entry) {
        const unsigned char kind = kindOf(stage, entry, false);
        return kind == DT_DIR ? listed.descended.count(entry.name) > 0
                              : kind == DT_REG && listed.sameAsStaged.count(entry.name) > 0;
      });
    }
  }

 private:
  // The sample's and the stage's folder beside the root's, with what they hold (the stage's
  // listed when first needed).
  struct Listed {
    int sampleFolder, stageFolder;
    std::vector<Entry> sample;
    std::optional<std::vector<Entry>> stage;
    std::set<std::string> descended;     // the root's folders brought to the sample's or the stage's
    std::set<std::string> sameAsStaged;  // the root's files the same as the stage's
  };

  // Whether the root's entry stays (a folder of both brought to the sample's first).
  bool staysInRoot(Listed& listed, int root, const Entry& there, const fs::path& samplePath, const fs::path& rootPath,
                   const std::string& path) {
    const unsigned char thereKind = kindOf(root, there, false);
    const bool thereFolder = thereKind == DT_DIR;
    if (keep.count(path) && !thereFolder) return true;
    if (path == kLaidMark) return thereKind == DT_REG;
    if (const Entry* shipped = find(listed.sample, there.name)) {
      const unsigned char kind = kindOf(listed.sampleFolder, *shipped, false);
      if (kind == DT_DIR && thereFolder) {
        descend(listed, root, there.name, samplePath, rootPath, path, true);
        return true;
      }
      return kind == DT_REG && thereKind == DT_REG && sameAsShipped(listed.sampleFolder, root, there.name);
    }
    if (!listed.stage) {
      listed.stage = listed.stageFolder >= 0 ? e2::folderEntries(listed.stageFolder) : std::vector<Entry>{};
    }
    const Entry* staged = find(*listed.stage, there.name);
    const unsigned char kind = staged ? kindOf(listed.stageFolder, *staged, false) : 0;
    if ((kind == DT_DIR || holdsKept(keep, path)) && thereFolder) {
      descend(listed, root, there.name, samplePath, rootPath, path, false);
      return true;
    }
    if (kind != DT_REG || thereKind != DT_REG || !sameAsShipped(listed.stageFolder, root, there.name)) return false;
    listed.sameAsStaged.insert(there.name);
    return true;
  }

  // The root's file `name` is the shipped one of the sample or the stage (sameFile).
  bool sameAsShipped(int shippedFolder, int root, const std::string& name) const {
    struct stat shipped {}, placed {};
    if (::fstatat(shippedFolder, name.c_str(), &shipped, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(root, name.c_str(), &placed, AT_SYMLINK_NOFOLLOW) != 0) {
      return false;
    }
    return sameFile(shippedFolder, shipped, root, name, placed, &laidAt);
  }

  // The folder `name` of an open folder, or -1 (none, or not a folder: links are not followed).
  static int openSubfolder(int folder, const std::string& name) {
    if (folder < 0) return -1;
    return ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }

  void descend(Listed& listed, int root, const std::string& name, const fs::path& samplePath, const fs::path& rootPath,
               const std::string& path, bool inSample) {
    Folder subSample(inSample ? openSubfolder(listed.sampleFolder, name) : -1);
    Folder subStage(openSubfolder(listed.stageFolder, name));
    Folder subRoot(openSubfolder(root, name));
    if (subRoot.get() < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + (rootPath / name).string());
    const int shipped = subSample.get() >= 0 ? subSample.get() : subStage.get();
    if (shipped >= 0) matchPermissions(shipped, subRoot.get(), rootPath / name);
    refresh(subSample.get(), subStage.get(), subRoot.get(), samplePath / name, rootPath / name, path);
    listed.descended.insert(name);
  }
};

// The fresh root brought to the sample where it stands; throws std::system_error when something
// of it cannot be read, removed or written.
bool layInPlace(const fs::path& sample, const fs::path& stage, const fs::path& root, const std::set<std::string>& keep) {
  Folder sampleFolder(::open(sample.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Folder stageFolder(::open(stage.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Folder rootFolder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (sampleFolder.get() < 0 || rootFolder.get() < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open the fresh root " + root.string());
  }
  // The root itself open to its owner again, as a user's lay must open it (it is not the sample's).
  struct stat top {};
  if (::fstat(rootFolder.get(), &top) != 0 ||
      ((top.st_mode & S_IRWXU) != S_IRWXU && ::fchmod(rootFolder.get(), (top.st_mode & 07777) | S_IRWXU) != 0)) {
    throw std::system_error(errno, std::generic_category(), "cannot open the fresh root " + root.string());
  }
  // Without the mark (a root never laid, or laid before there was one) no file is taken as laid.
  FreshRoot fresh{keep, laidMarkTime(rootFolder.get()).value_or(timespec{})};
  fresh.refresh(sampleFolder.get(), stageFolder.get(), rootFolder.get(), sample, root, "");
  return stageFolder.get() >= 0 && fresh.stageInPlace;
}

// Every folder under `folder`, itself included, open to its owner (read, write and enter), so that
// what it holds can be removed. Links are not followed.
void openToOwner(const fs::path& folder) {
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.symlink_status().type() == fs::file_type::directory) openToOwner(entry.path());
  }
}

// Removes everything under the root's `folder` (`relative` to the root) but the files of `keep`
// and the mark of the last lay, which tells when they were laid.
void emptyBut(const fs::path& folder, const std::string& relative, const std::set<std::string>& keep) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const std::string path = relative.empty() ? name : relative + "/" + name;
    const bool isFolder = entry.symlink_status().type() == fs::file_type::directory;
    if (isFolder && holdsKept(keep, path)) {
      emptyBut(entry.path(), path, keep);
    } else if (isFolder || !(keep.count(path) || path == kLaidMark)) {
      fs::remove_all(entry.path());
    }
  }
}

}  // namespace

bool layFreshRoot(const fs::path& sample, const fs::path& stage, const fs::path& root,
                  const std::set<std::string>& keep) {
  if (!fs::is_directory(sample)) throw std::runtime_error("the sample box " + sample.string() + " is missing");
  if (fs::symlink_status(root).type() != fs::file_type::directory) {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  try {
    return layInPlace(sample, stage, root, keep);
  } catch (const std::system_error& e) {
    // Another cause (no space, an I/O error) is said to the caller: emptying mends none of them.
    if (e.code() != std::errc::permission_denied && e.code() != std::errc::operation_not_permitted) throw;
    // What the last run left cannot be brought back where it stands (a folder closed even to its
    // owner, one made read-only with a file added): the root is emptied, its folders opened to
    // the owner first, and laid whole; what the simulator keeps stays. What fails again is said
    // to the caller.
    openToOwner(root);
    emptyBut(root, "", keep);
    return layInPlace(sample, stage, root, keep);
  }
}

std::optional<struct timespec> freshRootLaidAt(const fs::path& root) {
  Folder top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return top.get() < 0 ? std::nullopt : laidMarkTime(top.get());
}

void markFreshRootLaid(const fs::path& root) {
  // Made anew, whatever the run did to the last one (its mode, say): a new file's status-change
  // time is the moment it is made.
  auto fail = [&root] {
    throw std::system_error(errno, std::generic_category(), "cannot mark the fresh root " + root.string() + " as laid");
  };
  Folder top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (top.get() < 0 || (::unlinkat(top.get(), kLaidMark, 0) != 0 && errno != ENOENT)) fail();
  e2::FileDescriptor mark(::openat(top.get(), kLaidMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (mark.get() < 0) fail();
}

InstallReport installSuite(const fs::path& stage, const fs::path& root, const std::set<std::string>& configFiles) {
  if (!fs::is_directory(stage)) throw std::runtime_error("the suite's files " + stage.string() + " are missing (build first)");
  // The root itself is the user's choice, a link to a folder included.
  Folder top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.get() < 0) throw std::runtime_error("cannot open the box root " + root.string());
  Folder stageFolder(::open(stage.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (stageFolder.get() < 0) throw std::runtime_error("cannot read the suite's files " + stage.string());
  Installer installer{configFiles, {}};
  installer.installFolder(stageFolder.get(), stage, top.get(), fs::path());
  return installer.report;
}

std::optional<fs::path> privateMemoryFolder(const fs::path& base, const std::string& name) {
  struct statfs fsInfo {};
  if (::statfs(base.c_str(), &fsInfo) != 0 || fsInfo.f_type != TMPFS_MAGIC) return std::nullopt;
  Folder folder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return std::nullopt;
  if (::mkdirat(folder.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return std::nullopt;
  return base / name;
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
