// How the EPG import's XML files are read: in every form a guide comes in, mended where guides are
// known to be broken, and the same whether the text comes whole or in parts cut anywhere.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/epg/importxml.hpp"
#include "xmlevents.hpp"

namespace {

using namespace std::string_literals;

// What the import's reading hands on, written back as a text.
class Recorder : public e2::ImportHandler {
 public:
  kelvo::test::XmlEventText events;

 protected:
  void onStart(const char* name, const char** attributes) override { events.startElement(name, attributes); }
  void onEnd(const char* name) override { events.endElement(name); }
  void onText(const char* data, std::size_t length) override { events.characters(data, length); }
};

struct Read {
  std::string out;
  std::optional<std::string> refusal;
};

Read read(std::string_view text, std::size_t partBytes = 0,
          e2::ImportReading reading = e2::ImportReading::PlainFirst) {
  Recorder recorder;
  bool unreadable = false;
  auto refusal = e2::readImportXml(e2::ImportSource::text(text, partBytes), recorder, unreadable, reading);
  EXPECT_FALSE(unreadable);
  return {recorder.events.out, refusal};
}

// The same of a file.
class ImportXmlFile : public kelvo::test::BoxTest {
 protected:
  Read readFile(std::string_view text) {
    const auto path = writeBoxFile("/etc/epgimport/guide.xml", text);
    Recorder recorder;
    bool unreadable = false;
    auto refusal = e2::readImportXml(e2::ImportSource::file(path, std::size_t{64} << 20), recorder, unreadable);
    EXPECT_FALSE(unreadable);
    return {recorder.events.out, refusal};
  }
};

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
      // However many zeros pad it (a reference it does not end is no reference).
      {"controls padded", "<a b=\"&#x" + std::string(70, '0') + "1b;x\">&#" + std::string(200, '0') + "27;y&#" +
           std::string(90, '0') + "65;&#x" + std::string(80, '0') + ";z</a>",
       "<a b=\"x\">yAz</a>", {}},
      {"zeros unended", "<a>&#" + std::string(100, '0') + "</a>", "", "not well-formed (invalid token): line 1, column 105"},
      // In a CDATA section a reference is text; in a comment and an instruction it is nothing.
      {"sections", "<a><![CDATA[&#27;]]]>&#27;<!-- &#27; - x --><?p &#27;?>&#27;</a>", "<a>&#27;]</a>", {}},
      {"ISO-8859-1", kLatin1 + "<a>Caf\xE9\x1B \x80</a>", "<a>Caf\xC3\xA9 \xC2\x80</a>", {}},
      // Declared in a single-byte encoding, but UTF-8 with letters beyond ASCII.
      {"ISO-8859-1 written in UTF-8", kLatin1 + "<a>Caf\xC3\xA9</a>", "<a>Caf\xC3\xA9</a>", {}},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a>\x80</a>", "<a>\xE2\x82\xAC</a>", {}},
      // The declaration read as XML reads it, line ends around its "=" included.
      {"declared over lines", "<?xml version=\"1.0\" encoding=\n\"ISO-8859-1\"?>\n<a>Caf\xE9 M\xFCller</a>",
       "<a>Caf\xC3\xA9 M\xC3\xBCller</a>", {}},
      {"declared over CR LF", "<?xml version='1.0'\r\nencoding\r\n=\r\n'ISO-8859-1'\r\n?><a>\xE9</a>", "<a>\xC3\xA9</a>", {}},
      // expat's own reader of ISO-8859-1 (and of UTF-16) takes these for letters of a name; the
      // table of another name for it, Python's, does not.
      {"ISO-8859-1 names", kLatin1 + "<a\xAA b\xB5=\"1\"><\xBA\xB7/></a\xAA>",
       "<a\xC2\xAA b\xC2\xB5=\"1\"><\xC2\xBA\xC2\xB7></\xC2\xBA\xC2\xB7></a\xC2\xAA>", {}},
      {"latin1 names", "<?xml version=\"1.0\" encoding=\"latin1\"?><a><b\xAA/></a>", "",
       "not well-formed (invalid token): line 1, column 44"},
      // A table that makes a byte beyond ASCII markup, which expat does not take.
      {"mac_arabic", "<?xml version=\"1.0\" encoding=\"mac_arabic\"?><a>\xBC" "b/\xBE</a>", "",
       "unknown encoding: line 1, column 30"},
      // A byte the codec does not decode is refused where it stands, as ElementTree refuses it.
      {"windows-1252, undefined", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a>x\x81y</a>", "",
       "not well-formed (invalid token): line 2, column 4"},
      {"UTF-16LE", utf16(u"\uFEFF<a>Caf\u00E9 \U0001F600\u001B</a>", false), "<a>Caf\xC3\xA9 \xF0\x9F\x98\x80</a>", {}},
      {"UTF-16BE", utf16(u"\uFEFF<a>Caf\u00E9 \U0001F600\u001B</a>", true), "<a>Caf\xC3\xA9 \xF0\x9F\x98\x80</a>", {}},
      {"UTF-16 declared", utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>x&#27;</a>", false), "<a>x</a>", {}},
      {"UTF-16 lone surrogate", utf16(u"\uFEFF<a>\xD800!</a>", true), "<a>\uFFFD!</a>", {}},
      {"UTF-16 names", utf16(u"\uFEFF<a\u00AA><\u00B5 \u00BA=\"1\"/></a\u00AA>", false),
       "<a\xC2\xAA><\xC2\xB5 \xC2\xBA=\"1\"></\xC2\xB5></a\xC2\xAA>", {}},
      // Whatever it declares.
      {"UTF-16 declared otherwise", utf16(u"\uFEFF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a\u00AA/>", false),
       "<a\xC2\xAA></a\xC2\xAA>", {}},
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

// The plain reading hands on what expat hands on, whole and in parts cut anywhere; what it does
// not vouch for expat reads on from where it gave up, and the handler gets each event once.
TEST(ImportXml, ThePlainReadingHandsOnWhatExpatHandsOn) {
  std::string deep;
  for (int i = 0; i < 1100; ++i) deep += "<e>";
  for (int i = 0; i < 1100; ++i) deep += "</e>";
  std::string many = "<a";
  for (int i = 0; i < 70; ++i) many += " a" + std::to_string(i) + "=\"v\"";
  many += "/>";
  const std::string texts[] = {
      // Plain: what guides hold.
      kLatin1 + "\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv generator=\"x\">\r\n <programme start=\"2026 +0100\" "
                "channel='a&amp;b'>\r\n<title lang=\"en\">A &lt;b&gt; &#233;&#x1F600; &apos;&quot;</title>"
                "<desc>x\r\ny\rz</desc><empty/><e a=\"1\"  b = \"2\" /></programme><!-- c --><?pi x?>\n</tv>\n"
                "<!-- after -->\n<?end?>",
      "<a v=\"x\ty\nz\r\nw&#10;&#13;&#9;v\" w='\"'/>",
      "<a>x<![CDATA[a\r\nb]]]]>y<![CDATA[]]></a>",
      "<a><![CDATA[&amp;\r\n&#233;]]>&amp;\r</a>",
      "\xEF\xBB\xBF<!DOCTYPE tv PUBLIC \"-//x//EN\" 'x.dtd'><tv/>",
      "<?xml version='1.0' standalone='yes'?><a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a >",
      "<a><" + std::string(70, 'n') + ">x</" + std::string(70, 'n') + "></a>",
      "<tv xmlns=\"u\"><p/></tv>",
      "<tv xmlns:a=\"u\"><a:p a:x=\"1\" b=\"2\"><q xmlns:a=\"v\" xmlns=\"\" a:y=\"3\"/></a:p></tv>",
      "<a xml:lang=\"en\">x</a>",
      "<caf\xC3\xA9 \xC3\xA9t\xC3\xA9=\"1\"><x\xC2\xB7/></caf\xC3\xA9>",
      kLatin1 + "<a\xAA b\xB5=\"\xE9\"><\xBA/></a\xAA>",
      "<!DOCTYPE tv [\n<!ELEMENT tv ANY><!ATTLIST tv a CDATA #IMPLIED>\n]><tv a=\"1\">x</tv>",
      // Not plain, from some place on: expat reads on from there.
      "<!DOCTYPE tv [<!ATTLIST p a CDATA \"1\">]><tv><q/><p/>x</tv>",
      "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
      "<a>x&e;</a>",
      "<!DOCTYPE a SYSTEM \"a.dtd\"><a>x<b/>&e;</a>",
      "<a><\xC2\xA0/></a>",
      "<a xmlns:p=\"u\"><p:b/><q:b/></a>",
      "<a><b x=\"1\" x=\"2\"/></a>",
      "<a>x</a><b/>",
      "<a>x</a>y",
      "<a><b></a>",
      "<a><b>",
      "<?xml version=\"1.1\"?><a/>",
      "\n<?xml version=\"1.0\"?><a/>",
      "<a><?xml x?></a>",
      "<a><!-- a -- b --></a>",
      "<a>x]]>y</a>",
      "<a>&#xFFFE;</a>",
      "<a b=\"<\"/>",
      "<a x=\"1\"y=\"2\"/>",
      "<a><!DOCTYPE a></a>",
      "",
      deep,
      many,
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    const Read expat = read(text, 0, e2::ImportReading::ExpatOnly);
    const Read whole = read(text);
    EXPECT_EQ(whole.refusal, expat.refusal);
    // (What a refused text handed on before its fault is dropped with it, and depends on where
    // expat's parts end.)
    if (!expat.refusal) {
      EXPECT_EQ(whole.out, expat.out);
    }
    for (const std::size_t part : {1, 2, 3, 5, 7, 16, 17, 30, 100}) {
      if (part >= text.size()) break;
      const Read parts = read(text, part), expatParts = read(text, part, e2::ImportReading::ExpatOnly);
      ASSERT_EQ(parts.refusal, expatParts.refusal) << "in parts of " << part;
      if (!expatParts.refusal) {
        ASSERT_EQ(parts.out, expatParts.out) << "in parts of " << part;
      }
    }
  }
}

// A guide that is plain for long and then is not: expat reads on from there, and what the plain
// reading handed on is not handed on twice.
TEST(ImportXml, WhatThePlainReadingHandedOnComesOnce) {
  std::string text = "<tv>";
  for (int i = 0; i < 20000; ++i) text += "<programme n=\"" + std::to_string(i) + "\"><title>T &amp; x</title></programme>\n";
  const std::string head = text;
  text += "<y";
  for (int i = 0; i < 70; ++i) text += " a" + std::to_string(i) + "=\"v\"";
  text += "/></tv>";
  for (const std::size_t part : {0, 4096, 65536}) {
    const Read plainFirst = read(text, part), expat = read(text, part, e2::ImportReading::ExpatOnly);
    EXPECT_FALSE(plainFirst.refusal);
    EXPECT_EQ(plainFirst.out, expat.out) << part;
    // And cut short there: refused where expat refuses it.
    const Read cut = read(head, part), expatCut = read(head, part, e2::ImportReading::ExpatOnly);
    EXPECT_EQ(cut.refusal, expatCut.refusal);
    EXPECT_EQ(cut.refusal, "no element found: line 20001, column 0");
  }
}

// A text that ends, but for blanks and what the mending leaves out, with anything but ">" is
// refused for sure (a download cut short): it is read for its refusal alone, nothing of it handed
// on. One that may be taken is read and handed on as it comes, a file as a text.
TEST_F(ImportXmlFile, ATextCutShortIsReadForItsRefusalAlone) {
  const std::string guide = "<tv><p>x</p>\n<p>y</p>";
  const struct {
    std::string text;
    std::optional<std::string> refusal;
    bool handedOn;
  } cases[] = {
      {guide + "</tv", "unclosed token: line 2, column 8", false},
      {guide + "</t", "unclosed token: line 2, column 8", false},
      {guide + "</tv>\xFF", "not well-formed (invalid token): line 2, column 13", false},
      // Taken, or not told by its end: read as it comes.
      {guide + "\n  \x1b\0\0"s, "no element found: line 3, column 2", true},
      {guide + "</tv>\r\n\x1b\0\0"s, {}, true},
      {guide + "</tv>&#27;", {}, true},
      {guide + "<p>&#27;", "no element found: line 2, column 11", true},
      {guide + "</x>", "mismatched tag: line 2, column 10", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Read text = read(c.text);
    EXPECT_EQ(text.refusal, c.refusal);
    EXPECT_EQ(text.refusal, read(c.text, 0, e2::ImportReading::ExpatOnly).refusal);
    EXPECT_EQ(!text.out.empty(), c.handedOn);
    const Read file = readFile(c.text);
    EXPECT_EQ(file.refusal, c.refusal);
    EXPECT_EQ(file.out, text.out);
  }
}

// What a handler throws ends the reading, plain or not (and where expat read on from the plain
// reading), and is thrown on; nothing more is handed on.
TEST(ImportXml, WhatAHandlerThrowsEndsTheReading) {
  class Thrower : public e2::ImportHandler {
   public:
    explicit Thrower(int at) : at_(at) {}
    int starts = 0;

   protected:
    void onStart(const char*, const char**) override {
      if (++starts == at_) throw std::runtime_error("stop");
    }
    void onEnd(const char*) override {}
    void onText(const char*, std::size_t) override {}

   private:
    int at_;
  };
  std::string text = "<tv>";
  for (int i = 0; i < 50000; ++i) text += "<p/>";
  std::string notPlain = "<y";
  for (int i = 0; i < 70; ++i) notPlain += " a" + std::to_string(i) + "=\"v\"";
  notPlain += "/><z/></tv>";
  for (const std::string& tail : {"</tv>"s, notPlain}) {
    for (const int at : {3, 50002}) {
      if (at > 50001 && tail == "</tv>") continue;  // no 50002nd element
      for (const auto reading : {e2::ImportReading::PlainFirst, e2::ImportReading::ExpatOnly}) {
        Thrower thrower(at);
        bool unreadable = false;
        const std::string guide = text + tail;
        EXPECT_THROW(e2::readImportXml(e2::ImportSource::text(guide, 4096), thrower, unreadable, reading),
                     std::runtime_error);
        EXPECT_EQ(thrower.starts, at);
      }
    }
  }
}

}  // namespace
