// Small files of the box and the skin: the first byte of the input chooses which, the rest is the
// file. 0: /etc/image-version, 1: /etc/boxinfo.conf, 2: the skin's icons.info. Whatever the
// bytes, each reads without an exception: the version is at most one character, the identity's
// values are stripped single lines, icons.info gives two whole numbers first or nothing. Each
// file is read once within its bound (64 KiB, 64 KiB, 4 KiB).
#include "Plugins/Extensions/kelvoMenu/plugin/homemenu.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/shell.hpp"
#include "e2/base/boxinfo.hpp"
#include "e2/text/number.hpp"
#include "fuzz.hpp"

namespace {
bool strippedLine(const std::string& value) {
  return value.find_first_of("\r\n") == std::string::npos &&
         (value.empty() || (value.front() != ' ' && value.back() != ' '));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view file = kelvo::fuzz::text(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      kelvo::fuzz::writeBoxFile("/etc/image-version", file);
      const auto version = kelvo::plugin::imageVersion();
      if (version.has_value() != (file.size() <= kelvo::plugin::kImageVersionMax) || (version && version->size() > 4)) {
        __builtin_trap();
      }
      kelvo::fuzz::parsed(version && !version->empty());
      break;
    }
    case 1: {
      kelvo::fuzz::writeBoxFile(e2::boxinfo::kInfoFile, file);
      const e2::boxinfo::Identity id = e2::boxinfo::identity();
      for (const std::string* value :
           {&id.deviceName, &id.hardwareType, &id.machineName, &id.machineBrand, &id.machineMake}) {
        if (!strippedLine(*value)) __builtin_trap();
      }
      const bool read = id.deviceName != "unknown" || id.hardwareType != "unknown" || !id.machineName.empty() ||
             !id.machineBrand.empty() || !id.machineMake.empty();
      kelvo::fuzz::parsed(read);
      break;
    }
    default: {
      const auto pieces = kelvo::plugin::iconsInfoOf(file);
      if (pieces && (pieces->size() < 2 || !e2::text::tryParseInt((*pieces)[0]))) __builtin_trap();
      kelvo::fuzz::parsed(pieces.has_value());
      break;
    }
  }
  return 0;
}
