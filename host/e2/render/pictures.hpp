#pragma once
// Picture renderers of the suite's skins: agebadge (the age rating of the source's event as a
// badge from the skin's "parental" folder) and glyphpane (the picture the source's text names).
#include <optional>
#include <string>
#include <string_view>

#include "e2/base/mainloop.hpp"
#include "e2/render/renderer.hpp"

namespace e2::render {

// agebadge: the rating is found in the event's short and extended descriptions ("ab 12",
// "+16", "Od lat: 18", "TP"), else in the rating word on the second line of /tmp/rating, which
// another program writes; the picture is <current skin>/parental/FSK_<rating>.png. A change
// other than a clear evaluates 100 ms later (a later change moves the evaluation on); a clear
// hides the badge at once, as does an evaluation that finds no rating or no picture. A change
// while the source has no event leaves the badge as it is.
class AgeBadgeRenderer : public Renderer {
 public:
  AgeBadgeRenderer();
  void changed(const python::Ref& what) override;
  void destroy() override;

  // The rating name of the descriptions (short, "\n", extended), else of the rating file's
  // text; nothing when neither has one.
  static std::optional<std::string> rating(std::string_view descriptions, std::optional<std::string_view> ratingFile);
  // The real path of the rating's badge in the current skin, "" when the skin has none.
  static std::string picture(const std::string& rating);

  // The evaluation the timer runs.
  void evaluate();
  bool pending() const { return timer_.isActive(); }

 private:
  eTimer timer_;
};

// glyphpane: the picture file the source's text names, within the skin's folder `path` when it
// has one (the text's last path piece appended to it, with no separator added); an empty name,
// and a clear, hide the widget. The widget is touched only when the name changes.
class GlyphPaneRenderer : public Renderer {
 public:
  GlyphPaneRenderer() : Renderer(Widget::Pixmap) {}
  bool applySkin() override;
  void changed(const python::Ref& what) override;

  // The file name of a source text under the skin's folder prefix.
  static std::string pictureName(const std::string& folder, const std::string& text);
  const std::string& folder() const { return folder_; }
  const std::string& name() const { return name_; }

 private:
  std::string folder_;
  std::string name_;
};

}  // namespace e2::render
