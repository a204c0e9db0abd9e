// The extended event view as Python meets it: six functions the start-up routine installs as
// methods of the host's EventViewBase (constructor, layout, refresh, similar-list key, previous
// and next event), each a call into the view's ExtendedView (eventview_screen.cpp), which the
// view holds; and the view's attributes over its state, properties of the class.
#include <memory>
#include <string>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/eventview.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/eventview.hpp"

namespace kelvo::plugin {

namespace {

using e2::python::object;
using e2::python::ref;

// Where a view holds its ExtendedView: a capsule in its own attributes.
constexpr const char* kHeld = "__extended_view__";

py::dict ownAttributes(const py::handle& view) { return view.attr("__dict__"); }

ExtendedView* extendedOf(const py::handle& view) {
  py::dict d = ownAttributes(view);
  if (!d.contains(kHeld)) return nullptr;
  return static_cast<ExtendedView*>(py::reinterpret_borrow<py::capsule>(d[kHeld]).get_pointer());
}

ExtendedView& extended(const py::handle& view) {
  if (auto* e = extendedOf(view)) return *e;
  throw py::attribute_error("this event view was not made by the extended view's constructor");
}

// The view's attributes over its ExtendedView. A view the suite did not make keeps what Python
// sets as a plain attribute of its own.
struct Published {
  const char* name;
  py::object (*read)(ExtendedView&);
  void (*write)(ExtendedView&, const py::handle&);
};

constexpr Published kPublished[] = {
    {"serviceRef", [](ExtendedView& v) { return object(v.serviceRef); },
     [](ExtendedView& v, const py::handle& x) { v.serviceRef = ref(x); }},
    {"callbackMethod", [](ExtendedView& v) { return object(v.callback); },
     [](ExtendedView& v, const py::handle& x) { v.callback = ref(x); }},
    {"similarBroadcastTimer", [](ExtendedView& v) { return object(v.similarTimer); },
     [](ExtendedView& v, const py::handle& x) { v.similarTimer = ref(x); }},
    {"isRecording", [](ExtendedView& v) -> py::object { return py::bool_(v.recording); },
     [](ExtendedView& v, const py::handle& x) { v.recording = e2::python::truthy(x); }},
    {"hayextra", [](ExtendedView& v) -> py::object { return py::bool_(v.extras); },
     [](ExtendedView& v, const py::handle& x) { v.extras = e2::python::truthy(x); }},
};

// Sets the attributes over the state on the event view's class, once.
void publishState(const py::object& eventViewClass) {
  if (py::isinstance(py::getattr(eventViewClass, kPublished[0].name, py::none()),
                     py::module_::import("builtins").attr("property"))) {
    return;
  }
  py::object property = py::module_::import("builtins").attr("property");
  for (const auto& p : kPublished) {
    const std::string name = p.name;
    auto get = py::cpp_function([p, name](const py::object& self) -> py::object {
      if (auto* e = extendedOf(self)) return p.read(*e);
      py::dict d = ownAttributes(self);
      if (d.contains(name)) return d[py::str(name)];
      throw py::attribute_error(name);
    });
    auto set = py::cpp_function([p, name](const py::object& self, const py::object& value) {
      if (auto* e = extendedOf(self)) return p.write(*e, value);
      ownAttributes(self)[py::str(name)] = value;
    });
    py::setattr(eventViewClass, p.name, property(get, set));
  }
}

void init(const py::object& self, const py::object& event, const py::object& serviceRef, const py::object& callback,
          const py::object& similarEPGCB) {
  // The attributes over the state come with the constructor, whoever installed it.
  publishState(py::module_::import("Screens.EventView").attr("EventViewBase"));
  auto* made = new ExtendedView(self.cast<e2::EventViewBase&>(), ref(event), ref(serviceRef), ref(callback),
                                ref(similarEPGCB));
  ownAttributes(self)[kHeld] = py::capsule(made, [](void* p) { delete static_cast<ExtendedView*>(p); });
}


}  // namespace

ExtendedView* extendedView(const e2::python::Ref& view) { return extendedOf(object(view)); }

void defineEventView(py::module_& m) {
  m.attr("StaticText") = e2::python::importModule("Components.Sources.StaticText").attr("StaticText");
  using e2::python::methodFunction;
  const auto self = py::arg("self");
  m.attr("vyx_EventView_init") = methodFunction(py::cpp_function(
      [](const py::object& self, const py::object& event, const py::object& serviceRef, const py::object& callback,
         const py::object& similarEPGCB, const py::object&, const py::object&) {
        init(self, event, serviceRef, callback, similarEPGCB);
      },
      py::name("vyx_EventView_init"), py::scope(m), self, py::arg("event"), py::arg("serviceRef"),
      py::arg("callback") = py::none(), py::arg("similarEPGCB") = py::none(), py::arg("par1") = py::none(),
      py::arg("par2") = py::none()));
  m.attr("vyx_EventView_layoutFinished") = methodFunction(py::cpp_function(
      [](const py::object& view) { extended(view).layoutFinished(); }, py::name("vyx_EventView_layoutFinished"),
      py::scope(m), py::arg("dummy")));
  m.attr("vyx_EventView_getSimilarEvents") = methodFunction(py::cpp_function(
      [](const py::object& view) { extended(view).refresh(); }, py::name("vyx_EventView_getSimilarEvents"),
      py::scope(m), self));
  m.attr("vyx_EventView_openSimilarList") = methodFunction(py::cpp_function(
      [](const py::object& view) { extended(view).openInternetInfo(); }, py::name("vyx_EventView_openSimilarList"),
      py::scope(m), py::arg("dummy")));
  m.attr("vyx_nextEvent") = methodFunction(py::cpp_function(
      [](const py::object& view) { extended(view).step(1); }, py::name("vyx_nextEvent"), py::scope(m), self));
  m.attr("vyx_prevEvent") = methodFunction(py::cpp_function(
      [](const py::object& view) { extended(view).step(-1); }, py::name("vyx_prevEvent"), py::scope(m), self));
}

}  // namespace kelvo::plugin
