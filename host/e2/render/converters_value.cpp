// Value and visibility converters: ConditionalShowHide, ValueRange, ValueBitTest,
// MenuEntryCompare, SensorToText.
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/text/format.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {
// Setting the attribute can run the element's own Python code, so each element gets its own logged
// call instead of sharing one for the whole list.
void setVisibleLogged(const py::handle& element, bool visible) {
  python::callLogged("ConditionalShowHide visibility", [&] { element.attr("visible") = visible; });
}
}  // namespace

// ---- ConditionalShowHide ----------------------------------------------------------------------

ConditionalShowHide::ConditionalShowHide(const std::string& arguments) : Converter(arguments) {
  // Words may come in any order, as in "Blink,500". A number sets only the blink time and doesn't
  // turn blinking on, and zero or a negative number is reported as a fault.
  for (const auto& w : argumentWords(arguments)) {
    if (w == "Invert") {
      invert_ = true;
    } else if (w == "Blink") {
      blink_ = true;
    } else if (auto ms = text::tryParseInt(w); ms && *ms > 0) {
      blinkMs_ = static_cast<long>(*ms);
    } else if (!w.empty()) {
      argumentFault("ConditionalShowHide", arguments, "Invert, Blink or a blink time in milliseconds");
    }
  }
  // Each tick flips every element from its own current state. The callback holds a bare pointer to
  // this converter, which is why destroy() stops the timer.
  timer_.callback().append([this] {
    for (auto d : downstreamList(*this)) setVisibleLogged(d, !py::bool_(read::attr(d, "visible")).cast<bool>());
  });
}

bool ConditionalShowHide::visibility() const {
  bool shown = true;
  guarded("ConditionalShowHide boolean", [&] {
    py::object b = read::attr(source(), "boolean");
    // Without a boolean from the source, the elements stay shown and Invert has no effect. With
    // one, Invert flips it: true != true gives false.
    if (!b.is_none()) shown = py::bool_(b).cast<bool>() != invert_;
  });
  return shown;
}

// A null pointer means all downstream elements. With Blink set, the argument isn't used, because
// the timer drives the whole list.
void ConditionalShowHide::apply(const python::Ref* only) {
  const bool shown = visibility();
  if (blink_) {
    if (shown) {
      // Started once: a source that changes faster than the blink must not hold it still.
      if (!timer_.isActive()) timer_.start(blinkMs_);
    } else {
      // The timer stops before the elements are hidden, so no later tick turns them on again.
      timer_.stop();
      for (auto d : downstreamList(*this)) setVisibleLogged(d, false);
    }
    return;
  }
  if (only) {
    setVisibleLogged(python::object(*only), shown);
  } else {
    for (auto d : downstreamList(*this)) setVisibleLogged(d, shown);
  }
}

void ConditionalShowHide::changed(const python::Ref& what) {
  // Visibility is brought up to date before the change is passed on downstream.
  apply(nullptr);
  Converter::changed(what);
}

void ConditionalShowHide::connectDownstream(const python::Ref& element) {
  // The element is connected first, then given the current visibility at once, so it needn't wait
  // for the source's next change.
  Converter::connectDownstream(element);
  apply(&element);
}

void ConditionalShowHide::destroy() {
  // Stops the ticks before the base tears down the chain that the callback walks.
  timer_.stop();
  Converter::destroy();
}

// ---- ValueRange, ValueBitTest -----------------------------------------------------------------

ValueRange::ValueRange(const std::string& arguments) : Converter(arguments) {
  const auto w = argumentWords(arguments);
  if (w.size() == 2) {
    auto lower = text::tryParseInt(w[0]);
    auto upper = text::tryParseInt(w[1]);
    // Both words must parse; otherwise bounds_ stays empty and boolean() is false for every value.
    if (lower && upper) bounds_ = std::pair{*lower, *upper};
  }
  if (!bounds_) argumentFault("ValueRange", arguments, "two numbers \"lower,upper\"");
}

// Bounds in rising order include both ends. Reversed bounds select the outside: with lower 20 and
// upper 10, the value 15 fails, while 5, 10, 20 and 25 pass.
bool ValueRange::within(long long value, long long lower, long long upper) {
  if (lower <= upper) return lower <= value && value <= upper;
  return !(upper < value && value < lower);
}

bool ValueRange::boolean() {
  bool out = false;
  guarded("ValueRange boolean", [&] {
    if (!bounds_) return;
    py::object v = read::attr(source(), "value");
    std::optional<long long> value = read::integer(v);
    // Also accepts a number held in a Python string, but only after the integer read has failed.
    if (!value && PyUnicode_Check(v.ptr())) value = text::tryParseInt(v.cast<std::string>());
    if (value) out = within(*value, bounds_->first, bounds_->second);
  });
  return out;
}

