// The MHW2 grabber's channel lists: which lines are channels, their names, ids and references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/mhwchannels.hpp"
#include "boxtest.hpp"

namespace kelvo::test {
namespace {

TEST(MhwChannels, LinesNamesIdsAndReferences) {
  struct Case {
    std::string line;
    std::optional<std::string> name, id, reference;  // no name: the line is no channel
  };
  const std::string none;
  const std::vector<Case> cases{
      {"(TEST CHANNEL) 7d4:41a:1", "TEST CHANNEL", "7d4:41a:1", "1:0:1:7d4:41a:1:C00000:0:0:0:"},
      {"(CINE HD) 19:75c6:422:1", "CINE HD", "19:75c6:422:1", "1:0:19:75c6:422:1:C00000:0:0:0:"},
      {"(X)   75c6:422:1  ", "X", "75c6:422:1", "1:0:1:75c6:422:1:C00000:0:0:0:"},     // blanks around the id
      {"(X) 75c6:422:1) extra", "X", "75c6:422:1", "1:0:1:75c6:422:1:C00000:0:0:0:"},  // after a second ")"
      {"(X) 75c6:422", "X", "75c6:422", std::nullopt},                                  // two fields
      {"(X) 1:75c6:422:1:0", "X", "1:75c6:422:1:0", std::nullopt},                      // five
      {"(X) 7g4:41a:1", "X", "7g4:41a:1", std::nullopt},                                // not hexadecimal
      {"(X) 7d4::1", "X", "7d4::1", std::nullopt},                                      // an empty field
      {"# (X) 7d4:41a:1", std::nullopt, {}, {}},                                        // a comment
      {"   # (X) 7d4:41a:1", std::nullopt, {}, {}},
      {"(A) 1:2", std::nullopt, {}, {}},  // 7 characters and no line end: too short
      {"        ", std::nullopt, {}, {}},
      {"NO PARENTHESIS 7d4:41a:1", std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    const MhwChannelList list = parseMhwChannels(c.line);
    if (!c.name) {
      EXPECT_TRUE(list.channels.empty()) << c.line;
      EXPECT_EQ(list.skipped, 1u) << c.line;
      continue;
    }
    ASSERT_EQ(list.channels.size(), 1u) << c.line;
    EXPECT_EQ(list.channels[0].name, *c.name) << c.line;
    EXPECT_EQ(list.channels[0].id, *c.id) << c.line;
    EXPECT_EQ(list.channels[0].reference, c.reference) << c.line;
  }
}

TEST(MhwChannels, LineEndsAndTheLatinText) {
  // Seven characters and a line end are enough, whatever the line end; the names are ISO-8859-1.
  const MhwChannelList list = parseMhwChannels("(A) 1:2\r\n(B) 1:2:3\r(ESPA\xD1" "A) 1:2:3\n\n#c\n(C) 4:5:6");
  ASSERT_EQ(list.channels.size(), 4u);
  EXPECT_EQ(list.channels[0].name, "A");
  EXPECT_TRUE(list.channels[0].lineEnd);
  EXPECT_EQ(list.channels[1].reference, "1:0:1:1:2:3:C00000:0:0:0:");
  EXPECT_EQ(list.channels[2].name, "ESPA\u00d1A");
  EXPECT_EQ(list.channels[2].line, "(ESPA\u00d1A) 1:2:3");
  EXPECT_FALSE(list.channels[3].lineEnd);
  EXPECT_EQ(list.skipped, 2u);
}

TEST(MhwChannels, ABoundOnTheChannels) {
  std::string text;
  for (std::size_t i = 0; i < kMaxMhwChannels + 5; ++i) text += "(CH) 1:2:3\n";
  LogCapture log;
  const MhwChannelList list = parseMhwChannels(text);
  EXPECT_EQ(list.channels.size(), kMaxMhwChannels);
  EXPECT_EQ(list.skipped, 5u);
  EXPECT_TRUE(log.contains("are left out"));
}

class MhwChannelFiles : public BoxTest {};

TEST_F(MhwChannelFiles, ReadFromTheBox) {
  writeBoxFile("/etc/mhw_Chann.epg", "(UNO) 7d4:41a:1\n");
  const auto list = readMhwChannels("/etc/mhw_Chann.epg");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->channels.size(), 1u);
  EXPECT_FALSE(readMhwChannels("/etc/mhw_ChannHD.epg"));
}

}  // namespace
}  // namespace kelvo::test
