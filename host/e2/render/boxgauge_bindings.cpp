// Components.Converter.boxgauge: the system status converter as skins see it (`type`, `text`,
// `value`, `range`, the processor text's `sfmt` and `pfmt`, `percentlist` and its monitor
// `cpuUsageMonitorVYX`, its mode constants), the load monitor's class vyxCpuUsageMonitor, and
// the module's functions getMemoria, getInfoNet and Humanizer.
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/boxgauge.hpp"

namespace e2::python {

namespace {

using e2::render::CpuUsageMonitor;
using e2::render::SystemStatus;
namespace gauge = e2::render::gauge;

// Each entry is a Python list [label, total, busy], not a tuple, so scripts can change what they
// get without touching the monitor's snapshot.
py::list snapshotList(const gauge::CpuSnapshot& snapshot) {
  py::list out;
  for (const auto& c : snapshot) out.append(py::list(py::make_tuple(c.label, c.total, c.busy)));
  return out;
}

// getCpusInfo reads the statistics afresh and leaves the stored snapshot alone, whereas pollx
// replaces it and so shortens the interval the converter's next text measures.
void bindMonitor(py::module_& m) {
  // poll_interval, poll_enabled and poll (which does nothing) are the Poll base's.
  py::class_<CpuUsageMonitor, render::Poll, std::shared_ptr<CpuUsageMonitor>>(m, "vyxCpuUsageMonitor",
                                                                            py::dynamic_attr())
      .def(py::init<>())
      .def("getCpusInfo", [](const CpuUsageMonitor&) { return snapshotList(gauge::readCpuSnapshot()); })
      .def("getCpusCount", &CpuUsageMonitor::cpuCount)
      .def("pollx", &CpuUsageMonitor::measure);
}

void bindConverter(py::module_& m) {
  using C = SystemStatus;
  py::class_<C, render::Poll, std::shared_ptr<C>> cls(m, "boxgauge", py::dynamic_attr());
  // None becomes the empty string, which is no known mode, so such a converter has no mode and
  // does not poll. Other objects are turned into text with str().
  cls.def(py::init([](py::object type) { return std::make_shared<C>(type.is_none() ? std::string() : std::string(py::str(type))); }),
          py::arg("type") = py::none())
      .def_property_readonly("type",
                             [](const C& c) -> py::object {
                               // Scripts see the mode as a plain integer comparable with the class
                               // constants below, or None after an unknown type string.
                               if (auto mode = c.mode()) return py::int_(static_cast<int>(*mode));
                               return py::none();
                             })
      .def_property_readonly("text", &C::text)
      .def("getText", &C::text)
      .def_property_readonly("value", &C::value)
      .def("getValue", &C::value)
      .def_property_readonly("percentlist", [](const C& c) { return c.percents(); })
      .def_property("sfmt", &C::cpuTemplate, &C::setCpuTemplate)
      .def_property("pfmt", &C::percentFormat, &C::setPercentFormat)
      .def_property_readonly("cpuUsageMonitorVYX", &C::monitor);
  // The cast to int is needed because the enum itself is not registered with Python.
  cls.attr("MEMTOTAL") = static_cast<int>(C::MEMTOTAL);
  cls.attr("CPUUSAGE") = static_cast<int>(C::CPUUSAGE);
  cls.attr("NET") = static_cast<int>(C::NET);
  cls.attr("range") = C::kRange;
}

void bindSystemStatus(py::module_& m) {
  // pybind11 needs the Poll base registered before a class derived from it is defined, so this
  // import must come before both bind calls.
  py::module_::import("Components.Converter.Poll");
  bindMonitor(m);
  bindConverter(m);
  m.def("getMemoria", [] {
    // The order is free first, then total; an unreadable file gives (0, 0).
    const auto memory = gauge::readMemory();
    return py::make_tuple(memory.free, memory.total);
  });
  // The function itself is passed, not its result, so that it runs inside networkText's guard.
  m.def("getInfoNet", [] { return SystemStatus::networkText(SystemStatus::boxAdapters); });
  m.def(
      "Humanizer",
      [](py::object size, py::object ndec) {
        gauge::ByteCount count;
        // Real numbers stay real, which decides how counts below 1024 are printed. Everything else
        // goes through Python's int conversion, and what that rejects or long long cannot hold
        // raises an error.
        if (PyFloat_Check(size.ptr())) {
          count = size.cast<double>();
        } else {
          count = py::int_(size).cast<long long>();
        }
        // ndec is a switch, not a number of places: 0 gives whole numbers, while 1, 2 or 3 give
        // two decimals alike.
        return gauge::humanize(count, !ndec.equal(py::int_(0)));
      },
      py::arg("size"), py::arg("ndec") = 2);
}

}  // namespace

void registerSystemStatusModule() { registerModule("Components.Converter.boxgauge", bindSystemStatus); }

}  // namespace e2::python
