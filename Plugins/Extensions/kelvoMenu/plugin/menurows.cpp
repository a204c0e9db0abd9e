/*
 * Builds the home menu's pop-up submenu and the rows of a second, 80-pixel list. A code string is
 * split into texts, helps and values, then filtered into items by asking the host callbacks; the
 * row builders turn texts and an icon lookup into cells for the list widgets. SubMenu creates its
 * widgets in the constructor, but can only compute its geometry in layOut, once the skin has given
 * the window a position and sizes. The animation helpers share a remembered state through
 * AnimationState, and its Gone value makes later calls give up at once.
 */
#include "Plugins/Extensions/kelvoMenu/plugin/menurows.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/statusrail.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::plugin {

namespace {

long long atLeastZero(long long v) { return std::max(0LL, v); }

// A rectangle of screen pixels (within the screen, so every value fits an int).
e2::eRect rect(long long x, long long y, long long w, long long h) {
  return {{static_cast<int>(x), static_cast<int>(y)}, {static_cast<int>(w), static_cast<int>(h)}};
}

}  // namespace

SubRowLayout subRowLayout(bool withIcon) {
  // The shift applies only to the two texts. If fhd leaves the numbers unchanged, the title starts
  // at x 40 with an icon and at 15 without, and the info line at 42 or 17. The two width constants
  // are used unscaled.
  const long long room = withIcon ? 0 : fhd(25);
  SubRowLayout out;
  out.title = rect(fhd(40) - room, fhd(1), kSubRowTitleWidth, fhd(30));
  out.info = rect(fhd(42) - room, fhd(23), kSubRowInfoWidth, fhd(25));
  out.iconX = static_cast<int>(fhd(5));
  out.iconY = static_cast<int>(fhd(7));
  return out;
}

long long subRowHeight() { return fhd(50); }

std::string shortServiceName(std::string_view name) {
  // A name of exactly 18 characters stays whole. One of 19 or more becomes 16 characters plus
  // three dots, so a cut name has a length of 19.
  if (e2::text::len(name) <= 18) return std::string(name);
  return e2::text::slice(name, 0, 16) + "...";
}

std::optional<std::uint32_t> skinColour(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  std::string colour(*text);
  // Only the seven-character form is widened, so "#999999" becomes "#00999999". A nine-character
  // "#aarrggbb" fails the length test, and a seven-letter colour name fails the search for '#';
  // both go to the parser unchanged.
  if (colour.size() == 7 && colour.find('#') != std::string::npos) colour = e2::text::replace(colour, "#", "#00");
  try {
    return e2::skin::parseColor(colour).argb;
  } catch (const std::exception&) {
    return std::nullopt;  // not a colour: the list's own colour is used
  }
}

// Works in three steps: the height the rows ask for, the cap against the top band, then the clamp
// to the screen. Taking fhd as leaving numbers unchanged, 3 rows with 10-pixel top and bottom
// strips, no border or title and skinY 600 give height 150 + 20 = 170 and windowY 430. With 20
// rows the wanted 1020 is cut to 600 - 65 + 10 = 545, and windowY is 55. The upper bound of the
// clamp is itself kept at zero or more, since std::clamp needs low <= high.
SubmenuLayout submenuLayout(long long rows, long long x, const SubmenuFrame& f) {
  SubmenuLayout out;
  const long long origpos = f.skinY;
  long long height = atLeastZero(rows) * subRowHeight() + f.topHeight + f.bottomHeight + 2 * f.innerBorder;
  // The top band of the screen is left free; only the window's top strip may reach into it.
  const long long topBand = fhd(720) - fhd(655);
  // Adding topHeight back lets the top strip overlap the free band while the rows below it start
  // at its edge. A shortened window no longer holds every row, so the list has to scroll.
  if (origpos - height < topBand) height = origpos - topBand + f.topHeight;
  // Never above the screen, never a negative height.
  height = std::clamp(height, 0LL, atLeastZero(origpos + f.titleHeight));
  out.height = height;
  const long long width = atLeastZero(f.width + 2 * f.innerBorder);
  out.width = width;
  const long long inner = atLeastZero(height - f.topHeight - f.bottomHeight);
  // The list lies inside both the side strips and the inner border, while the background spans
  // everything between the strips. Without a cap the border and strip heights cancel out here,
  // leaving exactly the row heights.
  out.listBox = rect(f.sideWidth + f.innerBorder, f.topHeight + f.innerBorder,
                     atLeastZero(width - 2 * f.sideWidth - 2 * f.innerBorder),
                     atLeastZero(height - f.topHeight - f.bottomHeight - 2 * f.innerBorder));
  out.top = rect(0, 0, width, atLeastZero(f.topHeight));
  out.bottom = rect(0, height - f.bottomHeight, width, atLeastZero(f.bottomHeight));
  out.left = rect(0, f.topHeight, atLeastZero(f.sideWidth), inner);
  out.right = rect(width - f.sideWidth, f.topHeight, atLeastZero(f.sideWidth), inner);
  out.background = rect(f.sideWidth, f.topHeight, atLeastZero(width - 2 * f.sideWidth), inner);
  out.windowX = x;
  // Keeps the bottom edge fixed: windowY + height is origpos + titleHeight whatever the number of
  // rows, so extra rows push the top edge up.
  out.windowY = origpos + f.titleHeight - height;
  return out;
}

