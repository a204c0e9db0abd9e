/*
 * Turns changes that arrive from a source into updates of a GUI widget. The base class makes the
 * widget for the chosen kind and applies the skin's attributes to it; each concrete renderer then
 * reads the source anew in changed() and pushes text, picture or progress into the widget. Without
 * a widget of the expected kind a change does nothing, so the widget must exist before changes can
 * show.
 */
#include "e2/render/renderer.hpp"

#include <algorithm>

#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"
#include "e2/text/number.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {
// Reads the kind from the first item of a tuple or list; nothing, an empty sequence or a first
// item that is no int counts as CHANGED_DEFAULT.
int changeKind(const python::Ref& what) {
  if (!what) return CHANGED_DEFAULT;
  py::object w = py::reinterpret_borrow<py::object>(what.get());
  if (py::isinstance<py::tuple>(w) || py::isinstance<py::list>(w)) {
    if (py::len(w) > 0 && py::isinstance<py::int_>(w[py::int_(0)])) return w[py::int_(0)].cast<int>();
  }
  return CHANGED_DEFAULT;
}
}  // namespace

std::unique_ptr<eWidget> Renderer::makeWidget() const {
  switch (widget_) {
    case Widget::Label:
      return std::make_unique<eLabel>();
    case Widget::Pixmap:
      return std::make_unique<ePixmap>();
    case Widget::Slider:
      return std::make_unique<eSlider>();
    case Widget::Plain:
      break;
  }
  return std::make_unique<eWidget>();
}

bool Renderer::applySkin() {
  if (!instance()) return false;
  skin::applyAttributes(*instance(), skinAttributes, parentSize_);
  return true;
}

// Leaves the chain first, then drops the widget.
void Renderer::destroy() {
  Element::destroy();
  destroyInstance();
}

void LabelRenderer::changed(const python::Ref& what) {
  auto* label = dynamic_cast<eLabel*>(instance());
  if (!label) return;
  if (changeKind(what) == CHANGED_CLEAR) {
    label->setText("");
  } else {
    label->setText(sourceText().value_or(""));
  }
}

void PixmapRenderer::changed(const python::Ref& what) {
  auto* pix = dynamic_cast<ePixmap*>(instance());
  // A clear keeps the last picture and its visibility.
  if (!pix || changeKind(what) == CHANGED_CLEAR) return;
  if (python::Ref p = sourceAttr("pixmap")) {
    py::object o = py::reinterpret_borrow<py::object>(p.get());
    if (py::isinstance<py::str>(o)) {
      pix->setPixmap(o.cast<std::string>());
    } else if (py::hasattr(o, "path")) {
      pix->setPixmap(py::str(o.attr("path")).cast<std::string>());
    }
  }
  // A source without a boolean leaves the visibility as it is.
  if (auto b = sourceBoolean()) setVisible(*b);
}

void ProgressRenderer::changed(const python::Ref& what) {
  auto* slider = dynamic_cast<eSlider*>(instance());
  if (!slider) return;
  long long range = sourceRange().value_or(100);
  long long value = changeKind(what) == CHANGED_CLEAR ? 0 : sourceValue().value_or(0);
  // The slider counts in int: a larger range is scaled down, value with it.
  constexpr long long kMax = 0x7fffffff;
  if (range > kMax) {
    // A range of twice kMax halves the value, so the share shown stays the same.
    value = text::wholePart(static_cast<double>(value) * kMax / static_cast<double>(range)).value_or(0);
    range = kMax;
  }
  slider->setRange(0, static_cast<int>(range));
  slider->setValue(static_cast<int>(std::clamp<long long>(value, -kMax - 1, kMax)));
}

}  // namespace e2::render
