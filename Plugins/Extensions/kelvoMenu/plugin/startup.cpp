#include "Plugins/Extensions/kelvoMenu/plugin/startup.hpp"

#include <algorithm>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/text/str.hpp"

namespace kelvo::plugin {

namespace {

using Items = std::vector<std::string>;

// One tagged value on one line: "<tag>a;b;c</tag>".
struct ListLine {
  std::size_t line = 0;
  std::size_t begin = 0;  // of the value
  std::size_t end = 0;
  Items items;
  bool found = false;
};

ListLine listOn(const std::vector<std::string>& lines, std::size_t from, std::size_t to, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  for (std::size_t n = from; n < to; ++n) {
    const auto a = lines[n].find(open);
    if (a == std::string::npos) continue;
    const auto b = lines[n].find(close, a + open.size());
    if (b == std::string::npos) return {};
    ListLine l{n, a + open.size(), b, {}, true};
    const std::string value = lines[n].substr(l.begin, l.end - l.begin);
    if (!value.empty()) l.items = e2::text::split(value, ";");
    return l;
  }
  return {};
}

void store(std::vector<std::string>& lines, const ListLine& l) {
  if (!l.found) return;
  lines[l.line] = lines[l.line].substr(0, l.begin) + e2::text::join(";", l.items) + lines[l.line].substr(l.end);
}

std::ptrdiff_t indexOf(const Items& items, std::string_view item) {
  auto it = std::find(items.begin(), items.end(), item);
  return it == items.end() ? -1 : it - items.begin();
}

// In front of the item `anchor`, else at `at` when the list reaches that far.
void insertItem(ListLine& l, std::string_view value, std::string_view anchor, std::size_t at) {
  if (!l.found) return;
  auto p = indexOf(l.items, anchor);
  if (p >= 0) {
    l.items.insert(l.items.begin() + p, std::string(value));
  } else if (at <= l.items.size()) {
    l.items.insert(l.items.begin() + static_cast<std::ptrdiff_t>(at), std::string(value));
  }
}

// The item `value` in front of `anchor`, else the one at `at`, else the first one.
void removeItem(ListLine& l, std::string_view value, std::string_view anchor, std::size_t at) {
  if (!l.found) return;
  for (std::size_t i = 0; i + 1 < l.items.size(); ++i) {
    if (l.items[i] == value && l.items[i + 1] == anchor) {
      l.items.erase(l.items.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  if (at < l.items.size() && l.items[at] == value) {
    l.items.erase(l.items.begin() + static_cast<std::ptrdiff_t>(at));
    return;
  }
  auto p = indexOf(l.items, value);
  if (p >= 0) l.items.erase(l.items.begin() + p);
}

std::vector<std::string> linesWithEnds(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    out.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return out;
}

}  // namespace

bool anyExists(std::initializer_list<std::string_view> paths) {
  return std::any_of(paths.begin(), paths.end(), [](std::string_view p) { return e2::fileExists(realPath(p)); });
}

bool managerInstalled() { return anyExists({kManagerPlugin}); }

std::optional<std::string> withManagerItem(std::string_view contents, bool installed) {
  auto lines = linesWithEnds(contents);
  // The entries: from a "<content>" line to the next "</content>" line.
  std::vector<std::pair<std::size_t, std::size_t>> blocks;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (lines[n].find("<content>") == std::string::npos) continue;
    std::size_t end = n + 1;
    while (end < lines.size() && lines[end].find("</content>") == std::string::npos) ++end;
    blocks.emplace_back(n, end);
    n = end;
  }
  bool present = false;
  for (auto [from, to] : blocks) present = present || indexOf(listOn(lines, from, to, "submenu").items, kManagerText) >= 0;
  if (present == installed) return std::nullopt;

  bool changed = false;
  for (auto [from, to] : blocks) {
    ListLine texts = listOn(lines, from, to, "submenu");
    ListLine helps = listOn(lines, from, to, "submenuyuda");
    ListLine actions = listOn(lines, from, to, "submenuacciones");
    if (installed) {
      std::size_t at = 0;
      while (at + 1 < texts.items.size() && !(texts.items[at] == "Plugins" && texts.items[at + 1] == "velmora")) ++at;
      if (at + 1 >= texts.items.size()) continue;
      const std::size_t i = at + 1;
      texts.items.insert(texts.items.begin() + static_cast<std::ptrdiff_t>(i), std::string(kManagerText));
      insertItem(helps, kManagerHelp, "Update firmware", i);
      insertItem(actions, kManagerAction, "45", i);
    } else {
      const auto k = indexOf(texts.items, kManagerText);
      if (k < 0) continue;
      texts.items.erase(texts.items.begin() + k);
      removeItem(helps, kManagerHelp, "Update firmware", static_cast<std::size_t>(k));
      removeItem(actions, kManagerAction, "45", static_cast<std::size_t>(k));
    }
    store(lines, texts);
    store(lines, helps);
    store(lines, actions);
    changed = true;
    if (installed) break;  // one submenu holds the manager's item
  }
  if (!changed) return std::nullopt;
  std::string out;
  for (const auto& l : lines) out += l;
  return out;
}

MenuSync syncManagerItem(const std::string& homeMenuFile, bool installed) {
  const std::string path = realPath(homeMenuFile);
  auto data = e2::readFile(path);
  if (!data) return MenuSync::Unchanged;
  auto rewritten = withManagerItem(*data, installed);
  if (!rewritten) return MenuSync::Unchanged;
  e2::writeFileAtomic(path, *rewritten);
  return installed ? MenuSync::Inserted : MenuSync::Removed;
}

}  // namespace kelvo::plugin
