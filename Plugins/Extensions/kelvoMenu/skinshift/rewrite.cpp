/*
 * Scales a screen's XML tree in place. rewrite keeps a deep copy and lets rewriteInPlace walk the
 * screen and two levels below it, handing template text to rewriteText and each attribute to
 * rewriteAttribute. Pixel numbers from both paths end up in scaled, which truncates and gives
 * nothing for text it does not accept. Callers then either keep the old value or throw
 * RewriteError, which travels up to rewrite, where the copy is put back.
 */
#include "Plugins/Extensions/kelvoMenu/skinshift/rewrite.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/xmlwrite.hpp"
#include "e2/text/str.hpp"

namespace kelvo::skinshift {

namespace {

// Compared exactly, case included, with the first comma-separated part of a name attribute.
constexpr std::array<std::string_view, 7> kListNames = {"config",   "list",       "menu",    "lista",
                                                        "menulist", "devicelist", "filelist"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A whole number as skins write one: an optional sign, then digits.
std::optional<long long> wholeNumber(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (!isDigits(digits)) return std::nullopt;
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 18) return negative ? -1 : 1;  // only the sign matters beyond this
  // At most 18 digits get here, and those fit a long long, so the sum cannot overflow.
  long long n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return negative ? -n : n;
}

// The attributes of an element as they stand now: the walk's view of them.
std::vector<std::pair<std::string, std::string>> attributesOf(const pugi::xml_node& element) {
  // These are copies, so rules may add or change attributes while the caller loops. An attribute
  // added during the loop is not visited: an itemHeight of 40 supplied by the name rule stays 40
  // and is not scaled to 60.
  std::vector<std::pair<std::string, std::string>> out;
  for (auto a : element.attributes()) out.emplace_back(a.name(), a.value());
  return out;
}

// An attribute that exists keeps its place among the others; a new one goes to the end.
void setAttribute(pugi::xml_node element, std::string_view name, const std::string& value) {
  const std::string key(name);
  pugi::xml_attribute a = element.attribute(key.c_str());
  if (!a) a = element.append_attribute(key.c_str());
  a.set_value(value.c_str());
}

bool absentOrEmpty(const pugi::xml_node& element, const char* name) {
  pugi::xml_attribute a = element.attribute(name);
  return !a || *a.value() == '\0';
}

// The node holding an element's text: its first child when that is character data.
pugi::xml_node textNode(const pugi::xml_node& element) {
  // Only the first child counts, so text that follows a child element is not found.
  pugi::xml_node first = element.first_child();
  if (first && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) return first;
  return {};
}

bool onlyBlank(std::string_view text) {
  for (char c : text) {
    if (!isBlank(c)) return false;
  }
  return true;
}

// Every "Regular" face that is not "RegularHD" already becomes "RegularHD".
std::string withHDFaces(std::string_view text) {
  static constexpr std::string_view kFace = "Regular";
  std::string out;
  out.reserve(text.size() + 32);
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(kFace, at)) != std::string_view::npos;) {
    const std::size_t end = found + kFace.size();
    out.append(text, at, end - at);
    // The search runs over the input and not over the output, so an added "HD" is not looked at
    // again. "Regular;20" becomes "RegularHD;20", and a second pass would change nothing.
    if (text.substr(end, 2) != "HD") out += "HD";
    at = end;
  }
  out.append(text, at, std::string_view::npos);
  return out;
}

// Characters beyond ASCII as numeric character references (bytes that are not UTF-8 as they are).
std::string asciiReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte gives the sequence length; a stray continuation byte (0x80 to 0xbf) gets 1 and
    // is copied unchanged. For the bytes c3 a9 the length is 2, and 3 << 6 | 0x29 is 233, written
    // "&#233;".
    const std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    char32_t cp = n == 4 ? c & 0x07 : n == 3 ? c & 0x0f : c & 0x1f;
    // The length test keeps the loop below from reading past the end when a sequence is cut short.
    bool ok = n > 1 && i + n <= text.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      ok = (cc & 0xc0) == 0x80;
      cp = cp << 6 | (cc & 0x3f);
    }
    if (!ok) {
      // Only the lead byte is passed through; decoding starts again at the very next byte.
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
    i += n;
  }
  return out;
}

// The screen node itself is kept and just refilled, so its place in the parent and the caller's
// handle stay valid. Handles to its former children do not.
void putBack(pugi::xml_node screen, const pugi::xml_node& original) {
  screen.remove_attributes();
  screen.remove_children();
  for (auto a : original.attributes()) screen.append_copy(a);
  for (auto c : original.children()) screen.append_copy(c);
}

void appendDump(std::string_view file, const pugi::xml_node& screen) {
  if (!e2::appendToFile(e2::boxPath(file), dumpText(screen))) {
    throw std::runtime_error("cannot write " + std::string(file));
  }
}

}  // namespace

