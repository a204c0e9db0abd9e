// Word suggestions: the vocabulary of the moment, prefix matching with full case mapping and
// the order of the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/keyquill/entrylists.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/suggestions.hpp"
#include "e2/text/unicode.hpp"

namespace {

namespace kq = kelvo::keyquill;
using Texts = std::vector<std::string>;

// Takes the calendar's own numbers and converts them to tm's, where years count from 1900 and
// months from 0. The weekday is not worked out from the date: the caller passes it, with 0 for
// Sunday, and it must fit the date because the day's name is taken from it.
std::tm at(int year, int month, int day, int hour, int minute, int weekday) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_wday = weekday;
  return t;
}

// Stands in for a translator that knows no text, so the English names come through unchanged.
std::string same(std::string_view s) { return std::string(s); }

// Monday 3 March 2025, 09:05, English names, the default folder unset.
kq::Surroundings monday() {
  kq::Surroundings s;
  s.now = at(2025, 3, 3, 9, 5, 1);
  s.tr = same;
  return s;
}

TEST(Suggestions, DateTextsOfTheMoment) {
  // The result is not sorted: a backup name and a readable date alternate, first with digits and
  // then with names, each without and with the time. The backup names use dashes and a dot where
  // the readable ones have slashes and a colon.
  EXPECT_EQ(kq::dateTexts(monday().now, same),
            (Texts{"Backup_03-03-2025", "03/03/2025", "Backup_03-03-2025_09.05", "03/03/2025 09:05",
                   "Backup_Monday-03-March-2025", "Monday, 03/March/2025", "Backup_Monday-03-March-2025_09.05",
                   "Monday, 03/March/2025 09:05"}));
  // std::less<> lets find take a string_view directly; with the default comparison the lookup
  // below would not compile.
  const std::map<std::string, std::string, std::less<>> es = {
      {"Monday", "Lunes"}, {"March", "Marzo"}, {"Backup", "Copia de seguridad"}};
  auto tr = [&es](std::string_view s) {
    auto it = es.find(s);
    return it == es.end() ? std::string(s) : it->second;
  };
  // Of the four backup names, only the one with the date in digits and the time has the spaces of
  // the translated word turned into underscores. Treating all four alike would break this
  // expectation.
  EXPECT_EQ(kq::dateTexts(monday().now, tr),
            (Texts{"Copia de seguridad_03-03-2025", "03/03/2025", "Copia_de_seguridad_03-03-2025_09.05",
                   "03/03/2025 09:05", "Copia de seguridad_Lunes-03-Marzo-2025", "Lunes, 03/Marzo/2025",
                   "Copia de seguridad_Lunes-03-Marzo-2025_09.05", "Lunes, 03/Marzo/2025 09:05"}));
}

TEST(Suggestions, WithoutPrefixTheWholeVocabularyOnceInOrder) {
  kq::Surroundings s = monday();
  s.defaultPath = "/media/hdd/movie/";
  const Texts all = kq::findSuggestions(std::nullopt, {}, s);
  EXPECT_EQ(all.size(), 54u);
  // The order check below accepts equal neighbours, so duplicates need this separate count.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
    return e2::text::lower(a) < e2::text::lower(b);
  }));
  EXPECT_EQ(kq::findSuggestions("", {}, s), all);
  EXPECT_EQ(all.front(), "/etc/");
  EXPECT_EQ(all.back(), "www.");
}

