/*
 * Reads a bouquet's text into a list of lines, edits the entries among them and writes the text
 * back. parse gives each line a kind, the edits of services work on lines of Kind::Entry, and
 * format turns the lines into text again in their order. Entries are found through a hash index
 * built at the first search: an edit that shifts entries either keeps the index in step or clears
 * indexed_. entryCount_ and removed_ have to match the lines again when an edit ends.
 */
#include "e2/service/bouquet.hpp"

#include <iterator>
#include <optional>

#include "e2/base/log.hpp"
#include "e2/text/controls.hpp"

namespace e2 {

namespace {

// The text after a keyword ("#SERVICE", "#DESCRIPTION", "#NAME") and its separator (a blank, or
// ": " in old files); nothing when the line does not start with the keyword.
bool after(std::string_view line, std::string_view keyword, std::string_view& rest) {
  if (!line.starts_with(keyword)) return false;
  rest = line.substr(keyword.size());
  if (rest.empty()) return true;
  // The colon is dropped before the blank is tested, so "#NAME: News" and "#NAME News" both leave
  // "News"; of several blanks only one goes.
  if (rest.front() == ':') rest.remove_prefix(1);
  if (!rest.empty() && rest.front() != ' ') return false;  // "#SERVICEX"
  if (!rest.empty()) rest.remove_prefix(1);
  return true;
}

// A text for one line of the file: line breaks become blanks.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

Bouquet Bouquet::parse(std::string_view text, std::string file) {
  Bouquet b;
  b.file_ = std::move(file);
  log::Repeats repeats(log::Level::Warning, "bouquet " + log::quote(b.file_));
  bool full = false;
  bool named = false;
  std::size_t number = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    // Lines are read without their carriage returns, and kept as they came.
    const std::string_view raw = text.substr(pos, nl - pos);
    std::string_view line = raw;
    pos = nl + 1;
    ++number;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first line decides for the whole bouquet: if a carriage return was cut from it, the
    // lines format writes anew end in one too, whatever the rest of the file uses.
    if (number == 1) b.crlf_ = line.size() < raw.size();
    Line l;
    l.text = std::string(raw);
    std::string_view rest;
    auto skipped = [&](std::string_view why) {
      repeats.log(why, "bouquet {}: line {}: {}, kept as it is: {}", log::quote(b.file_), number, why,
                  log::quote(line));
    };
    if (line.size() > kMaxLineLength) {
      skipped("a line longer than " + std::to_string(kMaxLineLength) + " bytes");
    } else if (after(line, "#NAME", rest)) {
      if (named) {
        skipped("a second #NAME line");
      } else {
        l.kind = Line::Kind::Name;
        b.name_ = text::withoutControls(rest);
        named = true;
      }
    } else if (after(line, "#SERVICE", rest)) {
      eServiceReference ref(rest);
      if (!ref.valid()) {
        skipped("a #SERVICE line that is no service reference");
      } else if (b.entryCount_ >= kMaxEntries) {
        // A reference past the bound stays Kind::Other, so format writes it back though entries()
        // leaves it out; full keeps this warning to one per file.
        if (!full) {
          log::warning("bouquet {}: more than {} entries; the rest are kept as lines, not listed",
                       log::quote(b.file_), kMaxEntries);
        }
        full = true;
      } else {
        l.kind = Line::Kind::Entry;
        l.ref = std::move(ref);
        ++b.entryCount_;
      }
    } else if (after(line, "#DESCRIPTION", rest)) {
      // A description joins an entry only when that entry is the line directly before it and has
      // none yet. It is stored within the entry and gets no line of its own, so both move and go
      // together; a second description is kept as an ordinary line.
      if (!b.lines_.empty() && b.lines_.back().kind == Line::Kind::Entry && b.lines_.back().description.empty()) {
        b.lines_.back().description = std::string(raw);
        b.lines_.back().ref.setName(text::withoutControls(rest));
        continue;
      }
      skipped("a #DESCRIPTION line with no entry before it");
    } else if (!line.empty() && line.front() != '#') {
      skipped("a line that is no entry");
    }
    b.lines_.push_back(std::move(l));
  }
  return b;
}

std::vector<eServiceReference> Bouquet::entries() const {
  std::vector<eServiceReference> out;
  out.reserve(entryCount_);
  for (const auto& l : lines_) {
    if (l.kind == Line::Kind::Entry) out.push_back(l.ref);
  }
  return out;
}

std::size_t Bouquet::findEntry(const eServiceReference& ref) const {
  // The index maps a hash to a line number and is built in a const method, hence the mutable
  // members. Different references may share a hash, so each candidate is compared in full, and the
  // lowest line number is picked because the multimap promises no order by line.
  if (!indexed_) {
    index_.clear();
    index_.reserve(entryCount_);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].kind == Line::Kind::Entry) index_.emplace(lines_[i].ref.hash(), i);
    }
    indexed_ = true;
  }
  std::size_t found = lines_.size();  // the first of equal entries
  const auto [first, last] = index_.equal_range(ref.hash());
  for (auto it = first; it != last; ++it) {
    if (it->second < found && lines_[it->second].ref == ref) found = it->second;
  }
  return found;
}

std::size_t Bouquet::endOfEntries() const {
  // The place of an entry taken out is passed over as the other lines are: it is gone once the
  // bouquet is written, so counting it would put an added entry after a comment or not,
  // depending on whether the bouquet was saved and read again in between.
  std::size_t at = lines_.size();
  while (at > 0 && (lines_[at - 1].kind == Line::Kind::Other || lines_[at - 1].kind == Line::Kind::Removed)) --at;
  return at;
}

