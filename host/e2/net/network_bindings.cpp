// Components.Network: iNetwork, the box's adapters as plug-ins ask for them. Addresses are lists
// of four numbers ([0, 0, 0, 0] when unknown), "up" and "dhcp" booleans.
#include "e2/net/bindings.hpp"
#include "e2/net/network.hpp"
#include "e2/python/python.hpp"

namespace e2::python {

namespace {

// Carries no data: the methods below work on Network::instance(), so two handles see the same
// adapters.
struct NetworkHandle {};

// Builds a new Python list, so a plug-in that changes it doesn't reach the stored adapter.
py::object address(const std::optional<net::Ipv4>& ip) {
  const net::Ipv4 v = ip.value_or(net::Ipv4{0, 0, 0, 0});
  return py::cast(std::vector<int>(v.begin(), v.end()));
}

// None stands for an unknown adapter as well as an unknown key, while a known adapter without an
// address answers four zeros. The pointer is used at once and not kept, because a reload would
// invalidate it.
py::object attribute(const std::string& name, const std::string& key) {
  const net::Adapter* a = net::Network::instance().adapter(name);
  if (!a) return py::none();
  if (key == "up") return py::bool_(a->up);
  if (key == "dhcp") return py::bool_(a->dhcp);
  if (key == "ip") return address(a->ip);
  if (key == "netmask") return address(a->netmask);
  if (key == "gateway") return address(a->gateway);
  return py::none();
}

void bindNetwork(py::module_& m) {
  py::class_<NetworkHandle>(m, "Network")
      .def("getAdapterList",
           [](NetworkHandle&) {
             std::vector<std::string> names;
             // Names are copied out, so the plug-in's list outlives a later reload.
             for (const auto& a : net::Network::instance().adapters()) names.push_back(a.name);
             return names;
           })
      .def("getConfiguredAdapters",
           [](NetworkHandle&) {
             std::vector<std::string> names;
             for (const auto& a : net::Network::instance().adapters()) {
               if (a.configured) names.push_back(a.name);
             }
             return names;
           })
      .def("getNumberOfAdapters", [](NetworkHandle&) { return net::Network::instance().adapters().size(); })
      .def("isConfiguredAdapter",
           [](NetworkHandle&, const std::string& name) {
             const net::Adapter* a = net::Network::instance().adapter(name);
             // An unknown name answers False instead of raising.
             return a && a->configured;
           })
      .def("getAdapterAttribute", [](NetworkHandle&, const std::string& name, const std::string& key) {
        return attribute(name, key);
      })
      // Reads the box's files again; the callback, when given, is called with True.
      .def(
          "getInterfaces",
          [](NetworkHandle&, py::object callback) {
            // The reload is finished before the callback runs, so the callback already sees the
            // new list. It runs inside this call, and an exception it raises passes on to whoever
            // called getInterfaces.
            net::Network::instance().reload();
            if (!callback.is_none()) callback(true);
          },
          py::arg("callback") = py::none());
  // Must follow the class registration above: without it pybind11 has no Python type to cast the
  // handle to.
  m.attr("iNetwork") = py::cast(NetworkHandle{});
}

}  // namespace

void registerNetworkModules() { registerModule("Components.Network", bindNetwork); }

}  // namespace e2::python
