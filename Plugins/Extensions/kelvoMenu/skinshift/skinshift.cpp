// The conversion's state, its decision and the screen hook.
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"

#include <fmt/format.h>

#include <cmath>

#include "Plugins/Extensions/kelvoMenu/skinshift/rewrite.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/skin.hpp"
#include "e2/text/errors.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::skinshift {

namespace {

// Decides for each screen definition whether it is scaled up for an HD desktop, has it rewritten,
// and edits the lists that decision reads. reset and reload copy settings and the installed list
// file into the SkinShift members, and the decision works on those copies, so a changed setting or
// list counts there after the next reload. screenHook passes a definition to hook, which asks
// shouldConvert and on a yes runs ScreenRewriter with the same scale_ that geometryFits measured
// with. Both list saves write the file first and then reload, so that the members follow it.
constexpr std::string_view kSection = "sdhdmaster";
constexpr const char* kScales[] = {"1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8"};

// Looked up at each call, so a section created later is found; null when it is missing or of
// another type, which callers must check.
e2::ConfigSubsection* section() {
  return dynamic_cast<e2::ConfigSubsection*>(e2::config().plugins().find(kSection));
}

// A number of the geometry checks: n * scale truncated for a text of digits, 0 for any other.
double scaledOr0(std::string_view text, double scale) {
  // A word such as "center" counts as 0, so a centred screen is measured as if it began at the
  // left or top edge.
  if (!isDigits(text)) return 0;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // Beyond 15 digits a screen reaches past any desktop whatever the exact number.
  if (text.size() > 15) return 1e15;
  // "333" at 1.5 is 499.5 and gives 499.
  return std::trunc(std::stod(std::string(text)) * scale);
}

// The cast needs a value within long long: at most 15 digits times a scale of at most kMaxScale
// stays below 1e16.
std::string number(double n) { return std::to_string(static_cast<long long>(n)); }

std::string namesText(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += e2::text::repr(names[i]);
  }
  return out + "]";
}

std::string pathText(const std::optional<std::string>& path) { return path ? *path : std::string("None"); }

}  // namespace

void createSettings() {
  auto& s = e2::config().plugins().emplace<e2::ConfigSubsection>(kSection);
  s.emplace<e2::ConfigYesNo>("ready", true);
  s.emplace<e2::ConfigYesNo>("enable", true);
  s.emplace<e2::ConfigYesNo>("auto", false);
  s.emplace<e2::ConfigYesNo>("debug", false);
  std::vector<e2::ConfigChoice> choices;
  // The same text is both the stored value and the label shown; reload parses it back into a
  // number.
  for (const char* value : kScales) choices.push_back({e2::ConfigValue(value), value});
  s.emplace<e2::ConfigSelection>("scale", std::move(choices), e2::ConfigValue("1.5"));
}

// The cast also makes a key of another kind, such as "scale", read as false.
bool settingOn(std::string_view key) {
  const auto* s = section();
  const auto* yesNo = s ? dynamic_cast<const e2::ConfigBoolean*>(s->find(key)) : nullptr;
  return yesNo && yesNo->value();
}

// Built at the first call; until reset or reload runs it holds the member defaults, with every
// list ",".
SkinShift& conversion() {
  static SkinShift c;
  return c;
}

void registerScreenHook() {
  // The module can load more than once in a process; a second hook would be handed screens the
  // first had already scaled, taking 100 to 150 and then to 225.
  static bool registered = false;
  if (registered) return;
  registered = true;
  e2::skin::addScreenHook([](pugi::xml_node& screen, const e2::skin::ScreenHookCall& call) {
    // Outside a screen (no class), the last name asked for is the class's.
    std::string_view screenClass = call.screenClass;
    if (screenClass.empty() && !call.names.empty()) screenClass = call.names.back();
    conversion().screenHook(screen, screenClass, call.path, call.names);
  });
}

// ---- state -------------------------------------------------------------------------------

