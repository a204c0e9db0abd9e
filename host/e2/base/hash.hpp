#pragma once
// FNV-1a, 64 bits: a quick hash of bytes that stays the same across runs and builds (the EPG
// file's check sum, event ids, names made from paths).
#include <cstdint>
#include <string_view>

namespace e2 {

constexpr std::uint64_t fnv1a(std::string_view data) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : data) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace e2
