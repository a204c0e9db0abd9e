#include "e2/navigation/recordtimer_file.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <string_view>

#include "e2/base/log.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/base/xmlwrite.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/controls.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"

namespace e2 {

namespace {

std::optional<long long> number(std::string_view text) { return text::tryParseInt(text); }

// Text as the file can hold it: bytes that are not UTF-8 replaced, control characters other than
// tab and line breaks (which XML cannot carry) left out. What is read is made so at once, so a
// timer written and read again is the same timer.
std::string clean(std::string_view raw) {
  std::string valid;
  if (!text::isValidUtf8(raw)) {
    valid = text::decodeUtf8(raw, text::Errors::Replace);
    raw = valid;
  }
  return text::withoutControls(raw, true);
}

std::optional<AfterEvent> afterEventOf(std::string_view text) {
  if (text == "nothing") return AfterEvent::None;
  if (text == "standby") return AfterEvent::Standby;
  if (text == "deepstandby") return AfterEvent::DeepStandby;
  if (text == "auto") return AfterEvent::Auto;
  return std::nullopt;
}

// One <timer> element read: the entry, or why it is skipped.
class TimerReader {
 public:
  TimerReader(const pugi::xml_node& node, log::Repeats& repeats, std::string_view where)
      : node_(node), repeats_(repeats), where_(where) {}

  RecordTimerEntryPtr read() {
    const auto begin = required("begin");
    if (!begin) return nullptr;
    const auto end = required("end");
    if (!end) return nullptr;
    if (!node_.attribute("serviceref")) return skip("it names no service (serviceref)");
    const std::string refText = clean(node_.attribute("serviceref").value());
    eServiceReference ref{std::string_view(refText)};
    if (!ref.valid()) return skip("its service reference " + log::quote(refText) + " is invalid");
    if (*end < *begin) return skip("it ends before it begins");

    auto entry = std::make_shared<RecordTimerEntry>(ref, *begin, *end, "", "", std::nullopt);
    // Each attribute once: the tree holds each name once, as ElementTree reads the file. Its
    // values are UTF-8 without control characters but tab and line ends already (what clean
    // makes of them), so a number is read from the value as it stands.
    for (const auto& attribute : node_.attributes()) {
      if (!assign(*entry, attribute.name(), attribute.value())) return nullptr;
    }
    // The older files have no event times: the timer's own, within the margins it names.
    if (!eventBegin_) entry->eventBegin = std::min(entry->begin + entry->marginBefore, entry->end);
    if (!eventEnd_) entry->eventEnd = std::max(entry->end - entry->marginAfter, entry->begin);
    readLog(*entry);
    keepOtherElements(*entry);
    return entry;
  }

 private:
  RecordTimerEntryPtr skip(const std::string& why) {
    repeats_.log(why, "{}: a timer is not scheduled, and is kept in the file as it is: {}", where_, why);
    return nullptr;
  }

  std::optional<long long> required(const char* name) {
    const auto attribute = node_.attribute(name);
    if (!attribute) {
      skip(std::string("it has no ") + name);
      return std::nullopt;
    }
    auto t = number(attribute.value());
    if (!t || *t < 0 || *t > kTimersLatestTime) {
      skip(std::string("its ") + name + " " + log::quote(attribute.value()) + " is no time");
      return std::nullopt;
    }
    return t;
  }

  // A number attribute within [low, high]; false (logged, the timer skipped) when it is not.
  bool numberIn(std::string_view name, std::string_view value, long long low, long long high, long long& out) {
    auto n = number(value);
    if (!n || *n < low || *n > high) {
      skip("its " + std::string(name) + " " + log::quote(value) + " is no number it can take");
      return false;
    }
    out = *n;
    return true;
  }
  bool flag(std::string_view name, std::string_view value, bool& out) {
    long long n = 0;
    if (!numberIn(name, value, -(1LL << 31), (1LL << 31), n)) return false;
    out = n != 0;
    return true;
  }