SectionTexts SkinShift::readInstalledSections() {
  const auto path = e2::boxPath(skinmods::kInstalledList);
  // readFile logs a list it refuses (a link, a file beyond the bound); a missing one is no list.
  const auto text = e2::readFile(path, kMaxListBytes);
  // Without a readable list nothing is forced, included or excluded, so only automatic mode can
  // still pick a screen.
  return text ? readSections(*text) : SectionTexts{};
}

ListTexts SkinShift::readInstalledLists() { return listTexts(readInstalledSections()); }

void SkinShift::setScale(double factor) {
  // Written as a negated range because every comparison with NaN is false: NaN fails the range and
  // throws, where a test for "too small or too large" would let it through.
  if (!(factor > 0 && factor <= kMaxScale)) {
    throw e2::text::ValueError(fmt::format("a scale factor must be above 0 and at most {:g}", kMaxScale));
  }
  scale_ = factor;
}

void SkinShift::reset() {
  scale_ = 1.5;
  debug = false;
  automatic = false;
  enabled = true;
  skinFolder.clear();
  lists = readInstalledLists();
}

// Without the settings section the scale and the three switches keep their values, but the lists
// are still read again.
void SkinShift::reload() {
  if (const auto* s = section()) {
    if (const auto* sel = dynamic_cast<const e2::ConfigSelection*>(s->find("scale"))) {
      // Text that is no number leaves the factor alone; a number out of range throws here, before
      // the switches and lists are touched.
      if (const auto v = e2::text::tryParseFloat(sel->value().str())) setScale(*v);
    }
    debug = settingOn("debug");
    automatic = settingOn("auto");
    enabled = settingOn("enable");
  }
  lists = readInstalledLists();
}

// ---- the decision ------------------------------------------------------------------------

bool SkinShift::desktopIsHD() { return e2::skin::desktopSize().width() > 1400; }

// A missing path is compared as the text "None", which differs from the empty skinFolder held
// before start, so such a screen is not taken for one of the skin's own.
bool SkinShift::isSkinFolder(const std::optional<std::string>& path) const { return pathText(path) == skinFolder; }

bool SkinShift::geometryFits(const pugi::xml_node& screen) const {
  std::string size;
  std::string position;
  for (const auto a : screen.attributes()) {
    const std::string_view name = a.name();
    if (name == "resolution") {
      std::string value = a.value();
      // Spaces go first so that "1920, 1080" matches too; a screen already laid out for that
      // resolution must not be scaled again.
      std::erase(value, ' ');
      if (value == "1920,1080") {
        if (debug) debugLog.entry("* Parameter resolution=1920,1080 skip convert");
        return false;
      }
    } else if (name == "size") {
      size = a.value();
    } else if (name == "position") {
      position = a.value();
    }
  }
  const auto [px, py] = valueParts(position);
  const auto [sw, sh] = valueParts(size);
  const double x = scaledOr0(px, scale_);
  const double y = scaledOr0(py, scale_);
  const double w = scaledOr0(sw, scale_);
  const double h = scaledOr0(sh, scale_);
  // Both must be 0 to stop here, as with a missing size or one given in words; "0,50" goes on with
  // a width of 0.
  if (w == 0 && h == 0) {
    debugLog.entry("NO SIZE -> [" + sw + "," + sh + "] skip convert ***");
    return false;
  }
  if (debug) {
    debugLog.entry("Size[" + sw + "x" + sh + "] --> [" + number(w) + "x" + number(h) + "] - Position[" + px + "x" + py +
                   "] --> [" + number(x) + "x" + number(y) + "]");
  }
  // Position 100,100 and size 1200,600 at 1.5 reach 150 + 1800 = 1950, past kMaxRight, and are
  // refused; from 50,100 the right edge is 1875 and the bottom 1050, which fits. A sum equal to
  // the limit still passes.
  if (w + x > kMaxRight || h + y > kMaxBottom) {
    debugLog.entry("*** SKIN OVERFLOW -> [" + number(w + x) + "," + number(h + y) + "] skip convert ***");
    return false;
  }
  return true;
}

