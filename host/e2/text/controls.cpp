#include "e2/text/controls.hpp"

namespace e2::text {

void dropControls(std::string& s, bool keepLines) {
  std::size_t to = 0;
  for (std::size_t from = 0; from < s.size(); ++from) {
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
