#include "e2/base/xmlfile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "boxtest.hpp"

namespace {

using namespace std::string_literals;

// A document with entities nested eight deep: 10^8 expansions of its first one.
std::string laughs() {
  std::string text = "<!DOCTYPE a [<!ENTITY a \"" + std::string(49, 'a') + "\">";
  for (char name = 'b'; name <= 'i'; ++name) {
    text += "<!ENTITY "s + name + " \"";
    for (int i = 0; i < 10; ++i) text += "&"s + static_cast<char>(name - 1) + ";";
    text += "\">";
  }
  return text + "]>\n<a>&i;</a>";
}

// An XML text is taken or refused as ElementTree takes or refuses it, with its message and place
// (python3's for these texts as files). What stands outside the document element is the most of
// it: pugixml alone would take a second element, skip a DOCTYPE or a declaration and stop at a
// NUL, dropping the rest unseen.
TEST(XmlText, IsTakenOrRefusedAsElementTreeReadsIt) {
  const struct {
    std::string text;
    std::string_view error;  // empty: read
  } cases[] = {
      {"<a/>", ""},
      {"<?xml version=\"1.0\"?>\n<a>\n <b/>\n</a>\n<!-- c -->\n<?pi x?>\n  \n", ""},
      {"\xef\xbb\xbf<a/>", ""},
      {"<!DOCTYPE a [<!ENTITY x \"y\">]>\n<a>&x;</a>", ""},
      {"<?xml version=\"1.0\" encoding=\"iso-8859-15\"?><a>\xa4</a>", ""},
      // After the document element.
      {"<t>\n</t>\n<t>\xc3\xa9</t>\n", "junk after document element: line 3, column 0"},
      {"<a/> <!-- c --> <b/>", "junk after document element: line 1, column 16"},
      {"<a>\xc3\xa9</a>\n  junk", "junk after document element: line 2, column 2"},
      {"<a/>\r\n<b/>", "junk after document element: line 2, column 0"},
      {"<a/><![CDATA[x]]>", "junk after document element: line 1, column 4"},
      {"<a/><!DOCTYPE a>", "junk after document element: line 1, column 4"},
      {"<a/><!DOCTYPE a [<!ENTITY x \"y\">]>", "junk after document element: line 1, column 4"},
      {"<a/><?xml version=\"1.0\"?>", "junk after document element: line 1, column 4"},
      {"<a/><?XML x?>", "not well-formed (invalid token): line 1, column 9"},
      {"<a/>\n"s + '\0', "not well-formed (invalid token): line 2, column 0"},
      {"<a/>" + std::string(4096, '\0'), "not well-formed (invalid token): line 1, column 4"},
      {"<a>\n</a>\n  <!-- c -- -->", "not well-formed (invalid token): line 3, column 11"},
      {"<a/><", "unclosed token: line 1, column 4"},
      // Before it.
      {"junk<a/>", "not well-formed (invalid token): line 1, column 4"},
      {"\n \xc3\xa9<a/>", "not well-formed (invalid token): line 2, column 2"},
      {"<!-- c -->x<a/>", "not well-formed (invalid token): line 1, column 11"},
      {"<![CDATA[x]]><a/>", "syntax error: line 1, column 0"},
      {"<!DOCTYPE a><!DOCTYPE a><a/>", "syntax error: line 1, column 12"},
      // No element; within it; places in characters of the text as read.
      {"", "no element found: line 1, column 0"},
      {"<!-- c -->", "no element found: line 1, column 10"},
      {"<a>\n\xc3\xa9<b></a>", "mismatched tag: line 2, column 6"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xe9\xe9<b></a>", "mismatched tag: line 2, column 10"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<t>\n</t>\n<t>\xe9</t>\n",
       "junk after document element: line 4, column 0"},
      {"<a>\xe9</a>", "not well-formed (invalid token): line 1, column 3"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a>\x80\x81</a>",
       "not well-formed (invalid token): line 2, column 4"},
      {"<?xml version=\"1.0\" encoding=\"foo\"?><a/>", "unknown encoding: foo"},
      {"<x:a/>", "unbound prefix: line 1, column 0"},
      {"<a>&x;</a>", "undefined entity: line 1, column 3"},
      {"<!DOCTYPE a SYSTEM \"a.dtd\"><a>&x;</b>", "undefined entity &x;: line 1, column 30"},
      {laughs(), "limit on input amplification factor (from DTD and entities) breached: line 2, column 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    pugi::xml_document doc;
    const e2::XmlLoad load = e2::parseXml(doc, c.text, pugi::parse_default | pugi::parse_ws_pcdata);
    EXPECT_EQ(load.ok, c.error.empty());
    EXPECT_EQ(load.error, c.error);
    if (!load) {
      EXPECT_FALSE(doc.first_child());
      continue;
    }
    // The tree a whole document gives: its element alone, nothing of the text around it.
    EXPECT_EQ(std::string(doc.first_child().name()), "a");
    EXPECT_FALSE(doc.first_child().next_sibling());
  }
}

// What entities expand to is bounded tighter than ElementTree bounds it, so that no text costs
// the main loop more than reading a few times its size: 2 MiB from a text of 20 KiB is refused,
// though ElementTree reads it; what the text holds itself is never counted against it.
TEST(XmlText, EntitiesExpandToAFewTimesTheTextAtMost) {
  const std::string entity = "<!DOCTYPE a [<!ENTITY x \"" + std::string(1024, 'x') + "\">]>\n";
  std::string refs;
  for (int i = 0; i < 2048; ++i) refs += "&x;";
  pugi::xml_document doc;
  EXPECT_EQ(e2::parseXml(doc, entity + "<a>" + refs + "</a>").error,
            "limit on input amplification factor (from DTD and entities) breached: line 2, column 3060");
  EXPECT_TRUE(e2::parseXml(doc, entity + "<a>" + refs.substr(0, 3 * 16) + "</a>"));
  EXPECT_TRUE(e2::parseXml(doc, "<a>" + std::string(4 << 20, 'x') + "</a>"));
}

// A Python str is read as UTF-8 whatever its declaration names, as ElementTree reads a str.
TEST(XmlText, APythonStrIsUtf8WhateverItDeclares) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xc3\xa9\"/>";
  pugi::xml_document doc;
  ASSERT_TRUE(e2::parseXml(doc, text, pugi::parse_default, e2::XmlFrom::PythonStr));
  EXPECT_STREQ(doc.child("a").attribute("b").value(), "\xc3\xa9");
  EXPECT_TRUE(e2::parseXml(doc, "<?xml version=\"1.0\" encoding=\"foo\"?><a/>", pugi::parse_default,
                           e2::XmlFrom::PythonStr));
  EXPECT_EQ(e2::parseXml(doc, "<a>\xe9</a>", pugi::parse_default, e2::XmlFrom::PythonStr).error,
            "not well-formed (invalid token): line 1, column 3");
}

// The place of a node is counted in the text as read, in characters, whatever pugixml converted.
TEST(XmlText, APlaceOfTheTreeIsCountedInTheTextAsRead) {
  const struct {
    std::string text;
    std::string_view place;
  } cases[] = {
      {"<a>\n\xc3\xa9\xc3\xa9<b/></a>", "line 2, column 2"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>\r\n\xe9\xe9<b/></a>", "line 3, column 2"},
      {"\xff\xfe<\0a\0>\0\n\0\xe9\0<\0b\0/\0>\0<\0/\0a\0>\0"s, "line 2, column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    pugi::xml_document doc;
    const e2::XmlLoad load = e2::parseXml(doc, c.text);
    ASSERT_TRUE(load) << load.error;
    EXPECT_EQ(load.placeOf(c.text, doc.child("a").child("b")), c.place);
  }
}

// Every XML file of real receivers reads, as ElementTree reads them all.
TEST(XmlText, EveryRealFileIsTaken) {
  KELVO_REAL_DATA_OR_SKIP(real, "");
  int files = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(real)) {
    if (f.path().extension() != ".xml") continue;
    pugi::xml_document doc;
    const e2::XmlLoad load = e2::loadXmlFile(doc, f.path());
    EXPECT_TRUE(load) << f.path() << ": " << load.error;
    ++files;
  }
  EXPECT_GE(files, 15);
}

}  // namespace
