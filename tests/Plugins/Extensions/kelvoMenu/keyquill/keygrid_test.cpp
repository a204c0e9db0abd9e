// The key grid and typing aids without a screen: key moves and the highlight's place, the list
// panes' enlarged size, typed codes, the clipboard file, the text size and the options texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/keyquill/keygrid.hpp"
#include "boxtest.hpp"

namespace {

namespace kq = kelvo::keyquill;

// Keys 1 to 40 form four rows of ten, and 41 to 53 one row of thirteen. A sideways move wraps
// within its own row, so 41 goes left to 53, while up and down carry on round the rows, so 5 goes
// up to 45 and 45 goes down to 5.
TEST(KeyGrid, MovesWrapInsideRowsAndRoundTheRows) {
  struct Case {
    int from, dir, to;
  };
  // Keys 51 to 53 have no character key in their columns, so vertical moves fold them onto the
  // last three: 51 goes up to 38, 52 up to 39 and 53 down to 10. The last two cases pin that a
  // direction naming no move, 0 or 9, leaves the key unchanged.
  const std::vector<Case> cases = {
      {1, kq::kLeft, 10},   {31, kq::kLeft, 40},  {41, kq::kLeft, 53},  {15, kq::kLeft, 14},
      {40, kq::kRight, 31}, {50, kq::kRight, 51}, {53, kq::kRight, 41}, {15, kq::kRight, 16},
      {5, kq::kUp, 45},     {45, kq::kUp, 35},    {52, kq::kUp, 39},    {51, kq::kUp, 38},
      {45, kq::kDown, 5},   {38, kq::kDown, 48},  {52, kq::kDown, 9},   {53, kq::kDown, 10},
      {17, 0, 17},          {17, 9, 17},
  };
  for (const auto& c : cases) EXPECT_EQ(kq::moveKey(c.from, c.dir), c.to) << c.from << " dir " << c.dir;

  // every move stays on the grid; left and right undo each other everywhere, up and down on
  // the ten columns under the character keys
  for (int p = kq::kFirstKey; p <= kq::kLastKey; ++p) {
    for (int d = kq::kLeft; d <= kq::kDown; ++d) {
      const int q = kq::moveKey(p, d);
      EXPECT_TRUE(q >= kq::kFirstKey && q <= kq::kLastKey) << p << " dir " << d;
    }
    EXPECT_EQ(kq::moveKey(kq::moveKey(p, kq::kLeft), kq::kRight), p) << p;
    // The folded keys cannot come back: 51 goes up to 38, but down from 38 lands on 48.
    if (p <= 50) {
      EXPECT_EQ(kq::moveKey(kq::moveKey(p, kq::kUp), kq::kDown), p) << p;
    }
  }
}

TEST(KeyGrid, HighlightOnBothDesktops) {
  struct Case {
    int key;
    kq::Point hd, sd;
  };
  // Columns are 84 pixels apart on the larger desktop and 56 on the smaller, so key 53, twelve
  // columns along, sits at 5 + 12 * 84 = 1013 or 5 + 12 * 56 = 677. The character rows are 57 or
  // 38 apart, but the function row lies 61 or 42 below the last of them, so a single row step does
  // not fit.
  const std::vector<Case> cases = {
      {1, {5, 210}, {5, 141}},     {10, {761, 210}, {509, 141}}, {11, {5, 267}, {5, 179}},
      {40, {761, 381}, {509, 255}}, {41, {5, 442}, {5, 297}},     {50, {761, 442}, {509, 297}},
      {51, {845, 442}, {565, 297}}, {53, {1013, 442}, {677, 297}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kq::highlightAt(c.key, true), c.hd) << c.key;
    EXPECT_EQ(kq::highlightAt(c.key, false), c.sd) << c.key;
  }
  // The pane grows by a fixed amount, not a factor: 215 by 180 on the smaller desktop, 505 by 310
  // on the larger.
  EXPECT_EQ(kq::enlargedListSize(400, 200, false), (kq::Size{615, 380}));
  EXPECT_EQ(kq::enlargedListSize(600, 300, true), (kq::Size{1105, 610}));
  EXPECT_EQ(kq::enlargedListSize(601, 301, true), (kq::Size{1106, 611}));
}

TEST(KeyGrid, TypedCodes) {
  using K = kq::Typed::Kind;
  struct Case {
    // Must hold 1 << 40 whole: cut to 32 bits, that code would become 0 and test something else.
    long long code;
    K kind;
    std::string character;
  };
  const std::vector<Case> cases = {
      {'a', K::Character, "a"}, {' ', K::Character, " "}, {0xF1, K::Character, "\u00F1"},
      {0x1F600, K::Character, "\U0001F600"},
      // no character, or a control key: nothing is typed (never a stand-in letter)
      {-1, K::Refused, ""}, {0x110000, K::Refused, ""}, {0xD800, K::Refused, ""}, {1LL << 40, K::Refused, ""},
      {'\t', K::Refused, ""}, {'\n', K::Refused, ""}, {0x1B, K::Refused, ""}, {0x7F, K::Refused, ""},
      {0x85, K::Refused, ""},
  };
  for (const auto& c : cases) {
    const auto t = kq::typedCharacter(c.code);
    EXPECT_EQ(t.kind, c.kind) << c.code;
    EXPECT_EQ(t.character, c.character) << c.code;
  }
  // Digits have a kind of their own because the screen handles them as multi-tap digit keys
  // instead of inserting them; the field holds the number 7, not the character code.
  const auto seven = kq::typedCharacter('7');
  EXPECT_EQ(seven.kind, K::Digit);
  EXPECT_EQ(seven.digit, 7);
}

TEST(KeyGrid, TextSizeStaysWithinBounds) {
  EXPECT_EQ(kq::stepFontSize(19, 0), 19);
  EXPECT_EQ(kq::stepFontSize(19, 2), 21);
  EXPECT_EQ(kq::stepFontSize(19, -1), 18);
  EXPECT_EQ(kq::stepFontSize(kq::kMinFontSize, -1), kq::kMinFontSize);
  EXPECT_EQ(kq::stepFontSize(kq::kMaxFontSize - 1, 2), kq::kMaxFontSize);
  // The bounds apply even when the step is 0, so a size that starts out of range is pulled back
  // in.
  EXPECT_EQ(kq::stepFontSize(0, 0), kq::kMinFontSize);
  // Adding 2 to the largest 32-bit int would overflow, so the limit has to hold without relying on
  // that sum.
  EXPECT_EQ(kq::stepFontSize(2147483647, 2), kq::kMaxFontSize);
}

std::string same(std::string_view s) { return std::string(s); }

TEST(KeyGrid, OptionsEntriesFollowTextAndClipboard) {
  // Entries and keys are parallel lists, joined here by index. The divider has neither value nor
  // key and shows up as a bare "=".
  auto values = [](const kq::OptionsMenu& m) {
    std::string out;
    for (std::size_t i = 0; i < m.entries.size(); ++i) out += m.entries[i].second + "=" + m.keys[i] + " ";
    return out;
  };
  const std::string fixed = "exit=0 save=green clear=yellow chr=blue reco=1 info=2 ch1=3 ch2=4 his=5 help=6 ";
  // Shortcut digits belong to the entry, not to its place: paste stays on 8 when copy is absent.
  // The divider appears only when copy or paste follows it.
  EXPECT_EQ(values(kq::optionsMenu(same, "", "")), fixed);
  EXPECT_EQ(values(kq::optionsMenu(same, "ab", "")), fixed + "= copy=7 ");
  EXPECT_EQ(values(kq::optionsMenu(same, "", "abc")), fixed + "= paste=8 ");
  EXPECT_EQ(values(kq::optionsMenu(same, "ab", "abc")), fixed + "= copy=7 paste=8 ");

  const auto m = kq::optionsMenu(same, "", "abc");
  EXPECT_EQ(m.entries[0].first, "Cancel and Close [EXIT]");
  EXPECT_EQ(m.entries[10].first, "--");
  EXPECT_EQ(m.entries[11].first, "Paste text (abc)");
  // the hint follows the translation
  const auto es = kq::optionsMenu([](std::string_view s) { return "<" + std::string(s) + ">"; }, "", "");
  EXPECT_EQ(es.entries[5].first, "<Expanded text Display> [INFO]");
  EXPECT_EQ(kq::optionsTitle(same), "VirtualKeyboard - Options");

  // Twenty characters fit whole; from 21 on, 17 are kept and three dots bring the length back to
  // 20. The accented case shows that characters are counted, not bytes.
  EXPECT_EQ(kq::clipboardPreview("12345678901234567890"), "12345678901234567890");
  EXPECT_EQ(kq::clipboardPreview("123456789012345678901"), "12345678901234567...");
  EXPECT_EQ(kq::clipboardPreview("\u00E1\u00E9\u00ED\u00F3\u00FA\u00E1\u00E9\u00ED\u00F3\u00FA\u00E1\u00E9\u00ED"
                                 "\u00F3\u00FA\u00E1\u00E9\u00ED\u00F3\u00FA\u00F1"),
            "\u00E1\u00E9\u00ED\u00F3\u00FA\u00E1\u00E9\u00ED\u00F3\u00FA\u00E1\u00E9\u00ED\u00F3\u00FA\u00E1\u00E9...");
}

TEST(KeyGrid, HotkeysHelp) {
  // The underscore marks what went through the translator: "Red" is translated, while "CH-" and
  // "Stop" stay as they are.
  const std::string help = kq::hotkeysHelp([](std::string_view s) { return "_" + std::string(s); });
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(help.substr(start, end - start));
  }
  // The loop stops at the last line end, so the remaining text is added here; a trailing line end
  // in the help would make 14 lines.
  lines.push_back(help.substr(start));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "[_Red]: _Backspace (delete left char)");
  EXPECT_EQ(lines[4], "[CH-]: _Move cursor to left");
  EXPECT_EQ(lines[6], "[_|<]: _Go top");
  EXPECT_EQ(lines[12], "[Stop]: _Insert space char");
  EXPECT_EQ(kq::hotkeysTitle(same), "kelvoTeam :: VirtualKeyboard :: Hotkeys help");
}

