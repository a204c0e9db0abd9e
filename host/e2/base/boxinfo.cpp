/*
 * Parses the info file's text into an Identity and offers each value by itself. identity() reads
 * the file and hands its text to identityOf(), which never touches the disk. Each single getter
 * reads and parses the whole file again, so a caller that wants several values should take
 * identity() once.
 */
#include "e2/base/boxinfo.hpp"

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/text/text.hpp"

namespace e2::boxinfo {

Identity identity() {
  auto data = readFile(boxPath(kInfoFile), kInfoFileMax);
  if (!data) return {};
  return identityOf(*data);
}

Identity identityOf(std::string_view data) {
  Identity id;
  for (const auto& raw : text::splitlines(data)) {
    auto line = text::strip(raw);
    if (line.empty() || line.front() == '#') continue;
    // Split at the first '=' only, so a value may hold more of them: "machine_name=a=b" gives
    // "a=b".
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto key = text::strip(std::string_view(line).substr(0, eq));
    auto value = text::strip(std::string_view(line).substr(eq + 1));
    if (key == "device_name") {
      // An empty value replaces the default too: "device_name=" gives an empty text, not
      // "unknown".
      id.deviceName = std::move(value);
    } else if (key == "hardware_type") {
      id.hardwareType = std::move(value);
    } else if (key == "machine_name") {
      id.machineName = std::move(value);
    } else if (key == "machine_brand") {
      id.machineBrand = std::move(value);
    } else if (key == "machine_make") {
      id.machineMake = std::move(value);
    }
  }
  return id;
}

std::string deviceName() { return identity().deviceName; }
std::string hardwareType() { return identity().hardwareType; }
std::string machineName() { return identity().machineName; }
std::string machineBrand() { return identity().machineBrand; }
std::string machineMake() { return identity().machineMake; }

}  // namespace e2::boxinfo
