#pragma once
// The plug-in module's small shared helpers: HD scaling of layouts written for 1280x720, the
// plug-in's translation, picture folders (the active skin's, else the plug-in's) and the RAM
// clean with its one-record log. None keeps state: each reads the desktop, the skin setting,
// the catalogues and the file system when it is called.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::plugin {

// The plug-in folder (a box path), with its trailing slash.
inline constexpr std::string_view kPackagePath = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/";
// The plug-in's own translation domain, bound to the locale folder of the plug-in folder.
inline constexpr std::string_view kDomain = "kelvoMenu";
// The one-record log of the RAM clean.
inline constexpr std::string_view kAutocleanLog = "/tmp/autoclean.log";
// The kernel's cache-dropping control.
inline constexpr std::string_view kDropCaches = "/proc/sys/vm/drop_caches";

// A desktop wider than 1400 pixels is HD.
bool hdDesktop();
// num (times factor on HD), rounded to the nearest integer, halves to the even one.
long long fhd(double num, double factor = 1.5);
// name + "HD" on HD, else name.
std::string fontHD(std::string_view name);
// The catalogue translation behind the module's `_`: the plug-in's own domain, and the host's
// when that leaves the text unchanged.
std::string translate(std::string_view txt);
// A message id through the module's `_` as it is bound at the moment of the call: every text
// the plug-in module shows goes through this one, so rebinding the module's `_` changes them
// all. (Defined with the module's bindings; it loads the module when it is not loaded.)
std::string translated(std::string_view msgid);
// How a text function translates its message ids: `translated` in the module, `translate`
// where no interpreter runs.
using Translator = std::function<std::string(std::string_view)>;

// The folder `folder` of the active skin when it exists; else fallback/folder/
// (not checked), or nothing without an alternative. Every "//" becomes "/".
std::optional<std::string> skinFolder(std::string_view folder, std::optional<std::string_view> fallback = kPackagePath);
// The skin's folder; else, on HD, the plug-in's folder + "HD/" when it exists; else the
// plug-in's folder + "/" (not checked).
std::string pictureFolder(std::string_view folder);

// Rewrites the RAM-clean log with one record: the time as `date` prints it, the text, a line
// of 31 asterisks.
void writeCleanRecord(std::string_view text);
// Logs the record; for num >= 0 flushes the file systems and writes num to the kernel's
// cache-dropping control (a refused write is ignored, as the kernel leaves the caches then).
void freeMemory(long long num = 3, std::string_view record = "free ram");

// The value of a yes/no setting ("config.misc.kelvoclearram"); false when there is no such
// setting (another plug-in's that is not installed).
bool settingOn(std::string_view path);

// The machine path of a path the suite holds: a box path ("/usr/...") is mapped under the box
// root, one already under it (as the host's resolveFilename gives them) is kept.
std::string realPath(std::string_view path);

// Every "//" of a path replaced by "/" in one left-to-right pass.
std::string singleSlashes(std::string path);

}  // namespace kelvo::plugin
