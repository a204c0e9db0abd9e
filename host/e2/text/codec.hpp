#pragma once
// Byte/text conversions with Python's codecs and error handlers.
// "Bytes" are std::string_view of raw bytes; text is UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

/// What Python's codecs answer when its expat binding asks for the table of a declared encoding
/// that expat does not know itself: it decodes the 256 byte values under that name with
/// errors="replace" and takes a result of 256 characters as the table.
enum class SingleByteStatus {
  Table,      // a single-byte codec: the table is filled
  Unknown,    // LookupError "unknown encoding: NAME"
  NotText,    // LookupError "'NAME' is not a text encoding; use codecs.decode() to handle arbitrary codecs"
  MultiByte,  // ValueError "multi-byte encodings are not supported"
  Failed,     // the codec's decode raised (e.g. 'undefined', 'idna', 'punycode')
};

struct SingleByteAnswer {
  SingleByteStatus status = SingleByteStatus::Unknown;
  /// When there is no table: the message of the exception Python raises (str() of it), the name
  /// as given where it names it.
  std::string error;
  bool found() const noexcept { return status == SingleByteStatus::Table; }
};

/// The character each byte stands for in the codec Python's codec registry finds under
/// `encoding`, -1 for a byte that codec decodes as U+FFFD (does not decode alone): the table
/// Python's expat binding makes for an encoding expat does not know itself, for every codec of the
/// build's Python whose 256 bytes decode to 256 characters (generated from it at build time).
/// Names are compared as the registry compares them: case, and runs of characters other than
/// ASCII letters, digits and dots, do not count ("ISO-8859-2", "iso8859_2", "latin2",
/// "windows-1250", "KOI8-R", "mac-roman", ...; UTF-8 under a name expat does not take for its
/// own decodes byte by byte as ASCII). `table` is written only when one is found.
SingleByteAnswer singleByteCodec(std::string_view encoding, int table[256]);
/// singleByteCodec(encoding, table).found().
bool singleByteTable(std::string_view encoding, int table[256]);
/// Every normalized name under which singleByteCodec finds a table, sorted (a dotted spelling of
/// an alias, "latin.2" for "latin_2", left out).
std::vector<std::string_view> singleByteCodecNames();

/// The UTF-8 of `cp` (below U+110000) written at `out`; its length, 1 to 4.
inline std::size_t toUtf8(char32_t cp, char* out) noexcept {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

/// Text in a single-byte encoding decoded through its table: each byte the character it stands
/// for as UTF-8, one the table leaves out (a negative entry) U+FFFD, so that every byte is one
/// character. Made once for a text (256 encodings), then each byte is a look-up; runs of ASCII are
/// copied whole where the table keeps ASCII as it is.
class SingleByteDecoder {
 public:
  /// With `undefined` (at most four bytes), a byte the table leaves out becomes those bytes
  /// instead of U+FFFD: a reader that must still refuse such a byte where it stands passes one
  /// that is never UTF-8 ("\xFF").
  explicit SingleByteDecoder(const int table[256], std::string_view undefined = "\xEF\xBF\xBD") noexcept;
  /// The UTF-8 of the character `byte` stands for.
  std::string_view utf8(unsigned char byte) const noexcept { return {utf8_[byte], length_[byte]}; }
  /// `bytes` decoded, in a string of the exact size.
  std::string decode(std::string_view bytes) const;
  /// `bytes` decoded into `buffer`, which keeps its room for the next call (a text decoded in
  /// parts as it is read): the view of what it holds now.
  std::string_view decodeInto(std::string_view bytes, std::string& buffer) const;

 private:
  char utf8_[256][4]{};
  unsigned char length_[256];
  bool keepsAscii_ = true;
};

/// UTF-16 (little- or big-endian) made UTF-8 as it comes in parts cut anywhere, as Python's
/// "utf-16-le"/"utf-16-be" codecs decode it with errors="replace": a lone surrogate, and an odd
/// byte at the end of the text, each one U+FFFD. A byte order mark is a character like any other.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool bigEndian) noexcept : bigEndian_(bigEndian) {}
  /// The next part decoded into `buffer` (emptied first), `last` for the final one: the view of
  /// what it holds. What the part cuts off (a byte, a high surrogate) waits for the next.
  std::string_view decodeInto(std::string_view part, std::string& buffer, bool last);

 private:
  void unit(char16_t u, std::string& out);
  bool bigEndian_;
  char16_t high_ = 0;
  int odd_ = -1;
};

/// UTF-8 made ISO-8859-1 or UTF-16 again as it comes in parts cut anywhere: the bytes that
/// SingleByteDecoder on ISO-8859-1's table and Utf16Decoder made UTF-8, for a reader that must read
/// them in their own encoding. A character ISO-8859-1 does not have becomes "?"; bytes that are
/// not UTF-8 become "?" (U+FFFD in UTF-16).
class Utf8Encoder {
 public:
  enum class Target { Latin1, Utf16Le, Utf16Be };
  explicit Utf8Encoder(Target target) noexcept : target_(target) {}
  /// The next part encoded into `buffer` (emptied first), `last` for the final one: the view of
  /// what it holds. A character the part cuts waits for the next.
  std::string_view encodeInto(std::string_view part, std::string& buffer, bool last);

 private:
  void character(char32_t c, std::string& out) const;
  Target target_;
  std::string held_;
};

/// SingleByteDecoder(table).decode(bytes).
std::string decodeSingleByte(std::string_view bytes, const int table[256]);

/// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes) noexcept;

}  // namespace e2::text
