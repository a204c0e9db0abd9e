/*
 * Puts elements on a screen by name and drives two sources whose setters store a value and then
 * notify. The switch can ask a Python function at each reading instead, with a timer sending poll
 * notices until it is suspended.
 */
#include "e2/render/sources.hpp"

#include "e2/gui/screen.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2::render {

namespace py = pybind11;

void addElement(Screen& screen, const std::string& name, std::shared_ptr<Element> element) {
  screen.setItem(name, python::ref(py::cast(std::move(element))));
}

void StaticText::setText(std::string text) {
  text_ = std::move(text);
  notify(CHANGED_ALL);
}

Boolean::Boolean(bool fixed, python::Ref function, python::Ref onDestroy, long pollMs)
    : fixed_(fixed), function_(std::move(function)), onDestroy_(std::move(onDestroy)), pollMs_(pollMs) {
  timer_.callback().append([this] {
    python::callLogged("Boolean poll", [&] { notify(CHANGED_POLL); });
  });
}

bool Boolean::boolean() const {
  if (!function_) return fixed_;
  py::object fn = py::reinterpret_borrow<py::object>(function_.get());
  return py::bool_(fn()).cast<bool>();
}

void Boolean::setBoolean(bool value) {
  fixed_ = value;
  notify(CHANGED_ALL);
}

void Boolean::doSuspend(bool suspended) {
  if (pollMs_ > 0 && !suspended) {
    timer_.start(pollMs_);
  } else {
    timer_.stop();
  }
}

void Boolean::destroy() {
  timer_.stop();
  // The hook is moved out and both members are cleared before it runs, so a second destroy(), even
  // from inside the hook, does not call it again.
  python::Ref fn = std::move(onDestroy_);
  function_.reset();
  onDestroy_.reset();
  if (fn) python::callLogged("Boolean destroy hook", [&] { py::reinterpret_borrow<py::object>(fn.get())(); });
  Source::destroy();
}

}  // namespace e2::render
