#pragma once
// The box's tuners (front ends), as the kernel lists them in /proc/bus/nim_sockets:
//   NIM Socket 0:
//   	Type: DVB-S2
//   	Name: BCM4506 (internal)
//   	Frontend_Device: 0
// with "Mode n: DVB-T2" lines for tuners of several systems.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace e2 {

// A tuner of the box, as nimmanager reports it.
struct Tuner {
  int slot = 0;
  std::string type;         // "DVB-S2", "DVB-S", "DVB-C", "DVB-T2", "DVB-T", "ATSC"
  std::string description;  // the front end's name ("BCM4506 (internal)")
  std::vector<std::string> modes;  // the systems of a multi-system tuner
  int frontendDevice = -1;

  // "Tuner A", "Tuner B", ...
  std::string slotName() const;
  // "Tuner A: BCM4506 (internal) (DVB-S2)"
  std::string fullDescription() const;
  // Whether the tuner receives the system `what` ("DVB-S" also on a DVB-S2 tuner, "DVB-T" on a
  // DVB-T2 one, any mode of a multi-system tuner).
  bool isCompatible(std::string_view what) const;
};

// What one file may list; the rest is left out with a log line.
inline constexpr std::size_t kMaxTuners = 64;

// The tuners of nim_sockets text; `source` names the file in log lines. A socket without a
// number or a type is skipped with a log line.
std::vector<Tuner> parseNimSockets(std::string_view text, std::string_view source = "nim_sockets");

// The tuners of a box without the file: two DVB-S2 tuners.
std::vector<Tuner> defaultTuners();

}  // namespace e2
