#include "e2/service/database.hpp"

#include "e2/service/servicenames.hpp"

namespace e2 {

ServiceDatabase& ServiceDatabase::instance() {
  static ServiceDatabase db;
  return db;
}

std::string ServiceDatabase::name(const eServiceReference& ref) { return ServiceNames::instance().name(ref); }

std::string ServiceDatabase::provider(const eServiceReference&) { return {}; }

std::optional<Transponder> ServiceDatabase::transponder(const eServiceReference&) { return std::nullopt; }

std::vector<eServiceReference> ServiceDatabase::list(const eServiceReference&) { return {}; }

const std::vector<Tuner>& ServiceDatabase::tuners() {
  static const std::vector<Tuner> defaults{{0, "DVB-S2", "Tuner A"}, {1, "DVB-S2", "Tuner B"}};
  return defaults;
}

}  // namespace e2
