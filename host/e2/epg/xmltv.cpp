#include "e2/epg/xmltv.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>

#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {

namespace {

bool asciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The encoding an XML declaration names ("" when there is none at the start of the text).
std::string_view declaredEncoding(std::string_view data) {
  if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
  if (data.substr(0, 5) != "<?xml") return {};
  const auto end = data.find("?>");
  if (end == std::string_view::npos) return {};
  const auto decl = data.substr(0, end);
  const auto at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  auto rest = decl.substr(at + 8);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '=' || rest.front() == '\t')) rest.remove_prefix(1);
  if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return {};
  const char quote = rest.front();
  rest.remove_prefix(1);
  const auto close = rest.find(quote);
  return close == std::string_view::npos ? std::string_view{} : rest.substr(0, close);
}

// Whether the text is read as UTF-8: it declares no encoding or UTF-8, and is not UTF-16 or
// UTF-32 (a byte order mark, or a NUL among its first two bytes, as "<" is written in those).
bool readAsUtf8(std::string_view data) {
  if (data.starts_with("\xFE\xFF") || data.starts_with("\xFF\xFE")) return false;
  if (data.size() >= 2 && (data[0] == '\0' || data[1] == '\0')) return false;
  const auto declared = declaredEncoding(data);
  return declared.empty() || asciiEqualNoCase(declared, "utf-8") || asciiEqualNoCase(declared, "utf8");
}

// Parses XML text into doc: taken or refused as ElementTree reads it (xmlRefusal, on the text as
// read), then read in the single-byte encoding it declares (the table the check read it with,
// text::singleByteTable), anything else as UTF-8. Text declared in a single-byte encoding that is
// well-formed UTF-8 with letters beyond ASCII is UTF-8 (guides are often written so; text in
// those encodings almost never is valid UTF-8). Text read as UTF-8 that is not (a stray byte of
// another encoding in a guide of thousands of events) has each ill-formed run of bytes read as
// U+FFFD first, so that one byte costs one character, not the whole guide.
XmlLoad parseGuideXml(pugi::xml_document& doc, std::string_view data) {
  std::string repaired;
  const bool utf8 = readAsUtf8(data);
  if (utf8 && !text::isValidUtf8(data)) {
    repaired = text::decodeUtf8(data, text::Errors::Replace);
    data = repaired;
  }
  if (auto refusal = xmlRefusal(data)) {
    doc.reset();
    XmlLoad load;
    load.error = std::move(*refusal);
    return load;
  }
  int table[256];
  if (!utf8 && !(text::isValidUtf8(data) && !text::isAscii(data)) && text::singleByteTable(declaredEncoding(data), table)) {
    // Character for character, so that a place in it is the same place in the text as read.
    const std::string decoded = text::decodeSingleByte(data, table);
    return buildXmlTree(doc, decoded, pugi::parse_default, pugi::encoding_utf8);
  }
  return buildXmlTree(doc, data, pugi::parse_default, pugi::encoding_utf8);
}

std::string textOf(pugi::xml_node node) { return text::strip(node.text().get()); }

// The primary language of a lang attribute or a box language ("en" of "en_GB", "en-GB").
std::string_view primaryLanguage(std::string_view lang) {
  return lang.substr(0, std::min(lang.find('_'), lang.find('-')));
}

// Of several children `tag`, the one in the box language, else the first.
pugi::xml_node pick(pugi::xml_node parent, const char* tag, std::string_view language) {
  pugi::xml_node first;
  for (auto child : parent.children(tag)) {
    if (!first) first = child;
    if (!language.empty() && asciiEqualNoCase(primaryLanguage(child.attribute("lang").value()), language)) {
      return child;
    }
  }
  return first;
}

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A zone offset in seconds east of UTC: "+0100", "-05:30", "+01", "Z", "UTC", "GMT".
std::optional<long> zoneOffset(std::string_view zone) {
  if (zone.empty() || zone == "Z" || zone == "UTC" || zone == "GMT") return 0;
  if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
  const long sign = zone[0] == '-' ? -1 : 1;
  zone.remove_prefix(1);
  std::string_view hh, mm = "00";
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
  if (!digits(hh) || !digits(mm) || number(hh) > 14 || number(mm) > 59) return std::nullopt;
  return sign * (number(hh) * 3600L + number(mm) * 60L);
}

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

