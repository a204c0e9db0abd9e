// The series definitions file: read as ElementTree reads it, written back as it writes it (the
// layout of what was read kept, what was added appended bare), refused with a reason when it
// cannot be read, and never let grow past what can be read again.
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seriesbook.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/python/python.hpp"

namespace {

namespace py = pybind11;
using kelvo::taskwarden::NewSeries;
using kelvo::taskwarden::SeriesBook;
using kelvo::taskwarden::SeriesEntry;
using kelvo::taskwarden::SeriesFields;
using kelvo::taskwarden::SeriesFileError;
using kelvo::test::BoxTest;

// A file as a user would write it by hand: indented, a comment, a series with two entries.
constexpr const char* kHandWritten = R"(<?xml version="1.0" encoding="utf-8"?>
<vyxtimers>
  <!-- my series -->
  <vyxtimer>
    <name>Doctor Who</name>
    <StartDate>1767225600</StartDate>
    <Serviceref>1:0:19:283D:3FB:1:C00000:0:0:0:</Serviceref>
    <Season>4</Season>
    <justplay>0</justplay>
    <type>series</type>
    <path>/media/hdd/movie/</path>
    <afterevent>auto</afterevent>
    <recordtype>normal</recordtype>
    <servicetypemax>25</servicetypemax>
    <entry>
      <serviceref>1:0:19:283D:3FB:1:C00000:0:0:0:</serviceref>
      <name>Doctor Who</name>
      <begin>1767300000</begin>
      <duration>3000</duration>
      <season>4</season>
      <episode>1</episode>
    </entry>
    <entry><season>4</season><episode>2</episode></entry>
  </vyxtimer>
</vyxtimers>
)";

NewSeries newSeries(std::string name, std::string serviceRef = "1:0:1:445D:453:1:C00000:0:0:0:") {
  NewSeries s;
  s.name = std::move(name);
  s.startDate = 1767225600;
  s.serviceRef = std::move(serviceRef);
  s.season = 2;
  s.justPlay = "0";
  s.type = "series";
  s.path = "/media/hdd/movie/";
  s.afterEvent = "auto";
  s.recordType = "normal";
  return s;
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A document with entities nested eight deep: 10^8 expansions of its first one.
std::string laughs() {
  std::string text = "<!DOCTYPE v [<!ENTITY a '" + std::string(49, 'a') + "'>";
  for (char name = 'b'; name <= 'i'; ++name) {
    text += std::string("<!ENTITY ") + name + " '" + repeat(std::string("&") + static_cast<char>(name - 1) + ";", 10) + "'>";
  }
  return text + "]><v>&i;</v>";
}

TEST(SeriesBook, HandWrittenFileKeepsItsLayoutAndGetsAdditionsAppendedBare) {
  auto book = SeriesBook::parse(kHandWritten);
  ASSERT_EQ(book.series().size(), 1u);
  const auto doctor = book.find("Doctor Who");
  ASSERT_TRUE(doctor);
  const SeriesFields f = book.fields(*doctor);
  EXPECT_EQ(f.name, "Doctor Who");
  EXPECT_EQ(f.startDate, "1767225600");
  EXPECT_EQ(f.serviceRef, "1:0:19:283D:3FB:1:C00000:0:0:0:");
  EXPECT_EQ(f.season, "4");
  EXPECT_EQ(f.path, "/media/hdd/movie/");
  EXPECT_EQ(f.maxServiceType, "25");
  EXPECT_TRUE(book.hasEntry(*doctor, 4, 1));
  EXPECT_TRUE(book.hasEntry(*doctor, 4, 2));
  EXPECT_FALSE(book.hasEntry(*doctor, 4, 3));
  EXPECT_FALSE(book.hasEntry(*doctor, 1, 1));

  book.addEntry(*doctor, {"1:0:19:283D:3FB:1:C00000:0:0:0:", "Doctor Who", 1767400000, 3000, 4, 3});
  const auto added = book.add(newSeries("Line of Duty"));
  book.addEntry(added, {"1:0:1:445D:453:1:C00000:0:0:0:", "Line of Duty", 1767500000, 3600, 2, 1});
  EXPECT_TRUE(book.hasEntry(*doctor, 4, 3));
  EXPECT_EQ(book.find("Line of Duty"), added);

  // The declaration and the comment go; the rest is as read, the additions without white space.
  const std::string expected = R"(<vyxtimers>
  
  <vyxtimer>
    <name>Doctor Who</name>
    <StartDate>1767225600</StartDate>
    <Serviceref>1:0:19:283D:3FB:1:C00000:0:0:0:</Serviceref>
    <Season>4</Season>
    <justplay>0</justplay>
    <type>series</type>
    <path>/media/hdd/movie/</path>
    <afterevent>auto</afterevent>
    <recordtype>normal</recordtype>
    <servicetypemax>25</servicetypemax>
    <entry>
      <serviceref>1:0:19:283D:3FB:1:C00000:0:0:0:</serviceref>
      <name>Doctor Who</name>
      <begin>1767300000</begin>
      <duration>3000</duration>
      <season>4</season>
      <episode>1</episode>
    </entry>
    <entry><season>4</season><episode>2</episode></entry>
  )"
      "<entry><serviceref>1:0:19:283D:3FB:1:C00000:0:0:0:</serviceref><name>Doctor Who</name><begin>1767400000</begin>"
      "<duration>3000</duration><season>4</season><episode>3</episode></entry></vyxtimer>\n"
      "<vyxtimer><name>Line of Duty</name><StartDate>1767225600</StartDate>"
      "<Serviceref>1:0:1:445D:453:1:C00000:0:0:0:</Serviceref><Season>2</Season><justplay>0</justplay>"
      "<type>series</type><path>/media/hdd/movie/</path><afterevent>auto</afterevent><recordtype>normal</recordtype>"
      "<servicetypemax>25</servicetypemax><entry><serviceref>1:0:1:445D:453:1:C00000:0:0:0:</serviceref>"
      "<name>Line of Duty</name><begin>1767500000</begin><duration>3600</duration><season>2</season>"
      "<episode>1</episode></entry></vyxtimer></vyxtimers>";
  EXPECT_EQ(book.text(), expected);
  EXPECT_EQ(SeriesBook::parse(book.text()).text(), expected);
}

