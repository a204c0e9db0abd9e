#pragma once
// Transponders as the service database keeps them, and their two views for plug-ins: the
// transponder data (the numbers of iServiceInformation.sTransponderData) and its human-readable
// form (Tools.Transponder.ConvertToHumanReadable).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace e2 {

// The delivery systems' numbers, as lamedb and satellites.xml write them and as the
// eDVBFrontendParameters* classes name them.
namespace dvb {

// Satellite (also the inversion of cable and terrestrial).
enum { PolarisationHorizontal = 0, PolarisationVertical = 1, PolarisationCircularLeft = 2, PolarisationCircularRight = 3 };
enum { InversionOff = 0, InversionOn = 1, InversionUnknown = 2 };
enum {
  FecAuto = 0,
  Fec1_2 = 1,
  Fec2_3 = 2,
  Fec3_4 = 3,
  Fec5_6 = 4,
  Fec7_8 = 5,
  Fec8_9 = 6,
  Fec3_5 = 7,
  Fec4_5 = 8,
  Fec9_10 = 9,
  Fec6_7 = 10,
  FecNone = 15
};
enum { SystemDvbS = 0, SystemDvbS2 = 1 };
enum { ModulationAuto = 0, ModulationQpsk = 1, Modulation8psk = 2, ModulationQam16 = 3, Modulation16apsk = 4, Modulation32apsk = 5 };
enum { RollOff0_35 = 0, RollOff0_25 = 1, RollOff0_20 = 2, RollOffAuto = 3 };
enum { PilotOff = 0, PilotOn = 1, PilotUnknown = 2 };
enum { PlsRoot = 0, PlsGold = 1, PlsCombo = 2, PlsUnknown = 3 };

// Cable (its FEC numbers are the satellite's).
enum { CableModulationAuto = 0, CableQam16 = 1, CableQam32 = 2, CableQam64 = 3, CableQam128 = 4, CableQam256 = 5 };
enum { CableSystemAnnexA = 0, CableSystemAnnexC = 1 };

// Terrestrial.
enum { Bandwidth8MHz = 0, Bandwidth7MHz = 1, Bandwidth6MHz = 2, BandwidthAuto = 3, Bandwidth5MHz = 4, Bandwidth1_712MHz = 5, Bandwidth10MHz = 6 };
enum { TerrFec1_2 = 0, TerrFec2_3 = 1, TerrFec3_4 = 2, TerrFec5_6 = 3, TerrFec7_8 = 4, TerrFecAuto = 5, TerrFec6_7 = 6, TerrFec8_9 = 7 };
enum { TransmissionMode2k = 0, TransmissionMode8k = 1, TransmissionModeAuto = 2, TransmissionMode4k = 3, TransmissionMode1k = 4, TransmissionMode16k = 5, TransmissionMode32k = 6 };
enum { GuardInterval1_32 = 0, GuardInterval1_16 = 1, GuardInterval1_8 = 2, GuardInterval1_4 = 3, GuardIntervalAuto = 4, GuardInterval1_128 = 5, GuardInterval19_128 = 6, GuardInterval19_256 = 7 };
enum { HierarchyNone = 0, Hierarchy1 = 1, Hierarchy2 = 2, Hierarchy4 = 3, HierarchyAuto = 4 };
enum { TerrModulationQpsk = 0, TerrModulationQam16 = 1, TerrModulationQam64 = 2, TerrModulationAuto = 3, TerrModulationQam256 = 4 };
enum { SystemDvbT = 0, SystemDvbT2 = 1, SystemDvbTT2 = 2 };

// ATSC.
enum { AtscModulationAuto = 0, AtscQam16 = 1, AtscQam32 = 2, AtscQam64 = 3, AtscQam128 = 4, AtscQam256 = 5, AtscVsb8 = 6, AtscVsb16 = 7 };
enum { SystemAtsc = 0, SystemDvbCAnnexB = 1 };

}  // namespace dvb

// A transponder as the service database keeps it.
struct Transponder {
  enum class Kind { Satellite, Cable, Terrestrial, Atsc };
  Kind kind = Kind::Satellite;
  int frequency = 0;        // satellite and cable: kHz; terrestrial and ATSC: Hz
  int symbolRate = 0;       // symbols per second
  int polarization = 0;     // 0 horizontal, 1 vertical, 2 circular left, 3 circular right
  int fecInner = 0;
  int orbitalPosition = 0;  // tenths of a degree, east positive (west as 3600 - degrees)
  int inversion = 2;
  int system = 0;           // 0 DVB-S, 1 DVB-S2 (satellite); 0 DVB-T, 1 DVB-T2 (terrestrial)
  int modulation = 1;       // terrestrial: the constellation
  int rolloff = 0;
  int pilot = 2;
  int bandwidth = 0;        // terrestrial (the code, or Hz when above 100)
  // Terrestrial.
  int codeRateHP = 5;
  int codeRateLP = 5;
  int transmissionMode = 2;
  int guardInterval = 4;
  int hierarchy = 4;
  int plpId = 0;
  // Satellite multistream, when the transponder carries it.
  std::optional<int> isId;
  std::optional<int> plsCode;
  std::optional<int> plsMode;
  int flags = 0;
  // The transponder's place in the database: namespace, transport stream id, original network id.
  std::uint32_t dvbNamespace = 0;
  std::uint32_t tsid = 0;
  std::uint32_t onid = 0;
};

// One value of a transponder's data or of its human-readable form: a number or a text.
using TransponderValue = std::variant<long long, std::string>;
using TransponderEntries = std::vector<std::pair<std::string, TransponderValue>>;

// The transponder data as a plug-in sees it (the dict of getInfoObject(ref, sTransponderData)):
// "tuner_type" ("DVB-S", "DVB-C", "DVB-T", "ATSC") and the numbers of that delivery system under
// Enigma2's keys ("frequency", "symbol_rate", "polarization", "fec_inner", "orbital_position",
// "inversion", "system", "modulation", "rolloff", "pilot"; cable and terrestrial their own).
TransponderEntries transponderData(const Transponder& tp);

// The human-readable form of transponder data (texts such as "Horizontal", "3/4", "DVB-S2",
// "8PSK", "19.2E", "11778 MHz"). `data` holds the numbers by key, `tunerType` the delivery system
// ("DVB-S", "DVB-C", "DVB-T", "ATSC"; DVB-S2 and DVB-T2 count as their family). Keys that are
// missing are left out; a number outside a table gives "Unknown".
TransponderEntries humanReadable(const std::map<std::string, long long>& data, std::string_view tunerType);

// An orbital position in tenths of a degree as the channel lists write it: "19.2E", "30.0W"
// (positions above 180.0 degrees, and negative ones, are west).
std::string orbitalPositionText(int position);

// A position in tenths of a degree within 0..3599 (west as 3600 - degrees).
int normalOrbitalPosition(int position);

}  // namespace e2
