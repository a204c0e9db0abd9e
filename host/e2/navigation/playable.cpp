/*
 * Answers questions about a service from its reference, with the service database filling in name,
 * provider, transponder and CA ids. The picture format follows from the service type in the
 * reference, and the signal figures are fixed values. Whether the service is a broadcast decides
 * most answers: recordings and streams get empty results for tuner data. The numeric and text
 * queries are built on the typed methods, so both give the same facts. Recordings are separate
 * objects that move once from idle to running to ended and report both steps to Navigation.
 */
#include "e2/navigation/playable.hpp"

#include <fmt/format.h>

#include "e2/base/clock.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/service/information.hpp"

namespace e2 {

namespace {

// Service types of the service database: the picture they carry.
enum class Picture { None, SD, HD, UHD };

Picture pictureOf(const eServiceReference& ref) {
  // A recording or stream: assume SD.
  if (ref.type != eServiceReference::idDVB || !ref.getPath().empty()) return Picture::SD;
  // Types without a case of their own count as SD, so 0x16 lands there and video() picks its codec
  // separately.
  switch (ref.getData(eServiceReference::dStype)) {
    case 0x02:  // digital radio
    case 0x0a:  // radio with an advanced codec
      return Picture::None;
    case 0x11:  // MPEG-2 HD
    case 0x19:  // H.264 HD
      return Picture::HD;
    case 0x1f:  // H.265 UHD
      return Picture::UHD;
    default:
      return Picture::SD;
  }
}

// The kind of delivery a namespace stands for, when the database knows no transponder.
Transponder::Kind kindOfNamespace(std::uint32_t ns) {
  // The upper 16 bits decide: 0xEEEE0000 gives 0xEEEE, terrestrial, while 0x00C00000 gives 0x00C0
  // and falls to satellite.
  switch (ns >> 16) {
    case 0xEEEE:
      return Transponder::Kind::Terrestrial;
    case 0xFFFF:
      return Transponder::Kind::Cable;
    case 0xDDDD:
      return Transponder::Kind::Atsc;
    default:
      return Transponder::Kind::Satellite;
  }
}

const char* tunerTypeOf(Transponder::Kind kind) {
  switch (kind) {
    case Transponder::Kind::Cable:
      return "DVB-C";
    case Transponder::Kind::Terrestrial:
      return "DVB-T";
    case Transponder::Kind::Atsc:
      return "ATSC";
    case Transponder::Kind::Satellite:
      break;
  }
  return "DVB-S";
}

}  // namespace

PlayableService::PlayableService(eServiceReference ref) : ref_(std::move(ref)) {}

std::string PlayableService::name() const {
  std::string n = ServiceDatabase::instance().name(ref_);
  if (!n.empty()) return n;
  if (!ref_.getName().empty()) return ref_.getName();
  const std::string& path = ref_.getPath();
  // The last resort is the part after the last slash: "/media/hdd/movie/news.ts" gives "news.ts".
  // A path without a slash is returned whole, an empty one as an empty name.
  return path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
}

std::string PlayableService::provider() const {
  return broadcast() ? ServiceDatabase::instance().provider(ref_) : std::string();
}

// A recording or stream counts as SD in pictureOf(), so this is false for one even if it holds
// sound only.
bool PlayableService::radio() const { return pictureOf(ref_) == Picture::None; }

std::optional<VideoFormat> PlayableService::video() const {
  switch (pictureOf(ref_)) {
    case Picture::None:
      return std::nullopt;
    case Picture::HD:
      // HD covers two service types, so the codec is read from the type again: 0x11 gives 0
      // (MPEG-2), 0x19 gives 1 (H.264).
      return VideoFormat{1920, 1080, 3, 25000, false, ref_.getData(eServiceReference::dStype) == 0x11 ? 0 : 1};
    case Picture::UHD:
      return VideoFormat{3840, 2160, 3, 50000, true, 7};
    case Picture::SD:
      break;
  }
  return VideoFormat{720, 576, 3, 25000, false, ref_.getData(eServiceReference::dStype) == 0x16 ? 1 : 0};
}

std::optional<Transponder> PlayableService::transponder() const {
  if (!broadcast()) return std::nullopt;
  return ServiceDatabase::instance().transponder(ref_);
}

std::vector<int> PlayableService::caids() const {
  if (!broadcast()) return {};
  return ServiceDatabase::instance().caids(ref_);
}

std::optional<FrontendState> PlayableService::frontend() const {
  if (!broadcast()) return std::nullopt;
  auto tp = transponder();
  // The database's transponder takes precedence; the namespace decides only when there is none.
  const auto kind = tp ? tp->kind : kindOfNamespace(ref_.getUnsignedData(eServiceReference::dNamespace));
  FrontendState state;
  state.tunerType = tunerTypeOf(kind);
  // The first tuner that receives this kind of delivery (a DVB-S2 tuner takes DVB-S).
  for (const auto& tuner : ServiceDatabase::instance().tuners()) {
    // A prefix match, so "DVB-S2" serves "DVB-S". With no matching tuner the number stays at its
    // default, 0.
    if (tuner.type.rfind(state.tunerType, 0) == 0) {
      state.tunerNumber = tuner.slot;
      break;
    }
  }
  // A good, steady signal: 80 % quality (12.50 dB), 70 % power, no bit errors.
  state.signalQuality = 52428;
  state.signalQualityDb = 1250;
  state.signalPower = 45875;
  state.bitErrorRate = 0;
  return state;
}

std::optional<EpgEvent> PlayableService::event(int nowOrNext) const {
  if (nowOrNext != 0 && nowOrNext != 1) return std::nullopt;
  return Navigation::instance().lookupEvent(ref_, clock().seconds(), nowOrNext);
}

int PlayableService::info(int key) const {
  using namespace info;
  // Empty for radio, so the six picture keys below then answer resNA.
  const auto v = video();
  switch (key) {
    case sVideoWidth:
      return v ? v->width : resNA;
    case sVideoHeight:
      return v ? v->height : resNA;
    case sAspect:
      return v ? v->aspect : resNA;
    case sFrameRate:
      return v ? v->frameRate : resNA;
    case sProgressive:
      return v ? int(v->progressive) : resNA;
    case sVideoType:
      return v ? v->videoType : resNA;
    case sSID:
      return broadcast() ? ref_.getData(eServiceReference::dSid) : resNA;
    case sTSID:
      return broadcast() ? ref_.getData(eServiceReference::dTsid) : resNA;
    case sONID:
      return broadcast() ? ref_.getData(eServiceReference::dOnid) : resNA;
    case sNamespace:
      return broadcast() ? ref_.getData(eServiceReference::dNamespace) : resNA;
    case sIsCrypted:
      // caids() is empty for a recording or stream, so those answer 0 here, not resNA.
      return caids().empty() ? 0 : 1;
    case sIsMultichannel:
      return 0;
    case sProvider:
    case sServiceref:
    case sDescription:
      return resIsString;
    case sTransponderData:
    case sCAIDs:
    case sCAIDPIDs:
      return resIsPyObject;
    default:
      return resNA;
  }
}

std::string PlayableService::infoString(int key) const {
  switch (key) {
    case info::sServiceref:
      return ref_.toString();
    case info::sProvider:
      return provider();
    default:
      return {};
  }
}

// The text is the object's address, so it tells apart objects that exist at the same time; a later
// object may reuse it.
std::string PlayableService::ptrString() const { return fmt::format("{}", static_cast<const void*>(this)); }

// ---- recordings -----------------------------------------------------------------------------

int RecordableService::prepare(std::string filename) {
  filename_ = std::move(filename);
  return 0;
}

int RecordableService::start() {
  // A stopped recording cannot be started again, because ended_ is never cleared; another run
  // needs a new object.
  if (running_ || ended_) return -1;
  running_ = true;
  // Sent after running_ is set, so whoever handles the event already reads the recording as
  // running.
  Navigation::instance().recordEvent(*this, recordable::evStart);
  return 0;
}

int RecordableService::stop() {
  // A second stop returns here, so evEnd is sent at most once.
  if (!running_) return -1;
  running_ = false;
  ended_ = true;
  Navigation::instance().recordEvent(*this, recordable::evEnd);
  return 0;
}

}  // namespace e2
