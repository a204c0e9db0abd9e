#include "Plugins/Extensions/kelvoMenu/plugin/startup.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/text/str.hpp"

namespace kelvo::plugin {

namespace {

using Items = std::vector<std::string>;

// The three lists of a submenu: texts, help texts and action values.
struct SubmenuLists {
  Items texts, helps, actions;
};

Items itemsOf(std::string_view value) { return value.empty() ? Items{} : e2::text::split(value, ";"); }

// Items are compared without the blanks and line breaks around them, so that a list written
// across lines is matched like one on a single line.
bool is(std::string_view item, std::string_view name) { return e2::text::strip(item) == name; }

std::ptrdiff_t indexOf(const Items& items, std::string_view name) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (is(items[i], name)) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// In front of the item `anchor` (the one at `at` when that is one, else the first), else at `at`
// when the list reaches that far.
void insertItem(Items& items, std::string_view value, std::string_view anchor, std::size_t at) {
  std::ptrdiff_t p = at < items.size() && is(items[at], anchor) ? static_cast<std::ptrdiff_t>(at)
                                                                  : indexOf(items, anchor);
  if (p < 0 && at <= items.size()) p = static_cast<std::ptrdiff_t>(at);
  if (p >= 0) items.insert(items.begin() + p, std::string(value));
}

// The item `value` at `at`, else the one in front of `anchor`, else the first one.
void removeItem(Items& items, std::string_view value, std::string_view anchor, std::size_t at) {
  std::ptrdiff_t p = -1;
  if (at < items.size() && is(items[at], value)) {
    p = static_cast<std::ptrdiff_t>(at);
  } else {
    for (std::size_t i = 0; i + 1 < items.size() && p < 0; ++i) {
      if (is(items[i], value) && is(items[i + 1], anchor)) p = static_cast<std::ptrdiff_t>(i);
    }
    if (p < 0) p = indexOf(items, value);
  }
  if (p >= 0) items.erase(items.begin() + p);
}

// The manager's item put into a submenu that offers "Plugins" followed by "velmora" (in front of
// "velmora", "Update firmware" and "45"), or taken out of one that holds it; whether it changed.
bool editSubmenu(SubmenuLists& l, bool installed) {
  if (installed) {
    std::size_t i = 1;
    while (i < l.texts.size() && !(is(l.texts[i - 1], "Plugins") && is(l.texts[i], "velmora"))) ++i;
    if (i >= l.texts.size()) return false;
    l.texts.insert(l.texts.begin() + static_cast<std::ptrdiff_t>(i), std::string(kManagerText));
    insertItem(l.helps, kManagerHelp, "Update firmware", i);
    insertItem(l.actions, kManagerAction, "45", i);
    return true;
  }
  bool changed = false;
  for (auto k = indexOf(l.texts, kManagerText); k >= 0; k = indexOf(l.texts, kManagerText)) {
    l.texts.erase(l.texts.begin() + k);
    removeItem(l.helps, kManagerHelp, "Update firmware", static_cast<std::size_t>(k));
    removeItem(l.actions, kManagerAction, "45", static_cast<std::size_t>(k));
    changed = true;
  }
  return changed;
}

constexpr std::array<std::string_view, 3> kListTags{"submenu", "submenuyuda", "submenuacciones"};

// Where the loader finds the value of `tag` in one entry's piece of the file (tagContent): after
// the first "<tag>", up to the first "</tag>" before any further "<tag>". Nothing when the tag is
// missing or not closed: such a list is not edited.
struct Span {
  std::size_t begin = 0, end = 0;
};
std::optional<Span> valueSpan(std::string_view piece, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const auto a = piece.find(open);
  if (a == std::string_view::npos) return std::nullopt;
  const std::size_t from = a + open.size();
  const std::size_t limit = std::min(piece.find(open, from), piece.size());
  const auto c = piece.substr(0, limit).find(close, from);
  if (c == std::string_view::npos) return std::nullopt;
  return Span{from, c};
}

SubmenuLists listsOf(const MenuFileEntry& e) {
  return {itemsOf(e.submenu), itemsOf(e.submenuyuda), itemsOf(e.submenuacciones)};
}

bool holdsManagerItem(const MenuFileEntry& e) { return indexOf(itemsOf(e.submenu), kManagerText) >= 0; }

}  // namespace

bool anyExists(std::initializer_list<std::string_view> paths) {
  return std::any_of(paths.begin(), paths.end(), [](std::string_view p) { return e2::fileExists(realPath(p)); });
}

bool managerInstalled() { return anyExists({kManagerPlugin}); }

std::optional<std::string> withManagerItem(std::string_view contents, bool installed) {
  const auto entries = readMenuText(contents);
  const bool present = std::any_of(entries.begin(), entries.end(), holdsManagerItem);
  if (present == installed) return std::nullopt;

  // The entries' pieces of the text, cut as the loader cuts them, and the new values of the
  // lists that change, by position in the text.
  struct Replacement {
    Span at;
    std::string value;
  };
  std::vector<Replacement> replacements;
  constexpr std::string_view kContent = "<content>";
  const std::string_view ended = endedMenuText(contents);  // an entry cut short is no entry
  std::size_t start = 0;
  for (bool last = false; !last;) {
    auto next = ended.find(kContent, start);
    last = next == std::string_view::npos;
    if (last) next = ended.size();
    const std::string_view piece = ended.substr(start, next - start);
    const std::size_t offset = start;
    start = next + kContent.size();
    if (piece.find("<texto>") == std::string_view::npos) continue;

    std::array<std::optional<Span>, 3> spans;
    std::array<Items, 3> lists;
    for (std::size_t t = 0; t < kListTags.size(); ++t) {
      spans[t] = valueSpan(piece, kListTags[t]);
      if (spans[t]) lists[t] = itemsOf(piece.substr(spans[t]->begin, spans[t]->end - spans[t]->begin));
    }
    if (!spans[0]) continue;
    SubmenuLists l{lists[0], lists[1], lists[2]};
    if (!editSubmenu(l, installed)) continue;
    const std::array<const Items*, 3> edited{&l.texts, &l.helps, &l.actions};
    for (std::size_t t = 0; t < kListTags.size(); ++t) {
      if (!spans[t]) continue;
      replacements.push_back({{offset + spans[t]->begin, offset + spans[t]->end}, e2::text::join(";", *edited[t])});
    }
    if (installed) break;  // one submenu takes the manager's item
  }
  if (replacements.empty()) return std::nullopt;

  std::sort(replacements.begin(), replacements.end(),
            [](const Replacement& a, const Replacement& b) { return a.at.begin < b.at.begin; });
  std::string out;
  std::size_t copied = 0;
  for (const auto& r : replacements) {
    // A list inside another's value (a tag written in a value) cannot be edited apart from it:
    // only the outer one is, and the text does not read back as the changed menu.
    if (r.at.begin < copied) continue;
    out.append(contents.substr(copied, r.at.begin - copied));
    out += r.value;
    copied = r.at.end;
  }
  out.append(contents.substr(copied));
  return out;
}

std::optional<std::string> menuEditMismatch(std::string_view before, std::string_view after, bool installed) {
  const auto old = readMenuText(before);
  const auto now = readMenuText(after);
  if (old.size() != now.size()) {
    return fmt::format("it reads back as {} entries instead of {}", now.size(), old.size());
  }
  bool edited = false;
  for (std::size_t n = 0; n < old.size(); ++n) {
    MenuFileEntry expected = old[n];
    SubmenuLists l = listsOf(expected);
    // One submenu takes the item; every submenu that holds it loses it.
    if ((!installed || !edited) && editSubmenu(l, installed)) {
      edited = true;
      expected.submenu = e2::text::join(";", l.texts);
      expected.submenuyuda = e2::text::join(";", l.helps);
      expected.submenuacciones = e2::text::join(";", l.actions);
    }
    if (now[n] != expected) {
      return fmt::format("entry {} ({}) reads back as texts {}, help texts {} and actions {} instead of {}, {} and {}",
                         n + 1, e2::log::quote(old[n].texto), e2::log::quote(now[n].submenu),
                         e2::log::quote(now[n].submenuyuda), e2::log::quote(now[n].submenuacciones),
                         e2::log::quote(expected.submenu), e2::log::quote(expected.submenuyuda),
                         e2::log::quote(expected.submenuacciones));
    }
  }
  if (!edited) return "it holds no submenu to change";
  return std::nullopt;
}

MenuSync syncManagerItem(const std::string& homeMenuFile, bool installed) {
  const std::string path = realPath(homeMenuFile);
  std::string why;
  e2::FileSeen seen;
  auto data = e2::readFile(path, why, seen);
  if (!data) return MenuSync::Unchanged;
  auto rewritten = withManagerItem(*data, installed);
  if (!rewritten) return MenuSync::Unchanged;
  if (auto why = menuEditMismatch(*data, *rewritten, installed)) {
    e2::log::warning("kelvoMenu: the home menu {} is left as it is: with the plug-in manager's item {} {}",
                     e2::log::quotePath(homeMenuFile), installed ? "added" : "removed", *why);
    return MenuSync::Unchanged;
  }
  e2::writeFileAtomic(path, *rewritten, 0644, &seen);
  noteHomeMenuWritten(path, seen);
  return installed ? MenuSync::Inserted : MenuSync::Removed;
}

}  // namespace kelvo::plugin
