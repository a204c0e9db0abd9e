/*
 * Three independent renderers turn a source's notices into a picture in an ePixmap widget. Each
 * one's changed() first checks that its widget is an ePixmap and then tells a clear from other
 * changes. The age badge only arms a timer there and does its reading later in evaluate(); the
 * pane sets its picture within the notice itself; the front-display renderer starts a decode and
 * shows the result when the loader signals. The latter two remember the last name handled, so a
 * repeated notice does no second round of widget work. Whatever can call back later, timer or
 * loader, is cut off in destroy() before the base class is destroyed.
 */
#include "e2/render/pictures.hpp"

#include <array>
#include <filesystem>
#include <utility>

#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/skin.hpp"
#include "e2/gui/widget.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

// Compares directly because std::isdigit is undefined for negative char values, which bytes of
// UTF-8 text can be.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits that follow the first occurrence of `lead` that digits follow; "" when none does.
// With `eitherCase`, the lead's first letter matches in either case.
std::string digitsAfter(std::string_view text, std::string_view lead, bool eitherCase) {
  // The strict bound keeps at least one character after the lead, so the digit test below stays
  // inside the text.
  for (std::size_t i = 0; i + lead.size() < text.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < lead.size() && match; ++k) {
      char c = text[i + k];
      // Only the text's letter is lowered, so the lead itself must begin with a small letter. With
      // "ab ", "Ab 12" matches but "AB 12" does not.
      if (k == 0 && eitherCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      match = c == lead[k];
    }
    // A lead without digits does not end the search: "ab und ab 12" still yields "12".
    if (!match || !isDigit(text[i + lead.size()])) continue;
    std::size_t end = i + lead.size();
    while (end < text.size() && isDigit(text[end])) ++end;
    return std::string(text.substr(i + lead.size(), end - i - lead.size()));
  }
  return {};
}