long long submenuX(long long iconX) {
  long long x = iconX - fhd(20);
  // With unscaled numbers, an icon at 900 gives 880; 880 + 440 passes 1280, so the window moves
  // back to 840. The allowance is in plain pixels and does not go through fhd.
  if (x + kSubmenuWidthAllowance > fhd(1280)) x = fhd(1280) - kSubmenuWidthAllowance;
  return x;
}

std::optional<long long> rowUp(long long index, long long count) {
  if (count <= 0) return std::nullopt;
  // An index beyond the end, such as one kept from a longer list, also lands on the last row
  // instead of giving a position outside the list. With 5 rows, 0 and 9 both give 4.
  if (index <= 0 || index >= count) return count - 1;
  return index - 1;
}

std::optional<long long> rowDown(long long index, long long count) {
  if (count <= 0) return std::nullopt;
  // Out-of-range values restart at the first row, so with 5 rows 4, 9 and -1 all give 0.
  if (index < 0 || index >= count - 1) return 0;
  return index + 1;
}

std::optional<long long> lastRow(long long count) {
  if (count <= 0) return std::nullopt;
  return count - 1;
}

std::optional<SubmenuCode> splitSubmenuCode(std::string_view code) {
  const auto parts = e2::text::split(code, "#x#");
  if (parts.size() < 3) return std::nullopt;
  // The middle part is the help texts and the third the values, matching the member order of
  // SubmenuCode. Parts after the third are ignored, and the three lists may differ in length,
  // which submenuItems checks by position.
  return SubmenuCode{e2::text::split(parts[0], ";"), e2::text::split(parts[1], ";"), e2::text::split(parts[2], ";")};
}

namespace {

// The browser setting that shows an item, by the item's value ("27" and "28" cross over).
std::optional<int> browserSetting(std::string_view value) {
  static constexpr std::pair<std::string_view, int> kRows[] = {{"24", 1}, {"25", 2}, {"26", 3},
                                                               {"27", 5}, {"28", 4}, {"29", 0}};
  for (auto [v, n] : kRows) {
    if (v == value) return n;
  }
  return std::nullopt;
}

// Asks the host only what this value depends on, so a callback that throws costs just the items
// that need it. The skin comparison is exact, including the trailing slash, and values without a
// rule are offered.
bool offered(const std::string& value, const SubItemHost& host) {
  if (value == "43") {
    const std::string skin = host.activeSkin();
    return std::find(std::begin(kSkins43), std::end(kSkins43), skin) != std::end(kSkins43);
  }
  if (auto n = browserSetting(value)) return host.browserShowInMenu(*n);
  if (value == "73") return host.isInstalled("KodiLite");
  return true;
}

}  // namespace

