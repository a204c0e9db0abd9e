// Latin-1, cp1252 and UTF-8 codecs with Python's error handling, and the single-byte codecs of
// Python's registry.

#include "e2/text/codec.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "e2/text/codec_tables.hpp"
#include "e2/text/errors.hpp"
#include "e2/text/unicode.hpp"

namespace e2::text {
namespace {

// cp1252 0x80-0x9F; 0 marks the five undefined bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// An encoding name as Python's codec registry compares it (its C lookup, before the encodings
// package's search function, which changes nothing more): lower case, every run of characters
// other than ASCII letters, digits and dots one "_", none at the ends. The name is a C string
// there: it ends at a NUL.
std::string normalizedEncoding(std::string_view name) {
  // A gap is written only when a kept character follows and something stands before it: " ISO
  // 8859--1 " becomes "iso_8859_1", with nothing for the spaces at its ends.
  std::string out;
  bool gap = false;
  for (char c : name) {
    if (c == '\0') break;
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || c == '.') {
      if (gap && !out.empty()) out.push_back('_');
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      gap = false;
    } else {
      gap = true;
    }
  }
  return out;
}

// The names lie in one shared text; an entry holds only its offset and length.
std::string_view tableName(const codec_tables::Name& n) {
  return {codec_tables::kNameText + n.offset, n.length};
}

// A binary search, so kNames must stay sorted by the bytes of its names. lower_bound gives the
// first name not below the key, which still has to be compared for equality.
const codec_tables::Name* findName(std::string_view normalized) {
  const codec_tables::Name* begin = codec_tables::kNames;
  const codec_tables::Name* end = begin + codec_tables::kNameCount;
  const auto* it = std::lower_bound(begin, end, normalized,
                                    [](const codec_tables::Name& n, std::string_view key) { return tableName(n) < key; });
  return it != end && tableName(*it) == normalized ? it : nullptr;
}

// The name as Python's "%s" (or "%.400s") puts it in a message: the bytes (up to the limit) read
// as UTF-8 with errors="replace".
std::string nameInMessage(std::string_view name, std::size_t limit = std::string_view::npos) {
  // Cuts at the first NUL or at the limit, whichever comes first; with neither, both values are
  // npos and the name stays whole. A character split by the limit shows as U+FFFD.
  name = name.substr(0, std::min(name.find('\0'), limit));
  return decodeUtf8(name, Errors::Replace);
}

std::string hexByte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", b);
  return buf;
}

[[noreturn]] void decodeError(const char* encoding, std::string_view bytes, std::size_t start,
                              std::size_t end, const char* reason) {
  // `end` is exclusive, while the message names the last bad byte: start 3 and end 5 read "bytes
  // in position 3-4".
  std::string msg = std::string("'") + encoding + "' codec can't decode ";
  if (end == start + 1)
    msg += "byte " + hexByte(static_cast<unsigned char>(bytes[start])) + " in position " + std::to_string(start);
  else
    msg += "bytes in position " + std::to_string(start) + "-" + std::to_string(end - 1);
  msg += std::string(": ") + reason;
  throw UnicodeDecodeError(encoding, start, end, reason, msg);
}

// Python reports the whole run of consecutive unencodable characters [start, end).
[[noreturn]] void encodeError(const char* encoding, char32_t first, std::size_t start, std::size_t end,
                              const char* reason) {
  std::string where;
  if (end == start + 1) {
    char buf[16];
    if (first <= 0xFF) std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(first));
    else if (first <= 0xFFFF) std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(first));
    else std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(first));
    where = std::string("character '") + buf + "' in position " + std::to_string(start);
  } else {
    where = "characters in position " + std::to_string(start) + "-" + std::to_string(end - 1);
  }
  throw UnicodeEncodeError(encoding, start, end, reason,
                           std::string("'") + encoding + "' codec can't encode " + where + ": " + reason);
}

