#pragma once
// File helpers every module uses. Paths here are real paths (map box paths with boxPath first).
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace e2 {

// Writes the whole file to a temporary file in the same folder and renames it over the old one,
// so a failure never leaves it half written. Creates missing parent folders. Throws
// std::system_error on failure (the old file is then untouched).
void writeFileAtomic(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644);
// The same in an open folder (a descriptor) that holds `path`: only its last name is used to
// reach the file, the whole path names it in errors. Whatever is at that name is replaced, a
// symbolic link included (never written through). With `mtime`, the new file gets that
// modification time.
void writeFileAtomicAt(int folder, const std::filesystem::path& path, std::string_view data, mode_t mode = 0644,
                       const struct timespec* mtime = nullptr);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);
// A regular file of an open folder, read whole; nothing when it is absent, a symbolic link or
// anything but a regular file (a FIFO is never waited on).
std::optional<std::string> readRegularFileAt(int folder, const std::string& name);

// Appends text to a log file, creating it (mode 0644) when missing. Never follows a symbolic
// link at the last component. Returns false when it could not write (logs never throw).
bool appendToFile(const std::filesystem::path& path, std::string_view text);

// Opens a file for writing (truncating) without following a symbolic link at the last
// component; the descriptor is returned, or -1 with errno set.
int openNoFollow(const std::filesystem::path& path, int extraFlags, mode_t mode = 0644);

}  // namespace e2
