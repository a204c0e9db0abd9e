#pragma once
// The guide's event list `vyxEPGList`: the host's EPGList with the guide's own fill (day
// separators, the no-events row, time or title order), row layout (rowlayout.hpp), skin
// attributes read once at the first row, fonts and the 30 clock pictures.
//
// Rows. The list's `list` holds the rows as the EPG cache gives them, (service, event id,
// begin, duration, title[, genres]), with a day-separator row (None, None, day text, None,
// None) before each local day's first event in time order, or the single no-events row. The
// list also keeps what it needs of each row typed (rows()), for the day moves and the screen.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/datetexts.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/rowlayout.hpp"
#include "e2/screens/epglist.hpp"
#include "e2/service/reference.hpp"

namespace kelvo::guidelet {

// What the list keeps of one row.
struct ListRow {
  enum class Kind { Event, DaySeparator, NoEvents };
  Kind kind = Kind::Event;
  int eventId = 0;        // events only
  std::time_t begin = 0;  // events only
  std::string text;       // the separator's text
  bool separator() const { return kind != Kind::Event; }
};

class GuideEventList : public e2::EPGList {
 public:
  // A picture of the guide's icon folder, by file name.
  static std::string iconPath(std::string_view file);

  // type, selChangedCB and timer go to the host's list; withGenres: genres are queried and drawn.
  // Sets the four fonts and loads the 30 clock pictures (needs the interpreter).
  GuideEventList(int type = EPG_TYPE_SINGLE, e2::python::Ref selChangedCB = {}, e2::python::Ref timer = {},
                 bool withGenres = true);
  ~GuideEventList() override;

  // ---- state ----
  // 0: by begin with day separators; 1: by title, no separators.
  int sortOrder = 0;
  // The rows changed since the screen last handled a selection change.
  bool rowsChanged = true;
  // Genres are queried and drawn.
  bool showGenres = true;
  // The layout fields, once read from the skin at the first row (nothing before).
  const std::optional<ListLayout>& layout() const { return layout_; }
  // The guide's own clock pictures: the pictures loaded (Python gPixmapPtr or None) and, for
  // rows, the 30 pictures as paths ("" where the file is missing).
  e2::python::Ref clock_pixmap, clock_add_pixmap, clock_pre_pixmap, clock_post_pixmap, clock_prepost_pixmap;
  const ClockPictures& clockPaths() const { return clockPaths_; }
  const std::vector<ListRow>& rows() const { return rows_; }
  // The service of the last fill (invalid before one).
  const e2::eServiceReference& service() const { return service_; }

  // ---- the list's own work ----
  // Fills from the EPG cache: events from now on (days > 0: that many days), at most
  // maxRows + 1 rows, with day separators in time order ("Today"/"Tomorrow" before the date of
  // those days), the no-events row when there are none; then the selection is told and
  // `rowsChanged` set.
  void fillSingleEPG(e2::python::Ref service) override;
  // The same with the row bound and the days (service: a ServiceReference, an
  // eServiceReference or its text).
  void fillFor(e2::python::Ref service, long long maxRows, long long days);
  void fill(const e2::eServiceReference& service, long long maxRows = 9999, long long days = 0);
  // 1: by title (lower case, then duration; stable), else by begin; refilled for the list's
  // service (a separator's row keeps the last one), the cursor back on the event it was on.
  void sortSingleEPG(int type) override;
  // The skin step of a generic component, then the list's size, itemHeight 564 and the fonts.
  bool applySkin(e2::python::Ref desktop, e2::python::Ref screen) override;

  // Reads the layout fields from the skin attributes unless read already, and sets the fonts.
  void resolveLayout();
  // The cells of a row as the list draws it (the layout is resolved first). An event row asks
  // the timer lookup for its clock and the search module for its genre icon.
  e2::MultiContentRow rowCells(const std::optional<EventFields>& event, std::string_view separatorText);

  // The row of a buildSingleEntry call: a day's or the no-events row (service, event id and
  // title None; the text as the begin) or an event's (service, event id, begin, duration,
  // title, genres or None). A row that cannot be built (fields of the wrong kind, a clock
  // picture that does not exist, a begin local time cannot show) is empty, told once per cause.
  e2::MultiContentRow entryRow(const e2::python::Ref& service, const e2::python::Ref& eventId,
                               const e2::python::Ref& beginTime, const e2::python::Ref& duration,
                               const e2::python::Ref& name, const e2::python::Ref& genres);

  // The loaded picture of a file (a gPixmapPtr, None for a missing file), kept until the next
  // fill: rows that show the same genre icon or clock share one picture. pictureFile: its real
  // path, "" for a missing file.
  e2::python::Ref picture(const std::string& path);
  std::string pictureFile(const std::string& path);

  // Day moves of the screen: the index of the next day's separator after `from` (none: -1), and
  // of the previous day's as the screen's previous-day key finds it.
  int nextSeparator(int from) const;
  int previousSeparator(int from) const;
  int lastSeparator() const;

 protected:
  // The rows of buildSingleEntry while nothing replaced it, straight to the instance.
  std::optional<e2::MultiContentRow> typedRow(const e2::python::Ref& item) override;

 private:
  void setFonts();

  std::optional<ListLayout> layout_;
  std::unordered_map<std::string, e2::python::Ref> pictures_;
  ClockPictures clockPaths_;
  std::vector<ListRow> rows_;
  e2::eServiceReference service_;
};

}  // namespace kelvo::guidelet
