#pragma once
// What eServiceCenter hands a plug-in: the list of a bouquet or query reference (getNext,
// getContent, startEdit) and a service's static information (name, numbers, transponder).
// Both answer from the service database at the moment they are asked.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "e2/service/database.hpp"
#include "e2/service/reference.hpp"

namespace e2 {

class ServiceList {
 public:
  explicit ServiceList(eServiceReference ref) : ref_(std::move(ref)) {}
  const eServiceReference& ref() const { return ref_; }

  // The entries one by one, in list order (read at the first call); an invalid reference after
  // the last.
  eServiceReference getNext();
  // Every entry, in list order or sorted as the query says.
  std::vector<eServiceReference> content(bool sorted) const;
  // The editor of a bouquet's list; nothing for any other list.
  std::optional<BouquetEditor> startEdit() const;

 private:
  eServiceReference ref_;
  std::optional<std::vector<eServiceReference>> entries_;
  std::size_t next_ = 0;
};

class StaticServiceInformation {
 public:
  explicit StaticServiceInformation(eServiceReference ref) : ref_(std::move(ref)) {}
  const eServiceReference& ref() const { return ref_; }

  std::string getName(const eServiceReference& ref) const { return ServiceDatabase::instance().name(ref); }
  int getInfo(const eServiceReference& ref, int key) const { return ServiceDatabase::instance().info(ref, key); }
  std::string getInfoString(const eServiceReference& ref, int key) const {
    return ServiceDatabase::instance().infoString(ref, key);
  }
  std::optional<Transponder> transponder(const eServiceReference& ref) const {
    return ServiceDatabase::instance().transponder(ref);
  }
  bool isPlayable(const eServiceReference& ref) const { return ServiceDatabase::instance().isPlayable(ref); }
  // The length of a recording in seconds; a broadcast has none (-1).
  int getLength(const eServiceReference&) const { return -1; }

 private:
  eServiceReference ref_;
};

// A name for a narrow column: the parts of a name between the DVB emphasis codes (U+0086,
// U+0087) when it has any, else the name without those codes.
std::string shortServiceName(const std::string& name);

}  // namespace e2
