// The host's converters: their texts for each mode (tables of plain values), and what they read
// of stand-in sources, including sources that lack what they read.
#include <gtest/gtest.h>

#include "convertertest.hpp"
#include "e2/python/python.hpp"
#include "e2/render/converters.hpp"

namespace {

namespace py = pybind11;
using kelvo::test::ConverterTest;
using kelvo::test::LogCapture;
using namespace e2::render;

// 2026-01-01 09:05:09 in Central European time (the tests' zone), a Thursday.
constexpr double kMorning = 1767225600 + 8 * 3600 + 5 * 60 + 9;

// kMorning is 08:05:09 UTC, and the expected texts are local time, one hour later in January. The
// table therefore holds only while the tests run in the Central European zone. The length modes
// treat the same number as a duration instead, with no zone involved.
TEST_F(ConverterTest, ClockToTextModes) {
  // One row is a converter argument, the time handed to it and the text it must give. The time is
  // a double because sources may deliver fractions of a second: kMorning + 0.7 still shows 09:05.
  // With AsLength, 3725 splits into 62 whole minutes (3720 seconds) and 5 seconds, so 62:05, while
  // a negative length gives an empty text.
  struct Case {
    const char* argument;
    double time;
    const char* text;
  } cases[] = {
      {"", kMorning, "09:05"},
      {"Default", kMorning + 0.7, "09:05"},
      {"WithSeconds", kMorning, " 9:05:09"},
      {"WithSeconds;NoSpace", kMorning, "9:05:09"},
      {"Default;Proportional", kMorning, "09:05"},
      {"Date", kMorning, "Thursday January 01, 2026"},
      {"Full", kMorning, "Thu  1/01  9:05"},
      {"ShortDate", kMorning, "Thu  1/01"},
      {"LongDate", kMorning, "Thursday  1 January"},
      {"FullDate", kMorning, "Thu  1 January 2026"},
      {"VFD", kMorning, " 9:05  1/01"},
      {"Format:%H:%M", kMorning, "09:05"},
      {"Format:%-H:%M", kMorning, "9:05"},
      {"Format: - %H:%M", kMorning, " - 09:05"},
      {"Format::%S", kMorning, ":09"},
      {"Format:%d-%m-%Y", kMorning, "01-01-2026"},
      {"Format:%a %d.%m.%Y, %H:%M", kMorning, "Thu 01.01.2026, 09:05"},
      {"InMinutes", 3599, "59 min"},
      {"AsLength", 3725, "62:05"},
      {"AsLength", -5, ""},
      {"AsLengthHours", 3725, "1:02"},
      {"AsLengthSeconds", 3725, "1:02:05"},
      {"Timestamp", 1234, "1234"},
      {"Summertime", kMorning, "09:05"},  // an unknown mode shows the default
  };
  // The capture has to exist before the loop, because it is the loop that builds the converter
  // with the unknown mode whose message is checked at the end.
  LogCapture log;
  // Each row gets a converter of its own, since the mode comes from the constructor argument. The
  // argument is printed on failure to tell which row broke.
  for (const auto& c : cases) {
    ClockToText converter(c.argument);
    // textOf is asked directly with a time, so no source has to be connected here. The path
    // through a connected source is covered by the ClockToText rows of ConvertersReadTheirSources.
    EXPECT_EQ(converter.textOf(c.time), c.text) << c.argument;
  }
  // Summer time moves the clock, not the text's form.
  EXPECT_EQ(ClockToText("").textOf(kMorning + 182 * 86400), "10:05");
  // An unknown mode must do both things: show the default text, as its row in the table checks,
  // and leave a message naming the argument so that a skin's author can find it.
  EXPECT_TRUE(log.contains("skin: ClockToText 'Summertime' is not")) << testing::PrintToString(log.lines);
}

// The formatting functions are called without a converter object. Where the current time matters
// it is passed in as a number, so no result here depends on when the test runs.
TEST_F(ConverterTest, TimeTextsOfDurationsAndPositions) {
  using R = RemainingToText;
  // A remaining value of nullopt stands for an event that is not running, and the format then
  // falls back to the duration: 3600 seconds with 1500 left is "+25 min", without a remaining
  // value it is "60 min". Minutes are cut, not rounded, so 59 seconds left give "+0 min".
  // Percentage shows the part already gone: (3600 - 900) / 3600 is 75%.
  struct RemainingCase {
    R::Mode mode;
    long long duration;
    std::optional<long long> remaining;
    const char* text;
  } remaining[] = {
      {R::Default, 3600, 1500, "+25 min"},   {R::Default, 3600, std::nullopt, "60 min"},
      {R::InMinutes, 3600, 59, "+0 min"},    {R::WithSeconds, 3600, 3725, "1:02:05"},
      {R::WithSeconds, 5400, std::nullopt, "01:30:00"}, {R::NoSeconds, 3600, 3725, "+1:02"},
      {R::NoSeconds, 5400, std::nullopt, "01:30"},      {R::InSeconds, 3600, 42, "42"},
      {R::Percentage, 3600, 900, "75%"},     {R::Percentage, 3600, std::nullopt, ""},
  };
  // The expected text doubles as the failure message. For the row that expects an empty text the
  // message is empty too, and only the printed values identify it.
  for (const auto& c : remaining) EXPECT_EQ(R::format(c.mode, c.duration, c.remaining), c.text) << c.text;

  using P = ServicePosition;
  // At this rate one millisecond is 90 ticks. The detailed rows rely on it: 45000 extra ticks are
  // 500 ms, and 900 extra ticks are 10 ms, padded to 010.
  constexpr long long s = 90000;  // ticks per second
  // Ticks are signed, and the options combine. Negate turns a positive position into "-1:05",
  // while plus adds a sign only to positive values, so -65 seconds stay "-1:05". Without showHours
  // the minutes are the largest unit: 125 seconds with showNoSeconds give "2", and 3725 seconds
  // with both options give "1:02".
  struct PositionCase {
    long long ticks;
    P::Options options;
    const char* text;
  } positions[] = {
      {65 * s, {}, "1:05"},
      {0, {}, "0:00"},  // no sign on zero
      {3725 * s, {.showHours = true}, "1:02:05"},
      {3725 * s, {.showHours = true, .showNoSeconds = true}, "1:02"},
      {125 * s, {.showNoSeconds = true}, "2"},
      {65 * s, {.negate = true}, "-1:05"},
      {65 * s, {.plus = true, .showHours = true}, "+0:01:05"},
      {-65 * s, {.plus = true}, "-1:05"},
      {65 * s + 45000, {.detailed = true}, "1:05:500"},
      {3725 * s + 900, {.showHours = true, .detailed = true}, "1:02:05:010"},
  };
  // Rows that name no option use the defaults of P::Options, so a changed default shows up in the
  // first two rows.
  for (const auto& c : positions) EXPECT_EQ(P::format(c.ticks, c.options), c.text) << c.text;

  // This event runs from 1000 to 4600. The checks below share it and pass their own current time,
  // and the last progress check changes its duration, so new checks that need the hour belong
  // before that change.
  EventFields e;
  e.begin = 1000;
  e.duration = 3600;
  // timeOf returns a variant that holds either a plain time or a Span. std::get throws when the
  // other alternative is held, so these lines check the kind of result as well as its number. The
  // end is 1000 + 3600 = 4600, even with a current time of 0.
  EXPECT_EQ(std::get<long long>(EventTime::timeOf(EventTime::EndTime, e, 0)), 4600);
  // At 1600 the event has 4600 - 1600 = 3000 seconds left.
  EXPECT_EQ(std::get<EventTime::Span>(EventTime::timeOf(EventTime::Remaining, e, 1600)).part, 3000);
  // One second before the begin there is no part at all. RemainingToText takes such a missing part
  // as the sign to show the duration.
  EXPECT_EQ(std::get<EventTime::Span>(EventTime::timeOf(EventTime::Remaining, e, 999)).part, std::nullopt);
  // Elapsed counts from the begin: 1600 - 1000 = 600.
  EXPECT_EQ(std::get<EventTime::Span>(EventTime::timeOf(EventTime::Elapsed, e, 1600)).part, 600);
  // Progress is counted in thousandths, not percent: 1800 of 3600 seconds are 500.
  EXPECT_EQ(EventTime::progressOf(e, 1000 + 1800), 500);
  EXPECT_EQ(EventTime::progressOf(e, 9999), 1000);  // capped at the end
  // Before the begin the result is nullopt rather than 0, which keeps "not started" apart from
  // "just started".
  EXPECT_EQ(EventTime::progressOf(e, 999), std::nullopt);
  // A duration of zero leaves nothing to divide by, so there is no progress. The time asked for is
  // exactly the begin, which rules out "not started" as the reason for the nullopt.
  e.duration = 0;
  EXPECT_EQ(EventTime::progressOf(e, 1000), std::nullopt);

  // The first argument chooses between percent (true) and the plain pair of value and range
  // (false).
  EXPECT_EQ(ProgressToText::format(false, 30, 60), "30 / 60");
  EXPECT_EQ(ProgressToText::format(true, 30, 60), "50 %");
  // A percentage of a range of zero cannot be computed, so the text is empty instead of a division
  // by zero.
  EXPECT_EQ(ProgressToText::format(true, 30, 0), "");
  // A missing value empties the whole text. The range is not shown alone.
  EXPECT_EQ(ProgressToText::format(false, std::nullopt, 60), "");
}

// Raw numbers are turned into texts here by static functions, which fixes the unit of each input
// and the way it is rounded. ConvertersReadTheirSources repeats several of these numbers through
// real sources, so a failure in both places points at the formatting, and one only there points at
// the reading.
TEST_F(ConverterTest, ServiceTextsOfPlainValues) {
  // Signal strength is a share of the 16 bit range: 32768 is half of it. The result is cut, so
  // even the highest value, 65535, stays at 99 %, as an SNRdB row further down shows.
  EXPECT_EQ(FrontendInfo::percentText(32768), "50 %");
  EXPECT_EQ(FrontendInfo::percentText(std::nullopt), "N/A");
  // The input is in hundredths of a dB and is cut after one decimal: 1234 gives 12.3.
  EXPECT_EQ(FrontendInfo::snrDbText(1234), "12.3 dB");
  // Rounding would make this 1.0. Cutting keeps 0.95 dB at 0.9, and the leading zero must stay.
  EXPECT_EQ(FrontendInfo::snrDbText(95), "0.9 dB");
  // Positions are tenths of a degree counted eastwards, so 192 is 19.2 east. The degree sign is
  // written as its two UTF-8 bytes, and the literal is split before the E because a hex escape
  // would otherwise take the E as another hex digit.
  EXPECT_EQ(ServiceOrbitalPosition::orbitalText(192, false), "19.2\xc2\xb0" "E");
  // Beyond 1800 the position is measured from the other side: 3600 - 3450 = 150, shown as 15.0
  // west. The true argument selects the short form without a degree sign.
  EXPECT_EQ(ServiceOrbitalPosition::orbitalText(3450, true), "15.0W");
  // Exactly 1800 still counts as east, which pins the side of the boundary.
  EXPECT_EQ(ServiceOrbitalPosition::orbitalText(1800, true), "180.0E");
  // Identifiers are written in hexadecimal with at least four digits, so 0x100 is padded to 0100.
  EXPECT_EQ(CryptoInfo::caidText({0x1702, 0x100}), "CA: 1702, 0100");
  EXPECT_EQ(CryptoInfo::caidText({}), "");
  // Both modes get the same two clients: NUMBER counts them, INFO puts each on a line of its own
  // without a trailing line break.
  EXPECT_EQ(ClientsStreaming::textOf(ClientsStreaming::NUMBER, {"a", "b"}), "2");
  EXPECT_EQ(ClientsStreaming::textOf(ClientsStreaming::INFO, {"a", "b"}), "a\nb");

  // Satellite frequencies come in kHz and symbol rates in symbols per second, and both are divided
  // by 1000 for the text: 11778000 gives 11778 MHz, 27500000 gives 27500. The small numbers are
  // codes: here polarization 1 is V, fecInner 3 is 3/4, modulation 2 is 8PSK, and system 1 turns
  // DVB-S into DVB-S2.
  TransponderFields sat;
  sat.tunerType = "DVB-S";
  sat.frequency = 11778000;
  sat.symbolRate = 27500000;
  sat.polarization = 1;
  sat.fecInner = 3;
  sat.modulation = 2;
  sat.system = 1;
  sat.orbitalPosition = 192;
  EXPECT_EQ(TransponderInfo::format(sat), "DVB-S2 11778 MHz V 27500 3/4 8PSK 19.2\xc2\xb0" "E");
  // The codes depend on the tuner type: modulation 3 is QAM64 for cable. A fecInner of 0 is shown
  // as Auto rather than dropped, and the text has no polarization or orbital position.
  TransponderFields cable;
  cable.tunerType = "DVB-C";
  cable.frequency = 346000;
  cable.symbolRate = 6900000;
  cable.fecInner = 0;
  cable.modulation = 3;
  EXPECT_EQ(TransponderInfo::format(cable), "DVB-C 346 MHz 6900 Auto QAM64");
  // Terrestrial frequencies come in Hz, so the divisor is a million here: 522000000 gives 522 MHz.
  // System 1 makes this DVB-T2, and the bandwidth of 8000000 is shown as 8 MHz.
  TransponderFields terrestrial;
  terrestrial.tunerType = "DVB-T";
  terrestrial.frequency = 522000000;
  terrestrial.system = 1;
  terrestrial.bandwidth = 8000000;
  EXPECT_EQ(TransponderInfo::format(terrestrial), "DVB-T2 522 MHz 8 MHz");

  // Units are powers of 1024: 1572864000 / 1073741824 is about 1.465, cut to 1.46. A whole number
  // of gigabytes, as in the next line, carries no decimals.
  EXPECT_EQ(MovieInfo::fileSizeText(1572864000), "1.46 GB");
  // The LL suffix is needed, as 200 times 1073741824 does not fit a 32 bit int.
  EXPECT_EQ(MovieInfo::fileSizeText(200LL * 1073741824), "200 GB");
  // The ten bytes beyond 5 MB vanish from the text. Below a gigabyte these sizes are shown as
  // whole units.
  EXPECT_EQ(MovieInfo::fileSizeText(5 * 1048576 + 10), "5 MB");
  EXPECT_EQ(MovieInfo::fileSizeText(2048), "2 kB");
  EXPECT_EQ(MovieInfo::fileSizeText(10), "10 B");

  // The arguments are the value, then the two limits in the order a skin gives them.
  EXPECT_TRUE(ValueRange::within(3, 2, 4));
  EXPECT_FALSE(ValueRange::within(5, 2, 4));
  EXPECT_TRUE(ValueRange::within(5, 4, 2));  // reversed: outside 2..4
  // With the limits reversed, 3 lies inside 2..4 and therefore fails, the opposite of the first
  // check.
  EXPECT_FALSE(ValueRange::within(3, 4, 2));
  EXPECT_TRUE(ServiceInfo::widescreen(3));
  EXPECT_FALSE(ServiceInfo::widescreen(2));
  // The raw rating is three less than the age it stands for, so 9 becomes 12+. The flag selects
  // the short form, and a rating of 0 gives no text at all.
  EXPECT_EQ(EventName::ratingText(9, false), "Rated 12+");
  EXPECT_EQ(EventName::ratingText(9, true), "12+");
  EXPECT_EQ(EventName::ratingText(0, false), "");
  EXPECT_EQ(EventName::genreText(4, 0), "Sports");
}

// Each converter over stand-in sources: (converter, argument, source, property) -> value.
TEST_F(ConverterTest, ConvertersReadTheirSources) {
  // Each tuple goes through convert, and the named attribute is compared. Mismatches are
  // collected, so one run reports them all before the assert raises. Some numbers traced: the
  // position is 65 of 3600 seconds, which leaves 3535, shown as 58:55, and a Gauge of 65 * 10000 /
  // 3600 = 180. Slot number 1 reads as "B", three tuners give the mask 7, and a repeated CAID is
  // listed once. The control characters around the service's name must not reach the text.
  run(R"PY(
ev = eServiceEvent(eventId=7, begin=1000, duration=3600, name="Big Film", shortDescription="Short",
                   extendedDescription="Long text", parentalRatings=[("DEU", 9)])
same = eServiceEvent(name=" Film ", shortDescription="Same\n text", extendedDescription="Same text")
shortOnly = eServiceEvent(shortDescription="Short")
ref = eServiceReference("1:0:19:1001:401:1:C00000:0:0:0:")
movie = eServiceReference("1:0:0:0:0:0:0:0:0:0:/media/hdd/movie/film.ts")
satellite = {"tuner_type": "DVB-S", "frequency": 11778000, "symbol_rate": 27500000, "polarization": 1,
             "fec_inner": 3, "modulation": 2, "system": 1, "orbital_position": 192}
playing = Playing(Info(values={keys.sIsCrypted: 1, keys.sTXTPID: 0x21, keys.sAspect: 3, keys.sVideoHeight: 1080,
                               keys.sVideoWidth: 1920, keys.sFrameRate: 25000, keys.sSID: 4097},
                       strings={keys.sProvider: "Kelvo", keys.sServiceref: ref.toString()},
                       objects={keys.sTransponderData: satellite}, name="\u0086Kelvo\u0087 One", event=ev),
                  tracks=Tracks(["AC3 5.1", "MPEG"]), seek=Seek(65 * 90000, 3600 * 90000))
sd = Playing(Info(values={keys.sVideoHeight: 576, keys.sAspect: 2}), tracks=Tracks(["MPEG"]))
unknown = Playing(Info())
crypted = Playing(Info(objects={keys.sCAIDs: [0x1702, 0x500, 0x1702]}))
west = Playing(Info(objects={keys.sTransponderData: {"tuner_type": "DVB-S", "orbital_position": 3450}}))
cable = Playing(Info(objects={keys.sTransponderData: {"tuner_type": "DVB-C"}}))
recording = Stand(service=movie, event=ev,
                  info=RefInfo(strings={keys.sDescription: "Desc", keys.sServiceref: ref.toString()},
                               objects={keys.sFileSize: 1572864000}, name="film", length=600),
                  )
recording.info.values[keys.sTimeCreate] = 1000

cases = [
    ("EventName", "Name", Stand(event=ev), "text", "Big Film"),
    ("EventName", "Name,Trimmed", Stand(event=same), "text", "Film"),
    ("EventName", "Description", Stand(event=ev), "text", "Short"),
    ("EventName", "ExtendedDescription", Stand(event=ev), "text", "Long text"),
    ("EventName", "ExtendedDescription", Stand(event=shortOnly), "text", "Short"),
    ("EventName", "FullDescription", Stand(event=ev), "text", "Short\nLong text"),
    ("EventName", "FullDescription,Separated", Stand(event=ev), "text", "Short\n\nLong text"),
    ("EventName", "FullDescription", Stand(event=same), "text", "Same text"),
    ("EventName", "ID", Stand(event=ev), "text", "7"),
    ("EventName", "NameNow", Stand(event=ev), "text", "Now: Big Film"),
    ("EventName", "NameNext", Stand(event=ev), "text", "Next: Big Film"),
    ("EventName", "Rating", Stand(event=ev), "text", "Rated 12+"),
    ("EventName", "SmallRating", Stand(event=ev), "text", "12+"),
    ("EventName", "Genre", Stand(event=OtherEvent("x", Genre(4))), "text", "Sports"),
    ("EventName", "Name", Stand(event=OtherEvent("Theirs")), "text", "Theirs"),
    ("EventName", "Name", Stand(event=None), "text", ""),
    ("EventName", "Pdc", Stand(event=ev), "boolean", False),
    ("EventTime", "StartTime", Stand(event=ev), "time", 1000),
    ("EventTime", "Duration", Stand(event=ev), "time", 3600),
    ("EventTime", "EndTime", Stand(event=None), "time", None),
    ("ClockToText", "Default", Stand(time=1767254709.5), "text", "09:05"),
    ("ClockToText", "Default", Stand(time=None), "text", ""),
    ("ClockToText", "Default", Stand(time=(3600, 5)), "text", ""),
    ("RemainingToText", "InMinutes", Stand(time=(3600, 1500)), "text", "+25 min"),
    ("RemainingToText", "", Stand(time=(3600, None)), "text", "60 min"),
    ("RemainingToText", "WithSeconds", Stand(time=(3600, 1500)), "text", "0:25:00"),
    ("ProgressToText", "", Stand(value=30, range=60), "text", "30 / 60"),
    ("ProgressToText", "InPercent", Stand(value=30, range=60), "text", "50 %"),
    ("ProgressToText", "InText", Stand(text="half"), "text", "half"),
    ("ServiceName", "Name", Stand(service=playing), "text", "Kelvo One"),
    ("ServiceName", "Provider", Stand(service=playing), "text", "Kelvo"),
    ("ServiceName", "Reference", Stand(service=playing), "text", ref.toString()),
    ("ServiceName", "NameAndEvent", Stand(service=playing), "text", "Kelvo One - Big Film"),
    ("ServiceName", "Name", Stand(service=ref, info=RefInfo(name="From info")), "text", "From info"),
    ("ServiceName", "Reference", Stand(service=ref), "text", ref.toString()),
    ("ServiceName", "EditReference", Stand(service=ref, editmode=False), "text", ""),
    ("ServiceName", "Name", Stand(service=None), "text", ""),
    ("ServiceInfo", "IsCrypted", Stand(service=playing), "boolean", True),
    ("ServiceInfo", "HasTelext", Stand(service=playing), "boolean", True),
    ("ServiceInfo", "HasTelext", Stand(service=sd), "boolean", False),
    ("ServiceInfo", "IsWidescreen", Stand(service=playing), "boolean", True),
    ("ServiceInfo", "IsHD", Stand(service=playing), "boolean", True),
    ("ServiceInfo", "IsSD", Stand(service=sd), "boolean", True),
    ("ServiceInfo", "IsSD", Stand(service=unknown), "boolean", False),
    ("ServiceInfo", "IsSDAndNotWidescreen", Stand(service=sd), "boolean", True),
    ("ServiceInfo", "IsSDAndWidescreen", Stand(service=sd), "boolean", False),
    ("ServiceInfo", "Is4K", Stand(service=playing), "boolean", False),
    ("ServiceInfo", "IsMultichannel", Stand(service=playing), "boolean", True),
    ("ServiceInfo", "IsMultichannel", Stand(service=sd), "boolean", False),
    ("ServiceInfo", "AudioTracksAvailable", Stand(service=playing), "boolean", True),
    ("ServiceInfo", "SubservicesAvailable", Stand(service=playing), "boolean", False),
    ("ServiceInfo", "VideoWidth", Stand(service=playing), "text", "1920"),
    ("ServiceInfo", "VideoWidth", Stand(service=playing), "value", 1920),
    ("ServiceInfo", "VideoHeight", Stand(service=unknown), "text", ""),
    ("ServiceInfo", "Framerate", Stand(service=playing), "text", "25 fps"),
    ("ServiceInfo", "Framerate", Stand(service=unknown), "text", "N/A"),
    ("ServiceInfo", "Sid", Stand(service=playing), "text", "4097"),
    ("ServiceInfo", "IsCrypted", Stand(), "boolean", False),
    ("FrontendInfo", "SNR", Stand(snr=32768), "text", "50 %"),
    ("FrontendInfo", "SNR", Stand(snr=32768), "value", 50),
    ("FrontendInfo", "SNRdB", Stand(snr_db=1234, snr=1), "text", "12.3 dB"),
    ("FrontendInfo", "SNRdB", Stand(snr_db=None, snr=65535), "text", "99 %"),
    ("FrontendInfo", "AGC", Stand(agc=None), "text", "N/A"),
    ("FrontendInfo", "BER", Stand(ber=10), "text", "10"),
    ("FrontendInfo", "BER", Stand(ber=400000), "text", "N/A"),
    ("FrontendInfo", "BER", Stand(ber=10), "boolean", True),
    ("FrontendInfo", "LOCK", Stand(lock=True), "boolean", True),
    ("FrontendInfo", "LOCK", Stand(), "boolean", False),
    ("FrontendInfo", "TYPE", Stand(frontend_type="DVB-S2"), "text", "DVB-S2"),
    ("FrontendInfo", "TYPE", Stand(frontend_type="DVB-C"), "value", 1),
    ("FrontendInfo", "NUMBER", Stand(slot_number=1), "value", 1),
    ("FrontendInfo", "NUMBER", Stand(slot_number=1), "text", "B"),
    ("FrontendInfo", "STRING", Stand(slot_number=0, tuner_mask=0), "text", "A B"),
    ("ServicePosition", "Position", Stand(service=playing), "text", "1:05"),
    ("ServicePosition", "Length,ShowHours", Stand(service=playing), "text", "1:00:00"),
    ("ServicePosition", "Remaining", Stand(service=playing), "text", "58:55"),
    ("ServicePosition", "Remaining,Negate", Stand(service=playing), "text", "-58:55"),
    ("ServicePosition", "Gauge", Stand(service=playing), "value", 180),
    ("ServicePosition", "Gauge", Stand(service=playing), "length", 3600 * 90000),
    ("ServicePosition", "Position", Stand(service=sd), "text", ""),
    ("ServiceOrbitalPosition", "", Stand(service=playing), "text", "19.2\u00b0E"),
    ("ServiceOrbitalPosition", "Short", Stand(service=west), "text", "15.0W"),
    ("ServiceOrbitalPosition", "", Stand(service=cable), "text", "DVB-C"),
    ("TransponderInfo", "", Stand(service=playing), "text", "DVB-S2 11778 MHz V 27500 3/4 8PSK 19.2\u00b0E"),
    ("TransponderInfo", "", Stand(service=sd), "text", ""),
    ("ValueRange", "2,4", Stand(value=3), "boolean", True),
    ("ValueRange", "2,4", Stand(value=5), "boolean", False),
    ("ValueRange", "0,0", Stand(value=None), "boolean", False),
    ("ValueBitTest", "4", Stand(value=6), "boolean", True),
    ("ValueBitTest", "4", Stand(value=2), "boolean", False),
    ("MenuEntryCompare", "setup_selection", Stand(current=("Setup", None, "setup_selection"), onSelectionChanged=[]),
     "boolean", True),
    ("MenuEntryCompare", "setup_selection", Stand(current=("Info", None, "info_screen")), "boolean", False),
    ("MenuEntryCompare", "setup_selection", Stand(current=None), "boolean", False),
    ("SensorToText", "", Stand(getValue=lambda: 45, getUnit=lambda: "C"), "text", "45\u00b0C"),
    ("SensorToText", "", Stand(), "text", ""),
    ("MovieInfo", "ShortDescription", recording, "text", "Desc"),
    ("MovieInfo", "MetaDescription", recording, "text", "Long text"),
    ("MovieInfo", "FullDescription", recording, "text", "Desc\nLong text"),
    ("MovieInfo", "FileSize", recording, "text", "1.46 GB"),
    ("MovieInfo", "Name", recording, "text", "film"),
    ("MovieInfo", "FileSize", Stand(service=movie), "text", ""),
    ("ServiceTime", "StartTime", recording, "time", 1000),
    ("ServiceTime", "EndTime", recording, "time", 1600),
    ("ServiceTime", "Duration", recording, "time", 600),
    ("RotorPosition", "", Stand(service=playing), "text", ""),
    ("CryptoInfo", "VerboseInfo", Stand(service=crypted), "text", "CA: 1702, 0500"),
    ("CryptoInfo", "VerboseInfo", Stand(service=crypted), "boolean", True),
    ("CryptoInfo", "VerboseInfo", Stand(service=sd), "text", ""),
    ("CryptoInfo", "VerboseInfo", Stand(service=None), "boolean", False),
    ("ClientsStreaming", "", Stand(service=playing), "boolean", False),
    ("ClientsStreaming", "NUMBER", Stand(service=playing), "text", "0"),
    ("ClientsStreaming", "INFO_RESOLVE_SHORT", Stand(service=playing), "text", ""),
    ("TunerInfo", "TunerUseMask", Stand(getTunerUseMask=lambda: 5), "value", 5),
    ("TunerInfo", "TunerUseMask", Stand(tuner_use_mask=2), "boolean", True),
    ("TunerInfo", "TunerUseMask", Stand(), "value", 0),
    ("TunerInfo", "TunerAvailable", Stand(getTunerAmount=lambda: 3), "value", 7),
    ("TunerInfo", "TunerAvailable", Stand(), "boolean", False),
]
failures = []
for converter, argument, source, name, expected in cases:
    got = getattr(convert(converter, argument, source), name)
    if got != expected:
        failures.append((converter, argument, name, got, expected))
assert not failures, "\n".join(repr(f) for f in failures)
)PY");
}

TEST_F(ConverterTest, ChangesOfThePlayingServiceReachOnlyTheConvertersTheyConcern) {
  // Four changes are sent, and every converter has a probe behind it that records what gets
  // through. The event info update concerns none of the three, so it adds nothing to the sum of 7.
  // The code binds its own Probe over the screen class of that name in the module's namespace,
  // where open() looks it up.
  run(R"PY(
from Components.Element import Element
seen = []
class Probe(Element):
    def changed(self, what):
        seen.append(what)
s = Stand(service=Playing(Info()))
def chain(converter, argument):
    c = convert(converter, argument, s)
    p = Probe()
    p.connect(c)
    return c
name = chain("ServiceName", "Name")
size = chain("ServiceInfo", "IsHD")
orbital = chain("ServiceOrbitalPosition", "")
from enigma import iPlayableService
start, size_changed = iPlayableService.evStart, iPlayableService.evVideoSizeChanged
event_info = iPlayableService.evUpdatedEventInfo
for event in (start, size_changed, event_info):
    s.changed((Element.CHANGED_SPECIFIC, event))
s.changed((Element.CHANGED_ALL,))
# ServiceName: evStart and CHANGED_ALL; IsHD: evStart, evVideoSizeChanged and CHANGED_ALL; the
# orbital position: evStart and CHANGED_ALL.
assert len(seen) == 2 + 3 + 2, seen
)PY");
}

// Three kinds of bad source are tried: one without the attributes, one where they are None, and
// one whose properties raise. Each converter is also built with an empty argument, which some
// accept and others report as a skin fault.
TEST_F(ConverterTest, ConvertersFailSoftOnSourcesWithoutWhatTheyRead) {
  // Made before the Python code runs, since both building the converters and reading them can log.
  LogCapture log;
  // The default given to getattr covers only a missing attribute. A RuntimeError or
  // ZeroDivisionError that a converter let through would still leave the loop and fail the test,
  // which is what proves that the getters catch them.
  run(R"PY(
class Broken(Source):
    @property
    def event(self):
        raise RuntimeError("the guide is gone")
    service = property(lambda self: 1 / 0)

names = ["ClockToText", "EventName", "EventTime", "RemainingToText", "ProgressToText", "ServiceTime", "MovieInfo",
         "ServiceName", "ServiceInfo", "FrontendInfo", "ServicePosition", "ServiceOrbitalPosition", "TransponderInfo",
         "ConditionalShowHide", "ValueRange", "ValueBitTest", "MenuEntryCompare", "SensorToText", "StringList",
         "TemplatedMultiContent"]
for source in (Stand(), Stand(event=None, service=None, time=None, value=None, text=None, list=None), Broken()):
    for name in names:
        c = convert(name, "", source)
        for attribute in ("text", "boolean", "value", "range", "time", "content", "current", "index"):
            getattr(c, attribute, None)
        c.changed((c.CHANGED_ALL,))
)PY");
  // Another party's failing source is told once per converter and getter; skin faults once each.
  EXPECT_TRUE(log.contains("EventName text failed")) << testing::PrintToString(log.lines);
  // The log has to carry the source's own error text, not just the name of the converter that met
  // it.
  EXPECT_TRUE(log.contains("the guide is gone"));
  // An empty argument holds no limits, so ValueRange reports it at any source. The template
  // converter does the same for its empty template.
  EXPECT_TRUE(log.contains("skin: ValueRange '' is not"));
  EXPECT_TRUE(log.contains("skin: TemplatedMultiContent template '' left out"));
  // contains() cannot tell one message from several, so the lines are counted to catch a converter
  // that repeats itself.
  long told = std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& l) { return l.find("EventName text failed") != std::string::npos; });
  EXPECT_EQ(told, 1);
}

}  // namespace
