#pragma once
// The skin list (skin_list.conf) in step with the maker's download server, both ways: the
// download fetches the server's list and installs it when it is whole (it holds the end mark)
// and the list's readers can read it, keeping a time-stamped backup of the one it replaces; the
// upload posts the box's three lists (include, exclude, force) as a form to the server's script
// and returns its answer.
// The server's base address is the setting config.plugins.kvoMenu.serverurl, read at each call;
// remote names are appended to it directly.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

namespace e2 {
class ConfigText;
}

namespace kelvo::skinmods {

inline constexpr std::string_view kInstalledList = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/skin_list.conf";
inline constexpr std::string_view kBackupPrefix = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/skin_list.back.";
inline constexpr std::string_view kDownloadedList = "/tmp/skin_list.conf";
inline constexpr std::string_view kRemoteList = "screenshd/skin_list.conf";
inline constexpr std::string_view kUploadScript = "screenshd/screenshd.php";
inline constexpr std::string_view kDefaultServer = "http://downloads.example.invalid/DescargasFirm/Velmora/";
inline constexpr std::string_view kOk = "[*ok*]";
inline constexpr std::string_view kError = "[*error*]3";
inline constexpr int kDownloadTimeoutSeconds = 30;
inline constexpr int kUploadTimeoutSeconds = 10;
// The most of a skin list that is read, downloaded or installed: a list of screen names is a few
// dozen KiB; a longer download is refused, a longer installed list cannot be read (by the upload
// here, nor by the conversion).
inline constexpr std::size_t kMaxListBytes = std::size_t{1} << 20;
// The most of the server's answer that is kept: a longer answer is cut there.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{64} << 10;

// A request to the server that got no usable answer (no connection, time-out, HTTP error).
struct RequestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The setting holding the server's base address, created (with kDefaultServer as default)
// under config.plugins.kvoMenu when it is not there yet.
e2::ConfigText& serverSetting();
// The server's base address as the setting holds it now.
std::string serverAddress();

// The current time as whole seconds since the epoch, through the local time and back.
std::string timeStamp();

// True when the server's text is taken as the skin list: it holds the end mark "#end" anywhere
// (a list cut short or an error page has none), and the list's readers can read it: at most
// kMaxListBytes of UTF-8. Whatever else it holds is the readers' to skip: lines outside the
// sections, missing sections, names of any characters.
bool isSkinList(std::string_view text);

// Downloads the server's list to /tmp/skin_list.conf (which stays there afterwards; written as
// every save writes a file, the one there replaced with its mode and owner, through a link the
// owner placed) and, when isSkinList takes it, backs the installed list up as
// skin_list.back.<stamp> and puts the new one in place by rename. True when a new list was
// installed; a download that failed removes the stale list of the last one (as the box removes a
// file), and one that failed or was refused leaves the installed list and the backups as they
// were. Failures of the file system (backup, install) throw.
bool downloadSkinList();

// The include, exclude and force lists of the installed list, each as ",A,B..." cleaned by
// cleanNames; three empty texts when no list is installed. Throws when it cannot be read.
std::tuple<std::string, std::string, std::string> installedLists();
// The same of a list's text: the lines of each section, in order, each line as ",line", cleaned.
// One pass over the lines.
std::tuple<std::string, std::string, std::string> listsOf(std::string_view text);

// The names of a list cleaned as the list file's readers and writers clean them (see
// skinshift::cleanNames).
std::string cleanNames(std::string_view text);

// Posts the three lists and the time stamp to the server's script (relative to the base
// address) with a 10-second time-out, and returns answerText of its answer. Throws RequestError
// when the request fails. parameters is accepted and not sent: the server's script takes the
// four fields only.
std::string postLists(std::string_view script, std::string_view parameters = "");

// The server's answer as it is shown: with line feeds removed, cut at kMaxAnswerBytes, and
// converted from Windows-1252 to UTF-8 (left as it came when it is not Windows-1252), when it
// holds "[*ok*]"; "[*error*]3" otherwise.
std::string answerText(std::string_view body);

// postLists to the upload script.
std::string uploadSkinLists();

// Publishes Plugins.Extensions.kelvoMenu.skinshift.skinmods.
void registerModule();

}  // namespace kelvo::skinmods
