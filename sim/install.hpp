#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvobox {

// Makes `root` a fresh copy of the sample box: afterwards it holds the sample's files and
// folders and nothing else, but for the suite's own files of `stage` where they are the same as
// the stage's (the install that follows then finds them in place). What the last run left that
// is still the same (the same size and permissions, its status unchanged since the root was
// marked laid, the same time or else the same bytes) stays; everything else is copied again or
// removed, so a run costs little when the previous one changed little; folders get the
// permissions of the sample's (or the stage's) again. A root that access rights keep from being
// brought back so (a folder the last run closed even to its owner) is emptied and laid whole;
// any other failure throws std::system_error and empties nothing. The copies keep the sample's
// times. The root is scratch: nothing is flushed to the disk. The files of `keep` (paths relative
// to the root, as "etc/a/b") are the simulator's own: left as they are, whatever happens. Returns
// whether every file of the stage stands in the root as the stage has it (none a name of the
// sample too): the install would then find nothing to do.
bool layFreshRoot(const std::filesystem::path& sample, const std::filesystem::path& stage,
                  const std::filesystem::path& root, const std::set<std::string>& keep = {});

// The file at the fresh root's top whose status-change time tells when the root was last laid.
inline constexpr const char* kLaidMark = ".kelvobox-laid";
// When the fresh root was last marked laid, or nothing (never, or not such a root).
std::optional<struct timespec> freshRootLaidAt(const std::filesystem::path& root);
// Whether the file's status changed after `moment`: a change can put a file's size and
// modification time back as they were, but not its status-change time, which the system sets to
// its clock at every change.
inline bool changedSince(const struct stat& file, const struct timespec& moment) {
  return file.st_ctim.tv_sec != moment.tv_sec ? file.st_ctim.tv_sec > moment.tv_sec
                                              : file.st_ctim.tv_nsec > moment.tv_nsec;
}
// Marks the fresh root laid, now: called once it is as the run starts on it (after the install),
// so that the next lay takes every file changed since (by the run, by hand) for changed, whatever
// its size and modification time say. Throws std::system_error when it cannot.
void markFreshRootLaid(const std::filesystem::path& root);

// What one install did.
struct InstallReport {
  std::size_t written = 0;    // files put in place (new, or changed since the last install)
  std::size_t unchanged = 0;  // files already as shipped
  std::size_t kept = 0;       // configuration files the box has already, left as they are
  std::vector<std::string> replacedLinks;  // "<path> (a link to <target>)", for the user
};

// Installs the suite's files (the staging tree) into a box root as a package upgrade on a box
// does. Program files are replaced when they differ from the shipped ones (size and permissions,
// then time, then content); configuration files (`configFiles`, paths relative to the root:
// files the user or the suite edits on the box) are put in place only where the box has none. Every file is
// written beside its place and renamed over it; a symbolic link where a suite file or folder
// goes is replaced, never followed, so nothing outside the root is written. Everything else in
// the root is left as it is. Throws std::runtime_error (nothing more installed) when a file or
// folder of the box stands where the suite needs the other kind, or a write fails.
InstallReport installSuite(const std::filesystem::path& stage, const std::filesystem::path& root,
                           const std::set<std::string>& configFiles);

// A folder of this user's own in `base` when `base` is a folder in memory (tmpfs, as /dev/shm),
// made (mode 0700) when absent: `base`/`name`. Nothing when `base` is no tmpfs folder, or when
// what stands at `name` is not a real folder of this user closed to everyone else (another user
// may have made it first in a shared folder): the caller then uses a folder on the disk.
std::optional<std::filesystem::path> privateMemoryFolder(const std::filesystem::path& base, const std::string& name);

// The configuration files as the build lists them: box paths relative to the root, separated
// by ':'.
std::set<std::string> parseFileList(std::string_view list);

}  // namespace kelvobox
