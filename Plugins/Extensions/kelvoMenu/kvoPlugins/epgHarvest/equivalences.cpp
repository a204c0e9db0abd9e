#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/equivalences.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/net/net.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::chanpairs {

namespace {

const std::string kRule(71, '#');

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Calls fn(line, lineEnd) for each line of text; a line end of any form is given as "\n".
template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      fn(text.substr(at), false);
      return;
    }
    fn(text.substr(at, end - at), true);
    at = end + 1;
    if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
}

std::string header(const std::vector<std::string_view>& middle) {
  std::string h = kRule + "\n#\n#  Channels Equivalences File for\n#  mhw2 download by the velmora team\n#\n"
                  "#  First Field : Data for original Channel [SERVICE REFERENCE FORMAT]\n#\n"
                  "#  Second Field: Data for equivalent Channel [SERVICE REFERENCE FORMAT]\n"
                  "#  Third field: [(Optional Channel name)].\n"
                  "#  include tag [User] at end of line for updates protection.\n";
  for (auto line : middle) h += line;
  return h;
}

// The access segment of the maker's list on its server, a setting (its value as the server
// publishes the list under it).
e2::ConfigText& accessSetting() {
  auto& plugins = e2::config().plugins();
  auto& menu = plugins.contains("kvoMenu") ? plugins.at<e2::ConfigSubsection>("kvoMenu")
                                           : plugins.emplace<e2::ConfigSubsection>("kvoMenu");
  if (!menu.contains("mhwaccess")) menu.emplace<e2::ConfigText>("mhwaccess", "Kd7yR2m$w&");
  return menu.at<e2::ConfigText>("mhwaccess");
}

}  // namespace

std::optional<Pair> parseEntry(std::string_view line) {
  if (line.empty() || !isDigit(line.front())) return std::nullopt;
  Pair p;
  p.user = line.find("[User]") != std::string_view::npos;
  // The source reference runs to the first blank; the target follows after the blanks.
  std::size_t at = 0;
  while (at < line.size() && !isBlank(line[at])) ++at;
  p.source = std::string(line.substr(0, at));
  while (at < line.size() && isBlank(line[at])) ++at;
  const std::size_t start = at;
  while (at < line.size() && !isBlank(line[at])) ++at;
  p.target = std::string(line.substr(start, at - start));
  if (p.target.empty()) return std::nullopt;
  // The name: from the "(" after the target to the last ")" before a tag.
  std::string_view rest = line.substr(at);
  const std::size_t open = rest.find('(');
  if (open != std::string_view::npos && rest.substr(0, open).find_first_not_of(" \t") == std::string_view::npos) {
    std::string_view tail = rest.substr(open + 1);
    if (const std::size_t tag = tail.rfind("[User]"); tag != std::string_view::npos) tail = tail.substr(0, tag);
    if (const std::size_t close = tail.rfind(')'); close != std::string_view::npos) p.name = std::string(tail.substr(0, close));
  }
  return p;
}

EquivFile parseEquivalences(std::string_view text) {
  EquivFile out;
  forEachLine(text, [&](std::string_view line, bool lineEnd) {
    if (out.cut) return;
    auto pair = parseEntry(line);
    if (!pair) {
      ++out.ignored;
      return;
    }
    if (out.entries.size() >= kMaxEquivEntries) {
      out.cut = true;
      return;
    }
    out.entries.push_back({std::move(*pair), std::string(line) + (lineEnd ? "\n" : "")});
  });
  return out;
}

Loaded loadEquivalences(const std::string& boxPath) {
  Loaded l;
  const auto path = e2::boxPath(boxPath);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    l.missing = true;
    l.file = EquivFile{};
    return l;
  }
  auto text = e2::readFile(path, kMaxEquivBytes);
  if (!text) return l;
  l.file = parseEquivalences(*text);
  if (l.file->cut) {
    e2::log::warning("channel equivalences: {} holds more than {} entries; the rest is left out",
                     e2::log::quote(boxPath), kMaxEquivEntries);
  }
  return l;
}

std::string entryLine(const Pair& pair) {
  return pair.source + " " + pair.target + " (" + pair.name + ")" + (pair.user ? " - [User]" : "") + "\n";
}

std::string editorFile(const std::vector<Pair>& pairs) {
  std::string text = header({"#\n", kRule, "\n#\n"});
  for (const auto& p : pairs) text += entryLine(p);
  return text;
}

