// The rewriting of a screen element for an HD desktop: the attribute rules, the list templates,
// the walk over the screen and its all-or-nothing failure.
#include "Plugins/Extensions/kelvoMenu/skinshift/rewrite.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/xmlfile.hpp"

namespace {

namespace ss = kelvo::skinshift;
using kelvo::test::BoxTest;

// The attributes of an element as name="value" pairs in their order.
std::string attributes(const pugi::xml_node& e) {
  // The separating space is written in front of a pair only once something is in the string, so an
  // element without attributes gives "". Values are the parsed ones, not escaped again.
  std::string out;
  for (auto a : e.attributes()) out += std::string(out.empty() ? "" : " ") + a.name() + "=\"" + a.value() + "\"";
  return out;
}

// Serialises a whole subtree with format_raw, which adds no indentation or line breaks, so two
// results can be compared as plain strings.
std::string xml(const pugi::xml_node& e) {
  std::ostringstream out;
  e.print(out, "", pugi::format_raw);
  return out.str();
}

// A rewriter at 1.5 that knows one HD picture.
ss::ScreenRewriter rewriter(double scale = 1.5) {
  // The rewriter asks this callback whether an HD picture exists. Only the red button is answered
  // with yes, which is why red.png becomes red_HD.png in the cases below while green.png keeps its
  // name.
  return ss::ScreenRewriter(scale, [](const std::string& path) {
    return path == "/usr/share/enigma2/skin_default/buttons/red_HD.png";
  });
}

// Each case parses one widget, rewrites a single attribute and compares the full attribute list.
// Comparing the list and not just the value also catches attributes that a rule appends, as
// name="list" does with an item height and a font.
TEST(SkinShiftRewrite, AttributeRules) {
  struct Case {
    const char* element;  // the attributes before
    const char* name;     // the one rewritten
    const char* after;    // all attributes after
  };
  // Numbers are multiplied and truncated: 5 * 1.5 = 7.5 gives 7, and 25 * 1.5 = 37.5 gives 37. A
  // size part of 1 or 2 is kept, so "1,30" becomes "1,45", while 3 already becomes 4. A position
  // with both parts negative stays whole, but "-10,20" is scaled to "-15,30".
  const Case cases[] = {
      {R"(position="100,50")", "position", R"(position="150,75")"},
      {R"(position="10,0")", "position", R"(position="15,0")"},
      {R"(position="0,0")", "position", R"(position="0,0")"},
      {R"(position="0, 0")", "position", R"(position="0, 0")"},
      {R"(position="-10,-20")", "position", R"(position="-10,-20")"},
      {R"(position="-10,20")", "position", R"(position="-15,30")"},
      {R"(position="center,e-10")", "position", R"(position="center,e-15")"},
      {R"(position="c+5, 40")", "position", R"(position="c+7,60")"},
      {R"(position="center, center")", "position", R"(position="center,center")"},
      {R"(position="50%,50%")", "position", R"(position="50%,50%")"},
      {R"(size="720,576")", "size", R"(size="1080,864")"},
      {R"(size="15, 25")", "size", R"(size="22,37")"},
      {R"(size="1,30")", "size", R"(size="1,45")"},
      {R"(size="2,2")", "size", R"(size="2,2")"},
      {R"(size="3,3")", "size", R"(size="4,4")"},
      {R"(font="Regular;20")", "font", R"(font="RegularHD;20")"},
      {R"(font="Bold; 24")", "font", R"(font="RegularHD;24")"},
      {R"(font="RegularHD;20")", "font", R"(font="RegularHD;20")"},
      {R"(itemHeight="30")", "itemHeight", R"(itemHeight="45")"},
      {R"(itemHeight="25")", "itemHeight", R"(itemHeight="37")"},
      {R"(itemHeight="0")", "itemHeight", R"(itemHeight="0")"},
      {R"(pixmap="skin_default/buttons/red.png")", "pixmap", R"(pixmap="skin_default/buttons/red_HD.png")"},
      {R"(pixmap="skin_default/buttons/green.png")", "pixmap", R"(pixmap="skin_default/buttons/green.png")"},
      {R"(pixmap="/usr/share/enigma2/skin_default/buttons/red.png")", "pixmap",
       R"(pixmap="/usr/share/enigma2/skin_default/buttons/red.png")"},
      {R"(name="list")", "name", R"(name="list" itemHeight="40" font="RegularHD;19")"},
      {R"(name="Menu")", "name", R"(name="Menu")"},
      {R"(source="list")", "source", R"(source="list" itemHeight="40")"},
      {R"(source="menu")", "source", R"(source="menu")"},
      {R"(zPosition="10")", "zPosition", R"(zPosition="10")"},
      {R"(halign="center")", "halign", R"(halign="center")"},
      // Values the rules do not understand stay as they are: no "150,None", no "RegularHD;None".
      {R"(size="100")", "size", R"(size="100")"},
      {R"(position="fill")", "position", R"(position="fill")"},
      {R"(size="1,2,3")", "size", R"(size="1,2,3")"},
      {R"(font="Regular")", "font", R"(font="Regular")"},
      {R"(font="Body")", "font", R"(font="Body")"},
      {R"(size="99999999999,10")", "size", R"(size="99999999999,10")"},
      // An offset is split at its "+" when it has one, else at its "-"; every piece that is a
      // number is scaled, none is dropped, and a piece holding the other sign stays as it is.
      {R"(position="e-42-150,10-20-30")", "position", R"(position="e-63-225,15-30-45")"},
      {R"(position="e+10-3,0")", "position", R"(position="e+10-3,0")"},
  };
  // Each case gets its own document and its own rewriter, so no result depends on the order of the
  // table.
  for (const auto& c : cases) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string((std::string("<widget ") + c.element + "/>").c_str())) << c.element;
    pugi::xml_node e = doc.first_child();
    rewriter().rewriteAttribute(e, c.name, e.attribute(c.name).value());
    EXPECT_EQ(attributes(e), c.after) << c.element;
  }
  // The double product, truncated.
  EXPECT_EQ(rewriter(1.4).scaled("45"), 62);
  // 7 * 1.4 is 9.8 and is cut to 9, not rounded to 10. The 45 above shows the finer point: 1.4 has
  // no exact double, so the product falls just below 63 and gives 62. Rounding first would change
  // both.
  EXPECT_EQ(rewriter(1.4).scaled("7"), 9);
  // A leading zero does not mean octal: "010" is read as 10 and gives 15, where octal 8 would give
  // 12.
  EXPECT_EQ(rewriter().scaled("010"), 15);
  EXPECT_EQ(rewriter().scaled("720"), 1080);
  // Only unsigned digits count as a number here. Signs are the business of scaleTerms, which
  // splits them off before its pieces are scaled.
  EXPECT_EQ(rewriter().scaled("-5"), std::nullopt);
}

