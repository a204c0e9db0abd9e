#pragma once
// Identifies the receiver the suite runs on: writes the box information file that other
// programs of the image read, and gives the brand key the suite adapts itself with.
#include <functional>
#include <string>

namespace kelvo::boxprofile {

// The box information file, and the file written instead for a receiver not in the model table.
inline constexpr const char* kFileInfo = "/usr/bin/Velmora.info";
inline constexpr const char* kFileError = "/usr/bin/Velmora_ERROR.info";

// Where the identification values come from. Each is asked for only when it is needed, in the
// order device name, hardware type, name, brand, make; whatever a source throws reaches the
// caller as described below.
struct Platform {
  std::function<std::string()> deviceName;    // HardwareInfo().get_device_name()
  std::function<std::string()> hardwareType;  // about.getHardwareTypeString()
  std::function<std::string()> machineName;   // boxbranding.getMachineName()
  std::function<std::string()> machineBrand;  // boxbranding.getMachineBrand()
  std::function<std::string()> machineMake;   // boxbranding.getMachineMake()
};

// The host's box information (e2::boxinfo).
const Platform& hostPlatform();

// When /usr/bin/Velmora.info does not exist, identifies the receiver and writes its model line
// there as one line with no terminator; a receiver not in the table gets "[0]" + hardware type
// + "/" + device name in Velmora_ERROR.info instead. Once the information file exists nothing is
// read or written. Failures of the identification reach the caller; a failure to write the file
// is ignored (the next call tries again, the file still being missing).
void writeModelInfo(const Platform& platform = hostPlatform());

// Calls writeModelInfo (its failures reach the caller), then answers from the brand: the brand
// key ("vuplus", "zgemma", ...; "azbox" when no row of the table holds), or with `fullBrand` the
// lower-cased brand (the lower-cased machine name when the brand is empty). Any failure while
// reading the brand or the name gives "azbox".
std::string receiverBrand(bool fullBrand = false, const Platform& platform = hostPlatform());

// Publishes Plugins.Extensions.kelvoMenu.boxprofile.
void registerModule();

}  // namespace kelvo::boxprofile
