#pragma once
// The host's log: one line per call, to a replaceable sink (standard error by default).
//
// Text from outside the host (a file's contents, names and values read from it, paths, other
// parties' exception texts) enters a line through quote(), which cuts it and escapes what a
// terminal would act on. As a last line of defence, write() escapes control characters and cuts
// over-long lines before any sink sees them. A warning that would repeat for one cause goes
// through Repeats (a loop over a file) or once() (the whole run), so one bad input costs a line
// and a count, not a line per occurrence.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

namespace e2::log {

enum class Level { Debug, Info, Warning, Error };

using Sink = std::function<void(Level, std::string_view)>;

// The most of one line a sink is given; the rest is cut (and the cut marked).
inline constexpr std::size_t kMaxLine = 16 * 1024;
// What quote() keeps of a text unless told otherwise, and of a path.
inline constexpr std::size_t kQuoteMax = 200;
inline constexpr std::size_t kQuotePathMax = 1024;
// What quote() should keep of an error text that may come from outside (another party's exception).
inline constexpr std::size_t kQuoteMessageMax = 1000;

// Replaces where lines go; returns the previous sink. An empty sink restores standard error.
Sink setSink(Sink sink);
// Gives the line to the sink as printable(line, kMaxLine).
void write(Level level, std::string_view line);

// Outside text for a log line, in single quotes: control characters (C0, DEL, C1) and bytes that
// are not UTF-8 written as \xNN, and at most `max` bytes of that kept (never cut inside a
// character), a cut marked after the closing quote with "…(+N bytes)" (N bytes of the text not
// shown). Plain text comes out as it went in, between the quotes.
std::string quote(std::string_view text, std::size_t max = kQuoteMax);

// A path for a log line: quote() with room for a long path.
std::string quotePath(const std::filesystem::path& path);

// Text that stands on its own lines (a traceback, a whole message): escaped as by quote() but
// keeping line breaks and tabs, cut at `max` bytes with the same mark, without quotes.
std::string printable(std::string_view text, std::size_t max = kMaxLine);

template <typename... Args>
void debug(fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Debug, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void info(fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void warning(fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void error(fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Error, fmt::format(f, std::forward<Args>(args)...));
}

std::string_view levelName(Level level);

// Collapses lines that repeat for one cause (a bad line of a file that comes ten thousand
// times): each cause is logged the first time it comes, as long as fewer than `maxCauses`
// causes were; everything else is counted, and report() (or the destructor) logs one line with
// the counts: "<subject>: N repeats of the lines above and M further lines not logged".
class Repeats {
 public:
  Repeats(Level level, std::string subject, std::size_t maxCauses = 10);
  ~Repeats();
  Repeats(const Repeats&) = delete;
  Repeats& operator=(const Repeats&) = delete;

  // Logs the formatted line when `cause` is to be logged (the line is only formatted then).
  template <typename... Args>
  void log(std::string_view cause, fmt::format_string<Args...> f, Args&&... args) {
    if (admit(cause)) write(level_, fmt::format(f, std::forward<Args>(args)...));
  }
  // True when `cause` is to be logged now; otherwise it is counted.
  bool admit(std::string_view cause, bool countRepeat = true);
  // The same for a line of `level`: one held back is counted only when it is of the report's
  // level or above, as the report stands where such lines stand (a debug line that repeats is no
  // warning's matter: the terminal shows neither).
  bool admit(Level level, std::string_view cause);
  // Logs what was held back (nothing when nothing was) and starts counting afresh.
  void report();
  // Forgets the causes seen and the counts without logging.
  void forget();

 private:
  bool admitCounting(std::string_view cause, bool countRepeat, bool countFurther);

  Level level_;
  std::string subject_;
  std::size_t maxCauses_;
  std::unordered_set<std::size_t> seen_;  // hashes of the causes logged
  std::size_t repeats_ = 0;
  std::size_t further_ = 0;
};

// Once per run: the line is logged the first time `cause` comes; later occurrences (and causes
// beyond the thousandth) are counted for reportRepeats(), a warning, where the line is one
// (Repeats::admit with a level): a debug or info line said once is not counted.
bool admitOnce(Level level, std::string_view cause);
template <typename... Args>
void once(Level level, std::string_view cause, fmt::format_string<Args...> f, Args&&... args) {
  if (admitOnce(level, cause)) write(level, fmt::format(f, std::forward<Args>(args)...));
}
// The same for a line that is its own cause.
void once(Level level, std::string_view line);
// Whether `cause` comes the first time this run, its later comings not counted as repeats: for a
// state that many calls meet and that is said once, no fault (a file the owner does not keep).
bool firstOfRun(std::string_view cause);
// The end of a run: one line for what once() held back, then a fresh count.
void reportRepeats();
// The start of a run: forgets what once() saw, without logging.
void forgetRepeats();

}  // namespace e2::log
