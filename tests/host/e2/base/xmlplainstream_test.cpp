// The plain reading of a text as it comes: what it hands on of a plain text, cut anywhere and
// read again where a construct was cut, is what expat hands on; where it gives up, expat reads on
// from there as it would have read the text from its start.
#include "e2/base/xmlplainstream.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2/base/xmlreader.hpp"
#include "xmlevents.hpp"

namespace {

using Status = e2::xmlplain::StreamReader::Status;

using Events = kelvo::test::XmlEventText;

kelvo::test::PlainThenExpat readPlain(std::string_view text, std::size_t partBytes, std::size_t awaitBytes) {
  return kelvo::test::readPlainThenExpat(text, partBytes, awaitBytes);
}

std::optional<std::string> readExpat(std::string_view text, std::string& out) {
  Events events;
  e2::XmlReader reader(events, e2::XmlFrom::Bytes, "UTF-8");
  auto refusal = reader.readAll(text);
  out = events.out;
  return refusal;
}

TEST(XmlPlainStream, ReadsWhatExpatReadsWhereverItIsCut) {
  const std::string guide =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\" [\n"
      "  <!ELEMENT tv (programme*)> <!-- [x] --> <?p ]?> %pe;\n  <!ATTLIST programme start CDATA #REQUIRED n CDATA "
      "#IMPLIED>\n]>\n"
      "<tv a=\"1\" xmlns=\"urn:tv\" xmlns:x='urn:&quot;x&quot;'><programme start=\"x\" channel='c&amp;d'>"
      "<title lang=\"en\" xml:lang=\"en\" x:n=\"1\">A &lt; &#233;&#x1F600;\r\n"
      "</title><desc>\xC3\xA9<![CDATA[ <x> &amp;\r\n]]></desc><e/><f g = \"\t\r\nh\" /></programme><!-- c -->"
      "<?p x?><" + std::string(40, 'n') + "/><x:y xmlns=\"\"><z/></x:y><caf\xC3\xA9 \xC3\xA9t\xC3\xA9=\"1\"/>"
      "<q xmlns:x=\"urn:other\"><x:r/></q></tv>\n<!-- after -->";
  std::string expected;
  ASSERT_FALSE(readExpat(guide, expected));
  for (const std::size_t part : {1, 3, 16, 17, 64, 1000}) {
    for (const std::size_t await : {1, 7, 40, 1 << 16}) {
      const auto r = readPlain(guide, part, await);
      ASSERT_EQ(r.status, Status::Done) << part << " " << await;
      ASSERT_EQ(r.out, expected) << part << " " << await;
    }
  }
}

// Where it gives up, expat goes on from there (given what stands before the elements open and
// their start tags): the text is read as expat reads it from its start, its refusal at the same
// place.
TEST(XmlPlainStream, WhereItGivesUpExpatGoesOn) {
  std::string many = "<tv><p/>\n<p";
  for (int i = 0; i < 70; ++i) many += " a" + std::to_string(i) + "=\"v\"";
  many += "/></tv>";
  std::string lines = "<tv xmlns:p=\"urn:p\">\r\n";
  for (int i = 0; i < 5000; ++i) lines += " <p:e a=\"" + std::to_string(i) + "\">caf\xC3\xA9</p:e>\r\n";
  // The counts of a block group in bytes of their own: a line of one character of two bytes, and
  // a run of line feeds, each more than a group's 4,032 bytes.
  std::string sameCharacter = "<tv><e>", feeds = "<tv>" + std::string(5000, '\n');
  for (int i = 0; i < 3000; ++i) sameCharacter += "\xC3\xA9";
  // Its places counted in blocks: a long line of characters of one to four bytes, and line ends
  // of carriage returns alone among them.
  std::string oneLine = "<tv>", returns = "<tv>\r";
  for (int i = 0; i < 5000; ++i) {
    oneLine += "<e a=\"" + std::to_string(i) + "\">caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80</e>";
    returns += i % 7 ? "<e>\xC3\xA9</e>" : "<e>x\r\r\n\r</e>";
  }
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"an entity of a DTD", "<!DOCTYPE tv [<!ENTITY e \"x\">]><tv>&e;</tv>"},
      {"an attribute's default", "<!DOCTYPE tv [<!ATTLIST p a CDATA \"1\">]><tv><q/><p/></tv>"},
      {"many attributes", many},
      {"a fault", "<tv>\r\n<p>x</p>\n\n  <p>\xC3\xA9\xC3\xA9</q></tv>"},
      {"a fault after many lines", lines + " <p:e>x</e></tv>"},
      {"cut after many lines", lines},
      {"a fault after a long line", oneLine + "<e>x</f></tv>"},
      {"a fault after lone carriage returns", returns + "<e>\xC3\xA9</f></tv>"},
      {"a fault after a line of one character", sameCharacter + "</f></tv>"},
      {"a fault after a run of line feeds", feeds + "<e>x</f></tv>"},
      {"an unbound prefix", "<tv xmlns:p=\"urn:p\"><p:a/><q:a/></tv>"},
      {"a prefix undeclared", "<tv><p xmlns:q=\"\"/></tv>"},
      {"a reserved namespace", "<tv><p xmlns:q=\"http://www.w3.org/2000/xmlns/\"/></tv>"},
      {"two prefixes, one namespace", "<tv xmlns:a=\"u\" xmlns:b=\"u\"><p a:x=\"1\" b:x=\"2\"/></tv>"},
      {"a name's character expat does not take", "<tv><p\xC2\xA0/></tv>"},
      {"no blank between attributes", "<tv><p a=\"1\"b=\"2\"/></tv>"},
      {"U+FFFF", "<tv><p>\xEF\xBF\xBF</p></tv>"},
      {"cut", "<tv><p>x</p><p>"},
      {"junk after the element", "<tv xmlns=\"u\"/>\n<tv/>"},
      {"junk after the element's end", "<tv><p/></tv>  <!-- c -->\n x"},
      // expat counts a carriage return that ends a part there and a line feed that begins the
      // next as two line ends.
      {"junk after line ends", "<tv><p/></tv>\r\n\r\n <!-- c\r\n d --><?p \r\n?>\r\n<x/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::size_t part : {1, 5, 100, 70000}) {
      // (expat's words for some faults depend on where its parts end.)
      std::string expat;
      const auto refusal = kelvo::test::readExpatInParts(c.text, part, expat);
      for (const std::size_t await : {std::size_t{1}, e2::xmlplain::StreamReader::kAwaitBytes}) {
        const auto r = readPlain(c.text, part, await);
        EXPECT_EQ(r.status, Status::NotPlain) << part;
        EXPECT_EQ(r.refusal, refusal) << part;
        // (What a refused text hands on before its fault, too.)
        if (!refusal) {
          EXPECT_EQ(r.out, expat) << part;
        }
      }
    }
  }
}

}  // namespace