TEST(SkinShiftRewrite, TextHelpers) {
  // A bare "100" comes back unchanged because only offsets behind a sign are scaled here.
  // "10-20+30" is split at "+" into "10-20" and "30", and only the second is a number, hence
  // "10-20+45". In "e+10-3" neither piece is a number. Spaces are dropped, as "e - 10" shows.
  const std::pair<const char*, const char*> terms[] = {
      {"e-10", "e-15"}, {"c+5", "c+7"},         {"-10", "-15"},       {"e - 10", "e-15"},
      {"center", "center"}, {"100", "100"},   {"10-20-30", "15-30-45"}, {"center+4", "center+6"},
      {"e+10-3", "e+10-3"}, {"10-20+30", "10-20+45"}, {"c + 6-1 + 4", "c+6-1+6"},
  };
  for (auto [in, out] : terms) EXPECT_EQ(rewriter().scaleTerms(in), out) << in;

  EXPECT_EQ(ss::valueParts("15, 25"), (std::pair<std::string, std::string>{"15", "25"}));
  EXPECT_EQ(ss::valueParts("Regular;20", ";"), (std::pair<std::string, std::string>{"Regular", "20"}));
  // A missing second part is reported as the text "None" and not as an error. A caller has to
  // recognise it, or it would end up in the attribute; the size="100" case above guards against
  // that.
  EXPECT_EQ(ss::valueParts("100"), (std::pair<std::string, std::string>{"100", "None"}));
  EXPECT_EQ(ss::valueParts(""), (std::pair<std::string, std::string>{"", "None"}));

  EXPECT_EQ(ss::textBetween("x NAME: [InfoBar] y", "NAME: [", "]"), "InfoBar");
  // Without an end mark the text runs to the next occurrence of the start mark, so the second
  // "PATH:" ends the result and " two" is not part of it. The surrounding blanks are kept.
  EXPECT_EQ(ss::textBetween("a PATH: one PATH: two", "PATH:"), " one ");
  EXPECT_EQ(ss::textBetween("no mark here", "NAME: [", "]"), "");
  // An empty start mark finds nothing, whereas std::nullopt in the next check means "from the
  // beginning". The two must stay distinct.
  EXPECT_EQ(ss::textBetween("anything", "", "]"), "");
  EXPECT_EQ(ss::textBetween("whole]cut", std::nullopt, "]"), "whole");
}

