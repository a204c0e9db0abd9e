// The recording converter recbadge: its modes, the texts of a walk over the running recordings,
// and what it reads of the box (the source's boolean, the record timers, what plays).
#include "e2/render/recbadge.hpp"

#include <cmath>
#include <string_view>

#include "e2/base/clock.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer_python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/render/servicesources.hpp"
#include "e2/service/database.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"
#include "e2/text/unicode.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

// Floors before formatting, so a time with a fraction shows the second it lies in; the whole begin
// and end times of a recording pass through unchanged.
std::string localTime(const char* format, double now) {
  return text::strftime(format, text::localtime(static_cast<std::time_t>(std::floor(now))));
}

// Python's int() of a float: toward zero.
long long whole(double x) { return static_cast<long long>(std::trunc(x)); }

}  // namespace

const std::vector<RecordingInfo::ModeEntry>& RecordingInfo::modes() {
  // Built on the first call and shared by the constructor and the Python bindings. The type
  // strings need not match the constants: Programa selects NOMBRE.
  static const std::vector<ModeEntry> table = {
      {"Duracion", DURACION, 30000},   {"Inicio", INICIO, 30000},
      {"Fin", FIN, 30000},             {"Programa", NOMBRE, 0},
      {"Restan", RESTAN, 10000},       {"Progress", PROGRESO, kQuickPollMs},
      {"Canal", CANAL, 10000},         {"NombreyCanal", NOMBREYCANAL, 30000},
      {"Info", INFO, 30000},           {"HoraYinfo", HORAYINFO, 10000},
      {"HoraYinfoCanal", HORAYINFOYCANAL, 10000}, {"Numero", NUMERO, 10000},
  };
  return table;
}

RecordingInfo::RecordingInfo(const std::string& type) : Poll(type) {
  // The match is exact and the first hit ends the search. An interval of 0, which only Programa
  // has, leaves the poll settings untouched.
  for (const auto& m : modes()) {
    if (type != m.type) continue;
    mode_ = m.mode;
    if (m.pollMs > 0) {
      setPollInterval(m.pollMs);
      setPollEnabled(true);
    }
    return;
  }
  // Reached only when no entry matched. mode_ is still empty here, and without a mode text() and
  // value() have nothing to give.
  argumentFault("recbadge", type,
                "Duracion, Inicio, Fin, Programa, Restan, Progress, Canal, NombreyCanal, Info, HoraYinfo, "
                "HoraYinfoCanal or Numero");
}

// ---- texts of plain values ---------------------------------------------------------------------

bool RecordingInfo::watched(const RecordingFields& r, const std::string& playing) {
  if (r.filename) {
    const std::string file = text::replace(*r.filename, "\n", "");
    if (!file.empty() && playing.find(file) != std::string::npos) return true;
  }
  return playing == r.service;
}

std::string RecordingInfo::shownName(const RecordingFields& r) {
  if (text::len(r.name) >= 2) return r.name;
  if (r.filename) {
    std::string last = *r.filename;
    // /hdd/movie/News.ts gives News.ts, extension included, and a path without a slash is used
    // whole. A path that ends in a slash leaves nothing and falls through to the translated word.
    if (auto slash = last.rfind('/'); slash != std::string::npos) last = last.substr(slash + 1);
    if (!last.empty()) return last;
  }
  return "(" + i18n::gettext("Record") + ")";
}

std::string RecordingInfo::durationText(long long begin, long long end) {
  // Dividing as double keeps part minutes: 5400 seconds give 90.0 and 5430 give 90.5.
  return text::repr(static_cast<double>(end - begin) / 60) + " " + i18n::gettext("mins");
}

std::string RecordingInfo::leftText(double minutesLeft) {
  // Cut, not rounded: 45.9 minutes read 45. Below one minute the rest is counted in seconds, so
  // 0.5 gives 30 and -0.5 gives -30.
  if (minutesLeft >= 1) return std::to_string(whole(minutesLeft)) + " " + i18n::gettext("mins");
  return std::to_string(whole(minutesLeft * 60)) + " " + i18n::gettext("secs");
}

std::string RecordingInfo::shortLeftText(double minutesLeft) {
  if (minutesLeft >= 1) return std::to_string(whole(minutesLeft));
  return std::to_string(whole(minutesLeft * 60)) + "s";
}

long long RecordingInfo::percentGone(long long begin, long long end, long long now) {
  // A recording of no length has nothing left to go.
  if (end <= begin) return 100;
  // Cut toward zero and not clamped: with begin 1000 and end 4600, a now of 2800 gives 50, 2199
  // gives 33 and 5000, past the end, gives 111.
  return whole(static_cast<double>((now - begin) * 100) / static_cast<double>(end - begin));
}

