/*
 * Turns the interfaces file, /sys/class/net and the kernel's routing table into one list of
 * adapters and keeps that list for lookups. The parsers work on text alone and pass over what they
 * can't use instead of failing. readAdapters reads the files and joins the results: the interfaces
 * file's adapters first, then the names only the system knows, then live state and DHCP gateways
 * laid over both. Network holds the last list and reads it anew when the box root differs from the
 * one it was read under.
 */
#include "e2/net/network.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/text/str.hpp"

namespace e2::net {

std::optional<Ipv4> parseIpv4(std::string_view text) {
  Ipv4 out{};
  std::size_t part = 0;
  std::size_t i = 0;
  while (part < 4) {
    std::size_t digits = 0;
    int value = 0;
    // Up to four digits are read, one more than allowed, so that "1921" is seen as too long below
    // while value stays at 9999 at most and can't overflow.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    out[part++] = value;
    if (part < 4) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
  }
  // Text left after the fourth number, as in "1.2.3.4.5", refuses the whole address.
  if (i != text.size()) return std::nullopt;
  return out;
}

std::string ipv4Text(const Ipv4& ip) {
  return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
         std::to_string(ip[3]);
}

// Walks the lines with current pointing at the adapter whose stanza is open. It points into out,
// which may move its elements when it grows, so it is cleared at an iface line before an adapter
// can be added. Two stanzas for one name fill the same entry, and dhcp then follows the later one.
std::vector<Adapter> parseInterfaces(std::string_view text) {
  std::vector<Adapter> out;
  std::vector<std::string> automatic;
  Adapter* current = nullptr;
  bool skipping = false;  // inside a stanza that is not kept (loopback, IPv6, one too many)
  auto find = [&out](const std::string& name) -> Adapter* {
    for (auto& a : out) {
      if (a.name == name) return &a;
    }
    return nullptr;
  };
  for (const auto& raw : text::splitlines(text)) {
    const auto hash = raw.find('#');
    const auto words = text::split(hash == std::string::npos ? std::string_view(raw) : std::string_view(raw).substr(0, hash));
    if (words.empty()) continue;
    const std::string& key = words[0];
    if (key == "auto" || key.starts_with("allow-")) {
      for (std::size_t i = 1; i < words.size(); ++i) automatic.push_back(words[i]);
      continue;
    }
    if (key == "iface") {
      current = nullptr;
      // Skipping is assumed until the stanza proves usable, so the option lines of a refused one
      // don't land on the adapter before it.
      skipping = true;
      if (words.size() < 4 || words[2] != "inet" || words[3] == "loopback") continue;
      Adapter* a = find(words[1]);
      if (!a) {
        if (out.size() >= kMaxAdapters) continue;
        a = &out.emplace_back();
        a->name = words[1];
      }
      a->configured = true;
      a->dhcp = words[3] == "dhcp";
      current = a;
      skipping = false;
      continue;
    }
    if (key == "mapping" || key == "source" || key == "source-directory") {
      current = nullptr;
      skipping = true;
      continue;
    }
    if (skipping || !current || words.size() < 2) continue;
    if (key == "address") {
      // "address 192.168.1.10/24" carries the netmask's length too.
      const auto slash = words[1].find('/');
      current->ip = parseIpv4(std::string_view(words[1]).substr(0, slash));
      // A netmask line wins over the prefix length in either order: a valid one seen earlier
      // closes this branch, and a later one overwrites the result.
      if (slash != std::string::npos && !current->netmask) {
        int bits = -1;
        const std::string_view len = std::string_view(words[1]).substr(slash + 1);
        auto [p, ec] = std::from_chars(len.data(), len.data() + len.size(), bits);
        if (ec == std::errc() && p == len.data() + len.size() && bits >= 0 && bits <= 32) {
          // A length of 20 gives ~0u << 12 = 0xFFFFF000, so 255.255.240.0. Zero has its own case
          // because shifting a 32-bit value by 32 is undefined.
          const unsigned mask = bits == 0 ? 0u : ~0u << (32 - bits);
          current->netmask = Ipv4{int(mask >> 24), int((mask >> 16) & 255), int((mask >> 8) & 255), int(mask & 255)};
        }
      }
    } else if (key == "netmask") {
      current->netmask = parseIpv4(words[1]);
    } else if (key == "gateway") {
      current->gateway = parseIpv4(words[1]);
    }
  }
  // Matched only after the loop, since an "auto" line may stand below the stanza it names.
  for (auto& a : out) a.up = std::find(automatic.begin(), automatic.end(), a.name) != automatic.end();
  return out;
}

std::optional<Ipv4> defaultGatewayFromRoutes(std::string_view routes, std::string_view adapter) {
  bool header = true;
  for (const auto& line : text::splitlines(routes)) {
    if (header) {
      header = false;
      continue;
    }
    const auto fields = text::split(line);
    if (fields.size() < 3 || fields[0] != adapter || fields[1] != "00000000") continue;
    const std::string& hex = fields[2];
    if (hex.size() != 8) continue;
    // "0101A8C0" becomes 0x0101A8C0, and taking the lowest byte first gives 192.168.1.1. A value
    // of zero is a default route without a gateway, so the search goes on.
    unsigned value = 0;
    auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (ec != std::errc() || p != hex.data() + hex.size() || value == 0) continue;
    // The kernel writes the address as the machine holds it: little-endian on the boxes.
    return Ipv4{int(value & 255), int((value >> 8) & 255), int((value >> 16) & 255), int(value >> 24)};
  }
  return std::nullopt;
}

std::vector<Adapter> readAdapters() {
  std::vector<Adapter> adapters;
  if (auto text = readFile(boxPath("/etc/network/interfaces"), kMaxNetworkFile)) adapters = parseInterfaces(*text);

  std::vector<std::string> present;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(boxPath("/sys/class/net"), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name != "lo" && present.size() < kMaxAdapters) present.push_back(name);
  }
  // A directory is listed in no fixed order; sorting keeps the list the same from one read to the
  // next.
  std::sort(present.begin(), present.end());
  for (const auto& name : present) {
    if (adapters.size() >= kMaxAdapters) break;
    if (std::none_of(adapters.begin(), adapters.end(), [&](const Adapter& a) { return a.name == name; })) {
      adapters.emplace_back().name = name;
    }
  }

