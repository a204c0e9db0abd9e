/*
 * Turns XMLTV guides into EPG events and channel maps into lists of service references, both read
 * through readImportXml with a handler of start, end and text calls. GuideHandler keeps a stack of
 * the open elements' tags, so that a name counts only in its proper place, gathers one programme
 * at a time and hands it to the caller's function at its end tag. A guide refused late may
 * therefore already have handed programmes on. A channel map is gathered whole first, and
 * ChannelMap::read stores its entries only once the text was read well. Times, zones, ratings and
 * categories are turned into numbers by free functions that answer nothing for what they cannot
 * read.
 */
#include "e2/epg/xmltv.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "e2/base/log.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/epg/importxml.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {

namespace {

// The primary language of a lang attribute or a box language ("en" of "en_GB", "en-GB").
std::string_view primaryLanguage(std::string_view lang) {
  // When a separator is missing, find gives npos, the largest value, so min picks the other one;
  // with neither, substr takes the whole text. "en_GB" gives min(2, npos) = 2 and so "en".
  return lang.substr(0, std::min(lang.find('_'), lang.find('-')));
}

// An empty text is not digits, so callers need no check of their own for a missing part.
bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks nothing: the text must be all digits and short enough for an int. The callers here pass
// two or three digits they have already tested.
int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // Counts years from March, so that the leap day falls at a year's end and needs no case of its
  // own. January and February belong to the year before.
  y -= m <= 2;
  // Division rounds toward zero, so a negative year is first moved down to get the 400-year era it
  // lies in; yoe then stays within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The day of the March-based year: (153 * month + 2) / 5 gives the days before a month, with
  // March as 0. January is month 10, so 1532 / 5 = 306 days come before it.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For 1970-01-01
  // itself: era 4, yoe 369, doy 306, doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A zone offset in seconds east of UTC: "+0100", "-05:30", "+01", "Z", "UTC", "GMT".
std::optional<long> zoneOffset(std::string_view zone) {
  // A stamp without a zone is taken as UTC.
  if (zone.empty() || zone == "Z" || zone == "UTC" || zone == "GMT") return 0;
  if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
  const long sign = zone[0] == '-' ? -1 : 1;
  zone.remove_prefix(1);
  std::string_view hh, mm = "00";
  // Three forms are taken after the sign: four digits, two and two around a colon, or hours alone
  // with the minutes left at "00". A single digit, as in "+5", is refused.
  if (zone.size() == 4 && digits(zone)) {
    hh = zone.substr(0, 2);
    mm = zone.substr(2);
  } else if (zone.size() == 5 && zone[2] == ':') {
    hh = zone.substr(0, 2);
    mm = zone.substr(3);
  } else if (zone.size() == 2) {
    hh = zone;
  } else {
    return std::nullopt;
  }
  // digits stands before number, which relies on it: the colon and two-character forms have not
  // been tested until here.
  if (!digits(hh) || !digits(mm) || number(hh) > 14 || number(mm) > 59) return std::nullopt;
  // The sign covers the minutes too: "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
  return sign * (number(hh) * 3600L + number(mm) * 60L);
}

// The word must be written in lower case: genreOfCategory folds the category and compares it byte
// for byte, so an entry with a capital would never match.
struct GenreWord {
  std::string_view word;
  int level1;
  int level2;
};

// English category words of XMLTV guides and their DVB content nibbles.
constexpr std::array kGenreWords{
    GenreWord{"movie", 0x1, 0x0},           GenreWord{"movies", 0x1, 0x0},
    GenreWord{"film", 0x1, 0x0},            GenreWord{"films", 0x1, 0x0},
    GenreWord{"drama", 0x1, 0x0},           GenreWord{"movie / drama", 0x1, 0x0},
    GenreWord{"thriller", 0x1, 0x1},        GenreWord{"crime", 0x1, 0x1},
    GenreWord{"detective", 0x1, 0x1},       GenreWord{"mystery", 0x1, 0x1},
    GenreWord{"adventure", 0x1, 0x2},       GenreWord{"western", 0x1, 0x2},
    GenreWord{"war", 0x1, 0x2},             GenreWord{"action", 0x1, 0x2},
    GenreWord{"science fiction", 0x1, 0x3}, GenreWord{"sci-fi", 0x1, 0x3},
    GenreWord{"fantasy", 0x1, 0x3},         GenreWord{"horror", 0x1, 0x3},
    GenreWord{"comedy", 0x1, 0x4},          GenreWord{"sitcom", 0x1, 0x4},
    GenreWord{"soap", 0x1, 0x5},            GenreWord{"soap opera", 0x1, 0x5},
    GenreWord{"melodrama", 0x1, 0x5},       GenreWord{"romance", 0x1, 0x6},
    GenreWord{"historical drama", 0x1, 0x7}, GenreWord{"adult", 0x1, 0x8},
    GenreWord{"news", 0x2, 0x0},            GenreWord{"current affairs", 0x2, 0x0},
    GenreWord{"weather", 0x2, 0x1},         GenreWord{"news magazine", 0x2, 0x2},
    GenreWord{"documentary", 0x2, 0x3},     GenreWord{"discussion", 0x2, 0x4},
    GenreWord{"interview", 0x2, 0x4},       GenreWord{"debate", 0x2, 0x4},
    GenreWord{"show", 0x3, 0x0},            GenreWord{"entertainment", 0x3, 0x0},
    GenreWord{"reality", 0x3, 0x0},         GenreWord{"game show", 0x3, 0x1},
    GenreWord{"quiz", 0x3, 0x1},            GenreWord{"variety", 0x3, 0x2},
    GenreWord{"talk show", 0x3, 0x3},       GenreWord{"sport", 0x4, 0x0},
    GenreWord{"sports", 0x4, 0x0},          GenreWord{"sports magazine", 0x4, 0x2},
    GenreWord{"football", 0x4, 0x3},        GenreWord{"soccer", 0x4, 0x3},
    GenreWord{"tennis", 0x4, 0x4},          GenreWord{"athletics", 0x4, 0x6},
    GenreWord{"motor sport", 0x4, 0x7},     GenreWord{"motorsport", 0x4, 0x7},
    GenreWord{"water sport", 0x4, 0x8},     GenreWord{"winter sports", 0x4, 0x9},
    GenreWord{"equestrian", 0x4, 0xA},      GenreWord{"martial sports", 0x4, 0xB},
    GenreWord{"children", 0x5, 0x0},        GenreWord{"children's", 0x5, 0x0},
    GenreWord{"childrens", 0x5, 0x0},       GenreWord{"kids", 0x5, 0x0},
    GenreWord{"youth", 0x5, 0x0},           GenreWord{"pre-school", 0x5, 0x1},
    GenreWord{"preschool", 0x5, 0x1},       GenreWord{"cartoon", 0x5, 0x5},
    GenreWord{"cartoons", 0x5, 0x5},        GenreWord{"animation", 0x5, 0x5},
    GenreWord{"music", 0x6, 0x0},           GenreWord{"rock", 0x6, 0x1},
    GenreWord{"pop", 0x6, 0x1},             GenreWord{"classical music", 0x6, 0x2},
    GenreWord{"classical", 0x6, 0x2},       GenreWord{"folk", 0x6, 0x3},
    GenreWord{"jazz", 0x6, 0x4},            GenreWord{"musical", 0x6, 0x5},
    GenreWord{"opera", 0x6, 0x5},           GenreWord{"ballet", 0x6, 0x6},
    GenreWord{"dance", 0x6, 0x0},           GenreWord{"arts", 0x7, 0x0},
    GenreWord{"art", 0x7, 0x0},             GenreWord{"culture", 0x7, 0x0},
    GenreWord{"arts / culture", 0x7, 0x0},  GenreWord{"performing arts", 0x7, 0x1},
    GenreWord{"fine arts", 0x7, 0x2},       GenreWord{"religion", 0x7, 0x3},
    GenreWord{"religious", 0x7, 0x3},       GenreWord{"literature", 0x7, 0x5},
    GenreWord{"cinema", 0x7, 0x6},          GenreWord{"fashion", 0x7, 0xB},
    GenreWord{"politics", 0x8, 0x0},        GenreWord{"social", 0x8, 0x0},
    GenreWord{"economics", 0x8, 0x2},       GenreWord{"business", 0x8, 0x2},
    GenreWord{"finance", 0x8, 0x2},         GenreWord{"consumer", 0x8, 0x2},
    GenreWord{"biography", 0x8, 0x3},       GenreWord{"education", 0x9, 0x0},
    GenreWord{"educational", 0x9, 0x0},     GenreWord{"factual", 0x9, 0x0},
    GenreWord{"history", 0x9, 0x0},         GenreWord{"science", 0x9, 0x2},
    GenreWord{"nature", 0x9, 0x1},          GenreWord{"animals", 0x9, 0x1},
    GenreWord{"environment", 0x9, 0x1},     GenreWord{"wildlife", 0x9, 0x1},
    GenreWord{"technology", 0x9, 0x2},      GenreWord{"medicine", 0x9, 0x3},
    GenreWord{"health", 0xA, 0x4},          GenreWord{"travel", 0xA, 0x1},
    GenreWord{"tourism", 0xA, 0x1},         GenreWord{"leisure", 0xA, 0x0},
    GenreWord{"hobbies", 0xA, 0x0},         GenreWord{"lifestyle", 0xA, 0x0},
    GenreWord{"property", 0xA, 0x0},        GenreWord{"diy", 0xA, 0x2},
    GenreWord{"handicraft", 0xA, 0x2},      GenreWord{"motoring", 0xA, 0x3},
    GenreWord{"fitness", 0xA, 0x4},         GenreWord{"cooking", 0xA, 0x5},
    GenreWord{"cookery", 0xA, 0x5},         GenreWord{"food", 0xA, 0x5},
    GenreWord{"shopping", 0xA, 0x6},        GenreWord{"advertisement", 0xA, 0x6},
    GenreWord{"gardening", 0xA, 0x7},       GenreWord{"live", 0xB, 0x3},
};

// Country codes of rating systems that name no country themselves.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kRatingSystems{{
    {"fsk", "DEU"}, {"bbfc", "GBR"}, {"mpaa", "USA"}, {"vchip", "USA"},
    {"csa", "FRA"}, {"kijkwijzer", "NLD"}, {"pegi", ""}, {"acma", "AUS"},
}};

