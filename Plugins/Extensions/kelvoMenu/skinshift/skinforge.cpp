#include "Plugins/Extensions/kelvoMenu/skinshift/skinforge.hpp"

#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::skinforge {

namespace {

using plugin::hdDesktop;
using plugin::fhd;

// ---- XML text ----------------------------------------------------------------------------

// A character XML 1.0 can carry at all (as itself or as a reference).
bool xmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// value as the text of a double-quoted attribute: markup characters as entities, and tab, line
// feed and carriage return as references (a parser would turn them into blanks otherwise).
std::string attributeValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    const e2::text::Decoded d = e2::text::decodeAt(value, i);
    if (!d.valid) throw std::invalid_argument("a skin attribute value is not UTF-8");
    if (!xmlChar(d.cp)) throw std::invalid_argument("a skin attribute value holds a character XML cannot carry");
    switch (d.cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out.append(value.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

using Attributes = std::vector<std::pair<std::string_view, std::string>>;

std::string attributes(const Attributes& attrs) {
  std::string out;
  for (const auto& [name, value] : attrs) {
    out += ' ';
    out += name;
    out += "=\"";
    out += attributeValue(value);
    out += '"';
  }
  return out;
}

// <tag a="v" ... />
std::string element(std::string_view tag, const Attributes& attrs) {
  return "<" + std::string(tag) + attributes(attrs) + " />";
}

std::string point(long long x, long long y) { return std::to_string(x) + "," + std::to_string(y); }

// The fixed part: the screen's start tag and its fixed elements.
std::string fixedPart(std::string_view screenName, std::string_view title, bool hd,
                      const std::vector<std::string>& elements) {
  std::string out = "\n\t<screen" +
                    attributes({{"name", std::string(screenName)},
                                {"position", "0,0"},
                                {"size", hd ? "1920,1080" : "1280,720"},
                                {"backgroundColor", "un808888"},
                                {"title", std::string(title)}}) +
                    ">";
  for (const auto& e : elements) out += "\n\t\t" + e;
  out += "\n\t\t";
  return out;
}

// ---- The panel ---------------------------------------------------------------------------

std::vector<std::string> panelElements(bool hd) {
  const auto pick = [hd](const char* sd, const char* h) { return std::string(hd ? h : sd); };
  const auto image = [&](const char* sd, const char* h) { return std::string(kPanelImages) + pick(sd, h); };
  const std::string font18 = pick("Regular;18", "RegularHD;18");
  // A key hint's text.
  const auto label = [&](const char* name, const char* pos, const char* hpos, const char* size, const char* hsize,
                         const char* z, bool noWrap = false) {
    Attributes a{{"name", name},         {"position", pick(pos, hpos)},    {"size", pick(size, hsize)},
                 {"font", font18},       {"foregroundColor", "white"},     {"valign", "center"},
                 {"halign", "left"},     {"transparent", "1"},             {"zPosition", z}};
    if (noWrap) a.emplace_back("noWrap", "1");
    return element("widget", a);
  };
  // A key's picture.
  const auto key = [&](const char* tag, const char* name, const char* pos, const char* hpos, const char* size,
                       const char* hsize, const char* pixmap, const char* hpixmap, const char* z,
                       const char* alphatest) {
    return element(tag, {{"name", name},
                         {"position", pick(pos, hpos)},
                         {"size", pick(size, hsize)},
                         {"pixmap", image(pixmap, hpixmap)},
                         {"zPosition", z},
                         {"transparent", "1"},
                         {"alphatest", alphatest}});
  };
  return {
      element("ePixmap", {{"name", ""},
                          {"position", pick("0,300", "0,450")},
                          {"size", pick("1280,420", "1920,630")},
                          {"pixmap", image("fondoK.png", "fondoK.png")},
                          {"zPosition", "2"},
                          {"transparent", "1"},
                          {"alphatest", "blend"}}),
      element("widget", {{"name", "filelist"},
                         {"position", pick("56,650", "84,975")},
                         {"size", pick("0,450", "0,645")},
                         {"font", font18},
                         {"zPosition", "5"},
                         {"halign", "center"},
                         {"transparent", "1"},
                         {"backgroundColor", "#35001123"},
                         {"foregroundColor", "white"}}),
      element("widget", {{"name", "Info"},
                         {"position", pick("54,520", "82,782")},
                         {"size", pick("1168,30", "1752,45")},
                         {"font", pick("Regular;24", "RegularHD;24")},
                         {"zPosition", "5"},
                         {"valign", "center"},
                         {"halign", "center"},
                         {"transparent", "1"},
                         {"backgroundColor", "#35001123"},
                         {"foregroundColor", "#0014e6df"}}),
      key("widget", "marc", "56,300", "84,450", "140,210", "281,420", "marcsd.png", "marc.png", "6", "blend"),
      element("widget", {{"name", "sinopsis"},
                         {"position", pick("54,550", "82,830")},
                         {"size", pick("1146,99", "1720,140")},
                         {"font", pick("Regular; 18", "RegularHD; 18")},
                         {"transparent", "1"},
                         {"zPosition", "5"},
                         {"valign", "top"},
                         {"foregroundColor", "white"},
                         {"backgroundColor", "#35001123"}}),
      element("widget", {{"name", "Poster"},
                         {"position", "0,0"},
                         {"size", pick("1280,720", "1920,1080")},
                         {"zPosition", "1"},
                         {"transparent", "1"},
                         {"alphatest", "on"}}),
      key("widget", "img_info", "723,655", "1084,990", "35,25", "45,30", "info.png", "key_info2.png", "4", "blend"),
      label("key_info", "760,655", "1131,982", "150,30", "225,45", "4"),
      key("widget", "img_red", "54,660", "70,990", "20,20", "45,30", "key_red2.png", "key_red3.png", "4", "blend"),
      key("widget", "img_green", "379,660", "568,990", "20,20", "45,30", "key_green2.png", "key_green3.png", "4",
          "on"),
      key("widget", "img_yellow", "54,660", "70,990", "20,20", "45,30", "key_yellow2.png", "key_yellow3.png", "3",
          "on"),
      key("widget", "img_blue", "561,660", "841,990", "20,20", "45,30", "key_blue2.png", "key_blue3.png", "4", "on"),
      key("widget", "img_0", "914,660", "1371,990", "35,25", "45,30", "key0-fs8.png", "key0.png", "4", "on"),
      key("widget", "img_pause", "1087,660", "1630,990", "35,25", "45,30", "keypause-fs8.png", "keypause.png", "4",
          "on"),
      label("key_red", "78,655", "117,982", "150,30", "225,45", "5"),
      label("key_green", "403,655", "615,982", "150,30", "225,45", "4"),
      label("key_yellow", "78,655", "117,982", "350,30", "525,45", "3"),
      label("key_blue", "585,655", "888,982", "150,30", "225,45", "4"),
      label("key_0", "950,655", "1418,982", "200,24", "300,45", "4", true),
      label("key_pause", "1124,655", "1677,982", "200,24", "300,45", "4", true),
      key("ePixmap", "img_ch", "210,660", "315,990", "35,25", "60,30", "chmas.png", "key_ch.png", "4", "on"),
      label("opciones", "246,655", "377,982", "150,30", "225,45", "4"),
  };
}

std::string panelTextCell(int k, long long x, long long y, bool hd) {
  const std::string n = std::to_string(k);
  const std::string pos = point(x, y);
  const std::string size = hd ? "281,420" : "187,280";
  return element("widget", {{"name", "quad" + n},
                            {"position", pos},
                            {"size", size},
                            {"font", hd ? "RegularHD; 20" : "Regular; 20"},
                            {"zPosition", "4"},
                            {"valign", "center"},
                            {"halign", "center"},
                            {"transparent", "1"},
                            {"foregroundColor", "white"},
                            {"backgroundColor", "#00294a6b"}}) +
         "\n\t\t" +
         element("eLabel", {{"name", "quad" + n},
                            {"position", pos},
                            {"size", size},
                            {"zPosition", "3"},
                            {"valign", "center"},
                            {"halign", "center"},
                            {"transparent", "0"},
                            {"backgroundColor", "#00294a6b"}});
}

std::string panelPictureCell(int k, long long x, bool hd) {
  const std::string n = std::to_string(k);
  const std::string pos = hd ? point(x, 450) : point(x, 300);
  const std::string size = hd ? "210,314" : "140,209";
  const std::string bar = hd ? point(x, 764) : point(x, 509);
  return element("widget", {{"name", "quadp" + n}, {"position", pos}, {"size", size}, {"zPosition", "4"},
                            {"alphatest", "blend"}}) +
         "\n\t\t" +
         element("widget", {{"name", "nom" + n},
                            {"position", hd ? point(x + 5, 655) : point(x, 437)},
                            {"size", hd ? "200,105" : "133,70"},
                            {"font", hd ? "RegularHD;18" : "Regular;18"},
                            {"valign", "center"},
                            {"halign", "center"},
                            {"zPosition", "4"},
                            {"transparent", "1"},
                            {"foregroundColor", "white"}}) +
         "\n\t\t " +
         element("eLabel", {{"name", "quad" + n},
                            {"position", pos},
                            {"size", size},
                            {"zPosition", "3"},
                            {"valign", "center"},
                            {"halign", "center"},
                            {"transparent", "0"},
                            {"backgroundColor", "#00000000"}}) +
         "\n\t\t" +
         element("widget", {{"name", "prog" + n},
                            {"position", bar},
                            {"size", hd ? "210,21" : "140,14"},
                            {"zPosition", "5"},
                            {"transparent", "0"},
                            {"backgroundColors", "#f5a133,#51d737"}}) +
         "\n\t\t" +
         element("widget", {{"name", "fondopr" + n},
                            {"position", bar},
                            {"size", hd ? "210,20" : "140,14"},
                            {"zPosition", "4"},
                            {"transparent", "0"},
                            {"backgroundColor", "black"}}) +
         "\n";
}

// ---- The grid ----------------------------------------------------------------------------

std::vector<std::string> gridElements(bool hd) {
  const auto pick = [hd](const char* sd, const char* h) { return std::string(hd ? h : sd); };
  Attributes title{{"source", "Title"},       {"render", "Label"},         {"position", pick("370,19", "565,39")},
                   {"size", pick("540,46", "810,69")}, {"font", "Regular2; 35"}, {"transparent", "1"},
                   {"halign", "center"},      {"valign", "top"},           {"zPosition", "0"},
                   {"backgroundColor", "un808888"}};
  if (hd) title.emplace_back("foregroundColor", "black");
  std::vector<std::string> out{element("widget", title)};
  if (hd) {
    out.push_back(element("widget", {{"name", "menu"},
                                     {"position", "56,650"},
                                     {"size", "0,450"},
                                     {"font", "Regular;18"},
                                     {"zPosition", "5"},
                                     {"transparent", "1"},
                                     {"backgroundColor", "black"},
                                     {"foregroundColor", "white"}}));
  }
  out.push_back(element("eLabel", {{"name", ""},
                                   {"position", pick("0,643", "0,964")},
                                   {"size", pick("1280,60", "1920,90")},
                                   {"backgroundColor", pick("#35001123", "black")}}));
  out.push_back(element("widget", {{"name", "Info"},
                                   {"position", pick("56,650", "84,975")},
                                   {"size", pick("1168,50", "1752,75")},
                                   {"font", pick("Regular;18", "RegularHD;18")},
                                   {"zPosition", "5"},
                                   {"valign", "center"},
                                   {"halign", "center"},
                                   {"transparent", "1"},
                                   {"backgroundColor", "#35001123"},
                                   {"foregroundColor", "white"}}));
  out.push_back(element("widget", {{"name", "marc"},
                                   {"position", pick("56,90", "84,135")},
                                   {"size", pick("250,140", "375,210")},
                                   {"pixmap", std::string(kGridImages) + pick("marc.png", "marcHD.png")},
                                   {"zPosition", "6"},
                                   {"transparent", "1"},
                                   {"alphatest", "blend"}}));
  return out;
}

std::string gridCell(int k, long long x, long long y, bool picture, bool hd) {
  const std::string n = std::to_string(k);
  const std::string pos = point(x, y);
  const std::string size = hd ? "375,210" : "250,140";
  const Attributes frame{{"name", "quad" + n},     {"position", pos},        {"size", size},
                         {"zPosition", "3"},       {"valign", "center"},     {"halign", "center"},
                         {"transparent", "0"},     {"backgroundColor", picture ? "#00000000" : "#00294a6b"}};
  if (picture) {
    return element("widget", {{"name", "quadp" + n}, {"position", pos}, {"size", size}, {"zPosition", "5"},
                              {"alphatest", "blend"}}) +
           "\n\t\t" + element("eLabel", frame);
  }
  return element("widget", {{"name", "quad" + n},
                            {"position", pos},
                            {"size", size},
                            {"font", hd ? "RegularHD; 20" : "Regular; 20"},
                            {"zPosition", "4"},
                            {"valign", "center"},
                            {"halign", "center"},
                            {"transparent", "1"},
                            {"foregroundColor", "white"},
                            {"backgroundColor", "#00294a6b"}}) +
         "\n\t\t" + element("eLabel", frame);
}

// ---- Arithmetic that says when it leaves its range ----------------------------------------

std::int64_t add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throw std::overflow_error("position out of range");
  return r;
}

std::int64_t sub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw std::overflow_error("position out of range");
  return r;
}

std::int64_t mul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw std::overflow_error("position out of range");
  return r;
}

