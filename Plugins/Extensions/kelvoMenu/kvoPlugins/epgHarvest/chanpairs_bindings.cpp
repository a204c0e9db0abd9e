// Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.chanpairs (made afresh when imported again
// after a drop, as a plug-in's module body is): the package's `_` (another party's: the MHW2 timer
// plug-in's), the channel list `listacanales` (read from the catalog at each use), the entry
// point `main`, the list widgets and the row builder, the naming functions, the three screens
// (their state and operations under the names other code calls) and the update `updateMhw2`.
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

// localized is called at each use of kTranslate, so no translated text is stored here.
const Translate kTranslate = [](const std::string& msgid) { return localized(msgid); };

// The channel list's entries as they stand now: a new list at each read.
py::list channelEntries() {
  // Python code that appends to the list it gets changes only that list: the catalog keeps its own
  // channels, and the next read of `listacanales` shows them again.
  py::list entries;
  for (const Channel& channel : ChannelCatalog::instance().channels()) entries.append(channel.entry);
  return entries;
}

// A single answer as a screen's close hands it to its callback.
e2::CloseValues closeValues(const py::object& answer) { return e2::CloseValues(ref(py::make_tuple(answer))); }

// Runs once per interpreter, through bindOnce in load: pybind11 refuses to bind the same C++ type
// twice.
void bindClasses(py::module_& scope) {
  // pybind11 needs a base class bound before a class that derives from it, so the modules of
  // MenuList and Screen are imported before the first class_ below.
  py::module_::import("Components.MenuList");
  py::module_::import("Screens.Screen");
  py::class_<PairList, e2::MenuList, std::shared_ptr<PairList>>(scope, "IniciaSelList", py::dynamic_attr())
      .def(py::init([](py::object list, py::object wrap) {
             auto l = std::make_shared<PairList>(50, 18, truthy(wrap));
             // The wrap setting goes in at construction, the rows only after it; a caller gets the
             // list already filled.
             l->setList(ref(list));
             return l;
           }),
           py::arg("list"), py::arg("enableWrapAround") = false);
  // Derives from PairList, so it has to be bound after it.
  py::class_<LineList, PairList, std::shared_ptr<LineList>>(scope, "IniciaSelList2", py::dynamic_attr())
      .def(py::init([](py::object list, py::object size, py::object wrap) {
             // The size converts as Python's int() does: 30, "30" and 30.7 all give 30, and a
             // value int() refuses, such as None, raises in the caller.
             auto l = std::make_shared<LineList>(py::int_(size).cast<long long>(), 20, truthy(wrap));
             l->setList(ref(list));
             return l;
           }),
           py::arg("list"), py::arg("tamitem") = 25, py::arg("enableWrapAround") = false);

  using L = EquivalenceList;
  // Python can read `cambiado` but not assign it; the other fields are writable. The callbacks
  // take one answer: `callbackeditar(x)` and `cbselmenu(x)` pass it on as the one-element tuple
  // (x,), while the yes/no callbacks reduce it to its truth. `usuario()` without an answer counts
  // as yes, and `guardar` returns None whatever save gives.
  py::class_<L, e2::Screen>(scope, "IniciaSel", py::dynamic_attr())
      .def(py::init([](e2::Session& session) { return new L(session); }), py::arg("session"))
      .def_readwrite("skinName", &L::skinName)
      .def_readonly("cambiado", &L::cambiado)
      .def_readwrite("avisado", &L::avisado)
      .def_readwrite("avisadoUsuario", &L::avisadoUsuario)
      .def_property(
          "oldService", [](const L& l) { return l.oldService ? py::cast(*l.oldService) : py::object(py::none()); },
          [](L& l, const py::object& v) {
            // None empties the field. A value that is no service reference throws in the cast,
            // before the assignment, so the old one stays.
            l.oldService = v.is_none() ? std::nullopt : std::optional(v.cast<e2::eServiceReference>());
          })
      .def("buildList", &L::buildList)
      .def("guardar", [](L& l) { l.save(); })
      .def("delete", &L::removeEntry)
      .def("anadir", &L::addEntry)
      .def("zap1", &L::zapSource)
      .def("zap2", &L::zapTarget)
      .def("editar", &L::edit)
      .def(
          "callbackeditar", [](L& l, const py::object& answer) { l.edited(closeValues(answer)); }, py::arg("answer"))
      .def("usuarioAv", &L::askProtection)
      .def(
          "usuario", [](L& l, const py::object& answer) { l.toggleProtection(truthy(answer)); },
          py::arg("answer") = true)
      .def("menu", &L::openMenu)
      .def(
          "cbselmenu", [](L& l, const py::object& answer) { l.menuClosed(closeValues(answer)); }, py::arg("answer"))
      .def(
          "dummy", [](L&, const py::object&) {}, py::arg("resp") = py::none())
      .def("sepg", &L::openGuide)
      .def("exitsave", &L::askExit)
      .def(
          "savefile", [](L& l, const py::object& answer) { l.exitAnswered(truthy(answer)); }, py::arg("answer"))
      .def("salir", &L::leave)
      .def(
          "confirmaupdate", [](L& l, const py::object& answer) { l.updateAnswered(truthy(answer)); },
          py::arg("answer"));
  using E = PairEditor;
  // The two selection callbacks differ in form: `finishedServiceSelection1(x)` takes one value and
  // passes on (x,), while `finishedServiceSelection2(a, b)` takes any number and passes on (a, b)
  // as it came. `guardar` and `volver` both end in finish; only `guardar` may be called without an
  // answer, which then counts as true.
  py::class_<E, e2::Screen>(scope, "SelEquiv", py::dynamic_attr())
      .def(py::init([](e2::Session& session, py::object source, py::object target, py::object avisado) {
             // None, the default of both references, becomes an empty string here and never
             // reaches text().
             return new E(session, source.is_none() ? std::string() : text(source),
                          target.is_none() ? std::string() : text(target), truthy(avisado));
           }),
           py::arg("session"), py::arg("tsource") = py::none(), py::arg("ttarget") = py::none(),
           py::arg("avisado") = py::none())
      .def_readwrite("skinName", &E::skinName)
      .def_readonly("cambiado", &E::cambiado)
      .def_readwrite("tmp1", &E::tmp1)
      .def_readwrite("tmp2", &E::tmp2)
      .def_readwrite("avisadocambio", &E::avisadocambio)
      .def("buildList2", &E::buildRows)
      .def("editarLinea", &E::editSelected)
      .def("editar", &E::chooseSource)
      .def("editar2", &E::chooseTarget)
      .def(
          "finishedServiceSelection1", [](E& e, const py::object& args) { e.sourceClosed(closeValues(args)); },
          py::arg("args"))
      .def("finishedServiceSelection2",
           [](E& e, const py::args& args) { e.targetClosed(e2::CloseValues(ref(args))); })
      .def("zap1", &E::zapSource)
      .def("zap2", &E::zapTarget)
      .def("cerrar", &E::cancel)
      .def(
          "guardarav", [](E& e, const py::object& answer) { e.saveAnswered(truthy(answer)); },
          py::arg("answer") = true)
      .def(
          "guardar", [](E& e, const py::object& answer) { e.finish(truthy(answer)); }, py::arg("answer") = true)
      .def(
          "volver", [](E& e, const py::object& answer) { e.finish(truthy(answer)); }, py::arg("answer"));
  using C = SourceChooser;
  // `inicial` has no default and goes straight through text(), with no case for None as SelEquiv
  // has.
  py::class_<C, e2::Screen>(scope, "ElegirCanal", py::dynamic_attr())
      .def(py::init([](e2::Session& session, py::object inicial) { return new C(session, text(inicial)); }),
           py::arg("session"), py::arg("inicial"))
      .def_readwrite("skinName", &C::skinName)
      .def_readwrite("ini", &C::ini)
      .def("buildList3", &C::buildRows)
      .def("guardar", &C::choose)
      .def("cerrar", &C::cancel);
}

