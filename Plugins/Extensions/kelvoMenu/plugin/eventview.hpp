#pragma once
// The texts of the extended event view: the parental-rating badge, the date and time line, the
// channel line and the duration line, and whether the view's service is a recording. The view
// itself (its widgets, keys and refresh) is bound in eventview_bindings.cpp.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"

namespace kelvo::plugin {

struct RatingBadge {
  std::string text;   // "TP", "G", "+1", "X", "+4" ... "+18"
  std::string color;  // "#rrggbb", the label's background
};

// The display language of the badge: the first two characters of the host's language code,
// with the languages of Spain ("ca", "eu", "ga", "va") counted as "es".
std::string displayLanguage(std::string_view languageCode);

// The badge of a broadcast rating code (the minimum age minus three); none for the codes that
// carry no age (18 to 28, 32 and above) and for negative codes, which no broadcast sends.
std::optional<RatingBadge> ratingBadge(long long code, std::string_view displayLanguage);

// The start of the date line in local time: "Mon, 05-Jan • 21:30". The weekday and month names
// go through `tr`; the weekday loses the accents of á é í ó ú, the month keeps them. Throws
// where local time cannot represent the time.
std::string dateLineStart(std::time_t begin, const Translator& tr);
// The end of the date line: " - " and the end time ("%H:%M", local time).
std::string dateLineEnd(std::time_t end);

// The channel line: the channel label's text, " • ", the event's name.
std::string channelLine(std::string_view channel, std::string_view eventName);

// The duration line: "%d min" through `tr`, filled with the whole minutes, then the duration as
// hours and minutes, "90 min (01:30)"; hours go past 24 ("1500 min (25:00)").
std::string durationLine(long long seconds, const Translator& tr);

// Whether the view's service is a recorded file: not a group, a path, and no URL ("%3a//",
// a stream) in the reference's text.
bool isRecordedFile(bool group, std::string_view path, std::string_view referenceText);

}  // namespace kelvo::plugin
