// The box's network adapters: the interfaces file, the routing table, the adapters' state on
// the box root, and Components.Network as plug-ins read it.
#include <gtest/gtest.h>

#include "boxtest.hpp"
#include "e2/net/network.hpp"
#include "e2/python/python.hpp"

namespace {

namespace py = pybind11;

using namespace e2::net;
using kelvo::test::BoxTest;

// The whole text must be four decimal parts of at most 255. A leading space, a trailing dot or
// further text refuses it, and so does a part of four digits: 0010 is refused although its value,
// 10, is in range.
TEST(Network, Ipv4Texts) {
  struct Case {
    const char* text;
    std::optional<Ipv4> ip;
  } cases[] = {{"192.168.1.1", Ipv4{192, 168, 1, 1}}, {"0.0.0.0", Ipv4{0, 0, 0, 0}}, {"10.0.0.256", std::nullopt},
               {"10.0.0", std::nullopt},              {"10.0.0.1.", std::nullopt},    {" 10.0.0.1", std::nullopt},
               {"-1.0.0.1", std::nullopt},            {"1000.0.0.1", std::nullopt},   {"0010.0.0.1", std::nullopt},
               {"a.b.c.d", std::nullopt},             {"", std::nullopt},             {"10.0.0.1 ; rm", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parseIpv4(c.text), c.ip) << c.text;
  EXPECT_EQ(ipv4Text({10, 0, 0, 1}), "10.0.0.1");
}

TEST(Network, InterfacesFileAndRoutes) {
  // Adapters come in the order in which the file first names them, without lo, hence three. eth0
  // is up through its auto line; wlan0 has none and counts as down.
  const auto adapters = parseInterfaces(
      "# the box\nauto lo\niface lo inet loopback\n\nauto eth0\niface eth0 inet static\n  address 192.168.1.10\n"
      "  netmask 255.255.255.0\n  gateway 192.168.1.1 # the router\n\niface wlan0 inet dhcp\n"
      "iface eth0 inet6 static\n  address ::1\n  gateway 10.9.9.9\n"
      "iface eth1 inet static\n  address 10.1.0.2/16\n  gateway not-an-address\n");
  ASSERT_EQ(adapters.size(), 3u);
  EXPECT_EQ(adapters[0].name, "eth0");
  EXPECT_TRUE(adapters[0].up);
  EXPECT_FALSE(adapters[0].dhcp);
  EXPECT_EQ(adapters[0].ip, (Ipv4{192, 168, 1, 10}));
  EXPECT_EQ(adapters[0].netmask, (Ipv4{255, 255, 255, 0}));
  EXPECT_EQ(adapters[0].gateway, (Ipv4{192, 168, 1, 1}));  // the IPv6 stanza leaves it alone
  EXPECT_EQ(adapters[1].name, "wlan0");
  EXPECT_TRUE(adapters[1].dhcp);
  EXPECT_FALSE(adapters[1].up);
  // eth1 has no netmask line: the /16 behind its address sets the first 16 bits, which makes
  // 255.255.0.0. Its unreadable gateway leaves that one value empty and the adapter listed.
  EXPECT_EQ(adapters[2].netmask, (Ipv4{255, 255, 0, 0}));
  EXPECT_EQ(adapters[2].gateway, std::nullopt);

  const char* routes =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "wlan0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
  EXPECT_EQ(defaultGatewayFromRoutes(routes, "wlan0"), (Ipv4{192, 168, 1, 1}));
  EXPECT_EQ(defaultGatewayFromRoutes(routes, "eth0"), std::nullopt);
  EXPECT_EQ(defaultGatewayFromRoutes("garbage", "eth0"), std::nullopt);
}

TEST_F(BoxTest, AdaptersOfTheBoxRootAsPluginsReadThem) {
  writeBoxFile("/etc/network/interfaces",
               "auto eth0\niface eth0 inet static\n address 192.168.1.10\n gateway 192.168.1.1\n\n"
               "iface wlan0 inet dhcp\n");
  writeBoxFile("/sys/class/net/eth0/operstate", "down\n");
  writeBoxFile("/sys/class/net/wlan0/operstate", "up\n");
  writeBoxFile("/sys/class/net/lo/operstate", "unknown\n");
  writeBoxFile("/sys/class/net/usb0/operstate", "unknown\n");
  writeBoxFile("/proc/net/route", "Iface\tDestination\tGateway\nwlan0\t00000000\t0100000A\n");
  // The reload has to follow the writes above, since the asserts expect the state these files
  // describe.
  Network::instance().reload();
  python();
  // eth0 is not up despite its auto line, because its operstate says down. The gateway of wlan0
  // comes from the routing table, where 0100000A reads as 10.0.0.1. usb0 has only its /sys entry,
  // so it is listed but not configured.
  py::exec(R"PY(
from Components.Network import iNetwork
assert iNetwork.getAdapterList() == ["eth0", "wlan0", "usb0"], iNetwork.getAdapterList()
assert iNetwork.getConfiguredAdapters() == ["eth0", "wlan0"]
assert iNetwork.getAdapterAttribute("eth0", "up") is False
assert iNetwork.getAdapterAttribute("wlan0", "up") is True
assert iNetwork.getAdapterAttribute("wlan0", "dhcp") is True
assert iNetwork.getAdapterAttribute("wlan0", "gateway") == [10, 0, 0, 1]
assert iNetwork.getAdapterAttribute("eth0", "ip") == [192, 168, 1, 10]
assert iNetwork.getAdapterAttribute("usb0", "gateway") == [0, 0, 0, 0]
assert iNetwork.getAdapterAttribute("ppp9", "up") is None
)PY");
}

}  // namespace
