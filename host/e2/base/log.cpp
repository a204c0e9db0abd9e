/*
 * Makes log text fit for a terminal and hands it to the installed sink, or to standard error when
 * none is set. A short plain line goes through write() untouched; others pass through printable(),
 * which shares appendEscaped() with quote(). Repeats decides whether a line is logged or only
 * counted, and its report goes out through write() again. One instance serves the whole run,
 * reached through the free functions at the end, which take one mutex around it.
 */
#include "e2/base/log.hpp"

#include <cstdio>
#include <mutex>

#include "e2/text/unicode.hpp"

namespace e2::log {
namespace {
Sink& sinkSlot() {
  static Sink sink;
  return sink;
}

constexpr std::size_t kOnceCauses = 1000;

// Never destroyed: a report at exit could reach a sink that is gone. Guarded, as a file may be
// read (and a refusal told) off the main loop.
Repeats& runRepeats() {
  static auto* repeats = new Repeats(Level::Warning, "this run", kOnceCauses);
  return *repeats;
}
std::mutex& runRepeatsMutex() {
  static std::mutex mutex;
  return mutex;
}

// A carriage return is escaped even with keepLines, so a line cannot overwrite its own start on a
// terminal.
bool isControl(char32_t cp, bool keepLines) {
  if (keepLines && (cp == '\n' || cp == '\t')) return false;
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Writes two digits, so the value must fit in a byte: 0x1B becomes \x1b.
void appendHex(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(kDigits[(value >> 4) & 0xF]);
  out.push_back(kDigits[value & 0xF]);
}

// True when the text needs no escape at all (the common case: plain ASCII).
bool plain(std::string_view text, bool keepLines) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) continue;
    if (keepLines && (c == '\n' || c == '\t')) continue;
    return false;
  }
  return true;
}

// Appends the escaped text, at most `max` bytes of it; gives how many bytes of the text it took.
std::size_t appendEscaped(std::string& out, std::string_view text, std::size_t max, bool keepLines) {
  const std::size_t start = out.size();
  std::string piece;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto d = text::decodeAt(text, i);
    piece.clear();
    if (!d.valid) {
      for (std::size_t k = 0; k < d.len; ++k) appendHex(piece, static_cast<unsigned char>(text[i + k]));
    } else if (isControl(d.cp, keepLines)) {
      // The code point is written, not its bytes: U+0085, two bytes in UTF-8, becomes \x85.
      appendHex(piece, static_cast<unsigned>(d.cp));
    } else {
      piece.assign(text.substr(i, d.len));
    }
    // A piece goes in whole or not at all, so neither a character nor an escape is split. With max
    // 5, "abc" and an escape byte stop at "abc" (3 + 4 > 5), and 3 is returned, leaving 1 byte for
    // the cut mark.
    if (out.size() - start + piece.size() > max) break;
    out += piece;
    i += d.len;
  }
  return i;
}

void appendCut(std::string& out, std::size_t left) {
  if (left > 0) out += fmt::format("\u2026(+{} bytes)", left);
}

}  // namespace

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
  }
  return "?";
}

Sink setSink(Sink sink) {
  Sink old = std::move(sinkSlot());
  sinkSlot() = std::move(sink);
  return old;
}

void write(Level level, std::string_view line) {
  // Declared outside the branch because `line` views it until the sink returns.
  std::string escaped;
  if (line.size() > kMaxLine || !plain(line, true)) {
    escaped = printable(line, kMaxLine);
    line = escaped;
  }
  if (auto& sink = sinkSlot()) {
    sink(level, line);
    return;
  }
  // Only standard error drops debug lines; an installed sink has already been given them above.
  if (level == Level::Debug) return;
  std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(levelName(level).size()), levelName(level).data(),
               static_cast<int>(line.size()), line.data());
}

std::string quote(std::string_view text, std::size_t max) {
  std::string out = "'";
  const std::size_t taken = appendEscaped(out, text, max, false);
  out += '\'';
  appendCut(out, text.size() - taken);
  return out;
}

std::string quotePath(const std::filesystem::path& path) { return quote(path.native(), kQuotePathMax); }

std::string printable(std::string_view text, std::size_t max) {
  if (text.size() <= max && plain(text, true)) return std::string(text);
  std::string out;
  const std::size_t taken = appendEscaped(out, text, max, true);
  appendCut(out, text.size() - taken);
  return out;
}

Repeats::Repeats(Level level, std::string subject, std::size_t maxCauses)
    : level_(level), subject_(std::move(subject)), maxCauses_(maxCauses) {}

Repeats::~Repeats() { report(); }

bool Repeats::admit(std::string_view cause, bool countRepeat) { return admitCounting(cause, countRepeat, true); }

bool Repeats::admit(Level level, std::string_view cause) {
  const bool shownWithTheReport = level >= level_;
  return admitCounting(cause, shownWithTheReport, shownWithTheReport);
}

// Known causes are looked up before the limit is tested, so they count as repeats even when the
// set is full. Causes past the limit are not stored, and each coming counts as a further line.
// With maxCauses 2, the causes A, B, C, C, A log A and B, and leave further_ at 2 and repeats_ at
// 1.
bool Repeats::admitCounting(std::string_view cause, bool countRepeat, bool countFurther) {
  const std::size_t key = std::hash<std::string_view>{}(cause);
  if (seen_.contains(key)) {
    if (countRepeat) ++repeats_;
    return false;
  }
  if (seen_.size() >= maxCauses_) {
    if (countFurther) ++further_;
    return false;
  }
  seen_.insert(key);
  return true;
}

void Repeats::report() {
  if (repeats_ > 0 || further_ > 0) {
    std::string line = subject_ + ": ";
    if (repeats_ > 0) line += fmt::format("{} repeats of the lines above", repeats_);
    if (repeats_ > 0 && further_ > 0) line += " and ";
    if (further_ > 0) line += fmt::format("{} further lines", further_);
    line += " not logged";
    write(level_, line);
  }
  // Clearing here keeps the destructor from logging the same counts again after an explicit
  // report().
  forget();
}

void Repeats::forget() {
  seen_.clear();
  repeats_ = 0;
  further_ = 0;
}

// The lock covers only the decision; once() writes after it is released. A debug or info cause
// still takes one of the places under the limit.
bool admitOnce(Level level, std::string_view cause) {
  std::lock_guard lock(runRepeatsMutex());
  return runRepeats().admit(level, cause);
}
bool firstOfRun(std::string_view cause) {
  std::lock_guard lock(runRepeatsMutex());
  return runRepeats().admit(cause, false);
}
void once(Level level, std::string_view line) {
  if (admitOnce(level, line)) write(level, line);
}
// The report is written with the mutex held, so a sink must not call once() or its relatives.
void reportRepeats() {
  std::lock_guard lock(runRepeatsMutex());
  runRepeats().report();
}
void forgetRepeats() {
  std::lock_guard lock(runRepeatsMutex());
  runRepeats().forget();
}

}  // namespace e2::log