std::pair<std::string, std::string> valueParts(std::string_view value, std::string_view sep) {
  const auto parts = e2::text::split(value, sep);
  std::string first = e2::text::strip(parts[0]);
  std::string second = parts.size() > 1 ? e2::text::strip(parts[1]) : std::string("None");
  return {std::move(first), std::move(second)};
}

std::string textBetween(std::string_view text, std::optional<std::string_view> start, std::string_view end) {
  std::string_view piece = text;
  if (start) {
    if (start->empty()) return {};
    const auto at = text.find(*start);
    if (at == std::string_view::npos) return {};
    piece = text.substr(at + start->size());
    // A second occurrence of the start ends the piece, before the end mark is looked for.
    if (const auto next = piece.find(*start); next != std::string_view::npos) piece = piece.substr(0, next);
  }
  if (!end.empty()) {
    if (const auto at = piece.find(end); at != std::string_view::npos) piece = piece.substr(0, at);
  }
  return std::string(piece);
}

// Signs, blanks and the empty text all fail, so "-5" is not digits and takes the other branch in
// the callers.
bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string dumpText(const pugi::xml_node& element) {
  std::string text = e2::xmlElementText(element);
  // The character data that follows it inside its parent.
  if (pugi::xml_node tail = element.next_sibling(); tail && tail.type() == pugi::node_pcdata) {
    // pugixml hands out the value with its entities decoded, so the markup characters have to be
    // escaped again.
    std::string_view data = tail.value();
    for (char c : data) {
      if (c == '&') {
        text += "&amp;";
      } else if (c == '<') {
        text += "&lt;";
      } else if (c == '>') {
        text += "&gt;";
      } else {
        text += c;
      }
    }
  }
  // This comes after the escaping, because the "&" of a reference such as "&#233;" would otherwise
  // turn into "&amp;".
  return asciiReferences(text);
}

ScreenRewriter::ScreenRewriter(double scale, PictureTest pictureExists)
    : scale_(scale), pictureExists_(std::move(pictureExists)) {
  // An empty function means the real file system is asked; a caller can pass its own test instead.
  if (!pictureExists_) {
    pictureExists_ = [](const std::string& boxPath) { return e2::fileExists(e2::boxPath(boxPath).string()); };
  }
}

std::optional<long long> ScreenRewriter::scaled(std::string_view digits) const {
  if (!isDigits(digits)) return std::nullopt;
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // Leading zeros are gone by now, so "0000000010" counts as two digits and is accepted.
  if (digits.size() > kMaxDigits) return std::nullopt;
  long long n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  // Truncation, not rounding: 33 at a factor of 1.5 is 49.5 and gives 49.
  return static_cast<long long>(std::trunc(static_cast<double>(n) * scale_));
}

// For numbers that have to be scaled: where scaled gives nothing, this throws and so ends the
// rewrite of the screen.
std::string ScreenRewriter::scaledText(std::string_view digits) const {
  const auto n = scaled(digits);
  if (!n) throw RewriteError("the number " + e2::log::quote(digits) + " cannot be scaled");
  return std::to_string(*n);
}

std::string ScreenRewriter::scaleTerms(std::string_view part) const {
  const char sign = part.find('+') != std::string_view::npos ? '+' : '-';
  // With no sign at all the part is a word or a percentage such as "center" or "50%", and stays.
  if (part.find(sign) == std::string_view::npos) return std::string(part);
  std::string out;
  const auto pieces = e2::text::split(part, std::string_view(&sign, 1));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += sign;
    const std::string stripped = e2::text::strip(pieces[i]);
    const auto n = scaled(stripped);
    // At 1.5, "50%+10" becomes "50%+15". A leading sign leaves an empty first piece, which is
    // kept, so "-5" becomes "-7".
    out += n ? std::to_string(*n) : stripped;
  }
  return out;
}

