/*
 * Turns service list text into a Lamedb and back again. parseLamedb hands the text to a Parser,
 * which cuts it into lines, picks the version from the first one and reads records with the field
 * helpers. Whatever does not read becomes a plain line item, so items holds the whole file after
 * its header in order, with records referred to by index. formatLamedb walks the same items to
 * write the text, so a record that has no item is not written. Parsing works on views into the
 * caller's text, while the results own their strings.
 */
#include "e2/service/lamedb.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include "e2/base/log.hpp"
#include "e2/text/controls.hpp"

namespace e2 {

namespace {

using Item = Lamedb::Item;

// A line of the file: as read (without its "\n") and without its trailing carriage returns.
struct Line {
  // Both are views into the parsed text. Parsing compares text, while keep() stores raw, so a
  // carriage return survives on a line that is not a record.
  std::string_view raw;
  std::string_view text;
};

// A final "\n" does not produce an extra empty line, but empty lines in between count: "a\n\nb"
// gives three lines. Line numbers in the log depend on this.
std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    // Both views start out equal; only text is shortened below.
    Line line{text.substr(pos, nl - pos), text.substr(pos, nl - pos)};
    while (!line.text.empty() && line.text.back() == '\r') line.text.remove_suffix(1);
    lines.push_back(line);
    pos = nl + 1;
  }
  return lines;
}

// Empty fields are kept: "a::b" gives three fields and an empty string gives one empty field. The
// number readers refuse empty fields, so a doubled or trailing separator makes a number list fail
// instead of shifting its values.
std::vector<std::string_view> splitFields(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (std::size_t pos = 0;;) {
    const std::size_t at = s.find(sep, pos);
    out.push_back(s.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
    if (at == std::string_view::npos) break;
    pos = at + 1;
  }
  return out;
}

// At most eight digits are taken, so the value always fits 32 bits. The whole field has to be used
// up: "04g1" stops at the "g" and fails.
bool hexField(std::string_view s, std::uint32_t& out) {
  if (s.empty() || s.size() > 8) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 16);
  return ec == std::errc() && end == s.data() + s.size();
}

// Decimal with an optional minus sign; an empty field, trailing characters or a value outside int
// give false.
bool intField(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
  return ec == std::errc() && end == s.data() + s.size();
}

// "namespace:tsid:onid"
bool readTransponderKey(std::string_view key, Transponder& tp) {
  const auto f = splitFields(key, ':');
  return f.size() == 3 && hexField(f[0], tp.dvbNamespace) && hexField(f[1], tp.tsid) && hexField(f[2], tp.onid);
}

// The numbers of a parameter text; false when one does not read or there are too few.
bool readNumbers(std::string_view text, std::size_t atLeast, std::vector<int>& out) {
  out.clear();
  for (auto f : splitFields(text, ':')) {
    int v = 0;
    if (!intField(f, v)) return false;
    out.push_back(v);
  }
  return out.size() >= atLeast;
}