// A rating's minimum age from its value and its system's country.
std::optional<EpgEvent::Rating> ratingOf(std::string_view valueText, std::string_view systemText) {
  // Answers nothing when the value holds no number or an age outside 4 to 18; an unknown system
  // still gives a rating, just with no country set here.
  const std::string value = text::strip(valueText);
  // The first number of the value is the minimum age: "12", "FSK 16", "16+", "TV-14".
  std::size_t i = 0;
  while (i < value.size() && !(value[i] >= '0' && value[i] <= '9')) ++i;
  // At most three digits are taken, which keeps number within an int. A long run such as "2024" is
  // cut to 202 and then refused by the age range.
  std::size_t j = i;
  while (j < value.size() && j - i < 3 && value[j] >= '0' && value[j] <= '9') ++j;
  if (i == j) return std::nullopt;
  const int age = number(std::string_view(value).substr(i, j - i));
  if (age < 4 || age > 18) return std::nullopt;
  EpgEvent::Rating r;
  // The event holds the age less 3, so ages 4 to 18 become 1 to 15: "FSK 16" is kept as 13.
  r.rating = age - 3;
  const std::string system = text::strip(systemText);
  const std::string folded = text::lower(system);
  // The table goes before the test for a country code, since a system's name can look like one:
  // "CSA" must give "FRA" and not be taken as a country itself.
  for (const auto& [name, country] : kRatingSystems) {
    if (folded == name) {
      r.country = std::string(country);
      return r;
    }
  }
  // Three capital letters are taken as a country code as they stand; the unfolded text is tested,
  // so "deu" is not.
  if (system.size() == 3 && std::all_of(system.begin(), system.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    r.country = system;
  }
  return r;
}

// Numbers the components from 1 in the order they are added: the size is read before the new one
// goes in.
void addComponent(EpgEvent& e, int content, int type, std::string text) {
  e.components.push_back({content, type, static_cast<int>(e.components.size()) + 1, {}, std::move(text)});
}

// An element's text as a handler collects it: the character data before its first child element
// (ElementTree's `text`), into a buffer kept from one element to the next.
class TextCollector {
 public:
  // Collecting into `into` (emptied) until the element ends or a child begins.
  void begin(std::string& into) {
    // Empties the buffer but lets it keep its memory for the next element. The buffer must stay in
    // place until stop, as only a pointer to it is kept.
    into.clear();
    into_ = &into;
  }
  // The handlers call this first at each start and end tag, which is what drops the text after a
  // child element.
  void stop() { into_ = nullptr; }
  void add(const char* data, std::size_t length) {
    // Appends, because the parser may hand on one text in several parts. Text outside a collected
    // element has no buffer and is dropped.
    if (into_) into_->append(data, length);
  }

 private:
  std::string* into_ = nullptr;
};

// The elements of a guide that are read, by where they stand.
enum class Tag : unsigned char {
  // Any element that is not read, or stands in the wrong place. What lies within it is Other too,
  // as no branch of onStart takes it as a parent, so a "title" deep in an unknown element is not
  // mistaken for the programme's.
  Other,
  Tv,
  Programme,
  Title,
  SubTitle,
  Desc,
  Category,
  Rating,
  RatingValue,
  Video,
  VideoAspect,
  VideoQuality,
  Audio,
  AudioStereo,
  Subtitles,
  SubtitlesLanguage,
};

// Of several children of one name, the one in the box language (by its lang attribute), else
// the first.
struct Pick {
  // The flags alone say whether the strings count. After clear they may still hold the last
  // programme's text, which TextCollector::begin empties when a new child is chosen.
  std::string first, match;
  bool hasFirst = false, hasMatch = false;
  void clear() { hasFirst = hasMatch = false; }
  // Where the text of another child goes (nothing when it is not wanted).
  std::string* next(const char* lang, std::string_view language) {
    // The first child in the box language settles it, and later ones are not collected. With
    // language "en" and children "de", "en-GB", "en", the first goes to `first`, the second to
    // `match`, the third nowhere.
    if (hasMatch) return nullptr;
    // The language must already be a primary one, as GuideHandler's constructor makes it, since
    // only the attribute is cut here. An empty one matches nothing, so the first child wins.
    if (!language.empty() && text::asciiEqualNoCase(primaryLanguage(lang ? lang : ""), language)) {
      hasMatch = true;
      return &match;
    }
    if (hasFirst) return nullptr;
    hasFirst = true;
    return &first;
  }
  // A child in the box language wins even when its text is blank; there is no falling back to the
  // first.
  std::string text() const { return hasMatch ? text::strip(match) : hasFirst ? text::strip(first) : std::string(); }
};

// Reads a guide's programmes as expat reads them: each is gathered while it is read and handed on
// at its end.
class GuideHandler final : public ImportHandler {
 public:
  // Origin, language, function and result are kept as views and references, so they must outlive
  // the handler.
  GuideHandler(std::string_view origin, std::string_view language, const std::function<void(XmltvProgramme&&)>& take,
               XmltvRead& read)
      : origin_(origin),
        language_(primaryLanguage(language)),
        take_(take),
        read_(read),
        repeats_(log::Level::Warning, "XMLTV guide " + log::quote(origin)) {
    tags_.reserve(16);
  }

  bool isGuide() const { return isGuide_; }

 protected:
  void onStart(const char* name, const char** attributes) override {
    // Comes before anything is chosen: a child's start ends its parent's text, and a branch below
    // may begin a new one.
    text_.stop();
    const Tag parent = tags_.empty() ? Tag::Other : tags_.back();
    const char* local = localName(name);
    Tag tag = Tag::Other;
    // The root alone decides whether this is a guide. Under any other root its children have the
    // parent Other, so no programme is ever begun.
    if (tags_.empty()) {
      if (std::strcmp(local, "tv") == 0) tag = Tag::Tv;
      isGuide_ = tag == Tag::Tv;
    } else if (parent == Tag::Tv) {
      if (std::strcmp(local, "programme") == 0) {
        tag = Tag::Programme;
        beginProgramme(attributes);
      }
    } else if (parent == Tag::Programme) {
      tag = programmeChild(local, attributes);
    } else if (parent == Tag::Rating) {
      // Only the first value of a rating counts. A later one stays Other and cannot overwrite
      // value_, which is read at the rating's end.
      if (!hasValue_ && std::strcmp(local, "value") == 0) {
        tag = Tag::RatingValue;
        hasValue_ = true;
        text_.begin(value_);
      }
    } else if (parent == Tag::Video && inFirstVideo_) {
      if (!hasAspect_ && std::strcmp(local, "aspect") == 0) {
        tag = Tag::VideoAspect;
        hasAspect_ = true;
        text_.begin(aspect_);
      } else if (!hasQuality_ && std::strcmp(local, "quality") == 0) {
        tag = Tag::VideoQuality;
        hasQuality_ = true;
        text_.begin(quality_);
      }
    } else if (parent == Tag::Audio && inFirstAudio_) {
      if (!hasStereo_ && std::strcmp(local, "stereo") == 0) {
        tag = Tag::AudioStereo;
        hasStereo_ = true;
        text_.begin(stereo_);
      }
    } else if (parent == Tag::Subtitles) {
      if (!hasLanguage_ && std::strcmp(local, "language") == 0) {
        tag = Tag::SubtitlesLanguage;
        hasLanguage_ = true;
        text_.begin(value_);
      }
    }
    // Pushed for unread elements as well, so that the pop in onEnd always takes off the tag of the
    // element that ends.
    tags_.push_back(tag);
  }

  void onEnd(const char*) override {
    text_.stop();
    const Tag tag = tags_.back();
    tags_.pop_back();
    switch (tag) {
      case Tag::Programme:
        endProgramme();
        break;
      case Tag::Category:
        if (auto genre = genreOfCategory(text::strip(value_))) {
          auto& genres = current_.event.genres;
          // Several words can mean one genre: "Movie" and "Film" both give 0x1, 0x0 and are kept
          // once. A category that is not in the table is dropped.
          if (std::find(genres.begin(), genres.end(), *genre) == genres.end()) genres.push_back(*genre);
        }
        break;
      case Tag::Rating:
        // value_ may still hold another element's text when the rating had no value child, hence
        // the test of hasValue_.
        if (auto r = ratingOf(hasValue_ ? std::string_view(value_) : std::string_view(), system_)) {
          current_.event.parentalRatings.push_back(std::move(*r));
        }
        break;
      case Tag::Video:
        inFirstVideo_ = false;
        break;
      case Tag::Audio:
        inFirstAudio_ = false;
        break;
      case Tag::Subtitles: {
        // A missing or unknown type counts as 0x10.
        const int kind = subtitleType_ == "teletext" ? 0x01 : subtitleType_ == "deaf-signed" ? 0x20 : 0x10;
        std::string language = hasLanguage_ ? text::strip(value_) : std::string();
        // The component's text is the language, or the type when there is no language. The entry
        // waits in subtitles_ because components are added only at the programme's end, after
        // video and audio.
        subtitles_.push_back({kind, language.empty() ? subtitleType_ : std::move(language)});
        break;
      }
      default:
        break;
    }
  }

  void onText(const char* data, std::size_t length) override { text_.add(data, length); }

 private:
  void beginProgramme(const char** attributes) {
    // Counts skipped programmes too, from 1, so the number in a log message is the programme's
    // place in the guide.
    ++index_;
    // A fresh programme is needed here, as the last one was moved from or left half filled by a
    // skip.
    current_ = XmltvProgramme{};
    const char* channel = attribute(attributes, "channel");
    const char* start = attribute(attributes, "start");
    const char* stop = attribute(attributes, "stop");
    current_.channel = channel ? channel : "";
    start_.assign(start ? start : "");
    // Keeps a missing stop apart from an empty one: without the attribute the programme is open,
    // while stop="" is a bad time and gets it skipped.
    hasStop_ = stop != nullptr;
    stop_.assign(stop ? stop : "");
    for (auto& p : picks_) p.clear();
    hasVideo_ = hasAudio_ = inFirstVideo_ = inFirstAudio_ = false;
    hasAspect_ = hasQuality_ = hasStereo_ = false;
    subtitles_.clear();
  }

  // Gives the tag of a programme's child and sets up what its end will need. The switch on the
  // first letter only spares comparisons; a name beginning with another letter falls through to
  // Other.
  Tag programmeChild(const char* local, const char** attributes) {
    auto picked = [&](Tag tag, Pick& pick) {
      // When the pick does not want this child, nothing is collected, as onStart has already
      // stopped the collector; the tag is returned all the same.
      if (std::string* into = pick.next(attribute(attributes, "lang"), language_)) text_.begin(*into);
      return tag;
    };
    switch (local[0]) {
      case 't':
        if (std::strcmp(local, "title") == 0) return picked(Tag::Title, picks_[0]);
        break;
      case 's':
        if (std::strcmp(local, "sub-title") == 0) return picked(Tag::SubTitle, picks_[1]);
        if (std::strcmp(local, "subtitles") == 0) {
          const char* type = attribute(attributes, "type");
          subtitleType_.assign(type ? type : "");
          hasLanguage_ = false;
          return Tag::Subtitles;
        }
        break;
      case 'd':
        if (std::strcmp(local, "desc") == 0) return picked(Tag::Desc, picks_[2]);
        break;
      case 'c':
        if (std::strcmp(local, "category") == 0) {
          text_.begin(value_);
          return Tag::Category;
        }
        break;
      case 'r':
        if (std::strcmp(local, "rating") == 0) {
          const char* system = attribute(attributes, "system");
          system_.assign(system ? system : "");
          hasValue_ = false;
          return Tag::Rating;
        }
        break;
      case 'v':
        if (std::strcmp(local, "video") == 0) {
          // Only the first video element is read. At a second one this is false, so its aspect and
          // quality become Other and the values gathered from the first stay.
          inFirstVideo_ = !hasVideo_;
          hasVideo_ = true;
          return Tag::Video;
        }
        break;
      case 'a':
        if (std::strcmp(local, "audio") == 0) {
          inFirstAudio_ = !hasAudio_;
          hasAudio_ = true;
          return Tag::Audio;
        }
        break;
      default:
        break;
    }
    return Tag::Other;
  }

  // Returns nothing, so that endProgramme can count, log and leave in one `return skip(...)`.
  void skip(std::string_view why, std::string_view what = {}) {
    ++read_.skipped;
    repeats_.log(std::to_string(index_), "XMLTV guide {}: programme {} skipped: {}{}", log::quote(origin_), index_, why,
                 what.empty() ? std::string() : " " + log::quote(what));
  }

  // Checks what was gathered and either skips the programme or hands it on. The title is looked at
  // last of the needed parts, so a programme with several faults is logged with the first one met
  // here.
  void endProgramme() {
    XmltvProgramme& out = current_;
    if (out.channel.empty()) return skip("no channel");
    const auto start = parseXmltvTime(start_);
    if (!start) return skip("bad start time", start_);
    out.event.begin = *start;
    if (hasStop_) {
      const auto stop = parseXmltvTime(stop_);
      if (!stop) return skip("bad stop time", stop_);
      // An equal start and stop passes, with a duration of 0.
      if (*stop < *start) return skip("it ends before it starts");
      // Also keeps the cast below in range, since a week is 604800 seconds.
      if (*stop - *start > EpgCache::kMaxDuration) return skip("it lasts over a week");
      out.event.duration = static_cast<int>(*stop - *start);
    } else {
      out.open = true;
    }
    out.event.name = picks_[0].text();
    if (out.event.name.empty()) return skip("no title");
    out.event.shortDescription = picks_[1].text();
    out.event.extendedDescription = picks_[2].text();
    // What the video, audio and subtitles elements say, as DVB component descriptors.
    if (hasVideo_) {
      // Each has flag is tested before its string, which may still hold the text of an earlier
      // programme.
      const std::string aspect = hasAspect_ ? text::strip(aspect_) : std::string();
      // Other aspects, qualities and stereo values add no component. The order video, audio,
      // subtitles fixes the numbers addComponent gives: 16:9, HD and stereo become 1, 2 and 3.
      if (aspect == "16:9") addComponent(out.event, 1, 0x03, aspect);
      else if (aspect == "4:3") addComponent(out.event, 1, 0x01, aspect);
      const std::string quality = hasQuality_ ? text::lower(text::strip(quality_)) : std::string();
      if (quality == "hdtv" || quality == "hd") addComponent(out.event, 5, 0x0B, "HD");
    }
    if (hasAudio_) {
      const std::string stereo = hasStereo_ ? text::lower(text::strip(stereo_)) : std::string();
      if (stereo == "mono") addComponent(out.event, 2, 0x01, "mono");
      else if (stereo == "stereo") addComponent(out.event, 2, 0x03, "stereo");
      else if (stereo == "dolby" || stereo == "dolby digital" || stereo == "surround") addComponent(out.event, 2, 0x05, "surround");
    }
    for (auto& [kind, text] : subtitles_) addComponent(out.event, 3, kind, std::move(text));
    ++read_.programmes;
    // The programme is moved out, so current_ must not be used again until beginProgramme has
    // reset it.
    take_(std::move(out));
  }

  std::string_view origin_;
  std::string_view language_;
  const std::function<void(XmltvProgramme&&)>& take_;
  XmltvRead& read_;
  log::Repeats repeats_;
  std::vector<Tag> tags_;  // the open elements
  TextCollector text_;
  bool isGuide_ = false;
  // The programme being read, and what of it is gathered until its end.
  std::size_t index_ = 0;
  XmltvProgramme current_;
  std::string start_, stop_;
  bool hasStop_ = false;
  std::array<Pick, 3> picks_;  // title, sub-title, desc
  // One buffer is enough for the three: their elements are siblings within a programme, and each
  // text is used at its element's end, before the next begins.
  std::string value_;          // a category's text, a rating's value, a subtitles' language
  std::string system_;         // of the rating being read
  bool hasValue_ = false;
  bool hasVideo_ = false, hasAudio_ = false, inFirstVideo_ = false, inFirstAudio_ = false;
  bool hasAspect_ = false, hasQuality_ = false, hasStereo_ = false;
  std::string aspect_, quality_, stereo_;
  std::string subtitleType_;
  bool hasLanguage_ = false;
  std::vector<std::pair<int, std::string>> subtitles_;
};

// Reads a channel map's entries as expat reads them.
class MapHandler final : public ImportHandler {
 public:
  struct Entry {
    std::string id, text;
  };
  std::vector<Entry> entries;
  bool isMap = false;

 protected:
  void onStart(const char* name, const char** attributes) override {
    // Must come before the push_back below: that may move the entries, and with them the string
    // being collected into.
    text_.stop();
    ++depth_;
    if (depth_ == 1) {
      isMap = std::strcmp(localName(name), "channels") == 0;
    } else if (depth_ == 2 && isMap && std::strcmp(localName(name), "channel") == 0) {
      const char* id = attribute(attributes, "id");
      // A missing id is kept as an empty one, so that ChannelMap::read can report the entry by its
      // place.
      entries.push_back({id ? id : "", {}});
      text_.begin(entries.back().text);
    }
  }
  void onEnd(const char*) override {
    text_.stop();
    --depth_;
  }
  void onText(const char* data, std::size_t length) override { text_.add(data, length); }

 private:
  int depth_ = 0;
  TextCollector text_;
};

// The answer is about the text as a whole. With an error, `take` may already have been called for
// programmes that stood before the fault, and the counts in the result cover them.
XmltvRead readGuide(const ImportSource& source, std::string_view origin, std::string_view language,
                    const std::function<void(XmltvProgramme&&)>& take) {
  XmltvRead read;
  GuideHandler handler(origin, language, take, read);
  bool unreadable = false;
  if (auto refusal = readImportXml(source, handler, unreadable)) {
    read.unreadable = unreadable;
    read.error = std::move(*refusal);
    return read;
  }
  // Well-formed XML with another root is an error of its own, though the parser had nothing
  // against it.
  if (!handler.isGuide()) {
    read.error = "no <tv> element";
    return read;
  }
  read.ok = true;
  return read;
}

}  // namespace