  std::optional<std::string> routes;
  bool routesRead = false;
  for (auto& a : adapters) {
    // A name from the file is used as a path part only when it is a plain name.
    if (a.name.empty() || a.name.find('/') != std::string::npos || a.name == "." || a.name == "..") continue;
    if (auto state = readFileStart(boxPath("/sys/class/net/" + a.name + "/operstate"), 64)) {
      // The kernel ends the value with a newline, which would make both comparisons fail.
      const std::string s = text::strip(*state);
      a.up = s == "up" || s == "unknown";
    }
    // A gateway from the interfaces file is kept even under DHCP. The routing table is read at
    // most once per call: routesRead is set even when reading fails, so a missing table isn't
    // tried again for the next adapter.
    if (a.dhcp && !a.gateway) {
      if (!routesRead) {
        routes = readFile(boxPath("/proc/net/route"), kMaxNetworkFile);
        routesRead = true;
      }
      if (routes) a.gateway = defaultGatewayFromRoutes(*routes, a.name);
    }
  }
  return adapters;
}

Network& Network::instance() {
  static Network network;
  return network;
}

// The reference, and the pointers adapter() takes from it, hold only until the next reload, which
// replaces the list. A changed box root makes a plain lookup reload too.
const std::vector<Adapter>& Network::adapters() {
  if (!loaded_ || root_ != boxRoot().string()) reload();
  return adapters_;
}

const Adapter* Network::adapter(std::string_view name) {
  for (const auto& a : adapters()) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

void Network::reload() {
  adapters_ = readAdapters();
  root_ = boxRoot().string();
  loaded_ = true;
}

}  // namespace e2::net
