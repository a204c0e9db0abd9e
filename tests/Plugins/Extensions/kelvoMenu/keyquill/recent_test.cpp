// The recent-texts file: what is read back, what is written, its limits and its safety.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"
#include "boxtest.hpp"

namespace {

namespace kq = kelvo::keyquill;
using Texts = std::vector<std::string>;

class RecentTexts : public kelvo::test::BoxTest {
 protected:
  std::filesystem::path file() const { return box(kq::kRecentFile); }
  void writeRecent(const std::string& content) const { writeBoxFile(kq::kRecentFile, content); }
  std::string saved() const { return kelvo::test::readFile(file()); }
  static Texts numbered(int n) {
    Texts rows;
    for (int i = 1; i <= n; ++i) rows.push_back("r" + std::to_string(i));
    return rows;
  }
};

TEST_F(RecentTexts, ReadsEveryNonEmptyLineInFileOrder) {
  EXPECT_EQ(kq::readRecentTexts(), Texts{}) << "no file";
  const std::vector<std::pair<std::string, Texts>> cases = {
      {"a\n\nb\n", {"a", "b"}},
      {"  \nlast", {"  ", "last"}},                 // blanks belong to the text; no final line end
      {"x\r\ny\rz\n", {"x", "y", "z"}},             // every line end a text editor leaves
      {"caf\xe9 \xc2\xac\n", {"caf\uFFFD \u00AC"}},  // a stray byte does not lose the history
      {"", {}},
  };
  for (const auto& [content, want] : cases) {
    writeRecent(content);
    EXPECT_EQ(kq::readRecentTexts(), want) << content;
  }
  std::filesystem::remove(file());
  std::filesystem::create_directories(file());
  EXPECT_EQ(kq::readRecentTexts(), Texts{}) << "a folder in its place";
}

TEST_F(RecentTexts, OnlyAPlainFileIsReadAndOnlyUpToTheBound) {
  std::filesystem::create_directories(box("/etc/tuxbox"));
  // a link into a folder someone else may write (/tmp) is not followed, so its target's lines
  // never enter the history file, nor is anything written through it; the link stays
  const auto secret = writeBoxFile("/tmp/secret", "private words\n");
  std::filesystem::permissions(box("/tmp"), static_cast<std::filesystem::perms>(01777));
  std::filesystem::create_symlink(secret, file());
  EXPECT_EQ(kq::readRecentTexts(), Texts{});
  kq::saveRecentTexts({}, "mine");
  EXPECT_TRUE(std::filesystem::is_symlink(file()));
  EXPECT_EQ(kelvo::test::readFile(secret), "private words\n");
  std::filesystem::remove(file());
  kq::saveRecentTexts({}, "mine");
  EXPECT_EQ(saved(), "mine\n");

  // a pipe in its place reads as empty rather than waiting for a writer
  std::filesystem::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_EQ(kq::readRecentTexts(), Texts{});
  std::filesystem::remove(file());

  // the lines that end within the bound are read, the one it cuts through and the rest are not
  const std::string first(kq::kRecentLimit - 4, 'x');
  struct Case {
    std::string content;
    Texts want;
    bool logged;
  };
  const std::vector<Case> cases = {
      {first + "\nab\n", {first, "ab"}, false},  // exactly the bound
      {first + "\nabc\nlast\n", {first}, true},
      {first + "xxxxyy", {}, true},
  };
  for (const auto& c : cases) {
    writeRecent(c.content);
    kelvo::test::LogCapture log;
    EXPECT_EQ(kq::readRecentTexts(), c.want) << c.content.substr(first.size());
    EXPECT_EQ(log.contains("left out"), c.logged) << c.content.substr(first.size());
  }
}

TEST_F(RecentTexts, NewTextGoesFirstAndKeepsOnlyItsNewestPlace) {
  std::filesystem::create_directories(box("/etc/tuxbox"));
  struct Case {
    Texts rows;
    std::optional<std::string> added;
    std::string file;
  };
  const std::vector<Case> cases = {
      {{"b", "a", "c"}, "a", "a\nb\nc\n"},
      {{"d", "d"}, "n", "n\nd\nd\n"},   // rows equal to each other are all kept
      {{"x", "", "y"}, "", "\nx\ny\n"},  // an empty text is written, its empty rows dropped
      {{"x", "", "y"}, std::nullopt, "x\n\ny\n"},
      {{}, std::nullopt, ""},
      {{"\u00F1and\u00FA \u00AC"}, "Ma\u00DF", "Ma\u00DF\n\u00F1and\u00FA \u00AC\n"},
      // a text with line breaks stays one text, and matches its earlier one-line form
      {{"p q", "p\nq", "o"}, "p\r\nq", "p q\no\n"},
      {{"one\rtwo\n"}, std::nullopt, "one two \n"},
  };
  for (const auto& c : cases) {
    kq::saveRecentTexts(c.rows, c.added);
    EXPECT_EQ(saved(), c.file) << c.file;
  }
  kq::saveRecentTexts({"x", "", "y"}, "");
  EXPECT_EQ(kq::readRecentTexts(), (Texts{"x", "y"}));
  kq::saveRecentTexts({}, std::nullopt);
  EXPECT_EQ(kq::readRecentTexts(), Texts{});
}

TEST_F(RecentTexts, KeepsTheNewTextAndEightyEarlierOnes) {
  std::filesystem::create_directories(box("/etc/tuxbox"));
  const Texts rows = numbered(100);

  kq::saveRecentTexts(rows, "x");
  Texts want{"x"};
  want.insert(want.end(), rows.begin(), rows.begin() + 80);
  EXPECT_EQ(kq::readRecentTexts(), want);

  // the row equal to the new text is not counted
  Texts withX = rows;
  withX[2] = "x";
  kq::saveRecentTexts(withX, "x");
  want = {"x", "r1", "r2"};
  for (int i = 4; i <= 81; ++i) want.push_back("r" + std::to_string(i));
  EXPECT_EQ(kq::readRecentTexts(), want);

  kq::saveRecentTexts(rows, std::nullopt);
  EXPECT_EQ(kq::readRecentTexts(), Texts(rows.begin(), rows.begin() + 80));

  // a longer file written by other means is read whole; the next save trims it
  std::string longer;
  for (const auto& r : rows) longer += r + "\n";
  writeRecent(longer);
  const Texts all = kq::readRecentTexts();
  EXPECT_EQ(all, rows);
  kq::saveRecentTexts(all, "new");
  want = {"new"};
  want.insert(want.end(), rows.begin(), rows.begin() + 80);
  EXPECT_EQ(kq::readRecentTexts(), want);
}

TEST_F(RecentTexts, WrittenWholeForItsOwnerOnly) {
  writeRecent("old\n");
  ::chmod(file().c_str(), 0644);
  kq::saveRecentTexts({"old"}, "new");
  EXPECT_EQ(saved(), "new\nold\n");
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(file().parent_path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file is left beside it";
}

TEST_F(RecentTexts, BoxWithoutTheFolderKeepsNoHistory) {
  ASSERT_FALSE(std::filesystem::exists(box("/etc/tuxbox")));
  EXPECT_NO_THROW(kq::saveRecentTexts({"a"}, "b"));
  EXPECT_FALSE(std::filesystem::exists(box("/etc/tuxbox")));
  EXPECT_EQ(kq::readRecentTexts(), Texts{});
}

}  // namespace