std::optional<EpgEvent::Rating> ratingOf(pugi::xml_node rating) {
  const std::string value = textOf(rating.child("value"));
  // The first number of the value is the minimum age: "12", "FSK 16", "16+", "TV-14".
  std::size_t i = 0;
  while (i < value.size() && !(value[i] >= '0' && value[i] <= '9')) ++i;
  std::size_t j = i;
  while (j < value.size() && j - i < 3 && value[j] >= '0' && value[j] <= '9') ++j;
  if (i == j) return std::nullopt;
  const int age = number(std::string_view(value).substr(i, j - i));
  if (age < 4 || age > 18) return std::nullopt;
  EpgEvent::Rating r;
  r.rating = age - 3;
  const std::string system = text::strip(rating.attribute("system").value());
  const std::string folded = text::lower(system);
  for (const auto& [name, country] : kRatingSystems) {
    if (folded == name) {
      r.country = std::string(country);
      return r;
    }
  }
  if (system.size() == 3 && std::all_of(system.begin(), system.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    r.country = system;
  }
  return r;
}

void addComponent(EpgEvent& e, int content, int type, std::string text) {
  e.components.push_back({content, type, static_cast<int>(e.components.size()) + 1, {}, std::move(text)});
}

// What the video, audio and subtitles elements say, as DVB component descriptors.
void readComponents(pugi::xml_node programme, EpgEvent& e) {
  if (auto video = programme.child("video")) {
    const std::string aspect = textOf(video.child("aspect"));
    if (aspect == "16:9") addComponent(e, 1, 0x03, aspect);
    else if (aspect == "4:3") addComponent(e, 1, 0x01, aspect);
    const std::string quality = text::lower(textOf(video.child("quality")));
    if (quality == "hdtv" || quality == "hd") addComponent(e, 5, 0x0B, "HD");
  }
  if (auto audio = programme.child("audio")) {
    const std::string stereo = text::lower(textOf(audio.child("stereo")));
    if (stereo == "mono") addComponent(e, 2, 0x01, "mono");
    else if (stereo == "stereo") addComponent(e, 2, 0x03, "stereo");
    else if (stereo == "dolby" || stereo == "dolby digital" || stereo == "surround") addComponent(e, 2, 0x05, "surround");
  }
  for (auto subtitles : programme.children("subtitles")) {
    const std::string type = subtitles.attribute("type").value();
    const int kind = type == "teletext" ? 0x01 : type == "deaf-signed" ? 0x20 : 0x10;
    std::string language = textOf(subtitles.child("language"));
    addComponent(e, 3, kind, language.empty() ? type : language);
  }
}

}  // namespace

