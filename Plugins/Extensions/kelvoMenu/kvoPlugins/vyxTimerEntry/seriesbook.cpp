#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seriesbook.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <stdexcept>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/base/xmlwrite.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::taskwarden {

namespace {

constexpr const char* kRootTag = "vyxtimers";
constexpr const char* kSeriesTag = "vyxtimer";
constexpr const char* kEntryTag = kEntryElement;

// ---- Reading --------------------------------------------------------------------------------

// The bounds of a series file and its rule on names, checked over the tree the host's XML reading
// built (ElementTree's tree: texts and tails, entities expanded, "{uri}local" names), element by
// element in the order of the text, so that the first element past a bound is the one named.
class TreeCheck {
 public:
  // Why the tree is refused, or nothing.
  std::optional<std::string> run(pugi::xml_node root) {
    visit(root, 1, {});
    return refusal_;
  }

  std::size_t elements() const { return elements_; }

 private:
  void visit(pugi::xml_node element, std::size_t depth, std::string_view parent) {
    if (refusal_) return;
    if (depth > SeriesBook::kMaxDepth) {
      return refuse(fmt::format("elements nested deeper than {}", SeriesBook::kMaxDepth));
    }
    if (++elements_ > SeriesBook::kMaxElements) {
      return refuse(fmt::format("more than {} elements", SeriesBook::kMaxElements));
    }
    const std::string_view name = element.name();
    if (depth == 2 && name == kSeriesTag) {
      entries_ = 0;
      if (++series_ > SeriesBook::kMaxSeries) {
        return refuse(fmt::format("more than {} series", SeriesBook::kMaxSeries));
      }
    } else if (depth == 3 && name == kEntryTag && parent == kSeriesTag && ++entries_ > SeriesBook::kMaxEntriesPerSeries) {
      return refuse(fmt::format("a series with more than {} entries", SeriesBook::kMaxEntriesPerSeries));
    }
    if (!writableName(name)) return;
    for (const auto attribute : element.attributes()) {
      if (!writableName(attribute.name())) return;
    }
    for (const auto child : element.children()) {
      if (child.type() == pugi::node_element) visit(child, depth + 1, name);
    }
  }

  void refuse(std::string why) {
    if (!refusal_) refusal_ = std::move(why);
  }

  // Refuses the document when the name would not read back once written (names are written in
  // UTF-8: e2::xmlNameReadsBack).
  bool writableName(std::string_view name) {
    if (e2::text::isAscii(name) || checkedNames_.count(name) != 0) return true;
    if (!e2::xmlNameReadsBack(name)) {
      refuse(fmt::format("the name {} would not read back once written", e2::log::quote(name)));
      return false;
    }
    checkedNames_.emplace(name);
    return true;
  }

  std::optional<std::string> refusal_;
  std::set<std::string, std::less<>> checkedNames_;  // names beyond ASCII that read back
  std::size_t elements_ = 0, series_ = 0, entries_ = 0;
};

// ---- The tree ---------------------------------------------------------------------------------

// ElementTree's text of an element: the character data before its first child element. The
// tree holds it as one non-empty character-data node.
std::optional<std::string> textOf(pugi::xml_node element) {
  const auto first = element.first_child();
  if (first.type() != pugi::node_pcdata || *first.value() == '\0') return std::nullopt;
  return std::string(first.value());
}

// What XML can hold of a text: bytes that are not UTF-8 become U+FFFD, characters XML has no
// place for (control characters but tab, line feed and carriage return; U+FFFE, U+FFFF) are
// left out. A text read from the file is always so already.
std::string storable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto d = e2::text::decodeAt(text, i);
    const char32_t c = d.cp;
    const bool allowed = c >= 0x20 ? (c != 0xFFFE && c != 0xFFFF) : (c == '\t' || c == '\n' || c == '\r');
    if (allowed) {
      if (d.valid) out.append(text.substr(i, d.len));
      else e2::text::appendUtf8(out, e2::text::kReplacementChar);
    }
    i += d.len;
  }
  return out;
}

// A new child with a text (none when empty, which is written as an empty-element tag).
void appendElement(pugi::xml_node parent, const char* tag, std::string_view text) {
  auto element = parent.append_child(tag);
  const std::string value = storable(text);
  if (!value.empty()) element.append_child(pugi::node_pcdata).set_value(value.data(), value.size());
}

// ---- Writing ----------------------------------------------------------------------------------