// Encodes text with a code point -> byte mapping returning -1 for unmappable code points.
template <class Map>
std::string encodeWith(std::string_view text, Errors errors, const char* encoding, const char* reason, Map map) {
  std::string out;
  out.reserve(text.size());
  // `index` counts characters and `i` counts bytes; the positions in an error are characters, as
  // in a Python string.
  std::size_t index = 0;
  for (std::size_t i = 0; i < text.size(); ++index) {
    const Decoded d = decodeAt(text, i);
    // ASCII never reaches `map`, so a mapping only has to answer for code points from 0x80 up.
    const int b = d.cp < 0x80 ? static_cast<int>(d.cp) : map(d.cp);
    if (b >= 0) out.push_back(static_cast<char>(b));
    else if (errors == Errors::Strict) {
      // Extends the error over the following unmappable characters. For "a€€b" in Latin-1, index
      // is 1 and end grows from 2 to 3 before "b" stops it, so the message says "characters in
      // position 1-2".
      std::size_t end = index + 1;
      for (std::size_t j = i + d.len; j < text.size(); ++end) {
        const Decoded next = decodeAt(text, j);
        if (next.cp < 0x80 || map(next.cp) >= 0) break;
        j += next.len;
      }
      encodeError(encoding, d.cp, index, end, reason);
    }
    else if (errors == Errors::Replace) out.push_back('?');
    // With Errors::Ignore nothing was written for the character, and it is simply stepped over.
    i += d.len;
  }
  return out;
}

}  // namespace

std::string decodeLatin1(std::string_view bytes) {
  std::string out;
  // Bytes from 0x80 up take two bytes in UTF-8, so this is a guess that the string may outgrow.
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string decodeCp1252(std::string_view bytes, Errors errors) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    char32_t cp = b;
    // Only 0x80-0x9F differ from Latin-1; every other byte is its own code point.
    if (b >= 0x80 && b < 0xA0) {
      cp = kCp1252High[b - 0x80];
      if (cp == 0) {
        if (errors == Errors::Strict) decodeError("charmap", bytes, i, i + 1, "character maps to <undefined>");
        if (errors == Errors::Ignore) continue;
        cp = kReplacementChar;
      }
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::string decodeUtf8(std::string_view bytes, Errors errors) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Copy the longest valid run at once.
    std::size_t j = i;
    while (j < bytes.size()) {
      const Decoded d = decodeAt(bytes, j);
      if (!d.valid) break;
      j += d.len;
    }
    out.append(bytes.substr(i, j - i));
    if (j == bytes.size()) break;
    const Decoded bad = decodeAt(bytes, j);
    if (errors == Errors::Strict) {
      // The order of the tests matters: a byte that can start no sequence is named as such even at
      // the end of the input. After that, a bad sequence reaching the end counts as cut short, and
      // one followed by more bytes as wrongly continued.
      const auto b0 = static_cast<unsigned char>(bytes[j]);
      const char* reason = (b0 < 0xC2 || b0 > 0xF4) ? "invalid start byte"
                           : j + bad.len == bytes.size() ? "unexpected end of data"
                                                          : "invalid continuation byte";
      decodeError("utf-8", bytes, j, j + bad.len, reason);
    }
    if (errors == Errors::Replace) appendUtf8(out, kReplacementChar);
    // Skips the whole bad sequence, so Replace writes one U+FFFD for it, however many bytes it
    // has.
    i = j + bad.len;
  }
  return out;
}

std::string encodeLatin1(std::string_view text, Errors errors) {
  return encodeWith(text, errors, "latin-1", "ordinal not in range(256)",
                    [](char32_t c) { return c <= 0xFF ? static_cast<int>(c) : -1; });
}

std::string encodeCp1252(std::string_view text, Errors errors) {
  return encodeWith(text, errors, "charmap", "character maps to <undefined>", [](char32_t c) {
    // Code points 0x80-0x9F are not taken as bytes of the same value: they go on to the table
    // search and end unmappable.
    if (c >= 0xA0 && c <= 0xFF) return static_cast<int>(c);
    // The index in the table gives the byte: U+20AC is found at k = 0 and becomes 0x80. The zero
    // entries are skipped because they mark undefined bytes.
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] != 0 && kCp1252High[k] == c) return 0x80 + k;
    return -1;
  });
}

