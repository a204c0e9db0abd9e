// svcdossier's ECM line: the softcam's report (/tmp/ecm.info) as one line. Softcams write it in
// two layouts: lines of "key: value" ("caid: 0x0500", "source: net", "ecm time: 0.120"), or a
// separator line "===== ECM on CaID 0x1830, pid 0x0105 =====" over lines that lack the source or
// the response time; then the ECM time is in milliseconds and the hop count may come from the
// share list (/tmp/share.info) for the report's provider.
#include <algorithm>

#include "e2/render/svcdossier.hpp"
#include "e2/text/format.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace e2::render::dossier {

const CaidNames& systemCaids() {
  static const CaidNames names{{"01", "seca"},   {"05", "via"},        {"06", "irdeto"},
                               {"09", "nds"},    {"0B", "conax"},      {"0D", "crypto"},
                               {"17", "betacrypt"}, {"18", "nagra"},   {"4A", "dreamcrypt"}};
  return names;
}

namespace {

// How many provider lines of a report, and lines of the share list, the second pass looks at.
constexpr std::size_t kMaxProviderLines = 16;
constexpr std::size_t kMaxShareLines = 4096;

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A name or address of 24 characters or more: its first 20 and "...".
std::string shortened(const std::string& s) {
  if (text::len(s) >= 24) return text::slice(s, 0, 20) + "...";
  return s;
}

// The system of a CAID text ("0x0500" -> "via"; "0x4B00" -> "4B"); nothing without an "x".
std::optional<std::string> systemOf(const std::string& caid, const CaidNames& caids) {
  const auto x = caid.find('x');
  if (x == std::string::npos) return std::nullopt;
  std::string digits = caid.substr(x + 1);
  if (text::len(digits) == 3) digits = "0" + digits;
  const std::string key = text::upper(text::slice(digits, 0, 2));
  auto it = caids.find(key);
  return it == caids.end() ? key : it->second;
}

}  // namespace

std::string ecmSummary(std::string_view report, const std::function<std::optional<std::string>()>& shareList,
                       const CaidNames& caids, const Translate& tr) {
  if (report.size() > kMaxEcmReport) report = report.substr(0, kMaxEcmReport);
  std::vector<std::string> lines = text::split(report, "\n");
  if (lines.size() > kMaxEcmLines) lines.resize(kMaxEcmLines);
  const bool hasSource = report.find("source:") != std::string_view::npos;
  const bool hasResponseTime = report.find("response time:") != std::string_view::npos;

  std::string summary = " ";
  std::string system, reader, address, source, ecmTime, hops, from;
  std::optional<bool> local;
  bool separatorLayout = false;

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (startsWith(line, "system:")) {
      if (text::strip(text::replace(between(line), "\n", "")) == "FTA") summary = tr("FTA channel");
    } else if (startsWith(line, "caid:") || startsWith(line, "CAID:") || startsWith(line, "====")) {
      std::string caid;
      if (startsWith(line, "====")) {
        const auto at = line.find("CaID");
        if (at != std::string::npos) {
          caid = line.substr(at + 4);
          caid = caid.substr(0, caid.find(','));
        }
        if (!hasSource || !hasResponseTime) separatorLayout = true;
      } else {
        caid = between(line);
      }
      if (auto s = systemOf(caid, caids)) system = *s;
    } else if (startsWith(line, "source:")) {
      source = text::replace(line, "source:", "");
      // The answer time is on the line after the first line equal to this one.
      const auto first = std::find(lines.begin(), lines.end(), line);
      if (first + 1 < lines.end() && first[1].find("msec") != std::string::npos) {
        const std::string ms = first[1].substr(0, first[1].find(' '));
        if (!ms.empty()) {
          if (auto value = text::tryParseFloat(ms)) source += " (" + text::repr(*value / 1000.0) + "s)";
        }
      }
    } else if (startsWith(line, "response time:")) {
      source = text::replace(line.substr(line.find("response time:") + 14), "decoded by", "");
    } else if (startsWith(line, "address:")) {
      const std::string rest = text::replace(line, "address:", "");
      std::string host = between(rest, std::nullopt, ":");
      // The port: what lies between the first and the second ":" ("address: myhost" has none).
      const std::string port = text::strip(between(rest));
      const std::string portPart = port.empty() || port == host ? std::string() : ":" + port;
      address = shortened(host) + portPart;
    } else if (startsWith(line, "hops:")) {
      hops = " (" + between(line) + " " + tr("hops") + ")";
    } else if (startsWith(line, "ecm time:") || startsWith(line, "Time:")) {
      std::string t = between(line);
      if (startsWith(t, "(")) t = t.substr(1);
      if (text::len(t) > 4) {
        t = text::slice(t, 0, 4);
        if (separatorLayout) {
          const auto ms = text::tryParseFloat(t);
          t = ms ? text::repr(*ms / 1000.0) : std::string("0");
        }
      }
      ecmTime = t + " " + tr("secs.");
    } else if (startsWith(line, "from:")) {
      from = shortened(between(line));
      reader = from;
    } else if (startsWith(line, "port:")) {
      reader = from + ":" + between(line);
    } else if (startsWith(line, "decode:")) {
      local = between(line) == "Local";
    }
  }

  // The hop count of a local card's share, by the report's provider.
  if (separatorLayout && local.value_or(false)) {
    std::optional<std::vector<std::string>> shares;
    std::size_t providers = 0;
    for (const auto& line : lines) {
      if (!startsWith(line, "prov:")) continue;
      if (++providers > kMaxProviderLines) break;
      const auto pieces = text::split(text::replace(line, "\n", ""), ": ");
      if (pieces.size() < 2) continue;
      const std::string& provider = pieces[1];
      if (!shares) {
        shares.emplace();
        if (auto list = shareList ? shareList() : std::nullopt) {
          std::string_view all(*list);
          if (all.size() > kMaxShareList) all = all.substr(0, kMaxShareList);
          for (auto& l : text::splitlines(all)) {
            if (shares->size() >= kMaxShareLines) break;
            shares->push_back(std::move(l));
          }
        }
      }
      for (const auto& share : *shares) {
        if (share.find(provider) == std::string::npos) continue;
        const auto words = text::split(share, " ");
        if (words.size() < 4) continue;
        for (const auto& word : words) {
          if (word.find("dist") == std::string::npos) continue;
          const auto parts = text::split(word, ":");
          if (parts.size() < 2) break;
          hops = " (" + parts[1] + " " + tr("hops") + ")";
        }
      }
    }
  }

  if (!system.empty()) summary = system;
  if (!reader.empty()) summary += " :: " + reader;
  if (!address.empty()) summary += " :: " + address;
  if (!source.empty()) summary += " :: " + source;
  if (!ecmTime.empty()) summary += " :: " + ecmTime + hops;
  return summary;
}

}  // namespace e2::render::dossier
