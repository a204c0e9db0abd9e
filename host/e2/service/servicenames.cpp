/*
 * Splits a broadcast name at its emphasis marks into a full and a brief form, and passes name
 * lookups and resets straight on to the service database, holding no names itself.
 */
#include "e2/service/servicenames.hpp"

#include "e2/service/database.hpp"

namespace e2 {

ShownNames shownNames(std::string_view raw) {
  ShownNames names;
  bool emphasis = false, any = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // compare clamps at the end of raw, so a lone last byte cannot match.
    if (raw.compare(i, 2, "\xC2\x86") == 0) {
      emphasis = any = true;
      ++i;
      continue;
    }
    if (raw.compare(i, 2, "\xC2\x87") == 0) {
      emphasis = false;
      ++i;
      continue;
    }
    names.full += raw[i];
    if (emphasis) names.brief += raw[i];
  }
  if (!any) names.brief = names.full;
  return names;
}

std::string withoutEmphasis(std::string_view raw) { return shownNames(raw).full; }

ServiceNames& ServiceNames::instance() {
  static ServiceNames names;
  return names;
}

std::string ServiceNames::name(const eServiceReference& ref) { return ServiceDatabase::instance().name(ref); }

void ServiceNames::reset() { ServiceDatabase::instance().reset(); }

}  // namespace e2
