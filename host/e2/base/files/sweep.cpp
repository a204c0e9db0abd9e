// The names the box gives its temporary files and kept copies, and the sweep of what writes and
// kept copies killed half way left: only those names, wherever the owner's links lead.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "e2/base/files/place.hpp"
#include "e2/base/log.hpp"

namespace e2 {
namespace {

// What stands between a temporary file's target name and its random digits.
constexpr std::string_view kTemporaryMark = ".e2save~";
constexpr std::size_t kTemporaryDigits = 16;

}  // namespace

std::string atomicWriteTemporary(std::string_view target) {
  unsigned char random[kTemporaryDigits / 2];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    throw std::system_error(errno, std::generic_category(), "no random bytes for a temporary name");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  name.reserve(1 + target.size() + kTemporaryMark.size() + kTemporaryDigits);
  name += '.';
  name += target;
  name += kTemporaryMark;
  for (const unsigned char r : random) {
    name += kHex[r >> 4];
    name += kHex[r & 15];
  }
  return name;
}

bool isAtomicWriteTemporary(std::string_view entry, std::string_view target) {
  // "." + name + kTemporaryMark + sixteen lowercase hex digits, the name not empty.
  constexpr std::size_t kSuffix = kTemporaryMark.size() + kTemporaryDigits;
  if (entry.size() < 2 + kSuffix || entry.front() != '.') return false;
  const std::string_view suffix = entry.substr(entry.size() - kSuffix);
  if (!suffix.starts_with(kTemporaryMark)) return false;
  for (const char c : suffix.substr(kTemporaryMark.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string_view name = entry.substr(1, entry.size() - 1 - kSuffix);
  return target.empty() ? true : name == target;
}

bool isKeptSuffix(std::string_view suffix) { return suffix == kFoundSuffix || suffix == kOldSuffix || suffix == kDamagedSuffix; }

bool isKeptName(std::string_view entry, std::string_view target) {
  // "<target><suffix>", maybe ".1" to ".9"; with an empty target, of any name.
  if (entry.size() > 2 && entry[entry.size() - 2] == '.' && entry.back() >= '1' && entry.back() <= '9') {
    entry.remove_suffix(2);
  }
  for (const std::string_view suffix : {kFoundSuffix, kOldSuffix, kDamagedSuffix}) {
    if (entry.size() > suffix.size() && entry.ends_with(suffix) &&
        (target.empty() || entry.substr(0, entry.size() - suffix.size()) == target)) {
      return true;
    }
  }
  return false;
}

namespace {

// What an entry of a folder may be that a killed write left: its temporary file, or a kept
// copy's reservation (an empty file under a kept name, see keepAside).
enum class Leftover { None, Temporary, Reservation };

// Of the file `target` (any file, with an empty target).
Leftover leftoverOf(std::string_view entry, std::string_view target) {
  if (isAtomicWriteTemporary(entry, target)) return Leftover::Temporary;
  if (isKeptName(entry, target)) return Leftover::Reservation;
  return Leftover::None;
}

// Whether a file looked at is what its name says it is: a temporary file or a reservation the
// box's user made, a regular file (a reservation empty, of its own time).
bool isLeftover(Leftover kind, const struct stat& st) {
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if (kind == Leftover::Temporary) return true;
  return st.st_size == 0 && isReservationTime(st.st_mtim.tv_sec);
}

// Removes from an open folder the leftovers of killed writes `ours` names, reading the folder from
// a descriptor of its own (a walk's folder may be shared, and its place in the listing with it).
// The names of the symbolic links in it that `linked` accepts are added to `links`.
template <typename Ours, typename Linked>
std::size_t removeLeftovers(int folder, Ours&& ours, Linked&& linked, std::vector<std::string>* links) {
  std::vector<std::pair<std::string, Leftover>> found;
  try {
    const FileDescriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.get() < 0) return 0;
    for (auto& entry : folderEntries(listing.get())) {
      if (const Leftover kind = ours(entry.name); kind != Leftover::None) {
        found.emplace_back(std::move(entry.name), kind);
      } else if (links && (entry.type == DT_LNK || entry.type == DT_UNKNOWN) && linked(entry.name)) {
        links->push_back(std::move(entry.name));
      }
    }
  } catch (const std::system_error&) {
    return 0;  // an unreadable folder has nothing to remove
  }
  std::size_t removed = 0;
  for (const auto& [name, kind] : found) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !isLeftover(kind, st)) continue;
    // Removing a name never follows it: had it become a link meanwhile, the link would go.
    if (::unlinkat(folder, name.c_str(), 0) == 0) {
      ++removed;
      if (kind == Leftover::Temporary) {
        log::info("removed {} ({} bytes): the temporary file of a write that was cut short", log::quote(name),
                  static_cast<long long>(st.st_size));
      } else {
        log::info("removed {}: an empty file that held the name for a copy kept aside, whose placing was cut short",
                  log::quote(name));
      }
    }
  }
  return removed;
}

// The same in a folder named by its path, reached as reads reach a folder (through the links the
// owner placed, the folder's own included); then, for each link of it that `linked` accepts and
// that the box's owner placed, beside the file it leads to, the leftovers of that file's writes.
template <typename Ours, typename Linked>
std::size_t removeLeftoversIn(const std::filesystem::path& folder, Ours&& ours, Linked&& linked) {
  fileio::Reached out;
  const auto reached = fileio::reachFolder(folder.native(), false, out);
  if (!reached) return 0;
  std::vector<std::string> links;
  std::size_t removed = removeLeftovers(reached->get(), ours, linked, &links);
  for (const auto& name : links) {
    auto linkedTo = fileio::reach(folder / name);
    if (linkedTo.place && linkedTo.place->linked) {
      removed += removeInterruptedWritesAt(linkedTo.place->folder.get(), linkedTo.place->name);
    }
  }
  return removed;
}

}  // namespace

std::size_t removeInterruptedWritesAt(int folder, std::string_view target) {
  return removeLeftovers(
      folder, [&](std::string_view entry) { return leftoverOf(entry, target); }, [](std::string_view) { return false; },
      nullptr);
}

std::size_t removeInterruptedWrites(const std::filesystem::path& folder, std::string_view target) {
  return removeLeftoversIn(
      folder, [&](std::string_view entry) { return leftoverOf(entry, target); },
      [&](std::string_view entry) { return target.empty() || entry == target; });
}

std::size_t removeInterruptedWrites(const std::filesystem::path& folder, const std::set<std::string>& targets) {
  return removeLeftoversIn(
      folder,
      [&](std::string_view entry) {
        for (const auto& target : targets) {
          if (const Leftover kind = leftoverOf(entry, target); kind != Leftover::None) return kind;
        }
        return Leftover::None;
      },
      [&](std::string_view entry) { return targets.contains(std::string(entry)); });
}

}  // namespace e2
