// Components.config: the configuration tree, its element kinds and the settings file for Python.
//
// Python objects the tree keeps (notifiers, the Python object of a node placed in a container)
// are held as strong references inside the C++ nodes and released by ConfigRoot::reset(),
// ConfigRoot::releaseForeign() (before the interpreter ends), or when the node leaves its
// container.
#include <climits>
#include <optional>

#include "e2/base/boxpath.hpp"
#include "e2/config/bindings.hpp"
#include "e2/config/config.hpp"
#include "e2/python/interpreter.hpp"
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/number.hpp"

namespace e2::python {
namespace {

// A strong reference kept by C++: dropped with the GIL held, or left alone once the interpreter
// has ended (there is nothing to release then).
std::shared_ptr<void> hold(py::handle h) {
  // The caller must hold the GIL here. The reference taken now is the one the deleter gives back,
  // so each call to hold() costs exactly one count however often the shared pointer is copied.
  h.inc_ref();
  return std::shared_ptr<void>(h.ptr(), [](void* p) {
    if (!Py_IsInitialized()) return;
    // The last copy may go away in C++ code that does not hold the GIL. Ensure also works, nested,
    // on a thread that already has it.
    PyGILState_STATE gil = PyGILState_Ensure();
    Py_DECREF(static_cast<PyObject*>(p));
    PyGILState_Release(gil);
  });
}

// Borrows: the handle adds no reference of its own and is good only while `ref`, or a copy of it,
// lives.
py::handle held(const std::shared_ptr<void>& ref) { return py::handle(static_cast<PyObject*>(ref.get())); }

// Text from the settings may not be valid UTF-8: undecodable bytes become U+FFFD.
py::str toPyStr(const std::string& s) {
  // The decoder returns a new reference, which reinterpret_steal below takes over. Borrowing it
  // there would leak one string per call.
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

// A str, or an object of a subclass, gives its own characters. Anything else goes through Python's
// str(), which may run plug-in code and raise: 5 gives "5", True gives "True".
std::string textOf(py::handle h) {
  if (PyUnicode_Check(h.ptr())) return h.cast<std::string>();
  return py::str(h).cast<std::string>();
}

ConfigValue toValue(py::handle h) {
  if (h.is_none()) return {};
  // Must come before the integer test, because Python's bool is a subclass of int: True would
  // otherwise be kept as the number 1.
  if (PyBool_Check(h.ptr())) return ConfigValue(h.ptr() == Py_True);
  if (PyLong_Check(h.ptr())) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(h.ptr(), &overflow);
    // An integer out of range sets `overflow` to 1 or -1 without raising a Python error, so
    // nothing has to be cleared before the text is taken. 2**63 is kept as "9223372036854775808".
    if (overflow == 0) return ConfigValue(v);
    return ConfigValue(textOf(h));  // wider than 64 bits: kept as its text
  }
  if (PyFloat_Check(h.ptr())) return ConfigValue(PyFloat_AsDouble(h.ptr()));
  // Strings, and anything else by its str() (the settings keep values as text anyway).
  return ConfigValue(textOf(h));
}

// The way back from toValue. An integer kept as text because of its width comes back as a str, and
// so does an object that was stored by its str().
py::object fromValue(const ConfigValue& v) {
  struct Visit {
    py::object operator()(std::monostate) const { return py::none(); }
    py::object operator()(bool b) const { return py::bool_(b); }
    py::object operator()(std::int64_t i) const { return py::int_(i); }
    py::object operator()(double d) const { return py::float_(d); }
    py::object operator()(const std::string& s) const { return toPyStr(s); }
  };
  return std::visit(Visit{}, v.get());
}

// Choices as plug-ins give them: a list of (value, text) pairs or of plain values, or a dict.
std::vector<ConfigChoice> toChoices(py::handle choices) {
  std::vector<ConfigChoice> out;
  if (PyDict_Check(choices.ptr())) {
    // The dict's keys become the values and its values the texts, in the dict's own order.
    for (auto item : py::reinterpret_borrow<py::dict>(choices)) out.push_back({toValue(item.first), textOf(item.second)});
    return out;
  }
  for (auto item : choices) {
    // Only a tuple or list of exactly two items is a pair. The string "ab" also has length 2 but
    // is a plain value, which serves as its own text; a tuple of three items becomes one choice
    // named by its str().
    if ((PyTuple_Check(item.ptr()) || PyList_Check(item.ptr())) && py::len(item) == 2) {
      auto seq = py::reinterpret_borrow<py::sequence>(item);
      out.push_back({toValue(seq[0]), textOf(seq[1])});
    } else {
      out.push_back({toValue(item), textOf(item)});
    }
  }
  return out;
}

// None means that no default was given, which is not the same as a default holding an empty
// ConfigValue. A choice whose value is None therefore cannot be named as the default through here.
std::optional<ConfigValue> optionalValue(py::handle h) {
  if (h.is_none()) return std::nullopt;
  return toValue(h);
}

std::int64_t toInt(py::handle h) {
  // Converts where the object is no int yet: "12" gives 12 and 3.9 gives 3, while "x" raises
  // ValueError and None raises TypeError.
  py::int_ i(py::reinterpret_borrow<py::object>(h));  // Python's int(), errors raised as Python's
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
  // Numbers beyond 64 bits are held at the nearest end of the range instead of failing: 10**30
  // becomes LLONG_MAX, -10**30 becomes LLONG_MIN.
  if (overflow > 0) return LLONG_MAX;
  if (overflow < 0) return LLONG_MIN;
  return v;
}

ClockTime toClock(py::handle h) {
  // The borrow checks nothing by itself. An object without a length fails in py::len with Python's
  // TypeError, and a wrong length is refused on the next line.
  auto seq = py::reinterpret_borrow<py::sequence>(h);
  if (py::len(seq) != 2) throw py::value_error("a clock value is [hour, minute]");
  return {static_cast<int>(toInt(seq[0])), static_cast<int>(toInt(seq[1]))};
}

py::list fromClock(const ClockTime& t) {
  // A new list for each read. Python code that changes an item of it does not change the element;
  // it has to assign the whole value, as in clock.value = [20, 15].
  py::list l;
  l.append(t.hour);
  l.append(t.minute);
  return l;
}

// The Python object of a node. A node in a container keeps its Python object alive, so that
// the attributes and the Python subclass of a node survive while only the tree holds it.
py::object nodeObject(const std::shared_ptr<ConfigNode>& node) {
  // pybind11 gives back the Python object already registered for this node if there is one, else
  // makes one of the node's run-time class, so a ConfigNode pointer still yields a ConfigInteger.
  py::object obj = py::cast(node);
  // The handle closes a cycle: the node holds its Python object, which holds the node through its
  // shared pointer. ConfigNode::unplace and releaseForeign break it. A node without a parent gets
  // no handle, since no container would be there to break the cycle and the node would keep itself
  // alive.
  if (node->parent() && !node->hasForeignHandle()) node->setForeignHandle(hold(obj));
  return obj;
}

void placed(ConfigNode& node, py::handle obj) {
  // Call this after the container has taken the node: before that there is no parent and nothing
  // would be kept. Unlike nodeObject it replaces a handle that is already there, so the object the
  // plug-in passed in is the one kept.
  if (node.parent()) node.setForeignHandle(hold(obj));
}

py::object elementObject(ConfigElement& e) {
  // The lock fails for an element that no shared pointer owns. Such an element is wrapped by plain
  // reference below, and that Python object must not be used after the element is gone.
  if (auto self = e.weak_from_this().lock()) return nodeObject(self);
  return py::cast(&e, py::return_value_policy::reference);
}

ConfigElement::NotifierId addPythonNotifier(ConfigElement& e, py::object fn, bool initialCall, bool immediateFeedback,
                                            bool callOnSaveOrCancel, py::object extraArgs) {
  // Checked when the notifier is added, so that the plug-in gets the error at its own call and not
  // at some later change of the value.
  if (!PyCallable_Check(fn.ptr())) throw py::type_error("a notifier must be callable");
  auto f = hold(fn);
  std::shared_ptr<void> extra;
  // The extra arguments are fixed now: a list is copied into a tuple, and later changes to it are
  // not seen. None means that there are none.
  if (!extraArgs.is_none()) extra = hold(py::tuple(extraArgs));
  // The lambda captures the two holders and not the element, which would otherwise be kept alive
  // by its own notifier list. The element comes in as the argument of each call.
  auto call = [f, extra](ConfigElement& element) {
    // A change can start in C++ code that does not hold the GIL, and everything below touches
    // Python objects, even the building of the arguments.
    py::gil_scoped_acquire gil;
    // An element outside the tree has an empty path, so its kind stands in for it.
    std::string what = "notifier of " + (element.path().empty() ? std::string(element.kind()) : element.path());
    callLogged(what, [&] {
      py::object self = elementObject(element);
      if (extra) {
        // The element comes first, then the extra arguments: extra_args=("a", 2) calls fn(element,
        // "a", 2).
        py::list args;
        args.append(self);
        for (auto a : held(extra)) args.append(a);
        held(f)(*py::tuple(args));
      } else {
        held(f)(self);
      }
    });
  };
  // The tag shares the reference held by the lambda. It is what removePythonNotifier searches by,
  // and what marks the entry as foreign for ConfigElement::releaseForeign; without it the callable
  // would stay referenced past that release. With initialCall set, the notifier runs before this
  // returns.
  return e.addNotifier(std::move(call), initialCall, immediateFeedback, callOnSaveOrCancel, std::any(f));
}

void removePythonNotifier(ConfigElement& e, py::object fn) {
  auto id = e.findNotifier([&](const std::any& tag) {
    // The pointer form of any_cast gives null for a tag of another type, so entries tagged by
    // other code are passed over without an exception.
    auto* ref = std::any_cast<std::shared_ptr<void>>(&tag);
    // Identity alone is not enough: Python makes a new bound method object each time self.method
    // is read, so the one given for removal is equal to the one added but not the same object.
    return ref && (held(*ref).is(fn) || held(*ref).equal(fn));
  });
  // findNotifier gives 0 when nothing matches, and removing an unknown function then does nothing.
  // One entry goes per call: a function added twice has to be removed twice.
  if (id) e.removeNotifier(id);
}

void setChild(ConfigSubsection& sub, py::handle self, const std::string& name, py::object value) {
  // Nodes are tested first, so a node goes into the tree even under a name with a leading
  // underscore.
  if (py::isinstance<ConfigNode>(value)) {
    auto node = value.cast<std::shared_ptr<ConfigNode>>();
    sub.set(name, node);
    placed(*node, value);
    return;
  }
  if (!name.empty() && name.front() == '_') {
    // Stores an ordinary attribute on the Python object. A plain setattr would enter the class's
    // __setattr__ and come back here without end.
    if (PyObject_GenericSetAttr(self.ptr(), py::str(name).ptr(), value.ptr()) != 0) throw py::error_already_set();
    return;
  }
  // Catches the slip of writing config.x = 5 where config.x.value = 5 was meant, which would
  // otherwise replace or hide the element.
  throw py::type_error("ConfigSubsection can only hold configuration elements, subsections and lists, not " +
                       std::string(py::str(value.get_type().attr("__name__"))));
}

// The whole hierarchy uses shared_ptr as its holder, as pybind11 needs a base and its derived
// classes to agree on that. It also lets the tree and Python own a node together.
template <typename T>
using Class = py::class_<T, std::shared_ptr<T>>;

// Neither class here has a Python constructor; plug-ins create the concrete kinds. dynamic_attr
// gives each object its own dict, so that plug-ins can set attributes on it.
void bindNodes(py::module_& m) {
  Class<ConfigNode>(m, "_ConfigNode", py::dynamic_attr())
      .def("save", &ConfigNode::save)
      .def("cancel", &ConfigNode::cancel)
      .def("isChanged", &ConfigNode::isChanged)
      .def("load", &ConfigNode::load)
      .def("__repr__", [](const ConfigNode& n) {
        return "<" + std::string(n.kind()) + (n.path().empty() ? "" : " " + n.path()) + ">";
      });

  // The value here is the text form; derived classes put a typed property over it. getValue and
  // setValue go through the Python attribute, so they reach that property, or one of a Python
  // subclass, and not this one.
  py::class_<ConfigElement, ConfigNode, std::shared_ptr<ConfigElement>>(m, "ConfigElement", py::dynamic_attr())
      .def_property(
          "value", [](ConfigElement& e) -> py::object { return toPyStr(e.valueText()); },
          [](ConfigElement& e, py::object v) { e.setValueText(textOf(v)); })
      .def("getValue", [](py::object self) { return self.attr("value"); })
      .def("setValue", [](py::object self, py::object v) { self.attr("value") = v; })
      .def("getText", [](ConfigElement& e) { return toPyStr(e.getText()); })
      .def("addNotifier", &addPythonNotifier, py::arg("notifier"), py::arg("initial_call") = true,
           py::arg("immediate_feedback") = true, py::arg("call_on_save_or_cancel") = false,
           py::arg("extra_args") = py::none())
      .def("removeNotifier", &removePythonNotifier, py::arg("notifier"))
      .def("changed", &ConfigElement::changed)
      .def("changedFinal", &ConfigElement::changedFinal)
      .def_property("save_disabled", &ConfigElement::saveDisabled, &ConfigElement::setSaveDisabled)
      .def_property("save_forced", &ConfigElement::saveForced, &ConfigElement::setSaveForced)
      .def_property_readonly("saved_value", [](const ConfigElement& e) -> py::object {
        // None when the saved state is the default: ConfigElement::save clears the saved text for
        // a value equal to its default, unless saving is forced.
        if (e.savedValue()) return toPyStr(*e.savedValue());
        return py::none();
      });
}

void bindBooleans(py::module_& m) {
  py::class_<ConfigBoolean, ConfigElement, std::shared_ptr<ConfigBoolean>>(m, "ConfigBoolean", py::dynamic_attr())
      .def(py::init([](bool def, py::object descriptions, py::object /*graphic*/) {
             auto b = std::make_shared<ConfigBoolean>(def);
             if (!descriptions.is_none()) {
               auto d = py::reinterpret_borrow<py::dict>(descriptions);
               // The dict is keyed by False and True, and a missing key gets a fixed text. As
               // Python holds 0 == False and 1 == True, {0: "off", 1: "on"} works too.
               b->setTexts(d.contains(py::bool_(false)) ? textOf(d[py::bool_(false)]) : "false",
                           d.contains(py::bool_(true)) ? textOf(d[py::bool_(true)]) : "true");
             }
             return b;
           }),
           py::arg("default") = false, py::arg("descriptions") = py::none(), py::arg("graphic") = true)
      .def_property(
          "value", [](const ConfigBoolean& b) { return b.value(); },
          [](ConfigBoolean& b, py::object v) { b.setValue(python::truthy(v)); })
      .def_property(
          "default", [](const ConfigBoolean& b) { return b.defaultValue(); },
          [](ConfigBoolean& b, py::object v) { b.setDefault(python::truthy(v)); })
      .def("toggle", &ConfigBoolean::toggle);
  // The type appears in no argument and cannot be deduced, so the calls below name it through
  // operator(). These kinds take no descriptions; `graphic` is accepted and ignored.
  auto kind = [&m]<typename T>(const char* name) {
    py::class_<T, ConfigBoolean, std::shared_ptr<T>>(m, name, py::dynamic_attr())
        .def(py::init([](bool def, py::object) { return std::make_shared<T>(def); }), py::arg("default") = false,
             py::arg("graphic") = true);
  };
  kind.template operator()<ConfigYesNo>("ConfigYesNo");
  kind.template operator()<ConfigOnOff>("ConfigOnOff");
  kind.template operator()<ConfigEnableDisable>("ConfigEnableDisable");
}

void bindSelection(py::module_& m) {
  py::class_<ConfigSelection, ConfigElement, std::shared_ptr<ConfigSelection>>(m, "ConfigSelection", py::dynamic_attr())
      .def(py::init([](py::object choices, py::object def, py::object /*graphic*/) {
             return std::make_shared<ConfigSelection>(toChoices(choices), optionalValue(def));
           }),
           py::arg("choices"), py::arg("default") = py::none(), py::arg("graphic") = true)
      .def_property(
          "value", [](const ConfigSelection& s) { return fromValue(s.value()); },
          [](ConfigSelection& s, py::object v) { s.setValue(toValue(v)); })
      .def_property(
          "default", [](const ConfigSelection& s) { return fromValue(s.defaultValue()); },
          [](ConfigSelection& s, py::object v) { s.setDefault(toValue(v)); })
      .def_property_readonly("choices",
                             [](const ConfigSelection& s) {
                               // Built afresh for each read: appending to this list does not add a
                               // choice, setChoices does.
                               py::list l;
                               for (const auto& c : s.choices()) l.append(fromValue(c.value));
                               return l;
                             })
      .def_property_readonly("description",
                             [](const ConfigSelection& s) {
                               py::dict d;
                               // Values that Python finds equal, such as 1 and True, share one
                               // key, so the dict can be shorter than `choices` and then shows the
                               // text of the later one.
                               for (const auto& c : s.choices()) d[fromValue(c.value)] = toPyStr(c.text);
                               return d;
                             })
      .def(
          "setChoices",
          [](ConfigSelection& s, py::object choices, py::object def) { s.setChoices(toChoices(choices), optionalValue(def)); },
          py::arg("choices"), py::arg("default") = py::none())
      .def_property(
          "index", [](const ConfigSelection& s) { return s.index(); },
          [](ConfigSelection& s, std::size_t i) { s.setIndex(i); })
      .def("getIndex", &ConfigSelection::index)
      .def("selectNext", &ConfigSelection::selectNext)
      .def("selectPrevious", &ConfigSelection::selectPrevious);

  py::class_<ConfigNothing, ConfigSelection, std::shared_ptr<ConfigNothing>>(m, "ConfigNothing", py::dynamic_attr())
      .def(py::init([] { return std::make_shared<ConfigNothing>(); }));
}

void bindTextAndNumbers(py::module_& m) {
  py::class_<ConfigText, ConfigElement, std::shared_ptr<ConfigText>>(m, "ConfigText", py::dynamic_attr())
      .def(py::init([](py::object def, bool fixedSize, py::object visibleWidth) {
             // False, the default, means no width and becomes 0, as do None and True. The bool
             // test has to come before toInt, which would turn True into a width of 1.
             int width = PyBool_Check(visibleWidth.ptr()) || visibleWidth.is_none() ? 0 : static_cast<int>(toInt(visibleWidth));
             return std::make_shared<ConfigText>(textOf(def), fixedSize, width);
           }),
           py::arg("default") = "", py::arg("fixed_size") = true, py::arg("visible_width") = false)
      .def_property(
          "value", [](const ConfigText& t) { return toPyStr(t.value()); },
          [](ConfigText& t, py::object v) { t.setValue(textOf(v)); })
      .def_property(
          "default", [](const ConfigText& t) { return toPyStr(t.defaultValue()); },
          [](ConfigText& t, py::object v) { t.setDefault(textOf(v)); })
      .def_property_readonly("fixed_size", &ConfigText::fixedSize)
      .def_property_readonly("visible_width", &ConfigText::visibleWidth);

  py::class_<ConfigInteger, ConfigElement, std::shared_ptr<ConfigInteger>>(m, "ConfigInteger", py::dynamic_attr())
      .def(py::init([](py::object def, py::object limits) {
             // The pair is checked for its length only; each bound goes through toInt, so one
             // wider than 64 bits is held at the end of the range. The setter of `limits` below
             // reads its pair the same way.
             auto seq = py::reinterpret_borrow<py::sequence>(limits);
             if (py::len(seq) != 2) throw py::value_error("limits are (minimum, maximum)");
             return std::make_shared<ConfigInteger>(toInt(def), ConfigInteger::Limits{toInt(seq[0]), toInt(seq[1])});
           }),
           py::arg("default") = 0, py::arg("limits") = py::make_tuple(0, 9999))
      .def_property(
          "value", [](const ConfigInteger& i) { return i.value(); },
          [](ConfigInteger& i, py::object v) { i.setValue(toInt(v)); })
      .def_property(
          "default", [](const ConfigInteger& i) { return i.defaultValue(); },
          [](ConfigInteger& i, py::object v) { i.setDefault(toInt(v)); })
      .def_property(
          "limits", [](const ConfigInteger& i) { return py::make_tuple(i.limits().first, i.limits().second); },
          [](ConfigInteger& i, py::object limits) {
            auto seq = py::reinterpret_borrow<py::sequence>(limits);
            if (py::len(seq) != 2) throw py::value_error("limits are (minimum, maximum)");
            i.setLimits({toInt(seq[0]), toInt(seq[1])});
          });

  py::class_<ConfigNumber, ConfigElement, std::shared_ptr<ConfigNumber>>(m, "ConfigNumber", py::dynamic_attr())
      .def(py::init([](py::object def) { return std::make_shared<ConfigNumber>(toInt(def)); }), py::arg("default") = 0)
      .def_property(
          "value", [](const ConfigNumber& n) { return n.value(); },
          [](ConfigNumber& n, py::object v) { n.setValue(toInt(v)); })
      .def_property(
          "default", [](const ConfigNumber& n) { return n.defaultValue(); },
          [](ConfigNumber& n, py::object v) { n.setDefault(toInt(v)); });

  py::class_<ConfigClock, ConfigElement, std::shared_ptr<ConfigClock>>(m, "ConfigClock", py::dynamic_attr())
      .def(py::init([](py::object def) {
             // Stays empty for None, which the constructor receives as "no time given". The
             // constructor takes a time in seconds, while the `default` property below speaks
             // [hour, minute].
             std::optional<std::time_t> t;
             if (!def.is_none()) {
               // A time as time.localtime() takes it: a finite number of seconds in range.
               const auto seconds = text::wholePart(py::float_(def).cast<double>());
               if (!seconds) throw py::value_error("ConfigClock: the default is no time");
               t = static_cast<std::time_t>(*seconds);
             }
             return std::make_shared<ConfigClock>(t);
           }),
           py::arg("default") = py::none())
      .def_property(
          "value", [](const ConfigClock& c) { return fromClock(c.value()); },
          [](ConfigClock& c, py::object v) { c.setValue(toClock(v)); })
      .def_property(
          "default", [](const ConfigClock& c) { return fromClock(c.defaultValue()); },
          [](ConfigClock& c, py::object v) { c.setDefault(toClock(v)); });

  py::class_<ConfigDateTime, ConfigElement, std::shared_ptr<ConfigDateTime>>(m, "ConfigDateTime", py::dynamic_attr())
      .def(py::init([](py::object def, const std::string& format, py::object increment) {
             return std::make_shared<ConfigDateTime>(static_cast<std::time_t>(toInt(def)), format, toInt(increment));
           }),
           py::arg("default"), py::arg("formatstring"), py::arg("increment") = 86400)
      .def_property(
          "value", [](const ConfigDateTime& d) { return static_cast<long long>(d.value()); },
          [](ConfigDateTime& d, py::object v) { d.setValue(static_cast<std::time_t>(toInt(v))); })
      .def_property(
          "default", [](const ConfigDateTime& d) { return static_cast<long long>(d.defaultValue()); },
          [](ConfigDateTime& d, py::object v) { d.setDefault(static_cast<std::time_t>(toInt(v))); });
}

void bindContainers(py::module_& m) {
  // Python calls __getattr__ only when its normal lookup finds nothing. A child named like a
  // method, such as "save" or "dict", is therefore reached through dict() and not as an attribute.
  py::class_<ConfigSubsection, ConfigNode, std::shared_ptr<ConfigSubsection>>(m, "ConfigSubsection", py::dynamic_attr())
      .def(py::init<>())
      .def("__getattr__",
           [](ConfigSubsection& sub, const std::string& name) {
             // A missing name raises ConfigError, which Python sees as AttributeError.
             return nodeObject(sub.get(name).shared_from_this());
           })
      .def("__setattr__", [](py::object self, const std::string& name, py::object value) {
        // Both forms of the object are passed on: the C++ subsection takes nodes, and the Python
        // object takes the underscore attributes.
        setChild(self.cast<ConfigSubsection&>(), self, name, std::move(value));
      })
      .def("__delattr__",
           [](py::object self, const std::string& name) {
             // The tree is tried first, then the Python attributes. A null value tells
             // PyObject_GenericSetAttr to delete, and it raises AttributeError when the name is in
             // neither place.
             if (self.cast<ConfigSubsection&>().remove(name)) return;
             if (PyObject_GenericSetAttr(self.ptr(), py::str(name).ptr(), nullptr) != 0) throw py::error_already_set();
           })
      .def("dict", [](ConfigSubsection& sub) {
        py::dict d;
        // Direct children only; a nested subsection appears as one node. Going through nodeObject
        // keeps Python subclasses and their attributes.
        for (const auto& node : sub.children()) d[toPyStr(node->name())] = nodeObject(node);
        return d;
      });

  py::class_<ConfigSubList, ConfigNode, std::shared_ptr<ConfigSubList>>(m, "ConfigSubList", py::dynamic_attr())
      .def(py::init<>())
      .def("append",
           [](ConfigSubList& list, py::object item) {
             if (!py::isinstance<ConfigNode>(item)) throw py::type_error("ConfigSubList can only hold configuration nodes");
             auto node = item.cast<std::shared_ptr<ConfigNode>>();
             list.append(node);
             // Comes after append, because the handle is set only on a node that has a parent.
             placed(*node, item);
           })
      .def("__len__", &ConfigSubList::size)
      .def("__getitem__",
           [](ConfigSubList& list, long i) {
             long n = static_cast<long>(list.size());
             // Negative indexes count from the end. With 3 items, -1 becomes 2, while -4 becomes
             // -1 and is refused below. __delitem__ follows the same rule.
             if (i < 0) i += n;
             if (i < 0 || i >= n) throw py::index_error("list index out of range");
             return nodeObject(list.items()[static_cast<std::size_t>(i)]);
           })
      .def("__delitem__",
           [](ConfigSubList& list, long i) {
             long n = static_cast<long>(list.size());
             if (i < 0) i += n;
             if (i < 0 || i >= n) throw py::index_error("list assignment index out of range");
             list.removeAt(static_cast<std::size_t>(i));
           })
      .def("__iter__",
           [](ConfigSubList& list) {
             // Iterates over a copy, so a loop body may append to or remove from the list without
             // disturbing the loop.
             py::list items;
             for (const auto& node : list.items()) items.append(nodeObject(node));
             return py::iter(items);
           })
      .def("remove", [](ConfigSubList& list, const ConfigNode& node) {
        if (!list.remove(node)) throw py::value_error("ConfigSubList.remove(x): x not in list");
      });

  // No constructor is bound, so Python code cannot make a second root; it uses the one set as the
  // module's `config`.
  py::class_<ConfigRoot, ConfigSubsection, std::shared_ptr<ConfigRoot>>(m, "_ConfigRoot", py::dynamic_attr())
      .def("loadFromFile", [](ConfigRoot& root, const std::string& file) { root.loadFrom(boxPath(file)); })
      .def("saveToFile", [](ConfigRoot& root, const std::string& file) { root.saveFileTo(boxPath(file)); });
}

// configfile: the settings file.
struct ConfigFile {};

void bindConfigFile(py::module_& m) {
  // The object holds no state, as each method goes to the global config(). It has no Python
  // constructor either: plug-ins use the module's `configfile`.
  py::class_<ConfigFile>(m, "ConfigFile")
      .def("load", [](ConfigFile&) { config().load(); })
      // As on the box, the settings' save does not fail the plug-in that asks for it: a file that
      // cannot be written is said in the log and on screen by the save itself.
      .def("save",
           [](ConfigFile&) {
             try {
               config().saveFile();
             } catch (const std::exception&) {
             }
           })
      .def("getResolvedKey", [](ConfigFile&, const std::string& key) -> py::object {
        // Looks in the stored settings, not in the elements. A value saved while equal to its
        // default is erased from the store, so its key gives None here unless the element forces
        // saving.
        if (auto v = config().store().find(key)) return toPyStr(std::string(*v));
        return py::none();
      });
  m.attr("configfile") = ConfigFile{};
}

// The module is built once; a later import (after the module was dropped from sys.modules)
// gets the same classes and objects, since pybind11 registers each C++ class only once.
std::optional<py::dict>& builtModule() {
  // An optional, so that the stop handler can empty it. A dict still held here at program exit
  // would be released after the interpreter has ended.
  static std::optional<py::dict> dict;
  return dict;
}

void initConfigModule(py::module_& m) {
  if (auto& built = builtModule()) {
    for (auto item : *built) {
      std::string name = py::str(item.first);
      // Names such as __name__ and __spec__ describe the module object being imported now and must
      // not be overwritten with those of the first one.
      if (name.starts_with("__") && name.ends_with("__")) continue;
      m.attr(item.first) = item.second;
    }
    return;
  }
  // Reached in the first build only, so the translator is not added again on a later import.
  // Exceptions other than ConfigError leave the try block, and pybind11 hands them to its other
  // translators.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const ConfigError& e) {
      // AttributeError is what makes hasattr() and getattr() with a default work on a subsection
      // that lacks the name.
      PyErr_SetString(PyExc_AttributeError, e.what());
    }
  });
  // The order matters: pybind11 refuses a class whose base is not registered yet, so the nodes
  // come first, and _ConfigRoot has to be known before `config` is set below.
  bindNodes(m);
  bindBooleans(m);
  bindSelection(m);
  bindTextAndNumbers(m);
  bindContainers(m);
  bindConfigFile(m);
  m.def("NoSave", [](py::object element) {
    // Returns the same Python object, so the call can wrap an element as it is placed: config.x.y
    // = NoSave(ConfigYesNo()). From then on save() leaves the store alone and load() leaves the
    // value as it is.
    element.cast<ConfigElement&>().setSaveDisabled(true);
    return element;
  });
  m.def("getConfigListEntry", [](py::args args) { return py::tuple(args); });
  // Shares ownership of the global root, so Python and C++ work on one tree.
  m.attr("config") = std::static_pointer_cast<ConfigRoot>(config().shared_from_this());
  // Set last, so that a build that throws half way is not taken for a finished one. This is the
  // module's own dict and not a copy: names set on the module later are carried to a new import
  // too.
  builtModule() = py::reinterpret_borrow<py::dict>(m.attr("__dict__"));
}

}  // namespace

void registerConfigModules() {
  registerModule("Components.config", initConfigModule);
  onStop([] {
    // Drops the notifiers added from Python and the Python objects kept by nodes. This and the
    // reset below must run while the interpreter is still up, since hold() releases nothing
    // afterwards.
    config().releaseForeign();
    builtModule().reset();
  });
}

}  // namespace e2::python