  // The attribute `name` read into the entry, chosen by its length first (a timer has some
  // twenty-five of them, and a file thousands of timers).
  bool assign(RecordTimerEntry& e, std::string_view name, std::string_view value) {
    long long n = 0;
    switch (name.size()) {
      case 3:
        if (name == "end") return true;  // read first
        if (name == "eit") {
          if (value == "None") return true;
          if (!numberIn(name, value, -(1LL << 62), 1LL << 62, n)) return false;
          e.eit = n;
          return true;
        }
        break;
      case 4:
        if (name == "name") {
          e.name = clean(value);
          return true;
        }
        if (name == "tags") {
          e.tags = text::split(clean(value));
          return true;
        }
        break;
      case 5:
        if (name == "begin") return true;  // read first
        break;
      case 8:
        if (name == "repeated") {
          if (!numberIn(name, value, 0, 127, n)) return false;
          e.repeated = static_cast<int>(n);
          return true;
        }
        if (name == "location") {
          e.dirname = clean(value);
          return true;
        }
        if (name == "disabled") return flag(name, value, e.disabled);
        if (name == "justplay") return flag(name, value, e.justplay);
        if (name == "eventEnd") {
          if (!numberIn(name, value, 0, kTimersLatestTime, n)) return false;
          e.eventEnd = static_cast<std::time_t>(n);
          eventEnd_ = true;
          return true;
        }
        break;
      case 10:
        if (name == "serviceref") return true;  // read first
        if (name == "afterevent") {
          auto a = afterEventOf(value);
          if (!a) {
            skip("its afterevent " + log::quote(value) + " is unknown");
            return false;
          }
          e.afterEvent = *a;
          return true;
        }
        if (name == "zap_wakeup") {
          e.zapWakeup = clean(value);
          return true;
        }
        if (name == "always_zap") return flag(name, value, e.alwaysZap);
        if (name == "descramble") return flag(name, value, e.descramble);
        if (name == "record_ecm") return flag(name, value, e.recordEcm);
        if (name == "hasEndTime") {
          if (value == "True" || value == "1") {
            e.hasEndTime = true;
          } else if (value == "False" || value == "0") {
            e.hasEndTime = false;
          } else {
            skip("its hasEndTime " + log::quote(value) + " is no truth value");
            return false;
          }
          return true;
        }
        if (name == "eventBegin") {
          if (!numberIn(name, value, 0, kTimersLatestTime, n)) return false;
          e.eventBegin = static_cast<std::time_t>(n);
          eventBegin_ = true;
          return true;
        }
        break;
      case 11:
        if (name == "description") {
          e.description = clean(value);
          return true;
        }
        if (name == "isAutoTimer") return flag(name, value, e.isAutoTimer);
        if (name == "marginAfter") {
          if (!numberIn(name, value, 0, 24 * 3600, n)) return false;
          e.marginAfter = static_cast<int>(n);
          return true;
        }
        break;
      case 12:
        if (name == "marginBefore") {
          if (!numberIn(name, value, 0, 24 * 3600, n)) return false;
          e.marginBefore = static_cast<int>(n);
          return true;
        }
        break;
      case 13:
        if (name == "rename_repeat") return flag(name, value, e.renameRepeat);
        break;
      case 18:
        if (name == "conflict_detection") return flag(name, value, e.conflictDetection);
        break;
      default:
        break;
    }
    if (text::isValidUtf8(name)) {
      e.extraAttributes.emplace_back(std::string(name), clean(value));
    } else {
      repeats_.log("name", "{}: an attribute whose name is not UTF-8 is left out", where_);
    }
    return true;
  }

  void readLog(RecordTimerEntry& e) {
    for (const auto& child : node_.children("log")) {
      auto code = number(child.attribute("code").value());
      auto time = number(child.attribute("time").value());
      if (!code || !time || *code < -(1LL << 31) || *code > (1LL << 31) || *time < 0 || *time > kTimersLatestTime) {
        repeats_.log("log", "{}: a timer's log line without a code and time is left out", where_);
        continue;
      }
      // ElementTree's text: the character data before the first child element.
      std::string line;
      for (auto part = child.first_child(); part && (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata);
           part = part.next_sibling()) {
        line += part.value();
      }
      e.logEntries.push_back({static_cast<std::time_t>(*time), static_cast<int>(*code), clean(line)});
    }
    if (e.logEntries.size() > TimerEntry::kMaxLogEntries) {
      repeats_.log("long log", "{}: a timer's log holds {} lines; the last {} are kept", where_, e.logEntries.size(),
                   TimerEntry::kMaxLogEntries);
      e.logEntries.erase(e.logEntries.begin(),
                         e.logEntries.end() - static_cast<std::ptrdiff_t>(TimerEntry::kMaxLogEntries));
    }
  }

