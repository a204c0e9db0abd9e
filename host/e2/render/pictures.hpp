#pragma once
// Picture renderers of the suite's skins: agebadge (the age rating of the source's event as a
// badge from the skin's "parental" folder), glyphpane (the picture the source's text names) and
// glyphlcd (the same for the front display, decoded at the skin's size); and the converter
// ServicePicon, which names the picture of a service for them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "e2/base/mainloop.hpp"
#include "e2/base/signal.hpp"
#include "e2/gui/picload.hpp"
#include "e2/python/published_timer.hpp"
#include "e2/render/element.hpp"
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
  static constexpr long kDelayMs = 100;

  AgeBadgeRenderer();
  void changed(const python::Ref& what) override;
  void destroy() override;

  // The rating name of the descriptions (short, "\n", extended), else of the rating file's
  // text; nothing when neither has one.
  static std::optional<std::string> rating(std::string_view descriptions, std::optional<std::string_view> ratingFile);
  // The folder of the current skin's badges ("<skin>/parental/"), and the real path of a
  // rating's badge there, "" when the skin has none.
  static std::string pictureFolder();
  static std::string picture(const std::string& rating);

  // Arms the evaluation kDelayMs from now (a later change moves it on).
  void delay();
  // The evaluation the timer runs.
  void evaluate();
  bool pending() const { return timer_.isActive(); }
  const python::PublishedTimer& timer() const { return timer_; }

 private:
  python::PublishedTimer timer_;
};

// glyphpane: the picture file the source's text names, within the skin's folder `path` when it
// has one (the text's last path piece appended to it, with no separator added); an empty name
// hides the widget. A clear does not: it names the picture "xxx" (no file of the box), so the
// widget shows without a picture. The widget is touched only when the name changes. Every notice
// but a clear writes two lines on the standard output: the folder, then "pngname:  <name>".
class GlyphPaneRenderer : public Renderer {
 public:
  static constexpr const char* kClearedName = "xxx";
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

// ServicePicon: the picon file of the source's service as the Picon renderer finds it in the
// box's picon folders (by reference, then by name, picon_default.png last); "" when there is
// none. Front-display skins name their picture by it. It takes no argument.
class ServicePicon : public Converter {
 public:
  explicit ServicePicon(const std::string& arguments);
  std::string text();
  void changed(const python::Ref& what) override;
  void clearCache() override;

 private:
  std::optional<std::string> text_;
};

// glyphlcd: the picture file the source's text names, as it stands (the skin's "path" is taken
// out of the widget's attributes and kept, but names nothing), decoded by the renderer's own
// picture loader at the skin's "size" (which the widget takes too) and put into the widget when
// the decode completes. An empty text, a text that is no string and a clear hide the widget, as
// does a name that is no picture file (the picture of an earlier name does not stay). A decode
// that completes when its name is no longer the current one is dropped. A decode starts only
// when the name changes. Destroying the renderer ends its tie to the loader.
class GlyphLcdRenderer : public Renderer {
 public:
  GlyphLcdRenderer();
  bool applySkin() override;
  void changed(const python::Ref& what) override;
  void destroy() override;

  // The loader's completion: its picture goes into the widget when it is the current name's.
  void pictureDecoded();

  const std::string& folder() const { return folder_; }
  eSize decodeSize() const { return decodeSize_; }
  // The name last handled; none after a clear or a text that is no string.
  const std::optional<std::string>& name() const { return name_; }
  // Whether a decode of the current name is under way.
  bool awaiting() const { return !awaited_.empty(); }
  const ePicLoad& loader() const { return *loader_; }
  const std::shared_ptr<ePicLoad>& sharedLoader() const { return loader_; }

 private:
  std::shared_ptr<ePicLoad> loader_;
  Connection decoded_;
  std::string folder_ = "picon";
  eSize decodeSize_;
  std::optional<std::string> name_ = std::string();
  std::string awaited_;  // the real path of the decode under way; "" when none is awaited
};

}  // namespace e2::render
