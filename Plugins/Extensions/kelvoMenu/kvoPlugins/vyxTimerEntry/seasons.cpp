#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seasons.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "e2/text/codec.hpp"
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

// Each mark is a fixed text, for "Ep." one character of any kind (the dot), then the captured run
// of one or more characters that are not its end character, then that end character.
struct Mark {
  std::string_view start;
  bool anyCharacter;
  char end;
};
constexpr Mark kTitleSeason{"(T", false, ')'}, kSeason{"T", false, ' '}, kQuoted{"\"Episodio ", false, ' '},
    kDoubleQuoted{"\"Episodio ", false, '"'}, kSingleQuoted{"'Episodio ", false, '\''}, kShort{"Ep", true, ' '};

// A mark found: its captured text and the place just past it.
struct Found {
  std::string capture;
  std::size_t end;
};

// The first match of a mark at or after `from` in UTF-8 text, found over the bytes as the
// regular expression finds it over the characters: an end character (a blank, a quote, a
// bracket) is never part of another character. At each place the fixed text stands, the capture
// runs to the next end character; where it would be empty there is no match there, and the next
// place is tried; with no end character left, none is found.
std::optional<Found> findInUtf8(std::string_view text, const Mark& mark, std::size_t from) {
  for (std::size_t at = text.find(mark.start, from); at != std::string_view::npos; at = text.find(mark.start, at + 1)) {
    std::size_t capture = at + mark.start.size();
    if (mark.anyCharacter) {
      if (capture >= text.size()) return std::nullopt;
      capture += e2::text::decodeAt(text, capture).len;
    }
    const std::size_t end = text.find(mark.end, capture);
    if (end == std::string_view::npos) return std::nullopt;
    if (end > capture) return Found{std::string(text.substr(capture, end - capture)), end + 1};
  }
  return std::nullopt;
}

// The episode a captured text gives: 0 when there is none or it is no integer.
long long episodeOf(const std::optional<Found>& found) {
  return found ? text::tryParseInt(found->capture).value_or(0) : 0;
}

// The marks read by a finder of the first match of a mark in the title or the description.
template <typename Find>
SeasonEpisode readMarks(Find&& find) {
  SeasonEpisode out;
  // The title's mark decides when there is one, even when it reads as no number.
  if (const auto titled = find(kTitleSeason, true, 0)) {
    out.season = text::tryParseInt(titled->capture).value_or(1);
  } else {
    // The first "T<text> " whose text is numeric (str.isnumeric). Numeric text that int()
    // cannot read ("T² ", "T½ ", a Roman numeral) is no season: the season stays 1 and the
    // episode is still looked for. That is the sound reading of such a text; giving up on the
    // whole event there would lose an episode the description does give.
    for (auto m = find(kSeason, false, 0); m; m = find(kSeason, false, m->end)) {
      if (text::isnumeric(m->capture)) {
        out.season = text::tryParseInt(m->capture).value_or(1);
        break;
      }
    }
  }
  // "\"Episodio 12 " reads up to the blank; when that is no number ("\"Episodio 7\" ..."), the
  // whole quoted text is tried instead.
  if (const auto quoted = find(kQuoted, false, 0)) {
    if (const auto episode = text::tryParseInt(quoted->capture)) out.episode = *episode;
    else out.episode = episodeOf(find(kDoubleQuoted, false, 0));
  } else if (const auto single = find(kSingleQuoted, false, 0)) {
    out.episode = episodeOf(single);
  } else {
    out.episode = episodeOf(find(kShort, false, 0));
  }
  return out;
}

}  // namespace

SeasonEpisode extractSeason(std::string_view name, std::string_view description) {
  if (description.empty()) return {};
  // UTF-8 texts, as guides give them: found over the bytes, without the matcher.
  if (e2::text::isValidUtf8(name) && e2::text::isValidUtf8(description)) {
    return readMarks([&](const Mark& mark, bool title, std::size_t from) {
      return findInUtf8(title ? name : description, mark, from);
    });
  }
  // Other bytes: each mark's expression, as the matcher reads such text. The description is
  // searched by several marks and from one place after another: checked once, and only when a
  // mark's fixed text stands in it.
  const Marks& marks = Marks::get();
  std::optional<text::Regex::Subject> described;
  return readMarks([&](const Mark& mark, bool title, std::size_t from) -> std::optional<Found> {
    const std::string_view in = title ? name : description;
    const std::size_t at = in.find(mark.start, from);
    if (at == std::string_view::npos) return std::nullopt;
    const text::Regex& re = &mark == &kTitleSeason    ? marks.titleSeason
                            : &mark == &kSeason       ? marks.season
                            : &mark == &kQuoted       ? marks.quotedEpisode
                            : &mark == &kDoubleQuoted ? marks.doubleQuotedEpisode
                            : &mark == &kSingleQuoted ? marks.singleQuotedEpisode
                                                      : marks.shortEpisode;
    std::optional<text::Match> m;
    if (title) {
      m = re.search(name, at);
    } else {
      if (!described) described.emplace(description);
      m = re.search(*described, at);
    }
    if (!m) return std::nullopt;
    return Found{m->str(1), static_cast<std::size_t>(m->end())};
  });
}

}  // namespace kelvo::taskwarden
