// Skin values, the loaded skins and the screen hooks.
#include "e2/gui/skin.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <utility>
#include <vector>

#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/gui/summary.hpp"
#include "e2/text/text.hpp"

namespace e2::skin {
namespace {

// Named entries in the order first defined; a redefinition keeps the first place.
template <typename V>
class Table {
 public:
  // The pointer goes into entries_, so it holds only until set() adds a new name or clear() runs.
  const V* find(std::string_view name) const {
    auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  // Stores the value; when the name is known, only if replace. Returns whether it was stored.
  bool set(const std::string& name, V value, bool replace = true) {
    if (auto it = index_.find(name); it != index_.end()) {
      if (!replace) return false;
      entries_[it->second].second = std::move(value);
      return true;
    }
    // The size before the append is the place the entry takes: with two entries, the third gets
    // index 2. Entries are never removed singly, so the stored indexes stay right.
    index_.emplace(name, entries_.size());
    entries_.emplace_back(name, std::move(value));
    return true;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
  }
  void clear() {
    entries_.clear();
    index_.clear();
  }

 private:
  std::vector<std::pair<std::string, V>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// A <screen> of a loaded skin, kept as the text of its file: its tree is made each time it is
// asked for, and lives as long as whoever asked holds it (a skin names hundreds of screens; a box
// shows a few of them, and holds fewer still).
class SkinScreen {
 public:
  // The outline is shared by the screens of one file and lives as long as one of them does. child
  // is the element's position under the root.
  SkinScreen(std::shared_ptr<const XmlOutline> file, std::size_t child, std::string path)
      : file_(std::move(file)), child_(child), path_(std::move(path)) {}

  // Two callers never share nodes, as each call makes its own tree. The document travels with the
  // element because a pugi node is only a handle into it. When the tree cannot be made, the error
  // is logged and the element is empty.
  ScreenElement element() const {
    auto tree = file_->tree(child_);
    if (!tree.element) log::error("cannot read a screen of skin {}", log::quotePath(path_));
    return ScreenElement{std::move(tree.document), tree.element, path_};
  }

 private:
  std::shared_ptr<const XmlOutline> file_;
  std::size_t child_;
  std::string path_;
};

// What the skin files define, with the desktop size and the screen hooks beside it. clearSkins()
// empties the tables but leaves desktop, hooks and nextHook as they are.
struct Registry {
  Table<gRGB> colors;
  Table<FontFace> faces;
  Table<FontAlias> aliases;
  Table<SkinScreen> screens;
  Table<SkinScreen> frontScreens;  // <screen id="1">: the front display's
  eSize desktop{1280, 720};
  std::vector<std::pair<HookId, ScreenHook>> hooks;
  HookId nextHook = 1;

  Registry() { addBuiltinFaces(); }
  // What skins count on the receiver to provide: faces, and the rows' font of choice lists
  // (a skin's own alias of that name replaces it; it tells no line height or width, so it
  // changes no font's measures).
  void addBuiltinFaces() {
    // Runs at construction and again from clearSkins(), so "Regular;20" can be parsed with no skin
    // loaded.
    for (const char* face : {"Regular", "RegularHD", "Console"}) faces.set(face, FontFace{face, "", "", 100, false});
    aliases.set("ChoiceList", FontAlias{"ChoiceList", gFont{"Regular", 20}, 0, 0});
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

// Raises the error the value parsers use for malformed text. readColors and readFonts catch it per
// entry, so one bad value does not end the file.
[[noreturn]] void fail(std::string message) { throw SkinError(std::move(message)); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// True for empty text as well, so the caller has to check the length, as parseColor does.
bool isHex(std::string_view s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// Takes up to eight digits: from_chars leaves v at 0 when the number does not fit 32 bits.
// "ff0000" gives 0x00ff0000.
std::uint32_t hexValue(std::string_view s) {
  std::uint32_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v, 16);
  return v;
}

// The two comma-separated parts of a position or size.
std::pair<std::string_view, std::string_view> splitPair(std::string_view text, std::string_view what, std::string_view form) {
  // Exactly one comma is accepted: "10,20" gives "10" and "20", while "1,2,3" fails. The parts are
  // views into text and still hold their blanks, which parseCoordinate trims.
  auto comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
    fail(fmt::format("{} {} must be {}", what, log::quote(text), form));
  }
  return {text.substr(0, comma), text.substr(comma + 1)};
}

[[noreturn]] void badCoordinate(std::string_view text, std::string_view why) {
  fail(fmt::format("coordinate {} {}", log::quote(text), why));
}

std::string folderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// One skin being loaded with its includes: the files open now (an include of one of them is a
// cycle) and how many files were read, bounded so that a skin fanning out stays cheap.
struct LoadState {
  // Holds fileKey() values, outermost file first; its length is also the include depth.
  std::vector<std::string> open;
  // Counts every file tried, unreadable ones included, and never goes down during a load.
  int files = 0;
  std::optional<eSize> output;  // the first <output id="0"> resolution met
};
constexpr std::size_t kMaxIncludeDepth = 8;
constexpr int kMaxSkinFiles = 64;
constexpr int kMaxOutputExtent = 8192;

// <output id="0"><resolution xres="720" yres="576" bpp="32"/></output>: the size of the screen
// the skin is drawn for. Other outputs (front displays) are not the desktop.
void readOutput(const pugi::xml_node& output, const std::string& path, LoadState& state, log::Repeats& repeats) {
  // An output without an id counts as output 0.
  if (std::string_view id = output.attribute("id").value(); !id.empty() && text::strip(id) != "0") return;
  auto resolution = output.child("resolution");
  // The first valid resolution wins, whichever file of the load it stands in. A malformed one
  // leaves state.output unset, so a later one can still fill it.
  if (!resolution || state.output) return;
  auto x = text::tryParseInt(resolution.attribute("xres").value());
  auto y = text::tryParseInt(resolution.attribute("yres").value());
  if (!x || !y || *x <= 0 || *y <= 0 || *x > kMaxOutputExtent || *y > kMaxOutputExtent) {
    repeats.log("output resolution", "skin {}: output resolution {}x{} must be two numbers of 1 to {}",
                log::quotePath(path), log::quote(resolution.attribute("xres").value()),
                log::quote(resolution.attribute("yres").value()), kMaxOutputExtent);
    return;
  }
  state.output = eSize{static_cast<int>(*x), static_cast<int>(*y)};
}

bool loadFile(const std::string& path, bool replace, LoadState& state);

void readColors(const pugi::xml_node& colors, const std::string& path, log::Repeats& repeats) {
  for (auto color : colors.children("color")) {
    std::string name = color.attribute("name").value();
    if (name.empty()) continue;
    try {
      // Stored whatever the load's replace flag says, as that covers screens only. The value may
      // name a colour defined earlier; it is resolved now, so redefining that name later does not
      // change this colour.
      registry().colors.set(name, parseColor(color.attribute("value").value()));
    } catch (const SkinError& e) {
      repeats.log(e.what(), "skin {}: color {}: {}", log::quotePath(path), log::quote(name), e.what());
    }
  }
}

void readFonts(const pugi::xml_node& fonts, const std::string& path, log::Repeats& repeats) {
  auto& r = registry();
  for (auto node : fonts.children()) {
    std::string_view tag = node.name();
    std::string name = node.attribute("name").value();
    if (name.empty()) continue;
    if (tag == "font") {
      // The scale stays 100 when the attribute is missing or is no number.
      FontFace face{name, node.attribute("filename").value(), "", 100, false};
      if (!face.filename.empty()) {
        face.path = resolveFilename(Scope::Fonts, face.filename);
      }
      if (auto scale = text::tryParseInt(node.attribute("scale").value())) face.scale = static_cast<int>(*scale);
      if (auto repl = node.attribute("replacement"); repl) {
        try {
          face.replacement = parseBool(repl.value());
        } catch (const SkinError& e) {
          repeats.log(e.what(), "skin {}: font {}: {}", log::quotePath(path), log::quote(name), e.what());
        }
      }
      r.faces.set(name, std::move(face));
    } else if (tag == "alias") {
      FontAlias alias{name, gFont{node.attribute("font").value(), 0}, 0, 0};
      // A missing or unreadable attribute gives 0. For the size this rejects the alias; for height
      // and width it means not told, and fontLineHeight and fontCharWidth pass over such an alias.
      auto number = [&](const char* attr) {
        auto v = text::tryParseInt(node.attribute(attr).value());
        return v ? static_cast<int>(*v) : 0;
      };
      alias.font.size = number("size");
      alias.height = number("height");
      alias.width = number("width");
      if (alias.font.face.empty() || alias.font.size <= 0) {
        repeats.log("font alias", "skin {}: font alias {} needs a font and a size", log::quotePath(path),
                    log::quote(name));
        continue;
      }
      r.aliases.set(name, std::move(alias));
    }
  }
}

// A file named by an <include>: from the including file's folder, else the current skin's.
std::string includePath(const std::string& from, const std::string& name) {
  if (!name.empty() && name.front() == '/') return resolveFilename(Scope::Skin, name);
  auto beside = (std::filesystem::path(folderOf(from)) / name).string();
  if (fileExists(beside)) return beside;
  return resolveFilename(Scope::CurrentSkin, name);
}

// The same file however an include names it: its device and inode (its path when it cannot be
// looked at).
std::string fileKey(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a file reached through a link or through ".." gets the same
  // key and the cycle check recognises it.
  if (::stat(path.c_str(), &st) != 0) return path;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Reads one file and, by recursion, its includes in document order. With replace, the last
// definition of a screen wins; without it, the first one stays. False tells that this file itself
// could not be used: a failing include is logged, and the rest of the including file is still
// read.
bool loadFile(const std::string& path, bool replace, LoadState& state) {
  ++state.files;
  // Each screen is kept as text until it is first asked for (SkinScreen); what the skin
  // defines besides is read now.
  auto file = std::make_shared<XmlOutline>();
  std::string why;
  const auto text = readFile(path, why, kXmlFileMax);
  const XmlLoad xml = text ? file->read(*text) : XmlLoad{};
  if (!xml) {
    log::error("cannot load skin {}: {}", log::quotePath(path), text ? xml.error : why);
    return false;
  }
  if (file->rootName() != "skin") {
    log::error("cannot load skin {}: the root element is {}, not <skin>", log::quotePath(path),
               log::quote(std::string(file->rootName())));
    return false;
  }
  auto& r = registry();
  // What is wrong in one file is told once per cause, with a count of the rest at the end.
  log::Repeats repeats(log::Level::Error, "skin " + log::quotePath(path));
  // Pushed only once the root is known to be a skin, so the early returns above need no pop. A
  // throw skips the pop at the end, but loadSkin then ends the whole load together with its state.
  state.open.push_back(fileKey(path));
  for (std::size_t i = 0; i < file->size(); ++i) {
    const std::string_view tag = file->name(i);
    if (tag == "output") {
      readOutput(file->tree(i).element, path, state, repeats);
    } else if (tag == "colors") {
      readColors(file->tree(i).element, path, repeats);
    } else if (tag == "fonts") {
      readFonts(file->tree(i).element, path, repeats);
    } else if (tag == "screen") {
      // Name and id come from the outline, so registering a screen does not build its tree.
      std::string name = file->attribute(i, "name").value_or("");
      if (name.empty()) {
        repeats.log("screen without a name", "skin {}: a screen without a name at {}", log::quotePath(path),
                    file->placeOf(*text, i));
        continue;
      }
      const std::string id = text::strip(file->attribute(i, "id").value_or(""));
      if (id.empty() || id == "0") {
        r.screens.set(name, SkinScreen{file, i, path}, replace);
      } else if (id == "1") {
        r.frontScreens.set(name, SkinScreen{file, i, path}, replace);
      }  // a display the box lacks
    } else if (tag == "include") {
      std::string name = file->attribute(i, "filename").value_or("");
      if (name.empty()) continue;
      auto included = includePath(path, name);
      if (std::ranges::find(state.open, fileKey(included)) != state.open.end()) {
        repeats.log("include cycle", "skin {}: include cycle: {} is already being loaded", log::quotePath(path),
                    log::quotePath(included));
        continue;
      }
      // open already counts this file, so at most eight files are nested: includes named by the
      // eighth are left out.
      if (state.open.size() >= kMaxIncludeDepth) {
        repeats.log("includes nested too deeply", "skin {}: includes nested too deeply at {}", log::quotePath(path),
                    log::quote(name));
        continue;
      }
      // The count includes the main file. Once 64 files have been tried, further includes are
      // skipped, but the other elements are still read.
      if (state.files >= kMaxSkinFiles) {
        repeats.log("too many files included", "skin {}: more than {} files included, {} left out", log::quotePath(path),
                    kMaxSkinFiles, log::quote(name));
        continue;
      }
      loadFile(included, replace, state);
    }
  }
  state.open.pop_back();
  log::debug("loaded skin {}", log::quotePath(path));
  return true;
}

// A copy of the element in a document of its own.
ScreenElement copyOf(const pugi::xml_node& element, const std::string& path) {
  // append_copy takes the whole subtree, so changes to the result do not reach the source. Moving
  // the shared pointer does not move the document, so the node stays valid.
  auto doc = std::make_shared<pugi::xml_document>();
  auto copy = doc->append_copy(element);
  return ScreenElement{std::move(doc), copy, path};
}

}  // namespace

// ---- Values -------------------------------------------------------------------------------

int fontLineHeight(const gFont& font) {
  // A height belongs to the font, not to the alias name: the first alias, in order of definition,
  // with an equal font and a height above 0 decides. An alias for Regular;20 with height 26 makes
  // every Regular;20 measure 26.
  auto& r = registry();
  for (const auto& name : r.aliases.names()) {
    const auto* a = r.aliases.find(name);
    if (a->font == font && a->height > 0) return a->height;
  }
  return font.size;
}

int fontCharWidth(const gFont& font) {
  auto& r = registry();
  for (const auto& name : r.aliases.names()) {
    const auto* a = r.aliases.find(name);
    if (a->font == font && a->width > 0) return a->width;
  }
  // Without an alias that tells the width, six tenths of the size is taken and cut to a whole
  // number: size 22 gives 13.
  return static_cast<int>(font.size * 0.6);
}

// An estimate from character counts and one width for every character, not from glyphs. Each line
// break starts a line, so "a" followed by a break counts as two lines.
eSize textSize(std::string_view text, const gFont& font, int width, bool wrap) {
  if (text.empty()) return {};
  const int charWidth = std::max(1, fontCharWidth(font));
  // 0 stands for no wrapping, so a wrapped text gets at least 1 even when the width is below one
  // character. A width of 100 with characters of 12 gives 8.
  const std::size_t perLine = wrap && width > 0 ? static_cast<std::size_t>(std::max(1, width / charWidth)) : 0;
  std::size_t lines = 0;
  std::size_t widest = 0;  // characters
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view paragraph = text.substr(start, end == std::string_view::npos ? end : end - start);
    ++lines;
    // A paragraph that fits counts all its blanks. Only a longer one is split into words, and
    // there a run of blanks between words counts as one.
    if (const std::size_t n = text::len(paragraph); perLine == 0 || n <= perLine) {
      widest = std::max(widest, n);
    } else {
      std::size_t current = 0;  // characters on the line being filled
      for (std::size_t w = 0; w < paragraph.size();) {
        // After the last blank find returns npos; min turns that into the paragraph's end, and the
        // next w then ends the loop.
        const std::size_t blank = std::min(paragraph.find(' ', w), paragraph.size());
        std::size_t n = text::len(paragraph.substr(w, blank - w));
        w = blank + 1;
        if (n == 0) continue;
        // The extra 1 is the blank between words. With perLine 10, "hello big world" fills 5, then
        // 5+1+3 = 9; "world" would make 15, so it starts a second line, and the widest line is 9.
        if ((current ? current + 1 + n : n) <= perLine) {
          current += (current ? 1 : 0) + n;
          continue;
        }
        if (current) {
          widest = std::max(widest, current);
          ++lines;
        }
        // A word longer than a line is cut into full lines: 25 characters with perLine 10 add two
        // lines and leave 5 on the current one. No earlier line was wider than perLine, so widest
        // can simply be set to it.
        for (; n > perLine; n -= perLine) {
          widest = perLine;
          ++lines;
        }
        current = n;
      }
      widest = std::max(widest, current);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Capped at 2 to the power of 30, so that a huge text still fits an int.
  int w = static_cast<int>(std::min<std::size_t>(widest * charWidth, 1u << 30));
  // Matters when the width is below one character: perLine is 1 then, and characters of 12 in a
  // width of 5 give 5.
  if (perLine) w = std::min(w, width);
  return {w, static_cast<int>(std::min<std::size_t>(lines * fontLineHeight(font), 1u << 30))};
}

// Reads an optional base (center, e or c) and then signed terms, summed as doubles and cut to a
// whole number at the end. In a parent of 1280, "e-10" gives 1270, "c+5" 645, "50%" 640 and
// "e-10%" 1152. A negative sum becomes 0.
int parseCoordinate(std::string_view text, int parentExtent, int ownSize, const gFont* font) {
  std::string_view s = trimmed(text);
  double value = 0;
  bool needTerm = true;   // without a base, the text is at least one term
  bool signNeeded = false;
  // Tested before the single letters, since center also starts with c. An element of 400 in a
  // parent of 1280 gets 440; one larger than its parent starts from a negative value, which later
  // terms may still raise.
  if (s.starts_with("center")) {
    value = (parentExtent - ownSize) / 2.0;
    s.remove_prefix(6);
    needTerm = false;
    signNeeded = true;
  } else if (!s.empty() && (s.front() == 'e' || s.front() == 'c')) {
    value = s.front() == 'e' ? parentExtent : parentExtent / 2.0;
    s.remove_prefix(1);
    needTerm = false;
    signNeeded = true;
  }
  // Applies only without a base: "e" alone is a complete coordinate.
  if (needTerm && s.empty()) badCoordinate(text, "is empty");
  while (true) {
    s = trimmed(s);
    if (s.empty()) break;
    double sign = 1;
    if (s.front() == '+' || s.front() == '-') {
      sign = s.front() == '-' ? -1 : 1;
      s = trimmed(s.substr(1));
    } else if (signNeeded) {
      // After a base or a first term, each further term needs its sign, so "e10" and "10 20" are
      // refused.
      badCoordinate(text, "must be a number, center, e-N, c+N, N%, Nw or Nh");
    }
    std::size_t n = 0;
    while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.')) ++n;
    auto number = n ? text::tryParseFloat(s.substr(0, n)) : std::nullopt;
    // Also reached when nothing follows a sign, as in "10+".
    if (!number) badCoordinate(text, "must be a number, center, e-N, c+N, N%, Nw or Nh");
    s = trimmed(s.substr(n));
    double term = *number;
    if (!s.empty() && (s.front() == '%' || s.front() == 'w' || s.front() == 'h')) {
      char unit = s.front();
      s.remove_prefix(1);
      if (unit == '%') {
        term = term * parentExtent / 100.0;
      } else if (!font) {
        badCoordinate(text, "counts in font units but there is no font");
      } else {
        // With a line height of 26, "2h+4" gives 56.
        term *= unit == 'w' ? fontCharWidth(*font) : fontLineHeight(*font);
      }
    }
    value += sign * term;
    signNeeded = true;
  }
  // Tested before the cast, because converting a double outside the range of int is undefined
  // behaviour.
  if (!std::isfinite(value) || std::fabs(value) > kMaxSkinNumber) badCoordinate(text, "is out of range");
  int result = static_cast<int>(value);
  return result < 0 ? 0 : result;
}

// ownSize counts only for center, so a caller that allows center has to work out the size before
// the position.
ePoint parsePosition(std::string_view text, eSize parentSize, eSize ownSize, const gFont* font) {
  auto [x, y] = splitPair(text, "position", "x,y");
  return ePoint{parseCoordinate(x, parentSize.w, ownSize.w, font), parseCoordinate(y, parentSize.h, ownSize.h, font)};
}

// The own size is passed as 0, so "center" means half the parent here, the same as "c".
eSize parseSize(std::string_view text, eSize parentSize, const gFont* font) {
  auto [w, h] = splitPair(text, "size", "width,height");
  return eSize{parseCoordinate(w, parentSize.w, 0, font), parseCoordinate(h, parentSize.h, 0, font)};
}

gRGB parseColor(std::string_view text) {
  std::string_view s = trimmed(text);
  if (s.size() > 1 && s.front() == '#' && isHex(s.substr(1))) {
    // The length includes the '#': 9 is eight digits with alpha, 7 is six without. Another length,
    // such as "#fff", is looked up as a colour name below.
    if (s.size() == 9) return gRGB{hexValue(s.substr(1))};
    if (s.size() == 7) return gRGB{hexValue(s.substr(1))};  // alpha 00: opaque
  }
  if (auto named = findColor(s)) return *named;
  fail(fmt::format("color {} must be #aarrggbb or valid named color", log::quote(text)));
}

// Without a semicolon the text must be a font alias, which brings its own size. With one, it is a
// face or an alias followed by a size of 1 to 10000.
gFont parseFont(std::string_view text) {
  auto semicolon = text.find(';');
  if (semicolon == std::string_view::npos) {
    std::string_view name = trimmed(text);
    if (const auto* alias = findFontAlias(name)) return alias->font;
    if (findFontFace(name)) fail(fmt::format("font {} must be face;size (or a font alias)", log::quote(text)));
    fail(fmt::format("font {} is not a font alias", log::quote(text)));
  }
  std::string_view face = trimmed(text.substr(0, semicolon));
  auto size = text::tryParseInt(text.substr(semicolon + 1));
  if (!size || *size <= 0 || *size > 10000) {
    fail(fmt::format("font {} must be face;size with a size in pixels", log::quote(text)));
  }
  // A face goes before an alias of the same name. An alias lends only its face, and the size
  // written here counts: with the built-in alias, "ChoiceList;24" gives Regular at 24.
  if (findFontFace(face)) return gFont{std::string(face), static_cast<int>(*size)};
  if (const auto* alias = findFontAlias(face)) return gFont{alias->font.face, static_cast<int>(*size)};
  fail(fmt::format("font {}: face {} is not registered", log::quote(text), log::quote(face)));
}

bool parseBool(std::string_view text) {
  // The words must be in lower case: "True" fails.
  std::string_view s = trimmed(text);
  if (s == "1" || s == "on" || s == "true") return true;
  if (s == "0" || s == "off" || s == "false") return false;
  fail(fmt::format("value {} must be 1/0, on/off or true/false", log::quote(text)));
}

// ---- Loaded skins -------------------------------------------------------------------------

namespace {
bool loadSkin(const std::string& path, bool replace, LoadState& state) {
  // An exception does not undo what was already stored in the registry; it only ends the load and
  // turns into false.
  try {
    return loadFile(path, replace, state);
  } catch (const std::exception& e) {
    log::error("cannot load skin {}: {}", log::quotePath(path), e.what());
    return false;
  }
}
}  // namespace

bool loadSkin(const std::string& path, bool replace) {
  // A new state per call, so the include limits start afresh and a resolution found here is
  // dropped; loadPrimarySkin keeps its own state to read it.
  LoadState state;
  return loadSkin(path, replace, state);
}

// The defaults go first, so that the primary skin, loaded with replace, overrides their screens by
// name. They are optional and have no part in the result, which tells about the primary skin
// alone.
bool loadPrimarySkin() {
  auto defaults = resolveFilename(Scope::Skin, "skin_default.xml");
  if (fileExists(defaults)) loadSkin(defaults, false);
  const std::string& primary = currentSkin();
  if (primary.empty()) {
    log::warning("no primary skin is set");
    return false;
  }
  auto path = resolveFilename(Scope::Skin, primary);
  if (!fileExists(path)) {
    log::error("the primary skin {} is missing", log::quotePath(path));
    return false;
  }
  LoadState state;
  const bool loaded = loadSkin(path, true, state);
  if (state.output) {
    // The framebuffer is the size the primary skin is drawn for.
    setDesktopSize(*state.output);
    log::info("the primary skin's output: a desktop of {}x{}", state.output->w, state.output->h);
  }
  return loaded;
}

void clearSkins() {
  auto& r = registry();
  r.colors.clear();
  r.faces.clear();
  r.aliases.clear();
  r.screens.clear();
  r.frontScreens.clear();
  r.addBuiltinFaces();
}

// Returns a copy, which outlives changes to the table. The pointers from findFontFace and
// findFontAlias last only until a new name is added or the skins are cleared.
std::optional<gRGB> findColor(std::string_view name) {
  if (const auto* c = registry().colors.find(name)) return *c;
  return std::nullopt;
}
std::vector<std::string> colorNames() { return registry().colors.names(); }
const FontFace* findFontFace(std::string_view name) { return registry().faces.find(name); }
std::vector<std::string> fontFaceNames() { return registry().faces.names(); }
const FontAlias* findFontAlias(std::string_view name) { return registry().aliases.find(name); }
std::vector<std::string> fontAliasNames() { return registry().aliases.names(); }

// The order of names decides, not the order in the skin. The search ends at the first registered
// name, and each call builds a new tree; with no match the result is empty.
ScreenElement findScreen(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (const auto* s = registry().screens.find(name)) return s->element();
  }
  return {};
}
std::vector<std::string> screenNames() { return registry().screens.names(); }

// Front screens have a table of their own, so one name can stand for a screen on each display.
ScreenElement findFrontScreen(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (const auto* s = registry().frontScreens.find(name)) return s->element();
  }
  return {};
}

eSize desktopSize() { return registry().desktop; }
void setDesktopSize(eSize size) { registry().desktop = size; }

namespace {
int currentAnimation = 0;
}  // namespace
int windowAnimation() { return currentAnimation; }
void setWindowAnimation(int animation) { currentAnimation = animation; }

// Malformed text and a wrong root throw SkinError instead of being logged, so the caller has to
// handle it. The result holds the document its element lies in.
ScreenElement parseScreen(std::string_view xml, std::string path) {
  auto doc = std::make_shared<pugi::xml_document>();
  // A screen's skin text is a Python str, which ElementTree reads as UTF-8.
  if (const XmlLoad load = parseXml(*doc, xml, pugi::parse_default, XmlFrom::PythonStr); !load) {
    fail("screen skin is not well-formed: " + load.error);
  }
  auto root = doc->document_element();
  if (std::string_view(root.name()) != "screen") {
    fail(fmt::format("screen skin has {} as its root, not <screen>", log::quote(root.name())));
  }
  return ScreenElement{std::move(doc), root, std::move(path)};
}

// ---- Screen hooks -------------------------------------------------------------------------

HookId addScreenHook(ScreenHook hook) {
  // Ids only count up and survive clearSkins(), so an old id cannot remove a hook added later.
  auto& r = registry();
  r.hooks.emplace_back(r.nextHook, std::move(hook));
  return r.nextHook++;
}

// An unknown id changes nothing. A hook removed while prepareScreen runs is still called in that
// run, which goes over its snapshot.
void removeScreenHook(HookId id) {
  std::erase_if(registry().hooks, [id](const auto& h) { return h.first == id; });
}

ScreenElement prepareScreen(const ScreenElement& screen, const std::vector<std::string>& names,
                            const python::Ref& screenObject, std::string_view screenClass) {
  if (!screen) return {};
  // Hooks work on this copy, so the caller's element keeps its content.
  ScreenElement copy = copyOf(screen.element, screen.path);
  std::optional<std::string> folder;
  if (!copy.path.empty()) folder = folderOf(copy.path) + "/";
  const ScreenHookCall call{screenObject, screenClass, copy.path, folder, names};
  // A hook may remove others (or itself) while running: go over a snapshot.
  auto hooks = registry().hooks;
  for (auto& [id, hook] : hooks) {
    // Each hook starts from the result of the one before. It may edit the node in place or set it
    // to another element; after a throw the next hook goes on with the current copy, including
    // edits already made.
    pugi::xml_node node = copy.element;
    try {
      hook(node, call);
    } catch (const std::exception& e) {
      log::error("screen hook failed on {}: {}", log::quote(screen.name()),
                 log::quote(e.what(), log::kQuoteMessageMax));
      continue;
    } catch (...) {
      log::error("screen hook failed on {} with an unknown exception", log::quote(screen.name()));
      continue;
    }
    // The same node means the hook edited in place or did nothing, so no new copy is needed.
    if (node == copy.element) continue;
    if (!node || std::string_view(node.name()) != "screen") {
      log::error("screen hook gave {} something that is not a <screen>; ignored", log::quote(screen.name()));
      continue;
    }
    // Another element: take a copy, so that its owner may drop it.
    copy = copyOf(node, copy.path);
  }
  return copy;
}

}  // namespace e2::skin
