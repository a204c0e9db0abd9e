#pragma once
// What the fuzz targets share: the input as text, a quiet log, a scratch box root that
// file-reading parsers read from, and the mark a target sets when its parser read an input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"

namespace kelvo::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input split at its first newline: two texts for parsers that take two.
inline std::pair<std::string_view, std::string_view> split(std::string_view input) {
  const auto nl = input.find('\n');
  if (nl == std::string_view::npos) return {input, {}};
  return {input.substr(0, nl), input.substr(nl + 1)};
}

// Once per process: log lines are dropped (they would only slow the run), and the box root is a
// fresh folder under the temporary folder, removed when the process ends.
inline const std::filesystem::path& scratchRoot() {
  static const std::filesystem::path root = [] {
    e2::log::setSink([](e2::log::Level, std::string_view) {});
    auto dir = std::filesystem::temp_directory_path() / ("kelvo-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    e2::setBoxRoot(dir);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(e2::boxRoot(), ec);
    });
    return dir;
  }();
  return root;
}

// Writes the input under the scratch root at a box path; returns the real path.
inline std::filesystem::path writeBoxFile(std::string_view boxPath, std::string_view content) {
  scratchRoot();
  auto real = e2::boxPath(boxPath);
  std::filesystem::create_directories(real.parent_path());
  std::ofstream(real, std::ios::binary | std::ios::trunc).write(content.data(), static_cast<std::streamsize>(content.size()));
  return real;
}

inline void quiet() { scratchRoot(); }

// How many times a target said its parser read something of its input (see parsed).
inline std::size_t& parsedCount() {
  static std::size_t count = 0;
  return count;
}

// Each target calls this with a result it can only have got from its input having been read by
// the parser (entries found, a value other than the empty input's). The replay counts the inputs
// that set it and fails on a corpus none of whose inputs did: a target that no longer reaches its
// parser (a path it cannot open, a check it never passes) fails instead of passing on nothing.
inline void parsed(bool read) {
  if (read) ++parsedCount();
}

}  // namespace kelvo::fuzz