bool SkinShift::shouldConvert(std::string_view screenClass, const std::optional<std::string>& path,
                              const pugi::xml_node& screen) const {
  // Tested first because force overrides the rest: a forced screen skips the Summary test, the
  // exclude list and the geometry checks.
  if (listHolds(lists.force, screenClass)) {
    if (debug) debugLog.entry("-> Skin en Forzados");
    return true;
  }
  if (e2::text::endswith(screenClass, "Summary")) {
    if (debug) debugLog.entry("-> Tipo Summary, vfd skin");
    return false;
  }
  // Only a screen without a path qualifies here. One that fails this test, even by being excluded,
  // still gets the include test below, so a name in both lists is converted if its geometry fits.
  if (automatic && !path && !listHolds(lists.exclude, screenClass)) {
    if (debug) debugLog.entry("-> Modo automatico, skin no en excluidos");
  } else if (listHolds(lists.include, screenClass) && !isSkinFolder(path)) {
    if (debug) debugLog.entry("-> Skin en Incluidos");
  } else {
    return false;
  }
  return geometryFits(screen);
}

SkinShift::Outcome SkinShift::screenHook(pugi::xml_node screen, std::string_view screenClass,
                                         const std::optional<std::string>& path,
                                         const std::vector<std::string>& names) const {
  // Reads the setting itself, not the enabled member, so switching it takes effect without a
  // reload.
  if (!settingOn("enable")) return Outcome::Off;
  // names may be captured by reference because hook finishes before this call returns. The node is
  // a handle into the caller's document, so the rewrite changes the loader's own element.
  return hook({std::string(screenClass), path, [&names] { return namesText(names); },
               [screen] { return screen; }, {}});
}

