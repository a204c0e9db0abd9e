#pragma once
// The widget instances a skin creates for a screen. They keep everything a screen shows (text,
// picture, list rows, geometry, visibility), so tests and the simulator read screens without
// pixels. Components (Label, MenuList, ...) own one instance each once the skin is applied.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2/gui/geometry.hpp"

namespace e2 {

using SkinAttributes = std::vector<std::pair<std::string, std::string>>;

class eWidget {
 public:
  virtual ~eWidget() = default;
  // "eLabel", "ePixmap", "eListbox", "eSlider", "eWindow", "eWidget"
  virtual const char* kind() const { return "eWidget"; }

  // The name the skin gave it (the component's name in its screen), "" for an anonymous one.
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }

  ePoint position() const { return position_; }
  eSize size() const { return size_; }
  void move(ePoint p) { position_ = p; }
  void resize(eSize s) { size_ = s; }
  bool isVisible() const { return visible_; }
  void show() { visible_ = true; }
  void hide() { visible_ = false; }
  void setVisible(bool v) { visible_ = v; }
  int zPosition() const { return z_; }
  void setZPosition(int z) { z_ = z; }
  bool transparent() const { return transparent_; }
  void setTransparent(bool t) { transparent_ = t; }
  gRGB backgroundColor() const { return background_; }
  void setBackgroundColor(gRGB c) { background_ = c; }
  gRGB foregroundColor() const { return foreground_; }
  void setForegroundColor(gRGB c) { foreground_ = c; }

  // One line of what the widget shows, for the text rendering of the screen stack ("" for none).
  virtual std::string content() const { return {}; }

 private:
  std::string name_;
  ePoint position_;
  eSize size_;
  bool visible_ = true;
  int z_ = 0;
  bool transparent_ = false;
  gRGB background_{0x00000000};
  gRGB foreground_{0x00ffffff};
};

enum class Align { Left, Center, Right, Block };
enum class VAlign { Top, Center, Bottom };

class eLabel : public eWidget {
 public:
  const char* kind() const override { return "eLabel"; }
  const std::string& text() const { return text_; }
  void setText(std::string t) { text_ = std::move(t); }
  const gFont& font() const { return font_; }
  void setFont(gFont f) { font_ = std::move(f); }
  Align halign() const { return halign_; }
  void setHAlign(Align a) { halign_ = a; }
  VAlign valign() const { return valign_; }
  void setVAlign(VAlign a) { valign_ = a; }
  bool noWrap() const { return noWrap_; }
  void setNoWrap(bool n) { noWrap_ = n; }
  // Position of the marked character (a text cursor), -1 for none.
  int markedPos() const { return markedPos_; }
  void setMarkedPos(int p) { markedPos_ = p; }
  std::string content() const override;

 private:
  std::string text_;
  gFont font_;
  Align halign_ = Align::Left;
  VAlign valign_ = VAlign::Top;
  bool noWrap_ = false;
  int markedPos_ = -1;
};

class ePixmap : public eWidget {
 public:
  const char* kind() const override { return "ePixmap"; }
  // The picture file shown (a real path), "" for none.
  const std::string& pixmap() const { return file_; }
  void setPixmap(std::string file) { file_ = std::move(file); }
  bool scale() const { return scale_; }
  void setScale(bool s) { scale_ = s; }
  // "on", "blend" or "" as the skin's alphatest says.
  const std::string& alphatest() const { return alphatest_; }
  void setAlphatest(std::string a) { alphatest_ = std::move(a); }
  std::string content() const override;

 private:
  std::string file_;
  bool scale_ = false;
  std::string alphatest_;
};

class eSlider : public eWidget {
 public:
  const char* kind() const override { return "eSlider"; }
  int value() const { return value_; }
  void setValue(int v) { value_ = v; }
  int start() const { return start_; }
  int end() const { return end_; }
  void setRange(int start, int end) {
    start_ = start;
    end_ = end;
  }
  // The picture the bar is filled with (a real path), "" for a plain fill.
  const std::string& pixmap() const { return file_; }
  void setPixmap(std::string file) { file_ = std::move(file); }
  std::string content() const override;

 private:
  int value_ = 0;
  int start_ = 0;
  int end_ = 100;
  std::string file_;
};

// A list: rows of cells, one selected. The content object of the list component fills it.
class eListbox : public eWidget {
 public:
  struct Cell {
    eRect rect;
    std::string text;     // a text cell
    std::string pixmap;   // or a picture cell (a real path)
    gFont font;
    std::optional<gRGB> color;
  };
  using Row = std::vector<Cell>;

  const char* kind() const override { return "eListbox"; }
  const std::vector<Row>& rows() const { return rows_; }
  void setRows(std::vector<Row> rows);
  int selectedIndex() const { return selected_; }
  void moveSelectionTo(int index);
  int itemHeight() const { return itemHeight_; }
  void setItemHeight(int h) { itemHeight_ = h; }
  bool selectionEnabled() const { return selectionEnabled_; }
  void setSelectionEnabled(bool e) { selectionEnabled_ = e; }
  bool wrapAround() const { return wrapAround_; }
  void setWrapAround(bool w) { wrapAround_ = w; }
  // "showOnDemand", "showAlways", "showNever" as the skin's scrollbarMode says.
  const std::string& scrollbarMode() const { return scrollbarMode_; }
  void setScrollbarMode(std::string m) { scrollbarMode_ = std::move(m); }
  gFont font(int i) const;
  void setFont(int i, gFont f);
  std::string content() const override;

 private:
  std::vector<Row> rows_;
  int selected_ = 0;
  int itemHeight_ = 20;
  bool selectionEnabled_ = true;
  bool wrapAround_ = false;
  std::string scrollbarMode_ = "showNever";
  std::vector<gFont> fonts_;
};

// A screen's window: its title and the widgets inside it.
class eWindow : public eWidget {
 public:
  const char* kind() const override { return "eWindow"; }
  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  const std::vector<eWidget*>& children() const { return children_; }
  void addChild(eWidget* w) { children_.push_back(w); }
  void removeChild(eWidget* w);

 private:
  std::string title_;
  std::vector<eWidget*> children_;
};

}  // namespace e2
