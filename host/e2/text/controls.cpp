#include "e2/text/controls.hpp"

#include <cstdint>
#include <cstring>

namespace e2::text {

void dropControls(std::string& s, bool keepLines) {
  // Most texts hold none: eight bytes at a time to the first, and nothing written before it.
  std::size_t first = 0;
  for (; first + 8 <= s.size(); first += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + first, 8);
    if ((word - 0x2020202020202020ULL) & ~word & 0x8080808080808080ULL) break;
  }
  while (first < s.size() && static_cast<unsigned char>(s[first]) >= 0x20) ++first;
  if (first == s.size()) return;
  std::size_t to = first;
  for (std::size_t from = first; from < s.size(); ++from) {
    const char c = s[from];
    if (static_cast<unsigned char>(c) >= 0x20) {
      s[to++] = c;
    } else if (c == '\t' || c == '\n' || c == '\r') {
      s[to++] = keepLines ? c : ' ';
    }
  }
  s.resize(to);
}

std::string withoutControls(std::string_view s, bool keepLines) {
  std::string out(s);
  dropControls(out, keepLines);
  return out;
}

}  // namespace e2::text