TEST(SeriesBook, ChildrenInAnyOrderAndUnknownOnesReadTheSame) {
  const auto book = SeriesBook::parse(
      "<vyxtimers>"
      "<vyxtimer><servicetypemax>25</servicetypemax><note>mine</note><recordtype>normal</recordtype>"
      "<afterevent>auto</afterevent><path>/media/hdd/movie/</path><type>series</type><justplay>0</justplay>"
      "<Season>2</Season><Serviceref>1:0:1:445D:453:1:C00000:0:0:0:</Serviceref><StartDate>1767225600</StartDate>"
      "<name>Line of Duty</name><name>Not this one</name>"
      "<entry><episode>1</episode><note/><season>2</season></entry></vyxtimer>"
      "<vyxtimer><name></name><entry><episode>7</episode></entry><entry><season>1</season></entry>"
      "<entry><season>01</season><episode>7</episode></entry></vyxtimer>"
      "<other><name>Other</name></other><vyxtimer><Season/></vyxtimer>"
      "</vyxtimers>");
  SeriesBook ordered;
  const auto item = ordered.add(newSeries("Line of Duty"));
  const auto series = book.series();
  ASSERT_EQ(series.size(), 3u);
  const auto a = book.fields(series[0]), b = ordered.fields(item);
  EXPECT_EQ(std::vector({a.name, a.startDate, a.serviceRef, a.season, a.justPlay, a.type, a.path, a.afterEvent,
                         a.recordType, a.maxServiceType}),
            std::vector({b.name, b.startDate, b.serviceRef, b.season, b.justPlay, b.type, b.path, b.afterEvent,
                         b.recordType, b.maxServiceType}));
  EXPECT_TRUE(book.hasEntry(series[0], 2, 1));

  // Missing children and children without text are nothing; such series and entries never match.
  const auto empty = book.fields(series[1]);
  EXPECT_EQ(empty.name, std::nullopt);
  EXPECT_EQ(empty.season, std::nullopt);
  EXPECT_EQ(book.fields(series[2]).season, std::nullopt);
  EXPECT_EQ(book.find(""), std::nullopt);
  EXPECT_EQ(book.find("Other"), std::nullopt);
  EXPECT_EQ(book.find("Line of duty"), std::nullopt);
  EXPECT_FALSE(book.hasEntry(series[1], 1, 7));  // "01" is no "1"; the others lack a child
  EXPECT_TRUE(book.hasChildren());
}

