#pragma once
// The host's converters: what a skin names in <convert type="T">arguments</convert>, bound at
// Components.Converter.<T>.<T>. They read their source as the skins' sources offer it, by
// attribute (the source's `event`, `service`, `info`, `time`, `text`, `boolean`, `value`,
// `range`, `list`, the front end's `snr`, `agc`, ...), so the host's sources and other parties'
// Python sources serve alike. A source without the attribute, or one that answers None, gives
// an empty text, False or no value; an exception of another party's source is logged once and
// gives the same. An argument a converter does not know is a skin fault: logged once, and the
// converter shows what its default mode shows.
//
// Each converter keeps its mode and options as typed members; the texts are made by static
// functions of plain values (tests call them directly), and the getters (`text`, `boolean`,
// `value`, `time`, ...) read the source and call them. Values are cached until the next
// changed(), as the framework's `cached` getters are.
#include <ctime>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "e2/base/mainloop.hpp"
#include "e2/python/ref.hpp"
#include "e2/render/element.hpp"

namespace e2::render {

// ---- What converters read of their sources ---------------------------------------------------

// The playing service's events, which reach an element as changed((CHANGED_SPECIFIC, event)).
enum class PlayEvent {
  Start,
  End,
  TunedIn,
  TuneFailed,
  UpdatedEventInfo,
  UpdatedInfo,
  NewProgramInfo,
  SeekableStatusChanged,
  EndOfFile,
  StartOfFile,
  CuesheetChanged,
  UpdatedRadioText,
  UpdatedRtpText,
  UpdatedRassSlidePic,
  UpdatedRassInteractivePicMask,
  VideoSizeChanged,
  VideoFramerateChanged,
  VideoProgressiveChanged,
  Buffering,
  GstreamerPlayStarted,
  Stopped,
  HBBTVInfo,
};
// The number iPlayableService gives an event: enigma.iPlayableService.ev<Name> when the host
// publishes it, else the framework's numbering (evStart 0, evEnd 1, ...).
int playEventNumber(PlayEvent event);

// A change notice as converters look at it: what[0], and what[1] when it is a number or a text.
struct ChangeNotice {
  int kind = CHANGED_DEFAULT;
  std::optional<long long> event;  // what[1] as a number
  std::string detail;              // what[1] as a text ("style")
  // True unless it is a CHANGED_SPECIFIC for an event that is none of `events`.
  bool concerns(std::initializer_list<PlayEvent> events) const;
};
ChangeNotice readChange(const python::Ref& what);

// An event as converters read it (eServiceEvent, or another party's object with its methods).
struct EventFields {
  int id = 0;
  long long begin = 0;
  long long duration = 0;
  std::string name;
  std::string shortDescription;
  std::string extendedDescription;
  std::optional<int> rating;  // getParentalData().getRating()
  std::string ratingCountry;
  std::optional<int> genreLevel1;  // getGenreData().getLevel1(), getLevel2()
  int genreLevel2 = 0;
  std::optional<long long> pdcPil;
  long long end() const { return begin + duration; }
};
// The fields of an event object; nothing for None. A method the object lacks leaves its field
// at the default.
std::optional<EventFields> readEvent(const python::Ref& event);

// A service as a source names it: `service` is the playing service (it has info()), whose
// information is service.info(), or a reference, whose information is the source's `info`
// (asked with the reference: info.getInfo(ref, key)). For a reference without information the
// service database answers the name, provider and transponder.
struct ServiceAccess {
  python::Ref service;
  python::Ref info;
  bool reference = false;
  // A service to read: a playing service with information, or a reference.
  bool valid() const;
  // getInfo(key): the number (-1 for none, -2 when it is a text, as the framework answers).
  long long getInfo(int key) const;
  std::string getInfoString(int key) const;
  python::Ref getInfoObject(int key) const;
  // The service's name with the broadcast's emphasis marks (U+0086, U+0087) taken out.
  std::string name() const;
  // The reference text: the reference's own, or the playing service's sServiceref.
  std::string referenceText() const;
};
ServiceAccess serviceOf(const python::Ref& source);

// Runs fn; a Python exception or other failure escaping it is logged once for `what` (the
// converter and its getter) and false returned.
bool guarded(const char* what, const std::function<void()>& fn);
// Logs a skin fault of a converter's argument once.
void argumentFault(const char* converter, const std::string& argument, const char* expected);

// ---- Time ------------------------------------------------------------------------------------

// ClockToText: the source's `time` (seconds since the epoch; a duration for the length modes) as
// text. Arguments: Default ("%H:%M"), WithSeconds ("%2d:%02d:%02d"), InMinutes ("%d min"),
// Date ("%A %B %d, %Y"), Full, ShortDate, LongDate, FullDate, VFD, AsLength ("%d:%02d" minutes
// and seconds), AsLengthHours, AsLengthSeconds, Timestamp, "Format:<strftime format>"; after a
// ';' the options NoSpace (leading blanks dropped) and Proportional (a leading blank doubled).
class ClockToText : public Converter {
 public:
  enum Mode {
    Default,
    WithSeconds,
    InMinutes,
    Date,
    Format,
    AsLength,
    AsLengthHours,
    AsLengthSeconds,
    Timestamp,
    Full,
    ShortDate,
    LongDate,
    FullDate,
    VFD,
  };
  explicit ClockToText(const std::string& arguments);
  Mode mode() const { return mode_; }
  void setMode(Mode m) { mode_ = m; }
  // The text of a time in this converter's mode (local time of the process time zone).
  std::string textOf(double time) const;
  std::string text();
  void clearCache() override;

