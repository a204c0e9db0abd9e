#pragma once
// The channel list behind the info bar and the channel selection screens: the bouquets of the
// box's bouquet list ("bouquets.tv", or "bouquets.radio"), the rows of the one shown with a
// cursor, the service numbers, zapping, and the history of what was zapped to.
//
// Service numbers run over the bouquets in the list's order: each service or group of a bouquet
// takes the next number, markers and folders take none, so a service in two bouquets has two
// numbers. The cursor wraps around at both ends. Zapping keeps the service and its bouquet in
// config.tv.lastservice / config.tv.lastroot (config.radio.* in radio mode), saved with the
// settings. A switch between TV and radio is kept in config.servicelist.lastmode ("tv" or
// "radio"), as receivers keep it.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2/service/reference.hpp"

namespace e2 {

struct ChannelRow {
  eServiceReference ref;
  std::string name;
  int number = 0;  // the service number; 0 for a marker or a bouquet
};

class ChannelList {
 public:
  // The query of the bouquet list of TV or radio, and of all TV or radio services by name.
  static eServiceReference bouquetsRoot(bool radio = false);
  static eServiceReference allServicesRoot(bool radio = false);
  // What a bouquet lists: the service database, unless a test puts its own lists in.
  using Lister = std::function<std::vector<eServiceReference>(const eServiceReference&)>;
  static void setLister(Lister lister);
  static std::vector<eServiceReference> list(const eServiceReference& root);
  // The name a row shows: the database's without the broadcast's emphasis marks, else the
  // reference's own.
  static std::string nameOf(const eServiceReference& ref);

  explicit ChannelList(bool radio = false);
  bool radio() const { return radio_; }
  // Shows the TV (false) or radio (true) bouquet list, and keeps the mode in the settings.
  void setMode(bool radio);
  // Whether the settings keep the radio mode (the box was left in it, and starts in it).
  static bool radioModeKept();

  // The bouquets of the bouquet list, in order.
  std::vector<eServiceReference> bouquets() const;
  // What the rows show: the bouquet list itself or one bouquet.
  const eServiceReference& root() const { return root_; }
  bool atBouquetList() const { return root_ == bouquetsRoot(radio_); }
  // Shows a bouquet (or the bouquet list); the cursor goes to the first row.
  void setRoot(const eServiceReference& root);
  // Reads the shown root's rows again, keeping the cursor on its service where it can.
  void reload();
  const std::vector<ChannelRow>& rows() const { return rows_; }

  int index() const { return index_; }
  void moveToIndex(int index);
  void moveUp();
  void moveDown();
  // The reference under the cursor, or an invalid one when there are no rows.
  eServiceReference current() const;
  // Moves the cursor to the row of ref; false (cursor kept) when the root has no such row.
  bool setCurrent(const eServiceReference& ref);
  // Moves the cursor to the next (+1) or previous (-1) service that can play, wrapping within
  // the root; false when there is none.
  bool stepPlayable(int direction);

  // Shows the bouquet of the service that plays with the cursor on it: the bouquet it was zapped
  // in, else the first that holds it. False (nothing moves) when nothing plays or no bouquet
  // holds it.
  bool showPlaying();

  // The service with a number and the bouquet it is in.
  std::optional<std::pair<eServiceReference, eServiceReference>> serviceByNumber(int number) const;
  // The bouquet of the list that holds a service (the first), or an invalid reference.
  eServiceReference bouquetOf(const eServiceReference& ref) const;

  // Plays the service under the cursor (see Navigation::playService: 0 when it plays), keeps it
  // in the settings and the history. A folder row is no service: 1.
  int zap();
  // The history of zaps: back and forward move through it and zap; recall swaps the last two.
  bool historyBack();
  bool historyNext();
  bool recallPrevious();
  std::size_t historySize() const { return history_.size(); }

  // The service to start with: the settings' last service when it can play (in its last
  // bouquet, else the first bouquet holding it), else the first service of the first bouquet.
  // The list then shows that bouquet with the cursor on the service. Nothing when there is none.
  std::optional<eServiceReference> restoreLastService();

 private:
  // Number of the first service of each bouquet, counted over the bouquets before it.
  int firstNumberOf(const eServiceReference& bouquet) const;
  void saveChannel(const eServiceReference& ref) const;
  bool historyGo(std::size_t position);

  bool radio_;
  eServiceReference root_;
  std::vector<ChannelRow> rows_;
  int index_ = 0;
  // (bouquet, service), oldest first; historyPos_ is the entry that plays.
  std::vector<std::pair<eServiceReference, eServiceReference>> history_;
  std::size_t historyPos_ = 0;
};

}  // namespace e2
