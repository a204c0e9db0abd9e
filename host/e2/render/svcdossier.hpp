#pragma once
// svcdossier: the extended service information converter (Components.Converter.svcdossier). One
// converter, many modes chosen by the skin's type string: the playing service's name, its number
// in the bouquets, its orbital position, satellite and transponder, tuner type, provider, the
// CAM's name and a line of the softcam's ECM report, and whether the internet and the local
// gateway answer a ping.
//
// The texts are plain functions of plain values (namespace dossier, tests call them directly);
// the converter reads its source (the host's playing service typed, another party's by name),
// the box's files and settings, and calls them. Every getter fails soft: what cannot be read
// gives the empty text, False or -1 for that evaluation, never an exception into the skin.
//
// Its own translation domain is "svcdossier" (/usr/lib/enigma2/python/Components/Converter/locale).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "e2/base/mainloop.hpp"
#include "e2/python/ref.hpp"
#include "e2/render/element.hpp"

namespace e2 {
class ConsoleApp;
}

namespace e2::render {

namespace dossier {

// The modes, numbered as skins and plug-ins see them (the class's constants).
enum Mode : int {
  SERVICENAME = 0,
  SERVICENUMBER = 1,
  ORBITALPOSITION = 2,
  SATNAME = 3,
  PROVIDER = 4,
  FROMCONFIG = 5,
  ALL = 6,
  ECMINFO = 7,
  CAMNAME = 8,
  INETCONECTION = 9,
  NETCONECTION = 10,
  TUNERTYPE = 11,
  TIPOTUNER = 12,
};
// The mode of a type string (exact, case-sensitive; anything else ALL) and its poll interval.
Mode modeOf(std::string_view type);
long pollIntervalOf(Mode mode);

// What a translation function does with a message id (the converter's `_`).
using Translate = std::function<std::string(std::string_view)>;

// ---- Transponders and positions -------------------------------------------------------------

// One value of transponder data as the service information gives it.
using Value = std::variant<long long, double, std::string>;
// A value's text: texts as they are, whole numbers in decimal, fractional ones as Python's repr.
std::string textForm(const Value& value);

// The service's transponder data: absent, a floating-point number where a map should be (as the
// framework answers for a service without a tuner), a map, or some other object.
struct TransponderData {
  enum class Kind { None, Number, Map, Other };
  Kind kind = Kind::None;
  std::map<std::string, Value> fields;
  const Value* find(const std::string& key) const;
};

// Orbital position in tenths of a degree east (above 1800: west) as "19.2E", "30.0W".
std::string orbitalText(long long position);

// The channels 21..69 of the 8 MHz UHF raster and their centres in MHz, in channel order.
inline constexpr int kFirstUhfChannel = 21, kLastUhfChannel = 69;
inline constexpr int uhfCentre(int channel) { return 306 + 8 * channel; }
// The UHF channel whose centre is `mhz`; nothing off the raster.
std::optional<int> uhfChannel(double mhz);

// The transponder part of the line: satellite "frequency symbol_rate P fec", terrestrial
// "474 MHz (UHF 21) 8 MHz", cable "frequency symbol_rate", of the human-readable form the host
// makes of the data; " " for no data or another delivery system. Nothing when a value the
// format needs is missing or does not read (the line then falls back to " ").
std::optional<std::string> frontendText(const TransponderData& data);

// Satellite names by orbital-position text ("19.2E").
using SatelliteNames = std::map<std::string, std::string>;

// The orbital line: satellite name (cut at "(" and "/"), the position in brackets when the
// name does not hold it, then the transponder text; " " plus the transponder text for cable and
// terrestrial; "" when the data is a floating-point number; " " when anything fails.
std::string orbitalLine(const TransponderData& data, const SatelliteNames& names);

// The tuner type: its number (0 satellite, 1 cable, 2 terrestrial, 3 ATSC, -1 none), its text
// as the data names it ("" none), and the label the TIPOTUNER mode shows (SAT2, TDT, Cable;
// "IPTV" without a tuner type).
int tunerTypeNumber(const TransponderData& data);
std::string tunerTypeText(const TransponderData& data);
std::string tunerTypeLabel(const TransponderData& data);

// ---- Small texts ------------------------------------------------------------------------------

// The text between two markers (devStr): after the first `start` up to its second occurrence,
// cut before the first `end`, stripped; the text as it is when `start` does not occur in it;
// "" for none or an empty start marker.
std::string between(std::optional<std::string_view> text, std::optional<std::string_view> start = ":",
                    std::optional<std::string_view> end = std::nullopt);
// Digits grouped by "#" from the right (1234567 -> 1#234#567).
std::string commafy(std::string_view digits);
// A number with thousands and decimal separators: "%.<decimals>f<currency>" (Python's %), the
// integer part grouped. Nothing when the pattern does not format (the caller keeps its value).
std::optional<std::string> formatWithCommas(double value, std::string_view thousands = ".",
                                            std::string_view decimal = ",", long decimals = 0,
                                            std::string_view currency = "");

// A service name without the emphasis marks as they read when their UTF-8 bytes are taken for
// Latin-1 ("\u00c2\u0086", "\u00c2\u0087"), nor the marks themselves.
std::string cleanName(std::string_view name);

// ---- Service numbers ------------------------------------------------------------------------

// The names of the TV and radio bouquets' services, in bouquet order (markers left out).
struct ChannelNames {
  std::vector<std::string> tv;
  std::vector<std::string> radio;
};
// The number (from 1) of the first service of that name in the list the reference's kind
// chooses ("1:0:2" radio, "1:0:1" TV), "" when it has none.
std::string serviceNumber(const ChannelNames& lists, std::string_view name, std::string_view reference);

// ---- Compositions -----------------------------------------------------------------------------

// The "Config" mode's settings (config.plugins.ExtendedServiceInfo).
struct Composition {
  bool showServiceNumber = false;
  bool showOrbitalPosition = false;
  bool byName = false;  // orbitalPositionType "name"
};
// "12. One (SatA)" as the settings ask.
std::string composeConfigured(const Composition& settings, std::string_view name, std::string_view number,
                              std::string_view orbital, std::string_view satName);
// "12. One ( 474 MHz (UHF 21) 8 MHz)": the number when there is one, the orbital line when not empty.
std::string composeDefault(std::string_view name, std::string_view number, std::string_view orbital);

// The CAM's name from /tmp/cam.info and /etc/.ActiveCamd (each without line breaks, joined);
// "No CAM" for none, and for "no" when .ActiveCamd was read.
std::string camName(const std::optional<std::string>& camInfo, const std::optional<std::string>& activeCamd,
                    const Translate& tr);

// ---- The ECM report -------------------------------------------------------------------------

// Conditional-access families by the first two hexadecimal digits of the CAID ("05" -> "via").
using CaidNames = std::map<std::string, std::string>;
const CaidNames& systemCaids();

// What one report may cost: the bytes read of it and of the share list, and the lines looked at.
inline constexpr std::size_t kMaxEcmReport = 64 * 1024;
inline constexpr std::size_t kMaxShareList = 256 * 1024;
inline constexpr std::size_t kMaxEcmLines = 512;

// The one-line summary of an ECM report: "via :: reader:port :: address :: source (0.12s) ::
// 0.12 secs. (1 hops)". `shareList` gives /tmp/share.info when a report of the separator layout
// asks for it (read at most once). " " for an empty report or one without known lines.
std::string ecmSummary(std::string_view report, const std::function<std::optional<std::string>()>& shareList,
                       const CaidNames& caids, const Translate& tr);

// ---- Reachability ---------------------------------------------------------------------------

// The default gateway the check pings: that of the first adapter that is up, when it has one
// (0.0.0.0 counts as none); a later adapter is not looked at.
struct AdapterState {
  std::string name;
  bool up = false;
  std::optional<std::string> gateway;  // dotted text
};
std::optional<std::string> gatewayToPing(const std::vector<AdapterState>& adapters);

}  // namespace dossier

// Transponder data as an information object's getInfoObject(sTransponderData) hands it over
// (None, a float, a dict, anything else).
dossier::TransponderData transponderFromObject(const python::Ref& object);

// One reachability check (the internet, or the gateway): a ping at a time, started with an
// argument vector, its outcome read from its exit status at a later evaluation. Converters of
// one check share it (Reachability::shared), so however many widgets show it, one ping runs.
class Reachability {
 public:
  enum class Target { Internet, Gateway };
  // The host the internet check pings.
  static constexpr const char* kInternetHost = "www.debian.org";
  // A ping still running after this long is ended and counts as no answer.
  static constexpr std::chrono::milliseconds kMaxPing{10000};

