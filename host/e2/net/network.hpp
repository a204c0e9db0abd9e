#pragma once
// The box's network adapters as plug-ins see them (Components.Network.iNetwork): the adapters of
// /etc/network/interfaces and of /sys/class/net on the box root, each with its configuration
// (address, netmask, gateway, DHCP) and whether it is up. An adapter that DHCP configures takes
// its gateway from the kernel's routing table (/proc/net/route). Loopback adapters are left out.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2::net {

using Ipv4 = std::array<int, 4>;

struct Adapter {
  std::string name;
  bool configured = false;  // an iface stanza of the interfaces file
  bool dhcp = false;
  bool up = false;
  std::optional<Ipv4> ip, netmask, gateway;
};

// What one file may hold: the rest is left out.
inline constexpr std::size_t kMaxAdapters = 64;
inline constexpr std::size_t kMaxNetworkFile = 256 * 1024;

// "192.168.1.1" as four numbers; nothing for anything but four decimal numbers 0..255 joined
// by dots (no blanks, no signs, at most three digits each).
std::optional<Ipv4> parseIpv4(std::string_view text);
std::string ipv4Text(const Ipv4& ip);

// The adapters of an interfaces file (Debian's format: "auto", "iface NAME inet static|dhcp"
// and the stanza's "address", "netmask", "gateway" lines), in file order, loopback left out.
// `up` is true for those an "auto" line names.
std::vector<Adapter> parseInterfaces(std::string_view text);
// The default gateway of an adapter in the kernel's routing table text (/proc/net/route:
// "Iface Destination Gateway Flags ..." in hexadecimal, the address in the machine's order).
std::optional<Ipv4> defaultGatewayFromRoutes(std::string_view routes, std::string_view adapter);

// The box's adapters, read from the box root now: the interfaces file's, then those of
// /sys/class/net it does not name (by name). An adapter is up when its operstate there says
// "up" (or "unknown", as virtual adapters report), else, without that file, when the interfaces
// file brings it up automatically.
std::vector<Adapter> readAdapters();

// The adapters the box had when last read (read on first use and again by reload(), or when
// the box root changed).
class Network {
 public:
  static Network& instance();
  const std::vector<Adapter>& adapters();
  const Adapter* adapter(std::string_view name);
  void reload();

 private:
  std::vector<Adapter> adapters_;
  std::string root_;
  bool loaded_ = false;
};

}  // namespace e2::net