std::vector<SubItem> submenuItems(const SubmenuCode& code, const SubItemHost& host) {
  std::vector<SubItem> out;
  for (std::size_t i = 0; i < code.texts.size(); ++i) {
    // The try sits inside the loop so that one failing callback drops one item and the rest still
    // follow. The item is complete before push_back stores it, so a failing translation leaves no
    // half-filled entry.
    try {
      if (i >= code.values.size()) continue;
      const std::string& value = code.values[i];
      // The replacement must come before the help check below, because it brings its own text and
      // help. The && also means lastMode is asked only for an item "7"; outside radio mode such an
      // item continues like the others.
      if (value == "7" && host.lastMode() == "radio") {
        out.push_back({host.translate("View Tv"), "1", host.translate("Toggle to tv view")});
        continue;
      }
      if (!offered(value, host) || i >= code.helps.size()) continue;
      out.push_back({host.translate(code.texts[i]), value, host.translate(code.helps[i])});
    } catch (const std::exception& e) {
      // A question that cannot be answered leaves the item out, as a refused one: the browser's
      // settings are missing on every box without the browser. The reason is kept for debugging.
      e2::log::debug("submenu item {} left out: {}", e2::log::quote(code.texts[i]),
                     e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
    }
  }
  return out;
}

std::vector<std::size_t> mainMenuPlugins(const std::vector<MenuPlugin>& entries) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuPlugin& e = entries[i];
    auto same = std::find_if(kept.begin(), kept.end(), [&](std::size_t k) { return entries[k].id == e.id; });
    // Erasing before the exclusion test is what lets an excluded entry still remove an earlier one
    // with its id. It also keeps at most one position per id in kept. Ids a, b, a leave positions
    // 1 and 2.
    if (same != kept.end()) kept.erase(same);
    if (e.id.find("kelvoTeam") != std::string::npos || e.id == "information" ||
        e.text.find("Enhanced Movie Center") != std::string::npos) {
      continue;
    }
    kept.push_back(i);
  }
  auto weight = [&](std::size_t k) {
    const auto& w = entries[k].weight;
    return w && *w != 0 ? *w : kDefaultWeight;
  };
  // Weights 60, unset and 50 at positions 0, 1 and 2 give the order 1, 2, 0: the unset one counts
  // as 50 and ties keep their incoming order.
  std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) { return weight(a) < weight(b); });
  return kept;
}

std::optional<std::string> skinAttribute(const std::vector<std::pair<std::string, std::string>>& attributes,
                                         std::string_view name) {
  for (const auto& [key, value] : attributes) {
    if (key == name && value != "default") return value;
  }
  return std::nullopt;
}

// ---- rows ---------------------------------------------------------------------------------

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

MenuIcon menuIcon(const std::vector<std::string>& names) {
  const std::string folder = pictureFolder("iconosMenus");
  for (const auto& name : names) {
    const std::string path = folder + name;
    // The first name that exists ends the search, even if no picture can be taken from it. The
    // result may therefore have found set and picture empty, and callers must test the one they
    // mean.
    if (!e2::fileExists(realPath(path))) continue;
    MenuIcon icon{true, std::nullopt};
    std::error_code ec;
    const std::string real = e2::realPicturePath(path);
    // The error_code overload reports a failed file query as false instead of throwing, so a row
    // is still built without its picture.
    if (std::filesystem::is_regular_file(real, ec)) icon.picture = real;
    return icon;
  }
  return {};
}

namespace {

e2::TextCell textCell(e2::eRect at, int font, std::string text, std::optional<std::uint32_t> color) {
  e2::TextCell c;
  c.rect = at;
  c.font = font;
  c.text = std::move(text);
  // Without a colour the cell keeps its default, which leaves the choice to the list.
  if (color) c.color = e2::gRGB{*color};
  return c;
}

}  // namespace

e2::MultiContentRow submenuRow(std::string title, std::string info, std::string_view number, int iconWidth,
                               int iconHeight, std::optional<std::string_view> colorInfo) {
  const MenuIcon icon = menuIcon({"ico" + std::string(number) + ".png", "icon.png"});
  // The layout follows found, not picture: an icon that exists but yields no picture still
  // reserves its room, and the texts do not move left.
  const SubRowLayout at = subRowLayout(icon.found);
  e2::MultiContentRow row;
  row.push_back(textCell(at.title, 0, std::move(title), std::nullopt));
  row.push_back(textCell(at.info, 1, std::move(info), skinColour(colorInfo)));
  if (icon.picture) {
    e2::PictureCell picture;
    picture.rect = {{at.iconX, at.iconY}, {iconWidth, iconHeight}};
    picture.picture = *icon.picture;
    picture.flags = e2::BT_SCALE | e2::BT_KEEP_ASPECT_RATIO;
    row.push_back(std::move(picture));
  }
  return row;
}

