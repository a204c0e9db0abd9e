// The way to a file: walked from the box's root one folder at a time, each folder opened by
// itself without following a link and checked as opened; the links the box's owner placed
// followed; a folder reached by a way walked whole remembered, and kept open.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/files/place.hpp"
#include "e2/text/format.hpp"

namespace e2::fileio {
namespace {

// How many symbolic links, one naming the next, a path may end in (as SYMLOOP_MAX bounds them):
// the links at the file's name and those met on the way to the folders they name, together.
constexpr int kLinksMax = 8;

// Whether a user is one of the box's owners: root, or the box's own user.
bool ownersId(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

// Whether the group holds someone besides the box's owners: a user whose own group it is, or a
// member it names. A group that cannot be looked up, or that holds nobody at all (whose write
// right serves programs that run as that group), may be anyone's.
bool groupHoldsOthersNow(gid_t gid) {
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 24)) {
    buffer.resize(buffer.size() * 2);
  }
  if (!found) return true;
  std::size_t members = 0;
  std::vector<char> userBuffer(16384);
  for (char** name = entry.gr_mem; name && *name; ++name) {
    struct passwd user {};
    struct passwd* known = nullptr;
    if (::getpwnam_r(*name, &user, userBuffer.data(), userBuffer.size(), &known) != 0 || !known ||
        !ownersId(known->pw_uid)) {
      return true;
    }
    ++members;
  }
  ::setpwent();
  bool others = false;
  for (;;) {
    struct passwd user {};
    struct passwd* next = nullptr;
    if (::getpwent_r(&user, userBuffer.data(), userBuffer.size(), &next) != 0 || !next) break;
    if (next->pw_gid != gid) continue;
    if (!ownersId(next->pw_uid)) {
      others = true;
      break;
    }
    ++members;
  }
  ::endpwent();
  return others || members == 0;
}

// groupHoldsOthersNow, looked up once a run for each group.
bool groupHoldsOthers(gid_t gid) {
  static std::mutex mutex;
  static std::unordered_map<gid_t, bool> known;
  std::lock_guard lock(mutex);
  if (const auto found = known.find(gid); found != known.end()) return found->second;
  return known[gid] = groupHoldsOthersNow(gid);
}

// Whether others than the box's owners may write in a folder by its write rights alone: anyone,
// or its group where that holds someone else.
const char* othersWriteByRights(const struct stat& st) {
  if (st.st_mode & S_IWOTH) return "anyone may write it";
  if ((st.st_mode & S_IWGRP) && groupHoldsOthers(st.st_gid)) return "its group holds other users";
  return nullptr;
}

// Why the way from a folder into its entry (their looks) is not the owner's, or nothing where it
// is: nobody else can have put that entry there, nor swap it for another. So it is in a folder of
// the owner's that only the owner writes; in one others may write too, only when the folder is
// sticky (as /tmp is: an entry there is renamed or removed by its owner alone) and the entry is
// the owner's. Past a folder others may write otherwise, the rest of the way is theirs.
const char* wayNotTheOwners(const struct stat& folder, const struct stat& entry) {
  if (!ownersId(folder.st_uid)) return "another user's";
  const char* why = othersWriteByRights(folder);
  if (!why || ((folder.st_mode & S_ISVTX) && ownersId(entry.st_uid))) return nullptr;
  return why;
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string parentOf(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  const auto slash = folder.rfind('/');
  if (slash == std::string_view::npos) return folder == "." || folder.empty() ? std::string("..") : std::string(".");
  return std::string(slash == 0 ? folder.substr(0, 1) : folder.substr(0, slash));
}


// The ways walked whole before, link-free, by their path: the folder each reached, kept open, and
// which file it is. Such a folder is found again by the kernel's own walk of the path (one stat)
// and taken when the file there is still that folder: as it is kept open, no other file can bear
// its number meanwhile. Only folders of the box root's own file system are kept (a disk's folder
// held open would keep the disk from being unmounted).
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
struct RememberedWays {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const OpenFolder::Kept>, StringHash, std::equal_to<>> ways;
  std::string root;  // the box root they were taken under, and its device
  dev_t rootDevice = 0;
};
RememberedWays& rememberedWays() {
  static auto* ways = new RememberedWays;  // kept to the end of the process, with its folders
  return *ways;
}
constexpr std::size_t kRememberedWaysMax = 256;

// The box root as a walk starts at it: its path without a trailing "/", and its length (0 for "/").
struct RootText {
  std::string text;
  std::string forPath;  // the path boxRoot() gave
};
const std::string& rootText() {
  static thread_local RootText root;
  const std::string& now = boxRoot().native();
  if (now != root.forPath) {
    root.forPath = now;
    root.text = boxRoot().lexically_normal().native();
    while (root.text.size() > 1 && root.text.back() == '/') root.text.pop_back();
  }
  return root.text;
}

}  // namespace

const char* othersWriteWhy(const struct stat& folder) {
  if (!ownersId(folder.st_uid)) return "another user's";
  if (const char* why = othersWriteByRights(folder)) return why;
  if (folder.st_mode & S_ISVTX) return "sticky, as /tmp is";
  return nullptr;
}

const char* othersWriteWhy(int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return "it cannot be looked at";
  return othersWriteWhy(st);
}

std::filesystem::path Place::path() const { return joined(folderPath, name); }

namespace {

// Walks to a folder one folder at a time, each opened by itself without following a link
// (O_NOFOLLOW|O_DIRECTORY) and checked as opened, so nothing the kernel would resolve goes
// unlooked at, ".." going to the folder above the one reached. A path under the box root is
// walked from the box root (its owner's choice), any other from "/": an absolute link names a path
// of the machine, as the kernel reads it (and every Python plug-in with it). A link met on the way
// is one more of the chain (counted with the others, at most kLinksMax, ELOOP beyond) and is
// followed only in a folder others may not write; past a folder others may write, the rest of
// the way is theirs (wayNotTheOwners).
class Walk {
 public:
  explicit Walk(Reached& out) : out_(out) {}