 private:
  Mode mode_ = Default;
  std::string format_;
  bool noSpace_ = false;
  bool proportional_ = false;
  std::optional<std::string> text_;
};

// EventTime: times of the source's `event`. StartTime, EndTime, Duration give a number;
// Remaining and Elapsed a pair (duration, seconds left or gone, None outside the event);
// Progress a value 0..1000 (polled every 30 s; Remaining and Elapsed every 60 s). The progress
// renderer's widget is hidden while there is no event.
class EventTime : public Poll {
 public:
  enum Mode { StartTime, EndTime, Duration, Remaining, Elapsed, Progress };
  static constexpr long long kRange = 1000;
  struct Span {
    long long duration = 0;
    std::optional<long long> part;  // seconds left (Remaining) or gone (Elapsed) while it runs
  };
  using Time = std::variant<std::monostate, long long, Span>;

  explicit EventTime(const std::string& arguments);
  Mode mode() const { return mode_; }
  static Time timeOf(Mode mode, const EventFields& event, long long now);
  // Per mille of the event gone at `now` (capped at the end); nothing before it starts or for
  // an event without duration.
  static std::optional<long long> progressOf(const EventFields& event, long long now);
  Time time();
  std::optional<long long> value();
  void changed(const python::Ref& what) override;
  void clearCache() override;

 private:
  Mode mode_ = StartTime;
  std::optional<Time> time_;
  std::optional<std::optional<long long>> value_;
};

// RemainingToText: the source's `time` pair (duration, remaining) as text. Default and InMinutes
// "+N min" while the event runs, else "N min" of its duration; WithSeconds "H:MM:SS"; NoSeconds
// "+H:MM"; InSeconds the seconds; Percentage the share gone "N%".
class RemainingToText : public Converter {
 public:
  enum Mode { Default, InMinutes, WithSeconds, NoSeconds, InSeconds, Percentage };
  explicit RemainingToText(const std::string& arguments);
  static std::string format(Mode mode, long long duration, std::optional<long long> remaining);
  std::string text();
  void clearCache() override;

 private:
  Mode mode_ = Default;
  std::optional<std::string> text_;
};

// ProgressToText: the source's value and range as "value / range", "N %" (InPercent) or the
// source's text (InText).
class ProgressToText : public Converter {
 public:
  explicit ProgressToText(const std::string& arguments);
  static std::string format(bool inPercent, std::optional<long long> value, std::optional<long long> range);
  std::string text();

