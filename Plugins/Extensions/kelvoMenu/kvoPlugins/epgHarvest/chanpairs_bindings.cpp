// Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.chanpairs (made afresh when imported again
// after a drop, as a plug-in's module body is): the package's `_` (another party's: the MHW2 timer
// plug-in's), the channel list `listacanales` (read from the catalog at each use), the entry
// point `main`, the list widgets and the row builder, the naming functions, the three screens
// and the update `updateMhw2`.
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/chanpairs.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/epgharvest.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::chanpairs {

namespace {

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;
using e2::python::text;
using e2::python::truthy;

const Translate kTranslate = [](const std::string& msgid) { return localized(msgid); };

// The channel list's entries as they stand now: a new list at each read.
py::list channelEntries() {
  py::list entries;
  for (const Channel& channel : ChannelCatalog::instance().channels()) entries.append(channel.entry);
  return entries;
}

// The module's __getattr__: `listacanales` is read from the catalog at every use, so it is never
// a copy left behind by a load. A plain C function, as missing attributes are asked for often.
PyObject* moduleGetattr(PyObject*, PyObject* attribute) {
  if (PyUnicode_Check(attribute) && PyUnicode_CompareWithASCIIString(attribute, "listacanales") == 0) {
    try {
      return channelEntries().release().ptr();
    } catch (py::error_already_set& e) {
      e.restore();
      return nullptr;
    }
  }
  PyErr_Format(PyExc_AttributeError, "module '%s' has no attribute '%U'", kModuleName, attribute);
  return nullptr;
}

PyMethodDef moduleGetattrDef{"__getattr__", &moduleGetattr, METH_O, nullptr};

void bindClasses(py::module_& scope) {
  py::module_::import("Components.MenuList");
  py::module_::import("Screens.Screen");
  py::class_<PairList, e2::MenuList, std::shared_ptr<PairList>>(scope, "IniciaSelList", py::dynamic_attr())
      .def(py::init([](py::object list, py::object wrap) {
             auto l = std::make_shared<PairList>(50, 18, truthy(wrap));
             l->setList(ref(list));
             return l;
           }),
           py::arg("list"), py::arg("enableWrapAround") = false)
      .def("execBegin", &PairList::execBegin)
      .def("execEnd", &PairList::execEnd);
  py::class_<LineList, PairList, std::shared_ptr<LineList>>(scope, "IniciaSelList2", py::dynamic_attr())
      .def(py::init([](py::object list, py::object size, py::object wrap) {
             auto l = std::make_shared<LineList>(py::int_(size).cast<long long>(), 20, truthy(wrap));
             l->setList(ref(list));
             return l;
           }),
           py::arg("list"), py::arg("tamitem") = 25, py::arg("enableWrapAround") = false);

  py::class_<EquivalenceList, e2::Screen>(scope, "IniciaSel", py::dynamic_attr())
      .def(py::init([](e2::Session& session) { return new EquivalenceList(session); }), py::arg("session"))
      .def_readwrite("skinName", &EquivalenceList::skinName)
      .def_readonly("cambiado", &EquivalenceList::cambiado);
  py::class_<PairEditor, e2::Screen>(scope, "SelEquiv", py::dynamic_attr())
      .def(py::init([](e2::Session& session, py::object source, py::object target, py::object avisado) {
             return new PairEditor(session, source.is_none() ? std::string() : text(source),
                                   target.is_none() ? std::string() : text(target), truthy(avisado));
           }),
           py::arg("session"), py::arg("tsource") = py::none(), py::arg("ttarget") = py::none(),
           py::arg("avisado") = py::none())
      .def_readwrite("skinName", &PairEditor::skinName)
      .def_readonly("cambiado", &PairEditor::cambiado);
  py::class_<SourceChooser, e2::Screen>(scope, "ElegirCanal", py::dynamic_attr())
      .def(py::init([](e2::Session& session, py::object inicial) { return new SourceChooser(session, text(inicial)); }),
           py::arg("session"), py::arg("inicial"))
      .def_readwrite("skinName", &SourceChooser::skinName);
}

void load(py::module_& m) {
  m.attr("_") = e2::python::importModule(epgharvest::kPackageName).attr("_");
  PyObject* getattr = PyCFunction_New(&moduleGetattrDef, nullptr);
  if (!getattr) throw py::error_already_set();
  m.attr("__getattr__") = py::reinterpret_steal<py::object>(getattr);

  m.def(
      "main", [](e2::Session& session, const py::kwargs&) { openEditor(session); }, py::arg("session"));
  // The classes are bound once per interpreter; each load publishes them.
  const py::object first = e2::python::bindOnce<PairList>(m, bindClasses);
  m.attr("IniciaSelList") = first;
  m.attr("IniciaSelList2") = py::type::of<LineList>();
  m.def(
      "IniciaSelListEntry",
      [](py::object serviceName, py::object eventName) {
        const std::string source = text(serviceName);
        return object(e2::rowTuple(ref(serviceName), rowCells(source, text(eventName))));
      },
      py::arg("serviceName"), py::arg("eventName"));
  m.def(
      "nombrelista2",
      [](py::object reflista, py::object) { return withChannelName(text(reflista), kTranslate); },
      py::arg("reflista"), py::arg("soloref") = false);
  m.def(
      "nombrelista",
      [](py::object reflista, py::object soloref) {
        return truthy(soloref) ? referenceOf(text(reflista)) : withServiceName(text(reflista), kTranslate);
      },
      py::arg("reflista"), py::arg("soloref") = false);
  m.def(
      "cargalista", [](py::object) { return ChannelCatalog::instance().load(); }, py::arg("self"));
  m.attr("ElegirCanal") = py::type::of<SourceChooser>();
  m.attr("SelEquiv") = py::type::of<PairEditor>();
  m.attr("IniciaSel") = py::type::of<EquivalenceList>();
  m.def("updateMhw2", [] { return updateEquivalences(updateAddress()).ok; });
}

}  // namespace

void registerModule() {
  static bool done = false;
  if (done) return;
  done = true;
  e2::python::registerModule(kModuleName, load, e2::python::Load::EveryImport);
}

}  // namespace kelvo::chanpairs
