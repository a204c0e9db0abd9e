#pragma once
// Skins: the XML files that say where a screen's widgets go and how they look.
//
// Namespace e2::skin holds
//   - the value forms skins use (coordinates, positions, sizes, colours, fonts, switches),
//   - the loaded skins: named colours, font faces and aliases, and the <screen> elements by name,
//   - the screen hooks, which may rewrite a screen's element just before it is applied,
//   - a screen element read into a ScreenLayout, and skin attributes applied to widget instances.
//
// Loading rules: colours, font faces and aliases of a later file replace those of the same name
// loaded before. A <screen> of a name already known is replaced only when the file is loaded
// with replace=true; with replace=false the first definition stays and only new names are
// added. A file that cannot be read or parsed is logged and changes nothing.
#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "e2/gui/geometry.hpp"
#include "e2/gui/widget.hpp"
#include "e2/python/ref.hpp"

namespace e2::skin {

// A skin value that cannot be read; the message names the value and the form it must take.
struct SkinError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Values -------------------------------------------------------------------------------

// The largest size of a number of a skin that counts pixels (a coordinate, an offset, a height):
// one beyond it, either way, is out of range, so that sums of a few such numbers stay in an int.
inline constexpr int kMaxSkinNumber = 1000000000;

// One coordinate of a position or size, in pixels against the parent's extent on that axis:
//   "120"        a plain number
//   "center"     (parent - own) / 2
//   "e-10"       the parent's end, plus terms: parent - 10
//   "c+5"        the parent's middle, plus terms: parent / 2 + 5
//   "50%"        a term in per cent of the parent
//   "2h", "10w"  a term in lines / characters of the font (font required)
// Terms are signed numbers (decimals allowed) and may follow each other ("e-42-150", "center+4").
// Blanks around the text and between terms are allowed. The result is truncated; a negative
// one becomes 0. Throws SkinError for anything else.
int parseCoordinate(std::string_view text, int parentExtent, int ownSize = 0, const gFont* font = nullptr);
// "x,y" against the parent; ownSize is what "center" centres.
ePoint parsePosition(std::string_view text, eSize parentSize, eSize ownSize = {}, const gFont* font = nullptr);
// "w,h" against the parent.
eSize parseSize(std::string_view text, eSize parentSize, const gFont* font = nullptr);
// "#AARRGGBB", "#RRGGBB" (opaque: alpha 00) or the name of a loaded skin colour.
gRGB parseColor(std::string_view text);
// "Face;size" (blanks allowed around both), or the name of a font alias. The face is a
// registered one or an alias (whose face is then taken with the given size).
gFont parseFont(std::string_view text);
// The switches of skin attributes: "1", "on", "true" / "0", "off", "false".
bool parseBool(std::string_view text);
// Pixels of a line and of an average character of a font: an alias of that face and size
// with a height/width says so, else the size (height) and 0.6 of it (width).
int fontLineHeight(const gFont& font);
int fontCharWidth(const gFont& font);
// The size a text takes in a font, as the host measures it without drawing: lines of
// fontLineHeight, characters (code points) of fontCharWidth. "\n" starts a line; with `wrap`
// and a width, words (parts between blanks) wrap within `width` pixels, a word longer than a
// line is broken. The width is the longest line's (at most `width` when wrapping); an empty
// text takes 0x0.
eSize textSize(std::string_view text, const gFont& font, int width, bool wrap = true);

// ---- Loaded skins -------------------------------------------------------------------------

struct FontFace {
  std::string name;
  std::string filename;  // as the skin names it; "" for the built-in faces
  std::string path;      // the real path of the file ("" for the built-in faces)
  int scale = 100;       // per cent
  bool replacement = false;
};

struct FontAlias {
  std::string name;
  gFont font;
  int height = 0;  // 0: not given
  int width = 0;
};

// A <screen> element of a loaded skin (or a copy about to be applied). The document is kept
// alive with the element.
struct ScreenElement {
  std::shared_ptr<pugi::xml_document> document;
  pugi::xml_node element;
  std::string path;  // the file it came from ("" for an embedded skin)
  std::string name() const { return element.attribute("name").value(); }
  explicit operator bool() const { return bool(element); }
};

// Reads a skin file (a real path) and registers what it defines; its <include filename=...>
// files are read at that place (a relative name from the including file's folder, else from the
// current skin's folder). Returns false, with the reason logged, when the file cannot be read
// or parsed; never throws.
bool loadSkin(const std::string& path, bool replace = false);
// The host's skin at boot: <skins>/skin_default.xml when present, then the current skin
// (e2::currentSkin(), the setting config.skin.primary_skin) over it with replace=true, so its
// screens win over the defaults. True when the primary skin was read. The primary skin's
// <output id="0"><resolution xres=".." yres=".."/></output> (the first, in it or a file it
// includes; 1 to 8192 pixels each way) becomes the desktop size (setDesktopSize); a skin that
// declares none leaves the size as it was.
bool loadPrimarySkin();
// Forgets every loaded skin, back to the built-in faces ("Regular", "RegularHD", "Console") and
// the built-in alias "ChoiceList" (Regular 20), which skins name without defining it (tests).
void clearSkins();

std::optional<gRGB> findColor(std::string_view name);
std::vector<std::string> colorNames();  // in the order first defined
const FontFace* findFontFace(std::string_view name);
std::vector<std::string> fontFaceNames();
const FontAlias* findFontAlias(std::string_view name);
std::vector<std::string> fontAliasNames();
// The first of the names that is a loaded screen; an empty ScreenElement when none is. A loaded
// screen is kept as the text of its file until it is asked for: each call gives a tree of its
// own (or, for a file read by expat, the file's tree), which holders do not change.
ScreenElement findScreen(const std::vector<std::string>& names);
std::vector<std::string> screenNames();  // in the order first defined

// The desktop size that values without a parent (Python's parseSize) are taken against.
eSize desktopSize();
void setDesktopSize(eSize size);

// The window animation the windows that open next get (enigma.setAnimation_current); 0 is none.
// Kept as a value only: nothing is animated.
int windowAnimation();
void setWindowAnimation(int animation);

// Parses a screen element from text (a screen class's embedded skin, a Python str: taken or
// refused as ElementTree reads a str, see parseXml). Throws SkinError when the text is not
// well-formed or its root is not a <screen>.
ScreenElement parseScreen(std::string_view xml, std::string path = {});

// ---- Screen hooks -------------------------------------------------------------------------

// What a hook is told about the screen definition it is handed, besides the element itself.
struct ScreenHookCall {
  const python::Ref& screen;       // the screen object it is applied to (empty outside a screen)
  std::string_view screenClass;    // the name of that object's class ("" outside a screen)
  const std::string& file;         // the skin file the definition came from ("" for a screen's own text)
  // That file's folder with a trailing "/"; none for a definition that came from no file (a
  // screen's own skin text).
  const std::optional<std::string>& path;
  const std::vector<std::string>& names;  // the skin names the screen asked for, in order
};

// Called for each screen element just before a screen applies it; may change the element in
// place, or point the reference at another <screen> element (which is then copied).
using ScreenHook = std::function<void(pugi::xml_node& screenElement, const ScreenHookCall& call)>;
using HookId = std::uint64_t;
HookId addScreenHook(ScreenHook hook);
void removeScreenHook(HookId id);
// Copies the element and runs every hook on the copy, in the order they were added: what the
// hooks leave is what the screen gets, and the loaded skin itself stays as read. Whatever a
// hook throws is logged and the next hook runs. screenObject and screenClass name the screen
// the element is for (Screen::applySkin gives them).
ScreenElement prepareScreen(const ScreenElement& screen, const std::vector<std::string>& names,
                            const python::Ref& screenObject = {}, std::string_view screenClass = {});

// ---- Layout -------------------------------------------------------------------------------

struct ConverterSpec {
  std::string type;
  std::string argument;  // the element's text, stripped
  bool operator==(const ConverterSpec&) const = default;
};

struct WidgetLayout {
  enum class Kind {
    Widget,        // <widget name="..."> : a component of the screen
    SourceWidget,  // <widget source="..." render="..."> with its converter chain
    Label,         // <eLabel ...> : a static text of the skin
    Pixmap,        // <ePixmap ...> : a static picture of the skin
  };
  Kind kind = Kind::Widget;
  std::string name;    // name= (also kept for a source widget that has one)
  std::string source;  // source=
  std::string render;  // render=
  std::vector<ConverterSpec> converters;
  // Every other attribute, in skin order.
  SkinAttributes attributes;
};

// Python a skin runs on its screen: <applet type="onLayoutFinish">code</applet>, also "onShow"
// and "onHide". The code runs with `self`, the screen, in its namespace.
struct Applet {
  std::string type;
  std::string code;  // the element's text, dedented
  bool operator==(const Applet&) const = default;
};

struct ScreenLayout {
  std::string name;
  std::string path;
  SkinAttributes attributes;  // every attribute but name, in skin order
  std::string title;          // as the skin says (untranslated)
  std::string flags;
  ePoint position;            // resolved against the desktop ("fill": the whole desktop)
  eSize size;
  std::vector<WidgetLayout> widgets;  // in skin order; <panel name=...> templates inlined
  std::vector<Applet> applets;        // in skin order, those of templates included
};

// Reads a screen element. Position and size are resolved against the desktop; a value that
// cannot be read is logged and left at 0. Children other than widgets, labels, pictures, panels
// and applets are ignored; a <panel name="X"/> inlines the children of the loaded screen X.
//
// Edge layout: the screen's client area, and each unnamed <panel> with a position, keeps the
// rectangle still free of it, at first all of it. A child with position "top", "bottom",
// "left" or "right" takes a strip of its height (width) from that side of the free rectangle,
// which shrinks by it; "fill" takes all that is free. A "*" in a size is the free extent on that
// axis ("*" alone, or with terms: "*-10"), and "Nh"/"Nw" count lines and characters of the
// element's font. layout="stack" on a panel gives every child the panel's whole rectangle and
// none shrinks it. A nameless widget at an edge is a spacer. An unnamed panel's children are
// laid out in its rectangle: their ordinary positions ("x,y", "center", "e-10") are resolved
// against it and offset by its origin. A template's children (<panel name=...>) take part in
// the layout where the panel stands. What the layout decides is written into the element's
// attributes as plain pixels ("x,y", "w,h"); an ordinary position on the screen itself is left
// for the widget to resolve, as always. An applet's code over 64 KiB, or more than 32 applets,
// are logged and left out.
ScreenLayout readScreen(const pugi::xml_node& screen, eSize desktop, const std::string& path = {});

// ---- Attributes ---------------------------------------------------------------------------

// Applies one skin attribute to a widget instance by its kind. known is false for an attribute
// the kind does not take (the widget is then untouched). A value that cannot be read is logged
// and skipped (known stays true). Never throws.
//   every widget: position ("fill": the whole parent), size, zPosition, transparent,
//                 backgroundColor, foregroundColor
//   eLabel:       font, text (translated), halign, valign, noWrap
//   ePixmap:      pixmap (a relative name from the current skin), alphatest, scale
//   eListbox:     font, itemHeight, scrollbarMode, selectionDisabled, enableWrapAround
//   eWindow:      title (translated)
void applyAttribute(eWidget& widget, std::string_view name, std::string_view value, eSize parentSize,
                    bool& known);
// Applies a skin's attribute list: font first, then size, then position (which is resolved with
// the new size and font), then the others in skin order. Returns the attributes the widget's
// kind does not take, in skin order (for the component or renderer that owns the widget).
SkinAttributes applyAttributes(eWidget& widget, const SkinAttributes& attributes, eSize parentSize);

}  // namespace e2::skin