// The second line of a text without its line end; nothing when it has fewer than two lines.
std::optional<std::string_view> secondLine(std::string_view text) {
  const auto first = text.find('\n');
  if (first == std::string_view::npos || first + 1 == text.size()) return std::nullopt;
  std::string_view line = text.substr(first + 1);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

// ---- agebadge ---------------------------------------------------------------------------------

AgeBadgeRenderer::AgeBadgeRenderer() : Renderer(Widget::Pixmap) {
  timer_.onTimeout([this] { evaluate(); });
}

// The order decides between several marks: "ab ", then "+", then "Od lat: ", and "TP" only when no
// number was found. The rating file is consulted last, so a rating in the descriptions wins over
// it.
std::optional<std::string> AgeBadgeRenderer::rating(std::string_view descriptions,
                                                    std::optional<std::string_view> ratingFile) {
  std::string found = digitsAfter(descriptions, "ab ", true);
  if (found.empty()) found = digitsAfter(descriptions, "+", false);
  if (found.empty()) found = digitsAfter(descriptions, "Od lat: ", false);
  if (found.empty() && descriptions.find("TP") != std::string_view::npos) found = "0";
  if (!found.empty()) {
    // Replaces digit by digit, so "7" becomes "6" and "17" becomes "16"; the result becomes part
    // of the badge's file name.
    for (char& c : found) {
      if (c == '7') c = '6';
    }
    return found;
  }
  if (!ratingFile) return std::nullopt;
  const auto word = secondLine(*ratingFile);
  if (!word) return std::nullopt;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kWords{{
      {"TV-Y7", "6"},
      {"TV-14", "12"},
      {"TV-PG", "16"},
      {"TV-G", "0"},
      {"TV-MA", "18"},
      {"PG-13", "16"},
      {"R", "18"},
      {"G", "0"},
  }};
  // The whole line must equal a word, so the order of the table does not matter: "TV-G" cannot be
  // taken for "G", and a trailing blank matches nothing.
  for (const auto& [w, name] : kWords) {
    if (*word == w) return std::string(name);
  }
  return std::nullopt;
}

std::string AgeBadgeRenderer::pictureFolder() { return resolveFilename(Scope::CurrentSkin, "parental/"); }

std::string AgeBadgeRenderer::picture(const std::string& rating) {
  const std::string path = resolveFilename(Scope::CurrentSkin, "parental/FSK_" + rating + ".png");
  return isRegularFile(path) ? path : std::string();
}

void AgeBadgeRenderer::changed(const python::Ref& what) {
  if (!dynamic_cast<ePixmap*>(instance())) return;
  if (readChange(what).kind == CHANGED_CLEAR) {
    timer_.stop();
    hide();
    return;
  }
  delay();
}

// Starting again restarts the wait, so notices at 0 and 60 ms lead to one evaluation at 160 ms.
void AgeBadgeRenderer::delay() { timer_.start(kDelayMs, true); }

void AgeBadgeRenderer::evaluate() {
  auto* pix = dynamic_cast<ePixmap*>(instance());
  if (!pix) return;
  bool hasEvent = false;
  std::string descriptions;
  guarded("agebadge event", [&] {
    py::object event = read::attr(source(), "event");
    if (event.is_none() || !py::bool_(event)) return;
    // Set before the descriptions are read: if reading them fails, they stay empty and the rating
    // file can still supply the badge.
    hasEvent = true;
    descriptions = read::text(read::call(event, "getShortDescription")) + "\n" +
                   read::text(read::call(event, "getExtendedDescription"));
  });
  if (!hasEvent) return;
  const auto file = readFile(boxPath("/tmp/rating"), 4096);
  const auto name = rating(descriptions, file ? std::optional<std::string_view>(*file) : std::nullopt);
  const std::string path = name ? picture(*name) : std::string();
  if (path.empty()) {
    hide();
    return;
  }
  pix->setPixmap(path);
  show();
}

void AgeBadgeRenderer::destroy() {
  // Stopped first, so that no evaluation is left to run on a renderer already destroyed.
  timer_.stop();
  Renderer::destroy();
}

// ---- glyphpane --------------------------------------------------------------------------------

bool GlyphPaneRenderer::applySkin() {
  // The path is taken out before the base class applies the remaining attributes.
  std::erase_if(skinAttributes, [&](const auto& a) {
    if (a.first != "path") return false;
    folder_ = a.second;
    return true;
  });
  return Renderer::applySkin();
}

// The folder serves as a plain prefix: "/picon/" with "a/b.png" gives "/picon/b.png", while
// "/picon" gives "/piconb.png". Without a folder the text is used whole, its own directories
// included.
std::string GlyphPaneRenderer::pictureName(const std::string& folder, const std::string& text) {
  if (folder.empty()) return text;
  const auto slash = text.rfind('/');
  return folder + (slash == std::string::npos ? text : text.substr(slash + 1));
}

void GlyphPaneRenderer::changed(const python::Ref& what) {
  auto* pix = dynamic_cast<ePixmap*>(instance());
  if (!pix) return;
  std::string name;
  if (readChange(what).kind == CHANGED_CLEAR) {
    // A clear names the picture "xxx": the widget stays shown, without a picture of the box.
    name = kClearedName;
  } else {
    // The folder and the name go to the standard output (the image's log) at every notice, as
    // Python's print writes them; outside text escaped as in a log line.
    guarded("glyphpane output", [&] { py::print(log::printable(folder_)); });
    // If the text cannot be read, name stays empty: no "pngname" line is written and the widget is
    // hidden below.
    if (guarded("glyphpane text", [&] { name = pictureName(folder_, read::text(read::attr(source(), "text"))); })) {
      guarded("glyphpane output", [&] { py::print("pngname: ", log::printable(name)); });
    }
  }
  // name_ starts empty, so an empty text as the very first notice leaves the widget untouched.
  if (name == name_) return;
  name_ = name;
  log::debug("glyphpane: picture {}", log::quote(name));
  if (name.empty()) {
    hide();
    return;
  }
  // A name that is no file of the box shows the widget without a picture.
  const std::filesystem::path file = name.starts_with('/') ? boxPath(name) : std::filesystem::path();
  // Only a name starting with "/" is looked up as a file; a relative one, kClearedName among them,
  // ends in an empty pixmap path.
  pix->setPixmap(!file.empty() && isRegularFile(file) ? file.string() : std::string());
  pix->setScale(true);
  show();
}

// ---- glyphlcd ---------------------------------------------------------------------------------

GlyphLcdRenderer::GlyphLcdRenderer()
    : Renderer(Widget::Pixmap),
      loader_(std::make_shared<ePicLoad>()),
      decoded_(loader_->decoded.connect([this] { pictureDecoded(); })) {}

bool GlyphLcdRenderer::applySkin() {
  std::erase_if(skinAttributes, [&](const auto& a) {
    if (a.first != "path") return false;
    folder_ = a.second;
    return true;
  });
  // The size is only read here and stays in the list, so the base class still passes it to the
  // widget.
  for (const auto& [attribute, value] : skinAttributes) {
    if (attribute != "size") continue;
    // A size that does not read leaves the decode size as it was; the widget's own reading of
    // the attribute tells the skin's fault.
    try {
      decodeSize_ = skin::parseSize(value, parentSize());
    } catch (const skin::SkinError&) {
    }
  }
  return Renderer::applySkin();
}

void GlyphLcdRenderer::changed(const python::Ref& what) {
  if (!dynamic_cast<ePixmap*>(instance())) return;
  std::optional<std::string> name;
  if (readChange(what).kind != CHANGED_CLEAR) {
    guarded("glyphlcd text", [&] {
      py::object text = read::attr(source(), "text");
      if (py::isinstance<py::str>(text)) name = text.cast<std::string>();
    });
  }
  // None and "" count as different names. As name_ starts as "", a first empty text does nothing,
  // whereas a first clear goes on to hide the widget.
  if (name == name_) return;
  name_ = std::move(name);
  awaited_.clear();  // a decode of an earlier name is not shown
  if (!name_ || name_->empty()) {
    hide();
    return;
  }
  ePicLoad::Parameters para;
  para.width = decodeSize_.w;
  para.height = decodeSize_.h;
  para.aspectX = 0;
  para.aspectY = 0;
  para.cache = true;
  para.resize = 1;
  para.background = "#FF000000";
  loader_->setPara(std::move(para));
  // name_ keeps the refused name, so the same text does not try again until another name or a
  // clear has come between.
  if (loader_->startDecode(*name_) != 0) {
    hide();  // no such picture
    return;
  }
  // Holds the loader's own path rather than name_, since pictureDecoded compares it with
  // lastFile().
  awaited_ = loader_->lastFile();
}

// A completion counts only while a decode is awaited and the loader's file is still that one.
// awaited_ is cleared only once picture data is there, so a signal without data leaves the wait in
// place.
void GlyphLcdRenderer::pictureDecoded() {
  auto* pix = dynamic_cast<ePixmap*>(instance());
  if (!pix || awaited_.empty() || loader_->lastFile() != awaited_) return;
  const auto picture = loader_->getData();
  if (!picture) return;
  awaited_.clear();
  pix->setPixmap(picture->path);
  show();
}

// The loader is shared and may outlive this renderer, and its signal calls back through `this`;
// the connection therefore goes first.
void GlyphLcdRenderer::destroy() {
  decoded_.disconnect();
  awaited_.clear();
  Renderer::destroy();
}

}  // namespace e2::render