bool ChannelMap::parse(std::string_view xml, std::string_view origin) {
  return read(ImportSource::text(xml), origin);
}

bool ChannelMap::load(const std::filesystem::path& file) {
  // The path is passed a second time only for the log message about a file that cannot be read.
  return read(ImportSource::file(file, EpgCache::kMaxMapBytes), file.string(), &file);
}

// Adds to what the map already holds: neither refs_ nor entries_ is emptied here. True means that
// the text was a channel map, even if entries were passed over.
bool ChannelMap::read(const ImportSource& source, std::string_view origin, const std::filesystem::path* file) {
  MapHandler handler;
  bool unreadable = false;
  if (const auto refusal = readImportXml(source, handler, unreadable)) {
    if (unreadable && file) log::warning("channel map {} cannot be read: {}", log::quotePath(*file), *refusal);
    else log::warning("channel map {}: {}", log::quote(origin), *refusal);
    return false;
  }
  if (!handler.isMap) {
    log::warning("channel map {}: no <channels> element", log::quote(origin));
    return false;
  }
  log::Repeats repeats(log::Level::Warning, "channel map " + log::quote(origin));
  std::size_t index = 0;
  for (auto& [id, entryText] : handler.entries) {
    ++index;
    // entries_ is a member and goes on counting from one read to the next, so the limit holds for
    // all maps read into this object together.
    if (entries_ >= kMaxEntries) {
      log::warning("channel map {}: over {} entries; the rest is left out", log::quote(origin), kMaxEntries);
      break;
    }
    const std::string text = text::strip(entryText);
    if (id.empty()) {
      repeats.log("no id", "channel map {}: entry {} has no id", log::quote(origin), index);
      continue;
    }
    eServiceReference ref(text);
    if (!ref.valid()) {
      repeats.log("bad reference " + std::to_string(index), "channel map {}: entry {} ({}): no service reference {}",
                  log::quote(origin), index, log::quote(id), log::quote(text));
      continue;
    }
    // Looked up only after the id and the reference have passed, so that a bad entry leaves no id
    // with an empty list behind.
    auto& refs = refs_[id];
    // A repeated pair is passed over without a message and does not count towards either limit.
    if (std::find(refs.begin(), refs.end(), ref) != refs.end()) continue;
    if (refs.size() >= kMaxRefsPerId) {
      repeats.log("too many " + id, "channel map {}: {} names over {} services; the rest is left out",
                  log::quote(origin), log::quote(id), kMaxRefsPerId);
      continue;
    }
    refs.push_back(std::move(ref));
    ++entries_;
  }
  return true;
}