void ScreenRewriter::rewriteSizeOrPosition(pugi::xml_node element, std::string_view name,
                                           std::string_view value) const {
  const auto parts = e2::text::split(value, ",");
  if (parts.size() != 2) return;  // "100", "fill", "1,2,3": not a pair, left as it is
  const bool isSize = name == "size";
  std::string scaledParts[2];
  for (int i = 0; i < 2; ++i) {
    const std::string part = e2::text::strip(parts[i]);
    if (isDigits(part)) {
      const auto number = wholeNumber(part);
      // This holds for sizes only: at 1.5 the size "200,2" becomes "300,2", while the position
      // "200,2" becomes "300,3".
      if (isSize && number && *number <= 2) {
        scaledParts[i] = part;  // a line or a dot keeps its width
        continue;
      }
      const auto n = scaled(part);
      // Leaving here drops a first part that was already scaled, so the pair is never half
      // changed.
      if (!n) return;  // no pixel count: left as it is
      scaledParts[i] = std::to_string(*n);
    } else {
      scaledParts[i] = scaleTerms(part);
    }
  }
  const auto a = wholeNumber(scaledParts[0]);
  const auto b = wholeNumber(scaledParts[1]);
  // A pair with neither number above zero keeps its old text, so "0,0" and "-5,-5" stay, while
  // "0,100" becomes "0,150". A word such as "center" yields no number and does not stop the write.
  if (a && b && *a <= 0 && *b <= 0) return;
  const std::string rewritten = scaledParts[0] + "," + scaledParts[1];
  if (rewritten != value) setAttribute(element, name, rewritten);
}

void ScreenRewriter::rewriteAttribute(pugi::xml_node element, std::string_view name, std::string_view value) const {
  if (name == "size" || name == "position") {
    rewriteSizeOrPosition(element, name, value);
  } else if (name == "font") {
    // "Face;size": the face becomes the HD one, the size stays. An alias or anything else that
    // is no face and size is left as it is.
    const auto parts = e2::text::split(value, ";");
    // Whatever the face was, it is replaced: "Regular;20" becomes "RegularHD;20".
    if (parts.size() != 2) return;
    const std::string size = e2::text::strip(parts[1]);
    if (!isDigits(size)) return;
    const std::string rewritten = std::string(kHDFace) + ";" + size;
    if (rewritten != value) setAttribute(element, name, rewritten);
  } else if (name == "itemHeight") {
    // Only the part before the first comma survives: "25,30" at 1.5 is written as "37".
    std::string first = valueParts(value).first;
    if (isDigits(first)) {
      const auto n = scaled(first);
      if (!n) return;
      first = std::to_string(*n);
    }
    const auto number = wholeNumber(first);
    if (!number) throw RewriteError("the item height " + e2::log::quote(value) + " is no number");
    // Zero and negative heights read as numbers, so they do not throw, but they are left alone.
    if (*number > 0 && first != value) setAttribute(element, name, first);
  } else if (name == "name") {
    const std::string first = valueParts(value).first;
    bool isList = false;
    for (auto n : kListNames) isList = isList || first == n;
    if (!isList) return;
    // The defaults are written as they are and not multiplied by the factor.
    if (absentOrEmpty(element, "itemHeight")) setAttribute(element, "itemHeight", std::string(kListDefaultItemHeight));
    if (absentOrEmpty(element, "font")) setAttribute(element, "font", std::string(kListDefaultFont));
  } else if (name == "source") {
    // A list named by its source gets only the height, not the default font.
    if (valueParts(value).first == "list" && absentOrEmpty(element, "itemHeight")) {
      setAttribute(element, "itemHeight", std::string(kListDefaultItemHeight));
    }
  } else if (name == "pixmap") {
    if (!e2::text::startswith(value, "skin_default/")) return;
    const std::string hd = e2::text::replace(value, ".png", "_HD.png");
    // "skin_default/a.png" becomes "skin_default/a_HD.png", looked up under the picture folder. A
    // value without ".png" comes out unchanged and skips the lookup.
    if (hd != value && pictureExists_(std::string(kPictureFolder) + hd)) setAttribute(element, name, hd);
  }
}

void ScreenRewriter::rewriteText(pugi::xml_node element) const {
  pugi::xml_node node = textNode(element);
  if (!node) return;
  // This view points into the node's own storage, so it must not be used after set_value.
  const std::string_view text = node.value();
  if (text.find("MultiContent") == std::string_view::npos) return;
  const std::string rewritten = rewriteTemplate(text);
  if (rewritten != text) node.set_value(rewritten.c_str());
}

std::string ScreenRewriter::rewritePosSize(std::string_view value) const {
  std::string v;
  v.reserve(value.size());
  for (char c : value) {
    if (c != '=' && c != '(' && c != ' ') v += c;
  }
  const auto parts = e2::text::split(e2::text::strip(v), ",");
  if (parts.size() != 2) throw RewriteError("the template value " + e2::log::quote(value) + " is no pair");
  std::string a = e2::text::strip(parts[0]);
  std::string b = e2::text::strip(parts[1]);
  if (!isDigits(a) || !isDigits(b)) {
    throw RewriteError("the template value " + e2::log::quote(value) + " is no pair of numbers");
  }
  a = scaledText(a);
  b = scaledText(b);
  // A zero pair is returned with its original spelling.
  if (a == "0" && b == "0") return std::string(value);
  // The closing bracket is absent on purpose: rewriteTemplate split the text at ")" and its join
  // puts it back. " = (10, 20" at 1.5 gives " = (15, 30".
  return " = (" + a + ", " + b;
}

