#pragma once
// Python sorting: stable, keyed, with reverse keeping equal items in their original order.
//
// Strings compare as Python compares str: by code point. For UTF-8 that is plain byte order
// (std::string's operator<), since UTF-8 preserves code-point order bytewise; no collation.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace e2::text {

/// Python str ordering (code point order); equal to std::string_view's operator<.
inline bool codePointLess(std::string_view a, std::string_view b) noexcept { return a < b; }

/// Python list.sort(key=key, reverse=reverse). Keys are computed once per item, like Python.
template <class T, class KeyFn>
  requires std::invocable<KeyFn&, const T&>
void stableSort(std::vector<T>& items, KeyFn key, bool reverse = false) {
  using Key = std::decay_t<std::invoke_result_t<KeyFn&, const T&>>;
  std::vector<std::pair<Key, std::size_t>> keyed;
  keyed.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace_back(std::invoke(key, items[i]), i);
  if (reverse)
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
  else
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (auto& k : keyed) sorted.push_back(std::move(items[k.second]));
  items = std::move(sorted);
}

/// Python list.sort(reverse=reverse) on the items themselves.
template <class T>
void stableSort(std::vector<T>& items, bool reverse = false) {
  if (reverse) std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return b < a; });
  else std::stable_sort(items.begin(), items.end());
}

/// Python sorted(mapping): the keys of any map-like container in ascending order.
template <class Map>
std::vector<typename Map::key_type> sortedKeys(const Map& map) {
  std::vector<typename Map::key_type> keys;
  keys.reserve(map.size());
  for (const auto& kv : map) keys.push_back(kv.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace e2::text
