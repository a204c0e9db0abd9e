/*
 * Links elements into a chain, sends changes, exec state and show or hide calls down it, and lets
 * an element read values from its source. Calls going down look the method up on each neighbour's
 * Python object and walk a copy of the downstream list. Connecting sets both directions of a link,
 * and disconnectAll() takes both apart, which destroy() relies on. Poll adds a timer that follows
 * its enabled flag and the suspended flag flipped by execBegin() and execEnd().
 */
#include "e2/render/element.hpp"

#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

// Calls a method of a chain element, logging what escapes it (one faulty element never stops
// the others).
void callOn(const py::object& element, const char* method, const py::object& arg = py::object()) {
  python::callLogged(method, [&] {
    // Only an empty handle means "no argument"; Python's None is an object and is passed on.
    if (arg) {
      element.attr(method)(arg);
    } else {
      element.attr(method)();
    }
  });
}

// A fresh downstream list: a CList of Components.Element once that module is loaded (elements
// are made by classes bound there), else a plain list.
python::Ref newDownstreamList() {
  // Looks among the modules already loaded and never starts an import itself.
  if (PyObject* module = PyImport_GetModule(py::str("Components.Element").ptr())) {
    py::object m = py::reinterpret_steal<py::object>(module);
    if (py::hasattr(m, "CList")) return python::ref(m.attr("CList")());
  }
  PyErr_Clear();
  return python::Ref::steal(PyList_New(0));
}

// The downstream list as it is now (a copy: an element may connect or disconnect meanwhile).
py::list downstreamCopy(const python::Ref& list) {
  return py::reinterpret_steal<py::list>(PySequence_List(list.get()));
}
}  // namespace

Element::Element() : downstream_(newDownstreamList()), cache_(python::Ref::steal(PyDict_New())) {}

Element::~Element() = default;

python::Ref Element::self() const {
  py::object me = py::cast(this, py::return_value_policy::reference);
  return python::ref(me);
}

void Element::clearCache() { PyDict_Clear(cache_.get()); }

void Element::changed(const python::Ref& what) {
  // The cache goes first, so a downstream element that reads back during its own changed() gets
  // fresh values.
  clearCache();
  py::object w = python::object(what);
  for (auto d : downstreamCopy(downstream_)) callOn(py::reinterpret_borrow<py::object>(d), "changed", w);
}

void Element::notify(Change kind) {
  py::object me = python::object(self());
  me.attr("changed")(py::make_tuple(static_cast<int>(kind)));
}

void Element::connectDownstream(const python::Ref& element) {
  // There is no check for duplicates: an element connected twice is listed twice and gets each
  // call twice.
  py::list list = py::reinterpret_borrow<py::list>(python::object(downstream_));
  list.append(python::object(element));
}

void Element::connectUpstream(const python::Ref& source) { source_ = source; }

void Element::connect(const python::Ref& source) {
  py::object me = python::object(self());
  // The upstream link comes first, so the element can already read its source when the source
  // learns of it; if this call throws, the source never lists the element.
  me.attr("connectUpstream")(python::object(source));
  python::object(source).attr("connectDownstream")(me);
}

void Element::disconnectAll() {
  py::object me = python::object(self());
  if (source_) {
    py::object src = python::object(source_);
    // src keeps the source alive after this reset, while its list is still being edited.
    source_.reset();
    if (py::hasattr(src, "downstream_elements")) {
      py::object list = src.attr("downstream_elements");
      if (py::isinstance<py::list>(list)) {
        py::list l = py::reinterpret_borrow<py::list>(list);
        // Runs from the end so that a deletion shifts only entries already visited: in [a, me, b,
        // me] index 3 goes, then index 1, leaving [a, b].
        for (Py_ssize_t i = PyList_GET_SIZE(l.ptr()) - 1; i >= 0; --i) {
          if (PyList_GET_ITEM(l.ptr(), i) == me.ptr()) PySequence_DelItem(l.ptr(), i);
        }
      }
    }
  }
  py::list mine = downstreamCopy(downstream_);
  // Empties the list in place, because Python shares this very object; the copy in mine still
  // names the elements to unlink.
  PyList_SetSlice(downstream_.get(), 0, PY_SSIZE_T_MAX, nullptr);
  for (auto d : mine) {
    if (py::isinstance<Element>(d)) {
      Element& e = d.cast<Element&>();
      // An element that has since been given another source keeps it.
      if (e.source_.get() == me.ptr()) e.source_.reset();
    }
  }
  clearCache();
}

