// The GUI as Python sees it: widget instances in `enigma`, Screens.Screen, the session, the
// components (Components.Label, Button, Pixmap, ProgressBar, Slider), the action maps
// (Components.ActionMap, GlobalActions). Sources are in the render area.
#include "e2/gui/actions.hpp"
#include "e2/gui/bindings.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/gui/summary.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2::python {
namespace {


// Puts the widget classes into `enigma`. None of them gets a py::init, so Python code cannot
// construct one; it only reaches widgets made on the C++ side, for example through a component's
// `instance`. eWidget must stay first: pybind11 refuses to register a class whose declared base it
// does not know yet. Flags arrive as ints and are tested against 0, so any other number counts as
// on.
void bindWidgets(py::module_& m) {
  py::class_<eWidget>(m, "eWidget")
      .def("position", &eWidget::position)
      .def("size", &eWidget::size)
      .def("move", &eWidget::move)
      .def("resize", &eWidget::resize)
      .def("show", &eWidget::show)
      .def("hide", &eWidget::hide)
      .def("isVisible", &eWidget::isVisible)
      .def("setZPosition", &eWidget::setZPosition)
      .def("setTransparent", [](eWidget& w, int t) { w.setTransparent(t != 0); })
      .def("setBackgroundColor", &eWidget::setBackgroundColor)
      .def("setForegroundColor", &eWidget::setForegroundColor);
  // calculateSize measures the current text in the current font, wrapped at the label's present
  // width unless no-wrap is set. The result therefore depends on earlier setText, setFont,
  // setNoWrap and resize calls.
  py::class_<eLabel, eWidget>(m, "eLabel")
      .def("setText", &eLabel::setText)
      .def("getText", &eLabel::text)
      .def("setFont", &eLabel::setFont)
      .def("setMarkedPos", &eLabel::setMarkedPos)
      .def("setNoWrap", [](eLabel& l, int n) { l.setNoWrap(n != 0); })
      .def("calculateSize", [](eLabel& l) { return skin::textSize(l.text(), l.font(), l.size().w, !l.noWrap()); });
  // setAlphatest turns the number into the mode text the widget takes: 0 gives an empty text, 1
  // gives "on", and any other number, 2 as well as -1, gives "blend".
  py::class_<ePixmap, eWidget>(m, "ePixmap")
      .def("setPixmapFromFile", &ePixmap::setPixmap)
      // A loaded picture (gPixmapPtr: its file), a path, or None for none.
      .def("setPixmap",
           [](ePixmap& p, py::object picture) {
             // None has to be ruled out before the last branch, which reads a `path` attribute
             // that None does not have.
             if (picture.is_none()) {
               p.setPixmap("");
             } else if (py::isinstance<py::str>(picture)) {
               p.setPixmap(picture.cast<std::string>());
             } else {
               // Any object with a `path` will do; one without it raises AttributeError in the
               // calling Python code. The py::str conversion also accepts a path that is not
               // itself a text.
               p.setPixmap(py::str(picture.attr("path")).cast<std::string>());
             }
           },
           py::arg("pixmap"))
      .def("setScale", [](ePixmap& p, int s) { p.setScale(s != 0); })
      .def("setAlphatest", [](ePixmap& p, int a) { p.setAlphatest(a == 0 ? "" : a == 1 ? "on" : "blend"); });
  py::class_<eSlider, eWidget>(m, "eSlider")
      .def("setValue", &eSlider::setValue)
      .def("setRange", &eSlider::setRange);
  py::class_<eListbox, eWidget>(m, "eListbox")
      .def("getCurrentIndex", &eListbox::selectedIndex)
      .def("moveSelectionTo", &eListbox::moveSelectionTo)
      .def("setItemHeight", &eListbox::setItemHeight)
      .def("setSelectionEnable", [](eListbox& l, int e) { l.setSelectionEnabled(e != 0); })
      .def("setWrapAround", &eListbox::setWrapAround);
  py::class_<eWindow, eWidget>(m, "eWindow").def("setTitle", &eWindow::setTitle).def("getTitle", &eWindow::title);
}

// Python's view of a screen's hook list attribute.
template <Ref Screen::*Member>
void hookProperty(py::class_<Screen>& cls, const char* name) {
  // The member pointer is a template argument, so the lambdas need no capture and each
  // instantiation serves exactly one field of Screen. The setter stores whatever object it is
  // given without checking that it is a list.
  cls.def_property(
      name, [](Screen& s) { return python::object(s.*Member); },
      [](Screen& s, py::object v) { s.*Member = python::ref(v); });
}

// The instance's own attributes (a screen's class takes dynamic attributes).
py::dict instanceDict(const py::object& self) { return self.attr("__dict__"); }

// Gives a null py::object, not None, when nothing was set. The caller tests for null, so a screen
// whose session was explicitly set to None reads back None instead of falling through to its C++
// session.
py::object sessionSetOn(const py::object& self) {
  // The lookup goes to `__dict__` directly because getattr on "session" would land in the property
  // that calls this function and recurse without end.
  py::dict d = instanceDict(self);
  return d.contains("session") ? py::object(d["session"]) : py::object();
}

// py::dynamic_attr is needed for more than convenience: it gives instances the `__dict__` in which
// the session property keeps its value. No holder type is named, so the Python object owns its
// Screen through pybind11's default std::unique_ptr, and the raw pointer the factory returns
// passes into that ownership.
void bindScreen(py::module_& m) {
  auto cls = py::class_<Screen>(m, "Screen", py::dynamic_attr());
  cls.def(py::init([](Session& session, py::object parent) {
            auto* screen = new Screen(session);
            // The parent is set only when one was given, so with the default of None the new
            // screen keeps the parent state its constructor left.
            if (!parent.is_none()) setScreenParent(*screen, python::ref(parent));
            return screen;
          }),
          py::arg("session"), py::arg("parent") = py::none())
      .def_property(
          "parent",
          [](Screen& s) {
            // A null Ref stands for "no parent" in C++ and has no Python object behind it, so it
            // is translated to None here; the setter translates the other way.
            python::Ref parent = screenParent(s);
            return parent ? python::object(parent) : py::object(py::none());
          },
          [](Screen& s, py::object p) { setScreenParent(s, p.is_none() ? python::Ref() : python::ref(p)); })
      // The summary screen class for the front display; None: the session's default.
      .def("createSummary", [](Screen&) { return py::none(); })
      // A plain attribute, as screens of the framework keep it: screens of other parties set it
      // themselves, before Screen.__init__ or after. Unset, it is the session the screen was made in.
      .def_property(
          "session",
          [](py::object self) -> py::object {
            // The property wins over the instance dictionary on attribute lookup, even though its
            // value is stored there under the same name, so this lambda runs on each read. The
            // cast to Screen& comes only after the dictionary came up empty: a session set before
            // Screen.__init__ can be read without a constructed C++ screen.
            if (py::object set = sessionSetOn(self)) return set;
            return python::object(self.cast<Screen&>().session().pythonObject());
          },
          [](py::object self, py::object session) { instanceDict(self)["session"] = session; })
      .def("__setitem__", [](Screen& s, const std::string& name, py::object o) { s.setItem(name, python::ref(o)); })
      .def("__getitem__",
           [](Screen& s, const std::string& name) {
             // Tested first so that a missing name reaches Python as KeyError, which is what code
             // written for a dict catches.
             if (!s.hasItem(name)) throw py::key_error(name);
             return python::object(s.item(name));
           })
      .def("__contains__", [](Screen& s, const std::string& name) { return s.hasItem(name); })
      .def("__delitem__",
           [](Screen& s, const std::string& name) {
             // Deleting a missing name raises KeyError as well, instead of passing silently.
             if (!s.hasItem(name)) throw py::key_error(name);
             s.delItem(name);
           })
      .def("get",
           [](Screen& s, const std::string& name, py::object fallback) {
             // Unlike indexing, this does not raise for a missing name: `screen.get("x")` gives
             // None and `screen.get("x", 5)` gives 5.
             return s.hasItem(name) ? python::object(s.item(name)) : fallback;
           },
           py::arg("name"), py::arg("default") = py::none())
      .def("keys",
           [](Screen& s) {
             // A new list is built on each call, so Python code may add or delete items of the
             // screen while it loops over the result.
             py::list out;
             for (auto& [name, item] : s.items()) out.append(name);
             return out;
           })
      .def("values",
           [](Screen& s) {
             // Walks the same container as keys(), so the two lists match position by position as
             // long as no item is added or removed between the calls.
             py::list out;
             for (auto& [name, item] : s.items()) out.append(python::object(item));
             return out;
           })
      .def("setTitle", &Screen::setTitle)
      .def("getTitle", &Screen::title)
      .def_property_readonly("instance", [](Screen& s) { return &s.instance(); }, py::return_value_policy::reference_internal)
      .def_property_readonly("shown", &Screen::shown)
      .def_property_readonly("skinAttributes",
                             [](Screen& s) {
                               // The list is a copy made of (name, value) tuples, and the property
                               // has no setter, so nothing Python does to the list reaches the
                               // screen.
                               py::list out;
                               for (auto& [k, v] : s.skinAttributes()) out.append(py::make_tuple(k, v));
                               return out;
                             })
      .def("show", &Screen::show)
      .def("hide", &Screen::hide)
      .def("execBegin", &Screen::execBegin)
      .def("execEnd", &Screen::execEnd)
      .def("applySkin", &Screen::applySkin)
      .def("doClose", &Screen::doClose)
      .def("close", [](Screen& s, py::args values) { s.close(python::ref(values)); })
      // The remote-control input's keyboard mode while the screen runs (typed characters as
      // gotAsciiCode actions, or keys only).
      .def("setKeyboardModeAscii", [](Screen&) { setAsciiMode(true); })
      .def("setKeyboardModeNone", [](Screen&) { setAsciiMode(false); })
      .def_property(
          "callback", [](Screen& s) { return python::object(s.callback); }, [](Screen& s, py::object v) { s.callback = python::ref(v); })
      .def("__repr__", [](py::object self) {
        // The type is taken from the object rather than written as Screen, so a subclass shows its
        // own name: class Menu in module Screens.Menu prints as "<Screens.Menu.Menu object>".
        py::object type = py::type::of(self);
        return "<" + py::str(type.attr("__module__")).cast<std::string>() + "." +
               py::str(type.attr("__name__")).cast<std::string>() + " object>";
      });
  // The skin screen names the screen asks for (a text or a list, tried in order): unset, its
  // class name (a Python subclass's own), as screens of the framework start with, so that a
  // subclass may read and extend it. Classes that ask for other names publish their own.
  python::replaceableProperty(cls, "skinName", [](py::object self) -> py::object { return py::type::of(self).attr("__name__"); });
  // The template argument picks the field and the text is the name Python sees; nothing ties the
  // two together, so they have to be kept in step by hand.
  hookProperty<&Screen::onShow>(cls, "onShow");
  hookProperty<&Screen::onHide>(cls, "onHide");
  hookProperty<&Screen::onClose>(cls, "onClose");
  hookProperty<&Screen::onLayoutFinish>(cls, "onLayoutFinish");
  hookProperty<&Screen::onExecBegin>(cls, "onExecBegin");
  hookProperty<&Screen::onExecEnd>(cls, "onExecEnd");
  hookProperty<&Screen::onFirstExecBegin>(cls, "onFirstExecBegin");
  // A screen class that makes its screen when the object is created (the event view) leaves
  // nothing for Screen.__init__ to do when a subclass still calls it.
  py::object init = cls.attr("__init__");
  // Replaces the constructor registered above with a wrapper that holds the original in its
  // capture, so `__init__` must be read before this assignment. `self` is taken as a plain
  // py::object because on a normal first call there is no Screen yet to convert it to.
  cls.attr("__init__") = py::cpp_function(
      [init](py::object self, py::args args, py::kwargs kwargs) {
        // True once the object has its C++ value and holder. A later Screen.__init__ then returns
        // at once, its arguments ignored and the existing screen kept. On a first call the test
        // fails and the original constructor runs with all positional and keyword arguments.
        if (reinterpret_cast<py::detail::instance*>(self.ptr())->get_value_and_holder().holder_constructed()) return;
        init(self, *args, **kwargs);
      },
      py::is_method(cls));
}

// Session has no py::init, so Python code can use a session it was handed but cannot create one.
// The opening methods collect everything after the screen class in args and kwargs and pass both
// on to the C++ session.
void bindSession(py::module_& m) {
  py::class_<Session>(m, "Session", py::dynamic_attr())
      .def("open",
           [](Session& s, py::object cls, py::args args, py::kwargs kwargs) {
             return python::object(s.open(python::ref(cls), python::ref(args), python::ref(kwargs)));
           })
      .def("openWithCallback",
           [](Session& s, py::object callback, py::object cls, py::args args, py::kwargs kwargs) {
             // The callback comes before the class: `openWithCallback(done, Box, "text",
             // timeout=5)` arrives as callback done, class Box, args ("text",) and kwargs
             // {"timeout": 5}.
             return python::object(s.openWithCallback(python::ref(callback), python::ref(cls), python::ref(args), python::ref(kwargs)));
           })
      .def("instantiateDialog",
           [](Session& s, py::object cls, py::args args, py::kwargs kwargs) {
             return python::object(s.instantiateDialog(python::ref(cls), python::ref(args), python::ref(kwargs)));
           })
      .def("deleteDialog", [](Session& s, py::object dlg) { s.deleteDialog(python::ref(dlg)); })
      .def("execDialog", [](Session& s, py::object dlg) { s.execDialog(python::ref(dlg)); })
      .def("close", [](Session& s, Screen& screen, py::args values) { s.close(screen, python::ref(values)); })
      .def_property_readonly("current_dialog", [](Session& s) { return python::object(s.currentDialog()); })
      .def_property_readonly("nav",
                             [](Session& s) {
                               // Runs on every read of `nav`, and again for `screen` below, always
                               // ahead of the getter whose result is handed out. startServices
                               // must therefore tolerate being called many times.
                               s.startServices();
                               return python::object(s.navigation());
                             })
      .def_property_readonly("screen",
                             [](Session& s) {
                               s.startServices();
                               return python::object(s.globals());
                             })
      .def_property_readonly("summary",
                             [](Session& s) {
                               // The summary is kept by the session's FrontDisplay, not by the
                               // session itself; a null reference becomes None.
                               const python::Ref& summary = FrontDisplay::of(s).summary();
                               return summary ? python::object(summary) : py::object(py::none());
                             })
      .def_property_readonly("dialog_stack",
                             [](Session& s) {
                               // Copies the stack into a new list of (dialog, shown) tuples, so
                               // changing that list leaves the session's stack as it was.
                               py::list out;
                               for (auto& [dlg, shown] : s.dialogStack()) out.append(py::make_tuple(python::object(dlg), shown));
                               return out;
                             })
      .def("__repr__", [](Session&) { return "<Session>"; });
}

// Each module function first imports the module that registers its base class, because pybind11
// raises an error for a class with an unknown base. The whole family uses std::shared_ptr holders;
// a new component class must do the same, since pybind11 does not allow a default holder and a
// custom one to mix along one inheritance line.
void bindComponents() {
  registerModule("Components.GUIComponent", [](py::module_& m) {
    py::module_::import("enigma");
    // The base has no constructor for Python; only the concrete components below do. `instance` is
    // None while the component has no widget, as pybind11 turns a null pointer into None.
    py::class_<GUIComponent, std::shared_ptr<GUIComponent>>(m, "GUIComponent", py::dynamic_attr())
        .def_property_readonly("instance", &GUIComponent::instance, py::return_value_policy::reference_internal)
        .def("show", &GUIComponent::show)
        .def("hide", &GUIComponent::hide)
        .def_property("visible", &GUIComponent::visible, &GUIComponent::setVisible)
        .def("getPosition", [](GUIComponent& c) { return py::make_tuple(c.position().x, c.position().y); })
        .def("setPosition", [](GUIComponent& c, int x, int y) { c.move({x, y}); })
        .def("move", [](GUIComponent& c, int x, int y) { c.move({x, y}); })
        .def("resize", [](GUIComponent& c, int w, int h) { c.resize({w, h}); })
        .def("getSize", [](GUIComponent& c) { return py::make_tuple(c.size().w, c.size().h); })
        .def("postWidgetCreate",
             [](GUIComponent& c, eWidget* instance) {
               // None converts to a null pointer, so a call without a widget does nothing.
               if (instance) c.widgetCreated(*instance);
             })
        // The skin step: the instance takes skinAttributes (positions relative to the screen's
        // window, or to the desktop without a screen). True when there was an instance.
        .def(
            "applySkin",
            [](GUIComponent& c, py::object /*desktop*/, py::object screen) {
              // Without a widget the attributes have nothing to act on; they stay stored in the
              // component and False tells the caller that they were not applied.
              if (!c.instance()) return false;
              // Anything that is not a Screen, None included, selects the desktop size as the
              // reference.
              const eSize parent = py::isinstance<Screen>(screen) ? screen.cast<Screen&>().instance().size()
                                                                  : skin::desktopSize();
              skin::applyAttributes(*c.instance(), c.skinAttributes, parent);
              return true;
            },
            py::arg("desktop") = py::none(), py::arg("parent") = py::none())
        .def_property(
            "skinAttributes",
            [](GUIComponent& c) {
              // Python gets a copy, so appending to the returned list does not change the
              // component. To add an attribute, build the full list and assign it back.
              py::list out;
              for (auto& [k, v] : c.skinAttributes) out.append(py::make_tuple(k, v));
              return out;
            },
            [](GUIComponent& c, py::object attrs) {
              // An assignment replaces the whole set, and None just empties it.
              c.skinAttributes.clear();
              if (attrs.is_none()) return;
              // Entries are read by index, so tuples and lists both work, and both halves are
              // turned into text: ("zPosition", 2) is stored as "zPosition" and "2".
              for (auto a : attrs) c.skinAttributes.emplace_back(py::str(a[py::int_(0)]), py::str(a[py::int_(1)]));
            });
  });
  registerModule("Components.Label", [](py::module_& m) {
    py::module_::import("Components.GUIComponent");
    py::class_<Label, GUIComponent, std::shared_ptr<Label>>(m, "Label", py::dynamic_attr())
        .def(py::init<std::string>(), py::arg("text") = "")
        .def("setText", &Label::setText)
        .def("getText", &Label::getText)
        .def_property("text", &Label::getText, &Label::setText)
        .def("getSize",
             [](Label& l) {
               // Replaces the getSize of GUIComponent: for a label it is the extent of the text,
               // not the size of the widget, so code that needs the box must ask the widget.
               const eSize s = l.textExtent();
               return py::make_tuple(s.w, s.h);
             })
        .def("setMarkedPos", &Label::setMarkedPos)
        .def("setForegroundColor", &Label::setForegroundColor);
    py::class_<MultiColorLabel, Label, std::shared_ptr<MultiColorLabel>>(m, "MultiColorLabel", py::dynamic_attr())
        .def(py::init<std::string>(), py::arg("text") = "")
        .def("setForegroundColorNum", &MultiColorLabel::setForegroundColorNum)
        .def("setBackgroundColorNum", &MultiColorLabel::setBackgroundColorNum);
  });
  // This module, like Components.Button below, only publishes an existing class under another
  // path. Both names are the same class object, so isinstance and subclassing work whichever
  // module it was imported from, and a change to Label changes Button too.
  registerModule("Components.MultiColorLabel", [](py::module_& m) {
    m.attr("MultiColorLabel") = py::module_::import("Components.Label").attr("MultiColorLabel");
  });
  registerModule("Components.Button", [](py::module_& m) {
    m.attr("Button") = py::module_::import("Components.Label").attr("Label");
  });
  registerModule("Components.Pixmap", [](py::module_& m) {
    py::module_::import("Components.GUIComponent");
    py::class_<Pixmap, GUIComponent, std::shared_ptr<Pixmap>>(m, "Pixmap", py::dynamic_attr())
        .def(py::init<>())
        .def("setPixmapFromFile", &Pixmap::setPixmapFromFile)
        .def("setScale", [](Pixmap& p, int s) { p.setScale(s != 0); });
  });
  registerModule("Components.ProgressBar", [](py::module_& m) {
    py::module_::import("Components.GUIComponent");
    py::class_<ProgressBar, GUIComponent, std::shared_ptr<ProgressBar>>(m, "ProgressBar", py::dynamic_attr())
        .def(py::init<>())
        .def("setValue", &ProgressBar::setValue)
        .def("getValue", &ProgressBar::getValue)
        .def_property("value", &ProgressBar::getValue, &ProgressBar::setValue)
        .def("setRange", [](ProgressBar& p, py::object range) {
          // The range is one argument holding a pair, as in `setRange((0, 100))`; two separate
          // numbers are refused with TypeError.
          p.setRange(range[py::int_(0)].cast<int>(), range[py::int_(1)].cast<int>());
        });
  });
  registerModule("Components.Slider", [](py::module_& m) {
    py::module_::import("Components.ProgressBar");
    // Takes its methods from ProgressBar and adds only a constructor with a range, which defaults
    // to 0 to 255.
    py::class_<Slider, ProgressBar, std::shared_ptr<Slider>>(m, "Slider", py::dynamic_attr(),
                                                             "A progress bar over the given range.")
        .def(py::init<int, int>(), py::arg("min") = 0, py::arg("max") = 255);
  });
}

void bindActions() {
  registerModule("Components.ActionMap", [](py::module_& m) {
    // Lets callers give one context as a text, several as an iterable, or None for no contexts.
    auto contextList = [](py::object contexts) {
      std::vector<std::string> ctx;
      // The text case has to come first, because a str can be iterated too: "OkCancel" would
      // otherwise become eight contexts of one letter each.
      if (py::isinstance<py::str>(contexts)) {
        ctx.push_back(contexts.cast<std::string>());
      } else if (!contexts.is_none()) {
        for (auto c : contexts) ctx.push_back(py::str(c));
      }
      return ctx;
    };
    // Generic so that the std::shared_ptr keeps its concrete type on the way through, which the
    // factory of each class below has to return.
    auto withActions = [](auto map, py::object actions) {
      map->pyActions = python::ref(actions.is_none() ? py::dict() : actions);
      return map;
    };
    // The factories capture by copy: they are called long after this module function has returned
    // and its two helper lambdas are gone.
    py::class_<ActionMap, std::shared_ptr<ActionMap>>(m, "ActionMap", py::dynamic_attr())
        .def(py::init([=](py::object contexts, py::object actions, int prio) {
               return withActions(std::make_shared<ActionMap>(contextList(contexts), prio), actions);
             }),
             py::arg("contexts") = py::list(), py::arg("actions") = py::dict(), py::arg("prio") = 0)
        .def_property_readonly("actions", [](ActionMap& a) { return python::object(a.pyActions); })
        .def_property_readonly("contexts", &ActionMap::contexts)
        .def_property_readonly("prio", &ActionMap::prio)
        .def_property_readonly("enabled", &ActionMap::enabled)
        .def("setEnabled", [](ActionMap& a, bool e) { a.setEnabled(e); })
        .def("execBegin", &ActionMap::execBegin)
        .def("execEnd", &ActionMap::execEnd)
        .def("action", [](ActionMap& a, py::object contexts, const std::string& action) {
          // A context that is not a text, such as a list, is passed on as an empty one. The result
          // is the int 1 or 0 rather than a bool, with 0 meaning that the map has no such action
          // and the key may go on.
          std::string ctx = py::isinstance<py::str>(contexts) ? contexts.cast<std::string>() : std::string();
          return a.action(ctx, action) ? 1 : 0;
        });
    py::class_<NumberActionMap, ActionMap, std::shared_ptr<NumberActionMap>>(m, "NumberActionMap", py::dynamic_attr())
        .def(py::init([=](py::object contexts, py::object actions, int prio) {
               return withActions(std::make_shared<NumberActionMap>(contextList(contexts), prio), actions);
             }),
             py::arg("contexts") = py::list(), py::arg("actions") = py::dict(), py::arg("prio") = 0);
    // The helpable maps take the screen that lists their help first; the help texts of
    // (handler, text) pairs are kept in the actions table as given.
    py::class_<HelpableActionMap, ActionMap, std::shared_ptr<HelpableActionMap>>(m, "HelpableActionMap", py::dynamic_attr())
        .def(py::init([=](py::object, py::object context, py::object actions, int prio, py::object) {
               return withActions(std::make_shared<HelpableActionMap>(contextList(context), prio), actions);
             }),
             py::arg("parent"), py::arg("context"), py::arg("actions") = py::dict(), py::arg("prio") = 0,
             py::arg("description") = py::none());
    // Derives from NumberActionMap, whose constructor sets numberMap, so digit actions get their
    // digit here too. It takes no `description`, so a fifth positional argument raises TypeError.
    py::class_<HelpableNumberActionMap, NumberActionMap, std::shared_ptr<HelpableNumberActionMap>>(
        m, "HelpableNumberActionMap", py::dynamic_attr())
        .def(py::init([=](py::object, py::object context, py::object actions, int prio) {
               return withActions(std::make_shared<HelpableNumberActionMap>(contextList(context), prio), actions);
             }),
             py::arg("parent"), py::arg("context"), py::arg("actions") = py::dict(), py::arg("prio") = 0);
  });
  registerModule("GlobalActions", [](py::module_& m) {
    // Created without actions; handlers are added later through the `actions` of the published
    // object.
    auto map = py::module_::import("Components.ActionMap").attr("ActionMap")(py::make_tuple("GlobalActions"));
    // No screen owns this map, so nothing else in this module would start it. Beginning its exec
    // here, with no matching execEnd, keeps it in play independently of the dialog on top.
    map.attr("execBegin")();
    m.attr("globalActionMap") = map;
  });
}

}  // namespace

