#include "e2/base/xmlfile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Outside its document element an XML text holds blanks, comments and processing instructions
// only, as ElementTree reads it (the places are python3's for these texts as files); pugixml alone
// would take a second element and drop text unseen.
TEST(XmlText, WhatStandsAroundTheDocumentElementIsRefusedAsElementTreeRefusesIt) {
  const struct {
    std::string_view text;
    std::string_view error;  // empty: read
  } cases[] = {
      {"<a/>", ""},
      {"<?xml version=\"1.0\"?>\n<a>\n <b/>\n</a>\n<!-- c -->\n<?pi x?>\n  \n", ""},
      {"<t>\n</t>\n<t>\xc3\xa9</t>\n", "junk after document element: line 3, column 0"},
      {"<a/><b/>", "junk after document element: line 1, column 4"},
      {"<a/> <!-- c --> <b/>", "junk after document element: line 1, column 16"},
      {"<a>\xc3\xa9</a>\n  junk", "junk after document element: line 2, column 2"},
      {"<a/>\r\n<b/>", "junk after document element: line 2, column 0"},
      {"<a/><![CDATA[x]]>", "junk after document element: line 1, column 4"},
      {"x<a/>", "not well-formed (invalid token): line 1, column 1"},
      {"\n \xc3\xa9<a/>", "not well-formed (invalid token): line 2, column 2"},
      {"<!-- c -->x<a/>", "not well-formed (invalid token): line 1, column 11"},
      {"<!-- c -->\n  <a/>", ""},
      {"", "No document element found: line 1, column 0"},
      {"<a>\n\xc3\xa9<b></a>", "Start-end tags mismatch: line 2, column 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    pugi::xml_document doc;
    const e2::XmlLoad load = e2::parseXml(doc, c.text, pugi::parse_default | pugi::parse_ws_pcdata);
    EXPECT_EQ(load.ok, c.error.empty());
    EXPECT_EQ(load.error, c.error);
    if (!load) continue;
    // The tree a whole document gives: its element alone, nothing of the text around it.
    EXPECT_EQ(std::string(doc.first_child().name()), "a");
    EXPECT_FALSE(doc.first_child().next_sibling());
  }
}

}  // namespace
