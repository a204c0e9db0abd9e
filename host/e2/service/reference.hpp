#pragma once
// Service references: the framework's name of a service, a bouquet, a marker or a file, as the
// text "type:flags:d0:d1:d2:d3:d4:d5:d6:d7:path:name". type and flags are decimal, the eight data
// fields hex; for a DVB service they are service type, service id, transport stream id, original
// network id, namespace, parent service id, parent transport stream id and one unused field.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace e2 {

class eServiceReference {
 public:
  // Reference types.
  enum { idInvalid = -1, idStructure = 0, idDVB = 1, idFile = 2, idUser = 0x1000, idServiceMP3 = 0x1001 };
  // Flag bits.
  enum {
    isDirectory = 1,
    mustDescent = 2,
    canDescent = 4,
    flagDirectory = isDirectory | mustDescent | canDescent,
    shouldSort = 8,
    hasSortKey = 16,
    sort1 = 32,
    isMarker = 64,
    isGroup = 128,
    isNumberedMarker = 256,
    isInvisible = 512,
  };
  // Indexes of the data fields of a DVB service.
  enum { dStype = 0, dSid = 1, dTsid = 2, dOnid = 3, dNamespace = 4, dParentSid = 5, dParentTsid = 6 };
  static constexpr int kDataCount = 8;

  // An invalid reference.
  eServiceReference() = default;
  eServiceReference(int type, int flags, std::string path = {});
  // Parses the reference text; text that is not a reference gives an invalid one. In path and
  // name, "%3a" stands for a colon.
  explicit eServiceReference(std::string_view text);

  // The canonical text: data in upper-case hex, the name only when there is one.
  std::string toString() const;
  // The text without the name (what identifies the service).
  std::string toCompareString() const;

  bool valid() const { return type != idInvalid; }
  const std::string& getPath() const { return path_; }
  void setPath(std::string path) { path_ = std::move(path); }
  const std::string& getName() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  // Data fields (0..7); out of range reads 0 and writes nothing.
  std::int32_t getData(int i) const { return inRange(i) ? static_cast<std::int32_t>(data_[i]) : 0; }
  std::uint32_t getUnsignedData(int i) const { return inRange(i) ? data_[i] : 0; }
  void setData(int i, std::int64_t v) {
    if (inRange(i)) data_[i] = static_cast<std::uint32_t>(v);
  }

  // Equal when type, flags, data and path are; the name is a label only.
  friend bool operator==(const eServiceReference& a, const eServiceReference& b) {
    return a.type == b.type && a.flags == b.flags && a.data_ == b.data_ && a.path_ == b.path_;
  }
  friend bool operator<(const eServiceReference& a, const eServiceReference& b);
  std::size_t hash() const;

  int type = idInvalid;
  int flags = 0;

 private:
  static bool inRange(int i) { return i >= 0 && i < kDataCount; }
  std::array<std::uint32_t, kDataCount> data_{};
  std::string path_;
  std::string name_;
};

// Python's ServiceReference.ServiceReference: a service as plug-ins and screens hold it (its
// `ref` the eServiceReference).
struct ServiceRef {
  eServiceReference ref;
};

}  // namespace e2

template <>
struct std::hash<e2::eServiceReference> {
  std::size_t operator()(const e2::eServiceReference& r) const { return r.hash(); }
};
