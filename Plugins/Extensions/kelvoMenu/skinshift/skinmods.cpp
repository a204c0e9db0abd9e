#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/config/config.hpp"
#include "e2/net/net.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/errors.hpp"
#include "e2/text/str.hpp"

namespace kelvo::skinmods {

namespace {

namespace fs = std::filesystem;

// Lines as a text-mode read gives them: "\n", "\r\n" and a lone "\r" each end a line.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      out.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// A line as the list reader takes it: no line feeds, tabs or carriage returns anywhere, no
// white space at either end.
std::string cleanLine(std::string_view line) {
  std::string s(line);
  for (const char* c : {"\n", "\t", "\r"}) s = e2::text::replace(s, c, "");
  return e2::text::strip(s);
}

// The section a line switches to (1 include, 2 exclude, 3 force), or 0 when it switches none.
int sectionOf(std::string_view line) {
  if (line.find("[include]") != std::string_view::npos) return 1;
  if (line.find("[exclude]") != std::string_view::npos) return 2;
  if (line.find("[force]") != std::string_view::npos) return 3;
  return 0;
}

}  // namespace

e2::ConfigText& serverSetting() {
  auto& plugins = e2::config().plugins();
  auto* section = dynamic_cast<e2::ConfigSubsection*>(plugins.find("kvoMenu"));
  if (!section) section = &plugins.emplace<e2::ConfigSubsection>("kvoMenu");
  if (auto* text = dynamic_cast<e2::ConfigText*>(section->find("serverurl"))) return *text;
  return section->emplace<e2::ConfigText>("serverurl", std::string(kDefaultServer), false);
}

std::string serverAddress() { return serverSetting().value(); }

std::string timeStamp() {
  std::tm local = e2::clock().localTime();
  return std::to_string(static_cast<long long>(std::mktime(&local)));
}

bool isSkinList(std::string_view text) {
  return text.size() <= kMaxListBytes && text.find("#end") != std::string_view::npos && e2::text::isValidUtf8(text);
}

bool downloadSkinList() {
  // The download replaces the list of the last one as every save replaces a file (its mode and
  // owner kept, through a link the owner placed); where it fetches nothing, that stale list is
  // removed as the box removes a file (through the owner's link, the file it leads to).
  const fs::path downloaded = e2::boxPath(kDownloadedList);
  e2::net::DownloadOptions options;
  options.timeout = std::chrono::seconds(kDownloadTimeoutSeconds);
  options.maxBytes = kMaxListBytes;
  const auto result = e2::net::download(serverAddress() + std::string(kRemoteList), downloaded, options);
  if (!result) {
    e2::removeFile(downloaded);
    return false;
  }
  std::string unread;
  const auto bytes = e2::readFile(downloaded, unread, kMaxListBytes);
  if (!bytes && e2::readRefusedAsTooLarge(unread)) return false;
  if (!bytes) throw std::runtime_error("cannot read " + downloaded.string() + ": " + unread);
  if (!isSkinList(*bytes)) return false;
  const fs::path installed = e2::boxPath(kInstalledList);
  // The backup is a copy, written as every save writes a file: the installed list stays in place
  // until the new one replaces it, and only the list read is replaced (one put there since is
  // kept aside).
  std::string why;
  e2::FileSeen seen;
  if (const auto old = e2::readFile(installed, why, seen)) {
    e2::writeFileAtomic(e2::boxPath(std::string(kBackupPrefix) + timeStamp()), *old);
  } else if (seen.kind != e2::FileSeen::Kind::Nothing) {
    throw std::runtime_error("cannot read " + installed.string() + ": " + why);
  }
  e2::writeFileAtomic(installed, *bytes, 0644, &seen);
  return true;
}

std::string cleanNames(std::string_view text) {
  static const std::pair<std::string_view, std::string_view> kSteps[] = {
      {"[include]", ""}, {"[exclude]", ""}, {"[force]", ""}, {"\n", ","}, {" ", ""}, {".", ""},
      {"\r", ""},        {":", ""},         {";", ","},      {",,,", ","}, {",,", ","}};
  std::string s(text);
  for (const auto& [from, to] : kSteps) s = e2::text::replace(s, from, to);
  return e2::text::strip(s);
}

std::tuple<std::string, std::string, std::string> installedLists() {
  const fs::path installed = e2::boxPath(kInstalledList);
  if (!e2::fileExists(installed.string())) return {};
  const auto text = e2::readFile(installed, kMaxListBytes);
  if (!text) throw std::runtime_error("cannot read " + installed.string());
  return listsOf(*text);
}

std::tuple<std::string, std::string, std::string> listsOf(std::string_view text) {
  std::string lists[4];
  int section = 0;
  for (const auto raw : lines(text)) {
    const std::string line = cleanLine(raw);
    if (line.empty() || line.front() == '#') continue;
    if (const int s = sectionOf(line)) {
      section = s;
    } else if (section != 0) {
      lists[section] += ",";
      lists[section] += line;
    }
  }
  return {cleanNames(lists[1]), cleanNames(lists[2]), cleanNames(lists[3])};
}

std::string postLists(std::string_view script, std::string_view /*parameters*/) {
  const auto [include, exclude, force] = installedLists();
  const std::string stamp = timeStamp();
  e2::net::Options options;
  options.connectTimeout = std::chrono::seconds(kUploadTimeoutSeconds);
  options.timeout = std::chrono::seconds(kUploadTimeoutSeconds);
  options.maxBytes = kMaxListBytes;  // the server's answer is a line of text: far less than this
  const auto answer = e2::net::postForm(serverAddress() + std::string(script),
                                        {{"include", include}, {"exclude", exclude}, {"force", force}, {"stamp", stamp}},
                                        options);
  if (!answer) throw RequestError(answer.error);
  return answerText(answer.body);
}

std::string answerText(std::string_view body) {
  if (body.find(kOk) == std::string_view::npos) return std::string(kError);
  std::string oneLine = e2::text::replace(body, "\n", "");
  if (oneLine.size() > kMaxAnswerBytes) oneLine.resize(kMaxAnswerBytes);
  try {
    return e2::text::decodeCp1252(oneLine);
  } catch (const e2::text::UnicodeDecodeError&) {
    return oneLine;
  }
}

std::string uploadSkinLists() { return postLists(kUploadScript); }

}  // namespace kelvo::skinmods