int pixel(std::int64_t v) {
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    throw std::overflow_error("position out of range");
  }
  return static_cast<int>(v);
}

}  // namespace

std::string panelSkin(std::string_view screenName, std::string_view cellKind) {
  const bool hd = hdDesktop();
  const std::string title = e2::i18n::gettext("Extra downloads panel");
  std::string out = fixedPart(screenName, title, hd, panelElements(hd));
  const long long step = fhd(142);
  long long x = fhd(56);
  const long long y = fhd(320);  // text cells on SD only
  for (int k = 0; k < kPanelCells; ++k, x += step) {
    if (cellKind == kLabelCells) {
      out += hdDesktop() ? panelTextCell(k, x, 450, true) : panelTextCell(k, x, y, false);
    } else if (cellKind == kPictureCells) {
      out += panelPictureCell(k, x, hdDesktop());
    }
  }
  return out + "</screen>";
}

std::string gridSkin(std::string_view screenName, std::string_view cellKind) {
  const bool hd = hdDesktop();
  const std::string title = e2::i18n::gettext("Online TV");
  std::string out = fixedPart(screenName, title, hd, gridElements(hd));
  const long long left = fhd(56), top = fhd(90), across = fhd(306), down = fhd(196);
  for (int k = 0; k < kGridCells; ++k) {
    const long long x = left + (k % kGridColumns) * across;
    const long long y = top + (k / kGridColumns) * down;
    if (cellKind == kLabelCells) {
      out += gridCell(k, x, y, false, hdDesktop());
    } else if (cellKind == kPictureCells) {
      out += gridCell(k, x, y, true, hdDesktop());
    }
  }
  return out + "</screen>";
}