// getDesktop(0): the screen the GUI draws on (its size is the skin's desktop size).
struct Desktop {};

// The order follows the dependencies between types. "enigma" is registered twice, each call adding
// its own part to the same module name. eDesktop.size returns an eSize, which registerSkinModules
// provides, so that one is expected to have run before.
void registerGuiModules() {
  registerModule("enigma", bindWidgets);
  registerModule("enigma", [](py::module_& m) {
    py::class_<Desktop>(m, "eDesktop").def("size", [](Desktop&) { return skin::desktopSize(); });
    // The number is accepted and ignored: each call returns a fresh Desktop, which holds no state,
    // so all of them report the same size.
    m.def("getDesktop", [](int) { return Desktop{}; }, py::arg("which") = 0);
    // The animation of the windows that open next: a number, or a text holding one.
    m.def("setAnimation_current", [](py::object animation) { skin::setWindowAnimation(py::int_(animation)); },
          py::arg("animation"));
  });
  registerModule("e2host", bindSession);
  registerModule("Screens.Screen", [](py::module_& m) {
    // The screen bindings hand out windows and take a Session in their constructor, so the modules
    // that register those types are loaded first.
    py::module_::import("enigma");
    py::module_::import("e2host");
    bindScreen(m);
  });
  registerModule("Screens.SimpleSummary", [](py::module_& m) {
    py::module_::import("Screens.Screen");
    // Screen is named as the base, and without the import above pybind11 would not know it yet.
    py::class_<SimpleSummary, Screen> cls(m, "SimpleSummary", py::dynamic_attr());
    cls.def(py::init([](Session& session, py::object parent) {
              return new SimpleSummary(session, parent.is_none() ? python::Ref() : python::ref(parent));
            }),
            py::arg("session"), py::arg("parent") = py::none());
    // The names it asks for, which the screen (or a subclass) may replace.
    python::replaceableProperty(cls, "skinName", [](py::object self) -> py::object {
      return py::cast(self.cast<SimpleSummary&>().summaryNames());
    });
    // Set on the class, not on instances, so a Python subclass replaces it simply by defining its
    // own `skin`.
    cls.attr("skin") = SimpleSummary::kSkin;
  });
  bindComponents();
  bindActions();
  // The dispatcher is a single shared object that holds plain pointers to bound maps, while maps
  // made from Python live and die with their Python objects. Clearing it on stop keeps those
  // pointers from being used once the maps go away.
  onStop([] { ActionDispatcher::instance().clear(); });
}

}  // namespace e2::python
