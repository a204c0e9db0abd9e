#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/equivalences.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <unordered_set>

#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "Plugins/Extensions/kelvoMenu/suitenotices.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/fileerror.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/net/net.hpp"
#include "e2/service/reference.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::chanpairs {

namespace {

const std::string kRule(71, '#');

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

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

namespace {

// The two references of an entry line, and where the target ends; none when the line is no pair.
struct EntryCut {
  std::string_view source, target;
  std::size_t end = 0;
};

std::optional<EntryCut> cutEntry(std::string_view line) {
  if (line.empty() || !isDigit(line.front())) return std::nullopt;
  // The source reference runs to the first blank; the target follows after the blanks.
  std::size_t at = 0;
  while (at < line.size() && !isBlank(line[at])) ++at;
  EntryCut cut;
  cut.source = line.substr(0, at);
  while (at < line.size() && isBlank(line[at])) ++at;
  // A reference starts with its type, a number: what else follows the source ("(name)", the tag)
  // leaves the line with one reference only.
  if (at == line.size() || !isDigit(line[at])) return std::nullopt;
  const std::size_t start = at;
  while (at < line.size() && !isBlank(line[at])) ++at;
  cut.target = line.substr(start, at - start);
  cut.end = at;
  return cut;
}

}  // namespace

std::optional<Pair> parseEntry(std::string_view line) {
  const auto cut = cutEntry(line);
  if (!cut) return std::nullopt;
  Pair p;
  p.user = line.find(kUserMark) != std::string_view::npos;
  p.source = std::string(cut->source);
  p.target = std::string(cut->target);
  // The name: from the "(" after the target to the last ")" before a tag.
  std::string_view rest = line.substr(cut->end);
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
  e2::text::forEachLine(text, [&](std::string_view line, bool) {
    if (line.empty() || !isDigit(line.front())) {
      ++out.ignored;
      return;
    }
    auto pair = out.pairs.size() < kMaxEquivEntries ? parseEntry(line) : std::nullopt;
    if (pair) {
      out.pairs.push_back(std::move(*pair));
      return;
    }
    out.kept.append(line);
    out.kept += '\n';
    ++out.keptLines;
  });
  return out;
}

std::size_t countPairs(std::string_view text) {
  std::size_t pairs = 0;
  e2::text::forEachLine(text, [&](std::string_view line, bool) { pairs += cutEntry(line).has_value(); });
  return pairs;
}

namespace {

// Why the last update of each file (by its real path) held back its save, as told to the user:
// said once for each reason, until the file is written again.
std::map<std::string, e2::NoticeReason>& savesTold() {
  static std::map<std::string, e2::NoticeReason> told;
  return told;
}

// Why a file of this text is not written ("" when it may be): the next run (the editor, the
// grabber) would not read it whole.
std::string overBound(std::string_view text, std::string_view what) {
  if (text.size() > kMaxEquivBytes) {
    return fmt::format("{} would take {} bytes, more than the {} bytes it may take to be read again", what, text.size(),
                       kMaxEquivBytes);
  }
  if (const std::size_t pairs = countPairs(text); pairs > kMaxEquivEntries) {
    return fmt::format("{} would hold {} equivalences, more than the {} that are read", what, pairs, kMaxEquivEntries);
  }
  return {};
}

// The text of the box's file: "" with `missing` set when there is none; none when it is there but
// cannot be read whole (logged by the reader).
std::optional<std::string> fileText(const std::string& boxPath, bool& missing, e2::FileSeen& seen) {
  const auto path = e2::boxPath(boxPath);
  std::string why;
  auto text = e2::readFile(path, why, seen, kMaxEquivBytes);
  missing = !text && seen.kind == e2::FileSeen::Kind::Nothing;
  if (missing) return std::string();
  return text;
}

}  // namespace

Loaded loadEquivalences(const std::string& boxPath) {
  Loaded l;
  const auto text = fileText(boxPath, l.missing, l.seen);
  if (!text) return l;
  l.file = parseEquivalences(*text);
  if (l.file->keptLines > 0) {
    e2::log::info("channel equivalences: {} entry lines of {} are kept as they are (one reference, or past {} pairs)",
                  l.file->keptLines, e2::log::quote(boxPath), kMaxEquivEntries);
  }
  return l;
}

std::string entryLine(const Pair& pair) {
  return pair.source + " " + pair.target + " (" + pair.name + ")" + (pair.user ? " - [User]" : "") + "\n";
}

std::string editorFile(const std::vector<Pair>& pairs, std::string_view kept) {
  std::string text = header({"#\n", kRule, "\n#\n"});
  for (const auto& p : pairs) text += entryLine(p);
  text += kept;
  return text;
}

bool saveEquivalences(const std::vector<Pair>& pairs, std::string_view kept, std::string* why,
                      const std::string& boxPath, e2::FileSeen* seen, e2::NoticeReason* reason) {
  std::string failure;
  std::optional<e2::NoticeReason> told;
  try {
    const std::string text = editorFile(pairs, kept);
    failure = overBound(text, "the file");
    if (failure.empty()) {
      e2::writeFileAtomic(e2::boxPath(boxPath), text, 0644, seen);
      savesTold().erase(e2::boxPath(boxPath).native());
      return true;
    }
  } catch (const std::exception& e) {
    failure = e.what();
    told = e2::reasonOf(e);
  }
  e2::log::warning("channel equivalences: {} not written: {}", e2::log::quote(boxPath), failure);
  if (why) *why = failure;
  if (reason) *reason = told ? std::move(*told) : e2::NoticeReason::madeText(failure);
  return false;
}

// ---- the update ----------------------------------------------------------------------------------

namespace {

// An entry line of a list as the format has it: two service references, then nothing but the
// name in parentheses and the protection tag.
bool isListEntry(std::string_view line) {
  const auto pair = parseEntry(line);
  if (!pair || !e2::eServiceReference(pair->source).valid() || !e2::eServiceReference(pair->target).valid()) {
    return false;
  }
  const std::size_t end = line.find(pair->target, pair->source.size()) + pair->target.size();
  const std::string rest = e2::text::strip(line.substr(end), " \t");
  return rest.empty() || rest.starts_with("(") || rest.starts_with("[User]") || rest.starts_with("- [User]");
}

bool isBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// The key an entry line is compared by: its pair's; a line with one reference only keys as that
// reference and nothing, which no pair matches.
std::string keyOf(std::string_view line) {
  if (auto pair = parseEntry(line)) return pair->key();
  return std::string(line.substr(0, line.find_first_of(" \t"))) + " ";
}

}  // namespace

std::string refusal(std::string_view downloaded) {
  if (downloaded.empty()) return "the list is empty";
  if (downloaded.size() > kMaxEquivBytes) return "the list is too large";
  if (downloaded.find('\0') != std::string_view::npos) return "the list is no text";
  if (!e2::text::isValidUtf8(downloaded)) return "the list is not UTF-8 text";
  std::string why;
  std::size_t number = 0, entries = 0;
  e2::text::forEachLine(downloaded, [&](std::string_view line, bool) {
    ++number;
    if (!why.empty() || isBlankLine(line) || line.front() == '#') return;
    if (isListEntry(line)) {
      ++entries;
    } else {
      why = fmt::format("line {} is no equivalence: {}", number, e2::log::quote(line));
    }
  });
  if (!why.empty()) return why;
  if (entries == 0) return "the list holds no equivalence";
  return {};
}

std::string updateDate(const std::tm& local) { return e2::text::strftime("%d-%B-%Y %H:%M", local); }

Merged mergeUpdate(std::string_view old, std::string_view downloaded, std::string_view date) {
  Merged m;
  m.text = header({"#  Example:\n", "#  1:1:1:111:111:1:A11111:0:0:0: 1:0:2:2222:222:2:A2222:0:0:0: (TEST CHANNEL) - [User]\n",
                   "#\n", kRule, "\n"});
  m.text += "#  updated at " + std::string(date) + " \n" + kRule + "\n#\n";
  std::unordered_set<std::string> userKeys;
  std::string userBlock;
  e2::text::forEachLine(old, [&](std::string_view line, bool) {
    if (line.empty() || !isDigit(line.front()) || line.find(kUserMark) == std::string_view::npos) return;
    userKeys.insert(keyOf(line));
    // A last line without its end would run into the next one.
    userBlock.append(line);
    userBlock += '\n';
    ++m.kept;
  });
  if (m.kept > 0) m.text += "# User entrys\n" + userBlock;
  m.text += "# Udated channels\n";
  e2::text::forEachLine(downloaded, [&](std::string_view line, bool lineEnd) {
    if (line.empty() || !isDigit(line.front())) return;
    if (userKeys.count(keyOf(line))) {
      ++m.dropped;
      return;
    }
    m.text.append(line);
    if (lineEnd) m.text += '\n';
    ++m.taken;
  });
  return m;
}

std::string updateAddress() {
  // The host (and port) of the address the skin list is downloaded from; the list the grabber
  // trusts comes over HTTPS whatever that address's scheme.
  const std::string server = skinmods::serverAddress();
  const std::size_t scheme = server.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t path = server.find('/', start);
  const std::string host = server.substr(start, path == std::string::npos ? std::string::npos : path - start);
  return "https://" + host + "/" + accessSetting().value() + "/mhwV2/mhw_Equiv.epg";
}

UpdateResult updateEquivalences(const std::string& url, const std::string& boxPath, std::chrono::milliseconds timeout,
                                std::optional<std::string_view> userEntries) {
  UpdateResult r;
  bool missing = false;
  e2::FileSeen seen;
  const auto old = fileText(boxPath, missing, seen);
  if (!old) {
    r.why = "the equivalence file cannot be read";
    r.notSaved = {"%s could not be read whole, and is left as it is.", {e2::boxPath(boxPath).native()}};
    return r;
  }
  // The file as the update found it, whatever comes of the update. A copy that cannot be made
  // does not stop it: the file itself is still replaced only whole.
  if (!missing) {
    try {
      e2::writeFileAtomic(e2::boxPath(kBackupFile), *old);
    } catch (const std::exception& e) {
      e2::log::warning("channel equivalences: no copy of {} in {}: {}", e2::log::quote(boxPath),
                       e2::log::quote(kBackupFile), e.what());
    }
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
  r.merged = mergeUpdate(userEntries ? *userEntries : *old, answer.body, updateDate(e2::clock().localTime()));
  if (std::string why = overBound(r.merged.text, "the updated file"); !why.empty()) {
    r.why = why;
    r.notSaved = {"Updated, %s would be larger than the box reads, and it is left as it is.",
                  {e2::boxPath(boxPath).native()}};
    return r;
  }
  try {
    e2::writeFileAtomic(e2::boxPath(boxPath), r.merged.text, 0644, &seen);
  } catch (const std::exception& e) {
    r.why = e.what();
    r.notSaved = e2::reasonOf(e);
    return r;
  }
  savesTold().erase(e2::boxPath(boxPath).native());
  r.ok = true;
  return r;
}

bool updateEquivalencesTelling(const std::string& boxPath) {
  const UpdateResult result = updateEquivalences(updateAddress(), boxPath);
  if (result.ok) return true;
  e2::log::warning("channel equivalences: {} not updated: {}", e2::log::quote(boxPath),
                   e2::log::quote(result.why, e2::log::kQuoteMessageMax));
  if (result.notSaved) {
    const std::string file = e2::boxPath(boxPath).native();
    const auto told = savesTold().find(file);
    if (told == savesTold().end() || told->second != *result.notSaved) {
      tellSuiteUser("equivalences not saved " + file,
                    {{"The channel equivalences cannot be saved:"}, result.notSaved->line()});
      savesTold().insert_or_assign(file, *result.notSaved);
    }
  }
  return false;
}

}  // namespace kelvo::chanpairs