class Clipboard : public kelvo::test::BoxTest {};

TEST_F(Clipboard, WrittenWholeReadBackByItsFirstLine) {
  EXPECT_EQ(kq::readClipboard(), "") << "no file";
  ASSERT_TRUE(kq::writeClipboard("first"));
  ASSERT_TRUE(kq::writeClipboard("one\u00AC\ntwo"));
  EXPECT_EQ(kelvo::test::readFile(box(kq::kClipboardFile)), "one\u00AC\ntwo") << "the last text, no line end added";
  EXPECT_EQ(kq::readClipboard(), "one\u00AC");
  struct stat st{};
  ASSERT_EQ(::stat(box(kq::kClipboardFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A carriage return ends the line too, with or without a line feed. Invalid UTF-8 gives an empty
  // result, not the readable part before it.
  for (const auto& [content, line] : std::vector<std::pair<std::string, std::string>>{
           {"\nlater", ""}, {"a\r\nb", "a"}, {"a\rb", "a"}, {"", ""}, {"bad\xff", ""}}) {
    writeBoxFile(kq::kClipboardFile, content);
    EXPECT_EQ(kq::readClipboard(), line) << content;
  }
}

// The clipboard lies in /tmp, where anyone may place a link: one there is never followed.
TEST_F(Clipboard, LinksAreNotFollowed) {
  std::filesystem::permissions(box("/tmp"), static_cast<std::filesystem::perms>(01777));
  const auto secret = writeBoxFile("/etc/secret", "private words\n");
  std::filesystem::remove(box(kq::kClipboardFile));
  std::filesystem::create_symlink(secret, box(kq::kClipboardFile));
  EXPECT_EQ(kq::readClipboard(), "");
  // Writing replaces the link with a regular file, so the file it pointed to keeps its words.
  ASSERT_TRUE(kq::writeClipboard("copied"));
  EXPECT_EQ(kelvo::test::readFile(secret), "private words\n");
  EXPECT_FALSE(std::filesystem::is_symlink(box(kq::kClipboardFile)));
  EXPECT_EQ(kq::readClipboard(), "copied");

  // a pipe in its place reads as empty rather than waiting for a writer
  std::filesystem::remove(box(kq::kClipboardFile));
  // Opening a pipe for reading normally blocks until a writer appears, so a plain open would hang
  // the test here.
  ASSERT_EQ(::mkfifo(box(kq::kClipboardFile).c_str(), 0600), 0);
  EXPECT_EQ(kq::readClipboard(), "");
}

TEST_F(Clipboard, AFirstLineLongerThanTheBoundIsCutBeforeACharacter) {
  const std::size_t limit = kq::kClipboardLineLimit;
  std::string euros;
  // Each euro sign takes three bytes, so one more than limit / 3 of them always passes the bound.
  // The expected limit - 1 needs a bound that leaves remainder 1 when divided by 3: a bound of 10
  // would keep three signs, 9 bytes. Changing the bound may change that number.
  for (std::size_t i = 0; i < limit / 3 + 1; ++i) euros += "\u20AC";
  struct Case {
    std::string content;
    std::size_t bytes;
    bool logged;
  };
  const std::vector<Case> cases = {
      {std::string(limit, 'a') + "\nnext", limit, false},  // a line that fills the bound is whole
      {std::string(limit + 1, 'a'), limit, true},
      {euros + "\nnext", limit - 1, true},  // the bound falls inside a character: it is left out
  };
  for (const auto& c : cases) {
    writeBoxFile(kq::kClipboardFile, c.content);
    // A fresh capture for each case keeps one case's message from counting for the next.
    kelvo::test::LogCapture log;
    const std::string line = kq::readClipboard();
    EXPECT_EQ(line.size(), c.bytes);
    EXPECT_EQ(line, c.content.substr(0, c.bytes));
    EXPECT_EQ(log.contains("longer than"), c.logged);
  }
}

}  // namespace