// Fills `table` only when the answer's status is Table; on the other ways out it stays untouched
// and `error` holds the message in Python's wording.
SingleByteAnswer singleByteCodec(std::string_view encoding, int table[256]) {
  namespace data = codec_tables;
  // The encodings package's search function: the name, else an alias of the name with its dots
  // as "_"; a dotted name is never a module of its own.
  const std::string normalized = normalizedEncoding(encoding);
  const data::Name* name = findName(normalized);
  if (!name && normalized.find('.') != std::string::npos) {
    std::string undotted = normalized;
    std::replace(undotted.begin(), undotted.end(), '.', '_');
    name = findName(undotted);
    // A name found only after its dots were replaced counts when it is an alias. A codec's own
    // name written with dots stays unknown.
    if (name && !name->viaAlias) name = nullptr;
  }
  SingleByteAnswer answer;
  if (!name) {
    answer.error = "unknown encoding: " + nameInMessage(encoding);
    return answer;
  }
  const data::Answer& found = data::kAnswers[name->answer];
  switch (found.kind) {
    case data::Kind::Table: {
      // A table is sixteen row numbers, and a row is sixteen code points, so codecs can share
      // equal rows. Byte 0xE9 is read from r = 14, k = 9. U+FFFD in a row marks an undefined byte
      // and becomes -1.
      const std::uint16_t* rows = data::kTables[found.first];
      for (int r = 0; r < 16; ++r) {
        const char16_t* row = data::kRows[rows[r]];
        for (int k = 0; k < 16; ++k) table[r * 16 + k] = row[k] == kReplacementChar ? -1 : static_cast<int>(row[k]);
      }
      answer.status = SingleByteStatus::Table;
      break;
    }
    case data::Kind::MultiByte:
      answer.status = SingleByteStatus::MultiByte;
      answer.error = "multi-byte encodings are not supported";
      break;
    case data::Kind::NotText:
      answer.status = SingleByteStatus::NotText;
      // The two messages stand before and after the name, which is cut to 400 bytes here.
      answer.error = data::kMessages[found.first] + nameInMessage(encoding, 400) + data::kMessages[found.second];
      break;
    case data::Kind::Failed:
      answer.status = SingleByteStatus::Failed;
      answer.error = data::kMessages[found.first];
      // Without a second message the first one is the full text, and the name is not mentioned.
      if (found.second != data::kNoMessage) answer.error += nameInMessage(encoding) + data::kMessages[found.second];
      break;
  }
  return answer;
}

bool singleByteTable(std::string_view encoding, int table[256]) { return singleByteCodec(encoding, table).found(); }

std::vector<std::string_view> singleByteCodecNames() {
  std::vector<std::string_view> names;
  // Walks the sorted names, so the list is sorted too. Names that share one answer are each
  // listed.
  for (std::size_t i = 0; i < codec_tables::kNameCount; ++i) {
    const auto& n = codec_tables::kNames[i];
    if (codec_tables::kAnswers[n.answer].kind == codec_tables::Kind::Table) names.push_back(tableName(n));
  }
  return names;
}

SingleByteDecoder::SingleByteDecoder(const int table[256], std::string_view undefined) noexcept {
  // A slot of utf8_ is read four bytes at a time by decodeInto, so a longer substitute is cut to
  // four bytes. An empty one drops undefined bytes from the output.
  undefined = undefined.substr(0, 4);
  for (int b = 0; b < 256; ++b) {
    if (table[b] < 0 || table[b] > 0x10FFFF) {
      length_[b] = static_cast<unsigned char>(undefined.size());
      std::memcpy(utf8_[b], undefined.data(), undefined.size());
      // Cleared as soon as one byte below 0x80 does not decode to itself. The fast paths of both
      // decoders copy ASCII bytes unchanged and depend on this.
      if (b < 0x80) keepsAscii_ = false;
      continue;
    }
    const auto cp = static_cast<char32_t>(table[b]);
    length_[b] = static_cast<unsigned char>(toUtf8(cp, utf8_[b]));
    if (b < 0x80 && cp != static_cast<char32_t>(b)) keepsAscii_ = false;
  }
}

// The result is a view into `buffer`, good until the buffer is next changed. The buffer only
// grows, so a caller that passes it again saves the allocation.
std::string_view SingleByteDecoder::decodeInto(std::string_view bytes, std::string& buffer) const {
  // At most four bytes a byte, and room for a whole four-byte copy past the last.
  if (buffer.size() < bytes.size() * 4 + 4) buffer.resize(bytes.size() * 4 + 4);
  char* o = buffer.data();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    if (keepsAscii_ && n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in + i, 8);
      // No high bit in the word means eight ASCII bytes, copied as they are.
      if ((word & 0x8080808080808080ULL) == 0) {
        std::memcpy(o, &word, 8);
        o += 8;
        i += 8;
        continue;
      }
    }
    const unsigned char b = in[i++];
    // Copies four bytes whatever the length and moves on by the real one. The next character
    // overwrites the surplus, and the four spare bytes at the end of the buffer take that of the
    // last.
    std::memcpy(o, utf8_[b], 4);
    o += length_[b];
  }
  return std::string_view(buffer.data(), static_cast<std::size_t>(o - buffer.data()));
}

