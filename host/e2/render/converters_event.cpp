// Event and recording converters: EventName, MovieInfo.
#include "e2/i18n/i18n.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/service/database.hpp"
#include "e2/service/information.hpp"
#include "e2/service/reference.hpp"
#include "e2/text/format.hpp"
#include "e2/text/str.hpp"

namespace e2::render {

namespace py = pybind11;

// ---- EventName --------------------------------------------------------------------------------

EventName::EventName(const std::string& arguments) : Converter(arguments) {
  // Words are cut at commas and stripped, so "FullDescription, Separated" and
  // "FullDescription,Separated" mean the same. The first word is the mode, the rest are options.
  std::vector<std::string> words;
  for (const auto& w : text::split(arguments, ",")) words.push_back(text::strip(w));
  const std::string type = words.empty() ? std::string() : words.front();
  // Options are read before the mode lookup, which returns as soon as it matches. Their order is
  // free, and a word that is neither option is passed over without a fault.
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "Trimmed") trimmed_ = true;
    if (words[i] == "Separated") separator_ = "\n\n";
  }
  // Alternative spellings map to one mode, so textOf needs no knowledge of them. The empty entry
  // makes Name the mode when no argument is given.
  static const std::pair<const char*, Mode> modes[] = {
      {"", Name},
      {"Name", Name},
      {"Description", Description},
      {"ExtendedDescription", ExtendedDescription},
      {"FullDescription", FullDescription},
      {"ID", ID},
      {"NameNow", NameNow},
      {"NowName", NameNow},
      {"NameNext", NameNext},
      {"NextName", NameNext},
      {"NameNextOnly", NameNextOnly},
      {"NextNameOnly", NameNextOnly},
      {"Genre", Genre},
      {"Rating", Rating},
      {"SmallRating", SmallRating},
      {"Pdc", Pdc},
      {"PdcTime", PdcTime},
      {"PdcTimeShort", PdcTime},
  };
  for (const auto& [name, mode] : modes) {
    if (type == name) {
      mode_ = mode;
      return;
    }
  }
  // Reached only when no entry matched. The match is exact and case-sensitive, so "name" ends here
  // too.
  argumentFault("EventName", arguments, "a mode of EventName (Name, Description, FullDescription, ...)");
}

std::string EventName::genreText(int level1, int) {
  // The index is the level 1 genre number. The entries stay untranslated and go through gettext at
  // each call, so the static table does not freeze one language.
  static const char* const kGenres[] = {
      "",
      "Movie/Drama",
      "News/Current affairs",
      "Show/Game show",
      "Sports",
      "Children/Youth",
      "Music/Ballet/Dance",
      "Arts/Culture",
      "Social/Political issues/Economics",
      "Education/Science/Factual topics",
      "Leisure hobbies",
      "Special characteristics",
  };
  // Valid numbers run from 1 to 11: 4 gives "Sports", while 0, 12 and negative numbers give an
  // empty text. The check also keeps the index inside the table.
  if (level1 <= 0 || level1 >= static_cast<int>(std::size(kGenres))) return {};
  return i18n::gettext(kGenres[level1]);
}

std::string EventName::ratingText(int rating, bool small) {
  if (rating <= 0) return {};
  // Values above 15 are not ages. The long form shows the raw number, so 16 gives "Rating defined
  // by broadcaster - 16"; the small form stays empty.
  if (rating > 0x0f) return small ? std::string() : text::pyformat(i18n::gettext("Rating defined by broadcaster - %d"), rating);
  // The stored rating is the age minus 3: 5 gives "Rated 8+", or "8+" in the small form.
  return text::pyformat(small ? "%d+" : i18n::gettext("Rated %d+"), rating + 3);
}

std::string EventName::textOf(const EventFields& e) const {
  auto trim = [&](const std::string& t) { return trimmed_ ? text::strip(t) : t; };
  switch (mode_) {
    case Name: return trim(e.name);
    case Description: return trim(e.shortDescription);
    // The short description stands in when the event has no extended one.
    case ExtendedDescription: return trim(e.extendedDescription.empty() ? e.shortDescription : e.extendedDescription);
    case FullDescription: {
      std::string description = trim(e.shortDescription);
      const std::string extended = trim(e.extendedDescription);
      if (!description.empty() && !extended.empty()) {
        // Newlines are left out of the comparison, so the same text wrapped differently, such as
        // "A\nB" and "AB", is shown once and not twice.
        if (text::replace(description, "\n", "") == text::replace(extended, "\n", "")) return extended;
        description += separator_;
      }
      // The separator was added only if both parts exist. With one part empty, the sum is simply
      // the other, with no stray separator.
      return description + extended;
    }
    case ID: return std::to_string(e.id);
    case NameNow: return i18n::gettext("Now") + ": " + trim(e.name);
    case NameNext: return i18n::gettext("Next") + ": " + trim(e.name);
    case NameNextOnly: return trim(e.name);
    case Genre: return e.genreLevel1 ? genreText(*e.genreLevel1, e.genreLevel2) : std::string();
    case Rating:
    case SmallRating: return e.rating ? ratingText(*e.rating, mode_ == SmallRating) : std::string();
    // This mode answers through boolean(), so its text stays empty.
    case Pdc: return {};
    case PdcTime:
      // A programme identification label: day, month, hour, minute in 5, 4, 5 and 6 bits.
      if (!e.pdcPil || *e.pdcPil == 0) return {};
      // The minute is the low 6 bits and the hour the 5 bits above; the masks drop month and day.
      // For 1295, 1295 >> 6 is 20 and 1295 & 0x3f is 15, which gives "20:15".
      return text::pyformat("%02d:%02d", (*e.pdcPil >> 6) & 0x1f, *e.pdcPil & 0x3f);
  }
  return {};
}

