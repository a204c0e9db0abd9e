// Latin-1, cp1252 and UTF-8 codecs with Python's error handlers.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2/text/codec.hpp"
#include "e2/text/errors.hpp"
#include "e2/text/unicode.hpp"

namespace text = e2::text;
using text::Errors;
using text::SingleByteStatus;

namespace {

// Gives two lowercase digits a byte, high half first, so 0xe9 becomes "e9". The loop variable is
// unsigned because a negative char shifted right would index before the start of kDigits.
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Reads the digits in pairs: "e9" gives 233, stored as the byte 0xe9. Writing the bound as i + 1 <
// size keeps an empty input from underflowing. A last unpaired digit is dropped, and a pair that
// does not start with a hex digit makes std::stoi throw.
std::string unhex(std::string_view digits) {
  std::string out;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16)));
  return out;
}

// The lines codec_answers.py prints for these arguments, run by the build's python3.
std::vector<std::string> pythonLines(const std::string& arguments) {
  // Both macros are string literals that join with their neighbours, and the single quotes keep a
  // path with spaces in one shell word. The arguments go to the shell unquoted, so callers pass
  // plain words only; names travel as hex for that reason.
  const std::string command = "'" KELVO_PYTHON3 "' '" CODEC_ANSWERS_PY "' " + arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  // With no process there are no lines, and the callers' checks on the number of answers then
  // fail.
  if (!pipe) return {};
  std::string output;
  char buffer[65536];
  // fread may return less than a full buffer, so just the n bytes read are appended; 0 means end
  // of output or an error.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // pclose waits for the script to end and returns its status. A non-zero status marks the test as
  // failed, but the lines read so far are still returned.
  EXPECT_EQ(::pclose(pipe), 0) << command;
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// python3's answer for a name: its status, its table or error message.
struct PythonAnswer {
  // The kind is one of the words kindOf returns, or "mismatch". The table is filled for the kind
  // "table" alone and the error for the other kinds, so one of the two stays empty.
  std::string name, kind, error;
  std::vector<int> table;
};

// Each line holds a letter with the hex of the name, the kind, and then either the table's numbers
// or the message in hex. For example, "h666f6f unknown" followed by a hex message is the answer
// for the name "foo".
std::vector<PythonAnswer> pythonAnswers(const std::string& arguments) {
  std::vector<PythonAnswer> answers;
  for (const std::string& line : pythonLines(arguments)) {
    std::istringstream in(line);
    std::string name, kind;
    in >> name >> kind;
    // The leading letter keeps an empty name visible as the word "h", since stream extraction
    // skips blanks and would otherwise take the kind for the name. On a blank line the name is
    // empty and substr(1) throws.
    PythonAnswer a{unhex(std::string_view(name).substr(1)), kind, {}, {}};
    if (kind == "table") {
      // Extraction fails at the end of the line, which ends the loop; how many numbers came is
      // checked later in expectPythonsAnswer.
      for (int v; in >> v;) a.table.push_back(v);
    } else {
      // If nothing follows the kind, the message stays empty and so does the error.
      std::string message;
      in >> message;
      a.error = unhex(message);
    }
    answers.push_back(std::move(a));
  }
  return answers;
}

// These words are compared with the kinds the script prints, so the two have to change together.
// The switch has no default, which lets a compiler warn about a status added without a word; the
// "?" matches no kind.
const char* kindOf(SingleByteStatus status) {
  switch (status) {
    case SingleByteStatus::Table: return "table";
    case SingleByteStatus::Unknown: return "unknown";
    case SingleByteStatus::NotText: return "nottext";
    case SingleByteStatus::MultiByte: return "multibyte";
    case SingleByteStatus::Failed: return "failed";
  }
  return "?";
}

// The host's answer for a name against python3's: the same kind, and the same table or message.
void expectPythonsAnswer(const PythonAnswer& python) {
  // PrintToString escapes unprintable bytes, so names with odd bytes stay readable in a failure
  // report.
  SCOPED_TRACE(testing::PrintToString(python.name));
  int table[256];
  const text::SingleByteAnswer host = text::singleByteCodec(python.name, table);
  // A failed ASSERT returns from this function only, so the caller goes on with its next name. The
  // const char* is compared with a std::string, thus by content and not by address.
  ASSERT_EQ(kindOf(host.status), python.kind) << host.error;
  if (host.found()) {
    // Checked before the loop because python.table[b] has no bounds check of its own.
    ASSERT_EQ(python.table.size(), 256u);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(table[b], python.table[b]) << "byte " << b;
    EXPECT_TRUE(host.error.empty());
  } else {
    EXPECT_EQ(host.error, python.error);
  }
}

// The two encodings differ just in 0x80 to 0x9f. Byte 0x80 is U+0080 in Latin-1, which is c2 80 in
// UTF-8, but the euro sign in cp1252; 0xe9 is é in both.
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
  // The literal is split after \x81 because a hex escape takes every hex digit that follows:
  // "\x81b" would be read as one escape too large for a char.
  EXPECT_EQ(text::decodeCp1252("a\x81" "b", Errors::Replace), "a\uFFFD" "b");
  // Together with 0x81 these are the bytes cp1252 leaves undefined, and each gets its own
  // replacement character.
  EXPECT_EQ(text::decodeCp1252("\x8d\x8f\x90\x9d", Errors::Replace), "\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(text::decodeCp1252("a\x81" "b", Errors::Ignore), "ab");
  try {
    // No handler is passed, so decoding is strict. Position 1 is the bad byte after "a", and end
    // is one past it, so the range is half open.
    text::decodeCp1252("a\x81" "b");
    ADD_FAILURE();
  } catch (const text::UnicodeDecodeError& e) {
    EXPECT_STREQ(e.what(), "'charmap' codec can't decode byte 0x81 in position 1: character maps to <undefined>");
    EXPECT_EQ(e.start, 1u);
    EXPECT_EQ(e.end, 2u);
  }
}

// One U+FFFD stands for the longest start of a sequence that could still have been valid. In e2 82
// ( the first two bytes form such a start and give one. In e0 80 80 the byte 80 cannot follow e0,
// so e0 gives one and each stray 80 another, three in all. The strict message reports the first
// fault only.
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
    // The empty message doubles as the mark of valid input, so a new row for bad bytes needs its
    // message filled in.
    EXPECT_EQ(text::isValidUtf8(c.bytes), c.strictMessage.empty());
    if (c.strictMessage.empty()) {
      // The decoded text is UTF-8 too, so valid input comes back byte for byte. The continue keeps
      // these rows from the block that expects an exception.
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

// The input is UTF-8 and errors are counted by character, not by byte: the euro sign takes three
// bytes but becomes a single "?" in Latin-1. Neighbouring bad characters share one strict message,
// as in "position 0-2" for three of them.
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
    // Captures the row by reference and picks the codec, so the three handlers are tried through
    // the same call.
    auto encode = [&](Errors e) { return c.cp1252 ? text::encodeCp1252(c.text, e) : text::encodeLatin1(c.text, e); };
    EXPECT_EQ(encode(Errors::Replace), c.replaced);
    EXPECT_EQ(encode(Errors::Ignore), c.ignored);
    // One column serves both outcomes. If a call that should throw returns instead, its bytes
    // differ from the expected message; if one throws unexpectedly, the message differs from the
    // expected bytes. Either way a comparison fails, so no ADD_FAILURE is needed.
    try {
      EXPECT_EQ(encode(Errors::Strict), c.strict);
    } catch (const text::UnicodeEncodeError& e) {
      EXPECT_EQ(e.what(), c.strict);
    }
  }
}