  static std::shared_ptr<Reachability> shared(Target target);
  ~Reachability();

  // What the last finished ping to `address` said, then starts the next one unless one runs.
  bool evaluate(const std::string& address);
  bool running() const;
  // How many pings this check started.
  std::size_t starts() const { return starts_; }
  // The ping program on the box root (/bin/ping, /usr/bin/ping, /sbin/ping, /usr/sbin/ping):
  // a regular executable file; nothing when the box has none.
  static std::optional<std::string> pingProgram();

 private:
  void start(const std::string& address);
  std::unique_ptr<ConsoleApp> app_;
  std::string runningFor_;
  std::string root_;  // the box root the pings are about
  std::int64_t startedMs_ = 0;
  std::size_t starts_ = 0;
  std::optional<std::pair<std::string, bool>> last_;  // the address and whether it answered
};

class ServiceDossier : public Poll {
 public:
  static constexpr long long kRange = 65535;

  explicit ServiceDossier(const std::string& type);
  ~ServiceDossier() override;

  dossier::Mode mode() const { return mode_; }
  std::string text();
  bool boolean();
  long long value();
  void changed(const python::Ref& what) override;
  void clearCache() override;
  void destroy() override;

  // The channel and satellite names: loaded on the main loop, a bouquet at a pass, into tables
  // of the loader's own, which are swapped in whole when it is done.
  const dossier::ChannelNames& channelNames() const { return *names_; }
  const dossier::SatelliteNames& satelliteNames() const { return *satellites_; }
  // Starts a load for a mode that loads (SERVICENUMBER..ALL) unless one runs; the number mode
  // reads no satellites.
  void startLoad(int mode, bool withSatellites = true);
  bool loading() const { return bool(loader_); }
  // One step of the load; false when it is done. The main loop calls it; tests may too.
  bool loadStep();