// The parameters of a transponder of the system `system` ('s', 'c', 't', 'a').
bool readParameters(char system, std::string_view parameters, Transponder& tp) {
  // Version 5 may add ",MIS/PLS:is_id:pls_code:pls_mode" (and further parts) to the numbers.
  std::string_view numbers = parameters;
  // Stays empty without a comma, and then the MIS/PLS check below simply does not match.
  std::string_view more;
  if (auto comma = parameters.find(','); comma != std::string_view::npos) {
    numbers = parameters.substr(0, comma);
    more = parameters.substr(comma + 1);
  }
  std::vector<int> v;
  // Numbers past the required ones are optional, and a shorter, older form gets the fallback for
  // each one it lacks.
  auto at = [&v](std::size_t i, int fallback) { return i < v.size() ? v[i] : fallback; };
  switch (system) {
    case 's':
      // All numbers are read before tp is touched, so a refused line leaves tp as it was.
      // readTransponder4 relies on this when it goes on to try the next line with the same tp.
      if (!readNumbers(numbers, 6, v)) return false;
      tp.kind = Transponder::Kind::Satellite;
      tp.frequency = v[0];
      tp.symbolRate = v[1];
      tp.polarization = v[2];
      tp.fecInner = v[3];
      tp.orbitalPosition = v[4];
      tp.inversion = v[5];
      tp.flags = at(6, 0);
      tp.system = at(7, dvb::SystemDvbS);
      tp.modulation = at(8, dvb::ModulationQpsk);
      tp.rolloff = at(9, dvb::RollOff0_35);
      tp.pilot = at(10, dvb::PilotUnknown);
      // These three count only as a group, so the list needs at least 14 numbers; with 12 or 13
      // the defaults of tp stay.
      if (v.size() > 13) {
        tp.isId = v[11];
        tp.plsCode = v[12];
        tp.plsMode = v[13];
      }
      // Eight is the length of the prefix. The part runs to the next comma or the end, and its
      // values replace those from positions 11 to 13. If it does not read, the transponder is
      // still accepted without it.
      if (more.starts_with("MIS/PLS:")) {
        auto misText = more.substr(8);
        misText = misText.substr(0, misText.find(','));
        std::vector<int> mis;
        if (readNumbers(misText, 3, mis)) {
          tp.isId = mis[0];
          tp.plsCode = mis[1];
          tp.plsMode = mis[2];
        }
      }
      return true;
    case 'c':
      if (!readNumbers(numbers, 5, v)) return false;
      tp.kind = Transponder::Kind::Cable;
      tp.frequency = v[0];
      tp.symbolRate = v[1];
      tp.inversion = v[2];
      tp.modulation = v[3];
      tp.fecInner = v[4];
      tp.flags = at(5, 0);
      tp.system = at(6, dvb::CableSystemAnnexA);
      return true;
    case 't':
      if (!readNumbers(numbers, 8, v)) return false;
      tp.kind = Transponder::Kind::Terrestrial;
      tp.frequency = v[0];
      tp.bandwidth = v[1];
      tp.codeRateHP = v[2];
      tp.codeRateLP = v[3];
      tp.modulation = v[4];
      tp.transmissionMode = v[5];
      tp.guardInterval = v[6];
      tp.hierarchy = v[7];
      tp.inversion = at(8, dvb::InversionUnknown);
      tp.flags = at(9, 0);
      tp.system = at(10, dvb::SystemDvbT);
      tp.plpId = at(11, 0);
      return true;
    case 'a':
      if (!readNumbers(numbers, 3, v)) return false;
      tp.kind = Transponder::Kind::Atsc;
      tp.frequency = v[0];
      tp.inversion = v[1];
      tp.modulation = v[2];
      tp.flags = at(3, 0);
      tp.system = at(4, dvb::SystemAtsc);
      return true;
    default:
      return false;
  }
}

// "sid:namespace:tsid:onid:type[:number[:source id...]]"
bool readServiceKey(std::string_view key, LamedbService& s) {
  const auto f = splitFields(key, ':');
  // Five fields are required. The number may be missing, but if its field is there it has to read;
  // source ids after it are not parsed and live on in the key text.
  if (f.size() < 5 || !hexField(f[0], s.sid) || !hexField(f[1], s.dvbNamespace) || !hexField(f[2], s.tsid) ||
      !hexField(f[3], s.onid) || !intField(f[4], s.serviceType)) {
    return false;
  }
  if (f.size() > 5 && !intField(f[5], s.number)) return false;
  return true;
}

// The data of a service: "p:provider", "c:KKPPPP" (kind: two decimal digits, PID: hex, four
// digits in version 4, as few as it takes in version 5), "C:caid", "f:flags".
// Entries that do not read stay in the data text only.
void readServiceData(std::string_view data, LamedbService& s) {
  bool provider = false;
  // The bound is inclusive so that the last entry is handled the same way as the others; pos ends
  // one past the size after it. Empty data gives one empty token, which is passed over.
  for (std::size_t pos = 0; pos <= data.size();) {
    std::size_t comma = data.find(',', pos);
    if (comma == std::string_view::npos) comma = data.size();
    const auto token = data.substr(pos, comma - pos);
    pos = comma + 1;
    if (token.size() < 2 || token[1] != ':') continue;
    const auto value = token.substr(2);
    std::uint32_t n = 0;
    switch (token[0]) {
      case 'p':
        // The first provider wins, even if it is empty; later "p:" entries are ignored.
        if (!provider) s.provider = std::string(value);
        provider = true;
        break;
      case 'c': {
        int kind = 0;
        // Two digits of kind and one to four hex digits of PID. For "c:0017de" the kind is 0 and
        // the PID is 0x17de, which is 6110; "c:0321" gives kind 3 and PID 0x21.
        if (value.size() >= 3 && value.size() <= 6 && intField(value.substr(0, 2), kind) && hexField(value.substr(2), n)) {
          s.cachedPids.emplace_back(kind, static_cast<int>(n));
        }
        break;
      }
      case 'C':
        if (hexField(value, n)) s.caids.push_back(static_cast<int>(n));
        break;
      case 'f':
        if (hexField(value, n)) s.flags = static_cast<int>(n);
        break;
      default:
        break;
    }
  }
}