  int links = 0;  // the links followed so far, the file's own and those on the way
  OpenFolder folder;
  std::string folderPath;

  // Walks to `target` (a folder's path; relative: from `from`, the open folder `fromPath` names).
  // With `create`, a missing folder is made (only while no link was followed: a link that leads
  // to a folder not there, a disk not mounted, stays so). False with `out` failed.
  bool to(std::string_view target, int from, std::string_view fromPath, bool create) {
    way_.clear();
    const bool absolute = !target.empty() && target.front() == '/';
    if (absolute && walkedBefore(target)) return true;
    const int linksBefore = links;
    if (!startAt(target, from, fromPath)) return false;
    if (!walk(create)) return false;
    if (absolute && links == linksBefore) remember(target);
    return true;
  }

  // Reads the link `name` of the open folder `in` as one more of the chain: 0, or an error.
  int readLink(int in, const std::string& name, std::string& target) {
    if (++links > kLinksMax) return ELOOP;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(in, name.c_str(), buffer, sizeof buffer);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) == sizeof buffer) return ENAMETOOLONG;
    target.assign(buffer, static_cast<std::size_t>(n));
    return 0;
  }

  bool fail(Reached::Failure kind, int err, std::string why) {
    out_.failure = kind;
    out_.err = err;
    out_.why = std::move(why);
    return false;
  }
  bool failErrno(int err, std::string missing = {}) {
    const bool isMissing = err == ENOENT || err == ENOTDIR;
    if (isMissing) out_.missingFolder = std::move(missing);
    return fail(isMissing ? Reached::Failure::Missing : Reached::Failure::Other, err, std::strerror(err));
  }
  bool failLink(int err) { return err == ELOOP ? fail(Reached::Failure::Other, ELOOP, std::strerror(ELOOP)) : failErrno(err); }
  // A refusal of the form `form` (kLinkIn, ...) for the folder `folder`, which others may write
  // for `why`.
  bool refuse(const char* form, std::string_view folder, const char* why) {
    out_.form = form;
    out_.formFolder = std::string(folder);
    out_.formWhy = why;
    const std::string text = text::format(form, {std::string_view(folder), std::string_view(why)});
    return fail(Reached::Failure::Refused, EPERM, text);
  }
  // A failure in the helpers' own words (a message id).
  bool failOwn(int err, const char* reason) {
    out_.ownReason = reason;
    return fail(Reached::Failure::Other, err, reason);
  }

