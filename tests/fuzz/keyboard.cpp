// The keyboard's files: the first byte of the input chooses which, the rest is the file. 0: the
// recent texts, read, written back and read again to the same texts (the 80 the writer keeps);
// 1: the clipboard, whose first line is read. Whatever the bytes, every text read is UTF-8 on one
// line, the clipboard's within its bound. Each file is read once up to its bound (4 MiB, 1 MiB).
#include "Plugins/Extensions/kelvoMenu/keyquill/keygrid.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/unicode.hpp"
#include "fuzz.hpp"

namespace kq = kelvo::keyquill;

namespace {
bool oneUtf8Line(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos && e2::text::isValidUtf8(text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view file = kelvo::fuzz::text(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    kelvo::fuzz::writeBoxFile(kq::kRecentFile, file);
    const auto texts = kq::readRecentTexts();
    for (const auto& t : texts) {
      if (t.empty() || !oneUtf8Line(t)) __builtin_trap();
    }
    kelvo::fuzz::parsed(!texts.empty());
    kelvo::fuzz::writeBoxFile(kq::kRecentFile, kq::recentContent(texts, std::nullopt));
    const auto again = kq::readRecentTexts();
    const std::size_t kept = std::min(texts.size(), kq::kRecentKept);
    if (again.size() != kept || !std::equal(again.begin(), again.end(), texts.begin())) __builtin_trap();
  } else {
    kelvo::fuzz::writeBoxFile(kq::kClipboardFile, file);
    const std::string line = kq::readClipboard();
    if (!oneUtf8Line(line) || line.size() > kq::kClipboardLineLimit) __builtin_trap();
    if (e2::text::len(kq::clipboardPreview(line)) > 20) __builtin_trap();
    kelvo::fuzz::parsed(!line.empty());
  }
  return 0;
}