// The closing quote of a version 5 name: the first quote followed by the end of the line or by
// a data entry (",x:").
std::optional<std::size_t> closingQuote(std::string_view s) {
  // The search starts at 1 to pass the opening quote. Names may hold quotes themselves: in "A
  // "B"",p:X the quotes at 3 and 5 are followed by other text, the one at 6 by ",p:", so the name
  // is A "B".
  for (std::size_t j = s.find('"', 1); j != std::string_view::npos; j = s.find('"', j + 1)) {
    const auto after = s.substr(j + 1);
    if (after.empty() || (after.size() >= 3 && after[0] == ',' && after[2] == ':')) return j;
  }
  return std::nullopt;
}

// Fills one Lamedb from one text and is meant for a single run(). The record readers either add a
// record through addTransponder or addService, or leave its lines to keep(), so that each line
// after the header ends up in the items exactly once and in order.
class Parser {
 public:
  Parser(std::string_view source, Lamedb& db)
      : source_(source), db_(db), repeats_(log::Level::Warning, "service list " + log::quote(source)) {}

  // Empty text or an unknown header leaves the version at 0 and the lists empty, which is how
  // callers can tell that nothing was read. Only the start of the header is compared; the full
  // line is stored and written back.
  void run(std::string_view text) {
    lines_ = splitLines(text);
    if (lines_.empty()) return;
    db_.items.reserve(lines_.size());
    const auto header = lines_[0].text;
    if (header.starts_with("eDVB services /4/")) {
      db_.version = 4;
      db_.header = std::string(header);
      // A version 4 service takes three lines, so a third of the lines is an upper estimate; the
      // cap stops a huge file from reserving more than may be loaded.
      db_.services.reserve(std::min(lines_.size() / 3, Lamedb::kMaxServices));
      readVersion4();
    } else if (header.starts_with("eDVB services /5/")) {
      db_.version = 5;
      db_.header = std::string(header);
      db_.services.reserve(std::min(lines_.size(), Lamedb::kMaxServices));
      readVersion5();
    } else {
      log::warning("{} is no service list (it begins {}): nothing read from it", log::quote(source_),
                   log::quote(header, 60));
    }
  }

 private:
  std::string_view text(std::size_t i) const { return lines_[i].text; }

  // A service's name or data line of version 4 without control characters, but as read where
  // leaving them out would make it the section's end marker (the written file must read the same).
  static std::string lineWithoutControls(std::string_view line) {
    // A name that is "end" with a control character inside would turn into a bare "end" here, and
    // the next read would close the section at that point.
    std::string clean = text::withoutControls(line);
    return clean == "end" ? std::string(line) : clean;
  }

  void keep(std::size_t i) { db_.items.push_back(Item{Item::Kind::Line, 0, std::string(lines_[i].raw)}); }

  // The line itself is not stored here; the caller has to keep() it or return false so that its
  // own caller does. The fixed wording in what is also passed separately to the repeat logging,
  // apart from the varying line text.
  void skipped(std::size_t i, std::string_view what) {
    repeats_.log(what, "{}: line {}: {} skipped: {}", log::quote(source_), i + 1, what, log::quote(text(i)));
  }

