// The skin-component framework as Python sees it: Components.Element (Element, cached),
// Components.Sources.{Source,StaticText,Boolean}, Components.Converter.{Converter,Poll},
// Components.Renderer.Renderer and the host's renderers (Label, FixedLabel, Pixmap, Progress,
// RunningText, VRunningText). What is simplest written in Python is in clist.py, cached.py,
// poll.py and event_source.py.
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/frozen.hpp"  // generated: this area's .py files, compiled
#include "e2/render/renderer.hpp"
#include "e2/render/sources.hpp"

namespace e2::python {
namespace {

using namespace e2::render;

// None is kept as an empty reference (a chain link not set).
Ref refUnlessNone(const py::handle& h) { return h.is_none() ? Ref() : Ref::borrow(h.ptr()); }

// Element's names, bound on Element and again on each class of the host below it (Source,
// Converter, Renderer). Renderer has two C++ bases (Element and GUIComponent); the binding layer
// then finds the Element in an object of another class only by trying each class below Element in
// turn, each miss raising and dropping an AttributeError. Bound on the object's own class, the
// skin's chains (changed, connect, onShow, ...) reach it at once.
template <typename T, typename... Options>
void defineElementApi(py::class_<T, Options...>& cls) {
  // None and the empty reference stand for each other in both directions: assigning None stores an
  // empty Ref, and reading an empty one gives None, so C++ code only has to test the Ref.
  cls.def_property(
         "source", [](T& e) { return python::object(e.source()); },
         [](T& e, py::object s) { e.setSource(refUnlessNone(s)); })
      .def_property_readonly("downstream_elements", [](T& e) { return python::object(e.downstream()); })
      .def_property_readonly("master",
                             [](T& e) {
                               // The first downstream element, or None when there is none: [a, b]
                               // gives a, [] gives None. reinterpret_borrow neither converts nor
                               // checks, so downstream() has to hold a real Python list.
                               py::list d = py::reinterpret_borrow<py::list>(python::object(e.downstream()));
                               return d.size() ? py::object(d[0]) : py::none();
                             })
      .def_property_readonly("cache", [](T& e) { return python::object(e.cache()); })
      .def_property_readonly("suspended", [](const T& e) { return e.suspended(); })
      .def("changed", [](T& e, py::object what) { e.changed(refUnlessNone(what)); }, py::arg("what"))
      .def("connectDownstream", [](T& e, py::object d) { e.connectDownstream(refUnlessNone(d)); })
      .def("connectUpstream", [](T& e, py::object s) { e.connectUpstream(refUnlessNone(s)); })
      .def("connect", [](T& e, py::object s) { e.connect(refUnlessNone(s)); })
      .def("disconnectAll", [](T& e) { e.disconnectAll(); })
      .def("execBegin", [](T& e) { e.execBegin(); })
      .def("execEnd", [](T& e) { e.execEnd(); })
      .def("onShow", [](T& e) { e.onShow(); })
      .def("onHide", [](T& e) { e.onHide(); })
      .def("destroy", [](T& e) { e.destroy(); });
}

void bindElement(py::module_& m) {
  runEmbedded(frozen::kClist, m.attr("__dict__"));
  // dynamic_attr gives instances a __dict__, so Python code can set attributes of its own on them.
  // The shared_ptr holder has to be the same on each class below, since pybind11 refuses a derived
  // class whose holder kind differs from its base's.
  auto cls = py::class_<Element, std::shared_ptr<Element>>(m, "Element", py::dynamic_attr());
  cls.def(py::init<>());
  defineElementApi(cls);
  // The constants become class attributes holding plain Python integers, so they are reached
  // through Element and its subclasses alike.
  for (auto [name, value] : {std::pair{"CHANGED_DEFAULT", CHANGED_DEFAULT}, {"CHANGED_ALL", CHANGED_ALL},
                             {"CHANGED_CLEAR", CHANGED_CLEAR}, {"CHANGED_SPECIFIC", CHANGED_SPECIFIC},
                             {"CHANGED_POLL", CHANGED_POLL}}) {
    cls.attr(name) = static_cast<int>(value);
  }
  runEmbedded(frozen::kCached, m.attr("__dict__"));
}

void bindSources() {
  registerModule("Components.Sources.Source", [](py::module_& m) {
    // Imported for its effect: it binds Element. pybind11 raises an error when a class names a C++
    // base that is not registered yet, so each init here first imports the module that binds its
    // base.
    py::module_::import("Components.Element");
    py::class_<Source, Element, std::shared_ptr<Source>> cls(m, "Source", py::dynamic_attr());
    cls.def(py::init<>());
    defineElementApi(cls);
  });
  registerModule("Components.Sources.StaticText", [](py::module_& m) {
    py::module_::import("Components.Sources.Source");
    // Takes the element names by inheritance from Source. setText, getText and the `text` property
    // all go through the same two C++ methods, so a change made by any of them takes the same
    // path.
    py::class_<StaticText, Source, std::shared_ptr<StaticText>>(m, "StaticText", py::dynamic_attr())
        .def(py::init<std::string>(), py::arg("text") = "")
        .def("setText", &StaticText::setText)
        .def("getText", &StaticText::text)
        .def_property("text", &StaticText::text, &StaticText::setText);
  });
  // Has no C++ class: the module's whole content comes from event_source.py, run in its namespace
  // at import.
  registerModule("Components.Sources.Event",
                 [](py::module_& m) { runEmbedded(frozen::kEventSource, m.attr("__dict__")); });
  registerModule("Components.Sources.Boolean", [](py::module_& m) {
    py::module_::import("Components.Sources.Source");
    py::class_<Boolean, Source, std::shared_ptr<Boolean>>(m, "Boolean", py::dynamic_attr())
        .def(py::init([](bool fixed, py::object function, py::object destroy, long poll) {
               // A None for function or destroy becomes an empty Ref, so the C++ side can tell
               // "not given" from a callable without knowing Python's None.
               return std::make_shared<Boolean>(fixed, refUnlessNone(function), refUnlessNone(destroy), poll);
             }),
             py::arg("fixed") = false, py::arg("function") = py::none(), py::arg("destroy") = py::none(),
             py::arg("poll") = 0)
        .def("getBoolean", &Boolean::boolean)
        .def("setBoolean", &Boolean::setBoolean)
        .def_property("boolean", &Boolean::boolean, &Boolean::setBoolean);
  });
}

void bindConverters() {
  registerModule("Components.Converter.Converter", [](py::module_& m) {
    py::module_::import("Components.Element");
    py::class_<Converter, Element, std::shared_ptr<Converter>> cls(m, "Converter", py::dynamic_attr());
    defineElementApi(cls);
    cls.def(py::init([](py::object arguments) {
               // Arguments of any type are taken as their str(): 5 becomes "5". None is singled
               // out because str() would turn it into the text "None"; it gives an empty string.
               return std::make_shared<Converter>(arguments.is_none() ? std::string() : std::string(py::str(arguments)));
             }),
             py::arg("arguments") = py::none())
        .def_property_readonly("converter_arguments", &Converter::arguments);
  });
  registerModule("Components.Converter.Poll", [](py::module_& m) {
    py::module_::import("Components.Converter.Converter");
    // The class is named PollConverter although the module is Poll. Its constructor takes text
    // only: unlike Converter's, it refuses None or a number with a TypeError.
    py::class_<Poll, Converter, std::shared_ptr<Poll>>(m, "PollConverter", py::dynamic_attr())
        .def(py::init<std::string>(), py::arg("arguments") = "")
        .def_property("poll_interval", &Poll::pollInterval, &Poll::setPollInterval)
        .def_property("poll_enabled", &Poll::pollEnabled, &Poll::setPollEnabled)
        .def("poll", &Poll::poll);
    // Runs after the binding, so that poll.py finds PollConverter in the namespace it runs in.
    runEmbedded(frozen::kPoll, m.attr("__dict__"));
  });
}

// Publishes one renderer R as class `name` in `module`. The init captures the pointers, not the
// characters, and runs only at import, so name and widget must be string literals or otherwise
// live as long as the program.
template <typename R>
void hostRenderer(const char* module, const char* name, const char* widget) {
  registerModule(module, [name, widget](py::module_& m) {
    py::module_::import("Components.Renderer.Renderer");
    // GUI_WIDGET is set on the class itself and hides the eWidget inherited from Renderer. It ends
    // the chain because attr() returns an accessor, not the class.
    py::class_<R, Renderer, std::shared_ptr<R>>(m, name, py::dynamic_attr())
        .def(py::init<>())
        .attr("GUI_WIDGET") = py::module_::import("enigma").attr(widget);
  });
}

void bindRenderers() {
  registerModule("Components.Renderer.Renderer", [](py::module_& m) {
    // Both bases must be bound before Renderer names them, hence the two imports.
    py::module_::import("Components.Element");
    py::module_::import("Components.GUIComponent");
    py::class_<Renderer, Element, GUIComponent, std::shared_ptr<Renderer>> cls(m, "Renderer", py::dynamic_attr());
    // Defined on Renderer itself for the lookup cost described at defineElementApi; the host's
    // renderers below inherit these names from here.
    defineElementApi(cls);
    // applySkin accepts desktop and parent so that callers may pass them, but uses neither.
    cls.def(py::init<>())
        .def("applySkin", [](Renderer& r, py::object, py::object) { return r.applySkin(); },
             py::arg("desktop") = py::none(), py::arg("parent") = py::none())
        .def("postWidgetCreate",
             [](Renderer& r, eWidget* instance) {
               // pybind11 passes None as a null pointer, so postWidgetCreate(None) does nothing.
               if (instance) r.widgetCreated(*instance);
             })
        .attr("GUI_WIDGET") = py::module_::import("enigma").attr("eWidget");
  });
  hostRenderer<LabelRenderer>("Components.Renderer.Label", "Label", "eLabel");
  hostRenderer<FixedLabelRenderer>("Components.Renderer.FixedLabel", "FixedLabel", "eLabel");
  hostRenderer<PixmapRenderer>("Components.Renderer.Pixmap", "Pixmap", "ePixmap");
  hostRenderer<ProgressRenderer>("Components.Renderer.Progress", "Progress", "eSlider");
  // Running texts scroll on the box; here they show their text as a label does.
  for (const char* name : {"RunningText", "VRunningText"}) {
    // name is captured by value: the init runs at import, long after the loop variable is gone,
    // while the literal it points to remains.
    registerModule(std::string("Components.Renderer.") + name, [name](py::module_& m) {
      // The very same class object as Label, not a subclass: isinstance cannot tell them apart,
      // and its __name__ stays "Label".
      m.attr(name) = py::module_::import("Components.Renderer.Label").attr("Label");
    });
  }
}

}  // namespace

// Has to run before any of these modules is first imported. The inits in this file run only at
// import and import their own bases, so the order among them here is free.
void registerRenderModules() {
  registerModule("Components.Element", bindElement);
  // An alias for the one CList class, so objects made through either path have the same type;
  // importing it loads Components.Element too.
  registerModule("Tools.CList", [](py::module_& m) { m.attr("CList") = py::module_::import("Components.Element").attr("CList"); });
  bindSources();
  bindConverters();
  bindRenderers();
  registerServiceSourceModules();
  registerConverterModules();
  registerRecordingConverterModule();
  registerServiceDossierModule();
  registerVolumeConverterModule();
  registerNextEventConverterModule();
  registerTimerIndicatorModule();
  registerReceptionConverterModule();
  registerSystemStatusModule();
  registerNewsModules();
}

}  // namespace e2::python
