#pragma once
// The channel-equivalence editor: which channel of the box receives the guide of which MHW2
// source channel (/etc/mhw_Equiv.epg, read by the MHW2 grabber). Three screens:
//
// - EquivalenceList (IniciaSel): the pairs of the file, one row each. Red deletes, green adds a
//   placeholder row, OK edits the row in the PairEditor, 0 protects the pair from updates (or
//   takes the protection off; the first time it explains and asks), yellow and blue play the
//   source or the target channel, 1 opens the programme guide of the channel that plays, MENU
//   the options (the guide, the protection notice, the update from the maker's server, delete,
//   add, save and exit, exit). EXIT asks whether to save when something changed, plays again
//   the channel that played when the editor opened, and closes. A save that fails keeps the
//   editor open with its rows and says why; the update keeps the user's pairs of the rows as
//   they stand and writes the file only with the list it took (one that fails says why, and the
//   file and the rows stay). A file that cannot be read whole is said so when the editor opens,
//   and never saved over; entry lines that are no pair the rows can show are kept and written back.
// - PairEditor (SelEquiv): the source row over the target row. OK on the source opens the
//   SourceChooser, on the target the host's channel selection; either choice marks the pair as
//   the user's. Green saves (closes with the two texts), red and EXIT close with False, asking
//   first when something was chosen. Until the list screen has received an edited pair, a save
//   first shows the notice that edited pairs are protected; however that notice is left, the
//   pair is saved.
// - SourceChooser (ElegirCanal): the MHW2 channels of the channel list, the cursor on the one the
//   pair names (on the first row when its id is 7 characters or fewer); OK or green closes with
//   its source text, red or EXIT with False.
//
// The screens keep their rows as typed values; the list widgets show them as the host's typed
// rows. The texts go through the `_` of the module's package (another party's). Python sees the
// module below (chanpairs_bindings.cpp).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/pairrows.hpp"
#include "e2/base/files.hpp"
#include "e2/gui/lists.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/service/reference.hpp"

namespace e2 {
class ActionMap;
class CloseValues;
class Label;
class Session;
}  // namespace e2

namespace kelvo::chanpairs {

inline constexpr const char* kModuleName = "Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.chanpairs";

// Publishes the module (it loads when first imported).
void registerModule();

// A text through the `_` of the module's package, as it is bound now.
std::string localized(const std::string& msgid);
// The editor's title: "Channel equivalence mhw2" and the maker's credit.
std::string editorTitle();

// Opens the editor (the module's `main`); a failure is logged and printed, and nothing opens.
void openEditor(e2::Session& session);

// Reads the MHW2 channel list into the catalog (cargalista) and returns how many channels it
// holds. When the list cannot be read (also when the grabber has not written it yet) it is 0, and
// the error box "Error reading /etc/mhw_Chann.epg!" ("Select source channel") opens over `screen`.
std::size_t loadChannelList(e2::Screen& screen);

// The list widget of the three screens (IniciaSelList; LineList below): multi-content rows of
// `rowHeight` (scaled on HD), font 0 "Regular" 20 and font 1 "Regular" `secondFont` (fontHD).
class PairList : public e2::MenuList {
 public:
  PairList(long long rowHeight, int secondFont, bool enableWrapAround = false);
  ~PairList() override;
  // Shows these rows (each the row of source over target).
  void showRows(const std::vector<EquivRow>& rows);
};

// The one-line rows of the pair editor and the chooser (IniciaSelList2): a class of its own, as
// Python tells the two lists apart.
class LineList : public PairList {
 public:
  using PairList::PairList;
};

class EquivalenceList : public e2::Screen {
 public:
  explicit EquivalenceList(e2::Session& session);
  ~EquivalenceList() override;

