#pragma once
// Sources: data a skin shows through renderers (widget source="title" render="Label"). A source
// tells its renderers when it changed; StaticText is the source of a plain text.
#include <functional>
#include <string>

#include "e2/base/signal.hpp"

namespace e2 {

class Source {
 public:
  virtual ~Source() = default;
  // Renderers and converters follow the source through this signal.
  Signal changed;
  virtual std::string text() const { return {}; }
};

class StaticText : public Source {
 public:
  explicit StaticText(std::string text = "") : text_(std::move(text)) {}
  std::string text() const override { return text_; }
  void setText(std::string text) {
    text_ = std::move(text);
    changed("source change");
  }

 private:
  std::string text_;
};

}  // namespace e2