e2::MultiContentRow wideRow(std::string_view serviceName, std::string eventName, long long number) {
  // Negating in unsigned arithmetic keeps the smallest long long defined, where a signed negation
  // would overflow. A number of -22 looks for "ico22.png".
  const unsigned long long code = number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                                             : static_cast<unsigned long long>(number);
  const MenuIcon icon = menuIcon({"ico" + std::to_string(code) + ".png", "ico0.png"});
  e2::MultiContentRow row;
  if (icon.picture) {
    e2::PictureCell picture;
    picture.rect = {{7, 8}, {28, 28}};
    picture.picture = *icon.picture;
    picture.form = e2::EntryForm::Short;
    row.push_back(std::move(picture));
  }
  // The icon covers x 7 to 35, so the name starts right at its edge. Here the position depends on
  // picture, so the name moves to 4 whenever no icon is drawn.
  row.push_back(textCell({{icon.picture ? 35 : 4, 6}, {236, 24}}, 0, shortServiceName(serviceName), std::nullopt));
  row.push_back(textCell({{8, 33}, {236, 48}}, 1, std::move(eventName), kEventGrey));
  return row;
}

// ---- list widgets -------------------------------------------------------------------------

namespace {

e2::python::Ref multiContent() {
  e2::python::importModule("enigma");  // the content's Python type
  // Ownership of the new content passes to the Python object, which deletes it; C++ must not
  // delete it as well. The import comes first because pybind11 can only wrap a type that is
  // already registered.
  return ref(py::cast(new e2::MultiListContent, py::return_value_policy::take_ownership));
}

void setUpList(e2::MenuList& list, long long rowHeight, const std::string& face, int font0, int font1) {
  list.content().setItemHeight(static_cast<int>(rowHeight));
  // Font slots 0 and 1 are the indexes the row builders put in their cells, title or name in 0 and
  // the second line in 1, so the numbers must change together.
  list.content().setFont(0, e2::gFont{face, font0});
  list.content().setFont(1, e2::gFont{face, font1});
  list.setList(ref(py::list()));
}

}  // namespace

SubmenuList::SubmenuList(bool enableWrapAround) : e2::MenuList(multiContent(), enableWrapAround) {
  setUpList(*this, subRowHeight(), fontHD("Regular"), 19, 17);
}

WideList::WideList(bool enableWrapAround) : e2::MenuList(multiContent(), enableWrapAround) {
  setUpList(*this, kWideRowHeight, "Regular", 20, 16);
}

// ---- window animations --------------------------------------------------------------------

namespace {

// The setting's value as text; nothing when the setting is not there.
std::optional<std::string> animationSetting() {
  // dynamic_cast passes a null pointer through, so the one test below covers both a missing entry
  // and one of another type.
  auto* setting = dynamic_cast<e2::ConfigElement*>(e2::configFind("config.misc.window_animation_default"));
  if (!setting) return std::nullopt;
  return setting->valueText();
}

}  // namespace

bool windowAnimationsOn(const AnimationState& state) {
  if (state.get() == AnimationMemory::Gone) return false;
  // The setting is read only if the plug-in is installed, and either one missing is remembered as
  // Gone. A setting of "0" is not remembered, so switching animations on later takes effect at the
  // next call.
  const auto setting = e2::python::isPluginInstalled("AnimationSetup") ? animationSetting() : std::nullopt;
  if (!setting) {
    state.set(AnimationMemory::Gone);
    return false;
  }
  return *setting != "0";
}

// An explicit animation cannot override a switched-off setting: with "0" set, asking for "5"
// returns false. With "3" set, no argument applies 3, and "0" applies 0.
bool setWindowAnimation(const AnimationState& state, const std::optional<std::string>& animation) {
  if (state.get() == AnimationMemory::Gone) return false;
  const auto setting = animationSetting();
  if (!setting) {
    state.set(AnimationMemory::Gone);
    return false;
  }
  if (*setting == "0") return false;
  state.set(AnimationMemory::Used);
  const auto number = e2::text::tryParseInt(animation.value_or(*setting));
  if (!number) {
    e2::log::warning("window animation {} is no number", e2::log::quote(animation.value_or(*setting)));
    // Replaces the Used stored just above, so a single unreadable number turns off all later calls
    // that share this state.
    state.set(AnimationMemory::Gone);
    return false;
  }
  e2::skin::setWindowAnimation(static_cast<int>(*number));
  return true;
}

// ---- hooks --------------------------------------------------------------------------------

