// VyxViewSimple: the host's event view (its skin "EventView", its widgets and keys, made by the
// event-view base's constructor as the class has it when the view opens) with a blue key that
// searches the event's title in the sibling guide's search screen and a red key that hands it
// to the internet-information plug-in. It keeps nothing of its own: it is a class over the
// host's EventViewBase (itself a Screen) with its constructor and two key methods.
#include <memory>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidescreen.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/render/sources.hpp"
#include "e2/screens/eventview.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::guidelet {

namespace {

using e2::python::object;
using e2::python::ref;

using e2::python::truthy;

// A colour key's text: the key is a label (the suite's view) or a text source (the host's own).
void setKeyText(const py::object& view, const char* key, const std::string& text) {
  py::object item = e2::python::item(view, key);
  if (py::isinstance<e2::render::StaticText>(item)) {
    item.cast<e2::render::StaticText&>().setText(text);
  } else {
    item.cast<e2::Label&>().setText(text);
  }
}

// The title of the view's event as it is now; "" when it cannot be read.
std::string viewTitle(const py::object& view) { return eventTitle(object(view.cast<e2::EventViewBase&>().event)); }

void init(py::object self, py::object session, py::object event, py::object service, py::object callback,
          py::object similar) {
  py::module_::import("Screens.Screen").attr("Screen").attr("__init__")(self, session);
  self.attr("skinName") = "EventView";
  py::module_::import("Screens.EventView").attr("EventViewBase").attr("__init__")(self, event, service, callback, similar);
  setKeyText(self, "key_blue", localized("Search"));
  setKeyText(self, "key_red", localized("Internet info"));
  auto keys = std::make_shared<e2::ActionMap>(std::vector<std::string>{"CTVGuideActions"}, -6);
  // The keys reach the view while it lives; the map must not keep it alive.
  py::object weak = py::weakref(self);
  auto call = [weak](const char* method) {
    return [weak, method] {
      py::object view = weak();
      if (!view.is_none()) view.attr(method)();
    };
  };
  keys->setAction("CBlue", call("VyxSearch"));
  keys->setAction("CRed", call("VyxInet"));
  self.cast<e2::Screen&>().add("Vyxman", keys);
}

void search(py::object self) {
  const std::string text = searchText(viewTitle(self), localized("No Information"));
  py::object screen = py::module_::import(kModuleName).attr("EPGSearch");
  if (!truthy(screen)) return;
  self.attr("session").attr("open")(screen, text, false);
}

void internetInfo(py::object self) {
  const std::string title = viewTitle(self);
  e2::python::ignoring("the internet-information plug-in", [&] {
    auto plugin = e2::python::tryImport(kInternetInfoModule);
    if (!plugin) return;
    plugin->attr("kvoIMDB")(self.attr("session"), py::arg("tbusqueda") = title, py::arg("tevento") = self.attr("event"));
  });
}

}  // namespace

void bindSimpleView(py::module_& m) {
  py::object base = py::module_::import("Screens.EventView").attr("EventViewBase");
  py::object cls = e2::python::deriveClass(kModuleName, "VyxViewSimple", py::make_tuple(base));
  // Not named "__init__" for pybind11, which would take it for a constructor of the C++ object
  // (made already by the event view's __new__) and skip it.
  cls.attr("__init__") = py::cpp_function(&init, py::is_method(cls), py::arg("session"), py::arg("Event"), py::arg("Ref"),
                                          py::arg("callback") = py::none(), py::arg("similarEPGCB") = py::none());
  e2::python::setMethod(cls, "VyxSearch", &search);
  e2::python::setMethod(cls, "VyxInet", &internetInfo);
  m.attr("VyxViewSimple") = cls;
}

}  // namespace kelvo::guidelet