e2::ePoint panelFramePoint(std::int64_t position, std::int64_t page) {
  // Column on the page: position - 8 * (page - 1) - 1, not clamped.
  const std::int64_t column = sub(sub(position, mul(kPanelCells, sub(page, 1))), 1);
  return {pixel(add(mul(column, fhd(142)), fhd(56))), pixel(fhd(300))};
}

GridStep gridStep(std::int64_t count, std::int64_t position, std::int64_t row, std::string_view direction) {
  GridStep s{position, row, std::nullopt, {}};
  if (count > 0) {
    if (direction == "d") {
      s.position = add(s.position, kGridColumns);
      s.row = add(s.row, 1);
    } else if (direction == "u") {
      s.position = sub(s.position, kGridColumns);
      s.row = sub(s.row, 1);
    } else if (direction == "r") {
      s.position = add(s.position, 1);
      // Into the next row once the position passes the row's last column.
      if (s.position > mul(kGridColumns, add(s.row, 1))) s.row = add(s.row, 1);
    } else {
      s.position = sub(s.position, 1);
      if (s.position % kGridColumns == 0) s.row = sub(s.row, 1);
    }
    if (s.position > count) {
      s.position = 1;
      s.row = 0;
      s.listIndex = 0;
    } else if (s.position < 1) {
      s.position = count;
      s.row = (count - 1) / kGridColumns;
      s.listIndex = count - 1;
    }
  }
  const std::int64_t column = sub(sub(s.position, mul(kGridColumns, s.row)), 1);
  s.frame = {pixel(add(mul(column, fhd(306)), fhd(56))), pixel(add(mul(s.row, fhd(196)), fhd(90)))};
  return s;
}

}  // namespace kelvo::skinforge