void addHook(const e2::python::Ref& hooks, std::function<void()> fn) {
  // The hooks must be a real Python list. The cast then refers to that same list and the append
  // reaches the screen; another kind of sequence would be converted to a new list and the function
  // lost.
  object(hooks).cast<py::list>().append(py::cpp_function(std::move(fn)));
}

// ---- the pop-up window --------------------------------------------------------------------

namespace {

template <typename T>
std::shared_ptr<T> widget(e2::Screen& screen, const std::string& name) {
  // The screen and the returned pointer refer to the same widget, so layOut can move and measure
  // it through the typed member.
  auto w = std::make_shared<T>();
  screen.add(name, w);
  return w;
}

void place(e2::GUIComponent& component, const e2::eRect& box) {
  component.move(box.pos);
  component.resize(box.size);
}

}  // namespace

SubMenu::SubMenu(e2::Session& session, long long rows_, long long x_, std::string title_, bool listActive_,
                 AnimationState animations)
    : e2::Screen(session),
      rows(rows_),
      x(x_),
      title(std::move(title_)),
      listActive(listActive_),
      animations_(std::move(animations)) {
  e2::python::importModule("Components.Pixmap");
  e2::python::importModule("Components.Label");
  // Uses the member, since the parameter title_ has already been moved from.
  setTitle(title);
  list_ = std::make_shared<SubmenuList>();
  add("lista", list_);
  barUpper_ = widget<e2::Pixmap>(*this, "barrascroll_arr");
  barLower_ = widget<e2::Pixmap>(*this, "barrascroll_abj");
  top_ = widget<e2::Pixmap>(*this, "arriba");
  bottom_ = widget<e2::Pixmap>(*this, "abajo");
  left_ = widget<e2::Pixmap>(*this, "izquierda");
  right_ = widget<e2::Pixmap>(*this, "derecha");
  background_ = widget<e2::Pixmap>(*this, "fondo");
  titleDummy_ = widget<e2::Pixmap>(*this, "titulodummy");
  border_ = widget<e2::Label>(*this, "borde");
  // The hooks hold a bare this and do not keep the window alive, so they may run only while it
  // exists.
  addHook(onShow, [this] { stopAnimation(); });
  // Closed: the windows that open next have no animation.
  addHook(onClose, [this] { setWindowAnimation(animations_, "0"); });
  addHook(onLayoutFinish, [this] { layOut(); });
}

SubMenu::~SubMenu() = default;

void SubMenu::layOut() {
  barUpper_->hide();
  barLower_->hide();
  SubmenuFrame frame;
  // Position and sizes must be read before anything is moved, and once per placement by the skin.
  // A second run would take the already moved window as its start: after 600 became 430, it would
  // grow upward from 430.
  frame.skinY = instance().position().y;
  skinY = frame.skinY;
  anchor = frame.skinY;
  // The border's width serves as its thickness here; further down the same widget is stretched
  // over the background, after which its width no longer means that.
  frame.innerBorder = border_->size().w;  // 0 without a border in the skin
  frame.topHeight = top_->size().h;
  frame.bottomHeight = bottom_->size().h;
  frame.sideWidth = left_->size().w;
  frame.titleHeight = titleDummy_->size().h;
  if (frame.titleHeight == 1) frame.titleHeight = 0;
  titleBand = frame.titleHeight;
  frame.width = instance().size().w;

  const SubmenuLayout at = submenuLayout(rows, x, frame);
  height = at.height;
  place(*list_, at.listBox);
  place(*top_, at.top);
  place(*bottom_, at.bottom);
  place(*left_, at.left);
  place(*right_, at.right);
  place(*background_, at.background);
  place(*border_, at.background);
  // This is the window's lower edge, equal to windowY + height from the layout.
  anchor = frame.skinY + frame.titleHeight;
  instance().move({static_cast<int>(at.windowX), static_cast<int>(at.windowY)});
  instance().resize({static_cast<int>(at.width), static_cast<int>(at.height)});
  if (!listActive) list_->selectionEnabled(false);
  setTitle(title);
}

void SubMenu::drawScrollbar() { statusrail::updateScrollStrip(*this, "lista", "barrascroll", 50); }

// ---- boundFunction2 -----------------------------------------------------------------------

void BoundCall::operator()() const { object(fnc)(*object(args)); }

}  // namespace kelvo::plugin