bool saveEquivalences(const std::vector<Pair>& pairs, std::string* why, const std::string& boxPath) {
  try {
    e2::writeFileAtomic(e2::boxPath(boxPath), editorFile(pairs));
    return true;
  } catch (const std::exception& e) {
    e2::log::warning("channel equivalences: {} not written: {}", e2::log::quote(boxPath), e.what());
    if (why) *why = e.what();
    return false;
  }
}

// ---- the update ----------------------------------------------------------------------------------

std::string refusal(std::string_view downloaded) {
  if (downloaded.empty()) return "the list is empty";
  if (downloaded.size() > kMaxEquivBytes) return "the list is too large";
  if (downloaded.find('\0') != std::string_view::npos) return "the list is no text";
  if (!e2::text::isValidUtf8(downloaded)) return "the list is not UTF-8 text";
  const std::string start = e2::text::lower(downloaded.substr(0, 512));
  if (start.find("<html") != std::string::npos || start.find("<!doctype") != std::string::npos ||
      start.find("<?xml") != std::string::npos) {
    return "the server sent a page instead of the list";
  }
  const EquivFile file = parseEquivalences(downloaded);
  if (file.entries.empty()) return "the list holds no equivalence";
  if (file.cut) return "the list holds too many equivalences";
  return {};
}

std::string updateDate(const std::tm& local) { return e2::text::strftime("%d-%B-%Y %H:%M", local); }

Merged mergeUpdate(const EquivFile& old, const EquivFile& downloaded, std::string_view date) {
  Merged m;
  m.text = header({"#  Example:\n", "#  1:1:1:111:111:1:A11111:0:0:0: 1:0:2:2222:222:2:A2222:0:0:0: (TEST CHANNEL) - [User]\n",
                   "#\n", kRule, "\n"});
  m.text += "#  updated at " + std::string(date) + " \n" + kRule + "\n#\n";
  std::unordered_set<std::string> userKeys;
  std::string userBlock;
  for (const auto& e : old.entries) {
    if (!e.pair.user) continue;
    userKeys.insert(e.pair.key());
    userBlock += e.line;
    // A last line without its end would run into the next one.
    if (!userBlock.empty() && userBlock.back() != '\n') userBlock += '\n';
    ++m.kept;
  }
  if (m.kept > 0) m.text += "# User entrys\n" + userBlock;
  m.text += "# Udated channels\n";
  for (const auto& e : downloaded.entries) {
    if (userKeys.count(e.pair.key())) {
      ++m.dropped;
      continue;
    }
    m.text += e.line;
    ++m.taken;
  }
  return m;
}

std::string updateAddress() {
  // The server's scheme and host, from the address the skin list is downloaded from.
  const std::string server = skinmods::serverAddress();
  const std::size_t scheme = server.find("://");
  const std::size_t path = scheme == std::string::npos ? std::string::npos : server.find('/', scheme + 3);
  const std::string origin = path == std::string::npos ? server : server.substr(0, path);
  return origin + "/" + accessSetting().value() + "/mhwV2/mhw_Equiv.epg";
}

UpdateResult updateEquivalences(const std::string& url, const std::string& boxPath, std::chrono::milliseconds timeout) {
  UpdateResult r;
  const Loaded old = loadEquivalences(boxPath);
  if (!old.file) {
    r.why = "the equivalence file cannot be read";
    return r;
  }
  e2::net::Options options;
  options.connectTimeout = std::min<std::chrono::milliseconds>(timeout, std::chrono::seconds(10));
  options.timeout = timeout;
  options.maxBytes = kMaxEquivBytes;
  const e2::net::Response answer = e2::net::get(url, options);
  if (!answer) {
    r.why = answer.error.empty() ? "the download failed" : answer.error;
    return r;
  }
  if (std::string why = refusal(answer.body); !why.empty()) {
    r.why = why;
    return r;
  }
  r.merged = mergeUpdate(*old.file, parseEquivalences(answer.body), updateDate(e2::clock().localTime()));
  try {
    if (!old.missing) {
      if (auto text = e2::readFile(e2::boxPath(boxPath), kMaxEquivBytes)) e2::writeFileAtomic(e2::boxPath(kBackupFile), *text);
    }
    e2::writeFileAtomic(e2::boxPath(boxPath), r.merged.text);
  } catch (const std::exception& e) {
    r.why = e.what();
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace kelvo::chanpairs