std::string EventName::text() {
  std::string out;
  guarded("EventName text", [&] {
    // The event is read from the source at each call. out is assigned only after textOf has
    // finished, so no event, or an exception on the way, leaves it empty.
    if (auto e = readEvent(python::ref(read::attr(source(), "event")))) out = textOf(*e);
  });
  return out;
}

bool EventName::boolean() {
  bool out = false;
  guarded("EventName boolean", [&] {
    // Other modes answer false without touching the source.
    if (mode_ != Pdc) return;
    // A missing label and a label of 0 both count as no.
    if (auto e = readEvent(python::ref(read::attr(source(), "event")))) out = e->pdcPil.value_or(0) != 0;
  });
  return out;
}

// ---- MovieInfo --------------------------------------------------------------------------------

MovieInfo::MovieInfo(const std::string& arguments) : Converter(arguments) {
  // The whole argument has to equal an entry. Unlike EventName there is no splitting or stripping,
  // so " Name" and an empty argument both end in argumentFault.
  static const std::pair<const char*, Mode> modes[] = {{"ShortDescription", ShortDescription},
                                                       {"MetaDescription", MetaDescription},
                                                       {"FullDescription", FullDescription},
                                                       {"RecordServiceName", RecordServiceName},
                                                       {"FileSize", FileSize},
                                                       {"Name", Name}};
  for (const auto& [name, mode] : modes) {
    if (arguments == name) {
      mode_ = mode;
      return;
    }
  }
  argumentFault("MovieInfo", arguments,
                "ShortDescription, MetaDescription, FullDescription, RecordServiceName, FileSize or Name");
}

std::string MovieInfo::fileSizeText(long long bytes) {
  const double b = static_cast<double>(bytes);
  // Limits are tested from large to small and the first hit wins. From 104857600000 bytes, about
  // 97.66 GB, decimals are dropped; below that 1610612736 bytes give "1.50 GB". Units are powers
  // of 1024, so 2048 bytes give "2 kB".
  if (bytes >= 104857600000LL) return text::pyformat(i18n::gettext("%.0f GB"), b / 1073741824.0);
  if (bytes >= 1073741824LL) return text::pyformat(i18n::gettext("%.2f GB"), b / 1073741824.0);
  if (bytes >= 1048576LL) return text::pyformat(i18n::gettext("%.0f MB"), b / 1048576.0);
  if (bytes >= 1024LL) return text::pyformat(i18n::gettext("%.0f kB"), b / 1024.0);
  return text::pyformat(i18n::gettext("%d B"), bytes);
}

std::string MovieInfo::text() {
  std::string out;
  guarded("MovieInfo text", [&] {
    py::object service = read::attr(source(), "service");
    py::object info = read::attr(source(), "info");
    // The calls below need both objects. The event is optional, and its texts simply count as
    // empty when there is none.
    if (service.is_none() || info.is_none()) return;
    auto event = readEvent(python::ref(read::attr(source(), "event")));
    // Comparing with the whole mask demands that each of its bits be set, where a plain non-zero
    // test would accept one. Missing flags count as 0, so the service is then not a folder.
    const bool folder = (read::integer(read::attr(service, "flags")).value_or(0) & eServiceReference::flagDirectory) ==
                        eServiceReference::flagDirectory;
    const std::string path = read::text(read::call(service, "getPath"));
    auto infoString = [&](int key) { return read::text(info.attr("getInfoString")(service, key)); };
    // Picks the first non-empty text. All candidates are evaluated before the call, so each
    // infoString in a list goes to Python even if an earlier text wins.
    auto firstOf = [](std::initializer_list<std::string> texts) {
      for (const auto& t : texts) {
        if (!t.empty()) return t;
      }
      return std::string();
    };
    const std::string shortText = event ? event->shortDescription : std::string();
    const std::string extended = event ? event->extendedDescription : std::string();
    switch (mode_) {
      case ShortDescription:
        out = folder ? path : firstOf({infoString(info::sDescription), shortText, path});
        break;
      case MetaDescription:
        out = firstOf({extended, shortText, infoString(info::sDescription), path});
        break;
      case FullDescription: {
        const std::string description = firstOf({infoString(info::sDescription), shortText});
        // The newline goes in only between two non-empty parts. The path is no fallback here, so
        // the result may be empty.
        out = description.empty() || extended.empty() ? description + extended : description + "\n" + extended;
        break;
      }
      case RecordServiceName: {
        eServiceReference recorded(infoString(info::sServiceref));
        // The recording stores the reference of the service it came from, and the name is looked
        // up in the database. An invalid reference leaves the text empty.
        if (recorded.valid()) out = ServiceDatabase::instance().name(recorded);
        break;
      }
      case FileSize: {
        if (folder) {
          out = i18n::gettext("Directory");
          break;
        }
        // getFileSize is preferred when the info object offers it, with getInfoObject as the
        // fallback. Wrapping both in py::object gives the ?: a single type.
        auto size = read::integer(py::hasattr(info, "getFileSize") ? py::object(info.attr("getFileSize")(service))
                                                                     : py::object(info.attr("getInfoObject")(
                                                                           service, static_cast<int>(info::sFileSize))));
        // An unknown or negative size leaves the text empty, while a size of 0 is shown as "0 B".
        if (size && *size >= 0) out = fileSizeText(*size);
        break;
      }
      case Name:
        out = read::text(info.attr("getName")(service));
        break;
    }
  });
  return out;
}

}  // namespace e2::render
