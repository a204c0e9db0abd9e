// The skin-component framework as Python sees it: Components.Element (Element, cached),
// Components.Sources.{Source,StaticText,Boolean}, Components.Converter.{Converter,Poll},
// Components.Renderer.Renderer and the host's renderers (Label, FixedLabel, Pixmap, Progress,
// RunningText, VRunningText).
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/renderer.hpp"
#include "e2/render/sources.hpp"

namespace e2::python {
namespace {

using namespace e2::render;

// None is kept as an empty reference (a chain link not set).
Ref refUnlessNone(const py::handle& h) { return h.is_none() ? Ref() : Ref::borrow(h.ptr()); }

// Python source run in a published module's namespace (what is simplest written in Python).
void runIn(py::module_& m, const char* source) {
  py::object scope = m.attr("__dict__");
  if (!scope.contains("__builtins__")) scope["__builtins__"] = py::module_::import("builtins");
  py::exec(source, scope);
}

// cached: a property getter whose value is kept until the element's changed() runs.
constexpr const char* kCached = R"PY(
def cached(f):
    def wrapper(self):
        cache = getattr(self, "cache", None)
        if cache is None:
            return f(self)
        if f in cache:
            return cache[f]
        value = cache[f] = f(self)
        return value
    wrapper.__name__ = f.__name__
    wrapper.__doc__ = f.__doc__
    return wrapper
)PY";

// The Poll mix-in of Python converters (class X(Poll, Converter), Poll.__init__(self)). The
// timer reaches the converter through a weak reference, so a polling converter is freed as soon
// as its chain lets it go.
constexpr const char* kPoll = R"PY(
import weakref
from enigma import eTimer

class Poll(object):
    def __init__(self):
        self.__timer = eTimer()
        me = weakref.ref(self)
        def timeout():
            element = me()
            if element is not None:
                element.poll()
        self.__timer.callback.append(timeout)
        self.__interval = 1000
        self.__enabled = False

    def __sync(self):
        if self.__enabled and not getattr(self, "suspended", False):
            if not self.__timer.isActive():
                self.__timer.start(self.__interval)
        else:
            self.__timer.stop()

    def __setInterval(self, interval):
        self.__interval = interval
        if self.__timer.isActive():
            self.__timer.start(interval)

    def __setEnabled(self, enabled):
        self.__enabled = bool(enabled)
        self.__sync()

    poll_interval = property(lambda self: self.__interval, __setInterval)
    poll_enabled = property(lambda self: self.__enabled, __setEnabled)

    def doSuspend(self, suspended):
        self.__sync()

    def poll(self):
        self.changed((self.CHANGED_POLL,))

    def destroy(self):
        self.__enabled = False
        self.__timer.stop()
        destroy = getattr(super(Poll, self), "destroy", None)
        if destroy is not None:
            destroy()
)PY";

// The list of an element's downstream elements: a call on it reaches every element
// (self.downstream_elements.changed(what)), as other parties' converters write it.
constexpr const char* kCList = R"PY(
class CList(list):
    def __getattr__(self, name):
        return CList([getattr(element, name) for element in self])

    def __call__(self, *args, **kwargs):
        for element in self:
            element(*args, **kwargs)
)PY";

void bindElement(py::module_& m) {
  runIn(m, kCList);
  auto cls = py::class_<Element, std::shared_ptr<Element>>(m, "Element", py::dynamic_attr());
  cls.def(py::init<>())
      .def_property(
          "source", [](Element& e) { return python::object(e.source()); },
          [](Element& e, py::object s) { e.setSource(refUnlessNone(s)); })
      .def_property_readonly("downstream_elements", [](Element& e) { return python::object(e.downstream()); })
      .def_property_readonly("master",
                             [](Element& e) {
                               py::list d = py::reinterpret_borrow<py::list>(python::object(e.downstream()));
                               return d.size() ? py::object(d[0]) : py::none();
                             })
      .def_property_readonly("cache", [](Element& e) { return python::object(e.cache()); })
      .def_property_readonly("suspended", &Element::suspended)
      .def("changed", [](Element& e, py::object what) { e.changed(refUnlessNone(what)); }, py::arg("what"))
      .def("connectDownstream", [](Element& e, py::object d) { e.connectDownstream(refUnlessNone(d)); })
      .def("connectUpstream", [](Element& e, py::object s) { e.connectUpstream(refUnlessNone(s)); })
      .def("connect", [](Element& e, py::object s) { e.connect(refUnlessNone(s)); })
      .def("disconnectAll", &Element::disconnectAll)
      .def("execBegin", &Element::execBegin)
      .def("execEnd", &Element::execEnd)
      .def("onShow", &Element::onShow)
      .def("onHide", &Element::onHide)
      .def("destroy", &Element::destroy);
  for (auto [name, value] : {std::pair{"CHANGED_DEFAULT", CHANGED_DEFAULT}, {"CHANGED_ALL", CHANGED_ALL},
                             {"CHANGED_CLEAR", CHANGED_CLEAR}, {"CHANGED_SPECIFIC", CHANGED_SPECIFIC},
                             {"CHANGED_POLL", CHANGED_POLL}}) {
    cls.attr(name) = static_cast<int>(value);
  }
  runIn(m, kCached);
}

