// Latin-1, cp1252 and UTF-8 codecs with Python's error handlers.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "e2/text/codec.hpp"
#include "e2/text/errors.hpp"

namespace text = e2::text;
using text::Errors;

namespace {

TEST(TextCodec, Latin1AndCp1252Decoding) {
  struct Case {
    std::string_view bytes, latin1, cp1252;
  } cases[] = {
      {"\x80", "\xc2\x80", "€"},
      {"caf\xe9", "café", "café"},
      {"\x80\x9f\xa0\xff", "\xc2\x80\xc2\x9f\xc2\xa0ÿ", "€Ÿ\xc2\xa0ÿ"},
      {"\x8a\x9a\x93\x94\x85", "\xc2\x8a\xc2\x9a\xc2\x93\xc2\x94\xc2\x85", "Šš“”…"},
      {"plain", "plain", "plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::decodeLatin1(c.bytes), c.latin1);
    EXPECT_EQ(text::decodeCp1252(c.bytes), c.cp1252);
  }
}

TEST(TextCodec, Cp1252UndefinedBytes) {
  EXPECT_EQ(text::decodeCp1252("a\x81" "b", Errors::Replace), "a\uFFFD" "b");
  EXPECT_EQ(text::decodeCp1252("\x8d\x8f\x90\x9d", Errors::Replace), "\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(text::decodeCp1252("a\x81" "b", Errors::Ignore), "ab");
  try {
    text::decodeCp1252("a\x81" "b");
    ADD_FAILURE();
  } catch (const text::UnicodeDecodeError& e) {
    EXPECT_STREQ(e.what(), "'charmap' codec can't decode byte 0x81 in position 1: character maps to <undefined>");
    EXPECT_EQ(e.start, 1u);
    EXPECT_EQ(e.end, 2u);
  }
}

TEST(TextCodec, Utf8DecodingWithErrorHandlers) {
  struct Case {
    std::string_view bytes, replaced, ignored, strictMessage;  // empty message: decodes fine
  } cases[] = {
      {"ok\xc3\xa9", "oké", "oké", ""},
      {"\xef\xbb\xbfx", "\xef\xbb\xbfx", "\xef\xbb\xbfx", ""},  // the BOM is kept, as by "utf-8"
      {"\xff", "\uFFFD", "", "'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"},
      {"a\xe2\x82", "a\uFFFD", "a", "'utf-8' codec can't decode bytes in position 1-2: unexpected end of data"},
      {"\xe2\x82(", "\uFFFD(", "(", "'utf-8' codec can't decode bytes in position 0-1: invalid continuation byte"},
      {"\xe2(", "\uFFFD(", "(", "'utf-8' codec can't decode byte 0xe2 in position 0: invalid continuation byte"},
      {"\xe0\x80\x80", "\uFFFD\uFFFD\uFFFD", "", "'utf-8' codec can't decode byte 0xe0 in position 0: invalid continuation byte"},
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD", "", "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte"},
      {"\xf0\x90\x80", "\uFFFD", "", "'utf-8' codec can't decode bytes in position 0-2: unexpected end of data"},
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", "", "'utf-8' codec can't decode byte 0xf4 in position 0: invalid continuation byte"},
      {"\xc0\xaf", "\uFFFD\uFFFD", "", "'utf-8' codec can't decode byte 0xc0 in position 0: invalid start byte"},
      {"\xf0\x9f\x98\x80\x80", "😀\uFFFD", "😀", "'utf-8' codec can't decode byte 0x80 in position 4: invalid start byte"},
      {"long ASCII, é, and a surrogate \xed\xa0\x80", "long ASCII, é, and a surrogate \uFFFD\uFFFD\uFFFD",
       "long ASCII, é, and a surrogate ", "'utf-8' codec can't decode byte 0xed in position 32: invalid continuation byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(text::decodeUtf8(c.bytes, Errors::Replace), c.replaced);
    EXPECT_EQ(text::decodeUtf8(c.bytes, Errors::Ignore), c.ignored);
    EXPECT_EQ(text::isValidUtf8(c.bytes), c.strictMessage.empty());
    if (c.strictMessage.empty()) {
      EXPECT_EQ(text::decodeUtf8(c.bytes), c.bytes);
      continue;
    }
    try {
      text::decodeUtf8(c.bytes);
      ADD_FAILURE() << "no exception";
    } catch (const text::UnicodeDecodeError& e) {
      EXPECT_EQ(e.what(), c.strictMessage);
    }
  }
}

TEST(TextCodec, Encoding) {
  struct Case {
    std::string_view text;
    bool cp1252;
    std::string_view replaced, ignored, strict;  // strict: bytes or the error message
  } cases[] = {
      {"café", false, "caf\xe9", "caf\xe9", "caf\xe9"},
      {"café", true, "caf\xe9", "caf\xe9", "caf\xe9"},
      {"€uro", false, "?uro", "uro", "'latin-1' codec can't encode character '\\u20ac' in position 0: ordinal not in range(256)"},
      {"€uro", true, "\x80uro", "\x80uro", "\x80uro"},
      {"aĀb", true, "a?b", "ab", "'charmap' codec can't encode character '\\u0100' in position 1: character maps to <undefined>"},
      {"ŒŠ™", false, "???", "", "'latin-1' codec can't encode characters in position 0-2: ordinal not in range(256)"},
      {"ŒŠ™", true, "\x8c\x8a\x99", "\x8c\x8a\x99", "\x8c\x8a\x99"},
      {"😀", true, "?", "", "'charmap' codec can't encode character '\\U0001f600' in position 0: character maps to <undefined>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.cp1252 ? " cp1252" : " latin-1"));
    auto encode = [&](Errors e) { return c.cp1252 ? text::encodeCp1252(c.text, e) : text::encodeLatin1(c.text, e); };
    EXPECT_EQ(encode(Errors::Replace), c.replaced);
    EXPECT_EQ(encode(Errors::Ignore), c.ignored);
    try {
      EXPECT_EQ(encode(Errors::Strict), c.strict);
    } catch (const text::UnicodeEncodeError& e) {
      EXPECT_EQ(e.what(), c.strict);
    }
  }
}

}  // namespace