TEST(SkinShiftRewrite, ListTemplates) {
  // The pieces of a template, one by one.
  const std::pair<const char*, const char*> pieces[] = {
      {"MultiContentEntryText(pos=(5,2", "MultiContentEntryText(pos = (7, 3"},
      {", size = (400, 30", ", size = (600, 45"},
      {"MultiContentEntryPixmapAlphaTest(pos = (0, 0", "MultiContentEntryPixmapAlphaTest(pos = (0, 0"},
      {", \"itemHeight\": 30}", ", \"itemHeight\": 45}"},
      {", font = 0, flags = RT_HALIGN_LEFT, text = 0", ", font = 0, flags = RT_HALIGN_LEFT, text = 0"},
      // An item height followed by other entries keeps them.
      {"\"itemHeight\": 30, \"selectionEnabled\": False}", "\"itemHeight\": 45, \"selectionEnabled\": False}"},
  };
  // The pieces are deliberately unbalanced fragments: the rewriting works on text and needs no
  // complete template. The spacing is normalised on the way, so "pos=(5,2" comes out as "pos = (7,
  // 3".
  for (auto [in, out] : pieces) EXPECT_EQ(rewriter().rewriteTemplate(in), out) << in;

  // A whole template: every ")" in place, the item height scaled, faces to "RegularHD" once.
  const std::string before =
      "\n{\"template\": [\n"
      "  MultiContentEntryText(pos = (5, 2), size = (400, 30), font = 0, flags = RT_HALIGN_LEFT, text = 0),\n"
      "  MultiContentEntryPixmapAlphaTest(pos = (0, 0), size = (50, 50), png = 1),\n"
      " ],\n \"itemHeight\": 30,\n \"fonts\": [gFont(\"Regular\", 20), gFont(\"RegularHD\", 18)]\n}\n";
  // Only positions, sizes and the item height are scaled. The font heights 20 and 18 stay, and so
  // do the small numbers after font, text and png, which are not measures on the screen.
  const std::string after =
      "\n{\"template\": [\n"
      "  MultiContentEntryText(pos = (7, 3), size = (600, 45), font = 0, flags = RT_HALIGN_LEFT, text = 0),\n"
      "  MultiContentEntryPixmapAlphaTest(pos = (0, 0), size = (75, 75), png = 1),\n"
      " ],\n \"itemHeight\": 45,\n \"fonts\": [gFont(\"RegularHD\", 20), gFont(\"RegularHD\", 18)]\n}\n";
  EXPECT_EQ(rewriter().rewriteTemplate(before), after);
  // Named templates carry their item height at their head.
  EXPECT_EQ(rewriter().rewriteTemplate("{\"templates\": {\"default\": (25, [\n MultiContentEntryText(pos = (2, 0), "
                                       "size = (10, 25), text = 1)], True, \"showNever\")}}"),
            "{\"templates\": {\"default\": (37, [\n MultiContentEntryText(pos = (3, 0), "
            "size = (15, 37), text = 1)], True, \"showNever\")}}");
  // A position that is no pair of numbers cannot be rewritten.
  EXPECT_THROW(rewriter().rewriteTemplate("MultiContentEntryText(pos = (fhd(5), 0), text = 1)"), ss::RewriteError);
  // A single number without a comma is refused too. This is stricter than for a position
  // attribute, where a value such as "fill" is simply left alone.
  EXPECT_THROW(rewriter().rewriteTemplate("MultiContentEntryText(pos = (5), text = 1)"), ss::RewriteError);
}

