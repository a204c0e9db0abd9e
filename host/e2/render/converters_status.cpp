// Converters of the box's state beside the service: CryptoInfo, ClientsStreaming, TunerInfo.
#include <algorithm>
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/service/information.hpp"
#include "e2/text/format.hpp"

namespace e2::render {

namespace py = pybind11;

// ---- CryptoInfo ---------------------------------------------------------------------------------

CryptoInfo::CryptoInfo(const std::string& arguments) : Converter(arguments) {
  // An empty argument, "VerboseInfo" and "Default" all end in the same behaviour, since nothing is
  // stored here and no method asks which one was given.
  if (!arguments.empty() && arguments != "VerboseInfo" && arguments != "Default") {
    argumentFault("CryptoInfo", arguments, "VerboseInfo");
  }
}

// Joins the ids in the order given, each as four upper-case hex digits: 256 and 5890 become "CA:
// 0100, 1702". An empty list yields an empty string, so the "CA: " prefix never stands alone.
std::string CryptoInfo::caidText(const std::vector<long long>& caids) {
  if (caids.empty()) return {};
  std::string out = "CA: ";
  for (std::size_t i = 0; i < caids.size(); ++i) {
    if (i) out += ", ";
    // The mask keeps the low 16 bits, so an entry can't grow past four digits.
    out += text::pyformat("%04X", caids[i] & 0xffff);
  }
  return out;
}

// Gathers the ids afresh on each call. An invalid service, a missing info object or one that is
// neither list nor tuple leaves the result empty, which text() shows as no text and boolean() as
// false.
std::vector<long long> CryptoInfo::caids() {
  std::vector<long long> out;
  guarded("CryptoInfo caids", [&] {
    const ServiceAccess s = serviceOf(source());
    if (!s.valid()) return;
    python::Ref list = s.getInfoObject(info::sCAIDs);
    if (!list) return;
    py::object o = python::object(list);
    if (!py::isinstance<py::list>(o) && !py::isinstance<py::tuple>(o)) return;
    for (auto item : o) {
      auto n = read::integer(item);
      // Entries that don't read as integers are skipped, and the linear search drops repeats while
      // keeping the first occurrence in its place.
      if (n && std::find(out.begin(), out.end(), *n) == out.end()) out.push_back(*n);
    }
  });
  return out;
}

std::string CryptoInfo::text() { return caidText(caids()); }

bool CryptoInfo::boolean() { return !caids().empty(); }

// Passes a change on only if it concerns the start of playback or updated info; for other changes
// the downstream elements aren't notified from here.
void CryptoInfo::changed(const python::Ref& what) {
  if (readChange(what).concerns({PlayEvent::Start, PlayEvent::UpdatedInfo})) Converter::changed(what);
}

// ---- ClientsStreaming -----------------------------------------------------------------------------

ClientsStreaming::ClientsStreaming(const std::string& arguments) : Converter(arguments) {
  static const std::pair<const char*, Mode> modes[] = {
      {"REF", REF},   {"IP", IP},         {"NAME", NAME},
      {"ENCODER", ENCODER}, {"NUMBER", NUMBER}, {"SHORT_ALL", SHORT_ALL},
      {"ALL", ALL},   {"INFO", INFO},     {"INFO_RESOLVE", INFO_RESOLVE},
      {"INFO_RESOLVE_SHORT", INFO_RESOLVE_SHORT}, {"EXTRA_INFO", EXTRA_INFO}, {"DATA", DATA},
  };
  if (arguments.empty()) return;
  for (const auto& [name, mode] : modes) {
    if (arguments == name) {
      mode_ = mode;
      return;
    }
  }
  argumentFault("ClientsStreaming", arguments, "REF, IP, NAME, ENCODER, NUMBER, SHORT_ALL, ALL, INFO, ...");
}

// NUMBER gives the count alone, Boolean and DATA have no text form, and the remaining modes share
// one form: the entries joined by newlines, with none after the last.
std::string ClientsStreaming::textOf(Mode mode, const std::vector<std::string>& clients) {
  if (mode == NUMBER) return std::to_string(clients.size());
  if (mode == Boolean || mode == DATA) return {};
  std::string out;
  for (const auto& c : clients) {
    if (!out.empty()) out += "\n";
    out += c;
  }
  return out;
}

std::string ClientsStreaming::text() { return textOf(mode_, {}); }

// ---- TunerInfo ----------------------------------------------------------------------------------

TunerInfoConverter::TunerInfoConverter(const std::string& arguments) : Converter(arguments) {
  if (arguments == "TunerAvailable") {
    mode_ = TunerAvailable;
  } else if (!arguments.empty() && arguments != "TunerUseMask") {
    argumentFault("TunerInfo", arguments, "TunerUseMask or TunerAvailable");
  }
}

long long TunerInfoConverter::value() {
  long long out = 0;
  guarded("TunerInfo value", [&] {
    py::object src = python::object(source());
    if (mode_ == TunerUseMask) {
      py::object mask = read::call(src, "getTunerUseMask");
      // The attribute is the fallback for a source whose method yields None; if neither reads as
      // an integer, the mask is 0.
      if (mask.is_none()) mask = read::attr(src, "tuner_use_mask");
      out = read::integer(mask).value_or(0);
    } else {
      const long long amount = read::integer(read::call(src, "getTunerAmount")).value_or(0);
      // Sets one bit per tuner, so 4 tuners give 15. The cap at 62 bits keeps the shift within a
      // signed 64-bit value, and an amount of zero or less leaves 0.
      if (amount > 0) out = amount >= 62 ? (1LL << 62) - 1 : (1LL << amount) - 1;
    }
  });
  return out;
}

std::string TunerInfoConverter::text() { return std::to_string(value()); }

}  // namespace e2::render