// Nothing for an unknown id. The pointer leads into the map itself, so it should not be kept
// across another read.
const std::vector<eServiceReference>* ChannelMap::find(std::string_view id) const {
  auto it = refs_.find(id);
  return it == refs_.end() ? nullptr : &it->second;
}

// "20240131183000 +0100" has 14 digits and an offset of 3600, which makes it 17:30 UTC, or
// 1706722200.
std::optional<std::time_t> parseXmltvTime(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  // The date must be whole; hours, minutes and seconds may be missing from the end and count as 0.
  // A stamp of year and month alone, six digits, is refused.
  if (n != 8 && n != 10 && n != 12 && n != 14) return std::nullopt;
  const auto stamp = text.substr(0, n);
  auto zone = text.substr(n);
  while (!zone.empty() && zone.front() == ' ') zone.remove_prefix(1);
  const auto offset = zoneOffset(zone);
  if (!offset) return std::nullopt;
  // The digits at [at, at + count) of the stamp, all digits by now.
  const auto field = [&stamp](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (stamp[i] - '0');
    return value;
  };
  const int year = field(0, 4);
  const int month = field(4, 2);
  const int day = field(6, 2);
  const int hour = n >= 10 ? field(8, 2) : 0;
  const int minute = n >= 12 ? field(10, 2) : 0;
  const int second = n >= 14 ? field(12, 2) : 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is settled here, before it is used as an index into kDays. Second 60, a leap second,
  // is let through and runs into the next minute by the sum below.
  if (year < 1970 || year > 2199 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  // February gets its 29th day in leap years only: 20240229 passes, 21000229 does not.
  if (day > kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0)) return std::nullopt;
  // The offset is taken away because local time east of UTC is ahead of it.
  const long long t = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL +
                      hour * 3600LL + minute * 60LL + second - *offset;
  // A date in range can still fall before 1970 through its zone: "19700101 +0100" gives -3600.
  if (t < 0) return std::nullopt;
  return static_cast<std::time_t>(t);
}

