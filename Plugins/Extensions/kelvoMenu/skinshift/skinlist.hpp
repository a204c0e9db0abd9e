#pragma once
// The skin list (skin_list.conf in the main plug-in folder): the screens the conversion includes,
// excludes (in automatic mode) and forces, as the list file holds them and as the conversion
// keeps them.
//
// In memory each list is a "list text": the names joined by commas with a comma before the first
// and after the last (",A,B," ; "," when empty), so that a name N is in a list when the text holds
// ",N,". The file is lines in three sections opened by "[include]", "[exclude]" and "[force]";
// "#" lines and empty lines are comments; a line may hold several names separated by "," or ";".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"

namespace kelvo::skinshift {

// The most of the list file that is read; a longer file is logged and read as no list at all.
// The download takes no longer list.
inline constexpr std::size_t kMaxListBytes = skinmods::kMaxListBytes;

// The tags a list-editing screen gives a name.
inline constexpr std::string_view kTagInclude = "[+INC]";
inline constexpr std::string_view kTagExclude = "[-EXC]";
inline constexpr std::string_view kTagForce = "[++FOR]";
inline constexpr std::string_view kTagNone = "[*NA]";

struct ListTexts {
  std::string include = ",";
  std::string exclude = ",";
  std::string force = ",";
  bool operator==(const ListTexts&) const = default;
};

// True when the list text holds the name as a whole entry (",name,").
bool listHolds(std::string_view listText, std::string_view name);

// The names cleaned as the file's writers and readers clean them (skinmods::cleanNames):
// section words removed, line feeds to commas, blanks, dots, carriage returns and colons
// removed, ";" to ",", then ",,," and ",," each shortened once, and white space stripped.
std::string cleanNames(std::string_view text);
// cleanNames framed as a list text: "," + it + ",", ",,," and ",," shortened once.
std::string listText(std::string_view text);

// The three section texts of a list file's text: for each line of a section, a comma and the
// line (with line feeds, tabs and carriage returns removed and stripped).
struct SectionTexts {
  std::string include;
  std::string exclude;
  std::string force;
};
SectionTexts readSections(std::string_view text);
// Section texts cleaned into list texts.
ListTexts listTexts(const SectionTexts& sections);
// readSections cleaned into list texts.
ListTexts readLists(std::string_view text);

// The file's text as a save writes it: the three sections with their headers and the given
// names lines (already cleaned), eleven lines, no line feed after the last.
std::string listFile(std::string_view includeLine, std::string_view excludeLine, std::string_view forceLine);

// A name with its tag, as a list-editing screen hands it to a save.
struct TaggedEntry {
  std::string name;
  std::string tag;
};

// The replacing save's file text (SkinShift::replaceLists): each section holds the names tagged
// for it, each once, in entry order; names with any other tag are left out.
std::string replacingSave(const std::vector<TaggedEntry>& entries);

// The merged save (SkinShift::mergeLists) over the lists as they stand: every entry's name is
// taken out of the lists other than its tag's (entry by entry, in `lists`), and appended to its
// tag's list when not there yet. Returns the file text; `lists` is left as the removals made it.
std::string mergedSave(ListTexts& lists, const std::vector<TaggedEntry>& entries);

// The list text without the entries equal to name (and without empty entries), framed again.
std::string withoutName(std::string_view listText, std::string_view name);

}  // namespace kelvo::skinshift