// One pass over the list. In the modes that describe a recording each one overwrites the text
// until the watched one is met, so the last stays when none is watched. The loop still runs to the
// end because NUMERO and INFO need the full count. An empty list gives no text.
RecordingInfo::Walk RecordingInfo::textOf(Mode mode, const std::vector<RecordingFields>& running,
                                          const std::string& playing, double now) {
  Walk walk;
  int count = 0;
  bool found = false;
  bool several = false;
  for (const auto& r : running) {
    ++count;
    if (found) continue;  // once the watched one is found the others are only counted
    const double minutesLeft = (static_cast<double>(r.end) - now) / 60;
    // Set before the mode is looked at, so it holds for any mode, and a recording past its end
    // counts too. text() reads it to shorten the poll interval.
    if (minutesLeft < 1) walk.quick = true;
    const auto faltan = [&] { return leftText(minutesLeft); };
    const auto clockText = [&] { return localTime("%H:%M", now); };
    switch (mode) {
      case DURACION: walk.text = durationText(r.begin, r.end); break;
      case INICIO: walk.text = localTime("%H:%M", static_cast<double>(r.begin)); break;
      case FIN: walk.text = localTime("%H:%M", static_cast<double>(r.end)); break;
      case NOMBRE: walk.text = shownName(r); break;
      case RESTAN: walk.text = faltan(); break;
      case CANAL: walk.text = r.channel; break;
      case HORAYINFO: walk.text = clockText() + " R +" + shortLeftText(minutesLeft); break;
      case HORAYINFOYCANAL: walk.text = clockText() + " R +" + shortLeftText(minutesLeft) + " " + r.channel; break;
      // Only the channel is shortened, before the time left is added, so the time stays whole.
      case NOMBREYCANAL: walk.text = cutWithDots(r.channel, 20, 17) + " (+" + faltan() + ") "; break;
      case INFO: {
        const std::string times = localTime("%H:%M", static_cast<double>(r.begin)) + " - " +
                                   localTime("%H:%M", static_cast<double>(r.end)) + " (+" + faltan() + ")  " + r.channel;
        // The times with the channel are shortened by themselves first, which leaves room for the
        // programme name within the outer limit.
        walk.text = cutWithDots(cutWithDots(times, 40, 37) + " :: " + shownName(r), 69, 66);
        several = true;
        break;
      }
      case PROGRESO:
        walk.text = std::to_string(percentGone(r.begin, r.end, whole(now))) + " %";
        break;
      case NUMERO: break;
    }
    // Checked after the text is built, so the text that stays is the watched recording's own.
    found = watched(r, playing);
  }
  // One recording alone leaves NUMERO without a text; two to nine give the digit, ten or more a
  // bare plus sign.
  if (mode == NUMERO && count > 1) walk.text = count > 9 ? "+" : std::to_string(count);
  // Added after the shortening, so the count is not cut off: two recordings append (2 RECs).
  if (count > 1 && several) walk.text = walk.text.value_or("") + "(" + std::to_string(count) + " RECs)";
  return walk;
}

std::optional<std::string> RecordingInfo::idleText(Mode mode, double now) {
  if (mode == HORAYINFO) return localTime("%H:%M %d-%b", now);
  return std::nullopt;
}

std::optional<double> RecordingInfo::valueOf(Mode mode, const std::vector<RecordingFields>& running,
                                             const std::string& playing, long long now) {
  if (mode != PROGRESO) return std::nullopt;
  std::optional<double> value;
  for (const auto& r : running) {
    // Follows the same choice as textOf, but can stop at the watched recording since nothing is
    // counted. 50 percent gives 5000, and because the percent is whole the value moves in steps of
    // 100. An empty list gives no value.
    value = static_cast<double>(percentGone(r.begin, r.end, now)) * kRange / 100;
    if (watched(r, playing)) break;
  }
  return value;
}

// ---- what it reads of the box ------------------------------------------------------------------

bool RecordingInfo::recording() const {
  if (!source()) return false;
  py::object src = python::object(source());
  // The typed state is asked first, then the source's getBoolean(), and the plain boolean
  // attribute only when that method reads as none.
  if (py::isinstance<RecordState>(src)) return src.cast<RecordState&>().recordsRunning() > 0;
  py::object get = read::attr(src, "getBoolean");
  if (!get.is_none()) return python::truthy(get());
  return python::truthy(read::attr(src, "boolean"));
}

