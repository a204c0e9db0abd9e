#pragma once
// Renderers: the end of a chain, an element and a GUI component at once. The skin makes the
// renderer, connects it, gives it the widget's attributes, makes its widget in the screen's
// window (the kind GUI_WIDGET names), applies the skin and sends changed((CHANGED_DEFAULT,)) once;
// from then on each change reaching it updates the widget.
#include <memory>

#include "e2/gui/component.hpp"
#include "e2/render/element.hpp"

namespace e2::render {

class Renderer : public Element, public GUIComponent {
 public:
  // The widget kinds a renderer makes (GUI_WIDGET in Python: eLabel, ePixmap, eSlider, ...).
  enum class Widget { Plain, Label, Pixmap, Slider };
  explicit Renderer(Widget kind = Widget::Plain) : widget_(kind) {}

  Widget widgetKind() const { return widget_; }
  void setWidgetKind(Widget kind) { widget_ = kind; }
  // The size the skin's positions and sizes are taken against (the screen's window).
  eSize parentSize() const { return parentSize_; }
  void setParentSize(eSize s) { parentSize_ = s; }

  // Python's Renderer.applySkin(desktop, parent): applies skinAttributes (what a subclass left
  // of them) to the instance. True when there was an instance to apply them to.
  virtual bool applySkin();
  // Python's postWidgetCreate(instance): pushes the renderer's state into a fresh instance.
  void widgetCreated(eWidget& w) { postWidgetCreate(w); }
  // Disconnects and drops the widget.
  void destroy() override;

 protected:
  std::unique_ptr<eWidget> makeWidget() const override;

 private:
  Widget widget_;
  eSize parentSize_;
};

// Label (and RunningText, VRunningText): the source's text. CHANGED_CLEAR empties it.
class LabelRenderer : public Renderer {
 public:
  LabelRenderer() : Renderer(Widget::Label) {}
  void changed(const python::Ref& what) override;
};

// FixedLabel: the skin's own text; changes of the source do not touch it.
class FixedLabelRenderer : public Renderer {
 public:
  FixedLabelRenderer() : Renderer(Widget::Label) {}
  void changed(const python::Ref&) override {}
};

// Pixmap: the source's picture (`pixmap`, a path or a loaded picture) when it has one; shown
// while its `boolean` is true, hidden while it is false.
class PixmapRenderer : public Renderer {
 public:
  PixmapRenderer() : Renderer(Widget::Pixmap) {}
  void changed(const python::Ref& what) override;
};

// Progress: the source's value within 0..range (range 100 when it has none); CHANGED_CLEAR and a
// missing value show 0.
class ProgressRenderer : public Renderer {
 public:
  ProgressRenderer() : Renderer(Widget::Slider) {}
  void changed(const python::Ref& what) override;
};

}  // namespace e2::render
