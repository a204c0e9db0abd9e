// The one remover of box files, and the maker of folders: the file or folder reached as saves
// reach it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>

#include "e2/base/files/place.hpp"
#include "e2/base/log.hpp"

namespace e2 {
namespace {
using namespace fileio;


// Moves `name` of the folder to a temporary name beside it (never over anything where the file
// system can say so): the name, or nothing (errno set).
std::optional<std::string> moveAside(int folder, const std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp;
    try {
      temp = atomicWriteTemporary(name);
    } catch (const std::system_error& e) {
      errno = e.code().value();
      return std::nullopt;
    }
    if (renameNoReplaceAt(folder, name.c_str(), temp.c_str()) == 0) return temp;
    if (errno == EEXIST) continue;
    if (!placingRefused(errno)) return std::nullopt;
    // No exclusive rename on this file system: a name of sixteen random digits, looked at first.
    struct stat st {};
    if (::fstatat(folder, temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (renameOverAt(folder, name.c_str(), temp.c_str()) == 0) return temp;
    return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

}  // namespace

Removal removeFile(const std::filesystem::path& path, const FileSeen* seen) {
  auto reached = reach(path);
  // Someone else's link at the name (in a folder others may write): the link itself is removed.
  const bool othersLinkThere = !reached.place && reached.othersLink;
  if (othersLinkThere) reached.place = placeItself(path);
  if (!reached.place) {
    if (reached.failure == Reached::Failure::Missing) return Removal::Nothing;  // a disk not mounted
    throw unreached(path, reached, true);
  }
  const Place& place = *reached.place;
  const int folder = place.folder.get();
  const auto& there = place.there;
  if (!there || isNullDevice(*there)) return Removal::Nothing;
  if (othersLinkThere && S_ISLNK(there->st_mode)) {
    if (::unlinkat(folder, place.name.c_str(), 0) != 0) throw systemFailure("cannot remove %s: %s", path, errno);
    flushFolder(folder);
    sayOthersLink(place.path(), "removed");
    return Removal::Removed;
  }
  if (!S_ISREG(there->st_mode)) {
    throw FileError(EPERM, {"cannot remove %s: %s is %s, and left as it is",
                            {path.string(), place.path().string(), notRegularReason(there->st_mode)},
                            0b100});
  }
  if (!seen || seen->kind == FileSeen::Kind::Unknown) {
    if (::unlinkat(folder, place.name.c_str(), 0) != 0) {
      if (errno == ENOENT) return Removal::Nothing;
      throw systemFailure("cannot remove %s: %s", path, errno);
    }
    flushFolder(folder);
    return Removal::Removed;
  }
  const auto leftAsItIs = [&] {
    log::warning("{} is not the file the box read (it changed since): it is not removed, and left as it is",
                 log::quotePath(place.path()));
    return Removal::Changed;
  };
  if (seen->kind == FileSeen::Kind::Nothing) return leftAsItIs();
  // Only the file read: moved aside first, so that what is removed is what was looked at.
  const auto temp = moveAside(folder, place.name);
  if (!temp) {
    if (errno == ENOENT) return Removal::Nothing;
    throw systemFailure("cannot remove %s: %s", path, errno);
  }
  struct stat moved {};
  FileSeen copy = *seen;
  if (::fstatat(folder, temp->c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && isAsSeen(folder, *temp, &moved, copy)) {
    ::unlinkat(folder, temp->c_str(), 0);
    flushFolder(folder);
    return Removal::Removed;
  }
  // Another file: back in its place, or, where something took the name meanwhile, kept beside it.
  if (renameNoReplaceAt(folder, temp->c_str(), place.name.c_str()) != 0) {
    struct stat st {};
    const bool taken = errno == EEXIST || ::fstatat(folder, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (taken || renameOverAt(folder, temp->c_str(), place.name.c_str()) != 0) {
      try {
        const auto kept = keepAsideIn(folder, *temp, place.name, place.path(), kFoundSuffix, std::nullopt);
        ::unlinkat(folder, temp->c_str(), 0);
        log::warning("{} changed while the box removed it: what it held is kept as {}", log::quotePath(place.path()),
                     log::quotePath(kept));
      } catch (const std::exception& e) {
        log::error("{} changed while the box removed it, and cannot be put back ({}): it is kept as {}",
                   log::quotePath(place.path()), e.what(), log::quote(*temp));
      }
    }
  }
  flushFolder(folder);
  return leftAsItIs();
}

bool makeFolders(const std::filesystem::path& path, std::string& why) {
  Reached out;
  if (reachFolder(path.native(), true, out)) return true;
  why = out.failure == Reached::Failure::Missing && !out.missingFolder.empty()
            ? "the folder " + out.missingFolder.string() + " is not there"
            : out.why;
  return false;
}

}  // namespace e2