std::vector<RecordingFields> RecordingInfo::runningRecordings() {
  std::vector<RecordingFields> out;
  py::object nav = python::importModule("NavigationInstance").attr("instance");
  py::object timers = nav.attr("RecordTimer");
  if (const auto* box = python::boxTimers(python::ref(timers))) {
    for (const auto& e : box->timerList()) {
      // The same filter as in the loop for other timer services below: running entries only, no
      // zap timers, list order kept. That order decides which recording is the last one.
      if (e->state != TimerEntry::StateRunning || e->justplay) continue;
      out.push_back({e->name, e->filename, e->begin, e->end, e->serviceRef.toString(),
                     ServiceDatabase::instance().name(e->serviceRef)});
    }
    return out;
  }
  // Another party's timer service, by the framework's names.
  for (py::handle h : timers.attr("timer_list")) {
    py::object entry = py::reinterpret_borrow<py::object>(h);
    if (!entry.attr("state").equal(entry.attr("StateRunning"))) continue;
    if (python::truthy(read::attr(entry, "justplay"))) continue;
    RecordingFields r;
    r.name = py::str(entry.attr("name")).cast<std::string>();
    py::object file = read::attr(entry, "Filename");
    // A file that reads as none stays absent, so watched() and shownName() skip it.
    if (!file.is_none()) r.filename = read::text(file);
    r.begin = entry.attr("begin").cast<long long>();
    r.end = entry.attr("end").cast<long long>();
    py::object service = entry.attr("service_ref");
    r.service = py::str(service).cast<std::string>();
    r.channel = py::str(service.attr("getServiceName")()).cast<std::string>();
    out.push_back(std::move(r));
  }
  return out;
}

std::string RecordingInfo::playingReference(bool orGroup) {
  // Replaced only once a reference has been read completely, so a missing info bar, an invalid
  // reference from the box's own navigation and a Python error all return this text.
  std::string out = kNoReference;
  try {
    py::object bar = python::importModule("Screens.InfoBar").attr("InfoBar").attr("instance");
    if (bar.is_none()) return out;
    py::object nav = bar.attr("session").attr("nav");
    if (py::isinstance<Navigation>(nav)) {
      const Navigation& n = nav.cast<const Navigation&>();
      const eServiceReference& ref = orGroup ? n.currentlyPlayingOrGroup() : n.currentlyPlaying();
      if (ref.valid()) out = ref.toString();
      return out;
    }
    py::object ref = nav.attr(orGroup ? "getCurrentlyPlayingServiceOrGroup" : "getCurrentlyPlayingServiceReference")();
    out = py::str(python::importModule("ServiceReference").attr("ServiceReference")(ref)).cast<std::string>();
  } catch (py::error_already_set& e) {
    // An interrupt from the keyboard must travel on; swallowed here, it would be lost.
    if (e.matches(PyExc_KeyboardInterrupt)) throw;
    // Nothing to look up: no recording counts as watched.
  }
  return out;
}

// ---- the getters -------------------------------------------------------------------------------

std::optional<std::string> RecordingInfo::text() {
  // The outer optional says whether a text was computed since clearCache(), the inner one whether
  // there was any. An absent text is thus remembered too, and the box is not read again for it.
  if (text_) return *text_;
  std::optional<std::string> out;
  bool quick = false;
  if (mode_) {
    guarded("recbadge text", [&] {
      const double now = clock().time();
      recordings_ = recording();
      if (!recordings_) {
        out = idleText(*mode_, now);
        return;
      }
      // The group is accepted as the playing service here, while value() asks for the service
      // itself.
      Walk walk = textOf(*mode_, runningRecordings(), playingReference(true), now);
      out = std::move(walk.text);
      quick = walk.quick;
    });
    // Once seconds show, they are counted every 300 ms, and the converter keeps that interval
    // from then on, also after the recording ends.
    if (quick && pollInterval() != kQuickPollMs) setPollInterval(kQuickPollMs);
  }
  text_ = out;
  return out;
}

std::optional<double> RecordingInfo::value() {
  if (value_) return *value_;
  std::optional<double> out;
  // An empty mode_ compares unequal to PROGRESO, so *mode_ below has a value.
  if (mode_ == PROGRESO) {
    guarded("recbadge value", [&] {
      recordings_ = recording();
      if (!recordings_) return;
      out = valueOf(*mode_, runningRecordings(), playingReference(false), static_cast<long long>(clock().seconds()));
    });
  }
  value_ = out;
  return out;
}

void RecordingInfo::changed(const python::Ref& what) {
  const ChangeNotice notice = readChange(what);
  // A specific change passes only when its event equals this mode's number, for example 6 for
  // CANAL; without a mode all specific changes stop here. Other kinds go on to Poll.
  if (notice.kind == CHANGED_SPECIFIC && (!mode_ || notice.event != static_cast<long long>(*mode_))) return;
  Poll::changed(what);
}

void RecordingInfo::clearCache() {
  // Both results are dropped together, so the next text() and value() are computed from the same
  // new state of the box.
  text_.reset();
  value_.reset();
  Poll::clearCache();
}

}  // namespace e2::render