// An event for the widgets of a screen (the event view's): set with newEvent.
constexpr const char* kEventSource = R"PY(
from Components.Sources.Source import Source

class Event(Source):
    def __init__(self):
        Source.__init__(self)
        self.evt = None

    def getCurrentEvent(self):
        return self.evt

    event = property(getCurrentEvent)

    def newEvent(self, event):
        if self.evt is None or self.evt != event:
            self.evt = event
            self.changed((self.CHANGED_ALL,) if event is not None else (self.CHANGED_CLEAR,))
)PY";

void bindSources() {
  registerModule("Components.Sources.Source", [](py::module_& m) {
    py::module_::import("Components.Element");
    py::class_<Source, Element, std::shared_ptr<Source>>(m, "Source", py::dynamic_attr()).def(py::init<>());
  });
  registerModule("Components.Sources.StaticText", [](py::module_& m) {
    py::module_::import("Components.Sources.Source");
    py::class_<StaticText, Source, std::shared_ptr<StaticText>>(m, "StaticText", py::dynamic_attr())
        .def(py::init<std::string>(), py::arg("text") = "")
        .def("setText", &StaticText::setText)
        .def("getText", &StaticText::text)
        .def_property("text", &StaticText::text, &StaticText::setText);
  });
  registerModule("Components.Sources.Event", [](py::module_& m) { runIn(m, kEventSource); });
  registerModule("Components.Sources.Boolean", [](py::module_& m) {
    py::module_::import("Components.Sources.Source");
    py::class_<Boolean, Source, std::shared_ptr<Boolean>>(m, "Boolean", py::dynamic_attr())
        .def(py::init([](bool fixed, py::object function, py::object destroy, long poll) {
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
    py::class_<Converter, Element, std::shared_ptr<Converter>>(m, "Converter", py::dynamic_attr())
        .def(py::init([](py::object arguments) {
               return std::make_shared<Converter>(arguments.is_none() ? std::string() : std::string(py::str(arguments)));
             }),
             py::arg("arguments") = py::none())
        .def_property_readonly("converter_arguments", &Converter::arguments);
  });
  registerModule("Components.Converter.Poll", [](py::module_& m) {
    py::module_::import("Components.Converter.Converter");
    py::class_<Poll, Converter, std::shared_ptr<Poll>>(m, "PollConverter", py::dynamic_attr())
        .def(py::init<std::string>(), py::arg("arguments") = "")
        .def_property("poll_interval", &Poll::pollInterval, &Poll::setPollInterval)
        .def_property("poll_enabled", &Poll::pollEnabled, &Poll::setPollEnabled)
        .def("poll", &Poll::poll);
    runIn(m, kPoll);
  });
}

template <typename R>
void hostRenderer(const char* module, const char* name, const char* widget) {
  registerModule(module, [name, widget](py::module_& m) {
    py::module_::import("Components.Renderer.Renderer");
    py::class_<R, Renderer, std::shared_ptr<R>>(m, name, py::dynamic_attr())
        .def(py::init<>())
        .attr("GUI_WIDGET") = py::module_::import("enigma").attr(widget);
  });
}

void bindRenderers() {
  registerModule("Components.Renderer.Renderer", [](py::module_& m) {
    py::module_::import("Components.Element");
    py::module_::import("Components.GUIComponent");
    py::class_<Renderer, Element, GUIComponent, std::shared_ptr<Renderer>>(m, "Renderer", py::dynamic_attr())
        .def(py::init<>())
        .def("applySkin", [](Renderer& r, py::object, py::object) { return r.applySkin(); },
             py::arg("desktop") = py::none(), py::arg("parent") = py::none())
        .def("postWidgetCreate",
             [](Renderer& r, eWidget* instance) {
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
    registerModule(std::string("Components.Renderer.") + name, [name](py::module_& m) {
      m.attr(name) = py::module_::import("Components.Renderer.Label").attr("Label");
    });
  }
}

}  // namespace

void registerRenderModules() {
  registerModule("Components.Element", bindElement);
  registerModule("Tools.CList", [](py::module_& m) { m.attr("CList") = py::module_::import("Components.Element").attr("CList"); });
  bindSources();
  bindConverters();
  bindRenderers();
  registerServiceSourceModules();
  registerConverterModules();
}

}  // namespace e2::python
