// How the EPG import's XML files are read: in every form a guide comes in, mended where guides are
// known to be broken, and the same whether the text comes whole or in parts cut anywhere.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2/base/xmlfile.hpp"
#include "e2/epg/importxml.hpp"

namespace {

using namespace std::string_literals;

// What expat hands on, written back as a text: elements, their attributes and their text.
class Recorder : public e2::ImportHandler {
 public:
  std::string out;

 protected:
  void onStart(const char* name, const char** attributes) override {
    out += '<';
    out += name;
    for (; *attributes; attributes += 2) out += " "s + attributes[0] + "=\"" + attributes[1] + '"';
    out += '>';
  }
  void onEnd(const char* name) override { out += "</"s + name + '>'; }
  void onText(const char* data, std::size_t length) override { out.append(data, length); }
};

struct Read {
  std::string out;
  std::optional<std::string> refusal;
};

Read read(std::string_view text, std::size_t partBytes = 0) {
  Recorder recorder;
  bool unreadable = false;
  auto refusal = e2::readImportXml(e2::ImportSource::text(text, partBytes), recorder, unreadable);
  EXPECT_FALSE(unreadable);
  return {recorder.out, refusal};
}

std::string utf16(std::u16string_view text, bool bigEndian) {
  std::string out;
  for (const char16_t c : text) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

const std::string kLatin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

TEST(ImportXml, EveryFormReadWholeAndInPartsAlike) {
  const struct {
    const char* what;
    std::string text;
    std::string out;
    std::optional<std::string> refusal;
  } cases[] = {
      {"UTF-8", "<a x=\"\xC3\xA9\">Caf\xC3\xA9 \xF0\x9F\x98\x80</a>", "<a x=\"\xC3\xA9\">Caf\xC3\xA9 \xF0\x9F\x98\x80</a>", {}},
      // Each ill-formed run of bytes is one U+FFFD (a cut sequence is one run).
      {"ill-formed UTF-8", "<a>Caf\xE9 \x80\x80 \xE2\x82!</a>", "<a>Caf\uFFFD \uFFFD\uFFFD \uFFFD!</a>", {}},
      // Controls XML does not allow are left out, as bytes and as references, in text and
      // attributes; tab, line feed and what XML allows stay.
      {"controls", "<a b=\"&#27;x\x01\">x\x1By&#27;z&#x1b;&#x1B;&#0;&#00031;\x7F&#9;&#10;&#x7f;&#32;</a>",
       "<a b=\"x\">xyz\x7F\t\n\x7F </a>", {}},
      // In a CDATA section a reference is text; in a comment and an instruction it is nothing.
      {"sections", "<a><![CDATA[&#27;]]]>&#27;<!-- &#27; - x --><?p &#27;?>&#27;</a>", "<a>&#27;]</a>", {}},
      {"ISO-8859-1", kLatin1 + "<a>Caf\xE9\x1B \x80</a>", "<a>Caf\xC3\xA9 \xC2\x80</a>", {}},
      // Declared in a single-byte encoding, but UTF-8 with letters beyond ASCII.
      {"ISO-8859-1 written in UTF-8", kLatin1 + "<a>Caf\xC3\xA9</a>", "<a>Caf\xC3\xA9</a>", {}},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a>\x80</a>", "<a>\xE2\x82\xAC</a>", {}},
      // A byte the codec does not decode is refused where it stands, as ElementTree refuses it.
      {"windows-1252, undefined", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a>x\x81y</a>", "",
       "not well-formed (invalid token): line 2, column 4"},
      {"UTF-16LE", utf16(u"\uFEFF<a>Caf\u00E9 \U0001F600\u001B</a>", false), "<a>Caf\xC3\xA9 \xF0\x9F\x98\x80</a>", {}},
      {"UTF-16BE", utf16(u"\uFEFF<a>Caf\u00E9 \U0001F600\u001B</a>", true), "<a>Caf\xC3\xA9 \xF0\x9F\x98\x80</a>", {}},
      {"UTF-16 declared", utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>x&#27;</a>", false), "<a>x</a>", {}},
      {"UTF-16 lone surrogate", utf16(u"\uFEFF<a>\xD800!</a>", true), "<a>\uFFFD!</a>", {}},
      // Cut, or broken past what is mended: refused as ElementTree refuses it.
      {"cut", "<tv><programme>", "", "no element found: line 1, column 15"},
      {"U+FFFE", "<a>\xEF\xBF\xBE</a>", "", "not well-formed (invalid token): line 1, column 3"},
      // What is read as it comes is refused as the XML check refuses it.
      {"UTF-32", "\xFF\xFE\0\0<\0\0\0/\0\0\0>\0\0\0"s, "", e2::xmlRefusal("\xFF\xFE\0\0<\0\0\0/\0\0\0>\0\0\0"s)},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-nothing\"?><a/>", "", "unknown encoding: x-nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Read whole = read(c.text);
    EXPECT_EQ(whole.refusal, c.refusal);
    if (!c.refusal) {
      EXPECT_EQ(whole.out, c.out);
    }
    // (What a refused text handed on before its fault is dropped with it.)
    for (std::size_t part = 1; part < c.text.size(); ++part) {
      const Read parts = read(c.text, part);
      ASSERT_EQ(parts.refusal, whole.refusal) << "in parts of " << part;
      if (!whole.refusal) {
        ASSERT_EQ(parts.out, whole.out) << "in parts of " << part;
      }
    }
  }
}

// Past the part size of a file's reading, and the bytes held back at the end of a part.
TEST(ImportXml, ALongTextInParts) {
  std::string text = kLatin1 + "<a>";
  std::string out = "<a>";
  for (int i = 0; i < 20000; ++i) {
    text += i % 7 ? "Caf\xC3\xA9&#27; " : "<![CDATA[&#27;]]> ";
    out += i % 7 ? "Caf\xC3\xA9 " : "&#27; ";
  }
  text += "</a>";
  out += "</a>";
  for (const std::size_t part : {0, 1000, 4093, 65536}) {
    const Read r = read(text, part);
    EXPECT_FALSE(r.refusal) << part;
    EXPECT_EQ(r.out, out) << part;
  }
}

}  // namespace
