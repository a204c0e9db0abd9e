// Screens.Wizard (Wizard, WizardLanguage), Screens.WizardLanguage, Screens.HelpMenu
// (ShowRemoteControl) and Components.Opkg (OpkgComponent).
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/bindings.hpp"
#include "e2/screens/opkg.hpp"
#include "e2/screens/wizard.hpp"

namespace e2::python {
namespace {

// The wizards' __init__(session, showSteps=True, showStepSlider=True, showList=True,
// showConfig=True): the step file is the instance's xmlfile, which a subclass sets first.
template <typename Cls>
void wizardInit(Cls& cls) {
  using W = typename Cls::type;
  // This first __init__ takes the step file as an argument and has no defaults. It is only the
  // inner half: it is picked up below and then replaced by the one that Python callers see.
  cls.def(py::init([](Session& session, const std::string& file, bool steps, bool slider, bool list, bool config) {
            return new W(session, file, Wizard::Options{steps, slider, list, config});
          }),
          py::arg("session"), py::arg("xmlfile"), py::arg("showSteps"), py::arg("showStepSlider"),
          py::arg("showList"), py::arg("showConfig"));
  py::object init = cls.attr("__init__");
  // The outer __init__ reads xmlfile from self, so a subclass that has not set it by then gets
  // Python's AttributeError. The unnamed kwargs at the end accept other keyword arguments and drop
  // them.
  cls.attr("__init__") = py::cpp_function(
      [init](py::object self, py::object session, bool steps, bool slider, bool list, bool config, py::kwargs) {
        init(self, session, text(self.attr("xmlfile")), steps, slider, list, config);
      },
      py::is_method(cls), py::arg("session"), py::arg("showSteps") = true, py::arg("showStepSlider") = true,
      py::arg("showList") = true, py::arg("showConfig") = true);
}

void bindWizard(py::module_& m) {
  // pybind11 needs a base class registered before a class derived from it, so the module that
  // holds Screen is imported first.
  py::module_::import("Screens.Screen");
  auto wizard = py::class_<Wizard, Screen>(m, "Wizard", py::dynamic_attr());
  wizardInit(wizard);
  // currStep can be written because step code chooses the next step through it. The empty markDone
  // gives complete() a method to call when a subclass defines none.
  wizard.def_readwrite("currStep", &Wizard::currStep)
      .def_property_readonly("numSteps", &Wizard::numSteps)
      .def("getStepWithID", &Wizard::getStepWithID)
      .def("afterAsyncCode", &Wizard::afterAsyncCode)
      .def("ok", &Wizard::ok)
      .def("back", &Wizard::back)
      .def("up", &Wizard::up)
      .def("down", &Wizard::down)
      .def("markDone", [](Wizard&) {});
  auto language = py::class_<WizardLanguage, Wizard>(m, "WizardLanguage", py::dynamic_attr());
  wizardInit(language);
}

void bindHelpMenu(py::module_& m) {
  py::module_::import("Screens.Screen");
  py::class_<ShowRemoteControl> cls(m, "ShowRemoteControl", py::dynamic_attr());
  cls.def(py::init<>());
  // On a screen (the mix-in's place), the items skins place for the remote control.
  py::object init = cls.attr("__init__");
  // The items go onto the C++ screen at once, so a class that mixes both must have run the
  // screen's __init__ before this one. An object that is no screen gets just the key state.
  cls.attr("__init__") = py::cpp_function(
      [init](py::object self) {
        init(self);
        if (py::isinstance<Screen>(self)) ShowRemoteControl::addRemoteControlItems(self.cast<Screen&>());
      },
      py::is_method(cls));
  cls.def("showRc", &ShowRemoteControl::showRc)
      .def("hideRc", &ShowRemoteControl::hideRc)
      .def("selectKey", &ShowRemoteControl::selectKey)
      .def("clearSelectedKeys", &ShowRemoteControl::clearSelectedKeys)
      .def_property_readonly("rcShown", &ShowRemoteControl::rcShown)
      .def_property_readonly("selectedKeys", &ShowRemoteControl::selectedKeys);
}

// A string becomes a str and a list of strings a tuple, so the fields "a" and "1.0" arrive as
// ("a", "1.0"). A parameter of another kind becomes None.
py::object paramObject(const OpkgComponent::Param& param) {
  if (const auto* text = std::get_if<std::string>(&param)) return py::str(*text);
  if (const auto* fields = std::get_if<std::vector<std::string>>(&param)) {
    py::tuple out(fields->size());
    for (std::size_t i = 0; i < fields->size(); ++i) out[i] = py::str((*fields)[i]);
    return out;
  }
  return py::none();
}

void bindOpkg(py::module_& m) {
  using O = OpkgComponent;
  auto cls = py::class_<O, std::shared_ptr<O>>(m, "OpkgComponent", py::dynamic_attr());
  cls.def(py::init<>())
      .def("addCallback",
           [](O& o, py::object fn) {
             // The reference does two jobs: it keeps the callable alive while it is registered,
             // and it is the key by which removeCallback finds it.
             Ref key = ref(fn);
             o.addCallback(
                 [key](int event, const O::Param& param) {
                   // An exception in a Python callback is logged here and does not reach the code
                   // that reports the event.
                   callLogged("package manager callback", [&] { object(key)(event, paramObject(param)); });
                 },
                 key);
           })
      .def("removeCallback",
           [](O& o, py::object fn) {
             // Compared with Python's ==, not by identity: each access to a bound method makes a
             // new object, so the one passed for removal is equal to the one added but not the
             // same.
             o.removeCallbacksWhere([&fn](const Ref& key) { return object(key).equal(fn); });
           })
      .def(
          "startCmd",
          [](O& o, int cmd, py::object args) {
            // Only a dict with the key "package" names a package; None or any other argument gives
            // the command an empty name.
            std::string package;
            if (py::isinstance<py::dict>(args) && args.contains("package")) package = text(args["package"]);
            o.startCmd(cmd, package);
          },
          py::arg("cmd"), py::arg("args") = py::none())
      .def("isRunning", &O::isRunning)
      .def("stop", &O::stop);
  // The first element is spelled as a pair so that the type of the whole list can be deduced. Each
  // number goes on both the class and the module, as plugins may read it from either.
  for (auto [name, value] : {std::pair{"CMD_INSTALL", O::CMD_INSTALL}, {"CMD_LIST", O::CMD_LIST},
                             {"CMD_REMOVE", O::CMD_REMOVE}, {"CMD_UPDATE", O::CMD_UPDATE},
                             {"CMD_UPGRADE", O::CMD_UPGRADE}, {"CMD_UPGRADE_LIST", O::CMD_UPGRADE_LIST}}) {
    cls.attr(name) = static_cast<int>(value);
    m.attr(name) = static_cast<int>(value);
  }
  for (auto [name, value] : {std::pair{"EVENT_INSTALL", O::EVENT_INSTALL}, {"EVENT_DOWNLOAD", O::EVENT_DOWNLOAD},
                             {"EVENT_INFLATING", O::EVENT_INFLATING}, {"EVENT_CONFIGURING", O::EVENT_CONFIGURING},
                             {"EVENT_REMOVE", O::EVENT_REMOVE}, {"EVENT_UPGRADE", O::EVENT_UPGRADE},
                             {"EVENT_LISTITEM", O::EVENT_LISTITEM}, {"EVENT_DONE", O::EVENT_DONE},
                             {"EVENT_ERROR", O::EVENT_ERROR}, {"EVENT_MODIFIED", O::EVENT_MODIFIED}}) {
    // Stored as plain ints, the form in which callbacks receive the event, so the two compare
    // directly.
    cls.attr(name) = static_cast<int>(value);
    m.attr(name) = static_cast<int>(value);
  }
}

}  // namespace

void registerWizardModules() {
  registerModule("Screens.Wizard", bindWizard);
  // The same class object is offered under a second module name. It is fetched and not bound
  // again, because pybind11 refuses to register a C++ type twice.
  registerModule("Screens.WizardLanguage", [](py::module_& m) {
    m.attr("WizardLanguage") = py::module_::import("Screens.Wizard").attr("WizardLanguage");
  });
  registerModule("Screens.HelpMenu", bindHelpMenu);
  registerModule("Components.Opkg", bindOpkg);
}

}  // namespace e2::python