// Works in two passes over the same bytes: the first adds up the output length, the second writes.
// Both must use the same lengths, as the second does not check for space.
std::string SingleByteDecoder::decode(std::string_view bytes) const {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  auto asciiWord = [in](std::size_t i) {
    std::uint64_t word;
    std::memcpy(&word, in + i, 8);
    return (word & kHighBits) == 0;
  };
  // The exact size first, so that the text is written once, with no growth.
  std::size_t size = 0, i = 0;
  if (keepsAscii_) {
    for (; i + 8 <= n; i += 8) {
      if (asciiWord(i)) {
        // An ASCII word needs no lookup: when keepsAscii_ holds, each of its bytes has length one.
        size += 8;
      } else {
        for (std::size_t k = i; k < i + 8; ++k) size += length_[in[k]];
      }
    }
  }
  for (; i < n; ++i) size += length_[in[i]];

  std::string out(size, '\0');
  char* o = out.data();
  for (i = 0; i < n;) {
    if (keepsAscii_ && in[i] < 0x80) {
      // Finds the end of the ASCII run, by words and then by bytes, and copies the run in one go.
      std::size_t end = i + 1;
      while (end + 8 <= n && asciiWord(end)) end += 8;
      while (end < n && in[end] < 0x80) ++end;
      std::memcpy(o, in + i, end - i);
      o += end - i;
      i = end;
      continue;
    }
    const unsigned char b = in[i++];
    // Copies only the real length: the string has the exact size, so a four-byte copy as in
    // decodeInto could run past its end.
    for (unsigned k = 0; k < length_[b]; ++k) *o++ = utf8_[b][k];
  }
  return out;
}

// Builds the decoder's 256 slots at each call; for many texts in one encoding, keep a
// SingleByteDecoder.
std::string decodeSingleByte(std::string_view bytes, const int table[256]) {
  return SingleByteDecoder(table).decode(bytes);
}