TEST(SeriesBook, AccentedTitlesAreWrittenAsReferencesAndReadBackTheSame) {
  SeriesBook book;
  const std::string title = "Crónica de Ñandú & «otros» <T2> 🎬";
  book.add(newSeries(title, ""));
  const std::string text = book.text();
  EXPECT_EQ(text,
            "<vyxtimers>\n<vyxtimer><name>Cr&#243;nica de &#209;and&#250; &amp; &#171;otros&#187; &lt;T2&gt; "
            "&#127916;</name><StartDate>1767225600</StartDate><Serviceref /><Season>2</Season><justplay>0</justplay>"
            "<type>series</type><path>/media/hdd/movie/</path><afterevent>auto</afterevent>"
            "<recordtype>normal</recordtype><servicetypemax>25</servicetypemax></vyxtimer></vyxtimers>");
  const auto again = SeriesBook::parse(text);
  const auto item = again.find(title);
  ASSERT_TRUE(item);
  EXPECT_EQ(again.fields(*item).name, title);
  EXPECT_EQ(again.fields(*item).serviceRef, std::nullopt);  // the empty Serviceref reads as no text

  // What XML cannot hold is left out (control characters) or replaced (bytes that are no UTF-8),
  // and a name is found as it was stored.
  const auto odd = book.add(newSeries("Bad\x01 \xff title\r\n"));
  EXPECT_EQ(book.fields(odd).name, "Bad \xEF\xBF\xBD title\r\n");
  EXPECT_EQ(book.find("Bad\x01 \xff title\r\n"), odd);
  const auto back = SeriesBook::parse(book.text());
  EXPECT_EQ(back.fields(back.series()[1]).name, "Bad \xEF\xBF\xBD title\r\n");

  // Names beyond ASCII stay UTF-8 (as references, which ElementTree writes, they would not read).
  const std::string named = "<v><t\xC3\xADtulo \xC3\xA1=\"\xC3\xA9\"/></v>";
  EXPECT_EQ(SeriesBook::parse(named).text(), "<v><t\xC3\xADtulo \xC3\xA1=\"&#233;\" /></v>");
}

// ElementTree's own reading and writing, through the interpreter, is the reference: what it
// writes of a document is what the book writes, and what it refuses, the book refuses.
class SeriesBookAsElementTree : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    python();
    etree = py::module_::import("xml.etree.ElementTree");
  }
  void TearDown() override {
    etree = py::object();
    BoxTest::TearDown();
  }
  // ElementTree's text of the document, or nothing when it does not read it.
  std::optional<std::string> written(const std::string& document) {
    try {
      return etree.attr("tostring")(etree.attr("fromstring")(py::bytes(document))).cast<std::string>();
    } catch (const py::error_already_set&) {
      return std::nullopt;
    }
  }
  void expectSameAsElementTree(const std::string& document, const std::string& what) {
    SCOPED_TRACE(what);
    const auto expected = written(document);
    ASSERT_TRUE(expected) << "ElementTree does not read it";
    const std::string text = SeriesBook::parse(document).text();
    expectSame(text, *expected);
    expectSame(SeriesBook::parse(text).text(), text);
  }
  // Where two texts part (whole files would make an unreadable message).
  static void expectSame(const std::string& text, const std::string& expected) {
    if (text == expected) return;
    const auto at = static_cast<std::size_t>(
        std::mismatch(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), expected.size())),
                      expected.begin())
            .first -
        text.begin());
    const auto from = at < 40 ? 0 : at - 40;
    ADD_FAILURE() << "the texts part at byte " << at << ":\n" << text.substr(from, 80) << "\ninstead of\n"
                  << expected.substr(from, 80);
  }
  py::object etree;
};

