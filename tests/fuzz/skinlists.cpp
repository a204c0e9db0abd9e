// The skin download's readers of outside text: the first byte of the input chooses which, the
// rest is the text. 0: a list as downloaded and installed (its check, its three lists, the names'
// clean-up); 1: the server's answer to an upload. Whatever the text, each comes back without an
// exception; a list taken holds the end mark and is UTF-8 within its bound, the lists and the
// cleaned names hold none of the characters the clean-up removes, and the answer is one line
// within its bound. One reading is a few passes over the text.
#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "e2/text/codec.hpp"
#include "fuzz.hpp"

namespace sm = kelvo::skinmods;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  if (size == 0) return 0;
  const std::string_view text = kelvo::fuzz::text(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    const bool list = sm::isSkinList(text);
    if (list && (text.find("#end") == std::string_view::npos || text.size() > sm::kMaxListBytes ||
                 !e2::text::isValidUtf8(text))) {
      __builtin_trap();
    }
    const auto [include, exclude, force] = sm::listsOf(text);
    for (const std::string* names : {&include, &exclude, &force}) {
      if (names->find_first_of("\r\n\t .:;") != std::string::npos) __builtin_trap();
    }
    if (sm::cleanNames(text).find_first_of("\r\n .:;") != std::string::npos) __builtin_trap();
    kelvo::fuzz::parsed(list || !include.empty() || !exclude.empty() || !force.empty());
  } else {
    const std::string answer = sm::answerText(text);
    if (answer.find('\n') != std::string::npos || answer.size() > 3 * sm::kMaxAnswerBytes) __builtin_trap();
    kelvo::fuzz::parsed(answer != sm::kError);
  }
  return 0;
}
