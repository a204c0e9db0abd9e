// The host's converters, list source and further renderers as Python sees them: each at its
// import path (Components.Converter.ClockToText.ClockToText, Components.Sources.List.List,
// Components.Renderer.Listbox.Listbox, ...), with the getters skins and plug-ins read.
#include <cstddef>
#include <type_traits>

#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/render/pictures.hpp"
#include "e2/render/renderers.hpp"

namespace e2::python {
namespace {

using namespace e2::render;

// Gives None under the type py::object, which is also what py::cast returns, so both arms of a ?:
// and mixed return statements agree on one type.
py::object none() { return py::none(); }

// An empty optional becomes None, which lets Python tell a missing value from a real zero: an
// optional holding 0 arrives as 0, an empty one as None.
template <typename T>
py::object optional(const std::optional<T>& v) {
  return v ? py::cast(*v) : none();
}

// The null test comes before the conversion, so a getter whose object is absent reads as None in
// Python.
py::object refObject(const Ref& r) { return r ? python::object(r) : none(); }

// A converter class at Components.Converter.<name>, over Converter (or Poll for polling ones).
template <typename C, typename Base = Converter, typename Define>
void converter(const char* name, Define define) {
  // The module body captures name as a bare pointer, so the text must live for as long as the body
  // may run. The callers in this file pass string literals, which meet that; the c_str() of a
  // temporary string would not.
  registerModule(std::string("Components.Converter.") + name, [name, define](py::module_& m) {
    // pybind11 refuses to create a class whose C++ base it has not yet registered, so the base's
    // module is imported before the class_ line. The choice follows Base: EventTime, declared over
    // Poll, imports Components.Converter.Poll, and a converter without an explicit base imports
    // Components.Converter.Converter.
    py::module_::import(std::is_same_v<Base, Poll> ? "Components.Converter.Poll" : "Components.Converter.Converter");
    // The shared_ptr holder lets C++ code and the Python object own one instance together.
    // dynamic_attr gives each instance a __dict__, so Python code can hang attributes of its own
    // on it.
    py::class_<C, Base, std::shared_ptr<C>> cls(m, name, py::dynamic_attr());
    // None turns into an empty string, and other arguments go through str(), so a skin's 5 reaches
    // the constructor as "5". What the empty string means is up to the converter: EventName takes
    // it as its Name mode, while MovieInfo has no entry for it and reports an argument fault.
    cls.def(py::init([](py::object type) {
              return std::make_shared<C>(type.is_none() ? std::string() : std::string(py::str(type)));
            }),
            py::arg("type") = py::none());
    // The class already has its constructor here, so define only adds members. It is a generic
    // lambda, which spares each caller from spelling out the full py::class_ type.
    define(cls);
  });
}

// Define may be left out, take the class alone, or take the class and its module; the branches
// below sort out which at compile time.
template <typename R, typename Define = std::nullptr_t>
void renderer(const char* name, const char* widget, Define define = nullptr) {
  // name and widget are kept as bare pointers, with the same lifetime rule as in converter().
  registerModule(std::string("Components.Renderer.") + name, [name, widget, define](py::module_& m) {
    py::module_::import("Components.Renderer.Renderer");
    py::class_<R, Renderer, std::shared_ptr<R>> cls(m, name, py::dynamic_attr());
    cls.def(py::init<>());
    // GUI_WIDGET is set on the class, so it can be read before an instance exists. The widget type
    // is looked up by name while the module body runs, and a name the enigma module lacks raises
    // there rather than when a screen is built.
    cls.attr("GUI_WIDGET") = py::module_::import("enigma").attr(widget);
    // if constexpr is needed because only the matching call would compile. A lambda with one
    // parameter fails the two-argument test and goes to the second branch; the default nullptr
    // matches neither call and ends in the last one.
    if constexpr (std::is_invocable_v<Define, decltype(cls)&, py::module_&>) {
      define(cls, m);
    } else if constexpr (!std::is_same_v<Define, std::nullptr_t>) {
      define(cls);
    } else {
      (void)define;  // nothing to add to the class
    }
  });
}

template <typename Cls>
void textProperty(Cls& cls) {
  using C = typename Cls::type;
  // The property and the method both call text() at each read, so nothing is cached at this level
  // and Python sees what the converter computes at that moment.
  cls.def_property_readonly("text", [](C& c) { return c.text(); }).def("getText", [](C& c) { return c.text(); });
}

template <typename Cls>
void booleanProperty(Cls& cls) {
  using C = typename Cls::type;
  // Same pairing as textProperty: attribute and getter are two spellings of one call and cannot
  // drift apart.
  cls.def_property_readonly("boolean", [](C& c) { return c.boolean(); })
      .def("getBoolean", [](C& c) { return c.boolean(); });
}

// The variant has three shapes in Python: a plain int for a single time, a tuple (duration, part)
// for a span, where part may itself be None, and None when there is no time. Python callers have
// to tell an int from a tuple before they calculate with it.
py::object eventTime(const EventTime::Time& t) {
  if (auto* n = std::get_if<long long>(&t)) return py::int_(*n);
  if (auto* s = std::get_if<EventTime::Span>(&t)) return py::make_tuple(s->duration, optional(s->part));
  return none();
}

void registerTimeConverters() {
  converter<ClockToText>("ClockToText", [](auto& cls) {
    textProperty(cls);
    // The mode crosses the border as a plain int in both directions, so the C++ enum needs no
    // Python type of its own; its numeric values are what Python code depends on.
    cls.def_property(
        "type", [](ClockToText& c) { return static_cast<int>(c.mode()); },
        [](ClockToText& c, int m) { c.setMode(static_cast<ClockToText::Mode>(m)); });
  });
  converter<EventTime, Poll>("EventTime", [](auto& cls) {
    cls.def_property_readonly("time", [](EventTime& c) { return eventTime(c.time()); })
        .def("getTime", [](EventTime& c) { return eventTime(c.time()); })
        .def_property_readonly("value", [](EventTime& c) { return optional(c.value()); })
        .def("getValue", [](EventTime& c) { return optional(c.value()); });
    // A class attribute copied from the constant when the module body runs, so it can be read
    // without an instance.
    cls.attr("range") = EventTime::kRange;
  });
  converter<RemainingToText>("RemainingToText", [](auto& cls) { textProperty(cls); });
  converter<ProgressToText>("ProgressToText", [](auto& cls) { textProperty(cls); });
  converter<ServiceTime>("ServiceTime", [](auto& cls) {
    // An absent time reads as None through optional(), in the property and the getter alike.
    cls.def_property_readonly("time", [](ServiceTime& c) { return optional(c.time()); })
        .def("getTime", [](ServiceTime& c) { return optional(c.time()); });
  });
}

void registerEventConverters() {
  // Both members are bound because one class serves text and yes/no modes. In Pdc mode the text is
  // empty and boolean carries the answer; in the other modes boolean is False.
  converter<EventName>("EventName", [](auto& cls) {
    textProperty(cls);
    booleanProperty(cls);
  });
  converter<MovieInfo>("MovieInfo", [](auto& cls) { textProperty(cls); });
}

void registerServiceConverters() {
  converter<ServiceName>("ServiceName", [](auto& cls) { textProperty(cls); });
  converter<ServicePicon>("ServicePicon", [](auto& cls) { textProperty(cls); });
  converter<ServiceInfo>("ServiceInfo", [](auto& cls) {
    textProperty(cls);
    booleanProperty(cls);
    cls.def_property_readonly("value", [](ServiceInfo& c) { return c.value(); });
  });
  converter<FrontendInfo>("FrontendInfo", [](auto& cls) {
    textProperty(cls);
    booleanProperty(cls);
    cls.def_property_readonly("value", [](FrontendInfo& c) { return c.value(); })
        .def_property_readonly("range", &FrontendInfo::range);
  });
  converter<ServicePosition, Poll>("ServicePosition", [](auto& cls) {
    textProperty(cls);
    // Each of these numbers may be missing, and then reads as None, so a gauge or label has to
    // allow for None as well as 0.
    cls.def_property_readonly("value", [](ServicePosition& c) { return optional(c.value()); })
        .def_property_readonly("position", [](ServicePosition& c) { return optional(c.position()); })
        .def_property_readonly("length", [](ServicePosition& c) { return optional(c.length()); })
        .def_property_readonly("cutlist", [](ServicePosition& c) { return refObject(c.cutlist()); });
    cls.attr("range") = ServicePosition::kRange;
  });
  converter<ServiceOrbitalPosition>("ServiceOrbitalPosition", [](auto& cls) { textProperty(cls); });
  converter<TransponderInfo>("TransponderInfo", [](auto& cls) { textProperty(cls); });
  converter<RotorPosition>("RotorPosition", [](auto& cls) { textProperty(cls); });
  converter<CryptoInfo>("CryptoInfo", [](auto& cls) {
    textProperty(cls);
    booleanProperty(cls);
  });
  converter<ClientsStreaming>("ClientsStreaming", [](auto& cls) {
    textProperty(cls);
    booleanProperty(cls);
    cls.def_property_readonly("data", [](ClientsStreaming&) { return py::list(); });
  });
  // The string sets both the import path and the Python class name, so Python knows this class as
  // TunerInfo although its C++ name is longer.
  converter<TunerInfoConverter>("TunerInfo", [](auto& cls) {
    textProperty(cls);
    booleanProperty(cls);
    cls.def_property_readonly("value", [](TunerInfoConverter& c) { return c.value(); })
        .def("getValue", [](TunerInfoConverter& c) { return c.value(); });
  });
}

void registerValueConverters() {
  converter<ConditionalShowHide>("ConditionalShowHide", [](auto& cls) {
    // What the source says passes through, so a label below shows it.
    auto passed = [](ConditionalShowHide& c, const char* name) {
      // Starts as None and is replaced only once the read has succeeded, so an attribute read that
      // throws leaves None as the value to return.
      py::object value = py::none();
      guarded("ConditionalShowHide pass-through", [&] { value = read::attr(c.source(), name); });
      return value;
    };
    // Each lambda copies its own name pointer, so the four properties do not end up sharing the
    // last one. The pointers stay valid after the loop because they point at string literals.
    for (const char* name : {"text", "value", "range", "time"}) {
      cls.def_property_readonly(name, [name, passed](ConditionalShowHide& c) { return passed(c, name); });
    }
    cls.def("getText", [passed](ConditionalShowHide& c) { return passed(c, "text"); });
  });
  converter<ValueRange>("ValueRange", [](auto& cls) { booleanProperty(cls); });
  converter<ValueBitTest>("ValueBitTest", [](auto& cls) { booleanProperty(cls); });
  converter<MenuEntryCompare>("MenuEntryCompare", [](auto& cls) { booleanProperty(cls); });
  converter<SensorToText>("SensorToText", [](auto& cls) { textProperty(cls); });
}

// Members shared by list-like converters. index reads as None when there is none, but its setter
// takes an int, so a None that was read cannot be written back: pybind11 raises TypeError for it.
template <typename Cls>
void listConverterMembers(Cls& cls) {
  using C = typename Cls::type;
  cls.def_property_readonly("content", [](C& c) { return refObject(c.content()); })
      .def_property(
          "index", [](C& c) { return optional(c.index()); }, [](C& c, int i) { c.setIndex(i); })
      .def("getIndex", [](C& c) { return optional(c.index()); })
      .def("setIndex", [](C& c, int i) { c.setIndex(i); })
      .def_property_readonly("current", [](C& c) { return refObject(c.current()); })
      .def("getCurrent", [](C& c) { return refObject(c.current()); })
      .def("selectionChanged", &C::selectionChanged)
      .def("entry_changed", &C::entryChanged);
}

void registerListConverters() {
  converter<StringList>("StringList", [](auto& cls) { listConverterMembers(cls); });
  // Registered by hand because converter() would import the plain Converter module, while this
  // class derives from StringList and needs that one registered first. The list members, such as
  // content and index, come by inheritance from the StringList binding.
  registerModule("Components.Converter.TemplatedMultiContent", [](py::module_& m) {
    py::module_::import("Components.Converter.StringList");
    py::class_<TemplatedMultiContent, StringList, std::shared_ptr<TemplatedMultiContent>> cls(m, "TemplatedMultiContent",
                                                                                               py::dynamic_attr());
    // args has no default and is not passed through str(), unlike in converter(), so leaving it
    // out or passing None raises TypeError.
    cls.def(py::init<std::string>(), py::arg("args"))
        .def_property_readonly("selectionEnabled", [](TemplatedMultiContent& c) { return optional(c.selectionEnabled()); })
        .def_property_readonly("scrollbarMode", [](TemplatedMultiContent& c) { return optional(c.scrollbarMode()); })
        .def_property_readonly("active_style", [](TemplatedMultiContent& c) { return optional(c.activeStyle()); });
  });
}

void registerListSource() {
  registerModule("Components.Sources.List", [](py::module_& m) {
    py::module_::import("Components.Sources.Source");
    // Several Python names share one C++ method: down is selectNext, up is selectPrevious,
    // setCurrentIndex is setIndex. A Python subclass that overrides one name therefore leaves its
    // twin unchanged. The properties bound straight to fields, such as item_height, fonts and
    // disable_callbacks, only store the new value; no method runs on a write.
    py::class_<ListSource, Source, std::shared_ptr<ListSource>> cls(m, "List", py::dynamic_attr());
    // None for list becomes a null Ref, not an empty Python list, and setList and the list
    // property do the same. updateList makes no such exception and hands its object on as it is.
    cls.def(py::init([](py::object list, bool wrap, int itemHeight, py::object fonts) {
              // When fonts is None a new list is created for this instance, so two sources never
              // share one default list.
              return std::make_shared<ListSource>(list.is_none() ? Ref() : ref(list), wrap, itemHeight,
                                                  ref(fonts.is_none() ? py::object(py::list()) : fonts));
            }),
            py::arg("list") = py::none(), py::arg("enableWrapAround") = false, py::arg("item_height") = 25,
            py::arg("fonts") = py::none())
        .def_property(
            "list", [](ListSource& s) { return python::object(s.list()); },
            [](ListSource& s, py::object l) { s.setList(l.is_none() ? Ref() : ref(l)); })
        .def("setList", [](ListSource& s, py::object l) { s.setList(l.is_none() ? Ref() : ref(l)); })
        .def("getList", [](ListSource& s) { return python::object(s.list()); })
        .def("updateList", [](ListSource& s, py::object l) { s.updateList(ref(l)); })
        .def("entry_changed", &ListSource::entryChanged)
        .def("modifyEntry", [](ListSource& s, int i, py::object data) { s.modifyEntry(i, ref(data)); })
        .def("count", &ListSource::count)
        .def("selectionChanged", &ListSource::selectionChanged)
        .def_property_readonly("current", [](ListSource& s) { return refObject(s.current()); })
        .def("getCurrent", [](ListSource& s) { return refObject(s.current()); })
        .def_property(
            "index", [](ListSource& s) { return optional(s.index()); }, &ListSource::setIndex)
        .def("getIndex", [](ListSource& s) { return optional(s.index()); })
        .def("getSelectedIndex", [](ListSource& s) { return optional(s.index()); })
        .def("setIndex", &ListSource::setIndex)
        .def("setCurrentIndex", &ListSource::setIndex)
        .def("selectNext", &ListSource::selectNext)
        .def("selectPrevious", &ListSource::selectPrevious)
        .def("down", &ListSource::selectNext)
        .def("up", &ListSource::selectPrevious)
        .def("pageUp", &ListSource::pageUp)
        .def("pageDown", &ListSource::pageDown)
        .def("top", &ListSource::top)
        .def("bottom", &ListSource::bottom)
        .def_property("style", &ListSource::style, &ListSource::setStyle)
        .def("getStyle", &ListSource::style)
        .def("setStyle", &ListSource::setStyle)
        .def_property(
            "onSelectionChanged", [](ListSource& s) { return python::object(s.onSelectionChanged); },
            [](ListSource& s, py::object v) { s.onSelectionChanged = ref(v); })
        .def_readwrite("disable_callbacks", &ListSource::disableCallbacks)
        .def_readwrite("enableWrapAround", &ListSource::enableWrapAround)
        .def_readwrite("item_height", &ListSource::itemHeight)
        .def_property(
            "fonts", [](ListSource& s) { return python::object(s.fonts); }, [](ListSource& s, py::object v) { s.fonts = ref(v); });
  });
}

void registerRenderers() {
  renderer<ListboxRenderer>("Listbox", "eListbox", [](auto& cls) {
    // Assigning None to content passes a null Ref, which is how Python takes the content away from
    // the listbox.
    cls.def_property(
           "content", [](ListboxRenderer& r) { return refObject(r.contentObject()); },
           [](ListboxRenderer& r, py::object c) { r.setContent(c.is_none() ? Ref() : ref(c)); })
        // ListView's members through lambdas: a member pointer of a second base is no method of
        // the bound class.
        .def_property(
            "index", [](ListboxRenderer& r) { return r.index(); }, [](ListboxRenderer& r, int i) { r.moveToIndex(i); })
        .def("getIndex", [](ListboxRenderer& r) { return r.index(); })
        .def("moveToIndex", [](ListboxRenderer& r, int i) { r.moveToIndex(i); })
        .def_property_readonly("current", [](ListboxRenderer& r) { return refObject(r.current()); })
        .def("move",
             [](ListboxRenderer& r, int how) {
               using Move = ListView::Move;
               // The position in this table is the number Python passes to move(): 0 is Up, 3 is
               // End, 5 is PageDown. Reordering the entries would silently change what existing
               // callers do, whatever the order of the enum itself.
               static constexpr Move moves[] = {Move::Up, Move::Down, Move::Top, Move::End, Move::PageUp, Move::PageDown};
               // Numbers outside the table, such as -1 or 6, are ignored without an exception. The
               // limit 6 is the table's length and has to change along with it.
               if (how >= 0 && how < 6) r.moveSelection(moves[how]);
             })
        .def("entry_changed", [](ListboxRenderer& r, int i) { r.entryChanged(i); })
        .def_property(
            "selection_enabled", [](ListboxRenderer& r) { return r.isSelectionEnabled(); },
            [](ListboxRenderer& r, bool on) { r.selectionEnabled(on); })
        .def_property(
            "wrap_around", [](ListboxRenderer& r) { return r.wrapAround(); },
            [](ListboxRenderer& r, bool on) { r.setWrapAround(on); });
  });
  renderer<PositionGaugeRenderer>("PositionGauge", "eSlider", [](auto& cls) {
    cls.def("cutlist_changed", &PositionGaugeRenderer::cutlistChanged);
  });
  renderer<PiconRenderer>("Picon", "ePixmap");
  // Adds a function to the same import path as the Picon class registered just above, so
  // registerModule has to run both bodies for that name; otherwise the class or the function would
  // be absent.
  registerModule("Components.Renderer.Picon", [](py::module_& m) {
    // Calls a static method, so Python can work out a picon name without creating a renderer.
    m.def("getPiconName", [](const std::string& reference) { return PiconRenderer::piconName(reference); });
  });
  renderer<ChannelNumberRenderer>("ChannelNumber", "eLabel");
  renderer<PigRenderer>("Pig", "eWidget");
  renderer<NextEpgInfoRenderer>("NextEpgInfo", "eLabel");
  renderer<VideoSizeRenderer>("VideoSize", "eLabel");
  // This lambda takes the module as well, because pratePath belongs to the module and not to the
  // class.
  renderer<AgeBadgeRenderer>("agebadge", "ePixmap", [](auto& cls, py::module_& m) {
    using R = AgeBadgeRenderer;
    // Python's showPoster runs evaluate(), so code that looks for the C++ side of it must search
    // for that name.
    cls.def("delay", &R::delay)
        .def("showPoster", &R::evaluate)
        .def_property_readonly("timer", [](const R& r) { return python::object(r.timer().pythonObject()); });
    // The current skin's badge folder, as it stands when read.
    liveGlobal(m, "pratePath", [] { return py::str(R::pictureFolder()); });
  });
  renderer<GlyphPaneRenderer>("glyphpane", "ePixmap", [](auto& cls) {
    cls.def_property_readonly("path", &GlyphPaneRenderer::folder)
        .def_property_readonly("pngname", &GlyphPaneRenderer::name);
  });
  // updatePicon ignores its argument. The None default lets Python call it directly as well as
  // from a callback that passes picture information.
  renderer<GlyphLcdRenderer>("glyphlcd", "ePixmap", [](auto& cls) {
    using R = GlyphLcdRenderer;
    cls.def_property_readonly("PicLoad", [](const R& r) { return r.sharedLoader(); })
        .def_property_readonly("path", &R::folder)
        .def_property_readonly("piconsize", [](const R& r) { return py::make_tuple(r.decodeSize().w, r.decodeSize().h); })
        .def_property_readonly("pngname", [](const R& r) -> py::object {
          // name() is dereferenced only after it has been tested. The lambda states its return
          // type because py::str and py::none differ, and deduction from two different types would
          // not compile.
          if (r.name()) return py::str(*r.name());
          return py::none();
        })
        .def("updatePicon", [](R& r, const py::object&) { r.pictureDecoded(); }, py::arg("picInfo") = py::none());
  });
}

}  // namespace

// The modules for Converter, Poll, Source and Renderer are not registered here, yet the bodies
// import them, so they must be importable by the time a body runs. Each body imports its own base,
// which spares it from relying on the order of these calls.
void registerConverterModules() {
  registerTimeConverters();
  registerEventConverters();
  registerServiceConverters();
  registerValueConverters();
  registerListConverters();
  registerListSource();
  registerRenderers();
}

}  // namespace e2::python
