// Plugins.Extensions.VelmoraPlug.setupsteward: the installer package's `_` (another party's; a
// package without one fails the load), the wizard class `setupsteward` and the status screen
// class `InstallopkgUpdater`, each bound once per interpreter.
#include "Plugins/Extensions/VelmoraPlug/setupsteward.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/sources.hpp"
#include "e2/screens/opkg.hpp"

namespace kelvo::steward {

namespace {

namespace py = pybind11;

// pybind11 refuses a class whose base is not registered yet, so the modules of the base classes
// are imported first.
void bindWizard(py::module_& scope) {
  py::module_::import("Screens.Wizard");
  py::module_::import("Screens.HelpMenu");
  using W = SetupSteward;
  // The constructor accepts interface and ignores it. opkgFinished and Finished take whatever
  // arguments a screen's close passes and drop them. back names the base class explicitly, which
  // bypasses virtual dispatch.
  py::class_<W, e2::WizardLanguage, e2::ShowRemoteControl>(scope, "setupsteward", py::dynamic_attr())
      .def(py::init([](e2::Session& session, const py::object& /*interface*/) { return new W(session); }),
           py::arg("session"), py::arg("interface") = py::none())
      .def_readwrite("xmlfile", &W::xmlfile)
      .def_readwrite("skinName", &W::skinName)
      .def_property(
          "title", [](const W& w) { return w.title(); }, [](W& w, const std::string& title) { w.setTitle(title); })
      .def("updateopkg", &W::updateopkg)
      .def("opkgFinished", [](W& w, const py::args&) { w.opkgFinished(); })
      .def("Finished", [](W& w, const py::args&) { w.finished(); })
      .def("markDone", [](W&) {})
      .def("back", [](W& w) { w.e2::WizardLanguage::back(); });
}

void bindUpdater(py::module_& scope) {
  py::module_::import("Screens.Screen");
  py::module_::import("Components.Opkg");
  using U = InstallopkgUpdater;
  auto cls = py::class_<U, e2::Screen>(scope, "InstallopkgUpdater", py::dynamic_attr());
  cls.def(py::init([](e2::Session& session, const py::object& info) {
            return new U(session, e2::python::text(info));
          }),
          py::arg("session"), py::arg("info"))
      .def("ipkgCallback",
           [](U& u, const py::object& event, const py::object&) {
             // An event that is None or no integer is ignored instead of raising; param is not
             // looked at.
             if (!event.is_none() && py::isinstance<py::int_>(event)) u.ipkgCallback(event.cast<int>());
           },
           py::arg("event") = py::none(), py::arg("param") = py::none())
      .def_property_readonly("ipkg", [](const U& u) { return u.ipkg(); });
  // Set on the class, not on an instance, so Python finds the skin without creating a screen.
  cls.attr("skin") = U::kSkin;
}

// The package's `_` is fetched first, so a package without it fails before a class is bound. The
// function runs at every import, while pybind11 rejects a second registration of the same C++
// type; bindOnce keeps the repeated runs possible.
void load(py::module_& m) {
  m.attr("_") = e2::python::importModule(kPackageName).attr("_");
  m.attr("setupsteward") = e2::python::bindOnce<SetupSteward>(m, bindWizard);
  m.attr("InstallopkgUpdater") = e2::python::bindOnce<InstallopkgUpdater>(m, bindUpdater);
}

}  // namespace

void registerModule() {
  // Makes repeated calls harmless: the first one registers the loader, later ones return.
  static bool done = false;
  if (done) return;
  done = true;
  e2::python::registerModule(kModuleName, load, e2::python::Load::EveryImport);
}

}  // namespace kelvo::steward