// The table Python's expat binding makes for a declared encoding expat does not know itself, or
// the error it raises: python3's answer, asked now. Names as declarations spell them, with the
// case and punctuation the registry ignores, and the cases that are no table.
TEST(TextSingleByteCodec, IsWhatPythonsCodecsAnswer) {
  const struct {
    std::string_view name;
    SingleByteStatus status;
    // A byte of -1 means that the row checks no single entry. A cp of -1 means that the codec
    // leaves that byte undefined, as with 0x81 in cp1250.
    int byte = -1, cp = 0;  // a byte of the table and what it stands for
  } cases[] = {
      {"cp1250", SingleByteStatus::Table, 0x81, -1},  // undefined in the codec
      {"windows-1250", SingleByteStatus::Table, 0x8A, 0x160},
      {"WINDOWS_1250", SingleByteStatus::Table},
      {"ISO-8859-2", SingleByteStatus::Table, 0xB1, 0x105},
      {"iso8859_2", SingleByteStatus::Table},
      {"latin2", SingleByteStatus::Table},
      {"L2", SingleByteStatus::Table},
      {"iso_8859-2:1987", SingleByteStatus::Table},
      {" ISO 8859 2 ", SingleByteStatus::Table},
      {"iso--8859__2", SingleByteStatus::Table},
      {"latin-2", SingleByteStatus::Unknown},  // no such alias
      {"latin.2", SingleByteStatus::Unknown},
      {"iso8859.2", SingleByteStatus::Unknown},  // a dotted module name is never imported
      {"ansi.x3.4.1968", SingleByteStatus::Table},  // an alias with its dots as "_"
      {"koi8_r", SingleByteStatus::Table, 0xC1, 0x430},
      {"KOI8-R", SingleByteStatus::Table},
      {"koi8-u", SingleByteStatus::Table},
      {"mac-roman", SingleByteStatus::Table, 0x80, 0xC4},
      {"macintosh", SingleByteStatus::Table},
      {"cp437", SingleByteStatus::Table, 0x81, 0xFC},  // every byte defined
      {"IBM437", SingleByteStatus::Table},
      {"iso-8859-7", SingleByteStatus::Table, 0xAE, -1},
      {"greek", SingleByteStatus::Table},
      {"iso-8859-9", SingleByteStatus::Table, 0xD0, 0x11E},
      {"windows-1251", SingleByteStatus::Table, 0xC0, 0x410},
      {"cp1252", SingleByteStatus::Table, 0x80, 0x20AC},
      {"ISO-8859-15", SingleByteStatus::Table, 0xA4, 0x20AC},
      {"latin-1", SingleByteStatus::Table, 0x80, 0x80},
      {"latin", SingleByteStatus::Table},
      {"tis-620", SingleByteStatus::Table, 0xDB, -1},
      {"cp037", SingleByteStatus::Table, 0x4C, '<'},  // EBCDIC (expat refuses such a table itself)
      {"hz", SingleByteStatus::Table},                // stateful, but 256 bytes are 256 characters
      {"unicode_escape", SingleByteStatus::Table},
      {"utf8", SingleByteStatus::Table, 0xC3, -1},  // byte by byte: ASCII
      {"UTF_8", SingleByteStatus::Table},
      {"u8", SingleByteStatus::Table},
      {"utf-8-sig", SingleByteStatus::Table},
      {"us-ascii", SingleByteStatus::Table, 0x80, -1},
      {"utf-16", SingleByteStatus::MultiByte},
      {"UTF-32LE", SingleByteStatus::MultiByte},
      {"utf-7", SingleByteStatus::MultiByte},
      {"shift_jis", SingleByteStatus::MultiByte},
      {"SJIS", SingleByteStatus::MultiByte},
      {"big5", SingleByteStatus::MultiByte},
      {"euc-jp", SingleByteStatus::MultiByte},
      {"gb18030", SingleByteStatus::MultiByte},
      {"rot13", SingleByteStatus::NotText},
      {"ROT-13", SingleByteStatus::NotText},
      {"hex", SingleByteStatus::NotText},
      {"base64", SingleByteStatus::NotText},
      {"zlib", SingleByteStatus::NotText},
      {"undefined", SingleByteStatus::Failed},
      {"IDNA", SingleByteStatus::Failed},
      {"punycode", SingleByteStatus::Failed},
      {"foo", SingleByteStatus::Unknown},
      {"win-1250", SingleByteStatus::Unknown},
      {"", SingleByteStatus::Unknown},
      {"-", SingleByteStatus::Unknown},
      {"mbcs", SingleByteStatus::Unknown},  // Windows only
      {"aliases", SingleByteStatus::Unknown},  // a module of the package that is no codec
      {"encodings.cp1250", SingleByteStatus::Unknown},
      {"csHPRoman8", SingleByteStatus::Unknown},  // an alias no normalized name equals
      {"cp1250\u00e9", SingleByteStatus::Table},   // bytes beyond ASCII are punctuation
      {"latin\u00e92", SingleByteStatus::Unknown},  // "latin_2"
      {"utf\u00e98", SingleByteStatus::Table},
      {"K\u212aOI8_R", SingleByteStatus::Unknown},
  };
  std::string arguments;
  // Arguments are added in the order of the cases, which lets answers[i] be matched with cases[i]
  // below.
  for (const auto& c : cases) arguments += "h" + hex(c.name) + " ";
  std::string longName = "rot13" + std::string(500, '-');  // Python names it in 400 bytes
  // The second name is long as well but unknown. Neither long name has a row in cases; they are
  // compared with Python's answer alone.
  arguments += "h" + hex(longName) + " h" + hex("x" + std::string(500, 'y'));
  const std::vector<PythonAnswer> answers = pythonAnswers(arguments);
  // The 2 counts the long names. This has to hold before the loop, where a missing or extra line
  // would pair answers with the wrong rows.
  ASSERT_EQ(answers.size(), std::size(cases) + 2);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // The kind "mismatch" is no word of kindOf, so expectPythonsAnswer fails on it too; this
    // message adds the reason.
    if (answers[i].kind == "mismatch") ADD_FAILURE() << answers[i].name << ": expat raised another error than the codec's";
    expectPythonsAnswer(answers[i]);
    // Past the last row only the long names remain, and cases[i] would read beyond the array.
    if (i >= std::size(cases)) continue;
    const auto& c = cases[i];
    int table[256];
    EXPECT_EQ(text::singleByteCodec(c.name, table).status, c.status) << c.name;
    // The shorter form tells only whether a table was found. It is given the same array, so the
    // entry checked next is the one it leaves there.
    EXPECT_EQ(text::singleByteTable(c.name, table), c.status == SingleByteStatus::Table);
    if (c.byte >= 0) {
      EXPECT_EQ(table[c.byte], c.cp) << c.name;
    }
  }
  int table[256];
  // These texts are written out so that they are pinned apart from the script's output. A name
  // appears in its message as the caller spelled it: "Undefined" keeps its capital.
  EXPECT_EQ(text::singleByteCodec("rot13", table).error,
            "'rot13' is not a text encoding; use codecs.decode() to handle arbitrary codecs");
  EXPECT_EQ(text::singleByteCodec("Shift-JIS", table).error, "multi-byte encodings are not supported");
  EXPECT_EQ(text::singleByteCodec("ISO-8859-22", table).error, "unknown encoding: ISO-8859-22");
  EXPECT_EQ(text::singleByteCodec("Undefined", table).error,
            "decoding with 'Undefined' codec failed (UnicodeError: undefined encoding)");
}