SkinShift::Outcome SkinShift::hook(const ScreenDefinition& definition) const {
  const std::string& name = definition.screenClass;
  const auto& path = definition.path;
  // Logged ahead of the desktop test, so with debug on a smaller desktop gets its blocks too;
  // reviewDebugLog later splits the log at kBlockLine.
  if (debug) {
    debugLog.entry(kBlockLine);
    debugLog.entry(definition.names ? definition.names() : std::string(), "SKIN NAMES");
    debugLog.entry("[" + name + "]", "NAME");
    debugLog.entry("[" + pathText(path) + "]", "PATH");
  }
  try {
    if (!desktopIsHD()) return Outcome::NotHD;
    const pugi::xml_node screen = definition.element();
    if (!shouldConvert(name, path, screen)) {
      if (debug) debugLog.entry("skiped");
      return Outcome::Skipped;
    }
    if (debug) {
      debugLog.entry("* SKIN SD - CONVERT");
      const std::string cls = DebugLog::oneLine(name);
      // Both dump headings are written before the rewrite, so they remain even when it then
      // throws.
      e2::appendToFile(e2::boxPath(kDumpAfter), "\n<!-- HD converted\n" + DebugLog::date() + "\nPATH:[" +
                                                     DebugLog::oneLine(pathText(path)) + "]\nNAME:[" + cls + "] -->\n");
      e2::appendToFile(e2::boxPath(kDumpBefore), "\n<!-- NAME:[" + cls + "] -->\n");
    }
    ScreenRewriter(scale_).rewrite(screen);
    if (definition.rewritten) definition.rewritten();
    return Outcome::Converted;
  } catch (const std::exception& e) {
    debugLog.entry("SKIN CONVERT ERROR [" + name + "]");
    // The key joins the screen's name and the message, so a different failure of the same screen
    // has its own key.
    e2::log::once(e2::log::Level::Warning, "skinshift " + name + " " + e.what(),
                  "the skin conversion leaves {} as it is: {}", e2::log::quote(name),
                  e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
    return Outcome::Failed;
  }
}

// ---- list editing ------------------------------------------------------------------------

void SkinShift::writeLists(const std::string& text) {
  e2::writeFileAtomic(e2::boxPath(skinmods::kInstalledList), text);
}

bool SkinShift::replaceLists(const std::optional<std::vector<TaggedEntry>>& entries) {
  // No list at all writes nothing; an empty list is still a save and leaves three empty sections.
  if (!entries) return false;
  writeLists(replacingSave(*entries));
  reload();
  return true;
}

bool SkinShift::mergeLists(const std::optional<std::vector<TaggedEntry>>& entries) {
  if (!entries) return false;
  // The base is the lists in memory, not the file as it stands now. mergedSave only takes names
  // out of them; the names it adds arrive with the reload.
  writeLists(mergedSave(lists, *entries));
  reload();
  return true;
}

std::vector<ReviewRow> SkinShift::reviewInstalledList() {
  lists = readInstalledLists();
  std::vector<ReviewRow> rows;
  const std::pair<const std::string*, ReviewRow> sections[] = {
      {&lists.include, {"", std::string(kTagInclude), "En incluidos"}},
      {&lists.exclude, {"", std::string(kTagExclude), "En excluidos"}},
      {&lists.force, {"", std::string(kTagForce), "En forzados"}},
  };
  for (const auto& [list, kind] : sections) {
    // Started afresh for each section: a repeat within one list gives one row, while a name in two
    // lists gets a row for each.
    std::string seen = ",";
    for (std::string piece : e2::text::split(*list, ",")) {
      std::erase(piece, '\n');
      if (e2::text::len(piece) < 3) continue;  // the list's ends, and names of one or two letters
      if (!listHolds(seen, piece)) rows.push_back({piece, kind.tag, kind.info});
      seen += piece + ",";
    }
  }
  // One blank row stands for "nothing found", so the caller gets at least one row.
  if (rows.empty()) rows.push_back({});
  return rows;
}

std::vector<ReviewRow> SkinShift::reviewDebugLog() const {
  // The first blocks are what matters (the first block of a screen wins): a log grown beyond
  // this is read up to it.
  constexpr std::size_t kMaxLogBytes = std::size_t{8} << 20;
  std::vector<ReviewRow> rows;
  const auto path = e2::boxPath(debugLog.path());
  const auto text = e2::readFileStart(path, kMaxLogBytes);
  if (text) {
    if (text->size() == kMaxLogBytes) {
      e2::log::once(e2::log::Level::Warning, "skin debug log review", "{} is longer than {} bytes: its start is reviewed",
                    e2::log::quotePath(path), kMaxLogBytes);
    }
    std::string seen = ",";
    for (const auto& block : e2::text::split(*text, kBlockLine)) {
      // Text before the first block line has no name and is passed over. A "SKIN NAMES" heading
      // does not match, since an S follows NAME.
      if (block.find("NAME: ") == std::string::npos) continue;
      const std::string name = textBetween(block, "NAME: [", "]");
      // The first match gives the tag, so a name both included and forced shows as included,
      // although the decision looks at force first.
      std::string tag(listHolds(lists.include, name)   ? kTagInclude
                      : listHolds(lists.exclude, name) ? kTagExclude
                      : listHolds(lists.force, name)   ? kTagForce
                                                       : kTagNone);
      std::string info = textBetween(block, "PATH:", "");
      if (!info.empty()) info = "RUTA:" + info;
      if (!listHolds(seen, name)) rows.push_back({name, std::move(tag), std::move(info)});
      seen += name + ",";
    }
  }
  if (rows.empty()) rows.push_back({});
  return rows;
}

std::optional<ReviewRow> SkinShift::splitRow(std::string_view text) {
  // The separator is a bullet in UTF-8 with a space on each side. "Foo • [+INC] • En incluidos"
  // gives three parts; a name or info holding the separator itself gives more and yields none.
  const auto parts = e2::text::split(text, " \xe2\x80\xa2 ");
  if (parts.size() != 3) return std::nullopt;
  return ReviewRow{e2::text::strip(parts[0]), e2::text::strip(parts[1]), e2::text::strip(parts[2])};
}

}  // namespace kelvo::skinshift