// Fills the module object of one import. The functions are made anew each time, but the classes
// are the same type objects, so a screen made before a reload is still an instance of the class
// published after it.
void load(py::module_& m) {
  // Read once per load: if the package binds `_` anew later, this module keeps the one it took.
  m.attr("_") = e2::python::importModule(epgharvest::kPackageName).attr("_");
  // Read from the catalog at every use, so it is never a copy left behind by a load.
  e2::python::liveGlobal(m, "listacanales", [] { return py::object(channelEntries()); });

  // Further keyword arguments are accepted and ignored.
  m.def(
      "main", [](e2::Session& session, const py::kwargs&) { openEditor(session); }, py::arg("session"));
  // The classes are bound once per interpreter; each load publishes them.
  const py::object first = e2::python::bindOnce<PairList>(m, bindClasses);
  m.attr("IniciaSelList") = first;
  // type::of throws for a type that is not bound, so this and the three screens below must follow
  // bindOnce.
  m.attr("IniciaSelList2") = py::type::of<LineList>();
  m.def(
      "IniciaSelListEntry",
      [](py::object serviceName, py::object eventName) {
        const std::string source = text(serviceName);
        // The row is given the caller's own serviceName object; only the cells are built from the
        // texts.
        return object(e2::rowTuple(ref(serviceName), rowCells(source, text(eventName))));
      },
      py::arg("serviceName"), py::arg("eventName"));
  // The second argument is accepted, so calls written for `nombrelista` work here too, but it has
  // no effect.
  m.def(
      "nombrelista2",
      [](py::object reflista, py::object) { return withChannelName(text(reflista), kTranslate); },
      py::arg("reflista"), py::arg("soloref") = false);
  m.def(
      "nombrelista",
      [](py::object reflista, py::object soloref) {
        // Any true value, 1 as well as True, asks for the reference alone, which needs no
        // translation.
        return truthy(soloref) ? referenceOf(text(reflista)) : withServiceName(text(reflista), kTranslate);
      },
      py::arg("reflista"), py::arg("soloref") = false);
  // Given a screen, a list that cannot be read is said in an error box over it.
  m.def(
      "cargalista",
      [](py::object self) {
        // Screens derived from e2::Screen count too; any other object, None included, loads the
        // catalog without a box.
        if (py::isinstance<e2::Screen>(self)) return loadChannelList(self.cast<e2::Screen&>());
        return ChannelCatalog::instance().load();
      },
      py::arg("self"));
  m.attr("ElegirCanal") = py::type::of<SourceChooser>();
  m.attr("SelEquiv") = py::type::of<PairEditor>();
  m.attr("IniciaSel") = py::type::of<EquivalenceList>();
  // The lambda keeps the default path, which a plain function pointer would lose. The caller waits
  // for the download, with a time-out of 30000 ms, and gets False when the update fails.
  m.def("updateMhw2", [] { return updateEquivalencesTelling(); });
}

}  // namespace

void registerModule() {
  static bool done = false;
  if (done) return;
  done = true;
  // Only registers: load runs at the import, and again at each fresh one, which is why it goes
  // through bindOnce.
  e2::python::registerModule(kModuleName, load, e2::python::Load::EveryImport);
}

}  // namespace kelvo::chanpairs
