#include "e2/service/servicenames.hpp"

#include <charconv>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"

namespace e2 {

namespace {

bool hexField(std::string_view s, std::uint32_t& out, int base = 16) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return ec == std::errc() && end == s.data() + s.size();
}

std::string_view chomp(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

ServiceNames& ServiceNames::instance() {
  static ServiceNames names;
  return names;
}

void ServiceNames::reset() {
  loaded_ = false;
  names_.clear();
}

void ServiceNames::load() {
  const auto path = boxPath("/etc/enigma2/lamedb");
  if (loaded_ && path == loadedFrom_) return;
  names_.clear();
  loaded_ = true;
  loadedFrom_ = path;
  auto text = readFile(path);
  if (!text) {
    log::info("no service names: {} cannot be read", log::quotePath(path));
    return;
  }
  parse(*text);
}

void ServiceNames::parse(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    lines.push_back(chomp(text.substr(pos, nl - pos)));
    pos = nl + 1;
  }
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != "services") ++i;
  for (++i; i < lines.size() && lines[i] != "end";) {
    // sid:namespace:tsid:onid:type:number[:...]; sid, namespace, tsid and onid hex, type decimal.
    std::vector<std::string_view> f;
    std::string_view l = lines[i];
    for (std::size_t pos = 0;;) {
      std::size_t colon = l.find(':', pos);
      f.push_back(l.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos));
      if (colon == std::string_view::npos) break;
      pos = colon + 1;
    }
    std::uint32_t sid = 0, ns = 0, tsid = 0, onid = 0, type = 0;
    if (f.size() < 5 || !hexField(f[0], sid) || !hexField(f[1], ns) || !hexField(f[2], tsid) ||
        !hexField(f[3], onid) || !hexField(f[4], type, 10)) {
      ++i;  // not the start of an entry: look for the next one
      continue;
    }
    if (i + 1 < lines.size()) names_[Key{sid, tsid, onid, ns, type}] = std::string(lines[i + 1]);
    i += 3;
  }
}

std::string ServiceNames::name(const eServiceReference& ref) {
  if (!ref.getName().empty()) return ref.getName();
  load();
  const auto sid = ref.getUnsignedData(eServiceReference::dSid);
  const auto tsid = ref.getUnsignedData(eServiceReference::dTsid);
  const auto onid = ref.getUnsignedData(eServiceReference::dOnid);
  const auto ns = ref.getUnsignedData(eServiceReference::dNamespace);
  auto it = names_.find(Key{sid, tsid, onid, ns, ref.getUnsignedData(eServiceReference::dStype)});
  if (it != names_.end()) return it->second;
  it = names_.lower_bound(Key{sid, tsid, onid, ns, 0});
  if (it != names_.end() && std::get<0>(it->first) == sid && std::get<1>(it->first) == tsid &&
      std::get<2>(it->first) == onid && std::get<3>(it->first) == ns) {
    return it->second;
  }
  return {};
}

}  // namespace e2
