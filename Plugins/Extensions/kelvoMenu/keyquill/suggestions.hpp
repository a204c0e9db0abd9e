#pragma once
// Word suggestions for the first letters typed on the keyboard: the recent texts and the
// entries of a small vocabulary (web-address beginnings, box folders, programme genres,
// weekdays, folder words, the default recording folder and texts of the present date) that
// begin with the letters, compared without regard to case, in alphabetical order without
// regard to case.
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::keyquill {

// The maker's web address, one of the web-address beginnings offered.
inline constexpr std::string_view kMakerAddress = "http://www.kelvoteam.example";

// What a call reads of the world: the moment, the translation, the default recording folder
// (nothing when it could not be read).
struct Surroundings {
  std::tm now{};
  std::function<std::string(std::string_view)> tr;
  std::optional<std::string> defaultPath;
};

// The host's: the clock's local time, the keyboard's translation; no default folder (the caller
// reads the setting).
Surroundings hostSurroundings();

// The vocabulary's fixed words in their order (the genres and weekdays translated).
std::vector<std::string> fixedWords(const std::function<std::string(std::string_view)>& tr);
// The eight texts of the moment: backup names and dates, with and without the time.
std::vector<std::string> dateTexts(const std::tm& now, const std::function<std::string(std::string_view)>& tr);
// The vocabulary: the fixed words, the default folder unless it occurs in the fixed words' list
// as Python prints it, and the date texts.
std::vector<std::string> vocabulary(const Surroundings& s);

// Whether a text begins with the prefix, ignoring case: its first characters (as many as the
// prefix has, all of it when shorter), upper-cased, equal the prefix upper-cased (full Unicode
// case mapping). No prefix and an empty one match every text.
bool matchesPrefix(std::string_view text, const std::optional<std::string>& prefix);

// The matching recent texts (in their order, duplicates kept) and the matching vocabulary
// entries not among them, sorted by their lower-cased form (stable, by code point).
std::vector<std::string> findSuggestions(const std::optional<std::string>& prefix,
                                         const std::vector<std::string>& recent, const Surroundings& s);

}  // namespace kelvo::keyquill
