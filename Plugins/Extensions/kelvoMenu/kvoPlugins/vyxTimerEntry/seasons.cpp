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

// The captured text of the first match (the first of Python's re.findall), if there is one.
std::optional<std::string> firstCapture(const text::Regex& re, const text::Regex::Subject& s) {
  if (auto m = re.search(s)) return m->str(1);
  return std::nullopt;
}

// The episode a captured text gives: 0 when there is none or it is no integer.
long long episodeOf(const std::optional<std::string>& found) {
  return found ? text::tryParseInt(*found).value_or(0) : 0;
}

}  // namespace

SeasonEpisode extractSeason(std::string_view name, std::string_view description) {
  SeasonEpisode out;
  if (description.empty()) return out;
  const Marks& marks = Marks::get();
  // The description is searched by several marks and from one place after another: checked once.
  const text::Regex::Subject described(description);

  // The title's mark decides when there is one, even when it reads as no number.
  if (const auto titled = firstCapture(marks.titleSeason, text::Regex::Subject(name))) {
    out.season = text::tryParseInt(*titled).value_or(1);
  } else {
    // The first "T<text> " whose text is numeric (str.isnumeric). Numeric text that int()
    // cannot read ("T² ", "T½ ", a Roman numeral) is no season: the season stays 1 and the
    // episode is still looked for. That is the sound reading of such a text; giving up on the
    // whole event there would lose an episode the description does give.
    std::size_t pos = 0;
    while (auto m = marks.season.search(described, pos)) {
      const auto digits = m->str(1);
      if (text::isnumeric(digits)) {
        out.season = text::tryParseInt(digits).value_or(1);
        break;
      }
      pos = static_cast<std::size_t>(m->end());  // never empty: the next match starts after it
    }
  }

  // "\"Episodio 12 " reads up to the blank; when that is no number ("\"Episodio 7\" ..."), the
  // whole quoted text is tried instead.
  if (const auto quoted = firstCapture(marks.quotedEpisode, described)) {
    if (const auto episode = text::tryParseInt(*quoted)) out.episode = *episode;
    else out.episode = episodeOf(firstCapture(marks.doubleQuotedEpisode, described));
  } else if (const auto single = firstCapture(marks.singleQuotedEpisode, described)) {
    out.episode = episodeOf(single);
  } else {
    out.episode = episodeOf(firstCapture(marks.shortEpisode, described));
  }
  return out;
}

}  // namespace kelvo::taskwarden