  bool tooLong(std::size_t i) {
    // The raw length counts, carriage returns included. On true the caller still has to keep the
    // line.
    if (lines_[i].raw.size() <= Lamedb::kMaxLineLength) return false;
    repeats_.log("long line", "{}: line {} is longer than {} bytes: kept as it is, not read", log::quote(source_),
                 i + 1, Lamedb::kMaxLineLength);
    return true;
  }

  bool roomForTransponder() {
    if (db_.transponders.size() < Lamedb::kMaxTransponders) return true;
    // The flag limits the warning to one per file, though this check fails again for each further
    // record. readVersion5 also looks at it.
    if (!transpondersFull_) {
      log::warning("{}: more than {} transponders; the rest are kept as lines, not read", log::quote(source_),
                   Lamedb::kMaxTransponders);
    }
    transpondersFull_ = true;
    return false;
  }

  bool roomForService() {
    if (db_.services.size() < Lamedb::kMaxServices) return true;
    if (!servicesFull_) {
      log::warning("{}: more than {} services; the rest are kept as lines, not read", log::quote(source_),
                   Lamedb::kMaxServices);
    }
    servicesFull_ = true;
    return false;
  }

  void addTransponder(LamedbTransponder tp) {
    // The index is the size before the record is appended, so the item has to be pushed first;
    // swapped, it would point one past the record.
    db_.items.push_back(Item{Item::Kind::Transponder, db_.transponders.size(), {}});
    db_.transponders.push_back(std::move(tp));
  }

  void addService(LamedbService s) {
    // The data is passed as a view of s.data, so it has to be read before s is moved away.
    // readServiceData fills other fields of s and leaves data itself alone.
    readServiceData(s.data, s);
    db_.items.push_back(Item{Item::Kind::Service, db_.services.size(), {}});
    db_.services.push_back(std::move(s));
  }

  // Version 4: the two sections, each up to its "end"; every other line kept as it is.
  void readVersion4() {
    // Each section is accepted once. A second "transponders" or "services" word is kept as a line,
    // and so is what follows it, because the state stays at Nothing.
    enum class In { Nothing, Transponders, Services } in = In::Nothing;
    bool seenTransponders = false, seenServices = false;
    std::size_t i = 1;
    while (i < lines_.size()) {
      const auto line = text(i);
      if (in == In::Nothing || line == "end") {
        if (in == In::Nothing && line == "transponders" && !seenTransponders) {
          seenTransponders = true;
          in = In::Transponders;
        } else if (in == In::Nothing && line == "services" && !seenServices) {
          seenServices = true;
          in = In::Services;
        } else if (line == "end") {
          in = In::Nothing;
        }
        // Section words and "end" become items too. formatLamedb adds none of its own for a list
        // that was read, so without them the written file would have no sections.
        keep(i++);
      } else if (in == In::Transponders) {
        // The record readers return the next line to look at, at least i + 1, so the loop always
        // moves on.
        i = readTransponder4(i);
      } else {
        i = readService4(i);
      }
    }
    // A file cut short (a write that never ended, a full disk) ends within a section, or before
    // the services.
    if (in != In::Nothing) {
      log::warning("{} ends within its {} without their \"end\" line: the file may be cut short",
                   log::quote(source_), in == In::Transponders ? "transponders" : "services");
    } else if (!seenServices) {
      log::warning("{} has no services section: the file may be cut short", log::quote(source_));
    }
  }

