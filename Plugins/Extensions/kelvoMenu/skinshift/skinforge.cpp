#include "Plugins/Extensions/kelvoMenu/skinshift/skinforge.hpp"

#include <limits>
#include <span>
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

// ---- Layout tables ------------------------------------------------------------------------

// A value of a layout on SD and on HD; one text serves both where they agree. An empty one is
// no attribute.
struct Value {
  constexpr Value(const char* both = "") : sd(both), hd(both) {}
  constexpr Value(const char* sdText, const char* hdText) : sd(sdText), hd(hdText) {}
  constexpr std::string_view on(bool onHd) const { return onHd ? hd : sd; }
  std::string_view sd, hd;
};

struct At {
  long long x = 0, y = 0;
};

// An element of a layout, a row of its table. Its attributes come in this order: name, position
// and size, the font and the picture where it has them, then the rest.
struct Row {
  std::string_view tag;
  std::string_view name;  // a cell's element: the cell's number follows
  At sd, hd;              // the place; a cell's element: from the cell's place
  Value size;
  Value font;
  Value picture;  // a file of the screen's picture folder
  Value rest;     // the further attributes, as skin text
  std::string_view after = "\n\t\t";  // a cell's element: the text that follows it in the cell
};

std::string element(const Row& row, bool hd, std::string_view pictures, At origin = {}, std::string_view number = "") {
  const At at = hd ? row.hd : row.sd;
  Attributes attrs{{"name", std::string(row.name) + std::string(number)},
                   {"position", point(origin.x + at.x, origin.y + at.y)},
                   {"size", std::string(row.size.on(hd))}};
  if (const auto font = row.font.on(hd); !font.empty()) attrs.emplace_back("font", std::string(font));
  if (const auto file = row.picture.on(hd); !file.empty()) {
    attrs.emplace_back("pixmap", std::string(pictures) + std::string(file));
  }
  std::string out = "<" + std::string(row.tag) + attributes(attrs);
  if (const auto rest = row.rest.on(hd); !rest.empty()) out += " " + std::string(rest);
  return out + " />";
}

std::vector<std::string> elements(std::span<const Row> rows, bool hd, std::string_view pictures) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(element(row, hd, pictures));
  return out;
}

// Cell k at its place: the elements of the cell's table, each followed by its text.
std::string cell(std::span<const Row> rows, int k, At origin, bool hd) {
  const std::string number = std::to_string(k);
  std::string out;
  for (const auto& row : rows) out += element(row, hd, "", origin, number) + std::string(row.after);
  return out;
}

constexpr Value kFont18{"Regular;18", "RegularHD;18"};
constexpr Value kCellFont{"Regular; 20", "RegularHD; 20"};
// A key hint's text, and a key's picture.
constexpr const char* kHint = R"(foregroundColor="white" valign="center" halign="left" transparent="1" zPosition="4")";
constexpr const char* kHintNoWrap =
    R"(foregroundColor="white" valign="center" halign="left" transparent="1" zPosition="4" noWrap="1")";
constexpr const char* kKey = R"(zPosition="4" transparent="1" alphatest="on")";
constexpr const char* kKeyBlend = R"(zPosition="4" transparent="1" alphatest="blend")";
// A text cell's text, and the frames behind text and pictures.
constexpr const char* kCellText =
    R"(zPosition="4" valign="center" halign="center" transparent="1" foregroundColor="white" )"
    R"(backgroundColor="#00294a6b")";
constexpr const char* kTextFrame =
    R"(zPosition="3" valign="center" halign="center" transparent="0" backgroundColor="#00294a6b")";
constexpr const char* kPictureFrame =
    R"(zPosition="3" valign="center" halign="center" transparent="0" backgroundColor="#00000000")";

// ---- The panel ---------------------------------------------------------------------------

