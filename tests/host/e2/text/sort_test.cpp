// Stable keyed sorting and code-point string order.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "e2/text/sort.hpp"
#include "e2/text/unicode.hpp"

namespace text = e2::text;

namespace {

using Item = std::pair<std::string, int>;

// The items b, a and d share the number 1 and are out of name order, so only a stable sort by the
// key alone gives the expected lists. Reversing the ascending result would put d, a, b first
// instead of b, a, d.
TEST(TextSort, StableWithEqualKeysInBothDirections) {
  const std::vector<Item> items = {{"b", 1}, {"a", 1}, {"c", 0}, {"d", 1}, {"e", 0}};
  auto byNumber = [](const Item& i) { return i.second; };
  std::vector<Item> v = items;
  text::stableSort(v, byNumber);
  EXPECT_EQ(v, (std::vector<Item>{{"c", 0}, {"e", 0}, {"b", 1}, {"a", 1}, {"d", 1}}));
  v = items;
  text::stableSort(v, byNumber, true);  // Python's reverse=True keeps equal items in order too
  EXPECT_EQ(v, (std::vector<Item>{{"b", 1}, {"a", 1}, {"d", 1}, {"c", 0}, {"e", 0}}));
}

// Four items mean four calls, the repeated "apple" counted twice. The folded key only decides the
// order: "Banana" comes out with its capital.
TEST(TextSort, KeysAreComputedOncePerItem) {
  std::vector<std::string> v = {"Banana", "apple", "Cherry", "apple"};
  int calls = 0;
  text::stableSort(v, [&](const std::string& s) {
    ++calls;
    return text::casefold(s);
  });
  EXPECT_EQ(v, (std::vector<std::string>{"apple", "apple", "Banana", "Cherry"}));
  EXPECT_EQ(calls, 4);
}

TEST(TextSort, StringsOrderByCodePoint) {
  std::vector<std::string> v = {"é", "z", "Z", "😀", "\uFFFF", "a", ""};
  text::stableSort(v);
  EXPECT_EQ(v, (std::vector<std::string>{"", "Z", "a", "z", "é", "\uFFFF", "😀"}));
  EXPECT_TRUE(text::codePointLess("\uFFFF", "😀"));  // UTF-16 order would say otherwise
  // An unordered map promises no order of iteration, so the order here must come from sortedKeys
  // itself.
  const std::unordered_map<std::string, int> m = {{"b", 1}, {"a", 2}, {"ä", 3}};
  EXPECT_EQ(text::sortedKeys(m), (std::vector<std::string>{"a", "b", "ä"}));
}

}  // namespace