ValueBitTest::ValueBitTest(const std::string& arguments) : Converter(arguments) {
  if (auto mask = text::tryParseInt(arguments)) {
    mask_ = *mask;
  } else {
    argumentFault("ValueBitTest", arguments, "a number (the bits to test)");
  }
}

bool ValueBitTest::boolean() {
  bool out = false;
  // One shared bit is enough: mask 6 matches value 4 but not value 1. A value that isn't an
  // integer counts as 0 and matches nothing.
  guarded("ValueBitTest boolean", [&] { out = (read::integer(read::attr(source(), "value")).value_or(0) & mask_) != 0; });
  return out;
}

// ---- MenuEntryCompare -------------------------------------------------------------------------

MenuEntryCompare::MenuEntryCompare(const std::string& arguments) : Converter(arguments) {}

bool MenuEntryCompare::boolean() {
  bool out = false;
  guarded("MenuEntryCompare boolean", [&] {
    py::object current = read::attr(source(), "current");
    // The id is the third item of the current entry, so shorter entries and other types compare as
    // false.
    if ((PyTuple_Check(current.ptr()) || PyList_Check(current.ptr())) && py::len(current) > 2) {
      py::object id = current[py::int_(2)];
      out = PyUnicode_Check(id.ptr()) && id.cast<std::string>() == arguments();
    }
  });
  return out;
}

void MenuEntryCompare::connectUpstream(const python::Ref& source) {
  // Leaves the previous source's list first, so reconnecting can't leave a second hook behind.
  unhook();
  Converter::connectUpstream(source);
  guarded("MenuEntryCompare", [&] {
    py::object callbacks = read::attr(source, "onSelectionChanged");
    if (!PyList_Check(callbacks.ptr())) return;
    // The source's list holds a weak reference to the converter only: the chain owns it.
    py::object me = python::object(self());
    py::object weak = py::weakref(me);
    py::cpp_function hook([weak] {
      py::object element = weak();
      // A weak reference yields None once the converter is gone, and the hook then does nothing.
      if (!element.is_none()) element.attr("changed")(py::make_tuple(static_cast<int>(CHANGED_ALL)));
    });
    callbacks.attr("append")(hook);
    // Both the hook and its list are kept so that unhook() can later find this exact entry.
    hook_ = python::ref(hook);
    hookedList_ = python::ref(callbacks);
  });
}

void MenuEntryCompare::unhook() {
  if (hook_ && hookedList_) {
    py::list l = py::reinterpret_borrow<py::list>(python::object(hookedList_));
    // Walks backwards, since deleting an item shifts those after it. Comparing by identity leaves
    // the callbacks of others in place.
    for (Py_ssize_t i = PyList_GET_SIZE(l.ptr()) - 1; i >= 0; --i) {
      if (PyList_GET_ITEM(l.ptr(), i) == hook_.get()) PySequence_DelItem(l.ptr(), i);
    }
  }
  // Clearing both makes a second call do nothing, so disconnectAll() and destroy() may each call
  // this.
  hook_.reset();
  hookedList_.reset();
}

void MenuEntryCompare::disconnectAll() {
  // The hook goes first, so the source can't call back through it after the disconnect.
  unhook();
  Converter::disconnectAll();
}

void MenuEntryCompare::destroy() {
  unhook();
  Converter::destroy();
}

// ---- SensorToText -----------------------------------------------------------------------------

std::string SensorToText::text() {
  std::string out;
  guarded("SensorToText text", [&] {
    // For both the value and the unit, the method is asked first and the attribute serves as the
    // fallback when it gives None.
    py::object value = read::call(py::handle(source().get()), "getValue");
    if (value.is_none()) value = read::attr(source(), "value");
    auto v = read::integer(value);
    // Without an integer reading there is no text at all, not even the unit.
    if (!v) return;
    py::object unit = read::call(py::handle(source().get()), "getUnit");
    if (unit.is_none()) unit = read::attr(source(), "unit");
    const std::string u = read::text(unit);
    // The two bytes are the degree sign in UTF-8, used for C and F in place of the space: 45 with
    // "C" gives "45°C", 1200 with "rpm" gives "1200 rpm".
    out = text::pyformat("%d%s%s", *v, u == "C" || u == "F" ? "\xc2\xb0" : " ", u);
  });
  return out;
}

}  // namespace e2::render