void Element::doSuspend(bool) {}

void Element::execBegin() {
  if (!suspended_) return;
  // The flag flips before the hooks run: Poll::sync() reads it through suspended() to decide on
  // the timer, and a nested execBegin() returns at once.
  suspended_ = false;
  py::object me = python::object(self());
  doSuspend(false);
  if (py::hasattr(me, "doSuspend")) callOn(me, "doSuspend", py::int_(0));
  for (auto d : downstreamCopy(downstream_)) callOn(py::reinterpret_borrow<py::object>(d), "execBegin");
}

void Element::execEnd() {
  if (suspended_) return;
  suspended_ = true;
  py::object me = python::object(self());
  doSuspend(true);
  if (py::hasattr(me, "doSuspend")) callOn(me, "doSuspend", py::int_(1));
  for (auto d : downstreamCopy(downstream_)) callOn(py::reinterpret_borrow<py::object>(d), "execEnd");
}

// Unlike exec, no state is kept here, so repeated calls are all passed on.
void Element::onShow() {
  for (auto d : downstreamCopy(downstream_)) callOn(py::reinterpret_borrow<py::object>(d), "onShow");
}

void Element::onHide() {
  for (auto d : downstreamCopy(downstream_)) callOn(py::reinterpret_borrow<py::object>(d), "onHide");
}

// Goes through Python so that a subclass's own disconnectAll() runs.
void Element::destroy() { python::object(self()).attr("disconnectAll")(); }

python::Ref Element::sourceAttr(const char* name) const {
  if (!source_) return {};
  py::object src = python::object(source_);
  // A property's getter runs for this test and again for the read below; one that raises here
  // counts as missing.
  if (!py::hasattr(src, name)) return {};
  py::object v = src.attr(name);
  if (v.is_none()) return {};
  return python::ref(v);
}

std::optional<std::string> Element::sourceText() const {
  python::Ref v = sourceAttr("text");
  if (!v) return std::nullopt;
  // Any object is turned into text by str(), so a number 42 reads as "42"; None was already
  // filtered out by sourceAttr().
  return py::str(python::object(v)).cast<std::string>();
}

std::optional<long long> Element::sourceValue() const {
  const python::Ref v = sourceAttr("value");
  return v ? python::wholeNumber(python::object(v)) : std::nullopt;
}
std::optional<long long> Element::sourceRange() const {
  const python::Ref v = sourceAttr("range");
  return v ? python::wholeNumber(python::object(v)) : std::nullopt;
}

std::optional<bool> Element::sourceBoolean() const {
  if (!source_) return std::nullopt;
  py::object src = python::object(source_);
  if (!py::hasattr(src, "boolean")) return std::nullopt;
  // Judged by Python truth without sourceAttr(), so a None here gives false rather than nothing.
  return py::bool_(src.attr("boolean")).cast<bool>();
}

// ---- Poll -----------------------------------------------------------------------------------

Poll::Poll(std::string arguments) : Converter(std::move(arguments)) {
  // The Python object is looked up at each tick, not now, as it need not exist yet during
  // construction. callOn logs a failing poll().
  timer_.callback().append([this] {
    py::object me = python::object(self());
    callOn(me, "poll");
  });
}

void Poll::setPollInterval(long ms) {
  interval_ = ms;
  // A stopped timer is left alone; sync() uses the new interval when it next starts it.
  if (timer_.isActive()) timer_.start(interval_);
}

void Poll::setPollEnabled(bool enabled) {
  enabled_ = enabled;
  sync();
}

void Poll::poll() { notify(CHANGED_POLL); }

void Poll::doSuspend(bool suspended) {
  // Must be read before sync(), which may start the timer; a converter that was already polling
  // gets no extra poll.
  const bool wasPolling = timer_.isActive();
  sync();
  // Back in exec: what the converter shows may have changed meanwhile, so it polls at once
  // rather than a whole interval later.
  if (!suspended && enabled_ && !wasPolling) callOn(python::object(self()), "poll");
}

void Poll::sync() {
  if (enabled_ && (whileSuspended_ || !suspended())) {
    // A running timer is not restarted, so repeated calls do not push the next poll back.
    if (!timer_.isActive()) timer_.start(interval_);
  } else {
    timer_.stop();
  }
}

void Poll::destroy() {
  // Cleared so that a later sync(), from an execBegin() for instance, does not start the timer
  // again.
  enabled_ = false;
  timer_.stop();
  Converter::destroy();
}

}  // namespace e2::render
