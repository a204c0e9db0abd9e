// The equivalence editor's rows: texts, placeholders, the way to and from the file, the cells.
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/pairrows.hpp"

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/service/reference.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/str.hpp"

namespace kelvo::chanpairs {

namespace {

// Part of the target cell's text, so code that looks at the start of a target has to take it off
// first, as holdsPlaceholder does.
constexpr std::string_view kTargetMark = "-->";

// The cast cuts off any fraction instead of rounding.
int scaled(double length) { return static_cast<int>(plugin::fhd(length)); }

// The name `withServiceName` put behind a reference: its text between "<reference> (" and the
// last ")".
std::string nameIn(const std::string& named, const std::string& reference) {
  // With the reference "1:0:1:A", the text "1:0:1:A (News (HD))" gives "News (HD)": 9 characters
  // are cut in front and 1 behind, so inner brackets survive. Text of another shape comes back
  // whole.
  const std::string head = reference + " (";
  if (!e2::text::startswith(named, head) || !e2::text::endswith(named, ")")) return named;
  return named.substr(head.size(), named.size() - head.size() - 1);
}

// A reference of the file as a row shows it: bytes that are not UTF-8 as U+FFFD.
std::string shown(const std::string& reference) {
  return e2::text::decodeUtf8(reference, e2::text::Errors::Replace);
}

// The reference to write for one a row's text shows: the file's bytes while it shows them.
std::string written(std::string reference, const std::string& bytes) {
  // The original bytes are used only while the row still shows the same reference. Once the user
  // picks another channel the two differ, and the row's own text is written.
  if (!bytes.empty() && referenceOf(shown(bytes)) == reference) return bytes;
  return reference;
}

}  // namespace

bool isProtected(std::string_view source) { return source.find(kUserMark) != std::string_view::npos; }

// Applying it twice adds one tag, because a source that already carries the mark is returned
// unchanged.
std::string withUserTag(std::string source) {
  if (!isProtected(source)) source += kUserTag;
  return source;
}

std::string toggledProtection(const std::string& source) {
  if (isProtected(source)) return e2::text::replace(source, kUserTag, "");
  return source + std::string(kUserTag);
}

// The "<" in front of each text is what holdsPlaceholder looks for, so the test works in any
// language.
EquivRow placeholderRow(const Translate& tr) {
  return {"<" + tr("Source channel") + ">", std::string(kTargetMark) + "<" + tr("Target channel") + ">"};
}

// One unfilled half is enough. "--><Target channel>" loses its mark, then outer blanks, and the
// "<" that is left decides.
bool holdsPlaceholder(const EquivRow& row) {
  return e2::text::startswith(row.source, "<") ||
         e2::text::startswith(e2::text::strip(e2::text::removeprefix(row.target, kTargetMark)), "<");
}

EquivRow rowOf(const Pair& pair, const Translate& tr, const ChannelCatalog& catalog) {
  EquivRow row;
  // The raw bytes are kept only when they are not valid UTF-8, so an empty field means that the
  // cell shows the file's text exactly.
  if (!e2::text::isValidUtf8(pair.source)) row.sourceBytes = pair.source;
  if (!e2::text::isValidUtf8(pair.target)) row.targetBytes = pair.target;
  row.source = withChannelName(row.sourceBytes.empty() ? pair.source : shown(pair.source), tr, catalog);
  // The user flag lives on as text in the row, and pairsOf reads it back from there. The test
  // avoids a second tag when the text already holds the mark.
  if (pair.user && !isProtected(row.source)) row.source += kUserTag;
  row.target = std::string(kTargetMark) + withServiceName(row.targetBytes.empty() ? pair.target : shown(pair.target), tr);
  return row;
}

std::vector<EquivRow> rowsOf(const EquivFile& file, const Translate& tr, const ChannelCatalog& catalog) {
  std::vector<EquivRow> rows;
  rows.reserve(file.pairs.size());
  for (const Pair& pair : file.pairs) rows.push_back(rowOf(pair, tr, catalog));
  return rows;
}

std::vector<Pair> pairsOf(const std::vector<EquivRow>& rows, const Translate& tr) {
  std::vector<Pair> pairs;
  for (const EquivRow& row : rows) {
    // Half-filled rows are dropped without a message, as are rows where either side yields no
    // reference.
    if (holdsPlaceholder(row)) continue;
    Pair pair;
    pair.source = referenceOf(row.source);
    pair.target = referenceOf(row.target);
    if (pair.source.empty() || pair.target.empty()) continue;
    // The name is looked up with the readable reference, so this has to come before the file's raw
    // bytes are put back below.
    pair.name = nameIn(withServiceName(pair.target, tr), pair.target);
    pair.user = isProtected(row.source);
    pair.source = written(std::move(pair.source), row.sourceBytes);
    pair.target = written(std::move(pair.target), row.targetBytes);
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

std::optional<std::string> playableReference(std::string_view text) {
  std::string reference = referenceOf(text);
  // A placeholder is turned away before a service reference is made from it.
  if (reference.empty() || e2::text::startswith(reference, "<")) return std::nullopt;
  if (!e2::eServiceReference(reference).valid()) return std::nullopt;
  return reference;
}

// Builds the "reference (name)" form that nameIn takes apart.
std::string chosenSource(const Channel& channel) { return channel.reference + " (" + channel.name + ")"; }

// "1:0:1:7529:41A:1:C00000:0:0:0: (News)" becomes "7529:41A:1 (News)". The result is for display
// only and can no longer serve as a reference.
std::string chooserCaption(std::string caption) {
  caption = e2::text::replace(caption, "1:0:1:", "");
  return e2::text::replace(caption, ":C00000:0:0:0:", "");
}

e2::MultiContentRow rowCells(std::string_view source, std::string_view target) {
  e2::MultiContentRow row;
  e2::TextCell first;
  first.rect = {{scaled(4), 0}, {scaled(1040), scaled(25)}};
  first.font = 0;
  first.text = std::string(source);
  row.emplace_back(std::move(first));
  e2::TextCell second;
  // Starts where the first line ends, 25 units down, and is indented by 24 instead of 4, so a row
  // needs 50 units of height before scaling.
  second.rect = {{scaled(24), scaled(25)}, {scaled(920), scaled(25)}};
  second.font = 1;
  second.text = std::string(target);
  second.color = e2::gRGB{kTargetGrey};
  row.emplace_back(std::move(second));
  // Tests the text being drawn, so the icon follows the tag as soon as it is toggled.
  if (isProtected(source)) {
    e2::PictureCell mark;
    // Over the right-hand part of the first line.
    mark.rect = {{scaled(820) - 2 * scaled(32), 2}, {scaled(32), scaled(32)}};
    mark.picture = kUserIcon;
    mark.blend = e2::PictureCell::Blend::AlphaBlend;
    mark.flags = e2::BT_SCALE | e2::BT_KEEP_ASPECT_RATIO;
    row.emplace_back(std::move(mark));
  }
  return row;
}

}  // namespace kelvo::chanpairs
