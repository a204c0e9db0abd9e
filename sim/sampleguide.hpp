#pragma once
// The sample box's programme guide, made for the day it runs on: the EPG cache reads it from
// /etc/epgimport as it reads the guides of the EPG import tools.
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace kelvobox {

// The channel map: the eight channels' XMLTV ids (kelvo.one ... kelvo.jazz) and references.
std::string sampleChannelMap();
// How many days the sample guide covers: a week, as a programme guide shows it.
inline constexpr int kGuideDays = 7;
// XMLTV for kGuideDays days from local midnight of the day of `now`: programmes of 30 to 120 minutes
// with titles, sub-titles, descriptions and categories on all eight channels. The same day gives
// the same guide.
std::string sampleGuide(std::time_t now);
// Raised whenever the guide's making changes, so that a guide made earlier that day is made again.
inline constexpr long kSampleGuideVersion = 1;
// Writes both to <root>/etc/epgimport/kelvo.channels.xml and kelvo.xml (each only when it
// differs from the file in place), stamped with the day (see writeSampleGuide in the source).
// In a fresh root laid at `laidAt` (freshRootLaidAt), a file whose status changed since was
// changed after it was made (its size and time may have been put back): it is made again.
// Returns whether either was made anew (not found stamped for this day, or changed).
bool writeSampleGuide(const std::filesystem::path& root, std::time_t now,
                      const std::optional<struct timespec>& laidAt = std::nullopt);
// What a fresh root keeps from the last run, relative to the root: the files writeSampleGuide
// writes, and the EPG cache's file, which holds the guide once it was imported.
inline const std::set<std::string>& keptInFreshRoot() {
  static const std::set<std::string> files{"etc/epgimport/kelvo.channels.xml", "etc/epgimport/kelvo.xml",
                                           "etc/enigma2/epg.dat"};
  return files;
}

}  // namespace kelvobox
