#pragma once
// The single-byte codecs of the build's Python, as its codec registry finds them by name: data
// gen_codecs.py writes at build time (codec_tables.cpp in the build folder), read by codec.cpp.

#include <cstddef>
#include <cstdint>

namespace e2::text::codec_tables {

enum class Kind : std::uint8_t {
  Table,      // first: the table in kTables
  MultiByte,  // the 256 bytes decode to another number of characters
  NotText,    // a codec that is not a text encoding: kMessages[first] + name + kMessages[second]
  Failed,     // decoding raised: kMessages[first], then the name and kMessages[second] unless kNoMessage
};

inline constexpr std::uint8_t kNoMessage = 0xFF;

struct Answer {
  Kind kind;
  std::uint8_t first, second;
};

/// A normalized name (kNameText[offset, offset + length)) and what it finds. `viaAlias`: it is an
/// alias of an importable codec module, so that a dotted spelling of it ("x.y" for "x_y") finds
/// the same codec.
struct Name {
  std::uint16_t offset;
  std::uint8_t length;
  std::uint8_t answer;
  bool viaAlias;
};

/// Each table's 256 characters in rows of 16, 0xFFFD for a byte it leaves out.
extern const char16_t kRows[][16];
extern const std::uint16_t kTables[][16];
extern const char* const kMessages[];
extern const Answer kAnswers[];
extern const char kNameText[];
/// Sorted by name.
extern const Name kNames[];
extern const std::size_t kNameCount;

}  // namespace e2::text::codec_tables
