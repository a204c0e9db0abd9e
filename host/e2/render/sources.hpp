#pragma once
// The host's plain sources: StaticText (a text) and Boolean (a switch, fixed or asked of a
// function, optionally polled).
#include <memory>
#include <string>
#include <utility>

#include "e2/base/mainloop.hpp"
#include "e2/python/ref.hpp"
#include "e2/render/element.hpp"

namespace e2 {
class Screen;
}

namespace e2::render {

// A source (or another element) made for a screen under `name`, which a skin's `widget source=`
// shows, kept by the caller as a typed handle.
void addElement(Screen& screen, const std::string& name, std::shared_ptr<Element> element);
template <typename T, typename... Args>
std::shared_ptr<T> add(Screen& screen, const std::string& name, Args&&... args) {
  auto element = std::make_shared<T>(std::forward<Args>(args)...);
  addElement(screen, name, element);
  return element;
}

class StaticText : public Source {
 public:
  explicit StaticText(std::string text = {}) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  // Keeps the text and sends changed((CHANGED_ALL,)).
  void setText(std::string text);

 private:
  std::string text_;
};

class Boolean : public Source {
 public:
  // function: a Python callable asked for the value (empty: the fixed value); pollMs > 0 sends
  // changed((CHANGED_POLL,)) that often while in exec; onDestroy is called by destroy().
  Boolean(bool fixed, python::Ref function, python::Ref onDestroy, long pollMs);
  bool boolean() const;
  void setBoolean(bool value);
  void destroy() override;

 protected:
  void doSuspend(bool suspended) override;

 private:
  bool fixed_;
  python::Ref function_;
  python::Ref onDestroy_;
  long pollMs_;
  eTimer timer_;
};

}  // namespace e2::render
