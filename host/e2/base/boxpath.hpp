#pragma once
// The box root: every absolute path of the receiver's file tree is mapped under it.
#include <filesystem>
#include <string_view>

namespace e2 {

// The folder that stands for "/" of the receiver. Taken from the environment variable E2_ROOT
// on first use ("/" when unset) until setBoxRoot() names another.
const std::filesystem::path& boxRoot();
void setBoxRoot(const std::filesystem::path& root);

// Maps an absolute box path ("/etc/enigma2/settings") under the box root. A relative path is
// taken as relative to the box root's "/".
std::filesystem::path boxPath(std::string_view absolute);

}  // namespace e2
