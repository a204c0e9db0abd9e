#include "e2/base/xmlfile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/xmlwrite.hpp"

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

// The tree as ElementTree's tree reads: <tag name="value">text<child></child>tail</tag>.
std::string describe(const pugi::xml_node& node) {
  if (node.type() != pugi::node_element) return node.value();
  std::string out = "<" + std::string(node.name());
  for (const auto& a : node.attributes()) out += " " + std::string(a.name()) + "=\"" + a.value() + "\"";
  out += ">";
  for (const auto& child : node.children()) out += describe(child);
  return out + "</" + node.name() + ">";
}

// An XML text is taken or refused as ElementTree takes or refuses it, with its message and place
// (python3's for these texts as files). What stands outside the document element is the most of
// it: pugixml alone would take a second element, skip a DOCTYPE or a declaration and stop at a
// NUL, dropping the rest unseen.
TEST(XmlText, IsTakenOrRefusedAsElementTreeReadsIt) {
  const struct {
    std::string text;
    std::string error;  // empty: read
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
      {"<?xml version=\"1.0\" encoding=\"shift_jis\"?><a/>", "multi-byte encodings are not supported"},
      {"<?xml version=\"1.0\" encoding=\"rot13\"?><a/>",
       "'rot13' is not a text encoding; use codecs.decode() to handle arbitrary codecs"},
      {"<x:a/>", "unbound prefix: line 1, column 0"},
      // Attributes short and long alike (the scan reads the short ones at once).
      {"<a bb=\"1\" bb=\"2\">" + std::string(40, ' ') + "</a>", "duplicate attribute: line 1, column 10"},
      {"<a bb=\"1\" c=\"2\" bb=\"" + std::string(40, 'x') + "\"/>", "duplicate attribute: line 1, column 16"},
      {"<a b=\"1<2\" c=\"3\">" + std::string(40, ' ') + "</a>", "not well-formed (invalid token): line 1, column 7"},
      {"<a b=\"1\"c=\"2\">" + std::string(40, ' ') + "</a>", "not well-formed (invalid token): line 1, column 8"},
      // Characters XML does not have, written in UTF-8.
      {"<a>\xef\xbf\xbe</a>", "not well-formed (invalid token): line 1, column 3"},
      {"<a b=\"x\xef\xbf\xbf\"/>", "not well-formed (invalid token): line 1, column 7"},
      {"<a>&x;</a>", "undefined entity: line 1, column 3"},
      {"<!DOCTYPE a SYSTEM \"a.dtd\"><a>&x;</b>", "undefined entity &x;: line 1, column 30"},
      // An external entity is never read: a reference to it is refused where it stands.
      {"<!DOCTYPE a [<!ENTITY foo SYSTEM \"foo.txt\">]><a>x</a>", ""},
      {"<!DOCTYPE a [<!ENTITY foo SYSTEM \"foo.txt\">]><a>&foo;</a>", "undefined entity &foo;: line 1, column 48"},
      {"<!DOCTYPE a [<!ENTITY foo SYSTEM \"foo.txt\">]><a b=\"&foo;\">x</a>",
       "reference to external entity in attribute: line 1, column 51"},
      {"<!DOCTYPE a [<!ENTITY foo PUBLIC \"x\" \"foo.txt\">]><a>\n  &foo;</a>", "undefined entity &foo;: line 2, column 2"},
      {"<!DOCTYPE a [<!ENTITY foo SYSTEM \"foo.txt\"><!ENTITY bar \"(&foo;)\">]>\n<a> &bar;</a>",
       "undefined entity &foo;: line 2, column 4"},
      {"<!DOCTYPE a [<!ENTITY foo SYSTEM \"foo.txt\" NDATA gif>]><a>&foo;</a>",
       "reference to binary entity: line 1, column 58"},
      // The reference named cut to 100 bytes, as ElementTree cuts it (a character cut in two is U+FFFD).
      {"<!DOCTYPE a SYSTEM \"x\"><a>&" + std::string(98, 'a') + "\xc3\xa9" "bbbbb;</a>",
       "undefined entity &" + std::string(98, 'a') + "\xef\xbf\xbd: line 1, column 26"},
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

// The tree holds what ElementTree's tree holds, whatever the text's encoding, and whichever way
// it was read (the shortcut or expat): UTF-8 names and texts, entities expanded, an element's
// text and each child's tail one text each, CDATA sections in them, comments and processing
// instructions left out; a text of blanks alone kept only when asked for (python3's trees).
TEST(XmlText, TheTreeIsElementTreesTree) {
  const auto utf16 = [](std::u16string_view text, bool bigEndian) {
    std::string out;
    for (const char16_t unit : text) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
  };
  const std::u16string declared = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"\u00e9\">\u20ac<c/>x</a>";
  const std::u16string marked = u"\ufeff<a b=\"\u00e9\">\u20ac\U0001F600<c/>x</a>";
  const struct {
    std::string text;
    std::string tree;        // blank texts left out
    std::string withBlanks;  // kept (when not the same)
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>men\xe9 \x80</a>", "<a>men\xc3\xa9 \xe2\x82\xac</a>", ""},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a b=\"\xa4\">\xa4</a>", "<a b=\"\xe2\x82\xac\">\xe2\x82\xac</a>",
       ""},
      {utf16(declared, false), "<a b=\"\xc3\xa9\">\xe2\x82\xac<c></c>x</a>", ""},
      {utf16(declared, true), "<a b=\"\xc3\xa9\">\xe2\x82\xac<c></c>x</a>", ""},
      {utf16(marked, false), "<a b=\"\xc3\xa9\">\xe2\x82\xac\xf0\x9f\x98\x80<c></c>x</a>", ""},
      {utf16(marked, true), "<a b=\"\xc3\xa9\">\xe2\x82\xac\xf0\x9f\x98\x80<c></c>x</a>", ""},
      {"<!DOCTYPE a [<!ENTITY x \"y&amp;z\"><!ENTITY n \"<b>in</b>\">]><a c=\"&x;\">&x; &n;.</a>",
       "<a c=\"y&z\">y&z <b>in</b>.</a>", ""},
      {"<a> x <![CDATA[ <y> ]]> <!-- c --> z <?p q?> <b/> t<!--c-->u <c> </c>\n</a>",
       "<a> x  <y>   z  <b></b> tu <c></c></a>", "<a> x  <y>   z  <b></b> tu <c> </c>\n</a>"},
      {"<a>\n  <b>&#32;</b>\n  <c>&#x9;<![CDATA[]]></c><d><![CDATA[ ]]></d><e><!--x-->  <!--y--></e>\n</a>",
       "<a><b></b><c></c><d></d><e></e></a>", "<a>\n  <b> </b>\n  <c>\t</c><d> </d><e>  </e>\n</a>"},
      {"<a xmlns=\"urn:u\"><b xmlns:p=\"urn:v\" p:c=\"1\" d=\"2\"/></a>",
       "<{urn:u}a><{urn:u}b {urn:v}c=\"1\" d=\"2\"></{urn:u}b></{urn:u}a>", ""},
      {"<a xmlns=\"urn:u\"><b/></a>", "<{urn:u}a><{urn:u}b></{urn:u}b></{urn:u}a>", ""},
      // Blank texts written as references, and nothing else to join.
      {"<a><b>&#32;</b> <c>&#x9;&#10;</c></a>", "<a><b></b><c></c></a>", "<a><b> </b> <c>\t\n</c></a>"},
      {"<a b=\" x\r\n y\tz &#10;\">line\r\nend\rx</a>", "<a b=\" x  y z \n\">line\nend\nx</a>", ""},
      // A carriage return before a comment and a line feed after it are two line ends.
      {"<a>x\r<!--c-->\ny<b/>x\r<!--a--><?p?>\ny</a>", "<a>x\n\ny<b></b>x\n\ny</a>", ""},
      // Attribute values read at once or not: a tab, a reference, other quotes, a long name.
      {"<a b=\"x\ty\" c=\"&amp;\" d='q' abcdefghijklmnopq=\"1\" e=\"" + std::string(25, 'v') + "\"><f g=\"h\"/>" +
           std::string(40, ' ') + "</a>",
       "<a b=\"x y\" c=\"&\" d=\"q\" abcdefghijklmnopq=\"1\" e=\"" + std::string(25, 'v') + "\"><f g=\"h\"></f></a>",
       "<a b=\"x y\" c=\"&\" d=\"q\" abcdefghijklmnopq=\"1\" e=\"" + std::string(25, 'v') + "\"><f g=\"h\"></f>" +
           std::string(40, ' ') + "</a>"},
      // Texts long and short around comments and instructions, one after another.
      {"<a>" + std::string(100, 'x') + "<!--c--> <b/> <!--c--> <?p?> z<!--c-->t<c>u<!--c-->" + std::string(70, 'v') +
           "<!--c--> </c></a>",
       "<a>" + std::string(100, 'x') + " <b></b>   zt<c>u" + std::string(70, 'v') + " </c></a>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (const bool blanks : {false, true}) {
      const unsigned options = pugi::parse_default | (blanks ? pugi::parse_ws_pcdata : 0u);
      const std::string& expected = blanks && !c.withBlanks.empty() ? c.withBlanks : c.tree;
      pugi::xml_document doc, byExpat;
      const e2::XmlLoad load = e2::parseXml(doc, c.text, options);
      ASSERT_TRUE(load) << load.error;
      EXPECT_EQ(describe(doc.document_element()), expected);
      ASSERT_TRUE(e2::parseXmlByExpat(byExpat, c.text, options));
      EXPECT_EQ(describe(byExpat.document_element()), expected);
    }
  }
}

// An outline holds what parseXml's tree holds: the document element's name, its children in
// order, each one's attributes, place and tree, whether the text was plain (its children read one
// by one) or read by expat (the tree's children handed out).
TEST(XmlText, AnOutlineHoldsWhatTheTreeHolds) {
  const std::string texts[] = {
      "<a>\n  <b x=\"1\" y='2'>t<c/>u</b>\n  <!-- c --> <d/>\n<e z=\"&amp;&#x20AC;&lt;\tq\r\nr\rs\nt\"> \n</e>text</a>",
      "<a><b>x<!--c-->y<![CDATA[<z>]]></b><c>\r\n<?p?>\n</c>  <d><e><f g=\"h\"/></e></d></a>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<skin>\r\n\t<screen name=\"A\" id=\"1\">\r\n\t\t<w/>\r\n\t</screen>"
      "<screen name=\"B\"/></skin>",
      "<a/>",
      // Not plain: read by expat.
      "<a xmlns=\"urn:u\"><b c=\"1\">x</b><b/></a>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><b c=\"\xe9\">\xe9</b>\n<b/></a>",
      "<!DOCTYPE a [<!ENTITY x \"y\">]><a><b c=\"&x;\">&x;</b></a>",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    for (const unsigned options : {unsigned{pugi::parse_default}, pugi::parse_default | pugi::parse_ws_pcdata}) {
      pugi::xml_document doc;
      const e2::XmlLoad load = e2::parseXml(doc, text, options);
      ASSERT_TRUE(load) << load.error;
      e2::XmlOutline outline;
      ASSERT_TRUE(outline.read(text, options));
      const auto root = doc.document_element();
      EXPECT_EQ(outline.rootName(), root.name());
      std::size_t i = 0;
      for (const auto& child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        ASSERT_LT(i, outline.size());
        EXPECT_EQ(outline.name(i), child.name());
        for (const auto& a : child.attributes()) EXPECT_EQ(outline.attribute(i, a.name()), std::string(a.value()));
        EXPECT_EQ(outline.attribute(i, "none"), std::nullopt);
        EXPECT_EQ(outline.placeOf(text, i), load.placeOf(text, child));
        const auto tree = outline.tree(i);
        ASSERT_TRUE(tree.element);
        EXPECT_EQ(describe(tree.element), describe(child));
        ++i;
      }
      EXPECT_EQ(i, outline.size());
    }
  }
  // A text refused is refused alike.
  e2::XmlOutline outline;
  pugi::xml_document doc;
  EXPECT_EQ(outline.read("<a><b></a>").error, e2::parseXml(doc, "<a><b></a>").error);
}

// Elements nested too deep, or too many of them and their attributes, are refused where they
// pass the bound (the place of the element that passes it), so that no file exhausts the box's
// memory.
TEST(XmlText, ATreeIsBounded) {
  const auto nested = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "<a>";
    for (std::size_t i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  pugi::xml_document doc;
  EXPECT_TRUE(e2::parseXml(doc, nested(e2::kXmlDepthMax)));
  EXPECT_EQ(e2::parseXml(doc, nested(e2::kXmlDepthMax + 1)).error, "elements nested deeper than 256: line 1, column 768");
  std::string wide = "<a>";
  for (std::size_t i = 0; i < e2::kXmlNodesMax / 2 - 1; ++i) wide += "<b c=''/>";
  EXPECT_TRUE(e2::parseXml(doc, wide + "</a>"));
  EXPECT_EQ(e2::parseXml(doc, wide + "<b/><b/></a>").error,
            "more than 2000000 elements and attributes: line 1, column " + std::to_string(wide.size() + 4));
  EXPECT_FALSE(doc.first_child());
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

// The place of an element is counted in the text as read, in characters (a byte-order mark is
// one), as ElementTree counts places.
TEST(XmlText, APlaceOfTheTreeIsCountedInTheTextAsRead) {
  const struct {
    std::string text;
    std::string_view place;
  } cases[] = {
      {"<a>\n\xc3\xa9\xc3\xa9<b/></a>", "line 2, column 2"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>\r\n\xe9\xe9<b/></a>", "line 3, column 2"},
      {"\xff\xfe<\0a\0>\0\n\0\xe9\0<\0b\0/\0>\0<\0/\0a\0>\0"s, "line 2, column 1"},
      {"\xef\xbb\xbf<a>\r\n\xc3\xa9\xf0\x9f\x98\x80<b/></a>", "line 2, column 2"},
      {"\xef\xbb\xbf<a><b/></a>", "line 1, column 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    pugi::xml_document doc;
    const e2::XmlLoad load = e2::parseXml(doc, c.text);
    ASSERT_TRUE(load) << load.error;
    EXPECT_EQ(load.placeOf(c.text, doc.child("a").child("b")), c.place);
  }
}

// Every XML file of real receivers reads, as ElementTree reads them all; each that is UTF-8 (all
// but a guide in ISO-8859-1) takes the shortcut, to the tree and places expat's reading gives.
TEST(XmlText, EveryRealFileIsTaken) {
  KELVO_REAL_DATA_OR_SKIP(real, "");
  int files = 0, plain = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(real)) {
    if (f.path().extension() != ".xml") continue;
    SCOPED_TRACE(f.path());
    const std::string text = kelvo::test::readFile(f.path());
    for (const unsigned options : {unsigned{pugi::parse_default}, pugi::parse_default | pugi::parse_ws_pcdata}) {
      pugi::xml_document doc, byExpat;
      const e2::XmlLoad load = e2::parseXml(doc, text, options);
      ASSERT_TRUE(load) << load.error;
      const e2::XmlLoad reference = e2::parseXmlByExpat(byExpat, text, options);
      ASSERT_TRUE(reference);
      EXPECT_EQ(describe(doc.document_element()), describe(byExpat.document_element()));
      const auto last = doc.document_element().last_child();
      EXPECT_EQ(load.placeOf(text, last), reference.placeOf(text, byExpat.document_element().last_child()));
    }
    plain += e2::readsAsPlainXml(text) ? 1 : 0;
    ++files;
  }
  EXPECT_GE(files, 15);
  EXPECT_EQ(plain, files - 1);
}

// A tree read by parseXml written back: names in a namespace with prefixes declared on the element
// written (python3's ElementTree writes the same names and declarations), the text reading back to
// the same tree.
TEST(XmlElementText, WritesNamespacesAsElementTreeAndReadsBackAsRead) {
  const struct {
    std::string text;
    bool child;           // the document element's first child is written, else the element itself
    std::string written;  // ElementTree's text, but "<e/>" for its "<e />" and "&#13;" for a CR in text
  } cases[] = {
      // In no namespace: as pugixml prints it.
      {R"(<a b="1 &amp; 2">t<c/>tail</a>)", false, R"(<a b="1 &amp; 2">t<c/>tail</a>)"},
      // A kept element another tool added: the declarations of everything within it on it, the
      // prefixes in the order the names come, a name in no namespace left as it is.
      {R"(<timers><x:note xmlns:x="urn:example:notes" x:a="1" b="2"><x:y>t</x:y>tail<z xmlns="urn:d"/></x:note></timers>)",
       true,
       R"(<ns0:note xmlns:ns0="urn:example:notes" xmlns:ns1="urn:d" ns0:a="1" b="2"><ns0:y>t</ns0:y>tail<ns1:z/></ns0:note>)"},
      // A default namespace: the element and its children take a prefix; attributes, which a
      // default namespace does not name, stay without one.
      {R"(<timers xmlns="urn:t"><timer a="1"/></timers>)", false,
       R"(<ns0:timers xmlns:ns0="urn:t"><ns0:timer a="1"/></ns0:timers>)"},
      {R"(<timers xmlns="urn:t"><timer a="1"/></timers>)", true, R"(<ns0:timer xmlns:ns0="urn:t" a="1"/>)"},
      // The XML namespace needs no declaration; the prefixes ElementTree knows are its own, and a
      // number counts them; the first name of a prefix declared in the text gives no number.
      {R"(<a xml:lang="en" xmlns:h="http://www.w3.org/1999/xhtml" xmlns:q="urn:q"><q:b/><h:p q:r="s"/></a>)", false,
       R"(<a xmlns:html="http://www.w3.org/1999/xhtml" xmlns:ns0="urn:q" xml:lang="en"><ns0:b/><html:p ns0:r="s"/></a>)"},
      {R"(<a xmlns:h="http://www.w3.org/1999/xhtml" xmlns:q="urn:q"><h:p/><q:b xml:space="preserve"/></a>)", false,
       R"(<a xmlns:html="http://www.w3.org/1999/xhtml" xmlns:ns1="urn:q"><html:p/><ns1:b xml:space="preserve"/></a>)"},
      {R"(<r xmlns:x="urn:x"><x:e xml:lang="de">a&#13;b</x:e></r>)", true,
       R"(<ns0:e xmlns:ns0="urn:x" xml:lang="de">a&#13;b</ns0:e>)"},
      // A URI that must be escaped in a value.
      {R"(<r xmlns:a="a&#9;b&#10;&quot;&lt;&amp;&#13;"><a:x/></r>)", true,
       R"(<ns0:x xmlns:ns0="a&#09;b&#10;&quot;&lt;&amp;&#13;"/>)"},
      // Declarations by their prefixes: "ns10" before "ns2".
      {R"(<n0:r xmlns:n0="urn:0" xmlns:n1="urn:1" xmlns:n2="urn:2" xmlns:n3="urn:3" xmlns:n4="urn:4" )"
       R"(xmlns:n5="urn:5" xmlns:n6="urn:6" xmlns:n7="urn:7" xmlns:n8="urn:8" xmlns:n9="urn:9" xmlns:n10="urn:10">)"
       R"(<n1:e/><n2:e/><n3:e/><n4:e/><n5:e/><n6:e/><n7:e/><n8:e/><n9:e/><n10:e/></n0:r>)",
       false,
       R"(<ns0:r xmlns:ns0="urn:0" xmlns:ns1="urn:1" xmlns:ns10="urn:10" xmlns:ns2="urn:2" xmlns:ns3="urn:3" )"
       R"(xmlns:ns4="urn:4" xmlns:ns5="urn:5" xmlns:ns6="urn:6" xmlns:ns7="urn:7" xmlns:ns8="urn:8" )"
       R"(xmlns:ns9="urn:9"><ns1:e/><ns2:e/><ns3:e/><ns4:e/><ns5:e/><ns6:e/><ns7:e/><ns8:e/><ns9:e/><ns10:e/></ns0:r>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    pugi::xml_document doc;
    ASSERT_TRUE(e2::parseXml(doc, c.text));
    const auto element = c.child ? doc.document_element().first_child() : doc.document_element();
    const std::string written = e2::xmlElementText(element);
    EXPECT_EQ(written, c.written);
    pugi::xml_document again;
    const auto load = e2::parseXml(again, written);
    ASSERT_TRUE(load) << load.error;
    EXPECT_EQ(describe(again.document_element()), describe(element));
  }
}

// A writer of its own takes the names it writes, then writes each with its prefix and the
// declarations where it wants them.
TEST(XmlPrefixes, GivesEachNamespaceItsPrefixAndDeclaration) {
  e2::XmlPrefixes prefixes;
  for (const char* name : {"timer", "{urn:b}x", "{http://www.w3.org/XML/1998/namespace}lang", "{urn:a}y", "{urn:b}z"}) {
    prefixes.add(name);
  }
  EXPECT_TRUE(prefixes.any());
  EXPECT_EQ(prefixes.name("timer"), "timer");
  EXPECT_EQ(prefixes.name("{urn:b}z"), "ns0:z");
  EXPECT_EQ(prefixes.name("{urn:a}y"), "ns1:y");
  EXPECT_EQ(prefixes.name("{http://www.w3.org/XML/1998/namespace}lang"), "xml:lang");
  const std::vector<std::pair<std::string, std::string>> declared{{"xmlns:ns0", "urn:b"}, {"xmlns:ns1", "urn:a"}};
  EXPECT_EQ(prefixes.declarations(), declared);

  EXPECT_EQ(prefixes.unwritable(), "");

  e2::XmlPrefixes none;
  none.add("timer");
  EXPECT_FALSE(none.any());
  EXPECT_TRUE(none.declarations().empty());
}

// Names are written in UTF-8, where expat does not take every name character it takes in Latin-1
// (U+00B5): such a name is told, in or out of a namespace; another name beyond ASCII reads back.
TEST(XmlPrefixes, TellsANameThatWouldNotReadBack) {
  pugi::xml_document doc;
  ASSERT_TRUE(e2::parseXml(doc, "<?xml version='1.0' encoding='ISO-8859-1'?><a xmlns:x='urn:x'><x:b\xb5/><c\xb5/></a>"));
  EXPECT_EQ(e2::XmlPrefixes(doc.document_element()).unwritable(), "{urn:x}b\xc2\xb5");
  EXPECT_EQ(e2::XmlPrefixes(doc.document_element().last_child()).unwritable(), "c\xc2\xb5");
  for (const char* name : {"t\xc3\xadtulo", "{urn:\xc2\xb5}a", "a"}) EXPECT_TRUE(e2::xmlNameReadsBack(name)) << name;
  EXPECT_FALSE(e2::xmlNameReadsBack("{urn:x}b\xc2\xb5"));
}

}  // namespace
