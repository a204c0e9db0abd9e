/*
 * Turns plain event values into the view's texts and decides whether a service is a recording. The
 * functions keep no state and touch no widgets: ExtendedView reads the event, calls them and puts
 * the results on its labels. The two date functions each give one half of the same line.
 */
#include "Plugins/Extensions/kelvoMenu/plugin/eventview.hpp"

#include <cstdlib>

#include "e2/text/format.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::plugin {

namespace {

constexpr std::string_view kBullet = " \u2022 ";

constexpr std::string_view kGreen = "#28a351";

// The first three characters, the first upper case and the others lower case.
std::string shortName(std::string_view name) { return e2::text::capitalize(e2::text::slice(name, 0, 3)); }

}  // namespace

std::string displayLanguage(std::string_view languageCode) {
  std::string two = e2::text::slice(languageCode, 0, 2);
  if (two == "ca" || two == "eu" || two == "ga" || two == "va") return "es";
  return two;
}

std::optional<RatingBadge> ratingBadge(long long code, std::string_view language) {
  // These codes must be taken before the arithmetic below, which would turn 0 into "+3".
  if (code == 0 || code == 29 || code == 16 || code == 17) {
    return RatingBadge{language == "es" ? "TP" : "G", std::string(kGreen)};
  }
  if (code == 30) return RatingBadge{"+1", std::string(kGreen)};
  if (code == 31) return RatingBadge{"X", "#ff0000"};
  if (code > 15 || code < 0) return std::nullopt;
  // Codes 1 to 15 get here: 5 gives "+8" in green, 6 gives "+9" in blue, 15 gives "+18" in red.
  const long long age = code + 3;
  const char* color = age <= 8 ? "#28a351" : age <= 13 ? "#4177ac" : age <= 17 ? "#cc5100" : "#cc0000";
  return RatingBadge{e2::text::pyformat("+%d", age), color};
}

std::string dateLineStart(std::time_t begin, const Translator& tr) {
  const std::tm t = e2::text::localtime(begin);
  const std::string day = e2::text::strftime("%d", t);
  // The full name is translated first and cut afterwards, so the short form follows the translated
  // word.
  const std::string month = tr(e2::text::strftime("%B", t));
  std::string weekday = tr(e2::text::strftime("%A", t));
  for (auto [accented, plain] : {std::pair{"\u00e1", "a"}, {"\u00e9", "e"}, {"\u00ed", "i"}, {"\u00f3", "o"},
                                 {"\u00fa", "u"}}) {
    weekday = e2::text::replace(weekday, accented, plain);
  }
  return shortName(weekday) + ", " + day + "-" + shortName(month) + std::string(kBullet) +
         e2::text::strftime("%H:%M", t);
}

std::string dateLineEnd(std::time_t end) { return " - " + e2::text::strftime("%H:%M", e2::text::localtime(end)); }

// The label that supplies `channel` also receives the result, so refresh calls the setService slot
// first; joining onto an earlier result would repeat the event name.
std::string channelLine(std::string_view channel, std::string_view eventName) {
  return std::string(channel) + std::string(kBullet) + std::string(eventName);
}

std::string durationLine(long long seconds, const Translator& tr) {
  // Whole minutes, cut toward zero; the hours and minutes are those of the duration itself.
  const long long minutes = seconds / 60;
  // Dividing the absolute value keeps minus signs out of both fields; -5400 seconds gives "-90 min
  // (-01:30)".
  const long long whole = std::llabs(minutes);
  return e2::text::pyformat(tr("%d min"), minutes) + " (" + (minutes < 0 ? "-" : "") +
         e2::text::pyformat("%02d:%02d", whole / 60, whole % 60) + ")";
}

bool isRecordedFile(bool group, std::string_view path, std::string_view referenceText) {
  if (group || path.empty()) return false;
  return referenceText.find("%3a//") == std::string_view::npos;
}

}  // namespace kelvo::plugin