// One screen holds every depth and the kinds of widget that get defaults, so the test shows how
// the attribute rules, the template rewriting and the walk work together on the same tree.
TEST(SkinShiftRewrite, TheWalkReachesGrandchildrenOnly) {
  pugi::xml_document doc;
  // parse_ws_pcdata is needed for the StringList converter: by default pugixml drops text made
  // only of white space, and the check for three blanks further down would find an empty value.
  ASSERT_TRUE(doc.load_string(R"(<screen name="Probe" position="100,50" size="640,360" title="T" flags="wfNoBorder">
  <widget name="config" position="10,10" size="600,300" itemHeight="30"/>
  <widget name="menu" position="10,10" size="600,300" font="Regular;20"/>
  <widget source="list" render="Listbox" position="0,0" size="300,200">
    <convert type="TemplatedMultiContent">{"template": [MultiContentEntryText(pos = (5, 2), size = (100, 20), text = 0)], "fonts": [gFont("Regular", 20)], "itemHeight": 24}</convert>
    <convert type="StringList">   </convert>
    <convert type="ClockToText">Format:%H:%M 100,50</convert>
  </widget>
  <eLabel position="10,10" size="20,20"><deep position="10,10"><deeper position="10,10"/></deep></eLabel>
</screen>)",
                              pugi::parse_default | pugi::parse_ws_pcdata));
  pugi::xml_node screen = doc.first_child();
  rewriter().rewrite(screen);
  EXPECT_EQ(attributes(screen), R"(name="Probe" position="150,75" size="960,540" title="T" flags="wfNoBorder")");
  // config: a default font, its own item height scaled in its turn; menu: a default item
  // height (not scaled), its own font moved to HD.
  pugi::xml_node config = screen.child("widget");
  // A default is added only where the widget lacks the attribute. config brings its own item
  // height, so it gets just the font, while 30 * 1.5 gives 45.
  EXPECT_EQ(attributes(config), R"(name="config" position="15,15" size="900,450" itemHeight="45" font="RegularHD;19")");
  pugi::xml_node menu = config.next_sibling("widget");
  // The appended 40 must not be visited again by the walk, or it would come out as 60.
  EXPECT_EQ(attributes(menu), R"(name="menu" position="15,15" size="900,450" font="RegularHD;20" itemHeight="40")");
  pugi::xml_node list = menu.next_sibling("widget");
  // A source named "list" gets the item height but no font, unlike a widget whose name is "list".
  EXPECT_EQ(attributes(list), R"(source="list" render="Listbox" position="0,0" size="450,300" itemHeight="40")");
  EXPECT_STREQ(list.child("convert").text().get(),
               R"({"template": [MultiContentEntryText(pos = (7, 3), size = (150, 30), text = 0)], "fonts": [gFont("RegularHD", 20)], "itemHeight": 36})");
  // Only templates change: blank text and other texts stay.
  EXPECT_STREQ(list.find_child_by_attribute("convert", "type", "StringList").first_child().value(), "   ");
  // The "100,50" in this format looks like a position on purpose: text outside a template must not
  // be searched for numbers.
  EXPECT_STREQ(list.find_child_by_attribute("convert", "type", "ClockToText").text().get(), "Format:%H:%M 100,50");
  // A grandchild is scaled, a great-grandchild not.
  pugi::xml_node label = screen.child("eLabel");
  EXPECT_STREQ(label.child("deep").attribute("position").value(), "15,15");
  EXPECT_STREQ(label.child("deep").child("deeper").attribute("position").value(), "10,10");

  // A screen of only other attributes comes out as it went in.
  pugi::xml_document plain;
  plain.load_string(R"(<screen name="Plain" title="T" flags="wfNoBorder"/>)");
  rewriter().rewrite(plain.first_child());
  EXPECT_EQ(xml(plain.first_child()), R"(<screen name="Plain" title="T" flags="wfNoBorder"/>)");
}

