#include "e2/service/servicenames.hpp"

#include "e2/service/database.hpp"

namespace e2 {

ServiceNames& ServiceNames::instance() {
  static ServiceNames names;
  return names;
}

std::string ServiceNames::name(const eServiceReference& ref) { return ServiceDatabase::instance().name(ref); }

void ServiceNames::reset() { ServiceDatabase::instance().reset(); }

}  // namespace e2
