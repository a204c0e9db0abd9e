/*
 * Keeps what a screen component shows (text, font, colours, picture, value, range) apart from the
 * widget that draws it, so it can be set before a widget exists and outlasts it. Setters store the
 * value and then pass it to the widget if there is one; the postWidgetCreate overrides replay the
 * stored state into a new widget. A component without its own text or picture takes over the one
 * the widget already has. Position and size are not stored: without a widget, moving does nothing
 * and reading gives a default value.
 */
#include "e2/gui/component.hpp"

#include <iterator>

#include "e2/base/log.hpp"
#include "e2/gui/skin.hpp"

namespace e2 {

void GUIComponent::createInstance(eWindow& window) {
  // A second call replaces the widget, and the old one has to leave its window before window_ is
  // overwritten.
  destroyInstance();
  instance_ = makeWidget();
  window_ = &window;
  window.addChild(instance_.get());
  instance_->setVisible(visible_);
}

void GUIComponent::destroyInstance() {
  // The window was given a raw pointer, so it must drop the child before the widget is freed.
  if (instance_ && window_) window_->removeChild(instance_.get());
  instance_.reset();
  window_ = nullptr;
}

void GUIComponent::show() {
  visible_ = true;
  if (instance_) instance_->show();
}

void GUIComponent::hide() {
  visible_ = false;
  if (instance_) instance_->hide();
}

ePoint GUIComponent::position() const { return instance_ ? instance_->position() : ePoint{}; }
eSize GUIComponent::size() const { return instance_ ? instance_->size() : eSize{}; }
void GUIComponent::move(ePoint p) {
  if (instance_) instance_->move(p);
}
void GUIComponent::resize(eSize s) {
  if (instance_) instance_->resize(s);
}

void Label::setText(std::string text) {
  text_ = std::move(text);
  if (auto* w = as<eLabel>()) w->setText(text_);
  if (watchers_.empty()) return;
  // Those a watcher adds meanwhile come after the ones told now.
  auto told = std::move(watchers_);
  watchers_.clear();
  const std::string shown = text_;
  // A watcher that returns false is dropped. With watchers A and B, where B returns false and A
  // adds C during its call, the list ends as A, C. The text is passed as a copy because a watcher
  // may set the label's text again.
  std::erase_if(told, [&](const auto& watcher) { return !watcher(shown); });
  watchers_.insert(watchers_.begin(), std::make_move_iterator(told.begin()), std::make_move_iterator(told.end()));
}

void Label::watchText(std::function<bool(const std::string&)> watcher) { watchers_.push_back(std::move(watcher)); }

void Label::setMarkedPos(int pos) {
  markedPos_ = pos;
  if (auto* w = as<eLabel>()) w->setMarkedPos(pos);
}

void Label::setFont(gFont font) {
  font_ = font;
  if (auto* w = as<eLabel>()) w->setFont(std::move(font));
}

void Label::setForegroundColor(gRGB c) {
  color_ = c;
  if (auto* w = as<eLabel>()) w->setForegroundColor(c);
}

eSize Label::textExtent() const {
  const auto* w = as<eLabel>();
  if (!w) return {};
  return skin::textSize(w->text(), w->font(), w->size().w, !w->noWrap());
}

void Label::postWidgetCreate(eWidget& w) {
  auto& label = static_cast<eLabel&>(w);
  // A skin's text attribute is kept when the component has no text of its own.
  if (!text_.empty() || label.text().empty()) label.setText(text_);
  if (text_.empty()) text_ = label.text();
  label.setMarkedPos(markedPos_);
  if (font_) label.setFont(*font_);
  if (color_) label.setForegroundColor(*color_);
}

void MultiColorLabel::setForegroundColorNum(int index) {
  colorIndex_ = index;
  applyColors();
}

void MultiColorLabel::setBackgroundColorNum(int index) {
  backgroundIndex_ = index;
  applyColors();
}

void MultiColorLabel::applyColors() {
  auto* w = instance();
  if (!w) return;
  // An index outside the list, such as 2 with two colours, leaves the widget's colour unchanged.
  if (colorIndex_ >= 0 && static_cast<std::size_t>(colorIndex_) < foregroundColors_.size())
    w->setForegroundColor(foregroundColors_[static_cast<std::size_t>(colorIndex_)]);
  if (backgroundIndex_ >= 0 && static_cast<std::size_t>(backgroundIndex_) < backgroundColors_.size())
    w->setBackgroundColor(backgroundColors_[static_cast<std::size_t>(backgroundIndex_)]);
}

void MultiColorLabel::postWidgetCreate(eWidget& w) {
  Label::postWidgetCreate(w);
  foregroundColors_.clear();
  backgroundColors_.clear();
  for (const auto& [name, value] : skinAttributes) {
    std::vector<gRGB>* colors = name == "foregroundColors" ? &foregroundColors_ : name == "backgroundColors" ? &backgroundColors_ : nullptr;
    if (!colors) continue;
    colors->clear();
    std::string_view rest = value;
    // "red, blue" gives two entries with the spaces trimmed; after a trailing comma the rest is
    // empty and the loop ends without another entry.
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      std::string_view one = rest.substr(0, comma);
      while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
      while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
      // An unreadable colour is logged and adds no entry, so the remaining colours are still read.
      try {
        colors->push_back(skin::parseColor(one));
      } catch (const std::exception& e) {
        log::once(log::Level::Warning, "a multi-colour label's colour " + log::quote(one) + " cannot be read: " +
                                           log::quote(e.what(), log::kQuoteMessageMax));
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  applyColors();
}

void Pixmap::setPixmapFromFile(std::string file) {
  file_ = std::move(file);
  if (auto* w = as<ePixmap>()) w->setPixmap(file_);
}

void Pixmap::setScale(bool scale) {
  scale_ = scale;
  if (auto* w = as<ePixmap>()) w->setScale(scale);
}

void Pixmap::postWidgetCreate(eWidget& w) {
  auto& pix = static_cast<ePixmap&>(w);
  if (!file_.empty()) pix.setPixmap(file_);
  if (file_.empty()) file_ = pix.pixmap();
  if (scale_) pix.setScale(*scale_);
}

void ProgressBar::setValue(int v) {
  value_ = v;
  if (auto* w = as<eSlider>()) w->setValue(v);
}

void ProgressBar::setRange(int start, int end) {
  start_ = start;
  end_ = end;
  if (auto* w = as<eSlider>()) w->setRange(start, end);
}

void ProgressBar::postWidgetCreate(eWidget& w) {
  auto& s = static_cast<eSlider&>(w);
  // The range goes in first, so the value meets the range it belongs to.
  s.setRange(start_, end_);
  s.setValue(value_);
}

}  // namespace e2
