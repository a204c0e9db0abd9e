/*
 * Turns navigation events, recording changes and timer ticks into changed notifications for
 * whatever is chained to a source. Sources that hold values, such as tuner readings, masks and
 * recording counts, store them before they notify, so a listener reading back sees the new state.
 * Clock and FrontendStatus run on timers re-armed one shot at a time; the others react to
 * Navigation's signals, connected in their constructors. Those callbacks capture this, so
 * destroy() first stops the timer or disconnects, then drops the Python references the source
 * holds and ends in Source::destroy().
 */
#include "e2/render/servicesources.hpp"

#include "e2/base/clock.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/playable.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/service/database.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

// changed((kind, detail)) through Python, so an override of changed() counts.
void notifySpecific(Element& e, int detail) {
  python::callLogged("source changed", [&] {
    python::object(e.self()).attr("changed")(py::make_tuple(static_cast<int>(CHANGED_SPECIFIC), detail));
  });
}

void notifyKind(Element& e, Change kind) {
  python::callLogged("source changed", [&] { e.notify(kind); });
}

// A front end's dict, asked as the framework's sources ask it: of a raw front end
// (frontend.<method>(dict) fills it), or of a service's frontendInfo().<method>().
py::object frontendDict(const python::Ref& frontendSource, const python::Ref& serviceSource,
                        const python::Ref& navcore, const char* method) {
  // A raw front end takes precedence over the service. If its callable gives nothing, the answer
  // is an empty dict rather than None; entry() treats both as no value.
  if (frontendSource) {
    py::object frontend = python::object(frontendSource)();
    py::dict d;
    if (py::bool_(frontend)) frontend.attr(method)(d);
    return d;
  }
  py::object service;
  if (serviceSource) {
    // The service callable is asked before navcore, and is called afresh on each reading, so a
    // service change needs no rebinding here.
    service = python::object(serviceSource)();
  } else if (navcore) {
    service = python::object(navcore).attr("getCurrentService")();
  } else {
    return py::none();
  }
  if (!py::bool_(service)) return py::none();
  py::object feinfo = service.attr("frontendInfo")();
  if (!py::bool_(feinfo)) return py::none();
  return feinfo.attr(method)();
}

// A missing key reads as None through dict.get, so what is absent goes through wholeNumber like a
// value instead of raising KeyError.
std::optional<long long> entry(const py::object& dict, const char* key) {
  if (!py::bool_(dict)) return std::nullopt;
  return python::wholeNumber(dict.attr("get")(key));
}

}  // namespace

int tunersInUse() {
  auto& nav = Navigation::instance();
  int mask = 0;
  auto add = [&mask](const PlayableService& s) {
    // Bits are or-ed, so a recording sharing the live service's tuner counts once: live on tuner 0
    // and a recording on tuner 2 give 1 | 4 = 5. The bound of 31 keeps the shift clear of int's
    // sign bit.
    if (auto fe = s.frontend(); fe && fe->tunerNumber >= 0 && fe->tunerNumber < 31) mask |= 1 << fe->tunerNumber;
  };
  if (nav.currentService()) add(*nav.currentService());
  // A recording is known here by its reference, so a temporary PlayableService is built just to
  // ask which front end it uses.
  for (const auto& r : nav.recordings()) add(PlayableService(r->reference()));
  return mask;
}

// ---- CurrentService -------------------------------------------------------------------------

CurrentService::CurrentService(python::Ref navcore) : navcore_(std::move(navcore)) {
  connection_ = Navigation::instance().connect([this](int event) {
    using namespace playable;
    switch (event) {
      case evStart:
      case evEnd:
      case evUpdatedInfo:
      case evUpdatedEventInfo:
      case evNewProgramInfo:
      case evCuesheetChanged:
      case evVideoSizeChanged:
      case evHBBTVInfo:
        // The event number travels as the detail of the change, letting a converter pick the
        // events it cares about; events not listed above are dropped.
        notifySpecific(*this, event);
        break;
      default:
        break;
    }
  });
}

void CurrentService::destroy() {
  connection_.disconnect();
  navcore_.reset();
  Source::destroy();
}

// ---- EventInfo ------------------------------------------------------------------------------

EventInfo::EventInfo(python::Ref navcore, int nowOrNext) : navcore_(std::move(navcore)), nowOrNext_(nowOrNext) {
  connection_ = Navigation::instance().connect([this](int event) {
    if (event == playable::evEnd) {
      // The end of a service clears what is shown instead of asking for a fresh read.
      notifyKind(*this, CHANGED_CLEAR);
    } else if (event == playable::evStart || event == playable::evUpdatedEventInfo) {
      notifyKind(*this, CHANGED_ALL);
    }
  });
}

void EventInfo::destroy() {
  connection_.disconnect();
  navcore_.reset();
  Source::destroy();
}

// ---- Clock ----------------------------------------------------------------------------------

Clock::Clock() {
  timer_.callback().append([this] {
    // Re-armed before notifying, so if a listener suspends the clock during the notification, the
    // stop in doSuspend() comes last and holds.
    arm();
    notifyKind(*this, CHANGED_POLL);
  });
}

double Clock::time() const { return clock().time(); }

void Clock::arm() {
  // Milliseconds past the whole second: at 250 the timer runs 750 ms, at exactly 0 it runs a full
  // 1000. Recomputing this on each tick keeps delays from adding up.
  const long intoSecond = static_cast<long>((clock().wallMicros() / 1000) % 1000);
  timer_.start(intoSecond > 0 ? 1000 - intoSecond : 1000, true);
}

