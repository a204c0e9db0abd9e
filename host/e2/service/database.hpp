#pragma once
// The box's service database: services and transponders of /etc/enigma2/lamedb, the bouquets,
// the satellites of /etc/tuxbox/satellites.xml and the box's tuners.
#include <optional>
#include <string>
#include <vector>

#include "e2/service/reference.hpp"

namespace e2 {

// A transponder as the service database keeps it.
struct Transponder {
  enum class Kind { Satellite, Cable, Terrestrial, Atsc };
  Kind kind = Kind::Satellite;
  int frequency = 0;        // satellite and cable: kHz; terrestrial: Hz
  int symbolRate = 0;       // symbols per second
  int polarization = 0;     // 0 horizontal, 1 vertical, 2 circular left, 3 circular right
  int fecInner = 0;
  int orbitalPosition = 0;  // tenths of a degree, east positive
  int inversion = 2;
  int system = 0;           // 0 DVB-S, 1 DVB-S2 (satellite); 0 DVB-T, 1 DVB-T2 (terrestrial)
  int modulation = 1;
  int rolloff = 0;
  int pilot = 2;
  int bandwidth = 0;        // terrestrial
};

// A tuner of the box (a front end), as nimmanager reports it.
struct Tuner {
  int slot = 0;
  std::string type;  // "DVB-S2", "DVB-S", "DVB-C", "DVB-T2", "DVB-T"
  std::string description;
};

class ServiceDatabase {
 public:
  static ServiceDatabase& instance();

  // The service's name ("" when unknown) and provider.
  std::string name(const eServiceReference& ref);
  std::string provider(const eServiceReference& ref);
  // The transponder a service is on.
  std::optional<Transponder> transponder(const eServiceReference& ref);
  // What a bouquet or a query reference lists, in order (services, markers, sub-bouquets).
  std::vector<eServiceReference> list(const eServiceReference& bouquetOrQuery);
  // The box's tuners (from the box root, with a default).
  const std::vector<Tuner>& tuners();
};

}  // namespace e2