  // ---- state ----
  std::string skinName = "IniciaSel";
  std::vector<EquivRow> rows;
  bool cambiado = false;        // the rows differ from the file
  bool avisado = false;         // an edited pair came back: the editor's notice was seen
  bool avisadoUsuario = false;  // the protection question was answered yes
  std::optional<e2::eServiceReference> oldService;  // played again on leaving
  // The file's entry lines the rows do not show (EquivFile::kept), written back after them.
  std::string kept;
  std::size_t keptLines = 0;
  // The file is there but could not be read whole: the editor never saves over it.
  bool unreadFile = false;
  // What the list's read of the file found there: a save replaces only that.
  e2::FileSeen seen;
  // Where the update downloads the list from; empty: the maker's list (updateAddress()).
  std::string updateUrl;

  // ---- behaviour ----
  // The channel list and the file into the rows (also after an update).
  void buildList();
  // The rows (and the lines kept) into the file; false (the rows kept, cambiado too, an error box
  // saying why) when it could not be written, or was not read whole.
  bool save();
  void removeEntry();            // red
  void addEntry();               // green
  void zapSource();              // yellow
  void zapTarget();              // blue
  void edit();                   // OK
  void edited(const e2::CloseValues& answer);
  void askProtection();          // 0
  void toggleProtection(bool answer = true);
  void openMenu();               // MENU
  void menuClosed(const e2::CloseValues& answer);  // the chosen entry, or none
  void menuChosen(const std::string& value);
  void openGuide();              // 1
  void askExit();                // EXIT
  void exitAnswered(bool save);  // the save question's answer; "Save and Exit" with true
  void updateAnswered(bool yes); // the update question's answer
  void leave();                  // the channel list emptied, closed without a value

  int selected() const;
  const e2::Label& status() const { return *status_; }
  PairList& list() const { return *list_; }

 private:
  void showRows();
  void zap(bool source);
  e2::CloseCallback guarded(std::function<void(const e2::CloseValues&)> fn) const;
  void errorBox(const std::string& text, const std::string& title);
  void switchBack();

  std::shared_ptr<PairList> list_;
  std::shared_ptr<e2::Label> status_;
  std::shared_ptr<const bool> guard_ = std::make_shared<const bool>(true);
};

class PairEditor : public e2::Screen {
 public:
  PairEditor(e2::Session& session, std::string source, std::string target, bool avisado);
  ~PairEditor() override;

  // ---- state ----
  std::string skinName = "SelEquiv";
  std::string tmp1, tmp2;       // the texts it was opened with
  std::vector<std::string> rows;  // the source row's and the target row's texts (none before the layout)
  bool cambiado = false;
  bool avisadocambio = false;   // the list screen's avisado: the notice was seen

  // ---- behaviour ----
  void buildRows();
  void editSelected();                         // OK
  void chooseSource();
  void chooseTarget();
  // What the chooser (the source text, or False) and the host's channel selection (a reference,
  // or nothing) closed with.
  void sourceClosed(const e2::CloseValues& answer);
  void targetClosed(const e2::CloseValues& answer);
  void sourceChosen(const std::optional<std::string>& source);
  void targetChosen(const e2::eServiceReference& target);
  void zapSource();                            // yellow
  void zapTarget();                            // blue
  void cancel();                               // red, EXIT
  void saveAnswered(bool yes);                 // green with true; the question's answer
  void finish(bool save);                      // closes with the two texts, or with False

  const e2::Label& status() const { return *status_; }
  LineList& list() const { return *list_; }

 private:
  void showRows();
  void zap(std::size_t row, const char* label);
  e2::CloseCallback guarded(std::function<void(const e2::CloseValues&)> fn) const;

  std::shared_ptr<LineList> list_;
  std::shared_ptr<e2::Label> status_;
  std::shared_ptr<const bool> guard_ = std::make_shared<const bool>(true);
};

class SourceChooser : public e2::Screen {
 public:
  SourceChooser(e2::Session& session, std::string current);
  ~SourceChooser() override;

  std::string skinName = "ElegirCanal";
  std::string ini;                 // the current source text without the reference's frame
  std::vector<Channel> channels;   // as shown (the channel list when the chooser filled its rows)

  void buildRows();
  void choose();  // OK, green
  void cancel();  // red, EXIT

  LineList& list() const { return *list_; }

 private:
  std::string current_;
  std::shared_ptr<LineList> list_;
};

}  // namespace kelvo::chanpairs
