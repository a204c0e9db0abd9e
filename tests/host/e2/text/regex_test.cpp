// Python `re` semantics on PCRE2, against CPython 3.11.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "e2/text/errors.hpp"
#include "e2/text/regex.hpp"
#include "e2/text/unicode.hpp"

namespace text = e2::text;
namespace re = e2::text::re;
using Strings = std::vector<std::string>;

namespace {

TEST(TextRegex, FindallMatchesPythonIncludingTranslatedSyntax) {
  struct Case {
    std::string_view pattern, subject;
    text::RegexFlag flags;
    Strings expected;
  } cases[] = {
      {"<a>(.*?)</a>", "<a>x\ny</a><a>z</a>", re::DOTALL, {"x\ny", "z"}},
      {"<a>(.*?)</a>", "<a>x\ny</a><a>z</a>", re::NOFLAG, {"z"}},
      {"\\d+", "a1b22c333", re::NOFLAG, {"1", "22", "333"}},
      {"(a)|b", "ab", re::NOFLAG, {"a", ""}},  // unmatched group gives ""
      {"\\w+", "héllo wörld ١٢", re::NOFLAG, {"héllo", "wörld", "١٢"}},
      {"\\s+", "a \xe3\x80\x80\xc2\xa0" "b", re::NOFLAG, {" \xe3\x80\x80\xc2\xa0"}},
      {"(?a)\\w+", "héllo", re::NOFLAG, {"h", "llo"}},
      {"\\d", "١2", re::ASCII, {"2"}},
      {"(?i)straße", "STRASSE Straße", re::NOFLAG, {"Straße"}},
      {"É", "é É", re::IGNORECASE, {"é", "É"}},
      {"^\\w", "ab\ncd", re::MULTILINE, {"a", "c"}},
      {"^\\w", "ab\ncd", re::NOFLAG, {"a"}},
      {"a.c", "a\nc abc", re::NOFLAG, {"abc"}},
      {"\\bcat\\b", "cat concat cat.", re::NOFLAG, {"cat", "cat"}},
      {"[^]a]+", "]]bb]a", re::NOFLAG, {"bb"}},
      {"a{,2}", "aaa", re::NOFLAG, {"aa", "a", ""}},
      {"\\u00e9+", "ééa", re::NOFLAG, {"éé"}},
      {"\\N{EURO SIGN}\\d", "€5 €6", re::NOFLAG, {"€5", "€6"}},
      {"x # comment\n y", "xy x y", re::VERBOSE, {"xy"}},
      {"a$", "a\na\n", re::NOFLAG, {"a"}},
      {"a\\Z", "a\na\n", re::NOFLAG, {}},
      {"a$", "a\na\n", re::MULTILINE, {"a", "a"}},
      {"^a*", "a\n", re::MULTILINE, {"a", ""}},  // (?m)^ also matches after a final newline
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + text::repr(c.subject));
    EXPECT_EQ(re::findall(c.pattern, c.subject, c.flags), c.expected);
  }
}

TEST(TextRegex, EmptyMatchesFollowPython37) {
  EXPECT_EQ(re::findall("", "ab"), (Strings{"", "", ""}));
  EXPECT_EQ(re::findall("x*", "abxd"), (Strings{"", "", "x", "", ""}));
  EXPECT_EQ(re::sub("x*", "-", "abxd"), "-a-b--d-");
  EXPECT_EQ(re::sub("", "-", "ab"), "-a-b-");
  EXPECT_EQ(re::sub("", "-", "ñ"), "-ñ-");  // advances by code point, not byte
  EXPECT_EQ(re::sub("(?m)^", ">", "a\nb\n"), ">a\n>b\n>");
  EXPECT_EQ(re::split("x*", "axbc"), (Strings{"", "a", "", "b", "c", ""}));
  EXPECT_EQ(re::split("", "ab"), (Strings{"", "a", "b", ""}));
  std::vector<std::pair<long, long>> spans;
  for (const auto& m : re::finditer("x*", "axx")) spans.push_back(m.span());
  EXPECT_EQ(spans, (std::vector<std::pair<long, long>>{{0, 0}, {1, 3}, {3, 3}}));
}