// Works in two passes. The first copies the text and scales each number that stands between "("
// and ", [". The second cuts the result at ")" and handles the pos, size or "itemHeight" value of
// each piece, before the pieces are joined and the faces replaced.
std::string ScreenRewriter::rewriteTemplate(std::string_view text) const {
  // The item heights of named templates: "name": (25, [ ... ]).
  std::string headed;
  headed.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    headed += text[i];
    // From here j and k only look ahead. When the pattern does not match, nothing has been skipped
    // and the copying goes on with the next character.
    if (text[i] != '(') continue;
    std::size_t j = i + 1;
    while (j < text.size() && isBlank(text[j])) ++j;
    const std::size_t digits = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j == digits) continue;
    std::size_t k = j;
    while (k < text.size() && isBlank(text[k])) ++k;
    if (k >= text.size() || text[k] != ',') continue;
    ++k;
    while (k < text.size() && isBlank(text[k])) ++k;
    if (k >= text.size() || text[k] != '[') continue;
    // Blanks between the bracket and the number are kept, so "( 25, [" becomes "( 37, [" at 1.5.
    headed.append(text, i + 1, digits - i - 1);
    headed += scaledText(text.substr(digits, j - digits));
    // The loop's own increment then lands on the first character after the old number.
    i = j - 1;
  }

  // A coordinate pair ends at its ")", so "(pos = (0, 5), size = (200, 30)" yields one piece
  // ending in "(0, 5" and another ending in "(200, 30".
  std::vector<std::string> pieces = e2::text::split(headed, ")");
  for (auto& piece : pieces) {
    std::string_view keyword;
    // "pos" is tried first, and a piece containing either word does not reach the "itemHeight"
    // step.
    if (piece.find("pos") != std::string::npos) {
      keyword = "pos";
    } else if (piece.find("size") != std::string::npos) {
      keyword = "size";
    }
    if (!keyword.empty()) {
      const std::string old = textBetween(piece, keyword);
      // Nothing follows the keyword, so there is no pair to read; rewritePosSize would throw on an
      // empty text.
      if (old.empty()) continue;
      piece = e2::text::replace(piece, old, rewritePosSize(old));
      continue;
    }
    // "itemHeight": N ... : the number scaled, what follows it kept.
    static constexpr std::string_view kItemHeight = "\"itemHeight\"";
    const auto at = piece.find(kItemHeight);
    if (at == std::string::npos) continue;
    std::size_t j = at + kItemHeight.size();
    while (j < piece.size() && (isBlank(piece[j]) || piece[j] == ':' || piece[j] == '=')) ++j;
    const std::size_t digits = j;
    while (j < piece.size() && piece[j] >= '0' && piece[j] <= '9') ++j;
    if (j == digits) continue;
    // Whatever separator stood there becomes ": ", so "itemHeight" = 30 is written "itemHeight":
    // 45 at 1.5.
    piece = piece.substr(0, at + kItemHeight.size()) + ": " + scaledText(std::string_view(piece).substr(digits, j - digits)) +
            piece.substr(j);
  }
  return withHDFaces(e2::text::join(")", pieces));
}

void ScreenRewriter::rewriteInPlace(pugi::xml_node screen) const {
  auto rewriteElement = [this](pugi::xml_node element, bool withText) {
    if (withText) {
      if (pugi::xml_node node = textNode(element); node && !onlyBlank(node.value())) rewriteText(element);
    }
    for (const auto& [name, value] : attributesOf(element)) rewriteAttribute(element, name, value);
  };
  // The screen's own text is not looked at, only its attributes.
  rewriteElement(screen, false);
  for (pugi::xml_node child : screen.children()) {
    if (child.type() != pugi::node_element) continue;
    rewriteElement(child, true);
    for (pugi::xml_node grandchild : child.children()) {
      // The walk ends at this level; elements nested deeper keep their values.
      if (grandchild.type() == pugi::node_element) rewriteElement(grandchild, true);
    }
  }
}

void ScreenRewriter::rewrite(pugi::xml_node screen, bool dumps) const {
  // The dump comes before any change, so a failure to write it leaves the screen untouched.
  if (dumps) appendDump(kDumpBefore, screen);
  pugi::xml_document original;
  // A deep copy in a document of its own, independent of what the walk does to the screen.
  original.append_copy(screen);
  try {
    rewriteInPlace(screen);
  } catch (...) {
    putBack(screen, original.first_child());
    throw;
  }
  // Reached only after a complete rewrite and outside the try, so if this dump throws, the screen
  // stays rewritten.
  if (dumps) appendDump(kDumpAfter, screen);
}

}  // namespace kelvo::skinshift
