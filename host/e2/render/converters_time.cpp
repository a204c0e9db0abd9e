// Time converters: ClockToText, EventTime, RemainingToText, ProgressToText, ServiceTime.
#include <cmath>

#include <fmt/format.h>

#include "e2/base/clock.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/service/information.hpp"
#include "e2/text/format.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

// Drops the fraction, so the event arithmetic below works in whole seconds.
long long now() { return static_cast<long long>(clock().seconds()); }

}  // namespace

// ---- ClockToText ------------------------------------------------------------------------------

ClockToText::ClockToText(const std::string& arguments) : Converter(arguments) {
  std::string type = arguments;
  // Options after the last ';' (only words the converter knows, so a format may hold a ';').
  if (auto semi = type.rfind(';'); semi != std::string::npos) {
    // The flags are collected in locals first, because one unknown word means the ';' belongs to
    // the format. "Format:%H:%M;NoSpace" sets the option and leaves "Format:%H:%M", while
    // "Format:%H;%M" finds the unknown word "%M" and stays whole.
    bool known = true;
    bool noSpace = false;
    bool proportional = false;
    for (const auto& word : text::split(type.substr(semi + 1), ",")) {
      const std::string w = text::strip(word);
      if (w == "NoSpace") {
        noSpace = true;
      } else if (w == "Proportional") {
        proportional = true;
      } else if (!w.empty()) {
        known = false;
      }
    }
    if (known) {
      noSpace_ = noSpace;
      proportional_ = proportional;
      // Cuts the option part off, so that the exact comparison with the mode names below can
      // succeed.
      type.resize(semi);
    }
  }
  static const std::pair<const char*, Mode> modes[] = {
      {"WithSeconds", WithSeconds}, {"InMinutes", InMinutes},
      {"Date", Date},               {"AsLength", AsLength},
      {"AsLengthHours", AsLengthHours}, {"AsLengthSeconds", AsLengthSeconds},
      {"Timestamp", Timestamp},     {"Full", Full},
      {"ShortDate", ShortDate},     {"LongDate", LongDate},
      {"FullDate", FullDate},       {"VFD", VFD},
      {"Default", Default},         {"", Default}};
  // Exact names are tried before the search for "Format", and an empty type, also one left after
  // cutting the options, selects Default.
  for (const auto& [name, mode] : modes) {
    if (type == name) {
      mode_ = mode;
      return;
    }
  }
  if (auto at = type.find("Format"); at != std::string::npos) {
    mode_ = Format;
    // Skips the colon if there is one: in "Format:%H" the pattern starts at index 7, in "Format%H"
    // at index 6. The limit on the next line keeps the start within the string, so a bare "Format"
    // gives an empty pattern.
    const std::size_t from = type.compare(at, 7, "Format:") == 0 ? at + 7 : at + 6;
    format_ = type.substr(std::min(from, type.size()));
    return;
  }
  argumentFault("ClockToText", arguments, "a mode of ClockToText (Default, WithSeconds, Date, Format:..., ...)");
}

