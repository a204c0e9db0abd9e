#include "Plugins/Extensions/kelvoMenu/plugin/menurows.hpp"

#include <algorithm>
#include <exception>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/gui/skin.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::plugin {

namespace {

long long atLeastZero(long long v) { return std::max(0LL, v); }

}  // namespace

SubRowLayout subRowLayout(bool withIcon) {
  const long long room = withIcon ? 0 : fhd(25);
  SubRowLayout out;
  out.title = {fhd(40) - room, fhd(1), kSubRowTitleWidth, fhd(30)};
  out.info = {fhd(42) - room, fhd(23), kSubRowInfoWidth, fhd(25)};
  out.iconX = fhd(5);
  out.iconY = fhd(7);
  return out;
}

long long subRowHeight() { return fhd(50); }

std::string shortServiceName(std::string_view name) {
  if (e2::text::len(name) <= 18) return std::string(name);
  return e2::text::slice(name, 0, 16) + "...";
}

std::optional<std::uint32_t> devColor(std::optional<std::string_view> ercolor) {
  if (!ercolor || ercolor->empty()) return std::nullopt;
  std::string text(*ercolor);
  if (text.size() == 7 && text.find('#') != std::string::npos) text = e2::text::replace(text, "#", "#00");
  try {
    return e2::skin::parseColor(text).argb;
  } catch (const std::exception&) {
    return std::nullopt;  // not a colour: the list's own colour is used
  }
}

SubmenuLayout submenuLayout(long long filas, long long posicionx, const SubmenuFrame& f) {
  SubmenuLayout out;
  const long long origpos = f.posiciony;
  long long alto = atLeastZero(filas) * subRowHeight() + f.margeny + f.margenyb + 2 * f.margenextra;
  // The top band of the screen is left free; only the window's top strip may reach into it.
  const long long topBand = fhd(720) - fhd(655);
  if (origpos - alto < topBand) alto = origpos - topBand + f.margeny;
  // Never above the screen, never a negative height.
  alto = std::clamp(alto, 0LL, atLeastZero(origpos + f.altotitulo));
  out.alto = alto;
  const long long wsizex = atLeastZero(f.width + 2 * f.margenextra);
  out.wsizex = wsizex;
  const long long inner = atLeastZero(alto - f.margeny - f.margenyb);
  out.lista = {f.margenx + f.margenextra, f.margeny + f.margenextra,
               atLeastZero(wsizex - 2 * f.margenx - 2 * f.margenextra),
               atLeastZero(alto - f.margeny - f.margenyb - 2 * f.margenextra)};
  out.arriba = {0, 0, wsizex, atLeastZero(f.margeny)};
  out.abajo = {0, alto - f.margenyb, wsizex, atLeastZero(f.margenyb)};
  out.izquierda = {0, f.margeny, atLeastZero(f.margenx), inner};
  out.derecha = {wsizex - f.margenx, f.margeny, atLeastZero(f.margenx), inner};
  out.fondo = {f.margenx, f.margeny, atLeastZero(wsizex - 2 * f.margenx), inner};
  out.windowX = posicionx;
  out.windowY = origpos + f.altotitulo - alto;
  return out;
}

long long submenuX(long long iconX) {
  long long x = iconX - fhd(20);
  if (x + kSubmenuWidthAllowance > fhd(1280)) x = fhd(1280) - kSubmenuWidthAllowance;
  return x;
}

std::optional<long long> rowUp(long long index, long long count) {
  if (count <= 0) return std::nullopt;
  if (index <= 0 || index >= count) return count - 1;
  return index - 1;
}

std::optional<long long> rowDown(long long index, long long count) {
  if (count <= 0) return std::nullopt;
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
    try {
      if (i >= code.values.size()) continue;
      const std::string& value = code.values[i];
      if (value == "7" && host.lastMode() == "radio") {
        out.push_back({host.translate("View Tv"), "1", host.translate("Toggle to tv view")});
        continue;
      }
      if (!offered(value, host) || i >= code.helps.size()) continue;
      out.push_back({host.translate(code.texts[i]), value, host.translate(code.helps[i])});
    } catch (const std::exception&) {
      // A question that cannot be answered leaves the item out.
    }
  }
  return out;
}

std::vector<std::size_t> mainMenuPlugins(const std::vector<MenuPlugin>& entries) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuPlugin& e = entries[i];
    auto same = std::find_if(kept.begin(), kept.end(), [&](std::size_t k) { return entries[k].id == e.id; });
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
  std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) { return weight(a) < weight(b); });
  return kept;
}

}  // namespace kelvo::plugin