TEST_F(SeriesBookAsElementTree, WritesWhatElementTreeWrites) {
  const std::vector<std::string> documents = {
      kHandWritten,
      "<a>\n<b x=\"1\" y='q\"uo&apos;te&#10;line&#9;tab&#13;cr'  z = \"&lt;&gt;&amp;\"/>\n\n</a>\n\n",
      "<a>one<!-- c -->two<?pi x?><![CDATA[<three> & ]]>four<b>x</b>ta<!-- -->il</a>",
      "<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a v CDATA 'default'>]><a> &#233;&#x1F3AC; &gt; \"'</a>",
      "\xEF\xBB\xBF<a><b></b><c> </c><d/></a>",
      "<?xml version='1.0' encoding='ISO-8859-1'?><a n='Cr\xF3nica'>\xD1" "and\xFA \xA9</a>",
      "<?xml version='1.0' encoding='latin1'?><a>\xE9</a>",
      "<?xml version='1.0' encoding='windows-1252'?><a>\x80 \x93quoted\x94 \xE9</a>",
      "<?xml version=\"1.0\" encoding=\"us-ascii\"?><a>plain</a>",
      std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18),  // UTF-16 with its mark
      "<a>line\r\nend\rx</a>",
      // Names in a namespace: prefixes declared on the root, in ElementTree's order.
      "<v xmlns='urn:v'><vyxtimer><name>x</name></vyxtimer></v>",
      "<a xmlns:x='urn:x' xml:lang='en'><x:b x:c='1' d='2'/><e xmlns='urn:e&amp;&#9;'><f/></e>"
      "<h:p xmlns:h='http://www.w3.org/1999/xhtml'/></a>",
  };
  for (const auto& d : documents) expectSameAsElementTree(d, d);
}

