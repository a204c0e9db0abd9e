#pragma once
// The skin-component framework: what a skin chains together for
//   <widget source="title" render="Label"><convert type="ServiceName">Name</convert></widget>
// A source (the screen's item, or a global source of the session) heads the chain, converters
// turn what it says into something else, and a renderer at the end shows it in a widget.
//
// How C++ and Python share it. Element, Source, Converter, Poll and Renderer are C++ classes
// bound to Python at the framework's import paths (Components.Element, Components.Sources.Source,
// Components.Converter.Converter, Components.Renderer.Renderer). Other parties' converters and
// renderers are Python subclasses of them; the suite's own are C++ subclasses, bound at
// Components.Converter.<Name> / Components.Renderer.<Name> like any host module. There are no
// trampolines: the elements of a chain always reach each other through Python (attribute lookup
// on the element's Python object: `changed`, `execBegin`, `text`, ...), so a Python override and a
// C++ override count alike: the base classes' bound methods call the C++ virtuals, which C++
// subclasses override, and a Python subclass's own methods come first in its MRO.
// Consequently every element lives as a Python object and is held as one (python::Ref), never
// as a C++ pointer alone.
//
// What an element offers downstream (text, value, range, boolean, pixmap, ...) is duck-typed as
// on the box: a class offers the properties it has, bound by its own binding; a reader asks for
// them through Python (sourceText(), sourceValue(), ... below).
//
// Links: `source` (upstream) and `downstream_elements` (a Python list, the very object Python
// sees) are Python references held in C++, invisible to the garbage collector, so the chain's
// cycles are broken explicitly: disconnectAll() (and destroy(), which the screen calls on each
// element it made when it closes) unlinks an element from both sides.
#include <optional>
#include <string>

#include "e2/base/mainloop.hpp"
#include "e2/python/ref.hpp"

namespace e2::render {

// The change kinds of changed(what): what[0] is one of these.
enum Change : int {
  CHANGED_DEFAULT = 0,
  CHANGED_ALL = 1,
  CHANGED_CLEAR = 2,
  CHANGED_SPECIFIC = 3,
  CHANGED_POLL = 4,
};

class Element {
 public:
  Element();
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // The upstream element (a Python object; empty for none).
  const python::Ref& source() const { return source_; }
  void setSource(python::Ref source) { source_ = std::move(source); }
  // The downstream elements: a Python list (a Tools.CList: a call on it reaches each element),
  // shared with Python.
  const python::Ref& downstream() const { return downstream_; }
  // Values of `cached` getters, dropped whenever changed() runs (a Python dict). An element
  // that keeps typed values of its own drops them too.
  const python::Ref& cache() const { return cache_; }
  virtual void clearCache();
  // True outside exec (execBegin ... execEnd).
  bool suspended() const { return suspended_; }

  // ---- behaviour (Python's bound methods call these) --------------------------------------
  // Drops the cache and passes `what` (a tuple, what[0] a Change) on to every downstream element.
  virtual void changed(const python::Ref& what);
  virtual void connectDownstream(const python::Ref& element);
  virtual void connectUpstream(const python::Ref& source);
  // connectUpstream(source), then source.connectDownstream(self).
  void connect(const python::Ref& source);
  // Unlinks this element from its source and from its downstream elements.
  virtual void disconnectAll();
  // Start and end of exec: the element stops being suspended (doSuspend), then the call is
  // passed downstream. A second execBegin without execEnd in between does nothing, so a chain
  // reached both from its screen item and from the screen's renderers runs once.
  virtual void execBegin();
  virtual void execEnd();
  virtual void onShow();
  virtual void onHide();
  // The element goes for good (its screen closed): disconnectAll() by default.
  virtual void destroy();

  // This element's Python object (it must have one).
  python::Ref self() const;
  // Sends changed((kind,)) through Python, so an override of changed() counts.
  void notify(Change kind);

 protected:
  // Called as exec starts (false) or ends (true), before the Python object's own doSuspend
  // (the Poll mix-in of Python converters) when it has one.
  virtual void doSuspend(bool suspended);

  // What the source offers, read through Python; nothing when there is no source, or it does not
  // have the attribute, or it is None.
  python::Ref sourceAttr(const char* name) const;
  std::optional<std::string> sourceText() const;
  std::optional<long long> sourceValue() const;
  std::optional<long long> sourceRange() const;
  std::optional<bool> sourceBoolean() const;

 private:
  python::Ref source_;
  python::Ref downstream_;
  python::Ref cache_;
  bool suspended_ = true;
};

// The head of a chain.
class Source : public Element {};

// A converter: an element between a source and a renderer, made from the skin's
// <convert type="T">arguments</convert>.
class Converter : public Element {
 public:
  explicit Converter(std::string arguments = {}) : arguments_(std::move(arguments)) {}
  const std::string& arguments() const { return arguments_; }

 private:
  std::string arguments_;
};

// A converter that refreshes itself: while in exec and enabled, poll() runs every interval
// milliseconds and sends changed((CHANGED_POLL,)); as exec begins (a screen shown again) it
// polls at once. Python converters use the Python mix-in
// Components.Converter.Poll.Poll instead, which behaves the same.
class Poll : public Converter {
 public:
  explicit Poll(std::string arguments = {});
  long pollInterval() const { return interval_; }
  void setPollInterval(long ms);
  bool pollEnabled() const { return enabled_; }
  void setPollEnabled(bool enabled);
  bool polling() const { return timer_.isActive(); }
  // The timer calls the Python object's poll(); this one sends changed((CHANGED_POLL,)) through Python.
  virtual void poll();
  void destroy() override;

 protected:
  void doSuspend(bool suspended) override;
  // A converter that polls whether or not it is in exec (from when it is enabled until it is
  // disabled or destroyed) says so before it enables its poll.
  void setPollsWhileSuspended(bool on) { whileSuspended_ = on; }

 private:
  void sync();
  eTimer timer_;
  long interval_ = 1000;
  bool enabled_ = false;
  bool whileSuspended_ = false;
};

}  // namespace e2::render
