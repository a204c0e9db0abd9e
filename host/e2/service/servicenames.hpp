#pragma once
// The names of the box's services: kept for callers written before the service database; it
// answers from ServiceDatabase (e2/service/database.hpp), which new code uses directly.
#include <string>

#include "e2/service/reference.hpp"

namespace e2 {

class ServiceNames {
 public:
  static ServiceNames& instance();

  // ServiceDatabase::instance().name(ref).
  std::string name(const eServiceReference& ref);
  // Reads the service list again on next use (ServiceDatabase::reset()).
  void reset();
};

}  // namespace e2
