/*
 * Builds the list of words offered while the user types. findSuggestions joins the history's texts
 * with a vocabulary of fixed words, the default recording folder and texts made from the current
 * time, keeps those that start with the typed letters and sorts them without regard to case. Time,
 * translation and folder all come in through Surroundings, so the result depends only on the
 * arguments.
 */
#include "Plugins/Extensions/kelvoMenu/keyquill/suggestions.hpp"

#include <algorithm>

#include "Plugins/Extensions/kelvoMenu/keyquill/keyquill.hpp"
#include "e2/base/clock.hpp"
#include "e2/text/sort.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::keyquill {

namespace {

using Tr = std::function<std::string(std::string_view)>;

constexpr std::string_view kUntranslatedBefore[] = {
    "http://", "http://www.", "www.", kMakerAddress,
    "/hdd/", "/hdd/backup/", "/hdd/movie/", "/media/", "/media/hdd/", "/media/mmc/", "/media/usb/", "/media/net/",
    "/etc/", "/usr/lib/enigma2/python/", "/usr/share/enigma2/", "/lib/modules/", "/home/root/logs/",
    "kelvoTeam",
};
constexpr std::string_view kGenres[] = {
    "Sport", "Film", "Comedy", "Series", "Terror", "Adventure", "Drama", "Documentary", "Music",
    "Science fiction", "Entertainment", "Cinema", "Soccer", "Basketball", "Backup",
};
constexpr std::string_view kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::string_view kFolderWords[] = {"Copia", "Canales", "Plugins", "Solo_Canales", "Configuracion"};

// A list of texts as Python prints it: ['a', 'b'].
std::string printed(const std::vector<std::string>& words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += ", ";
    out += e2::text::repr(words[i]);
  }
  return out + "]";
}

}  // namespace

Surroundings hostSurroundings() {
  Surroundings s;
  // Taken once, so all date texts of one list describe the same moment.
  s.now = e2::clock().localTime();
  // Looks the text up at each call, so a rebound `_` takes effect. The folder is not set here;
  // suggestionsFor adds it.
  s.tr = [](std::string_view txt) { return localized(txt); };
  return s;
}

// Only genres and weekdays go through tr; addresses, paths and folder words are offered literally.
std::vector<std::string> fixedWords(const Tr& tr) {
  std::vector<std::string> words(std::begin(kUntranslatedBefore), std::end(kUntranslatedBefore));
  for (auto w : kGenres) words.push_back(tr(w));
  for (auto w : kWeekdays) words.push_back(tr(w));
  words.insert(words.end(), std::begin(kFolderWords), std::end(kFolderWords));
  return words;
}

// Gives four pairs, each a "Backup" name followed by the plain date text it is made from. The
// names have "/" and ":" replaced, since a "/" would split a file name into folders: 09:07 becomes
// 09.07.
std::vector<std::string> dateTexts(const std::tm& now, const Tr& tr) {
  using e2::text::replace;
  auto f = [&now](std::string_view format) { return e2::text::strftime(format, now); };
  const std::string S = f("%d/%m/%Y"), T = f("%d/%m/%Y %H:%M"), D = f("%d"), Y = f("%Y"), H = f("%H:%M");
  const std::string W = tr(f("%A")), M = tr(f("%B")), B = tr("Backup");
  const std::string L = W + ", " + D + "/" + M + "/" + Y;
  // The slashes go first, then the comma with its blank, so "Monday, 05/" becomes "Monday-05-".
  const std::string E = replace(replace(B + "_" + L, "/", "-"), ", ", "-");
  return {
      replace(B + "_" + S, "/", "-"),
      S,
      replace(replace(replace(B + "_" + T, "/", "-"), ":", "."), " ", "_"),
      T,
      E,
      L,
      replace(E + "_" + H, ":", "."),
      L + " " + H,
  };
}

std::vector<std::string> vocabulary(const Surroundings& s) {
  std::vector<std::string> words = fixedWords(s.tr);
  // A folder already offered, or a part of one, is not offered again.
  if (s.defaultPath && printed(words).find(*s.defaultPath) == std::string::npos) words.push_back(*s.defaultPath);
  auto dates = dateTexts(s.now, s.tr);
  words.insert(words.end(), dates.begin(), dates.end());
  return words;
}

// No prefix and an empty prefix both match every text.
bool matchesPrefix(std::string_view text, const std::optional<std::string>& prefix) {
  if (!prefix) return true;
  // Counted in characters, not bytes, so an accented letter is not split. The text is cut before
  // upper-casing because in Unicode that can change the number of characters.
  const auto n = static_cast<long>(e2::text::len(*prefix));
  return e2::text::upper(e2::text::slice(text, 0, n)) == e2::text::upper(*prefix);
}

std::vector<std::string> findSuggestions(const std::optional<std::string>& prefix,
                                         const std::vector<std::string>& recent, const Surroundings& s) {
  std::vector<std::string> out;
  for (const auto& t : recent) {
    if (matchesPrefix(t, prefix)) out.push_back(t);
  }
  for (auto& w : vocabulary(s)) {
    // The comparison is exact, so a history text "film" does not keep the word "Film" out. Repeats
    // within the history itself stay.
    if (std::find(out.begin(), out.end(), w) != out.end()) continue;
    if (matchesPrefix(w, prefix)) out.push_back(std::move(w));
  }
  // Being stable, the sort leaves texts that differ only in case in the order they were added: the
  // history's "film" stays ahead of the vocabulary's "Film".
  e2::text::stableSort(out, [](const std::string& t) { return e2::text::lower(t); });
  return out;
}

}  // namespace kelvo::keyquill