// Every codec module and alias python3 has, in several spellings, finds what python3 finds; and
// the names under which a table is found are python3's single-byte names, none more, none less.
TEST(TextSingleByteCodec, CoversEveryCodecPythonHas) {
  const std::vector<PythonAnswer> answers = pythonAnswers("all");
  // A lower bound, so that a script printing little or nothing cannot let the loop pass with
  // hardly a comparison made.
  ASSERT_GT(answers.size(), 1000u);
  std::size_t tables = 0;
  for (const PythonAnswer& a : answers) {
    if (a.kind == "mismatch") ADD_FAILURE() << a.name << ": expat raised another error than the codec's";
    expectPythonsAnswer(a);
    // The bool adds 1 for a table and 0 otherwise.
    tables += a.kind == "table";
  }
  EXPECT_GT(tables, 300u);
  const std::vector<std::string> pythonNames = pythonLines("names");
  const std::vector<std::string_view> names = text::singleByteCodecNames();
  // Vectors compare element by element, so the order must agree with the script's as well as the
  // names. The views are turned into strings to give both sides one type.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), pythonNames);
}

// Decoding through a table is the table's character for each byte, however ASCII runs fall
// against the eight-byte steps, and with a table that does not keep ASCII as it is.
TEST(TextSingleByteCodec, DecodesEachByteAsItsCharacter) {
  int cp1250[256], cp037[256];
  ASSERT_TRUE(text::singleByteTable("cp1250", cp1250));
  ASSERT_TRUE(text::singleByteTable("cp037", cp037));
  // The last byte, 0x81, has no character in cp1250 and comes out as U+FFFD instead of raising an
  // error.
  EXPECT_EQ(text::decodeSingleByte("P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd k\xf9\xf2 \x81", cp1250), "Příliš žluťoučký kůň \uFFFD");
  // In this table even bytes below 0x80 change: 0x4c is "L" in ASCII but "<" here. A shortcut that
  // copied ASCII bytes unchanged would fail.
  EXPECT_EQ(text::decodeSingleByte("\xc8\x85\x93\x93\x96\x4c", cp037), "Hello<");
  EXPECT_EQ(text::decodeSingleByte("", cp1250), "");
  const std::string_view pieces[] = {"a", "plain ASCII run ", "\x8a", "\x81", "\xff\xfe", "0123456789abcdef"};
  for (const int* table : {cp1250, cp037}) {
    for (std::size_t start = 0; start < 24; ++start) {
      std::string bytes;
      // There are six pieces and 7 modulo 6 is 1, so each step takes the next piece and start only
      // turns the cycle. With start 2 the order is pieces 2, 3, 4, 5, 0, 1 and round again until
      // at least 64 bytes are reached.
      for (std::size_t k = 0; bytes.size() < 64; ++k) bytes += pieces[(start + k * 7) % std::size(pieces)];
      // Cutting 0 to 8 bytes from the front shifts the runs against the eight-byte steps. At least
      // 56 bytes are left, enough for several steps.
      bytes = bytes.substr(start % 9);
      std::string expected;
      // The expected text is built one byte at a time, with none of the decoder's steps, so it
      // serves as an independent reference.
      for (const unsigned char b : bytes) expected += table[b] < 0 ? "\uFFFD" : text::fromCodePoints(std::u32string(1, static_cast<char32_t>(table[b])));
      EXPECT_EQ(text::decodeSingleByte(bytes, table), expected) << hex(bytes);
    }
  }
  // A decoder built from the same table has to give the same text for a single byte, including
  // U+FFFD for an undefined one.
  const text::SingleByteDecoder decoder(cp1250);
  EXPECT_EQ(decoder.utf8(0x8A), "Š");
  EXPECT_EQ(decoder.utf8(0x81), "\uFFFD");
  EXPECT_EQ(decoder.utf8('<'), "<");
}

}  // namespace