TEST_F(SeriesBookAsElementTree, WritesWhatElementTreeWritesOfRealFiles) {
  KELVO_REAL_DATA_OR_SKIP(real, "");
  int files = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(real)) {
    if (f.path().extension() != ".xml" || f.file_size() > SeriesBook::kMaxFileBytes) continue;
    expectSameAsElementTree(kelvo::test::readFile(f.path()), f.path().string());
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST_F(SeriesBookAsElementTree, RefusesWhatElementTreeRefuses) {
  const std::vector<std::string> documents = {
      "",
      "<a>",
      "<a></b>",
      "<a/><b/>",
      "<a/>junk",
      "text<a/>",
      "<a>&nbsp;</a>",
      "<a>&#0;</a>",
      "<a>&#xD800;</a>",
      std::string("<a>\x01</a>"),
      "<a>\xC3</a>",                        // no UTF-8, and nothing declared
      "<a>\xEF\xBF\xBE</a>",                // U+FFFE
      "<a x='1' x='2'/>",
      "<a x='<'/>",
      "<1a/>",
      "<?xml version='1.0' encoding='us-ascii'?><a>\xE9</a>",
      "<?xml version='1.0' encoding='windows-1252'?><a>\x81</a>",  // no character in windows-1252
      "<?xml version='1.0' encoding='utf8'?><a>\xC3\xA9</a>",      // Python's table for it: ASCII only
      "<!DOCTYPE a SYSTEM 'a.dtd'><a>&ext;</a>",
  };
  for (const auto& d : documents) {
    SCOPED_TRACE(d);
    ASSERT_FALSE(written(d)) << "ElementTree reads it";
    EXPECT_THROW(SeriesBook::parse(d), SeriesFileError);
  }
}

class SeriesFile : public BoxTest {
 protected:
  std::filesystem::path file() const { return box(kelvo::taskwarden::kSeriesFile); }
  // The reason the file is refused ("" when it is read).
  static std::string refusal() {
    try {
      SeriesBook::load(kelvo::taskwarden::kSeriesFile);
    } catch (const SeriesFileError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(SeriesFile, MissingFileIsAnEmptyBookAndSaveWritesTheText) {
  auto book = SeriesBook::load(kelvo::taskwarden::kSeriesFile);
  EXPECT_FALSE(book.hasChildren());
  EXPECT_TRUE(book.series().empty());
  EXPECT_EQ(book.text(), "<vyxtimers>\n</vyxtimers>");

  book.save(kelvo::taskwarden::kSeriesFile);
  EXPECT_EQ(kelvo::test::readFile(file()), "<vyxtimers>\n</vyxtimers>");
  book.add(newSeries("Line of Duty"));
  book.save(kelvo::taskwarden::kSeriesFile);
  const auto again = SeriesBook::load(kelvo::taskwarden::kSeriesFile);
  EXPECT_TRUE(again.hasChildren());
  EXPECT_EQ(again.text(), book.text());
  EXPECT_EQ(kelvo::test::readFile(file()), book.text());
}

// A book unchanged since it was read writes nothing (the file stays as its owner wrote it, even
// where the writer would lay it out otherwise), and stands for the file only while the file is
// the one read or saved and the book is unchanged.
TEST_F(SeriesFile, AnUnchangedBookWritesNothingAndStandsForItsFileWhileTheFileIsTheSame) {
  const std::string laidOut = "<vyxtimers><vyxtimer><name>Uno</name><Serviceref></Serviceref></vyxtimer></vyxtimers>";
  writeBoxFile(kelvo::taskwarden::kSeriesFile, laidOut);
  auto book = SeriesBook::load(kelvo::taskwarden::kSeriesFile);
  EXPECT_TRUE(book.isTheFileAt(kelvo::taskwarden::kSeriesFile));
  book.save(kelvo::taskwarden::kSeriesFile);
  EXPECT_EQ(kelvo::test::readFile(file()), laidOut);

  // Another writer's file: no longer what the book stands for.
  writeBoxFile(kelvo::taskwarden::kSeriesFile, laidOut + "\n");
  EXPECT_FALSE(book.isTheFileAt(kelvo::taskwarden::kSeriesFile));
  book = SeriesBook::load(kelvo::taskwarden::kSeriesFile);
  EXPECT_TRUE(book.isTheFileAt(kelvo::taskwarden::kSeriesFile));

  // A series added: the book is no longer the file until it is saved.
  book.add(newSeries("Dos"));
  EXPECT_FALSE(book.isTheFileAt(kelvo::taskwarden::kSeriesFile));
  book.save(kelvo::taskwarden::kSeriesFile);
  EXPECT_TRUE(book.isTheFileAt(kelvo::taskwarden::kSeriesFile));
  EXPECT_EQ(kelvo::test::readFile(file()), book.text());

  // A missing file stands for an empty book while it stays missing.
  std::filesystem::remove(file());
  auto empty = SeriesBook::load(kelvo::taskwarden::kSeriesFile);
  EXPECT_TRUE(empty.isTheFileAt(kelvo::taskwarden::kSeriesFile));
  writeBoxFile(kelvo::taskwarden::kSeriesFile, laidOut);
  EXPECT_FALSE(empty.isTheFileAt(kelvo::taskwarden::kSeriesFile));
}

TEST_F(SeriesFile, WhatCannotBeReadIsRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::string content;
    const char* reason;
  };
  const std::string series = "<vyxtimer><name>x</name>" + repeat("<entry/>", SeriesBook::kMaxEntriesPerSeries) + "</vyxtimer>";
  const Case cases[] = {
      {"malformed", "<vyxtimers>\n<vyxtimer></vyxtimers>", "mismatched tag: line 2, column 12"},
      {"not UTF-8", "<vyxtimers>Cr\xF3nica</vyxtimers>", "not well-formed (invalid token): line 1, column 13"},
      {"too big", "<vyxtimers>" + std::string(SeriesBook::kMaxFileBytes, ' ') + "</vyxtimers>", "larger than 8388608 bytes"},
      {"too deep", repeat("<a>", 33) + repeat("</a>", 33), "elements nested deeper than 32"},
      {"deep enough", repeat("<a>", 32) + repeat("</a>", 32), ""},
      {"too many series", "<v>" + repeat("<vyxtimer/>", SeriesBook::kMaxSeries + 1) + "</v>", "more than 5000 series"},
      {"enough series", "<v>" + repeat("<vyxtimer/>", SeriesBook::kMaxSeries) + "</v>", ""},
      {"too many entries", "<v>" + series.substr(0, series.size() - 11) + "<entry/></vyxtimer></v>",
       "a series with more than 20000 entries"},
      {"enough entries", "<v>" + series + series + "<x>" + repeat("<entry/>", 30000) + "</x></v>", ""},
      {"too many elements", "<v>" + repeat("<e/>", SeriesBook::kMaxElements) + "</v>", "more than 500000 elements"},
      // Entities as ElementTree reads them: an internal one expanded, within the reader's bound, a
      // reference to an external one refused.
      {"an entity", "<!DOCTYPE v [<!ENTITY e 'x'>]><v>&e;</v>", ""},
      {"an external entity", "<!DOCTYPE v [<!ENTITY e SYSTEM 'f.xml'>]><v>&e;</v>", "undefined entity &e;: line 1, column 44"},
      {"entities past the bound", laughs(), "limit on input amplification factor (from DTD and entities) breached"},
      {"a name read as Latin-1 only", "<?xml version='1.0' encoding='ISO-8859-1'?><v\xB5/>",
       "the name 'v\xC2\xB5' would not read back once written"},
      {"unknown encoding", "<?xml version='1.0' encoding='koi8-x'?><v/>", "unknown encoding: koi8-x"},
      {"a single-byte encoding of Python's", "<?xml version='1.0' encoding='koi8-r'?><v/>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBoxFile(kelvo::taskwarden::kSeriesFile, c.content);
    const std::string why = refusal();
    if (*c.reason == '\0') {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(file().string()), std::string::npos) << why;
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
  }

  // Neither a link someone else may have placed (into /tmp) nor a FIFO is read (and the FIFO is not
  // waited on).
  const auto elsewhere = writeBoxFile("/tmp/elsewhere.xml", "<vyxtimers/>");
  std::filesystem::permissions(box("/tmp"), static_cast<std::filesystem::perms>(01777));
  std::filesystem::remove(file());
  std::filesystem::create_symlink(elsewhere, file());
  EXPECT_NE(refusal().find("symbolic link"), std::string::npos);
  std::filesystem::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0644), 0);
  EXPECT_NE(refusal().find("FIFO"), std::string::npos);
}

TEST_F(SeriesFile, TheBookNeverGrowsPastWhatCanBeReadAgain) {
  auto full = SeriesBook::parse("<v><vyxtimer><name>x</name>" + repeat("<entry/>", SeriesBook::kMaxEntriesPerSeries) +
                                "</vyxtimer>" + repeat("<vyxtimer/>", SeriesBook::kMaxSeries - 1) + "</v>");
  const auto x = *full.find("x");
  EXPECT_THROW(full.addEntry(x, {"1:0:1:1:1:1:0:0:0:0:", "x", 1, 1, 1, 1}), SeriesFileError);
  EXPECT_THROW(full.add(newSeries("y")), SeriesFileError);
  SeriesBook other;
  EXPECT_THROW(full.addEntry(other.add(newSeries("z")), {}), std::invalid_argument);

  // A text over the bound is not written: the file stays as it was.
  writeBoxFile(kelvo::taskwarden::kSeriesFile, "<vyxtimers/>");
  SeriesBook big;
  big.add(newSeries(std::string(SeriesBook::kMaxFileBytes, 'n')));
  EXPECT_THROW(big.save(kelvo::taskwarden::kSeriesFile), SeriesFileError);
  EXPECT_EQ(kelvo::test::readFile(file()), "<vyxtimers/>");
}

}  // namespace
