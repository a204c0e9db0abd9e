#include "e2/navigation/navigation.hpp"

namespace e2 {

Navigation& Navigation::instance() {
  static Navigation nav;
  return nav;
}

bool Navigation::playService(const eServiceReference& ref) {
  if (!ref.valid()) return false;
  playing_ = ref;
  return true;
}

void Navigation::stopService() { playing_ = eServiceReference(); }

}  // namespace e2
