// Navigation as Python sees it: Navigation.Navigation (session.nav), NavigationInstance.instance,
// and in enigma the playing service (iPlayableService), its information (iServiceInformation),
// its tuner (iFrontendInformation), recordings (iRecordableService, pNavigation) and the volume
// (eDVBVolumecontrol).
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "e2/base/log.hpp"
#include "e2/navigation/bindings.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/navigation_volume.hpp"
#include "e2/navigation/playable.hpp"
#include "e2/navigation/recordtimer_python.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/service/information.hpp"
#include "e2/service/transponder_python.hpp"

namespace e2::python {
namespace {

// The information of a playing service (service.info()).
struct ServiceInformation {
  // Shared ownership keeps the service object alive for as long as Python holds its information,
  // even after the navigation has moved on to another service.
  std::shared_ptr<PlayableService> service;
};

// The tuner of a playing service or a recording (frontendInfo()).
struct FrontendInformation {
  // A copy taken when frontendInfo() was called. Python code that wants fresh signal values has to
  // call frontendInfo() again, because this object never changes.
  FrontendState state;
  // Empty when the service has no known transponder. Then getFrontendInfo answers 0 for the
  // frequency and the transponder data holds the tuner type alone.
  std::optional<Transponder> transponder;
};

// Keys of iFrontendInformation.getFrontendInfo.
enum FrontendKey { bitErrorRate, signalPower, signalQuality, lockState, syncState, frontendNumber, signalQualitydB,
                   frontendStatus, snrValue, frequency };

// Converts with Python's own int(), so an integer-like object or a number as text works as a key
// too. What int() refuses, or a number too large for a C++ int, raises an error in the calling
// Python code.
int keyOf(const py::handle& key) { return py::int_(py::reinterpret_borrow<py::object>(key)).cast<int>(); }

// A reference from what plug-ins hand over: an eServiceReference, a ServiceReference (its
// `ref`), or a reference text.
std::optional<eServiceReference> referenceOf(const py::handle& o) {
  // None is no error here: it comes back as an empty optional, and each caller gives it a meaning.
  // playService stops the playing service, and recordService returns None.
  if (o.is_none()) return std::nullopt;
  if (py::isinstance<eServiceReference>(o)) return o.cast<eServiceReference>();
  if (py::isinstance<py::str>(o)) return eServiceReference(o.cast<std::string>());
  // The attribute alone is not enough: its value must be an eServiceReference as well. An object
  // whose `ref` is something else falls through to the TypeError below.
  if (py::hasattr(o, "ref")) {
    py::object r = o.attr("ref");
    if (py::isinstance<eServiceReference>(r)) return r.cast<eServiceReference>();
  }
  throw py::type_error("a service reference is needed");
}

// Python callers test for None to learn that nothing plays, so an invalid reference must not reach
// them as an object.
py::object referenceOrNone(const eServiceReference& ref) { return ref.valid() ? py::cast(ref) : py::none(); }

py::dict frontendData(const FrontendState& s) {
  py::dict d;
  d["tuner_number"] = s.tunerNumber;
  d["tuner_type"] = s.tunerType;
  return d;
}

// The three lock entries derive from the single locked flag: a tuner without lock gives
// "LOSTLOCK", 0 and 0, a locked one "LOCKED", 1 and 1. The numbers are ints and not bools, since
// that is what Python gets from int(s.locked).
py::dict frontendStatusDict(const FrontendState& s) {
  py::dict d;
  d["tuner_state"] = s.locked ? "LOCKED" : "LOSTLOCK";
  d["tuner_locked"] = int(s.locked);
  d["tuner_synced"] = int(s.locked);
  d["tuner_bit_error_rate"] = s.bitErrorRate;
  d["tuner_signal_quality"] = s.signalQuality;
  d["tuner_signal_quality_db"] = s.signalQualityDb;
  d["tuner_signal_power"] = s.signalPower;
  return d;
}

// A tuner's transponder data: its transponder's, as the service database gives it; a tuner
// without one tells its type alone.
py::dict tunerTransponderData(const FrontendInformation& f) {
  if (f.transponder) return object(transponderDict(*f.transponder));
  py::dict d;
  d["tuner_type"] = f.state.tunerType;
  return d;
}

// Gives None when the service has no tuner state. Otherwise state and transponder are copied into
// the result, so the service passed in may be a temporary that is gone after the call, as with a
// recording's frontendInfo.
py::object frontendOf(const PlayableService& service) {
  auto state = service.frontend();
  if (!state) return py::none();
  return py::cast(FrontendInformation{*state, service.transponder()});
}

// Sets name = value on cls for each pair.
template <typename Cls, typename Table>
void constants(Cls& cls, const Table& table) {
  // Works on a pybind11 class by setting attributes after the class is made, so Python reads the
  // values from the class itself, as in iPlayableService.evStart.
  for (const auto& [name, value] : table) cls.attr(name) = value;
}

// A class of constants, unless another area made the class already.
template <typename Table>
void constantsClass(py::module_& m, const char* name, const Table& table) {
  // The class that is there first wins and is left as it is, without adding this table's names to
  // it.
  if (py::hasattr(m, name)) return;
  py::dict body;
  // type() would otherwise take the module name from whichever Python frame is running at the
  // moment, and the class would show the wrong home.
  body["__module__"] = "enigma";
  for (const auto& [n, v] : table) body[n] = v;
  m.attr(name) = py::module_::import("builtins").attr("type")(name, py::make_tuple(), body);
}

// Names and values for Python. The numbers come from the enum, so its order in the header is what
// plug-ins see: evStart is 0, evEnd 1, evTunedIn 2, and evUser 256. Inserting an enumerator in the
// middle shifts every number after it up to evVideoGammaChanged.
const std::vector<std::pair<const char*, int>>& playableEvents() {
  using namespace playable;
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<std::pair<const char*, int>> table{
      {"evStart", evStart},
      {"evEnd", evEnd},
      {"evTunedIn", evTunedIn},
      {"evTuneFailed", evTuneFailed},
      {"evUpdatedEventInfo", evUpdatedEventInfo},
      {"evUpdatedInfo", evUpdatedInfo},
      {"evNewProgramInfo", evNewProgramInfo},
      {"evEncrypted", evEncrypted},
      {"evSeekableStatusChanged", evSeekableStatusChanged},
      {"evEOF", evEOF},
      {"evSOF", evSOF},
      {"evCuesheetChanged", evCuesheetChanged},
      {"evUpdatedRadioText", evUpdatedRadioText},
      {"evUpdatedRtpText", evUpdatedRtpText},
      {"evUpdatedRassSlidePic", evUpdatedRassSlidePic},
      {"evUpdatedRassInteractivePicMask", evUpdatedRassInteractivePicMask},
      {"evVideoSizeChanged", evVideoSizeChanged},
      {"evVideoFramerateChanged", evVideoFramerateChanged},
      {"evVideoProgressiveChanged", evVideoProgressiveChanged},
      {"evBuffering", evBuffering},
      {"evGstreamerPlayStarted", evGstreamerPlayStarted},
      {"evStopped", evStopped},
      {"evHBBTVInfo", evHBBTVInfo},
      {"evFccFailed", evFccFailed},
      {"evVideoGammaChanged", evVideoGammaChanged},
      {"evUser", evUser}};
  return table;
}

// The enumerators count from 0, so bitErrorRate is 0, lockState 3 and frequency 9. getFrontendInfo
// switches on the same enum, which keeps the published numbers and the answers in step.
const std::vector<std::pair<const char*, int>>& frontendKeys() {
  static const std::vector<std::pair<const char*, int>> table{
      {"bitErrorRate", bitErrorRate}, {"signalPower", signalPower}, {"signalQuality", signalQuality},
      {"lockState", lockState}, {"syncState", syncState}, {"frontendNumber", frontendNumber},
      {"signalQualitydB", signalQualitydB}, {"frontendStatus", frontendStatus}, {"snrValue", snrValue},
      {"frequency", frequency}};
  return table;
}

// Events and error codes share one Python class. The event numbers count up from 0 and the errors
// are negative, so no error can be taken for an event. The same number can mean something else on
// iPlayableService: 4 is evRecordRunning here and evUpdatedEventInfo there.
const std::vector<std::pair<const char*, int>>& recordableConstants() {
  using namespace recordable;
  static const std::vector<std::pair<const char*, int>> table{
      {"evStart", evStart}, {"evEnd", evEnd}, {"evTunedIn", evTunedIn}, {"evTuneFailed", evTuneFailed},
      {"evRecordRunning", evRecordRunning}, {"evRecordStopped", evRecordStopped},
      {"evNewProgramInfo", evNewProgramInfo}, {"evRecordFailed", evRecordFailed},
      {"evRecordWriteError", evRecordWriteError}, {"evNewEventInfo", evNewEventInfo},
      {"evRecordAborted", evRecordAborted}, {"evGstRecordEnded", evGstRecordEnded},
      {"NoError", 0}, {"errOpenRecordFile", -1}, {"errNoDemuxAvailable", -2}, {"errNoTsRecorderAvailable", -3},
      {"errDiskFull", -4}, {"errTuneFailed", -255}, {"errMisconfiguration", -256}, {"errNoResources", -257}};
  return table;
}

void bindPlayable(py::module_& m) {
  // Unlike the tuner object below, this one keeps no copy: each call asks the service again, so an
  // object held by a screen answers with the current name and events.
  py::class_<ServiceInformation>(m, "iServiceInformationPtr")
      .def("getName", [](const ServiceInformation& i) { return i.service->name(); })
      .def("getInfo", [](const ServiceInformation& i, py::object key) { return i.service->info(keyOf(key)); })
      .def("getInfoString", [](const ServiceInformation& i, py::object key) { return i.service->infoString(keyOf(key)); })
      .def("getInfoObject",
           [](const ServiceInformation& i, py::object key) -> py::object {
             // Only these keys have an object as their answer. A list of conditional access ids is
             // converted to a Python list, and an unknown key gives None and no error, so callers
             // can probe for keys.
             switch (keyOf(key)) {
               case info::sTransponderData: {
                 // A service without a transponder answers None, never an empty dict, so callers
                 // must check before reading entries.
                 auto tp = i.service->transponder();
                 return tp ? object(transponderDict(*tp)) : py::object(py::none());
               }
               case info::sCAIDs:
                 return py::cast(i.service->caids());
               case info::sCAIDPIDs:
                 return py::list();
               default:
                 return py::none();
             }
           })
      .def("getEvent",
           [](const ServiceInformation& i, int nowOrNext) -> py::object {
             // The number is handed to the service as it is. A time without a known event gives
             // None.
             auto event = i.service->event(nowOrNext);
             return event ? py::cast(*event) : py::none();
           },
           py::arg("nownext") = 0);

  py::class_<FrontendInformation>(m, "iFrontendInformationPtr")
      .def("getFrontendInfo",
           [](const FrontendInformation& f, py::object key) {
             // The lambda names no return type, so every case must yield the same one, int. That
             // is why the locked flag is converted. Keys without a case, and numbers that are no
             // key, answer 0.
             switch (keyOf(key)) {
               case bitErrorRate:
                 return f.state.bitErrorRate;
               case signalPower:
                 return f.state.signalPower;
               case signalQuality:
                 return f.state.signalQuality;
               case lockState:
               case syncState:
                 return int(f.state.locked);
               case frontendNumber:
                 return f.state.tunerNumber;
               case signalQualitydB:
                 return f.state.signalQualityDb;
               case frequency:
                 return f.transponder ? f.transponder->frequency : 0;
               default:
                 return 0;
             }
           })
      .def("getFrontendData", [](const FrontendInformation& f) { return frontendData(f.state); })
      .def("getFrontendStatus", [](const FrontendInformation& f) { return frontendStatusDict(f.state); })
      .def("getTransponderData", [](const FrontendInformation& f, py::object) { return tunerTransponderData(f); },
           py::arg("original") = false)
      .def("getAll",
           [](const FrontendInformation& f, py::object) {
             // The later updates win where keys repeat: tuner_type is set from the tuner's state
             // last, whatever the transponder data said. The `original` argument is accepted for
             // callers that pass it and changes nothing.
             py::dict all = tunerTransponderData(f);
             all.attr("update")(frontendData(f.state));
             all.attr("update")(frontendStatusDict(f.state));
             return all;
           },
           py::arg("original") = false);

  // The shared_ptr holder lets Python and the navigation own the same service object together. A
  // plug-in may keep the service past its stop without being left with a dangling pointer.
  auto cls = py::class_<PlayableService, std::shared_ptr<PlayableService>>(m, "iPlayableService");
  cls.def("info", [](std::shared_ptr<PlayableService> s) { return ServiceInformation{std::move(s)}; })
      .def("frontendInfo", [](const PlayableService& s) { return frontendOf(s); })
      .def("getPtrString", &PlayableService::ptrString)
      .def("__repr__", [](const PlayableService& s) { return "<iPlayableService " + s.reference().toString() + ">"; });
  // Live broadcasts cannot be sought, paused or time-shifted here, and carry no extra tracks:
  // each of these answers None, as the framework does for a service without the feature.
  for (const char* none : {"seek", "pause", "audioTracks", "audioChannel", "subtitle", "timeshift", "cueSheet",
                           "subServices", "stream", "rdsDecoder", "keys", "audioDelay", "streamed"}) {
    cls.def(none, [](const PlayableService&) { return py::none(); });
  }
  constants(cls, playableEvents());
  // The second name is the very same class, so isinstance checks and constants work alike through
  // either.
  m.attr("iPlayableServicePtr") = cls;

  // (iServiceInformation's keys are the service area's, made before this part of enigma.)
  constantsClass(m, "iFrontendInformation", frontendKeys());

  // The tuner information of a recording is made from a temporary PlayableService on its
  // reference; frontendOf copies what it needs. start drops its simulate argument, because
  // recordService settles whether a recording is simulated.
  auto rec = py::class_<RecordableService, std::shared_ptr<RecordableService>>(m, "iRecordableService");
  // Only the file name is used. Further positional and keyword arguments are swallowed so that
  // callers may pass the longer argument list, with event times or descriptions, without a
  // TypeError.
  rec.def("prepare",
          [](RecordableService& r, std::string filename, py::args, py::kwargs) { return r.prepare(std::move(filename)); },
          py::arg("filename"))
      .def("prepareStreaming", [](RecordableService&, py::args, py::kwargs) { return 0; })
      .def("start", [](RecordableService& r, py::object) { return r.start(); }, py::arg("simulate") = false)
      .def("stop", &RecordableService::stop)
      .def("getError", [](const RecordableService&) { return 0; })
      .def("getFilenameExtension", [](const RecordableService&) { return ".ts"; })
      .def("frontendInfo", [](const RecordableService& r) { return frontendOf(PlayableService(r.reference())); })
      .def("stream", [](const RecordableService&) { return py::none(); })
      .def("subServices", [](const RecordableService&) { return py::none(); })
      .def("getPtrString", [](const RecordableService& r) { return fmt::format("{}", static_cast<const void*>(&r)); })
      .def("__repr__", [](const RecordableService& r) { return "<iRecordableService " + r.reference().toString() + ">"; });
  constants(rec, recordableConstants());
  m.attr("iRecordableServicePtr") = rec;

  // One bit per kind, so kinds can be combined with `|`. isAnyRecording is all eight bits
  // together: 0x1 to 0x80 add up to 0xFF, which is 255.
  py::dict kinds;
  // The first entry spells out std::pair so the compiler can deduce the type of the list. The bare
  // braces after it depend on that.
  for (auto [n, v] : {std::pair{"isRealRecording", 0x1}, {"isStreaming", 0x2}, {"isPseudoRecording", 0x4},
                      {"isUnknownRecording", 0x8}, {"isFromTimer", 0x10}, {"isFromInstantRecording", 0x20},
                      {"isFromEPGrefresh", 0x40}, {"isFromSpecialJumpFastZap", 0x80}, {"isAnyRecording", 0xFF}}) {
    kinds[n] = v;
  }
  kinds["__module__"] = "enigma";
  m.attr("pNavigation") = py::module_::import("builtins").attr("type")("pNavigation", py::make_tuple(), kinds);
}

void bindVolume(py::module_& m) {
  using V = VolumeControl;
  // There is one volume control, owned by C++. The nodelete holder stops Python from destroying it
  // when the last Python reference goes away.
  py::class_<V, std::unique_ptr<V, py::nodelete>>(m, "eDVBVolumecontrol")
      .def_static("getInstance", [] { return &V::instance(); }, py::return_value_policy::reference)
      .def("volumeUp", &V::volumeUp, py::arg("left") = 5, py::arg("right") = 5)
      .def("volumeDown", &V::volumeDown, py::arg("left") = 5, py::arg("right") = 5)
      .def("setVolume", &V::setVolume, py::arg("left"), py::arg("right"))
      .def("getVolume", &V::volume)
      .def("getVolumeLeft", &V::left)
      .def("getVolumeRight", &V::right)
      .def("volumeMute", &V::mute)
      .def("volumeUnMute", &V::unMute)
      .def("volumeToggleMute", &V::toggleMute)
      .def("isMuted", &V::muted);
}

void bindNavigation(py::module_& m) {
  // The methods below return services and recordings whose classes are registered in enigma.
  // Without this import, converting one would fail when Navigation is imported first.
  py::module_::import("enigma");
  using N = Navigation;
  // Python never deletes the navigation, hence nodelete. dynamic_attr lets plug-ins set attributes
  // of their own; these live on the Python object and are unknown to C++.
  py::class_<N, std::unique_ptr<N, py::nodelete>>(m, "Navigation", py::dynamic_attr())
      // There is one navigation: making one gives it.
      .def(py::init([](py::args, py::kwargs) { return &N::instance(); }))
      .def("getCurrentlyPlayingServiceReference", [](N& n) { return referenceOrNone(n.currentlyPlaying()); })
      .def("getCurrentlyPlayingServiceOrGroup", [](N& n) { return referenceOrNone(n.currentlyPlayingOrGroup()); })
      .def_property_readonly("currentlyPlayingServiceReference", [](N& n) { return referenceOrNone(n.currentlyPlaying()); })
      .def_property_readonly("currentlyPlayingServiceOrGroup",
                             [](N& n) { return referenceOrNone(n.currentlyPlayingOrGroup()); })
      .def("getCurrentService",
           [](N& n) -> py::object { return n.currentService() ? py::cast(n.currentService()) : py::none(); })
      .def_property_readonly("currentlyPlayingService",
                             [](N& n) -> py::object { return n.currentService() ? py::cast(n.currentService()) : py::none(); })
      .def("playService",
           [](N& n, py::object ref, py::object /*checkParentalControl*/, bool forceRestart, py::object /*adjust*/) {
             // The parental control and adjust arguments are accepted and have no effect here. A
             // value of the wrong kind raises TypeError before anything is stopped.
             auto r = referenceOf(ref);
             if (!r) {
               // playService(None) is a stop and reports 0. An invalid reference is different:
               // Navigation::playService refuses it with 1, and the current service goes on.
               n.stopService();
               return 0;
             }
             return n.playService(*r, forceRestart);
           },
           py::arg("ref"), py::arg("checkParentalControl") = true, py::arg("forceRestart") = false,
           py::arg("adjust") = true)
      .def("stopService", &N::stopService)
      .def("recordService",
           [](N& n, py::object ref, bool simulate, py::args, py::kwargs) -> py::object {
             auto r = referenceOf(ref);
             if (!r) return py::none();
             auto recording = n.recordService(*r, simulate);
             // Both a None reference and a recording that could not be made come back as None, so
             // a caller needs only one check.
             return recording ? py::cast(recording) : py::none();
           },
           py::arg("ref"), py::arg("simulate") = false)
      .def("stopRecordService",
           [](N& n, std::shared_ptr<RecordableService> recording) { return n.stopRecordService(recording); })
      .def("getRecordings",
           [](N& n, bool simulate, py::object) {
             // A new list on each call: Python may change it without touching the navigation's
             // own. The type filter is accepted but not applied, so every kind is returned.
             py::list out;
             for (auto& r : n.recordings(simulate)) out.append(py::cast(r));
             return out;
           },
           py::arg("simulate") = false, py::arg("type") = 0xFF)
      // The box's record timers: the one object RecordTimer.RecordTimer's class has.
      .def_property_readonly("RecordTimer", [](N&) { return object(recordTimerObject()); })
      .def("getWakeupTime", [](N& n) { return static_cast<long long>(n.wakeupTime()); })
      .def("wasTimerWakeup", &N::wasTimerWakeup)
      .def_property_readonly("isRecordTimerImageStandard", [](N&) { return true; })
      .def_property_readonly("event", [](N& n) { return python::object(n.pythonEvents()); })
      .def_property_readonly("record_event", [](N& n) { return python::object(n.pythonRecordEvents()); })
      .def("__repr__", [](N&) { return "<Navigation>"; });
}

}  // namespace

// Sets up the modules before Python code imports them. enigma is filled by more than one function,
// which is why constantsClass looks for an existing name first.
void registerNavigationModules() {
  registerModule("enigma", bindPlayable);
  registerModule("enigma", bindVolume);
  registerModule("Navigation", bindNavigation);
  registerModule("NavigationInstance", [](py::module_& m) {
    // Registers the Navigation class, without which the cast on the next line would fail for an
    // unknown type.
    py::module_::import("Navigation");
    m.attr("instance") = py::cast(&Navigation::instance(), py::return_value_policy::reference);
  });
  // The navigation holds Python lists of callables and must release them at the interpreter's
  // stop, not later; reset drops them together with the playing service and the recordings.
  onStop([] { Navigation::instance().reset(); });
}

}  // namespace e2::python