// ElementTree's escaping, in US-ASCII with every other character as a decimal character
// reference. A carriage return is written as a reference also in text, so that it reads back as
// itself (written raw, a reader would take it for a line feed).
void appendEscaped(std::string& out, std::string_view text, bool attribute) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const auto d = e2::text::decodeAt(text, i);
      fmt::format_to(std::back_inserter(out), "&#{};", static_cast<std::uint32_t>(d.cp));
      i += d.len;
      continue;
    }
    ++i;
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '\r': out += "&#13;"; continue;
      default: break;
    }
    if (attribute) {
      switch (c) {
        case '"': out += "&quot;"; continue;
        case '\n': out += "&#10;"; continue;
        case '\t': out += "&#09;"; continue;
        default: break;
      }
    }
    out.push_back(c);
  }
}

// An attribute's value after its name.
void appendValue(std::string& out, std::string_view value) {
  out += "=\"";
  appendEscaped(out, value, true);
  out += '"';
}

// Names are written as they are (a name beyond ASCII stays UTF-8, which is what a reader of a
// file without a declaration takes it for), a name in a namespace with its prefix; the prefixes
// are declared on the element the writing starts at (`declare`), as ElementTree declares them.
void appendElementText(std::string& out, pugi::xml_node element, const e2::XmlPrefixes& names, bool declare) {
  out += '<';
  names.appendName(out, element.name());
  if (declare) {
    for (const auto& [name, uri] : names.declarations()) {
      out += ' ';
      out += name;
      appendValue(out, uri);
    }
  }
  for (const auto attribute : element.attributes()) {
    out += ' ';
    names.appendName(out, attribute.name());
    appendValue(out, attribute.value());
  }
  if (!element.first_child()) {
    out += " />";
    return;
  }
  out += '>';
  for (const auto child : element.children()) {
    if (child.type() == pugi::node_element) appendElementText(out, child, names, false);
    else appendEscaped(out, child.value(), false);
  }
  out += "</";
  names.appendName(out, element.name());
  out += '>';
}

std::size_t countChildren(pugi::xml_node parent, const char* tag) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto child : parent.children(tag)) ++n;
  return n;
}

}  // namespace

SeriesBook::SeriesBook() { doc_.append_child(kRootTag).append_child(pugi::node_pcdata).set_value("\n"); }
SeriesBook::SeriesBook(SeriesBook&&) noexcept = default;
SeriesBook& SeriesBook::operator=(SeriesBook&&) noexcept = default;
SeriesBook::~SeriesBook() = default;

SeriesBook SeriesBook::load(const std::filesystem::path& boxPath) {
  const std::filesystem::path file = e2::boxPath(boxPath.native());
  std::string why;
  e2::FileSeen seen;
  const auto data = e2::readFile(file, why, seen, kMaxFileBytes);
  if (!data) {
    if (seen.kind == e2::FileSeen::Kind::Nothing) {
      SeriesBook book;
      book.seen_ = seen;
      return book;
    }
    throw SeriesFileError(fmt::format("{}: {}", e2::log::quotePath(file), why));
  }
  auto book = parse(*data, e2::log::quotePath(file));
  book.seen_ = seen;
  return book;
}

SeriesBook SeriesBook::parse(std::string_view text, std::string_view origin) {
  if (text.size() > kMaxFileBytes) {
    throw SeriesFileError(fmt::format("{}: larger than {} bytes", origin, kMaxFileBytes));
  }
  SeriesBook book;
  book.doc_.reset();
  // Blank texts are kept: the tree is written back as it was read.
  if (const auto load = e2::parseXml(book.doc_, text, pugi::parse_default | pugi::parse_ws_pcdata); !load) {
    throw SeriesFileError(fmt::format("{}: {}", origin, load.error));
  }
  TreeCheck check;
  if (auto error = check.run(book.doc_.document_element())) {
    book.doc_.reset();
    throw SeriesFileError(fmt::format("{}: {}", origin, *error));
  }
  book.elements_ = check.elements();
  return book;
}

bool SeriesBook::hasChildren() const {
  for (const auto child : doc_.document_element().children()) {
    if (child.type() == pugi::node_element) return true;
  }
  return false;
}

std::vector<SeriesBook::Item> SeriesBook::series() const {
  std::vector<Item> items;
  for (const auto item : doc_.document_element().children(kSeriesTag)) items.push_back(item);
  return items;
}

SeriesFields SeriesBook::fields(Item item) const {
  const auto text = [item](const char* tag) { return textOf(item.child(tag)); };
  return {text("name"),     text("StartDate"), text("Serviceref"), text("Season"),     text("justplay"),
          text("type"),     text("path"),      text("afterevent"), text("recordtype"), text("servicetypemax")};
}