constexpr Row kPanel[] = {
    {"ePixmap", "", {0, 300}, {0, 450}, {"1280,420", "1920,630"}, {}, {"fondoK.png"},
     R"(zPosition="2" transparent="1" alphatest="blend")"},
    {"widget", "filelist", {56, 650}, {84, 975}, {"0,450", "0,645"}, kFont18, {},
     R"(zPosition="5" halign="center" transparent="1" backgroundColor="#35001123" foregroundColor="white")"},
    {"widget", "Info", {54, 520}, {82, 782}, {"1168,30", "1752,45"}, {"Regular;24", "RegularHD;24"}, {},
     R"(zPosition="5" valign="center" halign="center" transparent="1" backgroundColor="#35001123" )"
     R"(foregroundColor="#0014e6df")"},
    {"widget", "marc", {56, 300}, {84, 450}, {"140,210", "281,420"}, {}, {"marcsd.png", "marc.png"},
     R"(zPosition="6" transparent="1" alphatest="blend")"},
    {"widget", "sinopsis", {54, 550}, {82, 830}, {"1146,99", "1720,140"}, {"Regular; 18", "RegularHD; 18"}, {},
     R"(transparent="1" zPosition="5" valign="top" foregroundColor="white" backgroundColor="#35001123")"},
    {"widget", "Poster", {0, 0}, {0, 0}, {"1280,720", "1920,1080"}, {}, {},
     R"(zPosition="1" transparent="1" alphatest="on")"},
    {"widget", "img_info", {723, 655}, {1084, 990}, {"35,25", "45,30"}, {}, {"info.png", "key_info2.png"}, kKeyBlend},
    {"widget", "key_info", {760, 655}, {1131, 982}, {"150,30", "225,45"}, kFont18, {}, kHint},
    {"widget", "img_red", {54, 660}, {70, 990}, {"20,20", "45,30"}, {}, {"key_red2.png", "key_red3.png"}, kKeyBlend},
    {"widget", "img_green", {379, 660}, {568, 990}, {"20,20", "45,30"}, {}, {"key_green2.png", "key_green3.png"}, kKey},
    {"widget", "img_yellow", {54, 660}, {70, 990}, {"20,20", "45,30"}, {}, {"key_yellow2.png", "key_yellow3.png"},
     R"(zPosition="3" transparent="1" alphatest="on")"},
    {"widget", "img_blue", {561, 660}, {841, 990}, {"20,20", "45,30"}, {}, {"key_blue2.png", "key_blue3.png"}, kKey},
    {"widget", "img_0", {914, 660}, {1371, 990}, {"35,25", "45,30"}, {}, {"key0-fs8.png", "key0.png"}, kKey},
    {"widget", "img_pause", {1087, 660}, {1630, 990}, {"35,25", "45,30"}, {}, {"keypause-fs8.png", "keypause.png"},
     kKey},
    {"widget", "key_red", {78, 655}, {117, 982}, {"150,30", "225,45"}, kFont18, {},
     R"(foregroundColor="white" valign="center" halign="left" transparent="1" zPosition="5")"},
    {"widget", "key_green", {403, 655}, {615, 982}, {"150,30", "225,45"}, kFont18, {}, kHint},
    {"widget", "key_yellow", {78, 655}, {117, 982}, {"350,30", "525,45"}, kFont18, {},
     R"(foregroundColor="white" valign="center" halign="left" transparent="1" zPosition="3")"},
    {"widget", "key_blue", {585, 655}, {888, 982}, {"150,30", "225,45"}, kFont18, {}, kHint},
    {"widget", "key_0", {950, 655}, {1418, 982}, {"200,24", "300,45"}, kFont18, {}, kHintNoWrap},
    {"widget", "key_pause", {1124, 655}, {1677, 982}, {"200,24", "300,45"}, kFont18, {}, kHintNoWrap},
    {"ePixmap", "img_ch", {210, 660}, {315, 990}, {"35,25", "60,30"}, {}, {"chmas.png", "key_ch.png"}, kKey},
    {"widget", "opciones", {246, 655}, {377, 982}, {"150,30", "225,45"}, kFont18, {}, kHint},
};

// A text cell stands at the cell's place; a picture cell is the poster, its title line below
// it, its frame and the progress bar with its background under the title.
constexpr Row kPanelTextCell[] = {
    {"widget", "quad", {}, {}, {"187,280", "281,420"}, kCellFont, {}, kCellText},
    {"eLabel", "quad", {}, {}, {"187,280", "281,420"}, {}, {}, kTextFrame, ""},
};
constexpr Row kPanelPictureCell[] = {
    {"widget", "quadp", {}, {}, {"140,209", "210,314"}, {}, {}, R"(zPosition="4" alphatest="blend")"},
    {"widget", "nom", {0, 137}, {5, 205}, {"133,70", "200,105"}, kFont18, {},
     R"(valign="center" halign="center" zPosition="4" transparent="1" foregroundColor="white")", "\n\t\t "},
    {"eLabel", "quad", {}, {}, {"140,209", "210,314"}, {}, {}, kPictureFrame},
    {"widget", "prog", {0, 209}, {0, 314}, {"140,14", "210,21"}, {}, {},
     R"(zPosition="5" transparent="0" backgroundColors="#f5a133,#51d737")"},
    {"widget", "fondopr", {0, 209}, {0, 314}, {"140,14", "210,20"}, {}, {},
     R"(zPosition="4" transparent="0" backgroundColor="black")", "\n"},
};

// ---- The grid ----------------------------------------------------------------------------

// The grid's fixed elements after its title (and, on HD, the menu): the information band, the frame.
constexpr Row kGrid[] = {
    {"eLabel", "", {0, 643}, {0, 964}, {"1280,60", "1920,90"}, {}, {},
     {R"(backgroundColor="#35001123")", R"(backgroundColor="black")"}},
    {"widget", "Info", {56, 650}, {84, 975}, {"1168,50", "1752,75"}, kFont18, {},
     R"(zPosition="5" valign="center" halign="center" transparent="1" backgroundColor="#35001123" )"
     R"(foregroundColor="white")"},
    {"widget", "marc", {56, 90}, {84, 135}, {"250,140", "375,210"}, {}, {"marc.png", "marcHD.png"},
     R"(zPosition="6" transparent="1" alphatest="blend")"},
};

std::vector<std::string> gridElements(bool hd) {
  const auto pick = [hd](const char* sd, const char* h) { return std::string(hd ? h : sd); };
  Attributes title{{"source", "Title"},       {"render", "Label"},         {"position", pick("370,19", "565,39")},
                   {"size", pick("540,46", "810,69")}, {"font", "Regular2; 35"}, {"transparent", "1"},
                   {"halign", "center"},      {"valign", "top"},           {"zPosition", "0"},
                   {"backgroundColor", "un808888"}};
  if (hd) title.emplace_back("foregroundColor", "black");
  std::vector<std::string> out{element("widget", title)};
  if (hd) {
    // Only on HD, and zero pixels wide.
    out.push_back(element("widget", {{"name", "menu"}, {"position", "56,650"}, {"size", "0,450"},
                                     {"font", "Regular;18"}, {"zPosition", "5"}, {"transparent", "1"},
                                     {"backgroundColor", "black"}, {"foregroundColor", "white"}}));
  }
  for (auto& e : elements(kGrid, hd, kGridImages)) out.push_back(std::move(e));
  return out;
}

constexpr Row kGridTextCell[] = {
    {"widget", "quad", {}, {}, {"250,140", "375,210"}, kCellFont, {}, kCellText},
    {"eLabel", "quad", {}, {}, {"250,140", "375,210"}, {}, {}, kTextFrame, ""},
};
constexpr Row kGridPictureCell[] = {
    {"widget", "quadp", {}, {}, {"250,140", "375,210"}, {}, {}, R"(zPosition="5" alphatest="blend")"},
    {"eLabel", "quad", {}, {}, {"250,140", "375,210"}, {}, {}, kPictureFrame, ""},
};

// The cells of a kind given as text; none for a kind the builders do not know.
std::span<const Row> cellRows(std::string_view cellKind, std::span<const Row> text, std::span<const Row> picture) {
  if (cellKind == kLabelCells) return text;
  if (cellKind == kPictureCells) return picture;
  return {};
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
  std::string out = fixedPart(screenName, title, hd, elements(kPanel, hd, kPanelImages));
  const auto rows = cellRows(cellKind, kPanelTextCell, kPanelPictureCell);
  // Text cells stand lower than the pictures on SD only.
  const long long top = hd ? 450 : cellKind == kLabelCells ? 320 : 300;
  const long long step = fhd(142);
  long long x = fhd(56);
  for (int k = 0; k < kPanelCells && !rows.empty(); ++k, x += step) out += cell(rows, k, {x, top}, hd);
  return out + "</screen>";
}

std::string gridSkin(std::string_view screenName, std::string_view cellKind) {
  const bool hd = hdDesktop();
  const std::string title = e2::i18n::gettext("Online TV");
  std::string out = fixedPart(screenName, title, hd, gridElements(hd));
  const auto rows = cellRows(cellKind, kGridTextCell, kGridPictureCell);
  const long long left = fhd(56), top = fhd(90), across = fhd(306), down = fhd(196);
  for (int k = 0; k < kGridCells && !rows.empty(); ++k) {
    out += cell(rows, k, {left + (k % kGridColumns) * across, top + (k / kGridColumns) * down}, hd);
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
