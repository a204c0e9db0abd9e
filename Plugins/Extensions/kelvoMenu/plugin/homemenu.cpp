#include "Plugins/Extensions/kelvoMenu/plugin/homemenu.hpp"

#include <algorithm>

namespace kelvo::plugin {

Strip initialStrip(long long entries) {
  Strip s;
  s.maxentry = std::max(0LL, entries);
  s.maxpantalla = std::min(kStripSlots, s.maxentry);
  s.actual = s.maxentry == 1 ? 1 : 2;
  return s;
}

std::pair<long long, long long> focusRange(const Strip& s) {
  if (s.maxentry >= 3) return {2, s.maxpantalla - 1};
  if (s.maxentry == 2) return {2, 2};
  return {1, 1};
}

std::optional<long long> slotEntry(const Strip& s, long long slot) {
  if (s.maxentry <= 0 || slot < 1 || slot > s.maxpantalla) return std::nullopt;
  const long long i = (s.menuactivo - s.actual + slot - 1) % s.maxentry;
  return i < 0 ? i + s.maxentry : i;
}

namespace {

Move step(Strip& s, int dir) {
  if (s.maxentry <= 0) return Move::None;
  s.menuactivo += dir;
  if (s.menuactivo > s.maxentry) s.menuactivo = 1;
  if (s.menuactivo < 1) s.menuactivo = s.maxentry;
  const auto [lo, hi] = focusRange(s);
  s.actual += dir;
  if (s.actual > hi) {
    s.actual = hi;
    return Move::Scroll;
  }
  if (s.actual < lo) {
    s.actual = lo;
    return Move::Scroll;
  }
  return Move::Marker;
}

}  // namespace

Move stepRight(Strip& s) { return step(s, +1); }
Move stepLeft(Strip& s) { return step(s, -1); }

std::string positionText(const Strip& s) {
  return std::to_string(s.menuactivo) + "/" + std::to_string(s.maxentry);
}

std::string oneLine(std::string_view help) {
  std::string out(help);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

std::string iconName(long long naccion) {
  const unsigned long long code = naccion < 0 ? 0ULL - static_cast<unsigned long long>(naccion)
                                              : static_cast<unsigned long long>(naccion);
  return "nm_" + std::to_string(code) + "-fs8.png";
}

SubmenuDelays submenuDelays(bool animations) { return animations ? SubmenuDelays{500, 200} : SubmenuDelays{150, 100}; }

bool menuProtected(bool setupPinActive, std::optional<bool> menuSection) {
  if (!setupPinActive) return false;
  return menuSection.value_or(true);
}

}  // namespace kelvo::plugin
