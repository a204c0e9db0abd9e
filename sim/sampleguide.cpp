/*
 * Makes a week's XMLTV guide and its channel map from one fixed table, and puts both under a root.
 * The table supplies the ids of both texts, so they match; a seeded generator picks shows and
 * lengths, so the guide depends on nothing but the table and the local midnight of the given
 * moment. writeSampleGuide calls the two makers only for a file whose stamp does not hold. A
 * change to the table or the makers therefore needs a higher kSampleGuideVersion, or files already
 * stamped today stay as they are.
 */
#include "sampleguide.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <iterator>
#include <cstdint>
#include <string_view>
#include <vector>

#include "e2/base/clock.hpp"
#include "e2/base/files.hpp"
#include "e2/text/time.hpp"
#include "install.hpp"

namespace kelvobox {

namespace {

// The texts go into the XML without escaping, so they must hold no bare & or <. The views do not
// own their text; here they point at string literals.
struct Show {
  std::string_view title;
  std::string_view category;
  std::string_view description;  // ending with the age rating as broadcasters give it: "(+12)", "(TP)" for all
};

struct Channel {
  std::string_view id;
  std::string_view ref;
  // Lengths go up from shortest in steps of 5, so longest is reached only when the difference is a
  // multiple of 5. shortest must be above 0, or the guide's loop might not advance.
  int shortest, longest;  // minutes
  // Must not be empty: its size is the divisor when a show is drawn.
  std::vector<Show> shows;
};

// Built at the first call and kept until the program ends, so references into it stay good. The
// order counts: a channel's position gives its seed in sampleGuide, and one inserted in the middle
// changes the programmes of those after it.
const std::vector<Channel>& channels() {
  static const std::vector<Channel> list{
      {"kelvo.one", "1:0:19:1001:401:1:C00000:0:0:0:", 30, 90,
       {{"Morning Light", "Entertainment", "Guests, music and the day ahead. (TP)"},
        {"The Garden Hour", "Gardening", "Winter pruning and a visit to a walled garden. (TP)"},
        {"Kitchen Stories", "Cookery", "Three cooks, one market basket, sixty minutes. (TP)"},
        {"City Detectives", "Crime", "A stolen painting leads the team to the harbour. (+12)"},
        {"Quiz Night", "Game show", "Four teams answer for the weekly prize. (TP)"},
        {"Evening News", "News", "The day's stories from home and abroad. (TP)"}}},
      {"kelvo.two", "1:0:19:1002:401:1:C00000:0:0:0:", 30, 90,
       {{"Harbour Lane", "Soap", "Old friends meet again at the harbour cafe. (+7)"},
        {"Family Matters", "Sitcom", "The twins plan a surprise that goes wrong. (+7)"},
        {"The Inspector", "Drama", "A quiet village hides a loud secret. (+12)"},
        {"Science Now", "Science", "How bridges carry what they carry. (TP)"},
        {"Old Roads", "Travel", "Along the salt road from the coast to the hills. (TP)"}}},
      {"kelvo.news", "1:0:1:1003:401:1:C00000:0:0:0:", 30, 60,
       {{"News", "News", "Headlines and reports. (TP)"},
        {"Business Today", "Business", "Markets, companies and the money behind them. (TP)"},
        {"World Report", "Current affairs", "Correspondents on the week's events. (TP)"},
        {"The Debate", "Debate", "Two guests, one question. (TP)"}}},
      {"kelvo.sport", "1:0:19:2001:402:1:C00000:0:0:0:", 45, 120,
       {{"Football Live", "Football", "The league's match of the day, live. (TP)"},
        {"Tennis Highlights", "Tennis", "The best rallies of the tournament. (TP)"},
        {"Motor Sport Weekly", "Motor Sport", "Races, drivers and the season so far. (TP)"},
        {"Athletics", "Athletics", "The indoor meeting from the national arena. (TP)"}}},
      {"kelvo.kids", "1:0:1:2002:402:1:C00000:0:0:0:", 30, 60,
       {{"Cartoon Club", "Cartoon", "Three short cartoons and a song. (TP)"},
        {"Little Explorers", "Pre-school", "Where do the birds go in winter? (TP)"},
        {"Puppet Town", "Children's", "The puppets open a shop. (TP)"}}},
      {"kelvo.movies", "1:0:19:2003:402:1:C00000:0:0:0:", 90, 120,
       {{"The Silent Valley", "Western", "A stranger rides into a town that keeps its secrets. (+12)"},
        {"Rain over Paris", "Romance", "Two strangers share an umbrella and a week. (+7)"},
        {"Last Train West", "Thriller", "A courier, a case and a night train. (+16)"},
        {"Galaxy Road", "Science fiction", "The crew of a cargo ship finds a signal. (+12)"},
        {"A Quiet Comedy", "Comedy", "A librarian inherits a circus. (TP)"}}},
      {"kelvo.radio", "1:0:2:3001:403:1:C00000:0:0:0:", 60, 120,
       {{"Morning Show", "Music", "Music and talk for the early hours. (TP)"},
        {"Pop Hits", "Pop", "The week's chart, counted down. (TP)"},
        {"Talk Radio", "Discussion", "Listeners call in on the question of the day. (TP)"}}},
      {"kelvo.jazz", "1:0:2:3002:403:1:C00000:0:0:0:", 60, 120,
       {{"Jazz Standards", "Jazz", "Classic recordings from the great bands. (TP)"},
        {"Blue Notes", "Jazz", "Blues and its children. (TP)"},
        {"Late Night Jazz", "Jazz", "Quiet records for late listeners. (TP)"}}},
  };
  return list;
}

// A small deterministic generator (a linear congruential one).
class Numbers {
 public:
  // The multiplication, which wraps at 32 bits, spreads neighbouring seeds: 1 starts at
  // 2654435762, 2 at 1013904227.
  explicit Numbers(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  // Gives a number from 0 to n - 1; n must be above 0. The low 8 bits are dropped because they
  // repeat quickly in such a generator: the lowest one merely alternates.
  int below(int n) {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(n));
  }

