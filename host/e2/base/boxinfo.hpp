#pragma once
// The receiver's identity: what the image's build information (`boxbranding`), the hardware
// description (`Tools.HardwareInfo`) and the about box (`Components.About`) tell a plug-in.
//
// The values come from the file /etc/boxinfo.conf on the box root, read afresh on every call
// (so a test or a change of the box root sees its own file). One `key=value` per line; blank
// lines and lines starting with '#' are skipped; keys and values are stripped of surrounding
// whitespace; the last line of a key wins. Keys:
//
//   device_name     the kernel's model name           HardwareInfo().get_device_name()
//   hardware_type   the hardware type shown to users  about.getHardwareTypeString()
//   machine_name    the model name of the image       boxbranding.getMachineName()
//   machine_brand   the maker of the receiver         boxbranding.getMachineBrand()
//   machine_make    the image's machine identifier    boxbranding.getMachineMake()
//
// A missing file or key gives "unknown" for the device name and the hardware type (as the
// framework reports a box it cannot identify) and an empty text for the three build values.
#include <cstddef>
#include <string>
#include <string_view>

namespace e2::boxinfo {

inline constexpr const char* kInfoFile = "/etc/boxinfo.conf";
// The most of the file that is read: a longer one is no identity (logged), as a missing one.
inline constexpr std::size_t kInfoFileMax = std::size_t{64} << 10;

struct Identity {
  std::string deviceName = "unknown";
  std::string hardwareType = "unknown";
  std::string machineName;
  std::string machineBrand;
  std::string machineMake;
};

// Every value at once (one read of the file).
Identity identity();
// The same of the file's text.
Identity identityOf(std::string_view text);

std::string deviceName();
std::string hardwareType();
std::string machineName();
std::string machineBrand();
std::string machineMake();

}  // namespace e2::boxinfo