TEST(Suggestions, PrefixesPickTheirWords) {
  kq::Surroundings s = monday();
  s.defaultPath = "/media/hdd/movie/";
  // The cases keep pointers to s and saturday, so both have to outlive the table.
  kq::Surroundings saturday = s;
  saturday.now = at(2025, 3, 8, 21, 30, 6);
  struct Case {
    std::optional<std::string> prefix;
    Texts recent;
    const kq::Surroundings* around;
    Texts want;
  };
  // A recent text removes the equal vocabulary word, but repeats within the history stay, as with
  // term. As many letters as the prefix has are compared, after case mapping: for mass, Maßband
  // gives Maßb, which becomes MASSB and fails, while Maß is shorter, is taken whole and becomes
  // MASS.
  const std::vector<Case> cases = {
      {"/media/", {}, &s,
       {"/media/", "/media/hdd/", "/media/hdd/movie/", "/media/mmc/", "/media/net/", "/media/usb/"}},
      {"Saturday", {}, &saturday, {"Saturday", "Saturday, 08/March/2025", "Saturday, 08/March/2025 21:30"}},
      {"http://www.", {"http://www.b.org", "http://a.org"}, &s,
       {"http://www.", "http://www.b.org", std::string(kq::kMakerAddress)}},
      {"SPO", {"Sport"}, &s, {"Sport"}},               // a recent text equal to a word: once
      {"spo", {"SPORT"}, &s, {"SPORT", "Sport"}},       // differing in case: both, the recent one first
      {"ter", {"term", "term"}, &s, {"term", "term", "Terror"}},
      {"zz", {}, &s, {}},
      // full Unicode case mapping: "ß" is "SS", "ñ" is "Ñ", a shorter text compares whole
      {"mass", {"Maß", "Maßband", "MASSIVE"}, &s, {"MASSIVE", "Maß"}},  // "massive" < "maß"
      {"STRASSE", {"straße", "Straßenbahn"}, &s, {"straße"}},
      {"ñA", {"Ñandú", "nandu"}, &s, {"Ñandú"}},
      {"ΣΟ", {"σοφία"}, &s, {"σοφία"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kq::findSuggestions(c.prefix, c.recent, *c.around), c.want) << c.prefix.value_or("none");
  }
}

TEST(Suggestions, DefaultFolderUnlessAlreadyOffered) {
  // The prefix "/" narrows the result to paths, so a folder that is added shows as exactly one
  // more entry: 14 instead of 13.
  auto folders = [](std::optional<std::string> path) {
    kq::Surroundings s = monday();
    s.defaultPath = std::move(path);
    return kq::findSuggestions("/", {}, s);
  };
  const Texts none = folders(std::nullopt);
  EXPECT_EQ(none.size(), 13u);
  EXPECT_EQ(folders("/hdd/movie/"), none);
  EXPECT_EQ(folders("/media/hdd"), none);  // a part of an offered folder
  EXPECT_EQ(folders(""), none);
  const Texts more = folders("/media/hdd/movie/");
  EXPECT_EQ(more.size(), 14u);
  EXPECT_NE(std::find(more.begin(), more.end(), "/media/hdd/movie/"), more.end());
}

TEST(Suggestions, OrderIgnoresCaseAndFollowsCodePoints) {
  kq::Surroundings s = monday();
  const Texts recent = {"zeta", "\u00C1baco", "Ba_x", "Bb", "7up", "/x", "alpha", "Alpha"};
  Texts got = kq::findSuggestions(std::nullopt, recent, s);
  auto pos = [&got](const std::string& t) { return std::find(got.begin(), got.end(), t) - got.begin(); };
  EXPECT_LT(pos("/x"), pos("03/03/2025"));
  EXPECT_LT(pos("03/03/2025"), pos("alpha"));
  // Needs a stable sort: the two are equal once lowered, and only their order in the history
  // separates them.
  EXPECT_EQ(pos("alpha") + 1, pos("Alpha"));  // equal ignoring case: their order in the history
  EXPECT_LT(pos("Backup_03-03-2025"), pos("Basketball"));
  // This holds only because texts are lowered for comparison: "_" is 0x5F, below "c" at 0x63 but
  // above "C" at 0x43.
  EXPECT_LT(pos("Ba_x"), pos("Backup"));  // "_" sorts before letters
  // Lowered, the accented letter is U+00E1 and lies beyond "z" at U+007A; no language's own
  // alphabet is applied.
  EXPECT_LT(pos("zeta"), pos("\u00C1baco"));
  EXPECT_EQ(got.back(), "\u00C1baco");
}

TEST(Suggestions, ShownWithADotAfterTheTypedLetters) {
  struct Case {
    std::string text;
    std::optional<std::string> prefix;
    std::string shown;
  };
  // Only the number of letters in the prefix matters, not whether they match: abc on the
  // one-letter text puts the dot at its end. No prefix and an empty one differ, since the empty
  // one still sets a dot, at the front.
  const std::vector<Case> cases = {
      {"Monday", "mo", "Mo\u00B7nday"},          // the suggestion's own letters
      {"Monday", std::nullopt, "Monday"},
      {"a", "a", "a\u00B7"},
      {"a", "abc", "a\u00B7"},
      {"a", "", "\u00B7a"},                      // nothing typed: the text is not lost
      {"\u00D1and\u00FA", "\u00F1a", "\u00D1a\u00B7nd\u00FA"},  // letters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(kq::shownSuggestion(c.text, c.prefix), c.shown) << c.text;
}

}  // namespace
