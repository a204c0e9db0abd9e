#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seasons.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "e2/text/number.hpp"
#include "e2/text/regex.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::taskwarden {

namespace {

namespace text = e2::text;

// The marks, compiled once: the search reads up to a thousand events a series. A blank is the
// space character alone (a tab or a line break is taken into a mark's text, where int() ignores
// it only around the number), and the dot matches every character, line breaks too.
struct Marks {
  static constexpr text::RegexFlag kFlags = text::re::DOTALL;
  // "(T4)" in the title; "T4 " in the description
  text::Regex titleSeason{R"re(\(T([^\)]+)\))re", kFlags};
  text::Regex season{R"re(T([^ ]+) )re", kFlags};
  // "\"Episodio 12 de 20\"", "\"Episodio 7\"", "'Episodio 7'"
  text::Regex quotedEpisode{R"re("Episodio ([^ ]+) )re", kFlags};
  text::Regex doubleQuotedEpisode{R"re("Episodio ([^"]+)")re", kFlags};
  text::Regex singleQuotedEpisode{R"re('Episodio ([^']+)')re", kFlags};
  // "Ep.12 ", "Ep:12 ", "Ep 12 "
  text::Regex shortEpisode{R"re(Ep.([^ ]+) )re", kFlags};

  static const Marks& get() {
    static const Marks marks;
    return marks;
  }
};

// Each mark begins with a fixed text: no match starts before the first place that text stands,
// and where it stands nowhere there is no match and the matcher is not asked.
constexpr std::string_view kTitleSeasonStart = "(T", kSeasonStart = "T", kQuotedStart = "\"Episodio ",
                           kSingleQuotedStart = "'Episodio ", kShortStart = "Ep";

// The episode a captured text gives: 0 when there is none or it is no integer.
long long episodeOf(const std::optional<std::string>& found) {
  return found ? text::tryParseInt(*found).value_or(0) : 0;
}

}  // namespace

SeasonEpisode extractSeason(std::string_view name, std::string_view description) {
  constexpr auto kNowhere = std::string_view::npos;
  SeasonEpisode out;
  if (description.empty()) return out;
  const Marks& marks = Marks::get();
  // The description is searched by several marks and from one place after another: checked once,
  // and only when a mark's fixed text stands in it.
  std::optional<text::Regex::Subject> described;
  // The captured text of the first match of a mark in the description (the first of Python's
  // re.findall), searched from where its fixed text first stands (`start`), if there is one.
  const auto capture = [&](const text::Regex& re, std::size_t start) -> std::optional<std::string> {
    if (start == kNowhere) return std::nullopt;
    if (!described) described.emplace(description);
    if (auto m = re.search(*described, start)) return m->str(1);
    return std::nullopt;
  };

  // The title's mark decides when there is one, even when it reads as no number.
  std::optional<text::Match> titled;
  if (const std::size_t at = name.find(kTitleSeasonStart); at != kNowhere) {
    titled = marks.titleSeason.search(name, at);
  }
  if (titled) {
    out.season = text::tryParseInt(titled->str(1)).value_or(1);
  } else {
    // The first "T<text> " whose text is numeric (str.isnumeric). Numeric text that int()
    // cannot read ("T² ", "T½ ", a Roman numeral) is no season: the season stays 1 and the
    // episode is still looked for. That is the sound reading of such a text; giving up on the
    // whole event there would lose an episode the description does give.
    for (std::size_t at = description.find(kSeasonStart); at != kNowhere;) {
      if (!described) described.emplace(description);
      const auto m = marks.season.search(*described, at);
      if (!m) break;
      const auto digits = m->str(1);
      if (text::isnumeric(digits)) {
        out.season = text::tryParseInt(digits).value_or(1);
        break;
      }
      // Never empty: the next match starts after it.
      at = description.find(kSeasonStart, static_cast<std::size_t>(m->end()));
    }
  }

  // "\"Episodio 12 " reads up to the blank; when that is no number ("\"Episodio 7\" ..."), the
  // whole quoted text is tried instead.
  const std::size_t quotedAt = description.find(kQuotedStart);
  if (const auto quoted = capture(marks.quotedEpisode, quotedAt)) {
    if (const auto episode = text::tryParseInt(*quoted)) out.episode = *episode;
    else out.episode = episodeOf(capture(marks.doubleQuotedEpisode, quotedAt));
  } else if (const auto single = capture(marks.singleQuotedEpisode, description.find(kSingleQuotedStart))) {
    out.episode = episodeOf(single);
  } else {
    out.episode = episodeOf(capture(marks.shortEpisode, description.find(kShortStart)));
  }
  return out;
}

}  // namespace kelvo::taskwarden
