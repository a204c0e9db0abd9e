// The MHW2 bouquets rebuilt through the host's service database: the bouquet files before and
// after, on a small box of the test's own.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/mhwbouquets.hpp"
#include "Plugins/Extensions/kelvoMenu/mhwchannels.hpp"
#include "boxtest.hpp"
#include "fixtures.hpp"
#include "e2/service/database.hpp"

namespace kelvo::test {
namespace {

namespace eh = kelvo::epgharvest;

// Every test starts from the same small bouquet tree, edits it through the host's service database
// and then reads the files back, so what is checked is the text on disk and not only the
// database's own view.
class MhwBouquetsTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    writeBoxFile("/etc/enigma2/lamedb", kLamedb);
    writeBoxFile("/etc/enigma2/bouquets.tv", kBouquetsTv);
    writeBoxFile("/etc/enigma2/userbouquet.favourites.tv",
                 "#NAME Favourites (TV)\n#SERVICE 1:0:1:1:422:1:C00000:0:0:0:\n");
    // The bouquet under edit mixes a marker, a nested bouquet and two plain services, one on each
    // side of the nested bouquet, so a test can tell which lines an edit touches and where new
    // ones land.
    writeBoxFile("/etc/enigma2/userbouquet.mhw2_sd.tv",
                 "#NAME MHW2 SD\n"
                 "#SERVICE 1:64:1:0:0:0:0:0:0:0::Top marker\n#DESCRIPTION Top marker\n"
                 "#SERVICE 1:0:1:2:422:1:C00000:0:0:0:\n"
                 "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet\n"
                 "#SERVICE 1:0:1:75c6:422:1:C00000:0:0:0:\n");
    // The database is one shared instance, so it is reset after the files are written; otherwise
    // what it held from an earlier test could answer for these files.
    e2::ServiceDatabase::instance().reset();
  }
  // Read in binary for byte-exact comparison. A file that cannot be opened reads as an empty
  // string, not as an error.
  std::string file(const std::string& name) const {
    std::ifstream in(box("/etc/enigma2/" + name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static e2::eServiceReference bouquet(const std::string& id) {
    return e2::eServiceReference(eh::bouquetReferenceText(id));
  }
};

TEST_F(MhwBouquetsTest, TheListReplacesTheServicesInOneEditAndKeepsMarkersAndNestedBouquets) {
  // Three of the six entries are usable: a three-field id, a four-field id, and one whose trailing
  // text after the id is dropped. The others have no id, too few fields, or a field that is not
  // hexadecimal.
  const MhwChannelList list = parseMhwChannels(
      "# channels of the feed\n"
      "(Canal Uno) 1:422:1\n"
      "(Short)\n"
      "(Canal HD) 19:3:422:1  \n"
      "(Two fields) 2:422\n"
      "(Not hex) 2:4x2:1\n"
      "(Canal Dos)  2:422:1 ) ignored\n");
  const eh::Refill r = eh::refillBouquet(bouquet("mhw2_sd"), list);
  ASSERT_TRUE(r.done) << r.why;
  // Services 2 and 75c6 go. Service 2 is also in the list, so it counts as removed and again as
  // added.
  EXPECT_EQ(r.removed, 2u);
  EXPECT_EQ(r.added, 3u);
  // Kept lines come first in their old order, then the services in list order. The first of four
  // id fields becomes the service type, so 19:3:422:1 gives 1:0:19:3:422:1; three fields get type
  // 1.
  EXPECT_EQ(file("userbouquet.mhw2_sd.tv"),
            "#NAME MHW2 SD\n"
            "#SERVICE 1:64:1:0:0:0:0:0:0:0::Top marker\n#DESCRIPTION Top marker\n"
            "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet\n"
            "#SERVICE 1:0:1:1:422:1:C00000:0:0:0:\n"
            "#SERVICE 1:0:19:3:422:1:C00000:0:0:0:\n"
            "#SERVICE 1:0:1:2:422:1:C00000:0:0:0:\n");
  // Names as the channel list shows them.
  const auto services = eh::bouquetServices(bouquet("mhw2_sd"));
  // The marker and the nested bouquet are still in the file but are not counted as services.
  ASSERT_EQ(services.size(), 3u);
  EXPECT_EQ(services[0].first, "Canal Uno");
  EXPECT_EQ(services[1].first, "Canal HD");
}

TEST_F(MhwBouquetsTest, AListWithoutAUsableChannelNeverEmptiesTheBouquet) {
  const std::string before = file("userbouquet.mhw2_sd.tv");
  // No text, only a comment, and only malformed entries all parse to a list with no channel to
  // add.
  for (const char* text : {"", "# nothing yet\n", "(Bad) zz:yy:xx\n(Two) 1:2\n"}) {
    const eh::Refill r = eh::refillBouquet(bouquet("mhw2_sd"), parseMhwChannels(text));
    EXPECT_FALSE(r.done) << text;
    EXPECT_FALSE(r.why.empty());
    EXPECT_EQ(file("userbouquet.mhw2_sd.tv"), before) << text;
  }
}

TEST_F(MhwBouquetsTest, ANewBouquetIsAddedToTheListNamedAndFoundByItsName) {
  const eh::BouquetRoot root = eh::bouquetRoot(true);
  auto bouquets = eh::tvBouquets(root, true);
  ASSERT_EQ(bouquets.size(), 2u);
  EXPECT_EQ(bouquets[1].first, "MHW2 SD");
  EXPECT_FALSE(eh::findBouquet(bouquets, "Cine HD 1"));
  EXPECT_FALSE(eh::findBouquet(bouquets, "mhw2 sd"));  // names compare exactly

  ASSERT_TRUE(eh::addBouquet(root, "Cine HD 1"));
  EXPECT_FALSE(eh::addBouquet(root, ""));
  // Read again after the addition, since the earlier result was taken before the new bouquet
  // existed.
  bouquets = eh::tvBouquets(root, true);
  const auto found = eh::findBouquet(bouquets, "Cine HD 1");
  ASSERT_TRUE(found);
  // The file name is the bouquet's name in lower case with spaces as underscores, while the #NAME
  // line keeps the name as given.
  EXPECT_EQ(file("userbouquet.cine_hd_1.tv"), "#NAME Cine HD 1\n");
  EXPECT_NE(file("bouquets.tv").find("userbouquet.cine_hd_1.tv"), std::string::npos);
  EXPECT_EQ(eh::appendServices(*found, parseMhwChannels("(Canal Uno) 1:422:1\n(Canal Dos) 2:422:1\n")), 2u);
  EXPECT_EQ(file("userbouquet.cine_hd_1.tv"),
            "#NAME Cine HD 1\n#SERVICE 1:0:1:1:422:1:C00000:0:0:0:\n#SERVICE 1:0:1:2:422:1:C00000:0:0:0:\n");
}

// One service added or removed in an edit of its own, written at once; no bouquet, no change.
TEST_F(MhwBouquetsTest, OneServiceAddedAndRemovedIsWrittenAtOnce) {
  const e2::eServiceReference uno("1:0:1:1:422:1:C00000:0:0:0:");
  ASSERT_TRUE(eh::addServiceToBouquet(bouquet("mhw2_sd"), uno));
  EXPECT_NE(file("userbouquet.mhw2_sd.tv").find("#SERVICE 1:0:1:1:422:1:C00000:0:0:0:\n"), std::string::npos);
  ASSERT_TRUE(eh::removeServiceFromBouquet(bouquet("mhw2_sd"), e2::eServiceReference("1:0:1:2:422:1:C00000:0:0:0:")));
  // The added service stands last, and removing service 2 leaves the order of the other lines
  // alone.
  EXPECT_EQ(file("userbouquet.mhw2_sd.tv"),
            "#NAME MHW2 SD\n"
            "#SERVICE 1:64:1:0:0:0:0:0:0:0::Top marker\n#DESCRIPTION Top marker\n"
            "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet\n"
            "#SERVICE 1:0:1:75c6:422:1:C00000:0:0:0:\n"
            "#SERVICE 1:0:1:1:422:1:C00000:0:0:0:\n");
  // A reference that is no bouquet has no editor.
  EXPECT_FALSE(eh::mutableList(uno));
  EXPECT_FALSE(eh::mutableList(e2::eServiceReference()));
  EXPECT_FALSE(eh::addServiceToBouquet(uno, uno));
  // The same call succeeds on a real bouquet, so the refusals above come from the references
  // given.
  EXPECT_TRUE(eh::mutableList(bouquet("mhw2_sd")));
}

TEST_F(MhwBouquetsTest, WithOneListTheFavouritesAreTheOnlyBouquet) {
  const eh::BouquetRoot root = eh::bouquetRoot(false);
  // Here the root is the favourites bouquet itself rather than a list of bouquets.
  EXPECT_EQ(root.text, std::string(eh::kServiceTypesTv) +
                           " FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet");
  const auto bouquets = eh::tvBouquets(root, false);
  ASSERT_EQ(bouquets.size(), 1u);
  EXPECT_EQ(bouquets[0].first, "Favourites (TV)");
  ASSERT_TRUE(eh::refillBouquet(bouquets[0].second, parseMhwChannels("(Canal Dos) 2:422:1\n")).done);
  EXPECT_EQ(file("userbouquet.favourites.tv"), "#NAME Favourites (TV)\n#SERVICE 1:0:1:2:422:1:C00000:0:0:0:\n");
}

}  // namespace
}  // namespace kelvo::test