  // The timer's elements that are no <log> line, kept as they were read.
  void keepOtherElements(RecordTimerEntry& e) {
    for (const auto& child : node_.children()) {
      if (child.type() != pugi::node_element || std::string_view(child.name()) == "log") continue;
      const XmlPrefixes names(child);
      if (unwritable_.empty()) unwritable_ = names.unwritable();
      e.extraElements.push_back(xmlElementText(child, names));
    }
  }

 public:
  // The first name of what the timer keeps that cannot be written so that it reads back, or "".
  const std::string& unwritable() const { return unwritable_; }

 private:
  const pugi::xml_node& node_;
  std::string unwritable_;
  log::Repeats& repeats_;
  std::string_view where_;
  bool eventBegin_ = false, eventEnd_ = false;  // the timer names its event's times
};

// Text for an attribute value or character data: the markup characters and the white space an
// attribute would lose escaped, other control characters (which XML cannot hold) left out, and
// bytes that are not UTF-8 replaced.
void appendEscaped(std::string& out, std::string_view raw) {
  for (char c : clean(raw)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

void attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendEscaped(out, value);
  out += '"';
}
void attribute(std::string& out, std::string_view name, long long value) { attribute(out, name, std::to_string(value)); }
void flagAttribute(std::string& out, std::string_view name, bool value) { attribute(out, name, value ? "1" : "0"); }

// The attributes that declare the prefixes `names` gives.
void declarations(std::string& out, const XmlPrefixes& names) {
  for (const auto& [name, uri] : names.declarations()) attribute(out, name, uri);
}

// The document element's start and end tags, its name and attributes as read.
void keepDocumentElement(const pugi::xml_node& root, TimersFile& file) {
  XmlPrefixes names;
  names.add(root.name());
  for (const auto& a : root.attributes()) names.add(a.name());
  const std::string name = names.name(root.name());
  file.kept.start = '<' + name;
  declarations(file.kept.start, names);
  for (const auto& a : root.attributes()) attribute(file.kept.start, names.name(a.name()), a.value());
  file.kept.start += '>';
  file.kept.end = "</" + name + '>';
  file.unwritable = names.unwritable();
}

// An element of the file kept as it was read.
void keepElement(const pugi::xml_node& node, TimersFile& file) {
  const XmlPrefixes names(node);
  if (file.unwritable.empty()) file.unwritable = names.unwritable();
  file.kept.elements.push_back(xmlElementText(node, names));
}

}  // namespace

std::optional<TimersFile> parseTimers(std::string_view xml, std::string_view where, std::string* error,
                                      bool* pastBound, bool quiet) {
  pugi::xml_document doc;
  const auto parsed = parseXml(doc, xml, pugi::parse_default | pugi::parse_ws_pcdata);
  if (!parsed) {
    if (error) *error = parsed.error;
    if (pastBound) *pastBound = parsed.overBound;
    return std::nullopt;
  }
  TimersFile file;
  keepDocumentElement(doc.document_element(), file);
  log::Repeats repeats(quiet ? log::Level::Debug : log::Level::Warning, std::string(where));
  std::uint32_t element = 0;  // the <timer> elements so far
  for (const auto& node : doc.document_element().children()) {
    if (node.type() != pugi::node_element) continue;
    if (std::string_view(node.name()) != "timer") {
      repeats.log("element", "{}: an element {} is no timer: kept in the file as it is", where, log::quote(node.name()));
      keepElement(node, file);
      continue;
    }
    if (file.timers.size() >= RecordTimer::kMaxTimers) {
      ++file.over;
      continue;
    }
    TimerReader reader(node, repeats, where);
    if (auto entry = reader.read()) {
      entry->inFile.element = element++;
      if (file.unwritable.empty()) file.unwritable = reader.unwritable();
      for (const auto& a : entry->extraAttributes) {
        if (file.unwritable.empty() && !xmlNameReadsBack(a.first)) file.unwritable = a.first;
      }
      file.timers.push_back(std::move(entry));
    } else {
      ++element;
      keepElement(node, file);
    }
  }
  return file;
}

const char* afterEventText(AfterEvent a) {
  switch (a) {
    case AfterEvent::None: return "nothing";
    case AfterEvent::Standby: return "standby";
    case AfterEvent::DeepStandby: return "deepstandby";
    case AfterEvent::Auto: break;
  }
  return "auto";
}

namespace {
// One <timer> element, as a line of the file.
void appendTimer(std::string& out, const RecordTimerEntry& e) {
  out += "\t<timer";
  XmlPrefixes extra;
  for (const auto& a : e.extraAttributes) extra.add(a.first);
  attribute(out, "begin", e.begin);
  attribute(out, "end", e.end);
  attribute(out, "marginBefore", e.marginBefore);
  attribute(out, "eventBegin", e.eventBegin);
  attribute(out, "eventEnd", e.eventEnd);
  attribute(out, "marginAfter", e.marginAfter);
  attribute(out, "hasEndTime", e.hasEndTime ? "True" : "False");
  attribute(out, "serviceref", e.serviceRef.toString());
  if (e.eit) attribute(out, "eit", *e.eit);
  attribute(out, "repeated", e.repeated);
  flagAttribute(out, "rename_repeat", e.renameRepeat);
  attribute(out, "name", e.name);
  attribute(out, "description", e.description);
  attribute(out, "afterevent", afterEventText(e.afterEvent));
  if (e.dirname) attribute(out, "location", *e.dirname);
  attribute(out, "tags", text::join(" ", e.tags));
  flagAttribute(out, "disabled", e.disabled);
  flagAttribute(out, "justplay", e.justplay);
  flagAttribute(out, "always_zap", e.alwaysZap);
  attribute(out, "zap_wakeup", e.zapWakeup);
  flagAttribute(out, "conflict_detection", e.conflictDetection);
  flagAttribute(out, "descramble", e.descramble);
  flagAttribute(out, "record_ecm", e.recordEcm);
  flagAttribute(out, "isAutoTimer", e.isAutoTimer);
  declarations(out, extra);
  for (const auto& [name, value] : e.extraAttributes) attribute(out, extra.name(name), value);
  if (e.logEntries.empty() && e.extraElements.empty()) {
    out += " />\n";
    return;
  }
  out += ">\n";
  for (const auto& line : e.logEntries) {
    out += "\t\t<log";
    attribute(out, "code", line.code);
    attribute(out, "time", static_cast<long long>(line.time));
    out += '>';
    appendEscaped(out, line.text);
    out += "</log>\n";
  }
  for (const auto& element : e.extraElements) {
    out += "\t\t";
    out += element;
    out += '\n';
  }
  out += "\t</timer>\n";
}
}  // namespace

std::string timerXml(const RecordTimerEntry& entry) {
  std::string out;
  appendTimer(out, entry);
  return out;
}

std::string timersXml(const std::vector<const RecordTimerEntry*>& entries, const TimersKept& kept) {
  std::string out = "<?xml version=\"1.0\" ?>\n" + kept.start + '\n';
  for (const RecordTimerEntry* e : entries) appendTimer(out, *e);
  for (const auto& element : kept.elements) {
    out += '\t';
    out += element;
    out += '\n';
  }
  out += kept.end;
  out += '\n';
  return out;
}

void takeFileFields(RecordTimerEntry& to, const RecordTimerEntry& from) {
  // What appendTimer writes, and nothing else: the state, the recording, the Python object and
  // what the box alone keeps (autoincrease, dontSave) stay the timer's own.
  to.begin = from.begin;
  to.end = from.end;
  to.marginBefore = from.marginBefore;
  to.eventBegin = from.eventBegin;
  to.eventEnd = from.eventEnd;
  to.marginAfter = from.marginAfter;
  to.hasEndTime = from.hasEndTime;
  to.serviceRef = from.serviceRef;
  to.eit = from.eit;
  to.repeated = from.repeated;
  to.renameRepeat = from.renameRepeat;
  to.name = from.name;
  to.description = from.description;
  to.afterEvent = from.afterEvent;
  to.dirname = from.dirname;
  to.tags = from.tags;
  to.disabled = from.disabled;
  to.justplay = from.justplay;
  to.alwaysZap = from.alwaysZap;
  to.zapWakeup = from.zapWakeup;
  to.conflictDetection = from.conflictDetection;
  to.descramble = from.descramble;
  to.recordEcm = from.recordEcm;
  to.isAutoTimer = from.isAutoTimer;
  to.extraAttributes = from.extraAttributes;
  to.logEntries = from.logEntries;
  to.extraElements = from.extraElements;
}

}  // namespace e2