 private:
  bool inPercent_ = false;
  bool inText_ = false;
};

// ServiceTime: a recording's start (sTimeCreate), end or length, from the source's `service`
// reference and `info` (getInfo(ref, sTimeCreate), getLength(ref)).
class ServiceTime : public Converter {
 public:
  enum Mode { StartTime, EndTime, Duration };
  explicit ServiceTime(const std::string& arguments);
  std::optional<long long> time();

 private:
  Mode mode_ = StartTime;
};

// ---- Events and recordings ------------------------------------------------------------------

// EventName: texts of the source's `event`. Name, Description, ExtendedDescription (the short
// one when there is none), FullDescription (short and extended, once when they are the same),
// ID, NameNow ("Now: name"), NameNext ("Next: name"), NameNextOnly, Genre, Rating ("Rated N+"),
// SmallRating ("N+"), Pdc (boolean), PdcTime. Options after a comma: Trimmed, Separated (a blank
// line between short and extended description).
class EventName : public Converter {
 public:
  enum Mode {
    Name,
    Description,
    ExtendedDescription,
    FullDescription,
    ID,
    NameNow,
    NameNext,
    NameNextOnly,
    Genre,
    Rating,
    SmallRating,
    Pdc,
    PdcTime,
  };
  explicit EventName(const std::string& arguments);
  Mode mode() const { return mode_; }
  std::string textOf(const EventFields& event) const;
  static std::string genreText(int level1, int level2);
  static std::string ratingText(int rating, bool small);
  std::string text();
  bool boolean();

 private:
  Mode mode_ = Name;
  bool trimmed_ = false;
  std::string separator_ = "\n";
};

// MovieInfo: a recording's texts from the source's `service`, `info` and `event`:
// ShortDescription, MetaDescription, FullDescription, RecordServiceName, FileSize, Name.
class MovieInfo : public Converter {
 public:
  enum Mode { ShortDescription, MetaDescription, FullDescription, RecordServiceName, FileSize, Name };
  explicit MovieInfo(const std::string& arguments);
  // "1.50 GB", "700 MB", "12 kB", "10 B"
  static std::string fileSizeText(long long bytes);
  std::string text();

 private:
  Mode mode_ = ShortDescription;
};

// ---- Services ---------------------------------------------------------------------------------

// ServiceName: Name, NameOnly, NameAndEvent ("name - event"), Provider, Reference,
// EditReference of the source's service.
class ServiceName : public Converter {
 public:
  enum Mode { Name, NameOnly, NameAndEvent, Provider, Reference, EditReference };
  explicit ServiceName(const std::string& arguments);
  std::string text();
  void changed(const python::Ref& what) override;
  void clearCache() override;

 private:
  Mode mode_ = Name;
  std::optional<std::string> text_;
};

// ServiceInfo: the playing service's information as a boolean (IsCrypted, HasTelext,
// IsMultichannel, IsStereo, IsWidescreen, SubservicesAvailable, AudioTracksAvailable,
// SubtitlesAvailable, HasHBBTV, IsStream, IsSD, IsHD, Is4K, IsSDAndWidescreen,
// IsSDAndNotWidescreen, Progressive, Editmode), a text (VideoWidth, VideoHeight, Framerate
// "N fps", AudioPid, VideoPid, PcrPid, PmtPid, TxtPid, TsId, OnId, Sid: "N/A" when none) or a value.
class ServiceInfo : public Converter {
 public:
  enum Mode {
    HasTelext,
    IsMultichannel,
    IsStereo,
    IsCrypted,
    IsWidescreen,
    SubservicesAvailable,
    AudioTracksAvailable,
    SubtitlesAvailable,
    HasHBBTV,
    IsStream,
    IsSD,
    IsHD,
    Is4K,
    IsSDAndWidescreen,
    IsSDAndNotWidescreen,
    Progressive,
    Editmode,
    VideoWidth,
    VideoHeight,
    Framerate,
    AudioPid,
    VideoPid,
    PcrPid,
    PmtPid,
    TxtPid,
    TsId,
    OnId,
    Sid,
  };
  explicit ServiceInfo(const std::string& arguments);
  Mode mode() const { return mode_; }
  // The aspect codes of a wide picture.
  static bool widescreen(long long aspect);
  bool boolean();
  std::string text();
  long long value();
  void changed(const python::Ref& what) override;

