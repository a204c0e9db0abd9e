/*
 * Reads the receiver's tuner list from text, supplies a default pair of tuners, and answers what a
 * tuner is called and can receive. parseNimSockets goes line by line: a socket header closes the
 * previous tuner and opens a new one, and the "key: value" lines after it fill that tuner in. A
 * tuner is added to the result when it is closed, and the types and modes gathered there are what
 * isCompatible later checks.
 */
#include "e2/service/tuners.hpp"

#include <charconv>

#include "e2/base/log.hpp"

namespace e2 {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool readWholeNumber(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
  // Success needs the whole text consumed, so "1x" fails although its digits parse.
  return ec == std::errc() && end == s.data() + s.size();
}

// The systems a tuner of one system receives.
bool receives(std::string_view system, std::string_view what) {
  // Newer systems receive older ones but not the reverse: a DVB-S2 tuner takes DVB-S, while a
  // DVB-S tuner does not take DVB-S2.
  if (system == what) return true;
  if (what == "DVB-S") return system == "DVB-S2" || system == "DVB-S2X";
  if (what == "DVB-S2") return system == "DVB-S2X";
  if (what == "DVB-T") return system == "DVB-T2";
  return false;
}

}  // namespace

std::string Tuner::slotName() const {
  // Slot 0 is "Tuner A" and slot 25 "Tuner Z"; slots beyond the letters show their number, as in
  // "Tuner 26".
  if (slot >= 0 && slot < 26) return std::string("Tuner ") + static_cast<char>('A' + slot);
  return "Tuner " + std::to_string(slot);
}

std::string Tuner::fullDescription() const { return slotName() + ": " + description + " (" + type + ")"; }

bool Tuner::isCompatible(std::string_view what) const {
  if (receives(type, what)) return true;
  for (const auto& mode : modes) {
    if (receives(mode, what)) return true;
  }
  return false;
}

std::vector<Tuner> parseNimSockets(std::string_view text, std::string_view source) {
  std::vector<Tuner> out;
  log::Repeats repeats(log::Level::Warning, "tuner list " + log::quote(source));
  bool open = false;  // a socket is being read
  Tuner current;
  std::size_t number = 0;
  auto finish = [&] {
    if (!open) return;
    open = false;
    // A socket without a type of its own takes its first mode as type, so this must precede the
    // check that drops sockets without one.
    if (current.type.empty() && !current.modes.empty()) current.type = current.modes.front();
    if (current.type.empty()) {
      repeats.log("no type", "{}: socket {} has no type: skipped", log::quote(source), current.slot);
      return;
    }
    if (out.size() >= kMaxTuners) {
      repeats.log("too many", "{}: more than {} tuners; the rest are left out", log::quote(source), kMaxTuners);
      return;
    }
    out.push_back(std::move(current));
  };
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view raw = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++number;
    const auto line = trim(raw);
    if (line.empty()) continue;
    if (line.starts_with("NIM Socket ")) {
      // Has to run before current is reset below, or the previous socket would be lost.
      finish();
      // 11 is the length of "NIM Socket ", so "NIM Socket 0:" leaves "0:" and then "0".
      auto rest = line.substr(11);
      if (!rest.empty() && rest.back() == ':') rest.remove_suffix(1);
      current = Tuner{};
      if (!readWholeNumber(rest, current.slot) || current.slot < 0) {
        repeats.log("bad socket", "{}: line {}: a socket without a number skipped: {}", log::quote(source), number,
                    log::quote(line));
        // open is still false here, so the lines under a bad header are ignored until the next
        // good one.
        continue;
      }
      open = true;
      continue;
    }
    if (!open) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const auto key = trim(line.substr(0, colon));
    const auto value = trim(line.substr(colon + 1));
    if (key == "Type") {
      current.type = std::string(value);
    } else if (key == "Name") {
      current.description = std::string(value);
    } else if (key == "Frontend_Device") {
      readWholeNumber(value, current.frontendDevice);
    } else if (key.starts_with("Mode ")) {
      // Further modes beyond eight are dropped, which bounds what one socket can store.
      if (current.modes.size() < 8) current.modes.emplace_back(value);
    }
  }
  // The last socket has no header after it to close it.
  finish();
  return out;
}

std::vector<Tuner> defaultTuners() {
  std::vector<Tuner> tuners(2);
  for (int slot = 0; slot < 2; ++slot) {
    tuners[slot].slot = slot;
    tuners[slot].type = "DVB-S2";
    tuners[slot].description = "DVB-S2 NIM";
    tuners[slot].frontendDevice = slot;
  }
  return tuners;
}

}  // namespace e2