std::optional<EpgEvent::Genre> genreOfCategory(std::string_view category) {
  // Most are a short word or two of printable ASCII: folded in place, without strings of their own.
  if (category.size() <= 32 && std::all_of(category.begin(), category.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    while (!category.empty() && category.front() == ' ') category.remove_prefix(1);
    while (!category.empty() && category.back() == ' ') category.remove_suffix(1);
    // Its size goes with the limit of 32 above; raising one without the other would write past the
    // end.
    char buffer[32];
    for (std::size_t i = 0; i < category.size(); ++i) {
      const char c = category[i];
      // Folds only A to Z, which is enough as the text is known to be ASCII: "Sci-Fi " becomes
      // "sci-fi" and gives 0x1, 0x3.
      buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view folded(buffer, category.size());
    for (const auto& g : kGenreWords) {
      if (g.word == folded) return EpgEvent::Genre{g.level1, g.level2, 0, 0};
    }
    return std::nullopt;
  }
  // Reached by longer texts and by those with control characters or bytes beyond ASCII, such as a
  // category with a line break around its word.
  const std::string folded = text::casefold(text::strip(category));
  for (const auto& g : kGenreWords) {
    if (g.word == folded) return EpgEvent::Genre{g.level1, g.level2, 0, 0};
  }
  return std::nullopt;
}

// The programmes reach `take` in the guide's order, while the call runs; the guide's text must
// last until it returns.
XmltvRead readXmltv(std::string_view guide, std::string_view origin, std::string_view language,
                    const std::function<void(XmltvProgramme&&)>& take) {
  return readGuide(ImportSource::text(guide), origin, language, take);
}

// The file is read in parts up to maxBytes; one that cannot be read is told apart from one that is
// refused by the result's `unreadable`.
XmltvRead readXmltvFile(const std::filesystem::path& file, std::size_t maxBytes, std::string_view origin,
                        std::string_view language, const std::function<void(XmltvProgramme&&)>& take) {
  return readGuide(ImportSource::file(file, maxBytes), origin, language, take);
}

}  // namespace e2