void Clock::doSuspend(bool suspended) {
  if (suspended) {
    timer_.stop();
    return;
  }
  // Coming back into exec also notifies at once, so the display does not show a stale time until
  // the next whole second.
  arm();
  notifyKind(*this, CHANGED_POLL);
}

void Clock::destroy() {
  timer_.stop();
  Source::destroy();
}

// ---- FrontendStatus -------------------------------------------------------------------------

FrontendStatus::FrontendStatus(python::Ref serviceSource, python::Ref frontendSource, long updateInterval)
    : serviceSource(std::move(serviceSource)), frontendSource(std::move(frontendSource)),
      updateInterval(updateInterval > 0 ? updateInterval : 1000) {
  timer_.callback().append([this] { update(); });
}

python::Ref FrontendStatus::status() const {
  py::object d = frontendDict(frontendSource, serviceSource, python::Ref(), "getFrontendStatus");
  return python::ref(d);
}

void FrontendStatus::update() {
  python::callLogged("FrontendStatus", [&] {
    py::object d = python::object(status());
    snr = entry(d, "tuner_signal_quality");
    snrDb = entry(d, "tuner_signal_quality_db");
    agc = entry(d, "tuner_signal_power");
    ber = entry(d, "tuner_bit_error_rate");
    lock = entry(d, "tuner_locked");
  });
  notifyKind(*this, CHANGED_ALL);
  // Checked after the notification, because a listener may have suspended the source meanwhile. An
  // update() called while suspended therefore reads once and starts no polling.
  if (!suspended()) timer_.start(updateInterval, true);
}

void FrontendStatus::doSuspend(bool suspended) {
  if (suspended) {
    timer_.stop();
  } else {
    update();
  }
}

void FrontendStatus::destroy() {
  timer_.stop();
  serviceSource.reset();
  frontendSource.reset();
  Source::destroy();
}

// ---- FrontendInfo ---------------------------------------------------------------------------

FrontendInfoSource::FrontendInfoSource(python::Ref serviceSource, python::Ref frontendSource, python::Ref navcore)
    : serviceSource(std::move(serviceSource)), frontendSource(std::move(frontendSource)), navcore(std::move(navcore)) {
  // The parameter of the same name has been moved from by now, so the member must be tested
  // through this. Without a navcore the source ignores service events and follows only the
  // recordings.
  if (this->navcore) {
    connection_ = Navigation::instance().connect([this](int event) {
      if (event == playable::evTunedIn) {
        update();
      } else if (event == playable::evEnd) {
        // Slot and type belong to the service that ended, but the mask is counted again because
        // recordings may still hold tuners.
        slotNumber.reset();
        frontendType.reset();
        tunerMask = tunersInUse();
        notifyKind(*this, CHANGED_CLEAR);
      }
    });
  }
  recordings_ = Navigation::instance().recordingsChanged.connect([this] {
    const int mask = tunersInUse();
    // A recording that starts or stops on a tuner already in use leaves the mask as it was, and
    // then nothing is sent.
    if (mask == tunerMask) return;
    tunerMask = mask;
    notifyKind(*this, CHANGED_ALL);
  });
}

python::Ref FrontendInfoSource::data() const {
  return python::ref(frontendDict(frontendSource, serviceSource, navcore, "getFrontendData"));
}

void FrontendInfoSource::update() {
  python::callLogged("FrontendInfo", [&] {
    py::object d = python::object(data());
    slotNumber = entry(d, "tuner_number");
    // Reset first, so a reading without a tuner type does not keep the previous tuner's.
    frontendType.reset();
    if (py::bool_(d)) {
      py::object type = d.attr("get")("tuner_type");
      if (!type.is_none()) frontendType = python::ref(type);
    }
  });
  tunerMask = tunersInUse();
  notifyKind(*this, CHANGED_ALL);
}

void FrontendInfoSource::destroy() {
  connection_.disconnect();
  recordings_.disconnect();
  serviceSource.reset();
  frontendSource.reset();
  navcore.reset();
  frontendType.reset();
  Source::destroy();
}

// ---- RecordState ----------------------------------------------------------------------------

RecordState::RecordState(python::Ref session) : session_(std::move(session)) {
  // Counted before connecting, so recordings already running when the source is made do not show
  // up as a change.
  running_ = static_cast<int>(Navigation::instance().recordings().size());
  connection_ = Navigation::instance().recordingsChanged.connect([this] { count(); });
}

void RecordState::count() {
  const int now = static_cast<int>(Navigation::instance().recordings().size());
  // Only the number matters: if one recording has ended and another begun by the time the signal
  // comes, nothing is sent.
  if (now == running_) return;
  running_ = now;
  notifyKind(*this, CHANGED_ALL);
}

void RecordState::destroy() {
  connection_.disconnect();
  session_.reset();
  Source::destroy();
}

// ---- TunerInfo ------------------------------------------------------------------------------

TunerInfo::TunerInfo() : mask_(tunersInUse()) {
  service_ = Navigation::instance().connect([this](int event) {
    if (event == playable::evTunedIn || event == playable::evEnd) update();
  });
  recordings_ = Navigation::instance().recordingsChanged.connect([this] { update(); });
}

// Counts the tuners the service database lists, in use or not.
int TunerInfo::tunerAmount() const { return static_cast<int>(ServiceDatabase::instance().tuners().size()); }

void TunerInfo::update() {
  const int mask = tunersInUse();
  // Both signals can report the same state, so the mask is compared and converters hear only of
  // real changes.
  if (mask == mask_) return;
  mask_ = mask;
  notifySpecific(*this, FE_USE_MASK);
}

void TunerInfo::destroy() {
  service_.disconnect();
  recordings_.disconnect();
  Source::destroy();
}

}  // namespace e2::render
