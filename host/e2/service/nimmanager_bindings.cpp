// The box's tuners and satellites as Python sees them: Components.NimManager (nimmanager, its
// NIM slots), Tools.Transponder (ConvertToHumanReadable) and the box's capabilities
// (Components.SystemInfo's dict SystemInfo).
#include <map>
#include <string>

#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/service/bindings.hpp"
#include "e2/service/database.hpp"
#include "e2/service/systeminfo.hpp"
#include "e2/service/transponder_python.hpp"
#include "e2/service/tuners.hpp"

namespace e2::python {
namespace {

// nimmanager: answers from the service database's tuners and satellites when asked.
struct NimManager {};

// Searches by the tuner's own slot number, not by its place in the list. Nothing found gives null,
// which the callers turn into None for Python.
const Tuner* tunerAt(int slot) {
  for (const auto& t : ServiceDatabase::instance().tuners()) {
    if (t.slot == slot) return &t;
  }
  return nullptr;
}

// Builds a new list of (position, name, flags) tuples on each call, so a script that changes its
// copy does not change the database.
py::list satList() {
  py::list out;
  for (const auto& s : ServiceDatabase::instance().satellites()) out.append(py::make_tuple(s.position, s.name, s.flags));
  return out;
}

// An unknown position gives the text "N/A" instead of an empty string; getSatName and
// getSatDescription both answer from here.
std::string satName(int position) {
  auto name = ServiceDatabase::instance().satelliteName(position);
  return name.empty() ? std::string("N/A") : name;
}

void bindNimManager(py::module_& m) {
  // Python gets read-only access to a tuner, with several names leading to the same value: type,
  // friendly_type, getType and getFriendlyType all give the type. This class has to be registered
  // for nim_slots to be converted, as pybind11 can only hand out types it knows.
  py::class_<Tuner>(m, "NIM")
      .def_readonly("slot", &Tuner::slot)
      .def_readonly("type", &Tuner::type)
      .def_readonly("description", &Tuner::description)
      .def_readonly("frontend_id", &Tuner::frontendDevice)
      .def_property_readonly("slot_name", &Tuner::slotName)
      .def_property_readonly("friendly_type", [](const Tuner& t) { return t.type; })
      .def_property_readonly("friendly_full_description", &Tuner::fullDescription)
      .def_property_readonly("empty", [](const Tuner&) { return false; })
      .def("getSlotName", &Tuner::slotName)
      .def("getSlotID", [](const Tuner& t) { return t.slot; })
      .def("getType", [](const Tuner& t) { return t.type; })
      .def("getFriendlyType", [](const Tuner& t) { return t.type; })
      .def("getFriendlyFullDescription", &Tuner::fullDescription)
      .def("isCompatible", &Tuner::isCompatible, py::arg("what"))
      .def("canBeCompatible", &Tuner::isCompatible, py::arg("what"))
      .def("isMultiType", [](const Tuner& t) { return t.modes.size() > 1; })
      .def("__repr__", [](const Tuner& t) { return "<NIM " + t.fullDescription() + ">"; });

  // The object holds no data, and each property or method asks the service database again. A
  // script that keeps nimmanager therefore sees the tuners and satellites as they are at the time
  // of the call.
  py::class_<NimManager>(m, "NimManager")
      .def_property_readonly("nim_slots", [](const NimManager&) { return ServiceDatabase::instance().tuners(); })
      .def_property_readonly("satList", [](const NimManager&) { return satList(); })
      .def("nimList",
           [](const NimManager&) {
             std::vector<std::string> out;
             for (const auto& t : ServiceDatabase::instance().tuners()) out.push_back(t.fullDescription());
             return out;
           })
      .def(
          "getNimType",
          [](const NimManager&, int slot) -> py::object {
            const Tuner* t = tunerAt(slot);
            // Both branches are wrapped as py::object because the conditional needs one common
            // type. An unknown slot gives None, not an exception.
            return t ? py::object(py::str(t->type)) : py::object(py::none());
          },
          py::arg("slotid"))
      .def(
          "getNimName",
          [](const NimManager&, int slot) -> py::object {
            const Tuner* t = tunerAt(slot);
            return t ? py::object(py::str(t->description)) : py::object(py::none());
          },
          py::arg("slotid"))
      .def(
          "getNimDescription",
          [](const NimManager&, int slot) -> py::object {
            const Tuner* t = tunerAt(slot);
            return t ? py::object(py::str(t->fullDescription())) : py::object(py::none());
          },
          py::arg("slotid"))
      .def("getSlotCount", [](const NimManager&) { return ServiceDatabase::instance().tuners().size(); })
      .def("somethingConnected", [](const NimManager&) { return !ServiceDatabase::instance().tuners().empty(); })
      .def(
          "hasNimType",
          [](const NimManager&, const std::string& type) {
            // Asks isCompatible instead of comparing type names, the same test as in
            // getNimListOfType, so this is true exactly when that list is not empty.
            for (const auto& t : ServiceDatabase::instance().tuners()) {
              if (t.isCompatible(type)) return true;
            }
            return false;
          },
          py::arg("chktype"))
      .def(
          "getNimListOfType",
          [](const NimManager&, const std::string& type, int) {
            // Collects slot numbers, not list positions, so that each can be passed on to
            // getNimName or getNimType. No match gives an empty list.
            std::vector<int> slots;
            for (const auto& t : ServiceDatabase::instance().tuners()) {
              if (t.isCompatible(type)) slots.push_back(t.slot);
            }
            return slots;
          },
          py::arg("type"), py::arg("exception") = -1)
      .def("getSatList", [](const NimManager&) { return satList(); })
      .def("getSatName", [](const NimManager&, int position) { return satName(position); }, py::arg("pos"))
      .def("getSatDescription", [](const NimManager&, int position) { return satName(position); }, py::arg("pos"));

  // Has to come after the class registration above, since the cast needs the Python type.
  m.attr("nimmanager") = py::cast(NimManager{});
}

// ConvertToHumanReadable(tp, tunertype=None): the numbers of the transponder dict as texts; the
// delivery system from `tunertype` or the dict's "tuner_type". Anything but a dict gives {}.
py::object convertToHumanReadable(const py::object& tp, const py::object& tunertype) {
  if (!py::isinstance<py::dict>(tp)) return py::dict();
  std::map<std::string, long long> numbers;
  std::string type;
  for (auto [key, value] : tp.cast<py::dict>()) {
    // Keys that are not strings are passed over, because the lookup further on goes by name.
    if (!py::isinstance<py::str>(key)) continue;
    const auto name = key.cast<std::string>();
    // Python's bool is a kind of int, so True and False arrive as 1 and 0. A "tuner_type" given as
    // a number also lands among the numbers and does not set the type.
    if (py::isinstance<py::int_>(value)) {
      try {
        numbers[name] = value.cast<long long>();
      } catch (const py::cast_error&) {
        // A number beyond 64 bits is no transponder value: left out.
      }
    } else if (name == "tuner_type" && py::isinstance<py::str>(value)) {
      type = value.cast<std::string>();
    }
  }
  // Applied after the loop so that a string argument overrides the dict's own "tuner_type". None
  // leaves the dict's value, and if neither is given the type stays empty.
  if (py::isinstance<py::str>(tunertype)) type = tunertype.cast<std::string>();
  return object(transponderDict(humanReadable(numbers, type)));
}

// SystemInfo: the capability table as a dict, flags as bools and counts as ints. Plug-ins may add
// entries of their own; each fresh load of the module starts from the table again.
void bindSystemInfo(py::module_& m) {
  py::dict table;
  for (const auto& c : systeminfo::capabilities()) {
    // The flag decides the Python type: a value of 2 becomes True for a flag and stays 2 for a
    // count.
    table[py::str(c.name)] = c.flag ? py::object(py::bool_(c.value != 0)) : py::object(py::int_(c.value));
  }
  // A plain dict made anew on each run of this function, so entries that a script adds do not
  // reach the capability table.
  m.attr("SystemInfo") = table;
}

}  // namespace

// Ties each module name to the function that fills it. The scripts import these modules by exactly
// these names, so the strings are part of the interface.
void registerNimModules() {
  registerModule("Components.NimManager", bindNimManager);
  registerModule("Tools.Transponder", [](py::module_& m) {
    // Without a second argument the function sees None, which is not a string, and so falls back
    // to the type in the dict.
    m.def("ConvertToHumanReadable", &convertToHumanReadable, py::arg("tp"), py::arg("tunertype") = py::none());
  });
  // Unlike the two modules above, this one names its load mode, so that its dict is built from the
  // table again and not carried over with earlier additions.
  registerModule("Components.SystemInfo", bindSystemInfo, Load::EveryImport);
}

}  // namespace e2::python