 private:
  bool audioMultichannel(const ServiceAccess& s) const;
  Mode mode_ = HasTelext;
};

// FrontendInfo: the tuner's reception from the source's `snr`, `snr_db`, `agc`, `ber`, `lock`,
// `slot_number`, `frontend_type`, `tuner_mask`: SNR and AGC "N %" (of 65536), SNRdB "N.N dB",
// BER the count ("N/A" beyond 320000), LOCK (boolean), NUMBER, TYPE, STRING (the letters of
// the tuners in use, or of all when there are few). The boolean of LOCK is the lock, of BER a
// count above 0, of SNR, SNRdB and AGC whether the tuner gives that figure.
class FrontendInfo : public Converter {
 public:
  enum Mode { BER, SNR, AGC, LOCK, SNRdB, NUMBER, TYPE, STRING };
  explicit FrontendInfo(const std::string& arguments);
  static std::string percentText(std::optional<long long> raw);
  static std::string snrDbText(long long centiDb);
  std::string text();
  bool boolean();
  long long value();
  long long range() const { return 100; }

 private:
  Mode mode_ = LOCK;
  int spaceForTuners_ = 10;
  int spaceWithBlanks_ = 6;
};

// ServicePosition: the playing service's position and length (seek(): getPlayPosition(),
// getLength(), in 90 kHz ticks) as text (Length, Position, Remaining; options Negate, Plus,
// ShowHours, ShowNoSeconds, Detailed) or as a value of 10000 (Gauge); polled every 500 ms (2 s
// for Length, 100 ms when Detailed).
class ServicePosition : public Poll {
 public:
  enum Mode { Length, Position, Remaining, Gauge, Summary };
  struct Options {
    bool negate = false;
    bool plus = false;
    bool showHours = false;
    bool showNoSeconds = false;
    bool detailed = false;
  };
  static constexpr long long kRange = 10000;
  explicit ServicePosition(const std::string& arguments);
  // A length in 90 kHz ticks as text.
  static std::string format(long long ticks, const Options& options);
  std::optional<long long> position();
  std::optional<long long> length();
  python::Ref cutlist();
  std::string text();
  std::optional<long long> value();
  void changed(const python::Ref& what) override;

 private:
  python::Ref seek();
  Mode mode_ = Position;
  Options options_;
};

// A transponder as converters read it (the framework's transponder data dict: "tuner_type",
// "frequency", "symbol_rate", "polarization", "fec_inner", "modulation", "system",
// "orbital_position", "bandwidth", ...).
struct TransponderFields {
  std::string tunerType;
  std::optional<long long> frequency, symbolRate, polarization, fecInner, modulation, system, orbitalPosition,
      bandwidth;
};
std::optional<TransponderFields> readTransponder(const python::Ref& data);
// The transponder of the source's service (sTransponderData), or nothing.
std::optional<TransponderFields> transponderOf(const ServiceAccess& service);

// ServiceOrbitalPosition: "19.2°E" (Short: "19.2E"), or the tuner type of a service that is not
// on a satellite.
class ServiceOrbitalPosition : public Converter {
 public:
  explicit ServiceOrbitalPosition(const std::string& arguments);
  // Tenths of a degree east (over 1800: west).
  static std::string orbitalText(long long position, bool shortForm);
  std::string text();
  void changed(const python::Ref& what) override;