  // A transponder from its key line at i to its "/" line; returns the line after it.
  std::size_t readTransponder4(std::size_t i) {
    if (tooLong(i) || !roomForTransponder()) {
      keep(i);
      return i + 1;
    }
    LamedbTransponder tp;
    tp.key = std::string(text(i));
    // On a bad key only this one line is kept and reading goes on with the next. Stray lines are
    // passed one at a time until a key reads again.
    if (!readTransponderKey(tp.key, tp.data)) {
      skipped(i, "a transponder key that does not read");
      keep(i);
      return i + 1;
    }
    // Looks for "/" with at most 16 lines between it and the key, and stops at "end". A record
    // without its "/" therefore cannot swallow the rest of the section or scan the whole file.
    std::size_t end = i + 1;
    while (end < lines_.size() && text(end) != "/" && text(end) != "end" && end - i <= 16) ++end;
    if (end >= lines_.size() || text(end) != "/") {
      skipped(i, "a transponder without its closing \"/\"");
      keep(i);
      return i + 1;
    }
    bool ok = false;
    for (std::size_t j = i + 1; j < end; ++j) {
      // Every line up to "/" is stored raw, also those that are not understood, because
      // formatLamedb writes these lines back and not the parsed values.
      tp.lines.emplace_back(lines_[j].raw);
      std::string_view p = text(j);
      while (!p.empty() && (p.front() == '\t' || p.front() == ' ')) p.remove_prefix(1);
      // The form is a letter, a space and the numbers, after any indent. The first line that reads
      // decides; later ones are only stored.
      if (!ok && p.size() >= 2 && p[1] == ' ' && lines_[j].raw.size() <= Lamedb::kMaxLineLength) {
        tp.system = p[0];
        tp.parameters = std::string(p.substr(2));
        ok = readParameters(tp.system, tp.parameters, tp.data);
      }
    }
    if (!ok) {
      skipped(i, "a transponder whose parameters do not read");
      // The extent of the record is known here, so all of it is kept at once, the "/" included,
      // and its inner lines are not tried as keys.
      for (std::size_t j = i; j <= end; ++j) keep(j);
      return end + 1;
    }
    addTransponder(std::move(tp));
    return end + 1;
  }

  // A service from its key line at i (three lines); returns the line after it.
  std::size_t readService4(std::size_t i) {
    if (tooLong(i) || !roomForService()) {
      keep(i);
      return i + 1;
    }
    LamedbService s;
    s.key = std::string(text(i));
    // Moving on by one line instead of three lets the reader find its place again: if a service
    // has lost a line, the next real key is still recognised.
    if (!readServiceKey(s.key, s)) {
      skipped(i, "a line that is no service key");
      keep(i);
      return i + 1;
    }
    // An "end" in either place belongs to the section. Taking it as a name or data line would let
    // the services run on into whatever follows.
    if (i + 2 >= lines_.size() || text(i + 1) == "end" || text(i + 2) == "end") {
      skipped(i, "a service without its name and data lines");
      keep(i);
      return i + 1;
    }
    // Only the key is kept here; the loop then meets the name and data lines one by one and keeps
    // them in their places.
    if (lines_[i + 1].raw.size() > Lamedb::kMaxLineLength || lines_[i + 2].raw.size() > Lamedb::kMaxLineLength) {
      skipped(i, "a service with an over-long name or data line");
      keep(i);
      return i + 1;
    }
    // The name and data are stored without control characters, so for these two a file written
    // back can differ from the one read.
    s.name = lineWithoutControls(text(i + 1));
    s.data = lineWithoutControls(text(i + 2));
    addService(std::move(s));
    return i + 3;
  }

  void readVersion5() {
    for (std::size_t i = 1; i < lines_.size(); ++i) {
      const auto line = text(i);
      const bool record = line.starts_with("t:") || line.starts_with("s:");
      if (!record || tooLong(i)) {
        // Comments and empty lines are normal and kept without a message; other unknown lines are
        // logged as well as kept.
        if (!record && !line.empty() && line.front() != '#') skipped(i, "a line that is no record");
        keep(i);
        continue;
      }
      const bool ok = line[0] == 't' ? readTransponder5(line.substr(2)) : readService5(line.substr(2));
      if (!ok) {
        // A record refused for lack of room has already had its warning from the room check, so
        // once either flag is set this message is left out. The line is kept all the same.
        if (!transpondersFull_ && !servicesFull_) {
          skipped(i, line[0] == 't' ? "a transponder that does not read" : "a service that does not read");
        }
        keep(i);
      }
    }
  }

  bool readTransponder5(std::string_view rest) {
    if (!roomForTransponder()) return false;
    // The key has no comma, so the first one ends it. Later commas, as before "MIS/PLS:", stay in
    // the parameters.
    const auto comma = rest.find(',');
    if (comma == std::string_view::npos) return false;
    LamedbTransponder tp;
    tp.key = std::string(rest.substr(0, comma));
    const auto params = rest.substr(comma + 1);
    if (!readTransponderKey(tp.key, tp.data) || params.size() < 2 || params[1] != ':') return false;
    tp.system = params[0];
    tp.parameters = std::string(params.substr(2));
    if (!readParameters(tp.system, tp.parameters, tp.data)) return false;
    addTransponder(std::move(tp));
    return true;
  }

