/*
 * Answers a list reference from the service database. getNext fetches the entries at its first
 * call and walks that stored copy, so later database changes do not show in the walk, whereas
 * content asks the database afresh at each call.
 */
#include "e2/service/servicelist.hpp"

#include "e2/service/query.hpp"

namespace e2 {

eServiceReference ServiceList::getNext() {
  if (!entries_) entries_ = ServiceDatabase::instance().list(ref_, false);
  if (next_ >= entries_->size()) return {};
  return (*entries_)[next_++];
}

std::vector<eServiceReference> ServiceList::content(bool sorted) const {
  return ServiceDatabase::instance().list(ref_, sorted);
}

std::optional<BouquetEditor> ServiceList::startEdit() const {
  auto file = bouquetFileOf(ref_);
  if (!file || !ServiceDatabase::instance().bouquet(*file)) return std::nullopt;
  return BouquetEditor(std::move(*file));
}

std::string shortServiceName(const std::string& name) {
  static constexpr std::string_view on = "\xc2\x86", off = "\xc2\x87";
  std::string shortName;
  bool emphasis = false;
  bool any = false;
  std::string plain;
  for (std::size_t i = 0; i < name.size();) {
    const auto rest = std::string_view(name).substr(i);
    if (rest.starts_with(on)) {
      emphasis = any = true;
      i += 2;
    } else if (rest.starts_with(off)) {
      emphasis = false;
      i += 2;
    } else {
      if (emphasis) shortName += name[i];
      plain += name[i];
      ++i;
    }
  }
  return any ? shortName : plain;
}

}  // namespace e2
