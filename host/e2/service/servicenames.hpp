#pragma once
// The names of the box's services: kept for callers written before the service database; it
// answers from ServiceDatabase (e2/service/database.hpp), which new code uses directly.
#include <string>
#include <string_view>

#include "e2/service/reference.hpp"

namespace e2 {

// A service's name as a broadcast gives it may mark its short form with the emphasis controls
// U+0086 (on) and U+0087 (off), "\u0086ZDF\u0087 HD". What a screen shows leaves the marks out
// (`full`); the short name is the emphasised parts, or the whole name when none is (`brief`).
struct ShownNames {
  std::string full;
  std::string brief;
};
ShownNames shownNames(std::string_view raw);
// shownNames(raw).full.
std::string withoutEmphasis(std::string_view raw);

class ServiceNames {
 public:
  static ServiceNames& instance();

  // ServiceDatabase::instance().name(ref).
  std::string name(const eServiceReference& ref);
  // Reads the service list again on next use (ServiceDatabase::reset()).
  void reset();
};

}  // namespace e2