 private:
  bool short_ = false;
};

// TransponderInfo: "DVB-S2 11778 MHz V 27500 3/4 8PSK 19.2°E" (cable and terrestrial likewise).
class TransponderInfo : public Converter {
 public:
  explicit TransponderInfo(const std::string& arguments);
  static std::string format(const TransponderFields& tp);
  std::string text();
  void changed(const python::Ref& what) override;
};

// RotorPosition: the position a rotor turns to for the playing service ("Rotor: 19.2°E"). The
// host drives no rotor, so the text is empty.
class RotorPosition : public Converter {
 public:
  using Converter::Converter;
  std::string text() { return {}; }
};

// CryptoInfo: the conditional-access systems of the playing service (its sCAIDs) as "CA: 1702,
// 0500" (VerboseInfo and the default alike); empty for a free service. Its boolean is whether
// there is one.
class CryptoInfo : public Converter {
 public:
  explicit CryptoInfo(const std::string& arguments);
  static std::string caidText(const std::vector<long long>& caids);
  std::vector<long long> caids();
  std::string text();
  bool boolean();
  void changed(const python::Ref& what) override;
};

// ClientsStreaming: the clients streaming from the box. The host runs no stream server, so
// NUMBER gives "0", the other modes (REF, IP, NAME, ENCODER, SHORT_ALL, ALL, INFO,
// INFO_RESOLVE, INFO_RESOLVE_SHORT, EXTRA_INFO, DATA) an empty text, and the boolean is False.
class ClientsStreaming : public Converter {
 public:
  enum Mode { Boolean, REF, IP, NAME, ENCODER, NUMBER, SHORT_ALL, ALL, INFO, INFO_RESOLVE, INFO_RESOLVE_SHORT,
              EXTRA_INFO, DATA };
  explicit ClientsStreaming(const std::string& arguments);
  static std::string textOf(Mode mode, const std::vector<std::string>& clients);
  std::string text();
  bool boolean() { return false; }

 private:
  Mode mode_ = Boolean;
};

// TunerInfo (the converter; the source of that name is TunerInfo in servicesources.hpp):
// TunerUseMask the source's mask of tuners in use (getTunerUseMask() or tuner_use_mask),
// TunerAvailable a bit per tuner the box has (getTunerAmount()), as value, text and boolean
// (any bit set). A source without them gives 0.
class TunerInfoConverter : public Converter {
 public:
  enum Mode { TunerUseMask, TunerAvailable };
  explicit TunerInfoConverter(const std::string& arguments);
  long long value();
  std::string text();
  bool boolean() { return value() != 0; }

 private:
  Mode mode_ = TunerUseMask;
};

// ---- Values and visibility ----------------------------------------------------------------

// ConditionalShowHide: shows its downstream widgets while the source's `boolean` holds (Invert:
// while it does not), or makes them blink then (Blink, every 500 ms or the number given:
// "Blink,300"). A source without a boolean keeps them shown. Its own text, value and range are
// the source's, so a label below it still shows what the source says.
class ConditionalShowHide : public Converter {
 public:
  explicit ConditionalShowHide(const std::string& arguments);
  bool visibility() const;
  bool blinking() const { return timer_.isActive(); }
  void changed(const python::Ref& what) override;
  void connectDownstream(const python::Ref& element) override;
  void destroy() override;

 private:
  void apply(const python::Ref* only);
  bool invert_ = false;
  bool blink_ = false;
  long blinkMs_ = 500;
  eTimer timer_;
};

// ValueRange "a,b": the source's value lies within a..b (a > b: outside b..a).
class ValueRange : public Converter {
 public:
  explicit ValueRange(const std::string& arguments);
  static bool within(long long value, long long lower, long long upper);
  bool boolean();

 private:
  std::optional<std::pair<long long, long long>> bounds_;
};

// ValueBitTest "mask": the source's value has a bit of the mask set.
class ValueBitTest : public Converter {
 public:
  explicit ValueBitTest(const std::string& arguments);
  bool boolean();

 private:
  long long mask_ = 0;
};

// MenuEntryCompare "id": the source's current menu entry (text, action, id, ...) has that id.
// It follows the source's selection (its onSelectionChanged).
class MenuEntryCompare : public Converter {
 public:
  explicit MenuEntryCompare(const std::string& arguments);
  bool boolean();
  void connectUpstream(const python::Ref& source) override;
  void destroy() override;
  void disconnectAll() override;

