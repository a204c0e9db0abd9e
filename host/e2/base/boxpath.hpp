#pragma once
// The box root: every absolute path of the receiver's file tree is mapped under it.
#include <filesystem>
#include <string>
#include <string_view>

namespace e2 {

// The folder that stands for "/" of the receiver. Taken from the environment variable E2_ROOT
// on first use ("/" when unset) until setBoxRoot() names another.
const std::filesystem::path& boxRoot();
void setBoxRoot(const std::filesystem::path& root);

// Maps an absolute box path ("/etc/enigma2/settings") under the box root. A relative path is
// taken as relative to the box root's "/".
std::filesystem::path boxPath(std::string_view absolute);

// A text (a message) with each real path under the box root in it written as the receiver's
// path ("/etc/enigma2/timers.xml"), for what the box's user reads.
std::string boxPathsIn(std::string_view text);

}  // namespace e2
