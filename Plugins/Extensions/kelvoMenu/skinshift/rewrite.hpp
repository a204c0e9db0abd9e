#pragma once
// The rewriting of one <screen> element of a skin laid out for a smaller desktop, so that it
// fills a high-definition one: sizes, positions and item heights scaled by a factor, every font
// moved to the face "RegularHD", list widgets given a default item height and font, pictures
// under "skin_default/" swapped for their "_HD.png" variants when those are installed, and the
// list templates that converters carry as their text rewritten.
//
// The walk visits the screen, its children and its grandchildren (text first, then attributes in
// their order, each element's attributes as they stood when its turn came). A value the rules do
// not understand (a one-part size, a font alias, a percentage) is left as it is. A value they
// cannot rewrite although it must be (an item height or a template position that is no number)
// fails the rewrite: the screen is then left whole, exactly as it was.
#include <pugixml.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "e2/text/errors.hpp"

namespace kelvo::skinshift {

// A value the rewriting cannot take; the screen it was met in stays as it was. Python sees it
// as a ValueError, as it sees a number that does not read.
struct RewriteError : e2::text::ValueError {
  using e2::text::ValueError::ValueError;
};

inline constexpr std::string_view kHDFace = "RegularHD";
inline constexpr std::string_view kListDefaultFont = "RegularHD;19";
inline constexpr std::string_view kListDefaultItemHeight = "40";
inline constexpr std::string_view kPictureFolder = "/usr/share/enigma2/";
inline constexpr std::string_view kDumpBefore = "/tmp/skintemp_orig.xml";
inline constexpr std::string_view kDumpAfter = "/tmp/skintemp.xml";
// More digits than this are no pixel count: such a number is not scaled.
inline constexpr std::size_t kMaxDigits = 9;

// The first two parts of a value split at sep, each stripped; a missing second part is the text
// "None".
std::pair<std::string, std::string> valueParts(std::string_view value, std::string_view sep = ",");
// The text after the first `start` up to its next occurrence (the whole text without a start),
// cut before the first `end` when one is given; "" when the start is missing or empty.
std::string textBetween(std::string_view text, std::optional<std::string_view> start, std::string_view end = "");
// True for a text of one or more ASCII digits.
bool isDigits(std::string_view text);
// The element as XML text for the dump files: no declaration, a name in a namespace with its
// prefix declared (e2::xmlElementText), characters beyond ASCII as numeric references, then the
// text that follows it in its parent.
std::string dumpText(const pugi::xml_node& element);

class ScreenRewriter {
 public:
  // Whether an HD picture is installed: given its box path.
  using PictureTest = std::function<bool(const std::string& boxPath)>;

  // scale: the factor (1.2 to 1.8 from the settings; 1.5 takes 1280x720 to 1920x1080).
  explicit ScreenRewriter(double scale, PictureTest pictureExists = {});

  double scale() const { return scale_; }

  // n * scale, truncated, for a text of digits; nothing for any other text or more than
  // kMaxDigits significant digits.
  std::optional<long long> scaled(std::string_view digits) const;
  // An offset expression with its numbers scaled. It is split at its "+" signs when it has one,
  // else at its "-" signs; each piece is stripped and scaled when it is all digits, any other
  // stays as text: "e-10" -> "e-15", "c+5" -> "c+7", "10-20-30" -> "15-30-45", "e+10-3" ->
  // "e+10-3" ("10-3" is no number). A text without "+" or "-" comes back as it is.
  std::string scaleTerms(std::string_view part) const;

  // The rules for one attribute of an element, given the value it had when the element's turn
  // came. May set attributes of the element.
  void rewriteAttribute(pugi::xml_node element, std::string_view name, std::string_view value) const;
  // An element's text: a list template ("MultiContent" in it) is rewritten.
  void rewriteText(pugi::xml_node element) const;
  // A list template text: positions and sizes scaled, item heights scaled, "Regular" faces
  // moved to "RegularHD" (never twice). Throws RewriteError for a position or size it cannot
  // read.
  std::string rewriteTemplate(std::string_view text) const;
  // The text after "pos" or "size" in a template piece.
  std::string rewritePosSize(std::string_view value) const;

  // The walk over the screen, rewriting it in place; throws RewriteError at the first value it
  // cannot rewrite, leaving the element partly rewritten.
  void rewriteInPlace(pugi::xml_node screen) const;
  // The whole rewrite or none: on a failure the element is put back as it was
  // and RewriteError is thrown. With dumps, the screen is appended to kDumpBefore before and
  // to kDumpAfter after the rewrite; a dump that cannot be written throws std::runtime_error.
  void rewrite(pugi::xml_node screen, bool dumps = false) const;

 private:
  std::string scaledText(std::string_view digits) const;
  void rewriteSizeOrPosition(pugi::xml_node element, std::string_view name, std::string_view value) const;

  double scale_;
  PictureTest pictureExists_;
};

}  // namespace kelvo::skinshift