TEST(TextRegex, FindallTuplesForSeveralGroups) {
  using Rows = std::vector<Strings>;
  EXPECT_EQ(re::findallTuples("(a)(b)?", "ab a"), (Rows{{"a", "b"}, {"a", ""}}));
  EXPECT_EQ(re::findallTuples("(\\w)=(\\d*)", "x=1 y= z=23"), (Rows{{"x", "1"}, {"y", ""}, {"z", "23"}}));
  EXPECT_EQ(re::findallTuples("(x)|(y)", "xy"), (Rows{{"x", ""}, {"", "y"}}));
  EXPECT_EQ(re::findallTuples("\\d", "1a2"), (Rows{{"1"}, {"2"}}));
  EXPECT_THROW(re::findall("(a)(b)", "ab"), std::logic_error);
}

TEST(TextRegex, MatchObjectGroupsAndSpans) {
  const text::Regex date("(?P<y>\\d{4})-(?P<m>\\d\\d)(-(?P<d>\\d\\d))?");
  std::optional<text::Match> m;
  {
    const std::string subject = "on 2024-03 ok";
    m = date.search(subject);
  }  // the match keeps its own copy of the text
  ASSERT_TRUE(m);
  EXPECT_EQ(m->span(), (std::pair<long, long>{3, 10}));
  EXPECT_EQ(m->group(), "2024-03");
  EXPECT_EQ(m->group("m"), "03");
  EXPECT_EQ(m->group(4), std::nullopt);
  EXPECT_EQ(m->str(4), "");
  EXPECT_EQ(m->start(3), -1);
  EXPECT_EQ(m->groups(), (std::vector<std::optional<std::string_view>>{"2024", "03", std::nullopt, std::nullopt}));
  EXPECT_EQ(m->groupdict(),
            (std::map<std::string, std::optional<std::string_view>>{{"d", std::nullopt}, {"m", "03"}, {"y", "2024"}}));
  EXPECT_EQ(m->expand("\\g<m>/\\g<y>"), "03/2024");
  EXPECT_THROW(m->group(5), text::IndexError);
  EXPECT_THROW(m->group("nope"), std::out_of_range);
  EXPECT_EQ(date.groups(), 4);
  EXPECT_EQ(date.groupIndex("d"), 4);
  EXPECT_EQ(date.groupIndex("x"), -1);
  // Spans are byte offsets into the UTF-8 subject.
  const auto u = re::search("b", "ñb");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->start(), 2);
  EXPECT_EQ(text::codePointIndex("ñb", static_cast<std::size_t>(u->start())), 1u);
}

TEST(TextRegex, SearchMatchFullmatchAndPos) {
  const text::Regex b("b");
  EXPECT_EQ(b.search("abcb", 2)->span(), (std::pair<long, long>{3, 4}));
  EXPECT_FALSE(b.match("ab"));
  EXPECT_EQ(b.match("ab", 1)->span(), (std::pair<long, long>{1, 2}));
  EXPECT_EQ(re::match("a|ab", "ab")->span(), (std::pair<long, long>{0, 1}));
  EXPECT_EQ(re::fullmatch("a|ab", "ab")->span(), (std::pair<long, long>{0, 2}));
  EXPECT_FALSE(re::fullmatch("a", "ab"));
  EXPECT_FALSE(text::Regex("^b").search("ab", 1));  // ^ is the real start, not pos
  EXPECT_FALSE(b.search("ab", 99));
  EXPECT_TRUE(text::Regex("$").search("ab", 99));
}

