#pragma once
#include <filesystem>

namespace kelvobox {

// Replaces `root` by a fresh copy of the sample box.
void layFreshRoot(const std::filesystem::path& sample, const std::filesystem::path& root);

// Installs the suite's files (the staging tree) into a box root as the package install on a box
// does: every file of the suite is written, everything else in the root is left as it is.
// Returns how many files were written.
std::size_t installSuite(const std::filesystem::path& stage, const std::filesystem::path& root);

}  // namespace kelvobox
