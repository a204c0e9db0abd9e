#pragma once
// The rows of the channel-equivalence editor: one equivalence as the list screen shows it (the
// source text over the target text), how rows come from the file and go back to it, and the
// row's cells. Plain C++: the screens (chanpairs.hpp) keep their rows as these values.
//
// The source text is the source reference, " (", its MHW2 channel name, ")", and " - [User]"
// when the pair is protected from updates ("[User]" anywhere protects it). The target text is
// "-->", the target reference, " (", the box's name of it, ")". A row added and not yet set
// holds placeholders ("<Source channel>", "--><Target channel>"): it is never written to the
// file and never played.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/channelnames.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/equivalences.hpp"
#include "e2/gui/listrow.hpp"

namespace kelvo::chanpairs {

inline constexpr std::string_view kUserTag = " - [User]";
// The picture a protected row shows (a box path).
inline constexpr const char* kUserIcon =
    "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/images/user-fs8.png";
// The grey of a row's second line.
inline constexpr unsigned kTargetGrey = 0x999999;

// The texts are UTF-8 (what the list shows and Python is handed). A reference the file gave in
// bytes that are not UTF-8 shows with U+FFFD for them (as the grabber reads it), and the row keeps
// its bytes: while the text still shows that reference, it is written back byte for byte.
struct EquivRow {
  std::string source;
  std::string target;
  std::string sourceBytes{}, targetBytes{};  // the file's reference when it is not UTF-8, else empty
  friend bool operator==(const EquivRow&, const EquivRow&) = default;
};

bool isProtected(std::string_view source);
// The source text with " - [User]" appended, unless it holds "[User]" already.
std::string withUserTag(std::string source);
// The toggle of key 0: every " - [User]" taken out of a protected text, else the tag appended.
std::string toggledProtection(const std::string& source);

// The row an add makes (its texts through the translation).
EquivRow placeholderRow(const Translate& tr);
// A row still holding a placeholder on either side.
bool holdsPlaceholder(const EquivRow& row);

// The row of a pair read from the file: the source with its MHW2 name (and the tag), the target
// with the box's current name; a reference that is not UTF-8 shown decoded, its bytes kept.
EquivRow rowOf(const Pair& pair, const Translate& tr, const ChannelCatalog& catalog = ChannelCatalog::instance());
std::vector<EquivRow> rowsOf(const EquivFile& file, const Translate& tr,
                             const ChannelCatalog& catalog = ChannelCatalog::instance());
// The pairs to write, in row order, placeholders left out: the references of the texts (the bytes
// the file gave for one the text still shows as read), the box's current name of each target (the
// translated "*** CHANNEL NOT FOUND ***" for one it does not know), protection from the source text.
std::vector<Pair> pairsOf(const std::vector<EquivRow>& rows, const Translate& tr);

// The reference a zap key plays for a row text: none for a placeholder, an empty reference or
// text that is no service reference.
std::optional<std::string> playableReference(std::string_view text);

// The source text of a chosen MHW2 channel: its source reference, " (", its name, ")".
std::string chosenSource(const Channel& channel);
// The chooser's title text of a source text: every "1:0:1:" and ":C00000:0:0:0:" taken out.
std::string chooserCaption(std::string caption);

// The cells of a row: the source in font 0, the target below it in font 1 and grey, and the
// user mark when the source is protected; lengths through the HD scaling of the suite.
e2::MultiContentRow rowCells(std::string_view source, std::string_view target);

}  // namespace kelvo::chanpairs