// The rewriting either succeeds for the whole screen or throws and leaves no trace, so a caller
// can go on using the element it passed in.
TEST(SkinShiftRewrite, AFailureLeavesTheWholeScreenAsItWas) {
  for (const char* broken : {
           R"(<widget name="list" itemHeight="auto"/>)",
           R"(<widget source="list" render="Listbox"><convert type="TemplatedMultiContent">{"template": [MultiContentEntryText(pos = (fhd(5), 0), text = 0)]}</convert></widget>)",
       }) {
    pugi::xml_document doc;
    // The broken widget stands between two good labels, and the screen has attributes of its own
    // to scale. A walk that wrote its changes as it went would already have altered the screen and
    // the first label when the error came.
    const std::string text = std::string(R"(<screen position="100,50" size="640,360"><eLabel position="10,10" font="Regular;20"/>)") +
                             broken + R"(<eLabel position="20,20"/></screen>)";
    ASSERT_TRUE(doc.load_string(text.c_str()));
    const std::string before = xml(doc.first_child());
    EXPECT_THROW(rewriter().rewrite(doc.first_child()), ss::RewriteError) << broken;
    EXPECT_EQ(xml(doc.first_child()), before);
  }
}

class SkinShiftDumps : public BoxTest {};

// The same document is rewritten again and again, so the sizes build on each other: 100 becomes
// 150 without a dump, then 225, then 337 (337.5 truncated).
TEST_F(SkinShiftDumps, EachCallWithDumpsAppendsTheScreenBeforeAndAfter) {
  pugi::xml_document doc;
  doc.load_string(R"(<screen title="Café" size="100,100"/>)");
  rewriter().rewrite(doc.first_child(), false);
  EXPECT_FALSE(std::filesystem::exists(box("/tmp/skintemp.xml")));
  EXPECT_FALSE(std::filesystem::exists(box("/tmp/skintemp_orig.xml")));
  rewriter().rewrite(doc.first_child(), true);
  rewriter().rewrite(doc.first_child(), true);
  // This file receives the input of each call, hence 150 and 225, and the other one the result,
  // 225 and 337. The calls are joined end to end without a common root. Characters outside ASCII
  // are written as numeric references, so the é appears as &#233;.
  EXPECT_EQ(kelvo::test::readFile(box("/tmp/skintemp_orig.xml")),
            R"(<screen title="Caf&#233;" size="150,150"/><screen title="Caf&#233;" size="225,225"/>)");
  EXPECT_EQ(kelvo::test::readFile(box("/tmp/skintemp.xml")),
            R"(<screen title="Caf&#233;" size="225,225"/><screen title="Caf&#233;" size="337,337"/>)");

  // A name in a namespace, as the skin's reading names it, is dumped with a prefix declared.
  std::filesystem::remove(box("/tmp/skintemp_orig.xml"));
  ASSERT_TRUE(e2::parseXml(doc, R"(<screen xmlns:x="urn:x" x:note="n" size="100,100"><x:extra/></screen>)"));
  rewriter().rewrite(doc.first_child(), true);
  // The size is still 100 because this file is written from the state before scaling. The prefix
  // is a generated ns0, not the x of the source text, and its declaration is put on the root.
  EXPECT_EQ(kelvo::test::readFile(box("/tmp/skintemp_orig.xml")),
            R"(<screen xmlns:ns0="urn:x" ns0:note="n" size="100,100"><ns0:extra/></screen>)");
}

}  // namespace