// Works in two stages: the modes that treat the number as a length or a raw stamp return from the
// first switch, and the rest go on to be converted to local time. The space options at the end
// therefore affect only the second group.
std::string ClockToText::textOf(double time) const {
  const long long whole = static_cast<long long>(time);  // toward zero, as Python's %d
  std::string out;
  switch (mode_) {
    case InMinutes:
      return text::pyformat("%d min", static_cast<long long>(time / 60));
    case AsLength:
      // A negative length has no sensible text and gives an empty string; the two modes below do
      // the same.
      if (time < 0) return {};
      // Minutes aren't wrapped at the hour: 3725 seconds give "62:05" here, "1:02" as
      // AsLengthHours and "1:02:05" as AsLengthSeconds.
      return text::pyformat("%d:%02d", whole / 60, whole % 60);
    case AsLengthHours:
      if (time < 0) return {};
      return text::pyformat("%d:%02d", whole / 3600, whole / 60 % 60);
    case AsLengthSeconds:
      if (time < 0) return {};
      return text::pyformat("%d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60);
    case Timestamp:
      // A whole number is printed without a decimal part, and only a time with a fraction goes
      // through the floating-point format.
      return time == std::floor(time) ? std::to_string(whole) : fmt::format("{}", time);
    default:
      break;
  }
  // Rounds down instead of using the truncated value, which matters below zero: -0.5 belongs to
  // second -1, not to second 0.
  const std::tm t = text::localtime(static_cast<std::time_t>(std::floor(time)));
  switch (mode_) {
    // The hour is padded with a space, so nine o'clock starts with a blank, as in " 9:05:00". The
    // options below act on such a blank.
    case WithSeconds: out = text::pyformat("%2d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec); break;
    case Date: out = text::strftime("%A %B %d, %Y", t); break;
    case Full: out = text::strftime("%a %e/%m  %-H:%M", t); break;
    case ShortDate: out = text::strftime("%a %e/%m", t); break;
    case LongDate: out = text::strftime("%A %e %B", t); break;
    case FullDate: out = text::strftime("%a %e %B %Y", t); break;
    case VFD: out = text::strftime("%k:%M %e/%m", t); break;
    case Format: out = text::strftime(format_, t); break;
    default: out = text::strftime("%H:%M", t); break;
  }
  if (noSpace_) {
    // Removes all leading spaces, and empties a text made of nothing else. NoSpace wins if both
    // options were given.
    out.erase(0, out.find_first_not_of(' ') == std::string::npos ? out.size() : out.find_first_not_of(' '));
  } else if (proportional_ && !out.empty() && out[0] == ' ') {
    // Doubles a leading blank, so " 9:05:00" begins with two spaces; text that starts with a digit
    // is left alone.
    out.insert(0, 1, ' ');
  }
  return out;
}

std::string ClockToText::text() {
  // The text is computed once and kept until clearCache(). An empty result is kept too, so a
  // source without a time isn't read again before then.
  if (text_) return *text_;
  std::string out;
  guarded("ClockToText text", [&] {
    if (auto time = read::number(read::attr(source(), "time"))) out = textOf(*time);
  });
  text_ = out;
  return out;
}

void ClockToText::clearCache() {
  text_.reset();
  Converter::clearCache();
}

// ---- EventTime --------------------------------------------------------------------------------

EventTime::EventTime(const std::string& arguments) : Poll(arguments) {
  static const std::pair<const char*, Mode> modes[] = {{"StartTime", StartTime}, {"EndTime", EndTime},
                                                       {"Duration", Duration},   {"Remaining", Remaining},
                                                       {"Elapsed", Elapsed},     {"Progress", Progress}};
  bool found = false;
  for (const auto& [name, mode] : modes) {
    if (arguments == name) {
      mode_ = mode;
      found = true;
    }
  }
  if (!found) argumentFault("EventTime", arguments, "StartTime, EndTime, Duration, Remaining, Elapsed or Progress");
  // These two values move with the clock even when the source reports no change, so they need
  // polling. Progress polls at half the interval, and the start, end and duration modes don't
  // enable it.
  if (mode_ == Remaining || mode_ == Elapsed) {
    setPollInterval(60 * 1000);
    setPollEnabled(true);
  } else if (mode_ == Progress) {
    setPollInterval(30 * 1000);
    setPollEnabled(true);
  }
}

// Remaining and Elapsed return a pair of the duration and a count that is present only while the
// event runs. With begin 1000, duration 600, end 1600 and now 1200, Remaining is {600, 400} and
// Elapsed is {600, 200}.
EventTime::Time EventTime::timeOf(Mode mode, const EventFields& e, long long now) {
  // Both ends count as running, so at the very end Remaining still holds 0 instead of being
  // absent.
  const bool running = e.begin <= now && now <= e.end();
  switch (mode) {
    case StartTime: return e.begin;
    case EndTime: return e.end();
    case Duration: return e.duration;
    case Remaining: return Span{e.duration, running ? std::optional<long long>(e.end() - now) : std::nullopt};
    case Elapsed: return Span{e.duration, running ? std::optional<long long>(now - e.begin) : std::nullopt};
    case Progress: break;
  }
  // Progress has no time to give; its number comes from value() instead.
  return std::monostate{};
}

// Scales the elapsed part to kRange: 150 seconds into a 600-second event give a quarter of it.
// Before the start there is no value, and the check for a duration of zero or less also protects
// the division.
std::optional<long long> EventTime::progressOf(const EventFields& e, long long now) {
  const long long gone = now - e.begin;
  if (e.duration <= 0 || gone < 0) return std::nullopt;
  // An event that has overrun stays at kRange because the elapsed time is capped. Multiplying
  // before dividing matters, as the integer quotient alone would be 0 until the end.
  return std::min(gone, e.duration) * kRange / e.duration;
}

EventTime::Time EventTime::time() {
  // The cached value may itself be "no time", so a source without an event isn't read again until
  // clearCache().
  if (time_) return *time_;
  Time out;
  guarded("EventTime time", [&] {
    if (auto e = readEvent(python::ref(read::attr(source(), "event")))) out = timeOf(mode_, *e, now());
  });
  time_ = out;
  return out;
}

std::optional<long long> EventTime::value() {
  // The outer optional tells whether a result is cached, the inner one whether there is a
  // progress; a cached "none" is therefore returned without another read.
  if (value_) return *value_;
  std::optional<long long> out;
  guarded("EventTime value", [&] {
    if (auto e = readEvent(python::ref(read::attr(source(), "event")))) out = progressOf(*e, now());
  });
  value_ = out;
  return out;
}

void EventTime::changed(const python::Ref& what) {
  // The base handles the change first, and the visibility work after it concerns Progress mode
  // only.
  Poll::changed(what);
  if (mode_ != Progress) return;
  // The bar goes while there is no event to show the progress of.
  py::list down = py::reinterpret_borrow<py::list>(python::object(downstream()));
  // The code below takes the first element by index, so an empty list must leave here.
  if (down.empty()) return;
  bool event = false;
  // The flag stays false unless the read completes and finds an event, so a failed read hides the
  // element.
  guarded("EventTime event", [&] { event = !read::attr(source(), "event").is_none(); });
  python::callLogged("EventTime progress visibility", [&] {
    py::object first = down[0];
    // Writes the attribute only when it differs, so repeated changes don't set the same visibility
    // again. Only the first downstream element is handled.
    if (py::bool_(read::attr(first, "visible")).cast<bool>() != event) first.attr("visible") = event;
  });
}

void EventTime::clearCache() {
  // Both caches depend on the event and the clock, so they are dropped together; otherwise a poll
  // would show the old numbers.
  time_.reset();
  value_.reset();
  Poll::clearCache();
}

// ---- RemainingToText --------------------------------------------------------------------------

RemainingToText::RemainingToText(const std::string& arguments) : Converter(arguments) {
  static const std::pair<const char*, Mode> modes[] = {
      {"", Default},          {"Default", Default},     {"InMinutes", InMinutes}, {"WithSeconds", WithSeconds},
      {"NoSeconds", NoSeconds}, {"InSeconds", InSeconds}, {"Percentage", Percentage}};
  for (const auto& [name, mode] : modes) {
    if (arguments == name) {
      mode_ = mode;
      return;
    }
  }
  argumentFault("RemainingToText", arguments, "Default, InMinutes, WithSeconds, NoSeconds, InSeconds or Percentage");
}

// Chooses between the remaining time and, when there is none, the whole duration. For a duration
// of 5400 and 1500 remaining, WithSeconds gives "0:25:00", or "01:30:00" without a remaining time;
// the leading "+" of other modes marks a remaining time.
std::string RemainingToText::format(Mode mode, long long duration, std::optional<long long> remaining) {
  switch (mode) {
    case WithSeconds:
      if (remaining) return text::pyformat("%d:%02d:%02d", *remaining / 3600, *remaining / 60 % 60, *remaining % 60);
      return text::pyformat("%02d:%02d:%02d", duration / 3600, duration / 60 % 60, duration % 60);
    case NoSeconds:
      if (remaining) return text::pyformat("+%d:%02d", *remaining / 3600, *remaining / 60 % 60);
      return text::pyformat("%02d:%02d", duration / 3600, duration / 60 % 60);
    case InSeconds:
      return std::to_string(remaining ? *remaining : duration);
    case Percentage:
      // A percentage needs a running event and a positive divisor, so otherwise the text is empty.
      if (!remaining || duration <= 0) return {};
      // Shows the part already gone, not the part left: (5400 - 1500) * 100 / 5400 gives "72%".
      return text::pyformat("%d%%", (duration - *remaining) * 100 / duration);
    case Default:
    case InMinutes:
      break;
  }
  // Default and InMinutes end here, with seconds dropped: 1500 remaining gives "+25 min", and a
  // bare duration of 5400 gives "90 min".
  if (remaining) return text::pyformat("+%d min", *remaining / 60);
  return text::pyformat("%d min", duration / 60);
}

std::string RemainingToText::text() {
  // Kept until clearCache(), including an empty text from a source that has no time.
  if (text_) return *text_;
  std::string out;
  guarded("RemainingToText text", [&] {
    py::object time = read::attr(source(), "time");
    if (time.is_none()) return;
    // The source's time may be a tuple of duration and remaining time or a single number. The
    // single number is treated as a bare duration.
    if (PyTuple_Check(time.ptr()) && py::len(time) >= 2) {
      auto duration = read::integer(time[py::int_(0)]);
      if (!duration) return;
      // A second part that isn't an integer, such as None, becomes an absent remaining time, and
      // the duration is shown instead.
      out = format(mode_, *duration, read::integer(time[py::int_(1)]));
    } else if (auto duration = read::integer(time)) {
      out = format(mode_, *duration, std::nullopt);
    }
  });
  text_ = out;
  return out;
}

void RemainingToText::clearCache() {
  text_.reset();
  Converter::clearCache();
}

// ---- ProgressToText ---------------------------------------------------------------------------

ProgressToText::ProgressToText(const std::string& arguments) : Converter(arguments) {
  // Words can be combined in any order, and unknown ones are ignored without a report.
  for (const auto& word : text::split(arguments, ",")) {
    const std::string w = text::strip(word);
    if (w == "InPercent") inPercent_ = true;
    if (w == "InText") inText_ = true;
  }
}

// Needs both numbers. 45 of 60 gives "75 %" in percent and "45 / 60" otherwise; a range of zero or
// less gives no percentage, which also avoids dividing by zero.
std::string ProgressToText::format(bool inPercent, std::optional<long long> value, std::optional<long long> range) {
  if (!value || !range) return {};
  if (inPercent) return *range > 0 ? text::pyformat("%d %%", *value * 100 / *range) : std::string();
  return text::pyformat("%d / %d", *value, *range);
}

std::string ProgressToText::text() {
  std::string out;
  guarded("ProgressToText text", [&] {
    // InText takes the source's own text and wins over InPercent if both were given.
    if (inText_) {
      out = read::text(read::attr(source(), "text"));
    } else {
      out = format(inPercent_, read::integer(read::attr(source(), "value")), read::integer(read::attr(source(), "range")));
    }
  });
  return out;
}

// ---- ServiceTime ------------------------------------------------------------------------------

ServiceTime::ServiceTime(const std::string& arguments) : Converter(arguments) {
  if (arguments == "StartTime") {
    mode_ = StartTime;
  } else if (arguments == "EndTime") {
    mode_ = EndTime;
  } else if (arguments == "Duration") {
    mode_ = Duration;
  } else {
    argumentFault("ServiceTime", arguments, "StartTime, EndTime or Duration");
  }
}

std::optional<long long> ServiceTime::time() {
  std::optional<long long> out;
  guarded("ServiceTime time", [&] {
    py::object service = read::attr(source(), "service");
    py::object info = read::attr(source(), "info");
    // Both the service and its info object are needed for the calls below; without either, the
    // result stays empty.
    if (service.is_none() || info.is_none()) return;
    // The reads are wrapped in lambdas so that each mode makes only the calls it needs; the end
    // time needs both.
    auto begin = [&] { return read::integer(info.attr("getInfo")(service, static_cast<int>(info::sTimeCreate))); };
    auto length = [&] { return read::integer(info.attr("getLength")(service)); };
    if (mode_ == StartTime) {
      out = begin();
    } else if (mode_ == Duration) {
      out = length();
    } else if (auto b = begin(), l = length(); b && l) {
      // The end is derived, not read: a begin of 1000 and a length of 600 give 1600. It is set
      // only when both parts could be read.
      out = *b + *l;
    }
  });
  return out;
}

}  // namespace e2::render
