#pragma once
// Components.Converter.signalsage.signalsage: one line of reception details of the playing
// service for a label:
//   <widget source="session.CurrentService" render="Label"><convert type="signalsage">ExpertInfo</convert></widget>
// satellite "11778 MHz  V  3/4  27500 Astra 1F (19.2E)" (frequency, polarisation, FEC, symbol
// rate, the orbital position's name), cable the same without the position, terrestrial
// "Frecuencia: 474000 MHz"; "" for anything else and whenever the service, its picture or its
// tuning data is missing.
//
// The type string "ExpertInfo" (exactly) polls every 30 s; any other string is a skin fault,
// logged once: no mode, no poll, "". The line is a plain function of the tuning fields
// (`receptionText`); the converter reads them from the host's playing service typed, or from
// another party's service by its methods (info(), frontendInfo().getAll(True)).
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "e2/render/element.hpp"

namespace e2::render {

namespace reception {

// A value of the front-end data as the line reads it: absent (a missing key, or None), a whole
// number (bools count as 0 and 1), a real number, a text, or some other object.
struct OtherValue {
  bool operator==(const OtherValue&) const = default;
};
using Field = std::variant<std::monostate, long long, double, std::string, OtherValue>;

// What the line is made of: the picture's width and the tuning data of the front end.
struct Tuning {
  long long videoWidth = 0;
  std::optional<std::string> tunerType;  // "tuner_type" when it is a text
  Field frequency, symbolRate, polarization, fecInner, orbitalPosition;
};

// A value the line cannot go without (frequency, symbol rate, orbital position) is missing or
// does not read as a number.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The FEC text of a FEC index and the polarisation text of a polarisation index, indexed as a
// list is (a negative index counts from the end); nothing beyond the table or for an index that
// is no whole number.
std::optional<std::string> fecText(const Field& index);
std::optional<std::string> polarisationText(const Field& index);
// The two tables whole, by index.
std::vector<std::string> fecTexts();
std::vector<std::string> polarisationTexts();

// The name of an orbital position (tenths of a degree east, west as 3600 minus tenths west):
// the table's name, else "148.1W" / "19.3E" computed; "" for 0 and below.
std::string positionName(long long position);

// The line (see above). Throws Fault when the frequency (or, for satellite and cable, the
// symbol rate, or for satellite the orbital position) is missing or not numeric; a polarisation
// or FEC that does not read gives the shorter "11778 MHz 27500 " form instead.
std::string receptionText(const Tuning& tuning);

// `text` cut to 20 code points and "..." when it has 24 or more, else as it is.
std::string shortened(std::string_view text);

}  // namespace reception

class ReceptionDetails : public Poll {
 public:
  static constexpr int SMART_INFO_H = 1;
  static constexpr long kPollMs = 30000;

  explicit ReceptionDetails(const std::string& type);
  std::optional<int> mode() const { return mode_; }

  std::string text();
  void clearCache() override;

  // The tuning fields of the source's service; nothing when there is no service, no service
  // information, no front end or no front-end data.
  std::optional<reception::Tuning> tuning() const;

 private:
  std::optional<int> mode_;
  std::optional<std::string> text_;
};

}  // namespace e2::render