void Bouquet::insertEntries(std::size_t at, std::vector<Line>&& entries) {
  // Before the end of the entries, the entries after them move: looked for anew when next asked.
  if (at < endOfEntries()) indexed_ = false;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(entries.begin()),
                std::make_move_iterator(entries.end()));
  if (!indexed_) return;
  // Reached only when the new lines went in behind the last entry: no indexed line has moved, so
  // adding the new ones is enough. Moving the elements out left entries.size() as it was.
  for (std::size_t i = at; i < at + entries.size(); ++i) index_.emplace(lines_[i].ref.hash(), i);
}

void Bouquet::dropRemoved() {
  if (removed_ == 0) return;
  std::erase_if(lines_, [](const Line& l) { return l.kind == Line::Kind::Removed; });
  removed_ = 0;
  indexed_ = false;
}

bool Bouquet::addService(const eServiceReference& ref, const eServiceReference& before) {
  if (!ref.valid() || entryCount_ >= kMaxEntries) return false;
  std::vector<Line> added(1);
  added[0].kind = Line::Kind::Entry;
  added[0].ref = ref;
  std::size_t at = before.valid() ? findEntry(before) : lines_.size();
  if (at == lines_.size()) at = endOfEntries();
  insertEntries(at, std::move(added));
  ++entryCount_;
  return true;
}

bool Bouquet::removeService(const eServiceReference& ref) {
  const auto at = findEntry(ref);
  if (at == lines_.size()) return false;
  // findEntry has just made sure the index is built. Only the pair of this line is taken out;
  // equal entries on other lines keep theirs.
  const auto [first, last] = index_.equal_range(ref.hash());
  for (auto it = first; it != last; ++it) {
    if (it->second == at) {
      index_.erase(it);
      break;
    }
  }
  lines_[at] = Line{Line::Kind::Removed, {}, {}, {}};
  --entryCount_;
  // Compacts once more than half the lines are empty places: with 10 lines the fifth removal
  // leaves them (10 > 10 fails), the sixth clears them (12 > 10).
  if (++removed_ * 2 > lines_.size()) dropRemoved();
  return true;
}

bool Bouquet::moveService(const eServiceReference& ref, std::size_t position) {
  const auto at = findEntry(ref);
  if (at == lines_.size()) return false;
  Line moved = std::move(lines_[at]);
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
  indexed_ = false;
  // Before the entry now at `position`; past the last entry, where an added one goes.
  std::optional<std::size_t> insertAt;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < lines_.size() && !insertAt; ++i) {
    // The position is counted with the moved entry already out: in A B C D, moving A to 2 looks at
    // B C D and puts it before D, giving B C A D.
    if (lines_[i].kind == Line::Kind::Entry && seen++ == position) insertAt = i;
  }
  if (!insertAt) insertAt = endOfEntries();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insertAt), std::move(moved));
  return true;
}

std::size_t Bouquet::addServices(const std::vector<eServiceReference>& services) {
  std::vector<Line> added;
  added.reserve(services.size());
  for (const auto& ref : services) {
    if (!ref.valid() || entryCount_ >= kMaxEntries) continue;
    Line l;
    l.kind = Line::Kind::Entry;
    l.ref = ref;
    added.push_back(std::move(l));
    ++entryCount_;
  }
  const std::size_t n = added.size();
  insertEntries(endOfEntries(), std::move(added));
  return n;
}

Bouquet::Replaced Bouquet::replaceServices(const std::vector<eServiceReference>& services) {
  Replaced r;
  const auto isService = [](const Line& l) {
    return l.kind == Line::Kind::Entry && !(l.ref.flags & (eServiceReference::isDirectory | eServiceReference::isMarker));
  };
  dropRemoved();
  r.removed = static_cast<std::size_t>(std::erase_if(lines_, isService));
  // The count goes down before addServices runs, which would otherwise measure kMaxEntries against
  // services already gone.
  entryCount_ -= r.removed;
  indexed_ = false;
  r.added = addServices(services);
  return r;
}

void Bouquet::setName(std::string name) {
  name_ = oneLine(std::move(name));
  nameChanged_ = true;
}

std::string Bouquet::format() const {
  // Lines kept are written as they came (their carriage returns included); new ones with the
  // file's line ends.
  const char* eol = crlf_ ? "\r\n" : "\n";
  std::string out;
  bool named = false;
  // A file without a name line gets one at the top when written, even if nobody set a name.
  for (const auto& l : lines_) named = named || l.kind == Line::Kind::Name;
  if (!named) out += "#NAME " + name_ + eol;
  for (const auto& l : lines_) {
    switch (l.kind) {
      case Line::Kind::Name:
        out += nameChanged_ ? "#NAME " + name_ + eol : l.text + "\n";
        break;
      case Line::Kind::Entry:
        // An entry that still has its text was read from the file and goes out as it came, even
        // after a move; one added by an edit has no text and is written from its reference, with
        // its name as the description.
        if (!l.text.empty()) {
          out += l.text + "\n";
          if (!l.description.empty()) out += l.description + "\n";
        } else {
          out += "#SERVICE " + oneLine(l.ref.toString()) + eol;
          if (!l.ref.getName().empty()) out += "#DESCRIPTION " + oneLine(l.ref.getName()) + eol;
        }
        break;
      case Line::Kind::Other:
        out += l.text + "\n";
        break;
      case Line::Kind::Removed:
        break;
    }
  }
  return out;
}

}  // namespace e2
