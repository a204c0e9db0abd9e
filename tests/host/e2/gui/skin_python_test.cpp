// The `skin` module and the geometry classes of `enigma` as Python plug-ins use them.
#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "boxtest.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/interpreter.hpp"

namespace {

using kelvo::test::BoxTest;

// Each test starts from empty skin tables, a 1280x720 desktop and a small skin file on disk. SetUp
// only writes that file, so a test that needs its colours, fonts or screens loads it itself, from
// Python or from C++.
class SkinPython : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    python();
    e2::skin::clearSkins();
    // Percentages and "e" in the Python calls are taken from this size where no parent is given:
    // "e-10,50%" gives 1280-10 = 1270 and half of 720 = 360.
    e2::skin::setDesktopSize({1280, 720});
    writeBoxFile("/usr/share/enigma2/plug/skin.xml", R"(<skin>
  <colors><color name="red" value="#00ff0000"/></colors>
  <fonts><alias name="Body" font="Regular" size="21" height="30"/></fonts>
  <screen name="First" title="First"><eLabel text="one"/></screen>
</skin>)");
  }
  void TearDown() override {
    // The skin tables outlive a test object, so they are emptied here as well as in SetUp, before
    // the base class takes down its own part.
    e2::skin::clearSkins();
    BoxTest::TearDown();
  }
  // Runs Python source; a Python exception fails the test with its message.
  void run(const std::string& source) {
    try {
      // The two import lines go in front of each script, so line numbers in a Python traceback are
      // two higher than in the text passed in. A script that raises is recorded as a non-fatal
      // failure, and the C++ lines after the call still run.
      e2::python::exec("import skin\nfrom enigma import eSize, ePoint, gRGB, gFont\n" + source);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
};

TEST_F(SkinPython, GeometryClasses) {
  // The tuple and the four-argument form put alpha last, while the packed number has it in the top
  // byte: (255, 0, 0, 0x80) becomes 0x80ff0000. Without alpha, (1, 2, 3) packs to 0x010203. The
  // set of two equal colours has one member only if hashing agrees with equality.
  run(R"(
s = eSize(3, 4)
assert (s.width(), s.height()) == (3, 4) and not s.isEmpty() and eSize().isEmpty()
assert s == eSize(3, 4) and s != eSize(4, 3)
p = ePoint(5, 6)
assert (p.x(), p.y()) == (5, 6) and p == ePoint(5, 6)
c = gRGB(0x80ff0000)
assert c.argb() == 0x80ff0000 and int(c) == 0x80ff0000
assert gRGB(255, 0, 0, 0x80) == c and gRGB((255, 0, 0, 0x80)) == c and gRGB((1, 2, 3)).argb() == 0x010203
assert (c.a, c.r, c.g, c.b) == (0x80, 255, 0, 0)
assert gRGB(1) != gRGB(2) and len({gRGB(1), gRGB(1)}) == 1
f = gFont("Regular", 20)
assert (f.family, f.pointSize) == ("Regular", 20) and f == gFont("Regular", 20)
)");
}

TEST_F(SkinPython, LoadsAndParses) {
  // The centred position is (100-20)/2 = 40 and (100-10)/2 = 45. "2h" with Regular at 21 gives 60,
  // because that face and size match the alias Body, whose line is 30 high. The SystemExit in the
  // try block is not a SkinError, so it passes the except clause and ends the script when
  // parseColor accepts "blue". A key that is not a string, such as 5, must answer False to "in"
  // and not raise.
  run(R"(
assert skin.loadSkin("/usr/share/enigma2/plug/skin.xml") is True
assert skin.loadSkin("/usr/share/enigma2/none.xml") is False
assert skin.parseColor("#ff0000") == gRGB(0x00ff0000)
assert skin.parseColor("red").argb() == 0x00ff0000
try:
    skin.parseColor("blue")
    raise SystemExit("no SkinError")
except skin.SkinError as e:
    assert "must be #aarrggbb or valid named color" in str(e), str(e)
assert isinstance(skin.SkinError("x"), Exception)
assert skin.parseFont("Regular; 20") == gFont("Regular", 20)
assert skin.parseFont("Body") == gFont("Regular", 21)
assert skin.parseSize("e-10,50%") == eSize(1270, 360)
assert skin.parsePosition("center,center", eSize(100, 100), eSize(20, 10)) == ePoint(40, 45)
assert skin.parsePosition("e-10,c") == ePoint(1270, 360)
assert skin.parseCoordinate("2h", 720, font=gFont("Regular", 21)) == 60
assert dict(skin.colorNames) == {"red": gRGB(0x00ff0000)}
assert skin.fonts["Body"] == ("Regular", 21, 30, 0)
assert "First" in skin.dom_screens and "Nope" not in skin.dom_screens and 5 not in skin.dom_screens
text, path = skin.dom_screens["First"]
assert text.startswith('<screen name="First"') and path.endswith("/usr/share/enigma2/plug/skin.xml"), (text, path)
assert skin.dom_screens.get("Nope") is None and list(skin.dom_screens) == ["First"]
)");
}

TEST_F(SkinPython, ScreenHooksReplaceTheElement) {
  ASSERT_TRUE(e2::skin::loadSkin(box("/usr/share/enigma2/plug/skin.xml").string()));
  // The hooks are registered as broken, rewrite, garbage, so a good hook stands between two
  // failing ones. The functions and the list are parked in builtins because the second script must
  // remove the same function objects and look at the same list.
  run(R"(
seen = []
def rewrite(name, xml):
    seen.append(name)
    if name == "First":
        return '<screen name="First" title="Rewritten"><eLabel text="two"/><eLabel text="three"/></screen>'
def broken(name, xml):
    raise ValueError("hook broke")
def garbage(name, xml):
    return "<screen"
skin.addScreenHook(broken)
skin.addScreenHook(rewrite)
skin.addScreenHook(garbage)
import builtins
builtins._skin_hooks = (rewrite, broken, garbage, seen)
)");
  std::vector<std::string> lines;
  // The sink writes into a local vector by reference, so the previous sink has to go back in
  // before the vector ends. It is restored right after the layout is read, which keeps lines
  // logged later out of the count of two.
  auto previous = e2::log::setSink([&](e2::log::Level, std::string_view l) { lines.emplace_back(l); });
  auto first = e2::skin::findScreen({"First"});
  // The hooks run inside prepareScreen. The one that raises leaves the element as it was, rewrite
  // swaps in a screen with two labels, and the unreadable "<screen" from garbage leaves that
  // rewritten screen standing, hence the new title and two widgets.
  auto layout = e2::skin::readScreen(e2::skin::prepareScreen(first, {"First"}).element, {1280, 720});
  e2::log::setSink(std::move(previous));
  EXPECT_EQ(layout.title, "Rewritten");
  EXPECT_EQ(layout.widgets.size(), 2u);
  ASSERT_EQ(lines.size(), 2u);  // the raising hook and the one giving bad text
  EXPECT_NE(lines[0].find("hook broke"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("not well-formed"), std::string::npos) << lines[1];
  run(R"(
import builtins
rewrite, broken, garbage, seen = builtins._skin_hooks
del builtins._skin_hooks
assert seen == ["First"], seen
for fn in (rewrite, broken, garbage):
    skin.removeScreenHook(fn)
try:
    skin.removeScreenHook(rewrite)
    raise SystemExit("removed twice")
except ValueError:
    pass
)");
  // The same found screen is prepared again with no hooks left. Its first title shows that the
  // earlier rewrite went into a copy and did not reach the loaded skin.
  EXPECT_EQ(e2::skin::readScreen(e2::skin::prepareScreen(first, {"First"}).element, {1280, 720}).title, "First");
}

// A screen's text handed to Python (dom_screens, a hook) reads back as the skin was read: a name
// in a namespace with a prefix declared, so that ElementTree reads it, and a hook that gives the
// text back leaves the screen as it was.
TEST_F(SkinPython, AScreensTextReadsBackAsItWasRead) {
  writeBoxFile("/usr/share/enigma2/plug/skin.xml", R"(<skin>
  <screen name="Noted" title="Noted" xmlns:x="urn:example:x" x:note="n"><eLabel text="one"/><x:extra/></screen>
</skin>)");
  ASSERT_TRUE(e2::skin::loadSkin(box("/usr/share/enigma2/plug/skin.xml").string()));
  // ET.fromstring raises on a prefix that is not declared, so this script passes only when the
  // text of the screen carries the declaration of x. The tags come back in the {uri}name form.
  run(R"(
import builtins
import xml.etree.ElementTree as ET
text, path = skin.dom_screens["Noted"]
e = ET.fromstring(text)
assert e.get("{urn:example:x}note") == "n" and [c.tag for c in e] == ["eLabel", "{urn:example:x}extra"], text
def same(name, xml):
    return xml
skin.addScreenHook(same)
builtins._same = same
)");
  kelvo::test::LogCapture log;
  const auto layout = e2::skin::readScreen(e2::skin::prepareScreen(e2::skin::findScreen({"Noted"}), {"Noted"}).element,
                                           {1280, 720});
  // A hook's text that could not be parsed would be logged and the screen kept, so the title alone
  // would not reveal it. The missing log line is what proves the round trip. The single widget is
  // the eLabel, as x:extra makes none.
  EXPECT_FALSE(log.contains("skin screen hook")) << testing::PrintToString(log.lines);
  EXPECT_EQ(layout.title, "Noted");
  EXPECT_EQ(layout.widgets.size(), 1u);
  run(R"(
import builtins
skin.removeScreenHook(builtins._same)
del builtins._same
)");
}

// A skin in each encoding it may declare is read as python3's ElementTree reads it: the same
// titles, or the same refusal (a byte the encoding leaves undefined, an encoding that is not
// single-byte or is unknown), told in the log.
TEST_F(SkinPython, EveryEncodingIsReadAsElementTreeReadsIt) {
  for (const char* encoding : kelvo::test::kXmlEncodings) {
    for (const char* title : kelvo::test::kXmlEncodedTexts) {
      SCOPED_TRACE(std::string(encoding) + " " + title);
      // The title's bytes go into the file as they are, whatever encoding the declaration names,
      // so the same bytes can be one title, another title or an error depending on the
      // declaration.
      const auto path = writeBoxFile("/usr/share/enigma2/plug/coded.xml", std::string("<?xml version=\"1.0\" encoding=\"") +
                                                                            encoding + "\"?>\n<skin>\n<screen name=\"Coded\" title=\"" +
                                                                            title + "\"/>\n</skin>\n");
      // Without this, the screen "Coded" of the round before would still be in the tables and
      // could answer for a file that was read wrongly.
      e2::skin::clearSkins();
      kelvo::test::LogCapture log;
      std::string read = "not loaded";
      if (e2::skin::loadSkin(path.string())) {
        read = e2::skin::findScreen({"Coded"}).element.attribute("title").value();
      } else if (!log.lines.empty()) {
        // On a refusal, the part compared is what follows the first ": " after the file name in
        // the last log line, which leaves the parser's own message without the path.
        const std::string& line = log.lines.back();
        read = line.substr(line.find(": ", line.find("coded.xml")) + 2);
      }
      // The expected value comes from the same file on disk, so titles and refusals are compared
      // alike as plain strings, and no table of expected results has to be kept here.
      EXPECT_EQ(read, kelvo::test::elementTreeReads(path, "title"));
    }
  }
}

}  // namespace
