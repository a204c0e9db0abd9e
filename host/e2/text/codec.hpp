#pragma once
// Byte/text conversions with Python's codecs and error handlers.
// "Bytes" are std::string_view of raw bytes; text is UTF-8.

#include <string>
#include <string_view>

namespace e2::text {

/// Python's errors= argument: Strict throws, Replace substitutes (U+FFFD when decoding, '?'
/// when encoding), Ignore drops the offending input.
enum class Errors { Strict, Replace, Ignore };

/// bytes.decode("latin-1"): every byte is the code point of the same value.
std::string decodeLatin1(std::string_view bytes);
/// bytes.decode("cp1252", errors): 0x81 0x8D 0x8F 0x90 0x9D are undefined and throw
/// UnicodeDecodeError under Strict ("'charmap' codec can't decode byte 0x81 in position 0: ...").
std::string decodeCp1252(std::string_view bytes, Errors errors = Errors::Strict);
/// bytes.decode("utf-8", errors): Replace gives one U+FFFD per maximal ill-formed subpart.
std::string decodeUtf8(std::string_view bytes, Errors errors = Errors::Strict);

/// str.encode("latin-1", errors): throws UnicodeEncodeError above U+00FF under Strict.
std::string encodeLatin1(std::string_view text, Errors errors = Errors::Strict);
/// str.encode("cp1252", errors).
std::string encodeCp1252(std::string_view text, Errors errors = Errors::Strict);

/// The character each byte stands for in the single-byte codec Python's codec registry finds under
/// `encoding` (names compared as the registry compares them: case, and runs of characters other
/// than letters, digits and dots, do not count), -1 for a byte that codec does not decode alone: the
/// table Python's expat binding makes for an encoding expat does not know itself. The codecs known:
/// Latin-1, Latin-9, windows-1252, ASCII, and UTF-8 under a name expat does not take for its own
/// (byte by byte, as that table is made: ASCII). False for any other name.
bool singleByteTable(std::string_view encoding, int table[256]);
/// `bytes` decoded through such a table: each byte the character it stands for, one the table
/// leaves out (-1) U+FFFD, so that every byte is one character.
std::string decodeSingleByte(std::string_view bytes, const int table[256]);

/// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes) noexcept;

}  // namespace e2::text