  // The service the source plays, as the texts read it.
  struct ServiceView {
    std::string name;  // cleaned
    std::string reference;
    std::string provider;
    dossier::TransponderData transponder;
  };
  std::optional<ServiceView> service() const;

  // The settings switches (true when a setting cannot be read).
  static bool transponderTextsOn();  // config.misc.kelvoinfobartp
  static bool numberOn();            // config.misc.kelvoinfobarnum
  static bool internetCheckOn();     // config.misc.kelvoinfobarinet
  static bool cryptoTextsOn();       // config.misc.kelvoinfobarecm and config.usage.show_cryptoinfo
  // Defines config.misc.kelvoinfobar{tp,ecm,num,inet,rec} where they are missing.
  static void defineSettings();
  // The "Config" mode's settings; nothing without the section.
  static std::optional<dossier::Composition> composition();
  // The converter's `_`: its own domain, then the host's.
  static std::string translate(std::string_view msgid);
  static void bindDomain();

 private:
  struct Loader;
  std::string makeText();
  bool makeBoolean();
  dossier::Mode mode_;
  std::optional<std::string> text_;
  std::optional<bool> boolean_;
  std::optional<long long> value_;
  std::shared_ptr<const dossier::ChannelNames> names_;
  std::shared_ptr<const dossier::SatelliteNames> satellites_;
  std::unique_ptr<Loader> loader_;
  eTimer loadTimer_;
  std::shared_ptr<Reachability> check_;
};

}  // namespace e2::render