// A start inside a character starts where Python's index of that offset lies (codePointIndex:
// after the character), in a subject checked once as in a plain one; nothing is matched outside
// the subject (which would be told on standard error).
TEST(TextRegex, AStartInsideACharacterStartsAfterIt) {
  const std::string s = "\n\xc5\xbfK\xf0\x9f\x98\x80";  // "\nſK😀"
  const std::string broken = s + "\xff";
  const struct {
    const char* pattern;
    const std::string& subject;
    std::size_t pos;
    std::optional<std::pair<long, long>> span;
  } cases[] = {
      {"(?i)[^s]", s, 5, std::nullopt}, {"(?i)[^s]", s, 7, std::nullopt}, {"(?i)[^s]", s, 4, {{4, 8}}},
      {"(?i)[^s]", s, 2, {{3, 4}}},     {"(?<=\\u017f)K", s, 2, {{3, 4}}}, {"", s, 5, {{8, 8}}},
      {"$", s, 6, {{8, 8}}},            {"(?i)[^s]", broken, 6, std::nullopt}, {"", broken, 2, {{3, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " from " + std::to_string(c.pos) + " of " + text::repr(c.subject));
    const text::Regex re(c.pattern);
    testing::internal::CaptureStderr();
    const auto plain = re.search(c.subject, c.pos);
    const auto checked = re.search(text::Regex::Subject(c.subject), c.pos);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(plain.has_value(), c.span.has_value());
    ASSERT_EQ(checked.has_value(), c.span.has_value());
    if (c.span) {
      EXPECT_EQ(plain->span(), *c.span);
      EXPECT_EQ(checked->span(), *c.span);
    }
  }
  // Anchored there, as Python's match(s, pos) is.
  EXPECT_EQ(text::Regex("K").match(s, 2)->span(), (std::pair<long, long>{3, 4}));
}

// A subject searched from one offset after another holds its own text: one made from a text
// that changes after, or from a temporary, is searched as it was made, and the check of its bytes
// made then still holds for what is searched.
TEST(TextRegex, ASubjectHoldsTheTextItWasMadeOf) {
  const text::Regex re("(?i)[^s]+");
  std::string changing = "abcd";
  const text::Regex::Subject made(changing);
  changing[1] = '\x81';
  changing[3] = '\xff';
  const text::Regex::Subject fromTemporary(std::string("ab") + "cd");
  for (const auto* subject : {&made, &fromTemporary}) {
    const auto m = re.search(*subject, 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->span(), (std::pair<long, long>{0, 4}));
    EXPECT_EQ(m->str(), "abcd");
  }
}

// A subject's copy goes into the buffer a subject gone before left, not into a block taken and
// given back at each subject: a loop of subjects (the series search makes one of each description)
// leaves the heap as it is. (A block given back at the heap's top let the C allocator shrink the
// heap, and the next large allocation grew it again, a page fault for every page.)
TEST(TextRegex, ASubjectCopiesItsTextIntoABufferASubjectLeft) {
  const std::string text(20000, 'a');
  const char* first = nullptr;
  {
    const text::Regex::Subject s(text);
    first = s.text().data();
  }
  const std::string other(20000, 'b');  // a block of that size taken meanwhile
  const text::Regex::Subject again(text);
  EXPECT_EQ(static_cast<const void*>(again.text().data()), static_cast<const void*>(first));
  EXPECT_EQ(again.text(), text);
  EXPECT_TRUE(again.utf8());
  // Two at once each hold their own copy.
  const text::Regex::Subject second(std::string(30000, '\xff'));
  EXPECT_NE(static_cast<const void*>(second.text().data()), static_cast<const void*>(first));
  EXPECT_EQ(second.text(), std::string(30000, '\xff'));
  EXPECT_FALSE(second.utf8());
  EXPECT_EQ(again.text(), text);
}

// A full match spans from its start to the subject's end, bytes that are no UTF-8 included, or
// there is none: such bytes match no character, so a subject holding them after the start has no
// full match, whatever the pattern matches before them. \Z, too, holds at the subject's end only.
TEST(TextRegex, AFullMatchSpansToTheEndOrThereIsNone) {
  const struct {
    std::string_view pattern;
    text::RegexFlag flags;
    std::string_view subject;
    std::size_t pos;
    std::optional<std::pair<long, long>> span;
  } cases[] = {
      {"(?i)^i.*?z$|[^s]{1,}", re::DOTALL, "Abc\x81\x80" "d", 0, std::nullopt},
      {"(?i)^i.*?z$|[^s]{1,}", re::DOTALL, "Abcd", 0, {{0, 4}}},
      {"[a-z]+", re::NOFLAG, "ab\xff", 0, std::nullopt},
      {".*", re::DOTALL, "ab\xff" "cd", 0, std::nullopt},
      {".*", re::DOTALL, "\xff" "cd", 0, std::nullopt},
      {"\\w*", re::NOFLAG, "\xc3", 0, std::nullopt},
      {"cd", re::NOFLAG, "ab\xff" "cd", 3, {{3, 5}}},
      {"", re::NOFLAG, "ab\xff", 3, {{3, 3}}},
      {"a|ab", re::NOFLAG, "ab", 0, {{0, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + text::repr(c.subject) + " from " + std::to_string(c.pos));
    const auto m = text::Regex(c.pattern, c.flags).fullmatch(c.subject, c.pos);
    EXPECT_EQ(m.has_value(), c.span.has_value());
    if (m && c.span) {
      EXPECT_EQ(m->span(), *c.span);
    }
  }
  // The end a search anchors at is the subject's end too.
  EXPECT_FALSE(re::search("c\\Z", "abc\xff"));
  EXPECT_EQ(re::search("a\\Z", "b\xff" "a")->span(), (std::pair<long, long>{2, 3}));
  EXPECT_FALSE(re::search("a\\Z", "a\n"));
  EXPECT_EQ(re::search("(?m)a\\Z", "a\na")->span(), (std::pair<long, long>{2, 3}));
}

TEST(TextRegex, SubTemplatesAndCallbacks) {
  struct Case {
    std::string_view pattern, repl, subject;
    std::size_t count;
    std::string_view expected;
  } cases[] = {
      {"(\\w+)@(\\w+)", "\\2 at \\1", "joe@host ann@web", 0, "host at joe web at ann"},
      {"(?P<k>\\w+)=(?P<v>\\w+)", "\\g<v>:\\g<k>", "a=1,b=2", 0, "1:a,2:b"},
      {"(a)", "[\\g<1>0]", "aa", 1, "[a0]a"},
      {"a", "\\n\\t\\\\", "xa", 0, "x\n\t\\"},
      {"a", "\\-\\&", "a", 0, "\\-\\&"},  // unknown non-letter escapes stay
      {"(a)|b", "[\\1]", "ab", 0, "[a][]"},
      {"b", "\\101\\0", "abc", 0, std::string_view("aA\0c", 4)},  // octal escapes
      {"a|(b)", "\\g<0>\\g<0>", "ab", 0, "aabb"},
      {"\\d+", "#", "a1b22", 1, "a#b22"},
      {"é", "E", "éAé", 0, "EAE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(re::sub(c.pattern, c.repl, c.subject, c.count), c.expected)
        << c.pattern << " -> " << c.repl << " on " << c.subject;
  }
  const auto upperTwice = [](const text::Match& m) {
    std::string g(*m.group());
    for (char& ch : g) ch = static_cast<char>(ch - 32);
    return g + g;
  };
  EXPECT_EQ(re::sub("(a)|b", upperTwice, "abc"), "AABBc");
  EXPECT_EQ(text::Regex("a").subn("b", "aaa", 2), (std::pair<std::string, std::size_t>{"bba", 2}));
}

TEST(TextRegex, SplitKeepsCapturedGroups) {
  struct Case {
    std::string_view pattern, subject;
    std::size_t maxsplit;
    Strings expected;
  } cases[] = {
      {",", "a,b,,c", 0, {"a", "b", "", "c"}},
      {",", "a,b,,c", 2, {"a", "b", ",c"}},
      {"(,)", "a,b", 0, {"a", ",", "b"}},
      {"(x)|(y)", "axbyc", 0, {"a", "x", "", "b", "", "y", "c"}},  // Python: None for the unmatched groups
      {"\\s+", " a b ", 0, {"", "a", "b", ""}},
      {"\\W+", "Words, words, words.", 1, {"Words", "words, words."}},
  };
  for (const auto& c : cases) EXPECT_EQ(re::split(c.pattern, c.subject, c.maxsplit), c.expected) << c.pattern;
}

TEST(TextRegex, ErrorsInPatternsAndTemplates) {
  for (const char* bad : {"(", "a)", "[a", "*a", "a{2,1}", "\\u12", "\\N{NO SUCH NAME}"})
    EXPECT_THROW(text::Regex{bad}, text::RegexError) << bad;
  try {
    text::Regex("(ab");
    ADD_FAILURE();
  } catch (const text::RegexError& e) {
    EXPECT_NE(std::string(e.what()).find("missing closing parenthesis"), std::string::npos) << e.what();
  }
  struct Case {
    std::string_view pattern, repl, message;
  } cases[] = {
      {"a", "\\5", "invalid group reference 5 at position 1"},
      {"(a)", "\\g<2>", "invalid group reference 2 at position 3"},
      {"(a)", "\\g<x>", "unknown group name 'x'"},
      {"a", "\\q", "bad escape \\q at position 0"},
      {"a", "\\g1", "missing < at position 2"},
      {"a", "x\\", "bad escape (end of pattern) at position 1"},
      {"(a)", "\\g<1", "missing >, unterminated name at position 3"},
  };
  for (const auto& c : cases) {
    try {
      re::sub(c.pattern, c.repl, "a");
      ADD_FAILURE() << c.repl;
    } catch (const text::RegexError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(TextRegex, IllFormedSubjectIsSafe) {
  EXPECT_EQ(re::findall(".", "a\xff" "b"), (Strings{"a", "b"}));
  EXPECT_EQ(re::sub("b", "c", "\xff" "b\xfe"), "\xff" "c\xfe");
}

// Caseless classes that leave out a letter with more than two cases (s, k) on bytes that are no
// UTF-8, where the compiled matcher once found matches past the subject's end: every operation
// stays inside the subject, and the ill-formed bytes match nothing, as everywhere else.
TEST(TextRegex, CaselessClassesOnIllFormedSubjectsStayInside) {
  using namespace std::literals;
  struct Case {
    std::string_view pattern, subject;
    Strings found;
  } cases[] = {
      {"(?i)[^s]", "\x81", {}},
      {"(?i)[^k]", "\x81", {}},
      {"(?i)[^s]+", "\xc3", {}},
      {"(?i)[^k]+", "ab\x82\xc2", {"ab"}},
      {"(?i)[^s]", "\x81" "a\xff", {"a"}},
      {"(?i)^i.*?z$|[^s]{1,}", "Ab\x01\0\0\0\0\0\0\0\x81\x80\x80\0\0Z\xfe)y"sv,
       {"Ab\x01\0\0\0\0\0\0\0"s, "\0\0Z"s, ")y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + text::repr(c.subject));
    EXPECT_EQ(re::findall(c.pattern, c.subject), c.found);
    std::string marked(c.subject);
    for (auto it = c.found.rbegin(); it != c.found.rend(); ++it) {
      const auto at = marked.rfind(*it);
      marked.replace(at, it->size(), "<" + *it + ">");
    }
    EXPECT_EQ(re::sub(c.pattern, "<\\g<0>>", c.subject), marked);
    for (const auto& m : re::finditer(c.pattern, c.subject)) {
      EXPECT_LE(m.end(), static_cast<long>(c.subject.size()));
    }
    const auto first = re::search(c.pattern, c.subject);
    EXPECT_EQ(first.has_value(), !c.found.empty());
    if (first) {
      EXPECT_EQ(first->str(), c.found.front());
    }
    EXPECT_EQ(re::split(c.pattern, c.subject).size(), c.found.size() + 1);
  }
}

TEST(TextRegex, EscapeAndCache) {
  EXPECT_EQ(re::escape("a.b*c (x) é-_#&~"), "a\\.b\\*c\\ \\(x\\)\\ é\\-_\\#\\&\\~");
  const text::Regex first = re::compile("k(\\d)");
  EXPECT_EQ(re::compile("k(\\d)").pattern(), first.pattern());
  EXPECT_EQ(re::compile("K(\\d)", re::IGNORECASE).findall("k1"), (Strings{"1"}));
  EXPECT_EQ(re::compile("K(\\d)").findall("k1"), Strings{});  // flags are part of the cache key
}

}  // namespace