std::optional<SeriesBook::Item> SeriesBook::find(std::string_view name) const {
  const std::string wanted = storable(name);
  for (const auto item : doc_.document_element().children(kSeriesTag)) {
    if (const auto text = textOf(item.child("name")); text && *text == wanted) return item;
  }
  return std::nullopt;
}

SeriesBook::Item SeriesBook::add(const NewSeries& series) {
  auto root = doc_.document_element();
  if (countChildren(root, kSeriesTag) >= kMaxSeries) {
    throw SeriesFileError(fmt::format("the series file holds {} series, no more are added", kMaxSeries));
  }
  reserveElements(11);
  changed_ = true;
  auto item = root.append_child(kSeriesTag);
  appendElement(item, "name", series.name);
  appendElement(item, "StartDate", std::to_string(series.startDate));
  appendElement(item, "Serviceref", series.serviceRef);
  appendElement(item, "Season", std::to_string(series.season));
  appendElement(item, "justplay", series.justPlay);
  appendElement(item, "type", series.type);
  appendElement(item, "path", series.path);
  appendElement(item, "afterevent", series.afterEvent);
  appendElement(item, "recordtype", series.recordType);
  appendElement(item, "servicetypemax", std::to_string(series.maxServiceType));
  return item;
}

bool SeriesBook::hasEntry(Item item, long long season, long long episode) const {
  const std::string seasonText = std::to_string(season), episodeText = std::to_string(episode);
  for (const auto entry : item.children(kEntryTag)) {
    const auto s = textOf(entry.child("season"));
    const auto e = textOf(entry.child("episode"));
    if (s && e && *s == seasonText && *e == episodeText) return true;
  }
  return false;
}

void SeriesBook::addEntry(Item item, const SeriesEntry& entry) {
  if (item.type() != pugi::node_element || item.parent() != doc_.document_element()) {
    throw std::invalid_argument("SeriesBook::addEntry: the item is no series of this book");
  }
  if (countChildren(item, kEntryTag) >= kMaxEntriesPerSeries) {
    throw SeriesFileError(fmt::format("the series {} holds {} entries, no more are added",
                                      e2::log::quote(item.child("name").text().get()), kMaxEntriesPerSeries));
  }
  reserveElements(7);
  changed_ = true;
  auto element = item.append_child(kEntryTag);
  for (const auto& [tag, text] : entryChildren(entry)) appendElement(element, tag, text);
}

std::vector<std::pair<const char*, std::string>> entryChildren(const SeriesEntry& entry) {
  return {{"serviceref", entry.serviceRef},
          {"name", entry.name},
          {"begin", std::to_string(entry.begin)},
          {"duration", std::to_string(entry.duration)},
          {"season", std::to_string(entry.season)},
          {"episode", std::to_string(entry.episode)}};
}

bool SeriesBook::hasRoomForEntry(Item item) const {
  return countChildren(item, kEntryTag) < kMaxEntriesPerSeries && elements_ + 7 <= kMaxElements;
}

void SeriesBook::reserveElements(std::size_t count) {
  if (elements_ + count > kMaxElements) {
    throw SeriesFileError(fmt::format("the series file holds {} elements, no more are added", elements_));
  }
  elements_ += count;
}

std::string SeriesBook::text() const {
  std::string out;
  const auto root = doc_.document_element();
  appendElementText(out, root, e2::XmlPrefixes(root), true);
  return out;
}

bool SeriesBook::isTheFileAt(const std::filesystem::path& boxPath) {
  if (changed_ || seen_.kind == e2::FileSeen::Kind::Unknown) return false;
  return e2::fileStillAsSeen(e2::boxPath(boxPath.native()), seen_);
}

void SeriesBook::save(const std::filesystem::path& boxPath) {
  if (seen_.kind == e2::FileSeen::Kind::File && isTheFileAt(boxPath)) return;
  const std::string data = text();
  const std::filesystem::path file = e2::boxPath(boxPath.native());
  if (data.size() > kMaxFileBytes) {
    throw SeriesFileError(fmt::format("{} is not written: its {} bytes could not be read back (at most {})",
                                      e2::log::quotePath(file), data.size(), kMaxFileBytes));
  }
  // A search that changed nothing leaves the file as it is (the same text written again).
  e2::writeFileIfChanged(file, data, 0644, &seen_);
  changed_ = false;
}

}  // namespace kelvo::taskwarden
