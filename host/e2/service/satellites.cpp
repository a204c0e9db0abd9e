/*
 * Turns the satellites XML into a list of Satellite sorted by position. parseSatellites takes
 * text, parses it and hands the document to readSatellites, which checks the entries one by one.
 * Bad entries are logged and skipped, and a document that cannot be used gives an empty list.
 */
#include "e2/service/satellites.hpp"

#include <algorithm>
#include <charconv>

#include <pugixml.hpp>

#include "e2/base/log.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/service/transponder.hpp"

namespace e2 {

namespace {

bool readAttributeInt(std::string_view s, int& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // from_chars takes a minus sign but no plus, so the plus is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::vector<Satellite> parseSatellites(std::string_view xml, std::string_view source) {
  pugi::xml_document doc;
  if (const auto load = parseXml(doc, xml); !load) {
    log::warning("{} does not read as XML ({}): no satellites", log::quote(source), load.error);
    return {};
  }
  return readSatellites(doc, source);
}

std::vector<Satellite> readSatellites(const pugi::xml_document& doc, std::string_view source) {
  std::vector<Satellite> out;
  log::Repeats repeats(log::Level::Warning, "satellites " + log::quote(source));
  if (!doc.child("satellites")) {
    log::warning("{} has no <satellites> element: no satellites", log::quote(source));
    return out;
  }
  for (auto sat : doc.child("satellites").children("sat")) {
    // Counts the satellites accepted so far; skipped entries do not use up the limit.
    if (out.size() >= kMaxSatellites) {
      log::warning("{}: more than {} satellites; the rest are left out", log::quote(source), kMaxSatellites);
      break;
    }
    const std::string_view name = sat.attribute("name").value();
    int position = 0;
    if (name.empty() || !readAttributeInt(sat.attribute("position").value(), position) || position < -1800 || position > 3600) {
      repeats.log("bad sat", "{}: a <sat> without a name or a position in tenths of a degree skipped: name {}, position {}",
                  log::quote(source), log::quote(name), log::quote(sat.attribute("position").value()));
      continue;
    }
    int flags = 0;
    // The result is ignored on purpose: flags are optional, and a missing or empty attribute
    // leaves 0.
    readAttributeInt(sat.attribute("flags").value(), flags);
    out.push_back(Satellite{normalOrbitalPosition(position), std::string(name), flags});
  }
  // Positions are already on the 0..3599 scale, so west sorts behind east: 192 comes before 3520,
  // which was -80.
  std::stable_sort(out.begin(), out.end(), [](const Satellite& a, const Satellite& b) { return a.position < b.position; });
  return out;
}

}  // namespace e2