bool ChannelMap::parse(std::string_view xml, std::string_view origin) {
  pugi::xml_document doc;
  if (const auto load = parseGuideXml(doc, xml); !load) {
    log::warning("channel map {}: {}", log::quote(origin), load.error);
    return false;
  }
  const auto root = doc.child("channels");
  if (!root) {
    log::warning("channel map {}: no <channels> element", log::quote(origin));
    return false;
  }
  log::Repeats repeats(log::Level::Warning, "channel map " + log::quote(origin));
  std::size_t index = 0;
  for (auto channel : root.children("channel")) {
    ++index;
    if (entries_ >= kMaxEntries) {
      log::warning("channel map {}: over {} entries; the rest is left out", log::quote(origin), kMaxEntries);
      break;
    }
    const std::string id = channel.attribute("id").value();
    const std::string text = textOf(channel);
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
    auto& refs = refs_[id];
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

bool ChannelMap::load(const std::filesystem::path& file) {
  std::string why;
  const auto data = readFile(file, why, EpgCache::kMaxMapBytes);
  if (!data) {
    log::warning("channel map {} cannot be read: {}", log::quotePath(file), why);
    return false;
  }
  return parse(*data, file.string());
}

const std::vector<eServiceReference>* ChannelMap::find(std::string_view id) const {
  auto it = refs_.find(id);
  return it == refs_.end() ? nullptr : &it->second;
}

std::optional<std::time_t> parseXmltvTime(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  if (n != 8 && n != 10 && n != 12 && n != 14) return std::nullopt;
  const auto stamp = text.substr(0, n);
  auto zone = text.substr(n);
  while (!zone.empty() && zone.front() == ' ') zone.remove_prefix(1);
  const auto offset = zoneOffset(zone);
  if (!offset) return std::nullopt;
  const int year = number(stamp.substr(0, 4));
  const int month = number(stamp.substr(4, 2));
  const int day = number(stamp.substr(6, 2));
  const int hour = n >= 10 ? number(stamp.substr(8, 2)) : 0;
  const int minute = n >= 12 ? number(stamp.substr(10, 2)) : 0;
  const int second = n >= 14 ? number(stamp.substr(12, 2)) : 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || year > 2199 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  if (day > kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0)) return std::nullopt;
  const long long t = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL +
                      hour * 3600LL + minute * 60LL + second - *offset;
  if (t < 0) return std::nullopt;
  return static_cast<std::time_t>(t);
}

std::optional<EpgEvent::Genre> genreOfCategory(std::string_view category) {
  const std::string folded = text::casefold(text::strip(category));
  for (const auto& g : kGenreWords) {
    if (g.word == folded) return EpgEvent::Genre{g.level1, g.level2, 0, 0};
  }
  return std::nullopt;
}

XmltvRead readXmltv(std::string_view guide, std::string_view origin, std::string_view language,
                    const std::function<void(XmltvProgramme&&)>& take) {
  XmltvRead read;
  pugi::xml_document doc;
  if (auto load = parseGuideXml(doc, guide); !load) {
    read.error = std::move(load.error);
    return read;
  }
  const auto tv = doc.child("tv");
  if (!tv) {
    read.error = "no <tv> element";
    return read;
  }
  read.ok = true;
  language = primaryLanguage(language);
  log::Repeats repeats(log::Level::Warning, "XMLTV guide " + log::quote(origin));
  std::size_t index = 0;
  for (auto p : tv.children("programme")) {
    ++index;
    auto skip = [&](std::string_view why, std::string_view what = {}) {
      ++read.skipped;
      repeats.log(std::to_string(index), "XMLTV guide {}: programme {} skipped: {}{}", log::quote(origin), index, why,
                  what.empty() ? std::string() : " " + log::quote(what));
    };
    XmltvProgramme out;
    out.channel = p.attribute("channel").value();
    if (out.channel.empty()) {
      skip("no channel");
      continue;
    }
    const char* startText = p.attribute("start").value();
    const auto start = parseXmltvTime(startText);
    if (!start) {
      skip("bad start time", startText);
      continue;
    }
    out.event.begin = *start;
    if (auto stopAttribute = p.attribute("stop")) {
      const auto stop = parseXmltvTime(stopAttribute.value());
      if (!stop) {
        skip("bad stop time", stopAttribute.value());
        continue;
      }
      if (*stop < *start) {
        skip("it ends before it starts");
        continue;
      }
      if (*stop - *start > EpgCache::kMaxDuration) {
        skip("it lasts over a week");
        continue;
      }
      out.event.duration = static_cast<int>(*stop - *start);
    } else {
      out.open = true;
    }
    out.event.name = textOf(pick(p, "title", language));
    if (out.event.name.empty()) {
      skip("no title");
      continue;
    }
    out.event.shortDescription = textOf(pick(p, "sub-title", language));
    out.event.extendedDescription = textOf(pick(p, "desc", language));
    for (auto category : p.children("category")) {
      auto genre = genreOfCategory(textOf(category));
      if (genre && std::find(out.event.genres.begin(), out.event.genres.end(), *genre) == out.event.genres.end()) {
        out.event.genres.push_back(*genre);
      }
    }
    for (auto rating : p.children("rating")) {
      if (auto r = ratingOf(rating)) out.event.parentalRatings.push_back(std::move(*r));
    }
    readComponents(p, out.event);
    ++read.programmes;
    take(std::move(out));
  }
  return read;
}

}  // namespace e2
