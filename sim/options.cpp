/*
 * Turns the command line into an Options value and a written start time into a moment.
 * parseOptions goes through the arguments once, left to right, and throws at the first one it
 * cannot take, so a caller gets a complete set of options or none. It uses startMoment just to
 * test a --start-at text and stores the text itself; the moment of an HH:MM depends on the current
 * day and takes another call with that day.
 */
#include "options.hpp"

#include <cmath>
#include <stdexcept>

#include "e2/gui/keys.hpp"
#include "e2/text/text.hpp"

namespace kelvobox {

// The 1e15 is written by hand here and in a --run-for message of parseOptions: a new
// kMaxRunForSeconds has to be carried into both.
const char* usage() {
  return "usage: kelvobox [-h|--help] [--root DIR] [--hd] [--list-plugins] [--phases] [--fast]\n"
         "                [--start-at TIME] [--timers] [--timer-wakeup] [--screens]\n"
         "                [--keys \"KEY_MENU KEY_OK ...\"] [--run-for SECONDS]\n"
         "\n"
         "Boots the receiver simulator on a box root and runs the suite on it.\n"
         "  -h, --help         print this and end\n"
         "  --root DIR         run on the folder DIR, which keeps what the run changes; the suite's files\n"
         "                     are installed into it first, and the sample guide when it has no\n"
         "                     /etc/epgimport (make one from the sample box with: cp -r box DIR); without\n"
         "                     it, a fresh copy of the sample box with a guide for today is used\n"
         "  --hd               a 1920x1080 desktop instead of 1280x720 (for a skin that declares no\n"
         "                     output resolution: the primary skin's own decides)\n"
         "  --list-plugins     print the loaded plug-ins and where they appear\n"
         "  --phases           print how long each step of the boot and the shut-down took, on\n"
         "                     standard error\n"
         "  --fast             a simulated clock: it starts at the time of day but jumps over every wait,\n"
         "                     so --run-for 86400 passes a whole day at once (daily jobs run in it)\n"
         "  --start-at TIME    the simulated clock (--fast) starts at this local time: HH:MM today, or\n"
         "                     \"YYYY-MM-DD HH:MM\"; a run's daily jobs then fall at the same point of it\n"
         "                     whenever it is started\n"
         "  --timers           print the box's record timers before shutting down\n"
         "  --timer-wakeup     start as woken from deep standby by the wake-up timer: the box's navigation\n"
         "                     answers wasTimerWakeup() true, and getWakeupTime() the time of the start\n"
         "  --screens          print the screens each time another one comes on top (looked at every\n"
         "                     second of the box's clock), with the box's time\n"
         "  --keys KEYS        press these remote-control keys in order (names as KEY_MENU, KEY_OK,\n"
         "                     KEY_LEFT, KEY_EXIT, KEY_RED, KEY_1, ...), printing the screens after each\n"
         "  --run-for SECONDS  run the main loop this long (at most 1e15; inf: until stopped), then\n"
         "                     shut down (default: until stopped; with --keys and without --run-for,\n"
         "                     shut down after the last key)\n"
         "\n"
         "Ctrl-C, SIGTERM or SIGHUP stop it: the receiver shuts down (settings written), then kelvobox\n"
         "ends by that signal (status 130, 143 or 129). A second signal, or a stop not done within\n"
         "3 s, ends it at once.\n";
}

namespace {

// The digits of text[at, at + count) as a number; nothing when any is no digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  // Tested before any character is read, so a caller may ask past the end: for the clock "7:5"
  // startMoment wants two digits at 3 and gets nothing.
  if (at + count > text.size()) return std::nullopt;
  int n = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

}  // namespace

// Starts from today's local date and overwrites what the text gives, so HH:MM keeps that date.
// "2024-02-29 07:05" sets tm_year 124, tm_mon 1 and tm_mday 29, and leaves "07:05" to the clock
// part.
std::optional<std::time_t> startMoment(std::string_view text, std::time_t today) {
  std::tm t = e2::text::localtime(today);
  std::string_view clock = text;
  // Length alone tells the two forms apart; a text of another length goes on as a clock and has to
  // pass the size test there. With 16 characters, positions 4, 7 and 10 are in range.
  if (text.size() == 16) {  // YYYY-MM-DD HH:MM
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    if (!year || !month || !day || text[4] != '-' || text[7] != '-' || text[10] != ' ') return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    t.tm_year = *year - 1900;
    t.tm_mon = *month - 1;
    t.tm_mday = *day;
    clock = text.substr(11);
  }
  const auto hour = digits(clock, 0, 2), minute = digits(clock, 3, 2);
  // The size is tested first, so clock[2] is not read in a shorter text. Five characters are
  // required: "7:05" is refused, "07:05" taken.
  if (clock.size() != 5 || clock[2] != ':' || !hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  t.tm_hour = *hour;
  t.tm_min = *minute;
  t.tm_sec = 0;
  t.tm_isdst = -1;  // as the zone has it on that day
  // mktime rewrites t in place, so the day is kept beforehand: 31 April comes back with tm_mday 1,
  // which differs from 31.
  const int asked = t.tm_mday;
  const std::time_t moment = std::mktime(&t);
  // mktime moves a day past the month's end (31 April) into the next month: no such day.
  if (moment == static_cast<std::time_t>(-1) || t.tm_mday != asked) return std::nullopt;
  return moment;
}

// args must not hold the program's name, as args[0] is already read as an option. A repeated
// --root, --start-at or --run-for replaces the earlier value, while --keys adds to the list.
Options parseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the value, whatever it looks like, and moves i onto it, so that
    // the loop's own step then goes past it.
    auto value = [&](const char* name) -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(std::string(name) + " needs a value");
      return args[++i];
    };
    if (a == "--root") {
      o.root = value("--root");
    } else if (a == "--hd") {
      o.hd = true;
    } else if (a == "--list-plugins") {
      o.listPlugins = true;
    } else if (a == "--phases") {
      o.phases = true;
    } else if (a == "--fast") {
      o.fast = true;
    } else if (a == "--start-at") {
      const std::string& v = value("--start-at");
      // Only validity matters here, so any day will do for today.
      if (!startMoment(v, 0)) {
        throw std::invalid_argument("--start-at needs a local time as HH:MM or \"YYYY-MM-DD HH:MM\", not '" + v + "'");
      }
      o.startAt = v;
      o.fast = true;
    } else if (a == "--timers") {
      o.timers = true;
    } else if (a == "--timer-wakeup") {
      o.timerWakeup = true;
    } else if (a == "--screens") {
      o.screens = true;
    } else if (a == "--run-for") {
      const std::string& v = value("--run-for");
      auto seconds = e2::text::tryParseFloat(v);
      // NaN needs its own test: it compares false with both 0 and the limit below, and would get
      // through.
      if (!seconds || std::isnan(*seconds) || *seconds < 0) {
        throw std::invalid_argument("--run-for needs a number of seconds (or inf), not '" + v + "'");
      }
      // Infinity exceeds the limit too, so it is excepted here.
      if (!std::isinf(*seconds) && *seconds > kMaxRunForSeconds) {
        throw std::invalid_argument("--run-for takes at most 1e15 seconds (inf runs until stopped), not '" + v + "'");
      }
      o.runFor = *seconds;
    } else if (a == "--keys") {
      const auto words = e2::text::split(value("--keys"));
      for (const auto& w : words) {
        // The list keeps the names; the code is looked up just to refuse an unknown one during
        // parsing.
        if (!e2::keyCode(w)) throw std::invalid_argument("unknown key '" + w + "'");
        o.keys.push_back(w);
      }
    } else if (a == "-h" || a == "--help") {
      o.help = true;
    } else {
      throw std::invalid_argument("unknown argument '" + a + "'");
    }
  }
  return o;
}

}  // namespace kelvobox
