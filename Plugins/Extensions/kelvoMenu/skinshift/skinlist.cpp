/*
 * Converts between the text of a file with include, exclude and force sections and comma-framed
 * name lists such as ",A,B,". Reading goes through readSections, which gathers the names of each
 * section, then listTexts, which frames them so that listHolds can search them. Saving ends in
 * listFile, whose layout readSections understands: replacingSave fills the sections from the
 * entries alone, mergedSave from lists already read plus the entries. Nothing is kept between
 * calls; the caller owns the ListTexts that mergedSave changes.
 */
#include "Plugins/Extensions/kelvoMenu/skinshift/skinlist.hpp"

#include <algorithm>

#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "e2/text/str.hpp"

namespace kelvo::skinshift {

namespace {

// Tabs and line breaks go from the middle of a line too, so "a\tb" becomes "ab".
std::string cleanLine(std::string_view line) {
  std::string s;
  s.reserve(line.size());
  for (char c : line) {
    if (c != '\n' && c != '\t' && c != '\r') s += c;
  }
  return e2::text::strip(s);
}

// The line breaks opening the two later headers end the name line before them; readSections skips
// the "#" lines on the way back.
constexpr std::string_view kIncludeHeader = "[include]\n# skins incluidos a convertir\n";
constexpr std::string_view kExcludeHeader = "\n\n[exclude]\n# skins excluidos para nunca convertir (modo auto)\n";
constexpr std::string_view kForceHeader = "\n\n[force]\n# skins para forzar convertir\n";

// Points into lists, so a write through the result changes the caller's struct; null for an
// unknown tag.
std::string* listOf(ListTexts& lists, std::string_view tag) {
  if (tag == kTagInclude) return &lists.include;
  if (tag == kTagExclude) return &lists.exclude;
  if (tag == kTagForce) return &lists.force;
  return nullptr;
}

}  // namespace

bool listHolds(std::string_view listText, std::string_view name) {
  // Commas at both ends match whole names only: "Foo" gives ",Foo,", which ",FooBar," does not
  // contain. The list must be framed too, or its first and last names are missed.
  std::string key;
  key.reserve(name.size() + 2);
  key += ',';
  key += name;
  key += ',';
  return listText.find(key) != std::string_view::npos;
}

std::string cleanNames(std::string_view text) { return skinmods::cleanNames(text); }

std::string listText(std::string_view text) {
  std::string s = "," + cleanNames(text) + ",";
  s = e2::text::replace(s, ",,,", ",");
  s = e2::text::replace(s, ",,", ",");
  return e2::text::strip(s);
}

SectionTexts readSections(std::string_view text) {
  SectionTexts out;
  // Null until the first header, so lines before it are dropped.
  std::string* section = nullptr;
  // Lines as a text-mode read gives them.
  e2::text::forEachLine(text, [&](std::string_view raw, bool) {
    const std::string line = cleanLine(raw);
    if (line.empty() || line.front() == '#') return;
    // A header counts anywhere in the line, and the rest of that line is not taken as a name.
    if (line.find("[include]") != std::string::npos) {
      section = &out.include;
    } else if (line.find("[exclude]") != std::string::npos) {
      section = &out.exclude;
    } else if (line.find("[force]") != std::string::npos) {
      section = &out.force;
    } else if (section) {
      *section += ',';
      *section += line;
    }
  });
  return out;
}

ListTexts listTexts(const SectionTexts& s) { return {listText(s.include), listText(s.exclude), listText(s.force)}; }

ListTexts readLists(std::string_view text) { return listTexts(readSections(text)); }

std::string listFile(std::string_view includeLine, std::string_view excludeLine, std::string_view forceLine) {
  std::string out;
  out.reserve(kIncludeHeader.size() + kExcludeHeader.size() + kForceHeader.size() + includeLine.size() +
              excludeLine.size() + forceLine.size());
  out += kIncludeHeader;
  out += includeLine;
  out += kExcludeHeader;
  out += excludeLine;
  out += kForceHeader;
  out += forceLine;
  return out;
}

std::string replacingSave(const std::vector<TaggedEntry>& entries) {
  std::vector<std::string> names[3];
  for (const auto& e : entries) {
    int section = e.tag == kTagInclude ? 0 : e.tag == kTagExclude ? 1 : e.tag == kTagForce ? 2 : -1;
    if (section < 0) continue;
    auto& list = names[section];
    // The first mention keeps its place. Duplicates are checked per section, so a name given under
    // two tags is written in both.
    if (std::find(list.begin(), list.end(), e.name) == list.end()) list.push_back(e.name);
  }
  auto line = [](const std::vector<std::string>& list) {
    std::string s;
    for (const auto& n : list) {
      s += n;
      s += ',';
    }
    return cleanNames(s);
  };
  return listFile(line(names[0]), line(names[1]), line(names[2]));
}

std::string withoutName(std::string_view listText, std::string_view name) {
  // The leading comma keeps the result framed: ",A,B," without A gives ",B,", and without its last
  // name a list becomes ",".
  std::string out = ",";
  for (const auto& item : e2::text::split(listText, ",")) {
    if (item.empty() || item == name) continue;
    out += item;
    out += ',';
  }
  return out;
}

// lists loses the names that change tag but does not gain the new ones, which go only into the
// returned text.
std::string mergedSave(ListTexts& lists, const std::vector<TaggedEntry>& entries) {
  std::vector<std::string> added[3];
  for (const auto& e : entries) {
    // The name joins its tag's list when it is not there yet...
    if (e.tag == kTagInclude && !listHolds(lists.include, e.name)) {
      added[0].push_back(e.name);
    } else if (e.tag == kTagExclude && !listHolds(lists.exclude, e.name)) {
      added[1].push_back(e.name);
    } else if (e.tag == kTagForce && !listHolds(lists.force, e.name)) {
      added[2].push_back(e.name);
    }
    // ...and leaves the others.
    for (std::string_view tag : {kTagInclude, kTagExclude, kTagForce}) {
      std::string* list = listOf(lists, tag);
      // An entry whose tag is none of the three is taken out of every list.
      if (e.tag != tag && listHolds(*list, e.name)) *list = withoutName(*list, e.name);
    }
  }
  // Each line is the list text with its new names after it, cleaned as a whole, so that a name
  // holding a line break or a section word cannot open a line or a section of its own.
  auto line = [](const std::string& list, const std::vector<std::string>& names) {
    // A framed list already ends in a comma, so ",A," with B and C gives ",A,B,C" before cleaning.
    std::string s = list;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) s += ',';
      s += names[i];
    }
    return cleanNames(s);
  };
  return listFile(line(lists.include, added[0]), line(lists.exclude, added[1]), line(lists.force, added[2]));
}

}  // namespace kelvo::skinshift