  bool readService5(std::string_view rest) {
    if (!roomForService()) return false;
    const auto comma = rest.find(',');
    if (comma == std::string_view::npos) return false;
    LamedbService s;
    s.key = std::string(rest.substr(0, comma));
    // Name and data come without control characters; left out before the name's end is found,
    // so that the record written back reads as the same name and data.
    const std::string clean = text::withoutControls(rest.substr(comma + 1));
    // A view into clean, which has to outlive it; name and data are copied out below.
    const std::string_view named = clean;
    if (!readServiceKey(s.key, s) || named.empty() || named[0] != '"') return false;
    const auto quote = closingQuote(named);
    if (!quote) return false;
    s.name = std::string(named.substr(1, *quote - 1));
    const auto after = named.substr(*quote + 1);
    // What follows a closing quote is either nothing or starts with a comma, as closingQuote made
    // sure, so dropping one character leaves the data.
    if (!after.empty()) s.data = std::string(after.substr(1));
    addService(std::move(s));
    return true;
  }

  std::string_view source_;
  Lamedb& db_;
  log::Repeats repeats_;
  // Views into the text given to run(), valid only as long as that text; anything put into db_ is
  // copied to a string first.
  std::vector<Line> lines_;
  bool transpondersFull_ = false;
  bool servicesFull_ = false;
};

}  // namespace

int LamedbService::cachedPid(int kind) const {
  // Entries are in file order, so with two of the same kind the first one counts.
  for (const auto& [k, pid] : cachedPids) {
    if (k == kind) return pid;
  }
  return -1;
}

Lamedb parseLamedb(std::string_view text, std::string_view source) {
  Lamedb db;
  Parser(source, db).run(text);
  return db;
}

std::string formatLamedb(const Lamedb& db) {
  std::string out;
  // Only an estimate to save reallocations; the added numbers leave room for separators and line
  // ends, and a low guess costs time, not correctness.
  std::size_t size = 64;
  for (const auto& t : db.transponders) size += t.key.size() + t.parameters.size() + 16;
  for (const auto& s : db.services) size += s.key.size() + s.name.size() + s.data.size() + 8;
  for (const auto& i : db.items) size += i.line.size() + 1;
  out.reserve(size);

  // Ends each line with "\n", so the output has a final line end even if the text read had none.
  auto line = [&out](std::string_view text) {
    out += text;
    out += '\n';
  };
  // A database that was never filled still gives a valid list with both sections, which parses
  // back without warnings.
  if (db.version == 0) return "eDVB services /4/\ntransponders\nend\nservices\nend\n";
  line(db.header);
  for (const auto& item : db.items) {
    if (item.kind == Item::Kind::Line) {
      line(item.line);
    } else if (item.kind == Item::Kind::Transponder) {
      // The item's index has to stay valid: removing or reordering transponders or services means
      // updating the items as well.
      const auto& t = db.transponders[item.index];
      if (db.version == 5) {
        out += "t:";
        out += t.key;
        out += ',';
        out += t.system;
        out += ':';
        line(t.parameters);
        continue;
      }
      line(t.key);
      // A record with no stored lines gets its parameter line built from system and parameters. If
      // there are stored lines they are written instead, so changing only parameters has no effect
      // on version 4 output.
      if (t.lines.empty()) {
        out += '\t';
        out += t.system;
        out += ' ';
        line(t.parameters);
      }
      for (const auto& l : t.lines) line(l);
      line("/");
    } else {
      const auto& s = db.services[item.index];
      if (db.version == 5) {
        out += "s:";
        out += s.key;
        out += ",\"";
        out += s.name;
        out += '"';
        // Without data the comma has to go too: closingQuote does not accept a quote followed by a
        // lone comma, and the record would not read back.
        if (!s.data.empty()) {
          out += ',';
          out += s.data;
        }
        out += '\n';
        continue;
      }
      line(s.key);
      line(s.name);
      line(s.data);
    }
  }
  return out;
}

}  // namespace e2