 private:
  void unhook();
  python::Ref hook_;        // the callable in the source's onSelectionChanged
  python::Ref hookedList_;  // that list
};

// SensorToText: the source's sensor value and unit ("45 °C"); empty without a sensor.
class SensorToText : public Converter {
 public:
  using Converter::Converter;
  std::string text();
};

// ---- Lists ----------------------------------------------------------------------------------

// StringList: the source's `list` in a string list content (enigma.eListboxPythonStringContent)
// that the Listbox renderer below shows; the renderer's selection is the source's.
class StringList : public Converter {
 public:
  explicit StringList(std::string arguments = {});
  // The content object (Python), made on first use with the source's list.
  python::Ref content();
  // The selection of the renderer below (the master), none without one.
  std::optional<int> index() const;
  void setIndex(int index);
  python::Ref current();
  // The renderer's selection moved: told to the source (its selectionChanged(index)).
  void selectionChanged(int index);
  void entryChanged(int index);
  void changed(const python::Ref& what) override;

 protected:
  virtual python::Ref makeContent();
  // Called after the content was given the source's list (new content or a change).
  virtual void contentUpdated(bool styleOnly);
  python::Ref content_;
};

// TemplatedMultiContent: the skin's template, a Python dict text such as
//   {"template": [MultiContentEntryText(pos=(0,0), size=(400,30), font=0, text=1)],
//    "fonts": [gFont("Regular", 20)], "itemHeight": 30}
// or with "templates": {"default": (itemHeight, [entries], selectionEnabled, scrollbarMode), ...},
// parsed and checked before anything of it runs: literals, tuples, lists and dicts, the template
// names (the MultiContent entries, gFont, RT_*, BT_*) and calls of them, + - | & ^ and a sign,
// nothing else; the checked tree is evaluated with those names and no builtins. The source's
// `style` picks a template of "templates". A text that does not pass or does not evaluate to such
// a dict is a skin fault: logged, and the list shows no rows.
class TemplatedMultiContent : public StringList {
 public:
  explicit TemplatedMultiContent(const std::string& arguments);
  bool valid() const { return bool(template_); }
  // What the active template says of the selection and the scroll bar (nothing: the skin's).
  std::optional<bool> selectionEnabled() const { return selectionEnabled_; }
  std::optional<std::string> scrollbarMode() const { return scrollbarMode_; }
  const std::optional<std::string>& activeStyle() const { return activeStyle_; }

 protected:
  python::Ref makeContent() override;
  void contentUpdated(bool styleOnly) override;

 private:
  python::Ref template_;  // the evaluated dict
  std::optional<std::string> activeStyle_;
  bool applied_ = false;
  std::optional<bool> selectionEnabled_;
  std::optional<std::string> scrollbarMode_;
};

// Components.Sources.List: a Python list for the Listbox renderer, its selection that of the
// first element below it (the master).
class ListSource : public Source {
 public:
  ListSource(python::Ref list, bool enableWrapAround, int itemHeight, python::Ref fonts);
  const python::Ref& list() const { return list_; }
  // A new list: changed((CHANGED_ALL,)).
  void setList(python::Ref list);
  // A new list keeping the selection where it can.
  void updateList(python::Ref list);
  int count() const;
  void entryChanged(int index);
  void modifyEntry(int index, python::Ref data);
  std::optional<int> index() const;
  void setIndex(int index);
  python::Ref current() const;
  // The master's selection moved: the other elements below follow, the callables are told.
  void selectionChanged(int index);
  void selectNext();
  void selectPrevious();
  void pageUp();
  void pageDown();
  void top();
  void bottom();
  const std::string& style() const { return style_; }
  // A new style: changed((CHANGED_SPECIFIC, "style")).
  void setStyle(std::string style);

  python::Ref onSelectionChanged;  // a Python list of callables
  bool disableCallbacks = false;
  bool enableWrapAround = false;
  int itemHeight = 25;
  python::Ref fonts;

 private:
  python::Ref master() const;
  python::Ref list_;
  std::string style_ = "default";
};

}  // namespace e2::render