 private:
  std::uint32_t state_;
};

// Written in UTC, so a clock change within the week makes no time ambiguous. Moment 0 gives
// "19700101000000 +0000".
std::string xmltvTime(std::time_t t) {
  const std::tm u = e2::text::gmtime(t);
  return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02} +0000", u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour,
                     u.tm_min, u.tm_sec);
}

std::time_t localMidnight(std::time_t now) {
  std::tm day = e2::Clock::localTime(now);
  day.tm_hour = day.tm_min = day.tm_sec = 0;
  // On the day of a clock change, midnight may have another offset than now; -1 lets mktime find
  // it instead of keeping the flag of now.
  day.tm_isdst = -1;
  return std::mktime(&day);
}

}  // namespace

std::string sampleChannelMap() {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<channels>\n";
  for (const auto& c : channels()) out += fmt::format("<channel id=\"{}\">{}</channel>\n", c.id, c.ref);
  return out + "</channels>\n";
}

std::string sampleGuide(std::time_t now) {
  const std::time_t start = localMidnight(now);
  // Counts days of 24 hours, so after a clock change the end is not a local midnight. The loop
  // below tests starts only: the last programme may run past this.
  const std::time_t end = start + kGuideDays * 86400;
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tv generator-info-name=\"kelvobox\">\n";
  out.reserve(512 * 1024);  // a week of eight channels takes about 380 KB
  for (const auto& c : channels()) out += fmt::format("  <channel id=\"{}\"/>\n", c.id);
  std::uint32_t seed = 1;
  for (const auto& c : channels()) {
    // A generator of its own keeps a channel's programmes unaffected by edits to another's shows.
    // The seed does not depend on the date, so another day gets the same sequence from its own
    // midnight.
    Numbers numbers(seed++);
    int episode = 1;
    for (std::time_t t = start; t < end;) {
      const Show& show = c.shows[static_cast<std::size_t>(numbers.below(static_cast<int>(c.shows.size())))];
      // For 30 to 90 minutes below(13) gives 0 to 12, hence 30, 35, ... 90. Drawing the length
      // before the show would change the whole guide.
      const int minutes = c.shortest + 5 * numbers.below((c.longest - c.shortest) / 5 + 1);
      const std::time_t stop = t + minutes * 60;
      fmt::format_to(
          std::back_inserter(out),
          "  <programme start=\"{}\" stop=\"{}\" channel=\"{}\">\n    <title lang=\"en\">{}</title>\n"
          "    <sub-title lang=\"en\">Episode {}</sub-title>\n    <desc lang=\"en\">{}</desc>\n"
          "    <category lang=\"en\">{}</category>\n  </programme>\n",
          xmltvTime(t), xmltvTime(stop), c.id, show.title, episode, show.description, show.category);
      ++episode;
      t = stop;
    }
  }
  return out + "</tv>\n";
}

bool writeSampleGuide(const std::filesystem::path& root, std::time_t now, const std::optional<struct timespec>& laidAt) {
  // Each file is stamped with the day it was made for: its modification time is that local
  // midnight, with kSampleGuideVersion as nanoseconds. A run on the same day finds the stamp and
  // neither makes nor reads the guide; a file changed since has another time, or (with its time
  // put back) a status change after the fresh root was laid, and is made again (written only when
  // it differs).
  const timespec stamp{localMidnight(now), kSampleGuideVersion};
  bool made = false;
  // Takes a function rather than the text, so that a file with a good stamp costs one lstat and no
  // text is built.
  auto put = [&](const char* file, const auto& make) {
    const auto path = root / "etc/epgimport" / file;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails the regular-file test and the text is
    // made. Without laidAt the stamp alone decides.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtim.tv_sec == stamp.tv_sec &&
        st.st_mtim.tv_nsec == stamp.tv_nsec && !(laidAt && changedSince(st, *laidAt))) {
      return;
    }
    made = true;
    const std::string text = make();
    // made is already set: the result is true even when the text proves equal and just the stamp
    // is renewed.
    if (const auto there = e2::readFile(path); !there || *there != text) e2::writeFileAtomic(path, text);
    // Has to come after the write, which sets a new modification time. UTIME_OMIT leaves the
    // access time alone.
    const timespec times[2] = {{0, UTIME_OMIT}, stamp};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);  // without it, made again next run
  };
  // The map is the same on any day, but shares the daily stamp and so is made again with the
  // guide.
  put("kelvo.channels.xml", [] { return sampleChannelMap(); });
  put("kelvo.xml", [&] { return sampleGuide(now); });
  return made;
}

}  // namespace kelvobox
