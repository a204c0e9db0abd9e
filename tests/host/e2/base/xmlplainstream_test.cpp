// The plain reading of a text as it comes: what it hands on of a plain text, cut anywhere and
// read again where a construct was cut, is what expat hands on; where it gives up, what it handed
// on is what expat hands on first.
#include "e2/base/xmlplainstream.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2/base/xmlreader.hpp"
#include "xmlevents.hpp"

namespace {

using Status = e2::xmlplain::StreamReader::Status;

using Events = kelvo::test::XmlEventText;

struct Reading {
  std::string out;
  Status status = Status::Reading;
};

Reading readPlain(std::string_view text, std::size_t partBytes, std::size_t awaitBytes) {
  Reading r;
  Events events;
  e2::xmlplain::StreamReader reader(events, awaitBytes);
  for (std::size_t at = 0;; at += partBytes) {
    const bool last = at + partBytes >= text.size();
    r.status = reader.read(text.substr(std::min(at, text.size()), partBytes), last);
    if (last) break;
  }
  r.out = events.out;
  return r;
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
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
      "<tv a=\"1\"><programme start=\"x\" channel='c&amp;d'><title lang=\"en\">A &lt; &#233;&#x1F600;\r\n"
      "</title><desc>\xC3\xA9<![CDATA[ <x> &amp;\r\n]]></desc><e/><f g = \"\t\r\nh\" /></programme><!-- c -->"
      "<?p x?><" + std::string(40, 'n') + "/></tv>\n<!-- after -->";
  std::string expected;
  ASSERT_FALSE(readExpat(guide, expected));
  for (const std::size_t part : {1, 3, 16, 17, 64, 1000}) {
    for (const std::size_t await : {1, 7, 40, 1 << 16}) {
      const Reading r = readPlain(guide, part, await);
      ASSERT_EQ(r.status, Status::Done) << part << " " << await;
      ASSERT_EQ(r.out, expected) << part << " " << await;
    }
  }
}

TEST(XmlPlainStream, WhereItGivesUpExpatGoesOn) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a namespace", "<tv><p>x</p><q xmlns=\"u\"/></tv>"},
      {"an entity of a DTD", "<!DOCTYPE tv [<!ENTITY e \"x\">]><tv>&e;</tv>"},
      {"a fault", "<tv><p>x</p><p></q></tv>"},
      {"no blank between attributes", "<tv><p a=\"1\"b=\"2\"/></tv>"},
      {"U+FFFF", "<tv><p>\xEF\xBF\xBF</p></tv>"},
      {"cut", "<tv><p>x</p><p>"},
      {"junk after the element", "<tv/><tv/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expat;
    readExpat(c.text, expat);
    for (const std::size_t part : {1, 5, 100}) {
      const Reading r = readPlain(c.text, part, 1);
      EXPECT_EQ(r.status, Status::NotPlain) << part;
      EXPECT_EQ(expat.compare(0, r.out.size(), r.out), 0) << r.out << " | " << expat;
    }
  }
}

}  // namespace
