// The daily window of the EPG download and its small texts, without the box.
#include <gtest/gtest.h>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/grabwarden.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/mhwbouquets.hpp"

namespace kelvo::test {
namespace {

namespace gw = kelvo::grabwarden;

constexpr int at(int hour, int minute = 0) { return hour * 60 + minute; }

TEST(DownloadWindow, NextRunWithinADayAndAcrossMidnight) {
  struct Case {
    int now, begin, end;
    bool initializing;
    bool due;
    int minutes;
  } cases[] = {
      // 03:00 to 06:00
      {at(2), at(3), at(6), false, false, 60},
      {at(4), at(3), at(6), true, false, 1380},   // a start inside the window waits for tomorrow
      {at(4), at(3), at(6), false, true, 0},
      {at(7), at(3), at(6), false, false, 1200},
      {at(3), at(3), at(6), true, false, 1},      // never 0 minutes
      {at(6), at(3), at(6), false, true, 0},      // the end minute still counts
      // 23:00 to 02:00
      {at(23), at(23), at(2), false, true, 0},
      {at(22), at(23), at(2), false, false, 60},
      {at(1), at(23), at(2), false, true, 0},     // after midnight, still the window of yesterday
      {at(1), at(23), at(2), true, false, 1320},
      {at(3), at(23), at(2), false, false, 1200},
      {at(23, 59), at(23), at(2), false, true, 0},
  };
  for (const Case& c : cases) {
    const gw::NextRun next = gw::nextRun(c.now, c.begin, c.end, c.initializing);
    EXPECT_EQ(next.due, c.due) << c.now << " in " << c.begin << "-" << c.end;
    EXPECT_EQ(next.minutes, c.minutes) << c.now << " in " << c.begin << "-" << c.end;
  }
}

TEST(DownloadWindow, Texts) {
  EXPECT_EQ(gw::timeToGo(60), "1 Hours 0 Minutes to go");
  EXPECT_EQ(gw::timeToGo(1380), "23 Hours 0 Minutes to go");
  EXPECT_EQ(gw::timeToGo(45), "0 Hours 45 Minutes to go");
  EXPECT_EQ(gw::restartFlags(false, std::nullopt), "");
  EXPECT_EQ(gw::restartFlags(true, std::nullopt), "HDMICEC ");
  EXPECT_EQ(gw::restartFlags(false, "1"), "ENIGMALIGHT_1");
  EXPECT_EQ(gw::restartFlags(true, "2"), "HDMICEC ENIGMALIGHT_2");
}

TEST(DownloadWindow, BouquetIds) {
  const std::pair<const char*, const char*> cases[] = {
      {"Cine HD 1", "cine_hd_1"},
      {"MHW2 SD", "mhw2_sd"},
      {"Espa\xC3\xB1" "a", "espa_a"},       // one "_" for the two bytes of the letter
      {"\xE2\x84\xAA" "anal", "kanal"},     // the Kelvin sign is a "k" in lower case
      {"a/b..c", "a_b__c"},
      {"", ""},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(epgharvest::bouquetId(name), id) << name;
  EXPECT_EQ(epgharvest::bouquetReferenceText("mhw2_sd"),
            "1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.mhw2_sd.tv\" ORDER BY bouquet");
}

}  // namespace
}  // namespace kelvo::test
