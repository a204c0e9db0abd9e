/*
 * Replaces logo pictures by those of the box's brand, reads the image version and works out which
 * home-menu records and rows become host menu entries. adjustLogos runs adjust, which turns the
 * brand into a code and goes on to the marker and the copies unless the marker already names this
 * code and skin. The other parts share no state with it: imageVersion hands the file's text to
 * imageVersionOf, and planMenuEntries works on its argument alone.
 */
#include "Plugins/Extensions/kelvoMenu/plugin/shell.hpp"

#include <array>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/text/str.hpp"

namespace kelvo::plugin {

namespace fs = std::filesystem;

namespace {

// Brands whose logo code is the brand key itself.
constexpr std::array<std::string_view, 24> kOwnCodeBrands{
    "opticum", "xtrend",  "e3hd",    "vnet",    "gigablue", "mkdigital", "zgemma", "wetek",
    "gi",      "formuler", "edision", "mutant",  "octagon",  "vivant",    "qviart", "amiko",
    "hitube",  "izibox",  "maxytec", "ax",      "ferguson", "uclan",     "jd",     "abcom"};

// Where the medium logo and the empty poster also go.
constexpr std::string_view kPluginLogo = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/image/logoazmed-fs8.png";
constexpr std::string_view kPlayerPoster = "/usr/lib/enigma2/python/Plugins/Extensions/ReelHall/images/no_poster_vp.jpg";

// A picture copied over another as every save of the box writes a file (e2::writeFileAtomic):
// whole or not at all, the mode and owner of the one replaced kept, a link in a folder others may
// write replaced rather than written through; the source read as the box reads files.
void copyPicture(const fs::path& from, const fs::path& to) {
  std::string why;
  const auto data = e2::readFile(from, why);
  try {
    if (data) e2::writeFileAtomic(to, *data);
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!data || !why.empty()) {
    e2::log::debug("logo copy {} -> {} failed: {}", e2::log::quotePath(from), e2::log::quotePath(to), why);
  }
}

void adjust(std::string_view brand, std::string_view primarySkin) {
  e2::appendToFile(realPath(kDebugLogoLog), "modelo[" + std::string(brand) + "]\n");
  const auto code = logoCode(brand);
  if (!code) return;
  // "kelvoHD/skin.xml" gives "kelvoHD"; without a "/" the whole value is taken. logoMarker has to
  // cut the name the same way, or the marker would belong to another folder.
  const std::string skinName(primarySkin.substr(0, primarySkin.find('/')));
  const fs::path skinFolder = e2::resolveFilename(e2::Scope::Skin) + skinName + "/";
  // For "vuplus" and "kelvoHD" this is "vu-kelvoHD", so a change of either brand or skin no longer
  // matches the old marker.
  const std::string stamp = *code + "-" + skinName;
  const fs::path marker = e2::boxPath(logoMarker(primarySkin));
  if (e2::fileExists(marker.string())) {
    auto old = e2::readFile(marker);
    if (!old) return;  // an unreadable marker ends the adjustment
    std::erase(*old, '\n');
    if (*old == stamp) return;
  }
  // The marker goes first: a copy that fails is not tried again at the next start.
  if (fs::is_directory(skinFolder)) e2::writeFileAtomic(marker, stamp + "\n");
  const fs::path logoFolder = realPath(pictureFolder("logos"));
  // Only a skin that already has both files gets logos; otherwise the plug-in's and the player's
  // pictures stay as they are too. Where the skin folder exists the marker is already written, so
  // such a skin is not looked at again while the stamp stays the same.
  if (!e2::fileExists((skinFolder / "menu/logo.png").string()) ||
      !e2::fileExists((skinFolder / "logoazmed-fs8.png").string())) {
    return;
  }
  const fs::path large = logoFolder / ("logo" + *code + ".png");
  const fs::path medium = logoFolder / ("logo" + *code + "med-fs8.png");
  const fs::path poster = logoFolder / ("no_poster_vp" + *code + ".jpg");
  copyPicture(large, skinFolder / "menu/logo.png");
  copyPicture(medium, skinFolder / "logoazmed-fs8.png");
  copyPicture(medium, realPath(kPluginLogo));
  copyPicture(poster, realPath(kPlayerPoster));
}

// The first code point of a UTF-8 text.
std::string firstCharacter(std::string_view s) {
  if (s.empty()) return {};
  const auto lead = static_cast<unsigned char>(s[0]);
  // The lead byte tells the length: 0xC3 >> 5 is 6, so two bytes. A byte that cannot lead a
  // sequence counts as one, and the min below keeps a sequence cut off at the end within the text.
  std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  return std::string(s.substr(0, std::min(n, s.size())));
}

}  // namespace

std::optional<std::string> logoCode(std::string_view brand) {
  if (brand == "vuplus") return "vu";
  if (brand == "golden") return "gm";
  if (brand == "azbox") return "az";
  for (auto own : kOwnCodeBrands) {
    if (brand == own) return std::string(own);
  }
  return std::nullopt;
}

std::string logoMarker(std::string_view primarySkin) {
  return std::string(e2::scopeFolder(e2::Scope::Skin)) + std::string(primarySkin.substr(0, primarySkin.find('/'))) +
         "/" + std::string(kLogoMarker);
}

void adjustLogos(std::string_view brand, std::string_view primarySkin) {
  try {
    adjust(brand, primarySkin);
  } catch (const std::exception& e) {
    e2::log::debug("logo adjustment stopped: {}", e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
}

// Nothing and "" differ for the caller: VersionImagen raises FileNotFoundError for the first and
// returns the second.
std::optional<std::string> imageVersion() {
  auto data = e2::readFile(e2::resolveFilename(e2::Scope::SysEtc, "image-version"), kImageVersionMax);
  if (!data) return std::nullopt;
  return imageVersionOf(*data);
}

std::string imageVersionOf(std::string_view text) {
  std::string result;
  for (const auto& line : e2::text::splitlines(text, true)) {
    const auto pieces = e2::text::split(line, "=");
    if (pieces.size() < 2 || pieces[0] != "version") continue;
    std::string value = pieces[1];
    // Without this an empty value, "version=" and a line break, would give the line break as its
    // first character.
    std::erase(value, '\n');
    result = firstCharacter(value);
  }
  return result;
}

std::vector<MenuEntryPlan> planMenuEntries(const std::vector<MenuRecord>& records) {
  std::vector<MenuEntryPlan> out;
  for (std::size_t n = 0; n < records.size(); ++n) {
    const auto& r = records[n];
    if (e2::text::strip(r.code).empty() && !e2::text::strip(r.action).empty()) {
      out.push_back({n, false, {}, {}, 0});
      continue;
    }
    // The first part holds the row texts and the third their action values, matched by index; with
    // fewer than three parts each row counts as "NA" and gives nothing. Texts "A;B;C" with actions
    // "5;42;7" give A at position 0 and C at 2. A record with both fields blank also comes here
    // and yields no row.
    const auto submenus = e2::text::split(r.code, kSubmenuSeparator);
    const auto items = e2::text::split(submenus[0], ";");
    std::vector<std::string> actions;
    if (submenus.size() >= 3) actions = e2::text::split(submenus[2], ";");
    long long position = 0;
    for (const auto& item : items) {
      const std::string action = actions.size() > static_cast<std::size_t>(position) ? actions[position] : "NA";
      const bool skip = action == "NA" || e2::text::strip(item).empty() || action == "42" || action == "9";
      if (!skip) out.push_back({n, true, item, action, position});
      ++position;
    }
  }
  return out;
}

// The fields go in unescaped, so a line break inside one spreads the record over several lines;
// the help text is left out.
std::string txPluginLine(const MenuRecord& record) {
  return record.text + " :: " + record.action + " :: " + record.code + "\n";
}

}  // namespace kelvo::plugin
