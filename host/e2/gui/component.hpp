#pragma once
// Components: what a screen holds under a name (self["title"] = Label("...")). A GUI component
// keeps its state itself and owns a widget instance once the screen's skin placed it; what it is
// told before that is applied when the instance is made.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2/gui/widget.hpp"

namespace e2 {

class GUIComponent {
 public:
  virtual ~GUIComponent() = default;

  // Makes the widget instance (the skin calls this when it places the component), then, once
  // the skin's attributes are applied to it, instanceReady() pushes the component's state in.
  void createInstance(eWindow& window);
  void instanceReady() {
    if (instance_) postWidgetCreate(*instance_);
  }
  // Python's postWidgetCreate(instance): what the skin calls through Python once the instance
  // is ready, so a Python subclass may extend it (calling the base first).
  void widgetCreated(eWidget& w) { postWidgetCreate(w); }
  eWidget* instance() const { return instance_.get(); }
  // The skin's attributes for this component, in skin order (unknown ones kept).
  SkinAttributes skinAttributes;

  void show();
  void hide();
  bool visible() const { return visible_; }
  void setVisible(bool v) { v ? show() : hide(); }
  ePoint position() const;
  eSize size() const;
  void move(ePoint p);
  void resize(eSize s);

  // Called when the screen closes: the instance goes away with the window.
  void destroyInstance();

 protected:
  virtual std::unique_ptr<eWidget> makeWidget() const { return std::make_unique<eWidget>(); }
  // Pushes the component's state into a fresh instance (after the skin's attributes).
  virtual void postWidgetCreate(eWidget&) {}
  template <typename W>
  W* as() const {
    return static_cast<W*>(instance_.get());
  }

 private:
  std::unique_ptr<eWidget> instance_;
  eWindow* window_ = nullptr;
  bool visible_ = true;
};

// Label, and Button, which is a label the colour keys name.
class Label : public GUIComponent {
 public:
  explicit Label(std::string text = "") : text_(std::move(text)) {}
  const std::string& getText() const { return text_; }
  void setText(std::string text);
  void setMarkedPos(int pos);
  int markedPos() const { return markedPos_; }
  void setFont(gFont font);
  void setForegroundColor(gRGB c);
  // Python's getSize(): the size the text takes in the instance's font within its width
  // (skin::textSize; on one line per "\n" line with noWrap); 0x0 before the skin made it.
  eSize textExtent() const;
  // Another view of the text (a skin's source widget over the label: a caption such as key_red,
  // which some skins place by name and others as a source): told each new text, from here on,
  // for as long as it answers true.
  void watchText(std::function<bool(const std::string&)> watcher);

 protected:
  std::unique_ptr<eWidget> makeWidget() const override { return std::make_unique<eLabel>(); }
  void postWidgetCreate(eWidget& w) override;

 private:
  std::string text_;
  int markedPos_ = -1;
  std::optional<gFont> font_;
  std::optional<gRGB> color_;
  std::vector<std::function<bool(const std::string&)>> watchers_;
};

using Button = Label;

// A label with several foreground and background colours chosen by index: the skin gives them
// as "foregroundColors" and "backgroundColors" (colours separated by commas). An index the skin
// has no colour for leaves the colour as it is.
class MultiColorLabel : public Label {
 public:
  using Label::Label;
  void setForegroundColorNum(int index);
  void setBackgroundColorNum(int index);
  int foregroundColorNum() const { return colorIndex_; }
  int backgroundColorNum() const { return backgroundIndex_; }
  const std::vector<gRGB>& foregroundColors() const { return foregroundColors_; }
  const std::vector<gRGB>& backgroundColors() const { return backgroundColors_; }

 protected:
  void postWidgetCreate(eWidget& w) override;

 private:
  void applyColors();
  int colorIndex_ = 0;
  int backgroundIndex_ = 0;
  std::vector<gRGB> foregroundColors_;
  std::vector<gRGB> backgroundColors_;
};

class Pixmap : public GUIComponent {
 public:
  // Shows a picture file (a real path); "" shows none.
  void setPixmapFromFile(std::string file);
  const std::string& pixmapFile() const { return file_; }
  void setScale(bool scale);

 protected:
  std::unique_ptr<eWidget> makeWidget() const override { return std::make_unique<ePixmap>(); }
  void postWidgetCreate(eWidget& w) override;

 private:
  std::string file_;
  std::optional<bool> scale_;
};

// ProgressBar and Slider: a value within a range.
class ProgressBar : public GUIComponent {
 public:
  int getValue() const { return value_; }
  void setValue(int v);
  void setRange(int start, int end);

 protected:
  std::unique_ptr<eWidget> makeWidget() const override { return std::make_unique<eSlider>(); }
  void postWidgetCreate(eWidget& w) override;

 private:
  int value_ = 0;
  int start_ = 0;
  int end_ = 100;
};

// A slider: a progress bar made over its range (Components.Slider's Slider(min, max)).
class Slider : public ProgressBar {
 public:
  explicit Slider(int min = 0, int max = 255) { setRange(min, max); }
};

}  // namespace e2
