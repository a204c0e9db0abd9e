#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/text/time.hpp"

namespace kelvo::plugin {

namespace {

bool isFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(realPath(path), ec);
}

}  // namespace

std::string realPath(std::string_view path) { return e2::resolveFilename(e2::Scope::SysEtc, path); }

bool settingOn(std::string_view path) {
  const auto* setting = dynamic_cast<const e2::ConfigBoolean*>(e2::configFind(path));
  return setting != nullptr && setting->value();
}

bool hdDesktop() { return e2::skin::desktopSize().width() > 1400; }

long long fhd(double num, double factor) {
  const double product = hdDesktop() ? num * factor : num;
  return static_cast<long long>(std::nearbyint(product));  // the default rounding: halves to even
}

std::string fontHD(std::string_view name) {
  std::string font(name);
  if (hdDesktop()) font += "HD";
  return font;
}

std::string translate(std::string_view txt) { return e2::i18n::translate(kDomain, txt); }

std::string singleSlashes(std::string path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    out += path[i];
    if (path[i] == '/' && i + 1 < path.size() && path[i + 1] == '/') ++i;
  }
  return out;
}

std::optional<std::string> skinFolder(std::string_view folder, std::optional<std::string_view> fallback) {
  const std::string primary = e2::configAt<e2::ConfigText>("config.skin.primary_skin").value();
  const std::string skin = primary.substr(0, primary.find('/'));
  std::string candidate =
      singleSlashes(e2::resolveFilename(e2::Scope::Skin) + skin + "/" + std::string(folder) + "/");
  if (isFolder(candidate)) return candidate;
  if (!fallback) return std::nullopt;
  return singleSlashes(std::string(*fallback) + "/" + std::string(folder) + "/");
}

std::string pictureFolder(std::string_view folder) {
  if (auto skin = skinFolder(folder, std::nullopt)) return singleSlashes(*skin);
  const std::string base = std::string(kPackagePath) + std::string(folder);
  if (hdDesktop() && isFolder(base + "HD/")) return singleSlashes(base + "HD/");
  return singleSlashes(base + "/");
}

void writeCleanRecord(std::string_view text) {
  // The record's first line is what `date` prints in the C locale.
  const std::string date = e2::text::strftime("%a %b %e %H:%M:%S %Z %Y", e2::clock().localTime());
  std::string record = date + "\n" + std::string(text) + "\n" + std::string(31, '*') + "\n";
  try {
    e2::writeFileAtomic(e2::boxPath(kAutocleanLog), record);
  } catch (const std::exception& e) {
    // A log that cannot be written is left as it is.
    e2::log::once(e2::log::Level::Warning, "clean record", "the memory cleaning's record {} cannot be written: {}",
                  e2::log::quotePath(e2::boxPath(kAutocleanLog).string()), e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
}

void freeMemory(long long num, std::string_view record) {
  writeCleanRecord(record);
  if (num < 0) return;
  // sync on a receiver, whose file system is the box: the file system of the box root only, not
  // every disk of the machine the box runs on.
  e2::flushBoxFileSystem();
  // The control file is the kernel's: never created, a refused write changes nothing.
  const int fd = ::open(e2::boxPath(kDropCaches).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  const std::string mode = std::to_string(num) + "\n";
  [[maybe_unused]] auto written = ::write(fd, mode.data(), mode.size());
  ::close(fd);
}

}  // namespace kelvo::plugin
