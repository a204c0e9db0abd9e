#pragma once
// Components.Converter.recbadge.recbadge: what the box is recording, for a widget over a source
// with a boolean that holds while the box records (session.RecordState):
//   <widget source="session.RecordState" render="Label"><convert type="recbadge">Canal</convert></widget>
// The type string picks the mode (exactly, case counts): eleven give a text (start, end,
// length, time left, programme, channel, four combined lines, a count), "Progress" a value of
// 0..10000 for the progress renderer.
//
// Of several running recordings it describes the watched one (its file plays back, or its
// channel plays), else the last running one in the order of the record timers' list. Zap timers
// record nothing and are left out.
//
// The box's own record timers and sources are read typed; another party's timer service (in
// NavigationInstance.instance.RecordTimer) or source by the framework's names. The texts are
// static functions of plain values (RecordingFields), which tests call directly.
#include <optional>
#include <string>
#include <vector>

#include "e2/render/element.hpp"

namespace e2::render {

// A running recording as the converter reads it.
struct RecordingFields {
  std::string name;                     // the timer's name
  std::optional<std::string> filename;  // the recording's file path (no text: none)
  long long begin = 0;
  long long end = 0;
  std::string service;  // the recorded service's reference text
  std::string channel;  // its name
};

class RecordingInfo : public Poll {
 public:
  enum Mode {
    DURACION = 0,
    INICIO = 1,
    FIN = 2,
    NOMBRE = 3,
    RESTAN = 4,
    PROGRESO = 5,
    CANAL = 6,
    NOMBREYCANAL = 7,
    INFO = 8,
    HORAYINFO = 9,
    HORAYINFOYCANAL = 10,
    NUMERO = 11,
  };
  // The scale of value().
  static constexpr long long kRange = 10000;
  // The interval from the first time a recording walked over has less than a minute left (a
  // count of seconds) on, whatever the mode, and kept after that recording ends.
  static constexpr long kQuickPollMs = 300;
  // What the reference of the playing service reads when it cannot be looked up.
  static constexpr const char* kNoReference = "err";

  // The type strings, their modes and poll intervals (0: no polling).
  struct ModeEntry {
    const char* type;
    Mode mode;
    long pollMs;
  };
  static const std::vector<ModeEntry>& modes();

  explicit RecordingInfo(const std::string& type);
  // Nothing for a type string that names no mode.
  std::optional<Mode> mode() const { return mode_; }

  // ---- texts of plain values ---------------------------------------------------------------
  // Whether a recording is the watched one: its file is (part of) what plays, or its service
  // is what plays. An empty file path, or none, matches no playing service by itself.
  static bool watched(const RecordingFields& r, const std::string& playing);
  // The name shown: the timer's, else (shorter than two characters) the file's last component,
  // else "(Record)".
  static std::string shownName(const RecordingFields& r);
  // "90.0 mins": the length in minutes as Python writes a float.
  static std::string durationText(long long begin, long long end);
  // The time left: "45 mins" from a minute on, else "42 secs" (negative past the end).
  static std::string leftText(double minutesLeft);
  // The same without units: "45", "42s".
  static std::string shortLeftText(double minutesLeft);
  // The whole percent gone at `now` (whole seconds); a recording without length is whole.
  static long long percentGone(long long begin, long long end, long long now);

  // What a walk over the running recordings (in list order) gives.
  struct Walk {
    std::optional<std::string> text;
    bool quick = false;  // a recording walked over has less than a minute left
  };
  // The text of `mode` while the box records; `now` with its fraction.
  static Walk textOf(Mode mode, const std::vector<RecordingFields>& running, const std::string& playing, double now);
  // The text while nothing records: the clock and date for HORAYINFO, else none.
  static std::optional<std::string> idleText(Mode mode, double now);
  // The value (PROGRESO only): the watched recording's share gone, else the last one's.
  static std::optional<double> valueOf(Mode mode, const std::vector<RecordingFields>& running,
                                       const std::string& playing, long long now);

  // ---- the getters -----------------------------------------------------------------------
  std::optional<std::string> text();
  std::optional<double> value();
  // Passes a notice on unless it is a specific change of something other than this mode.
  void changed(const python::Ref& what) override;
  void clearCache() override;

  // Read from the box (public for tests): whether the source says the box records, the running
  // recordings of the box's record timers, the reference text of what plays (`kNoReference`
  // when there is no info bar or nothing plays).
  bool recording() const;
  static std::vector<RecordingFields> runningRecordings();
  // What recording() said when a text or value was last computed.
  bool recordings() const { return recordings_; }
  static std::string playingReference(bool orGroup);

 private:
  std::optional<Mode> mode_;
  bool recordings_ = false;
  std::optional<std::optional<std::string>> text_;
  std::optional<std::optional<double>> value_;
};

}  // namespace e2::render