// Eight bytes of ASCII at a time, and each sequence checked without decoding it: a regular
// expression checks every subject it matches.
bool isValidUtf8(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  auto continuation = [p](std::size_t k) { return (p[k] & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < n;) {
    // Subtracting from n keeps the eight-byte read inside the input; the last bytes are checked
    // one by one.
    if (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned lead = p[i];
    if (lead < 0x80) {
      ++i;
    } else if (lead < 0xC2) {
      // 0x80-0xBF are continuation bytes with no lead, and 0xC0 and 0xC1 could only start overlong
      // forms.
      return false;
    } else if (lead < 0xE0) {
      // The length test must come first: it keeps the continuation test from reading past the end.
      if (n - i < 2 || !continuation(i + 1)) return false;
      i += 2;
    } else if (lead < 0xF0) {
      // The second byte's range leaves out overlongs (E0) and surrogates (ED).
      const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
      // ED A0 80 would be the surrogate U+D800: its second byte A0 is above the limit 9F, so it is
      // refused.
      if (n - i < 3 || p[i + 1] < lo || p[i + 1] > hi || !continuation(i + 2)) return false;
      i += 3;
    } else if (lead < 0xF5) {
      // ... overlongs (F0) and values past U+10FFFF (F4).
      const unsigned lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
      // F4 90 80 80 would be U+110000: 90 is above the limit 8F.
      if (n - i < 4 || p[i + 1] < lo || p[i + 1] > hi || !continuation(i + 2) || !continuation(i + 3)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

void Utf8Encoder::character(char32_t c, std::string& out) const {
  if (target_ == Target::Latin1) {
    // Latin-1 has no code past 0xFF, so such a character becomes "?".
    out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    return;
  }
  const auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out.push_back(target_ == Target::Utf16Be ? high : low);
    out.push_back(target_ == Target::Utf16Be ? low : high);
  };
  if (c < 0x10000) {
    unit(c);
  } else {
    // Splits a character past U+FFFF into a surrogate pair. U+1F600 less 0x10000 is 0xF600: its
    // upper bits 0x3D give D83D, its lower ten bits 0x200 give DE00.
    unit(0xD800 + ((c - 0x10000) >> 10));
    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

// Parts must come in order, since a character cut at the end of one waits in held_ for the next.
// `last` ends the waiting: what is still incomplete is written as the replacement. The result is a
// view into `buffer`, which each call clears.
std::string_view Utf8Encoder::encodeInto(std::string_view part, std::string& buffer, bool last) {
  buffer.clear();
  const char32_t bad = target_ == Target::Latin1 ? U'?' : kReplacementChar;
  if (!held_.empty()) {
    // The rest of a character the last part cut (what was held is the start of one).
    const std::size_t had = held_.size();
    // Takes no more than fills four bytes, the longest character. With E2 82 held and a part AC
    // 41, held_ becomes E2 82 AC 41, the character is three bytes long, and d.len - had removes
    // only AC from the part; 41 is left for the loop.
    held_.append(part.substr(0, 4 - had));
    const Decoded d = decodeAt(held_, 0);
    if (!d.valid && d.len == held_.size() && !last) return buffer;  // still cut: the part is held too
    character(d.valid ? d.cp : bad, buffer);
    part.remove_prefix(d.len - had);
    held_.clear();
  }
  const auto* p = reinterpret_cast<const unsigned char*>(part.data());
  const std::size_t n = part.size();
  // Two bytes for each input byte are enough for the part in UTF-16: ASCII doubles, and a
  // four-byte character gives four.
  buffer.reserve(target_ == Target::Latin1 ? n : 2 * n);
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      character(p[i++], buffer);
      continue;
    }
    const Decoded d = decodeAt(part, i);
    // Holds back only a sequence that reaches the end of the part and has a possible lead byte.
    // Any other bad byte can't be completed by more input and is replaced at once.
    if (!d.valid && i + d.len == n && !last && p[i] >= 0xC2 && p[i] <= 0xF4) {
      held_.assign(part.substr(i));
      break;
    }
    character(d.valid ? d.cp : bad, buffer);
    i += d.len;
  }
  return buffer;
}

// A part may end inside a unit or between the halves of a surrogate pair. odd_ keeps the single
// byte (-1 for none) and high_ the first half (0 for none) until the next call.
std::string_view Utf16Decoder::decodeInto(std::string_view part, std::string& buffer, bool last) {
  buffer.clear();
  const auto pair = [this](unsigned a, unsigned b) {
    return static_cast<char16_t>(bigEndian_ ? (a << 8) | b : (b << 8) | a);
  };
  std::size_t i = 0;
  if (odd_ >= 0 && !part.empty()) {
    // The byte kept from the last part is the first of its unit, so it goes in as `a`: big-endian
    // 20 then AC gives 0x20AC.
    unit(pair(static_cast<unsigned char>(odd_), static_cast<unsigned char>(part[0])), buffer);
    odd_ = -1;
    i = 1;
  }
  for (; i + 1 < part.size(); i += 2) {
    unit(pair(static_cast<unsigned char>(part[i]), static_cast<unsigned char>(part[i + 1])), buffer);
  }
  if (i < part.size()) odd_ = static_cast<unsigned char>(part[i]);
  if (last) {
    // A waiting half pair came before the odd byte; each gives its own U+FFFD. Clearing both
    // leaves the decoder ready for another text.
    if (high_) appendUtf8(buffer, 0xFFFD);
    if (odd_ >= 0) appendUtf8(buffer, 0xFFFD);
    high_ = 0;
    odd_ = -1;
  }
  return buffer;
}

void Utf16Decoder::unit(char16_t u, std::string& out) {
  if (high_) {
    if (u >= 0xDC00 && u <= 0xDFFF) {
      // Puts the pair together: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (u - 0xDC00));
      high_ = 0;
      return;
    }
    // The waiting half had no partner and becomes U+FFFD. The current unit is then handled on its
    // own, as it may be the first half of another pair.
    appendUtf8(out, 0xFFFD);
    high_ = 0;
  }
  if (u >= 0xD800 && u <= 0xDBFF) {
    high_ = u;
  } else if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else {
    appendUtf8(out, u);  // a lone low surrogate becomes U+FFFD
  }
}

}  // namespace e2::text
