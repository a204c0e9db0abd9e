// Service converters: ServiceName, ServiceInfo, FrontendInfo, ServicePosition,
// ServiceOrbitalPosition, TransponderInfo.
#include <algorithm>
#include <cstdlib>

#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/render/pictures.hpp"
#include "e2/render/renderers.hpp"
#include "e2/service/database.hpp"
#include "e2/service/information.hpp"
#include "e2/text/format.hpp"
#include "e2/text/str.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

// Looks a skin's argument up in a converter's table by exact, case-sensitive match. No result
// means an unknown word, which the constructors report through argumentFault() while mode_ keeps
// its initial value. A table may map several words to one mode, and "" to the mode used without an
// argument.
template <typename Mode, std::size_t N>
std::optional<Mode> modeNamed(const std::string& name, const std::pair<const char*, Mode> (&modes)[N]) {
  for (const auto& [n, m] : modes) {
    if (name == n) return m;
  }
  return std::nullopt;
}

bool has(const std::vector<std::string>& words, const char* word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

// ---- ServiceName ------------------------------------------------------------------------------

ServiceName::ServiceName(const std::string& arguments) : Converter(arguments) {
  static const std::pair<const char*, Mode> modes[] = {{"", Name},
                                                       {"Name", Name},
                                                       {"NameOnly", NameOnly},
                                                       {"NameAndEvent", NameAndEvent},
                                                       {"Provider", Provider},
                                                       {"Reference", Reference},
                                                       {"EditReference", EditReference}};
  if (auto m = modeNamed(arguments, modes)) {
    mode_ = *m;
  } else {
    argumentFault("ServiceName", arguments, "Name, NameOnly, NameAndEvent, Provider, Reference or EditReference");
  }
}

// The text is worked out once and kept until clearCache(). An empty result is kept as well, so a
// source without a valid service is not asked again on every call.
std::string ServiceName::text() {
  if (text_) return *text_;
  std::string out;
  guarded("ServiceName text", [&] {
    ServiceAccess s = serviceOf(source());
    if (!s.valid()) return;
    switch (mode_) {
      case Name:
      case NameOnly:
        out = s.name();
        break;
      case NameAndEvent: {
        std::optional<EventFields> event;
        if (s.info) {
          py::object i = python::object(s.info);
          // s.reference tells that the service is a reference and not a running service. The
          // information object is then asked for the event of that reference, otherwise with 0.
          py::object e = s.reference ? i.attr("getEvent")(python::object(s.service)) : i.attr("getEvent")(0);
          event = readEvent(e.is_none() ? python::Ref() : python::ref(e));
        }
        // The separator stays even without an event, so the text then ends in " - ".
        out = s.name() + " - " + (event ? event->name : std::string());
        break;
      }
      case Provider:
        out = s.getInfoString(info::sProvider);
        break;
      case EditReference:
        // Out of edit mode the text stays empty; in edit mode it is the same text as Reference. A
        // source without "editmode" counts as not in edit mode.
        if (!py::bool_(read::attr(source(), "editmode")).cast<bool>()) break;
        [[fallthrough]];
      case Reference:
        out = s.referenceText();
        break;
    }
  });
  text_ = out;
  return out;
}

// Only NameAndEvent also depends on event data, so the other modes let an event update pass
// without redrawing anything.
void ServiceName::changed(const python::Ref& what) {
  const ChangeNotice c = readChange(what);
  const bool wanted = mode_ == NameAndEvent ? c.concerns({PlayEvent::Start, PlayEvent::UpdatedEventInfo})
                                            : c.concerns({PlayEvent::Start});
  if (wanted) Converter::changed(what);
}

void ServiceName::clearCache() {
  text_.reset();
  Converter::clearCache();
}

// ---- ServicePicon -----------------------------------------------------------------------------

ServicePicon::ServicePicon(const std::string& arguments) : Converter(arguments) {
  if (!arguments.empty()) argumentFault("ServicePicon", arguments, "no argument");
}

// The text is the picon name derived from the service reference, not a text to show. It is cached
// like the one of ServiceName and dropped by clearCache().
std::string ServicePicon::text() {
  if (text_) return *text_;
  std::string out;
  guarded("ServicePicon text", [&] {
    ServiceAccess s = serviceOf(source());
    if (s.valid()) out = PiconRenderer::piconName(s.referenceText());
  });
  text_ = out;
  return out;
}

void ServicePicon::changed(const python::Ref& what) {
  if (readChange(what).concerns({PlayEvent::Start})) Converter::changed(what);
}

void ServicePicon::clearCache() {
  text_.reset();
  Converter::clearCache();
}

// ---- ServiceInfo ------------------------------------------------------------------------------

ServiceInfo::ServiceInfo(const std::string& arguments) : Converter(arguments) {
  static const std::pair<const char*, Mode> modes[] = {
      {"HasTelext", HasTelext},
      {"IsMultichannel", IsMultichannel},
      {"IsStereo", IsStereo},
      {"IsCrypted", IsCrypted},
      {"IsWidescreen", IsWidescreen},
      {"SubservicesAvailable", SubservicesAvailable},
      {"AudioTracksAvailable", AudioTracksAvailable},
      {"SubtitlesAvailable", SubtitlesAvailable},
      {"HasHBBTV", HasHBBTV},
      {"IsStream", IsStream},
      {"IsSD", IsSD},
      {"IsHD", IsHD},
      {"Is4K", Is4K},
      {"IsSDAndWidescreen", IsSDAndWidescreen},
      {"IsSDAndNotWidescreen", IsSDAndNotWidescreen},
      {"Progressive", Progressive},
      {"Editmode", Editmode},
      {"VideoWidth", VideoWidth},
      {"VideoHeight", VideoHeight},
      {"Framerate", Framerate},
      {"AudioPid", AudioPid},
      {"VideoPid", VideoPid},
      {"PcrPid", PcrPid},
      {"PmtPid", PmtPid},
      {"TxtPid", TxtPid},
      {"TsId", TsId},
      {"OnId", OnId},
      {"Sid", Sid},
  };
  if (auto m = modeNamed(arguments, modes)) {
    mode_ = *m;
  } else {
    argumentFault("ServiceInfo", arguments, "a mode of ServiceInfo (IsCrypted, HasTelext, IsHD, VideoWidth, ...)");
  }
}

bool ServiceInfo::widescreen(long long aspect) {
  switch (aspect) {
    case 3: case 4: case 7: case 8: case 0xB: case 0xC: case 0xF: case 0x10: return true;
    default: return false;
  }
}

// A track counts as multichannel when the first piece of its description is exactly one of the
// names, so "AC3" matches and "AC3+" does not. One such track is enough. A reference has no
// running audio tracks to ask and gives false.
bool ServiceInfo::audioMultichannel(const ServiceAccess& s) const {
  if (s.reference) return false;
  py::object audio = read::call(python::object(s.service), "audioTracks");
  if (audio.is_none()) return false;
  const long long n = read::integer(read::call(audio, "getNumberOfTracks")).value_or(0);
  static const char* const kMultichannel[] = {"AC3", "AC-3", "A_AC3", "A_AC-3", "A-AC-3", "E-AC-3", "A_EAC3",
                                              "DTS", "DTS-HD", "AC4", "LPCM", "Dolby", "HE-AAC", "AAC+", "WMA"};
  for (long long i = 0; i < n; ++i) {
    py::object track = audio.attr("getTrackInfo")(i);
    const std::string description = read::text(read::call(track, "getDescription"));
    const auto first = text::split(description);
    if (first.empty()) continue;
    for (const char* name : kMultichannel) {
      if (first.front() == name) return true;
    }
  }
  return false;
}

bool ServiceInfo::boolean() {
  bool out = false;
  guarded("ServiceInfo boolean", [&] {
    // Handled before the service is looked up, because edit mode is a property of the source and
    // holds without a valid service too.
    if (mode_ == Editmode) {
      out = py::bool_(read::attr(source(), "editmode")).cast<bool>();
      return;
    }
    ServiceAccess s = serviceOf(source());
    if (!s.valid()) return;
    const long long height = s.getInfo(info::sVideoHeight);
    const long long aspect = s.getInfo(info::sAspect);
    // A height of 0 or below means it is not known. Without this test such a service would pass as
    // SD, since 0 < 720; the HD and 4K tests need no such guard, as their lower bounds are
    // positive.
    const bool known = height > 0;
    py::object service = python::object(s.service);
    switch (mode_) {
      case HasTelext: out = s.getInfo(info::sTXTPID) > 0; break;
      case IsMultichannel: out = audioMultichannel(s); break;
      // Stereo means that there is an audio interface and no track was recognised as multichannel,
      // so a track with an unlisted description reads as stereo.
      case IsStereo: out = !s.reference && !read::call(service, "audioTracks").is_none() && !audioMultichannel(s); break;
      case IsCrypted: out = s.getInfo(info::sIsCrypted) == 1; break;
      case IsWidescreen: out = widescreen(aspect); break;
      case SubservicesAvailable: {
        py::object sub = s.reference ? py::object(py::none()) : read::call(service, "subServices");
        out = read::integer(read::call(sub, "getNumberOfSubservices")).value_or(0) > 0;
        break;
      }
      case AudioTracksAvailable: {
        py::object audio = s.reference ? py::object(py::none()) : read::call(service, "audioTracks");
        // A single track offers no choice, hence more than one; for subservices and subtitles one
        // is enough.
        out = read::integer(read::call(audio, "getNumberOfTracks")).value_or(0) > 1;
        break;
      }
      case SubtitlesAvailable: {
        py::object subtitle = s.reference ? py::object(py::none()) : read::call(service, "subtitle");
        py::object list = read::call(subtitle, "getSubtitleList");
        out = !list.is_none() && py::len(list) > 0;
        break;
      }
      case IsStream: out = !s.reference && !read::call(service, "streamed").is_none(); break;
      case IsSD: out = known && height < 720; break;
      // The three sizes do not overlap: 576 lines are SD, 720 and 1080 are HD, 2160 are 4K.
      case IsHD: out = height >= 720 && height < 2100; break;
      case Is4K: out = height >= 2100; break;
      case IsSDAndWidescreen: out = known && height < 720 && widescreen(aspect); break;
      case IsSDAndNotWidescreen: out = known && height < 720 && !widescreen(aspect); break;
      case Progressive: out = s.getInfo(info::sProgressive) == 1; break;
      default: break;  // HasHBBTV: the host's services carry no HbbTV address; the text modes
    }
  });
  return out;
}

std::string ServiceInfo::text() {
  std::string out;
  guarded("ServiceInfo text", [&] {
    ServiceAccess s = serviceOf(source());
    if (!s.valid()) return;
    // A number of the information, "N/A" when it has none, its text when it is one.
    auto infoText = [&](int key, auto convert) -> std::string {
      const long long v = s.getInfo(key);
      if (v == info::resNA) return "N/A";
      if (v == info::resIsString) return s.getInfoString(key);
      return convert(v);
    };
    auto decimal = [](long long v) { return std::to_string(v); };
    switch (mode_) {
      case VideoWidth:
      case VideoHeight: {
        const long long v = s.getInfo(mode_ == VideoWidth ? info::sVideoWidth : info::sVideoHeight);
        // Unlike the modes below, an unknown size gives an empty text and not "N/A".
        if (v > 0) out = std::to_string(v);
        break;
      }
      case Framerate:
        // The rate comes in thousandths and is rounded to the nearest whole number: 23976 gives
        // 24476 / 1000 = 24, and 25000 gives 25.
        out = infoText(info::sFrameRate, [](long long v) { return text::pyformat("%d fps", (v + 500) / 1000); });
        break;
      case AudioPid: out = infoText(info::sAudioPID, decimal); break;
      case VideoPid: out = infoText(info::sVideoPID, decimal); break;
      case PcrPid: out = infoText(info::sPCRPID, decimal); break;
      case PmtPid: out = infoText(info::sPMTPID, decimal); break;
      case TxtPid: out = infoText(info::sTXTPID, decimal); break;
      case TsId: out = infoText(info::sTSID, decimal); break;
      case OnId: out = infoText(info::sONID, decimal); break;
      case Sid: out = infoText(info::sSID, decimal); break;
      default: break;
    }
  });
  return out;
}

// The raw number for the size and rate modes, and -1 for the others or without a valid service.
// The frame rate is not rounded here: 25000 where text() says "25 fps".
long long ServiceInfo::value() {
  long long out = -1;
  guarded("ServiceInfo value", [&] {
    ServiceAccess s = serviceOf(source());
    if (!s.valid()) return;
    if (mode_ == VideoWidth) out = s.getInfo(info::sVideoWidth);
    if (mode_ == VideoHeight) out = s.getInfo(info::sVideoHeight);
    if (mode_ == Framerate) out = s.getInfo(info::sFrameRate);
  });
  return out;
}

// Each mode reacts only to the events that can alter its answer, so that a frame rate change, for
// example, does not redraw a crypt icon. A new mode falls under the default, Start and
// UpdatedInfo, unless it gets a case of its own.
void ServiceInfo::changed(const python::Ref& what) {
  const ChangeNotice c = readChange(what);
  bool wanted = false;
  switch (mode_) {
    case IsWidescreen:
    case IsSD:
    case IsHD:
    case Is4K:
    case IsSDAndWidescreen:
    case IsSDAndNotWidescreen:
    case VideoWidth:
    case VideoHeight:
      wanted = c.concerns({PlayEvent::Start, PlayEvent::VideoSizeChanged, PlayEvent::UpdatedInfo});
      break;
    case Framerate:
      wanted = c.concerns({PlayEvent::Start, PlayEvent::VideoFramerateChanged, PlayEvent::UpdatedInfo});
      break;
    case Progressive:
      wanted = c.concerns({PlayEvent::Start, PlayEvent::VideoProgressiveChanged, PlayEvent::UpdatedInfo});
      break;
    case SubservicesAvailable:
      wanted = c.concerns({PlayEvent::Start, PlayEvent::UpdatedEventInfo});
      break;
    case HasHBBTV:
      wanted = c.concerns({PlayEvent::Start, PlayEvent::UpdatedInfo, PlayEvent::HBBTVInfo});
      break;
    default:
      wanted = c.concerns({PlayEvent::Start, PlayEvent::UpdatedInfo});
      break;
  }
  if (wanted) Converter::changed(what);
}

// ---- FrontendInfo -----------------------------------------------------------------------------

FrontendInfo::FrontendInfo(const std::string& arguments) : Converter(arguments) {
  static const std::pair<const char*, Mode> modes[] = {{"BER", BER},       {"SNR", SNR},       {"SNRdB", SNRdB},
                                                       {"AGC", AGC},       {"NUMBER", NUMBER}, {"TYPE", TYPE},
                                                       {"LOCK", LOCK},     {"", LOCK}};
  if (auto m = modeNamed(arguments, modes)) {
    mode_ = *m;
  } else if (arguments.starts_with("STRING")) {
    mode_ = STRING;
    const auto w = argumentWords(arguments);
    if (w.size() > 1) spaceForTuners_ = static_cast<int>(std::strtol(w[1].c_str(), nullptr, 10));
    if (w.size() > 2) spaceWithBlanks_ = static_cast<int>(std::strtol(w[2].c_str(), nullptr, 10));
    if (spaceForTuners_ == 0) spaceForTuners_ = 10;
    if (spaceWithBlanks_ == 0) spaceWithBlanks_ = 6;
  } else {
    argumentFault("FrontendInfo", arguments, "BER, SNR, SNRdB, AGC, LOCK, NUMBER, TYPE or STRING");
  }
}

// The raw figure is on a scale of 65536. 49152 gives 4915200 / 65536 = 75, and the division cuts
// off, so 65535 still reads 99 %.
std::string FrontendInfo::percentText(std::optional<long long> raw) {
  if (!raw) return "N/A";
  return text::pyformat("%d %%", *raw * 100 / 65536);
}

// Takes hundredths of a dB and shows one decimal: 1234 becomes "12.3 dB".
std::string FrontendInfo::snrDbText(long long centiDb) {
  return text::pyformat("%3.01f dB", static_cast<double>(centiDb) / 100.0);
}

std::string FrontendInfo::text() {
  std::string out;
  guarded("FrontendInfo text", [&] {
    auto number = [&](const char* name) { return read::integer(read::attr(source(), name)); };
    switch (mode_) {
      case BER: {
        auto ber = number("ber");
        // A missing error rate and one of 320000 or more both read as "N/A".
        out = ber && *ber < 320000 ? std::to_string(*ber) : "N/A";
        break;
      }
      case AGC: out = percentText(number("agc")); break;
      case SNR: out = percentText(number("snr")); break;
      case SNRdB:
        // A tuner that gives no dB figure falls back to the percentage, so the label is not left
        // empty.
        if (auto db = number("snr_db")) {
          out = snrDbText(*db);
        } else {
          out = percentText(number("snr"));
        }
        break;
      case TYPE: {
        const std::string type = read::text(read::attr(source(), "frontend_type"));
        out = type.empty() ? "Unknown" : type;
        break;
      }
      case NUMBER:
        // Slot 0 is "A" and slot 25 is "Z"; any other number leaves the text empty.
        if (auto slot = number("slot_number"); slot && *slot >= 0 && *slot < 26) out = std::string(1, char('A' + *slot));
        break;
      case STRING: {
        const auto& tuners = ServiceDatabase::instance().tuners();
        const auto slot = number("slot_number");
        const long long mask = number("tuner_mask").value_or(0);
        const auto count = static_cast<int>(tuners.size());
        for (const auto& t : tuners) {
          if (t.slot < 0 || t.slot >= 26) continue;
          // A tuner is in use when it is the source's own slot or its bit is set in the mask: with
          // mask 5 (binary 101) slots 0 and 2 are in use.
          const bool used = (slot && *slot == t.slot) || (t.slot < 63 && (mask >> t.slot) & 1);
          // Tuners not in use are listed only while all of them fit. With the default limits 4
          // tuners give "A B C D", 8 give "ABCDEFGH", and of 12 with slots 1 and 3 in use only
          // "BD" remains.
          if (!used && count > spaceForTuners_) continue;
          if (!out.empty() && count <= spaceWithBlanks_) out += ' ';
          out += static_cast<char>('A' + t.slot);
        }
        break;
      }
      case LOCK: break;
    }
  });
  return out;
}

bool FrontendInfo::boolean() {
  bool out = false;
  guarded("FrontendInfo boolean", [&] {
    switch (mode_) {
      case LOCK: out = py::bool_(read::attr(source(), "lock")).cast<bool>(); break;
      case BER: out = read::integer(read::attr(source(), "ber")).value_or(0) > 0; break;
      // Whether the tuner gives the figure (skins hide the dB label of a tuner without it).
      case SNRdB: out = !read::attr(source(), "snr_db").is_none(); break;
      case SNR: out = !read::attr(source(), "snr").is_none(); break;
      case AGC: out = !read::attr(source(), "agc").is_none(); break;
      default: break;
    }
  });
  return out;
}

// The figures for gauges: percentages for AGC and SNR, the error rate capped at range(), 0 or 1
// for the lock.
long long FrontendInfo::value() {
  long long out = 0;
  guarded("FrontendInfo value", [&] {
    auto number = [&](const char* name) { return read::integer(read::attr(source(), name)); };
    switch (mode_) {
      case AGC: out = number("agc").value_or(0) * 100 / 65536; break;
      case SNR:
      // The dB mode uses the percentage as well, so a gauge keeps one scale whichever of the two
      // modes the skin names.
      case SNRdB: out = number("snr").value_or(0) * 100 / 65536; break;
      case BER: out = std::min(number("ber").value_or(0), range()); break;
      case LOCK: out = py::bool_(read::attr(source(), "lock")).cast<bool>() ? 1 : 0; break;
      case NUMBER: out = number("slot_number").value_or(-1); break;
      case TYPE: {
        const std::string type = read::text(read::attr(source(), "frontend_type"));
        // A number for each delivery system, so a skin can pick a picture by it; prefixes are
        // compared, so "DVB-S2" counts as "DVB-S". An unknown type gives -1.
        out = type.starts_with("DVB-S") ? 0 : type.starts_with("DVB-C") ? 1 : type.starts_with("DVB-T") ? 2 : type == "ATSC" ? 3 : -1;
        break;
      }
      case STRING: break;
    }
  });
  return out;
}

// ---- ServicePosition --------------------------------------------------------------------------

ServicePosition::ServicePosition(const std::string& arguments) : Poll(arguments) {
  // The first word is the mode, and the options are looked for among all words, so their order
  // does not matter.
  auto w = argumentWords(arguments);
  const std::string type = w.empty() ? std::string() : w.front();
  static const std::pair<const char*, Mode> modes[] = {
      {"Length", Length}, {"Position", Position}, {"Remaining", Remaining}, {"Gauge", Gauge}, {"Summary", Summary}};
  if (auto m = modeNamed(type, modes)) {
    mode_ = *m;
  } else {
    argumentFault("ServicePosition", arguments, "Length, Position, Remaining, Gauge or Summary with options");
  }
  options_.negate = has(w, "Negate");
  options_.plus = has(w, "Plus");
  options_.showHours = has(w, "ShowHours");
  options_.showNoSeconds = has(w, "ShowNoSeconds") || has(w, "OnlyMinute");
  options_.detailed = has(w, "Detailed");
  // The more often the text can change, the shorter the interval: 100 with Detailed, which shows
  // fractions of a second, 2000 for a length, which seldom changes, and 500 for the rest. Detailed
  // is tested first and wins even for Length.
  setPollInterval(options_.detailed ? 100 : mode_ == Length ? 2000 : 500);
  setPollEnabled(true);
}

// Times come in ticks of 1/90000 second. 335250000 ticks are 3725 seconds, shown as "62:05", with
// ShowHours as "1:02:05", and with ShowNoSeconds as "62" or "1:02". Only Detailed keeps the ticks
// until the fields are split off.
std::string ServicePosition::format(long long ticks, const Options& o) {
  long long l = o.detailed ? ticks : ticks / 90000;
  if (o.negate) l = -l;
  std::string sign = o.plus ? "+" : "";
  // The sign is taken off before the fields are computed, because the remainders of a negative
  // number would be negative too. Plus shows only for values that are not negative once Negate has
  // been applied.
  if (l < 0) {
    l = -l;
    sign = "-";
  }
  if (!o.detailed) {
    if (o.showHours) {
      if (o.showNoSeconds) return sign + text::pyformat("%d:%02d", l / 3600, l % 3600 / 60);
      return sign + text::pyformat("%d:%02d:%02d", l / 3600, l % 3600 / 60, l % 60);
    }
    if (o.showNoSeconds) return sign + text::pyformat("%d", l / 60);
    return sign + text::pyformat("%d:%02d", l / 60, l % 60);
  }
  const long long seconds = l / 90000;
  if (o.showHours) {
    // 90 ticks are a millisecond, so 45000 left over from the whole seconds read as 500.
    return sign + text::pyformat("%d:%02d:%02d:%03d", seconds / 3600, seconds % 3600 / 60, seconds % 60, l % 90000 / 90);
  }
  return sign + text::pyformat("%d:%02d:%02d", seconds / 60, seconds % 60, l % 90000 / 90);
}

python::Ref ServicePosition::seek() {
  py::object s = read::call(read::attr(source(), "service"), "seek");
  return s.is_none() ? python::Ref() : python::ref(s);
}

namespace {
// (error, value) of the seek interface: the value, 0 on an error, nothing without an answer.
std::optional<long long> seekAnswer(const py::object& answer) {
  // None means there was nothing to ask, which is kept apart from an answer with an error code,
  // read as 0. A bare number that is no tuple is taken as the value itself.
  if (answer.is_none()) return std::nullopt;
  if (PyTuple_Check(answer.ptr()) && py::len(answer) >= 2) {
    if (read::integer(answer[py::int_(0)]).value_or(0) != 0) return 0;
    return read::integer(answer[py::int_(1)]);
  }
  return read::integer(answer);
}
}  // namespace

std::optional<long long> ServicePosition::position() {
  std::optional<long long> out;
  guarded("ServicePosition position", [&] { out = seekAnswer(read::call(python::object(seek()), "getPlayPosition")); });
  return out;
}

std::optional<long long> ServicePosition::length() {
  std::optional<long long> out;
  guarded("ServicePosition length", [&] { out = seekAnswer(read::call(python::object(seek()), "getLength")); });
  return out;
}

python::Ref ServicePosition::cutlist() {
  python::Ref out;
  guarded("ServicePosition cutlist", [&] {
    py::object cue = read::call(read::attr(source(), "service"), "cueSheet");
    py::object list = read::call(cue, "getCutList");
    if (!list.is_none()) out = python::ref(list);
  });
  return out;
}

std::string ServicePosition::text() {
  std::optional<long long> ticks;
  guarded("ServicePosition text", [&] {
    // Without a seek interface the text is empty, not "0:00". Gauge and Summary have no text
    // either and fall through to the default.
    if (!seek()) return;
    switch (mode_) {
      case Length: ticks = length(); break;
      case Position: ticks = position(); break;
      case Remaining:
        // Both figures must be there; a length alone would pass for the time remaining.
        if (auto len = length(), pos = position(); len && pos) ticks = *len - *pos;
        break;
      default: break;
    }
  });
  return ticks ? format(*ticks, options_) : std::string();
}

std::optional<long long> ServicePosition::value() {
  auto pos = position();
  auto len = length();
  // A length answered with an error arrives as 0, so this test also guards the division.
  if (!pos || !len || *len <= 0) return std::nullopt;
  // Multiplied first, because the whole-number division of position by length would give 0 up to
  // the very end.
  return *pos * kRange / *len;
}

void ServicePosition::changed(const python::Ref& what) {
  const ChangeNotice c = readChange(what);
  // Elements that draw the cut marks are told separately, and before the general notice below.
  // Those without a "cutlist_changed" are passed over.
  if (mode_ == Gauge && c.concerns({PlayEvent::CuesheetChanged})) {
    py::list down = py::reinterpret_borrow<py::list>(python::object(downstream()));
    for (auto d : down) {
      if (py::hasattr(d, "cutlist_changed")) python::callLogged("cutlist_changed", [&] { d.attr("cutlist_changed")(); });
    }
  }
  if (c.concerns({PlayEvent::Start, PlayEvent::CuesheetChanged, PlayEvent::SeekableStatusChanged})) Poll::changed(what);
}

// ---- Orbital position and transponder ---------------------------------------------------------

ServiceOrbitalPosition::ServiceOrbitalPosition(const std::string& arguments) : Converter(arguments) {
  if (arguments == "Short") {
    short_ = true;
  } else if (!arguments.empty() && arguments != "Full") {
    argumentFault("ServiceOrbitalPosition", arguments, "Full or Short");
  }
}

// The position is in tenths of a degree counted eastward, up to 3600. 192 gives "19.2" and "E";
// 3300 is past 1800, so it becomes 3600 - 3300 = 300, shown as "30.0" and "W". Exactly 1800 stays
// east.
std::string ServiceOrbitalPosition::orbitalText(long long position, bool shortForm) {
  const char* direction = "E";
  if (position > 1800) {
    position = 3600 - position;
    direction = "W";
  }
  // The two bytes are the degree sign in UTF-8, left out of the short form.
  return text::pyformat(shortForm ? "%d.%d%s" : "%d.%d\xc2\xb0%s", position / 10, position % 10, direction);
}

std::string ServiceOrbitalPosition::text() {
  std::string out;
  guarded("ServiceOrbitalPosition text", [&] {
    auto tp = transponderOf(serviceOf(source()));
    if (!tp) return;
    if (tp->orbitalPosition) {
      out = orbitalText(*tp->orbitalPosition, short_);
    } else {
      // A transponder without an orbital position is named by its tuner type instead, so the label
      // is not empty for cable or terrestrial services.
      out = tp->tunerType;
    }
  });
  return out;
}

void ServiceOrbitalPosition::changed(const python::Ref& what) {
  if (readChange(what).concerns({PlayEvent::Start, PlayEvent::TunedIn})) Converter::changed(what);
}

TransponderInfo::TransponderInfo(const std::string& arguments) : Converter(arguments) {}

namespace {
const char* fecText(long long fec) {
  switch (fec) {
    case 0: return "Auto";
    case 1: return "1/2";
    case 2: return "2/3";
    case 3: return "3/4";
    case 4: return "5/6";
    case 5: return "7/8";
    case 6: return "8/9";
    case 7: return "3/5";
    case 8: return "4/5";
    case 9: return "9/10";
    case 10: return "6/7";
    case 15: return "None";
    // An unknown code gives an empty text, which add() in TransponderInfo::format() drops, so no
    // gap shows in the line.
    default: return "";
  }
}
}  // namespace

// Collects the known fields in a fixed order and joins them with blanks; a missing or unlisted
// value is simply skipped. A satellite one may read "DVB-S2 11494 MHz H 22000 2/3 8PSK" followed
// by its position. The codes index the small tables, so each is checked against the size of its
// table first.
std::string TransponderInfo::format(const TransponderFields& tp) {
  std::vector<std::string> parts;
  auto add = [&](std::string s) {
    if (!s.empty()) parts.push_back(std::move(s));
  };
  // Without a tuner type an orbital position is enough to treat the transponder as a satellite
  // one.
  const bool satellite = tp.tunerType.starts_with("DVB-S") || (tp.tunerType.empty() && tp.orbitalPosition);
  if (satellite) {
    add(tp.system.value_or(0) == 1 ? "DVB-S2" : "DVB-S");
    if (tp.frequency) add(text::pyformat("%d MHz", *tp.frequency / 1000));
    static const char* const kPolarization[] = {"H", "V", "L", "R"};
    if (tp.polarization && *tp.polarization >= 0 && *tp.polarization < 4) add(kPolarization[*tp.polarization]);
    if (tp.symbolRate) add(std::to_string(*tp.symbolRate / 1000));
    if (tp.fecInner) add(fecText(*tp.fecInner));
    static const char* const kModulation[] = {"Auto", "QPSK", "8PSK", "QAM16", "16APSK", "32APSK"};
    if (tp.modulation && *tp.modulation >= 0 && *tp.modulation < 6) add(kModulation[*tp.modulation]);
    if (tp.orbitalPosition) add(ServiceOrbitalPosition::orbitalText(*tp.orbitalPosition, false));
  } else if (tp.tunerType.starts_with("DVB-C")) {
    add("DVB-C");
    if (tp.frequency) add(text::pyformat("%d MHz", *tp.frequency / 1000));
    if (tp.symbolRate) add(std::to_string(*tp.symbolRate / 1000));
    if (tp.fecInner) add(fecText(*tp.fecInner));
    static const char* const kQam[] = {"Auto", "QAM16", "QAM32", "QAM64", "QAM128", "QAM256"};
    if (tp.modulation && *tp.modulation >= 0 && *tp.modulation < 6) add(kQam[*tp.modulation]);
  } else if (tp.tunerType.starts_with("DVB-T")) {
    add(tp.system.value_or(0) == 1 ? "DVB-T2" : "DVB-T");
    // Terrestrial frequencies are in Hz, so 474000000 reads "474 MHz"; the satellite and cable
    // ones above are in kHz and divided by 1000 only.
    if (tp.frequency) add(text::pyformat("%d MHz", *tp.frequency / 1000000));
    if (tp.bandwidth) {
      static const char* const kBandwidth[] = {"8 MHz", "7 MHz", "6 MHz", "Auto", "5 MHz", "1.712 MHz", "10 MHz"};
      // The bandwidth comes either as a frequency in Hz or as a code. Anything above 1000 is taken
      // as Hz, so 8000000 and code 0 both read "8 MHz".
      if (*tp.bandwidth > 1000) {
        add(text::pyformat("%d MHz", *tp.bandwidth / 1000000));
      } else if (*tp.bandwidth >= 0 && *tp.bandwidth < 7) {
        add(kBandwidth[*tp.bandwidth]);
      }
    }
  } else {
    add(tp.tunerType);
  }
  return text::join(" ", parts);
}

std::string TransponderInfo::text() {
  std::string out;
  guarded("TransponderInfo text", [&] {
    if (auto tp = transponderOf(serviceOf(source()))) out = format(*tp);
  });
  return out;
}

void TransponderInfo::changed(const python::Ref& what) {
  // TunedIn matters besides Start, as the text describes the transponder and not the programme.
  if (readChange(what).concerns({PlayEvent::Start, PlayEvent::TunedIn})) Converter::changed(what);
}

}  // namespace e2::render