 private:
  bool walk(bool create) {
    while (!way_.empty()) {
      const std::string part = std::move(way_.back());
      way_.pop_back();
      if (part == "..") {
        // The folder above the one reached, as the kernel takes it: nobody swaps it.
        FileDescriptor up(::openat(folder.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (up.get() < 0) return failErrno(errno);
        folder = OpenFolder(std::move(up));
        folderPath = parentOf(folderPath);
        continue;
      }
      FileDescriptor next(::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() < 0 && errno == ENOENT && create && links == 0) {
        if (::mkdirat(folder.get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
          return failErrno(errno, joined(folderPath, part));
        }
        next = FileDescriptor(::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      }
      if (next.get() < 0) {
        const int err = errno;
        struct stat entry {};
        if ((err == ELOOP || err == ENOTDIR) && ::fstatat(folder.get(), part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(entry.st_mode)) {
          // A link on the way: one more of the chain, in a folder others may not write.
          if (const char* why = othersWriteWhy(folder.get())) {
            return refuse(kLinkOnTheWay, folderPath, why);
          }
          std::string onTheWay;
          if (const int linkErr = readLink(folder.get(), part, onTheWay)) return failLink(linkErr);
          if (!onTheWay.empty() && onTheWay.front() == '/') {
            auto rest = std::move(way_);
            way_.clear();
            if (!startAt(onTheWay, -1, {})) return false;
            way_.insert(way_.begin(), rest.begin(), rest.end());
          } else {
            pushWay(onTheWay);
          }
          continue;
        }
        return failErrno(err, err == ENOENT || err == ENOTDIR ? joined(folderPath, part) : std::string());
      }
      struct stat here {}, entry {};
      if (::fstat(folder.get(), &here) != 0 || ::fstat(next.get(), &entry) != 0) return failErrno(errno);
      if (const char* why = wayNotTheOwners(here, entry)) {
        return refuse(kWayThrough, folderPath, why);
      }
      folder = OpenFolder(std::move(next));
      folderPath = joined(folderPath, part);
    }
    return true;
  }

  // A folder walked whole before by the same path, link-free: found again by the kernel's walk of
  // the path, it is the same folder when it is the same file (kept open, so no other can bear its
  // number). Nobody but the owner could have swapped a folder on a way walked whole, so what
  // stands at the path is the folder the walk checked, or another one, which the whole walk then
  // judges.
  bool walkedBefore(std::string_view target) {
    auto& remembered = rememberedWays();
    std::shared_ptr<const OpenFolder::Kept> kept;
    {
      std::lock_guard lock(remembered.mutex);
      const auto found = remembered.ways.find(target);
      if (found == remembered.ways.end()) return false;
      kept = found->second;
    }
    struct stat now {};
    if (::stat(kept->path.c_str(), &now) != 0 || now.st_dev != kept->device || now.st_ino != kept->inode) return false;
    folderPath = kept->realPath;
    folder = OpenFolder(std::move(kept));
    return true;
  }

  void remember(std::string_view target) {
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    auto& remembered = rememberedWays();
    std::lock_guard lock(remembered.mutex);
    const std::string& root = rootText();
    if (remembered.root != root) {
      struct stat rootSt {};
      if (::stat(root.c_str(), &rootSt) != 0) return;
      remembered.ways.clear();
      remembered.root = root;
      remembered.rootDevice = rootSt.st_dev;
    }
    if (st.st_dev != remembered.rootDevice) return;
    if (remembered.ways.size() >= kRememberedWaysMax) remembered.ways.clear();
    auto kept = std::make_shared<OpenFolder::Kept>();
    kept->fd = folder.takeOwn();
    if (kept->fd.get() < 0) return;
    kept->device = st.st_dev;
    kept->inode = st.st_ino;
    kept->fileSystem = fileSystemReplaced() ? -1 : fileSystemOf(kept->fd.get());
    kept->path = std::string(target);
    kept->realPath = folderPath;
    std::shared_ptr<const OpenFolder::Kept> shared = std::move(kept);
    remembered.ways[std::string(target)] = shared;
    folder = OpenFolder(std::move(shared));
  }

  void pushWay(std::string_view up) {
    const std::size_t first = way_.size();
    while (!up.empty()) {
      const auto slash = up.find('/');
      const std::string_view part = up.substr(0, slash);
      if (!part.empty() && part != ".") way_.emplace_back(part);
      if (slash == std::string_view::npos) break;
      up.remove_prefix(slash + 1);
    }
    std::reverse(way_.begin() + static_cast<std::ptrdiff_t>(first), way_.end());
  }

  // Sets the walk at the start of `target`: the box root for a path under it, "/" for another
  // absolute path, the open folder `from` for a relative one; the rest of it is the way to go.
  // The path is taken as the kernel takes it: "." and empty names are nothing, ".." is walked.
  bool startAt(std::string_view target, int from, std::string_view fromPath) {
    std::string_view rest = target;
    if (!target.empty() && target.front() == '/') {
      const std::string& root = rootText();
      if (root != "/" && target.starts_with(root) && (target.size() == root.size() || target[root.size()] == '/')) {
        folder = OpenFolder(FileDescriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
        folderPath = root;
        rest.remove_prefix(root.size());
      } else {
        folder = OpenFolder(FileDescriptor(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
        folderPath = "/";
      }
    } else {
      folder = OpenFolder(FileDescriptor(::openat(from, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
      folderPath = fromPath.empty() ? std::string(".") : std::string(fromPath);
    }
    if (folder.get() < 0) return failErrno(errno, folderPath);
    pushWay(rest);
    return true;
  }

  Reached& out_;
  std::vector<std::string> way_;  // the names still to go, the next last
};

bool namesAFolder(std::string_view name) { return name.empty() || name == "." || name == ".."; }

}  // namespace

std::pair<std::string_view, std::string_view> folderAndName(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", path};
  return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

Reached reach(const std::filesystem::path& path, bool create, bool followLink) {
  Reached out;
  Walk walk(out);
  Place place;
  const auto [folderText, nameText] = folderAndName(path.native());
  if (namesAFolder(nameText)) {
    walk.failOwn(EISDIR, "a folder, not a file");
    return out;
  }
  place.name.assign(nameText);
  if (!walk.to(folderText, AT_FDCWD, folderText, create)) return out;
  for (;;) {
    struct stat st {};
    if (::fstatat(walk.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        walk.failErrno(errno);
        return out;
      }
      break;
    }
    if (!S_ISLNK(st.st_mode) || !followLink) {
      place.there = st;
      break;
    }
    if (const char* why = othersWriteWhy(walk.folder.get())) {
      out.othersLink = walk.links == 0;
      walk.refuse(kLinkIn, walk.folderPath, why);
      return out;
    }
    std::string to;
    if (const int err = walk.readLink(walk.folder.get(), place.name, to)) {
      walk.failLink(err);
      return out;
    }
    const auto [linkFolder, linkName] = folderAndName(to);
    if (namesAFolder(linkName)) {
      walk.failOwn(EISDIR, "a symbolic link to a folder, not a file");
      return out;
    }
    std::string name(linkName);
    const OpenFolder from = std::move(walk.folder);
    const std::string fromPath = std::move(walk.folderPath);
    if (!walk.to(linkFolder, from.get(), fromPath, false)) return out;
    if (const char* why = othersWriteWhy(walk.folder.get())) {
      walk.refuse(kLinkInto, walk.folderPath, why);
      return out;
    }
    place.name = std::move(name);
    place.linked = true;
  }
  place.folder = std::move(walk.folder);
  place.folderPath = std::move(walk.folderPath);
  out.place = std::move(place);
  return out;
}

std::optional<Place> placeItself(const std::filesystem::path& path) {
  auto reached = reach(path, false, false);
  if (!reached.place) errno = reached.err ? reached.err : EPERM;
  return std::move(reached.place);
}

std::optional<OpenFolder> reachFolder(std::string_view path, bool create, Reached& out) {
  Walk walk(out);
  if (!walk.to(path, AT_FDCWD, path, create)) return std::nullopt;
  return std::move(walk.folder);
}

FileError unreached(const std::filesystem::path& path, const Reached& reached, bool removal) {
  const std::string file = path.string();
  if (reached.failure == Reached::Failure::Missing && !reached.missingFolder.empty()) {
    if (reached.err == ENOTDIR) {
      return FileError(reached.err, {removal ? "cannot remove %s: %s is no folder" : "cannot write %s: %s is no folder",
                                     {file, reached.missingFolder.string()}});
    }
    return FileError(reached.err, {removal ? "cannot remove %s: the folder %s is not there" : "cannot write %s: the folder %s is not there",
                                   {file, reached.missingFolder.string()}});
  }
  if (reached.failure == Reached::Failure::Refused && reached.form) {
    // The form, whole, in the words of a save or a removal that leaves the link as it is.
    const std::string_view form = reached.form;
    const char* id = nullptr;
    if (form == kLinkIn) {
      id = removal ? "cannot remove %s: a symbolic link in %s, a folder others may write (%s), not followed, and left as it is"
                   : "cannot write %s: a symbolic link in %s, a folder others may write (%s), not followed, and left as it is";
    } else if (form == kLinkInto) {
      id = removal ? "cannot remove %s: a symbolic link into %s, a folder others may write (%s), not followed, and left as it is"
                   : "cannot write %s: a symbolic link into %s, a folder others may write (%s), not followed, and left as it is";
    } else if (form == kLinkOnTheWay) {
      id = removal ? "cannot remove %s: a symbolic link on the way, in %s, a folder others may write (%s), not followed, and left "
                     "as it is"
                   : "cannot write %s: a symbolic link on the way, in %s, a folder others may write (%s), not followed, and left "
                     "as it is";
    } else {
      id = removal ? "cannot remove %s: the way passes through %s, a folder others may write (%s), and it is left as it is"
                   : "cannot write %s: the way passes through %s, a folder others may write (%s), and it is left as it is";
    }
    return FileError(reached.err, {id, {file, reached.formFolder, reached.formWhy}, 0b100});
  }
  if (reached.ownReason) {
    return FileError(reached.err, {removal ? "cannot remove %s: %s" : "cannot write %s: %s", {file, reached.ownReason}, 0b10});
  }
  return systemFailure(removal ? "cannot remove %s: %s" : "cannot write %s: %s", path, reached.err);
}

FileError systemFailure(const char* what, const std::filesystem::path& path, int err) {
  return FileError(err, {what, {path.string(), systemErrorText(err)}, 0b10});
}

}  // namespace e2::fileio
