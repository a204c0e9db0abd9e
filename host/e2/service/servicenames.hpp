#pragma once
// The names of the box's services, read from the service database /etc/enigma2/lamedb (format
// version 4) once, when a name is first asked for.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "e2/service/reference.hpp"

namespace e2 {

class ServiceNames {
 public:
  // (sid, tsid, onid, namespace, service type)
  using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;

  static ServiceNames& instance();

  // The name of a service: the reference's own name when it has one, else the database's entry
  // for its service id, transport stream, network, namespace and service type, else the entry
  // of the same service under another service type (bouquets often carry a different one);
  // "" when the service is unknown.
  std::string name(const eServiceReference& ref);

  // Reads the "services" section of lamedb text (version 4: three lines per service: the
  // fields "sid:namespace:tsid:onid:type:number", the name, the provider line). Lines that do
  // not read are skipped.
  void parse(std::string_view text);
  std::size_t size() const { return names_.size(); }
  // Forgets what was read; the next lookup reads the file again (a new scan). Another box root
  // is noticed by itself.
  void reset();

 private:
  void load();
  bool loaded_ = false;
  std::filesystem::path loadedFrom_;
  std::map<Key, std::string> names_;
};

}  // namespace e2
