// The settings store: reading and writing the text of the settings file.
#include <gtest/gtest.h>

#include "config_testing.hpp"
#include "e2/config/settings.hpp"

namespace {

using kelvo::test::LogCapture;

TEST(ConfigSettings, ParseKeepsGoodLinesAndSkipsMalformedOnes) {
  LogCapture log;
  e2::SettingsStore store;
  std::size_t kept = store.parse(
      "config.b.x=1\n"
      "\n"
      "   \n"
      "no equals sign here\n"
      "other.key=2\n"
      "config.a.y=x=y\r\n"       // '=' inside a value; a CRLF line end
      "config.b.x=3\n"           // a later duplicate wins
      "config.c.empty=\n"
      "config.c.spaces= keep \n"
      "config.d.last=no newline",
      "test-settings");
  EXPECT_EQ(kept, 5u);
  ASSERT_EQ(store.size(), 5u);
  EXPECT_EQ(store.find("config.b.x"), "3");
  EXPECT_EQ(store.find("config.a.y"), "x=y");
  EXPECT_EQ(store.find("config.c.empty"), "");
  EXPECT_EQ(store.find("config.c.spaces"), " keep ");
  EXPECT_EQ(store.find("config.d.last"), "no newline");
  EXPECT_EQ(store.find("other.key"), std::nullopt);
  // Both malformed lines are logged with their line numbers; blank lines are not.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("'test-settings':4"), std::string::npos);
  EXPECT_NE(log.lines[1].find("'test-settings':5"), std::string::npos);
}

TEST(ConfigSettings, ParseReplacesTheWholeStore) {
  e2::SettingsStore store;
  store.set("config.old", "1");
  store.parse("config.new=2\n");
  EXPECT_EQ(store.find("config.old"), std::nullopt);
  EXPECT_EQ(store.size(), 1u);
}

TEST(ConfigSettings, SerializeSortsByBytesAndFlattensLineBreaks) {
  LogCapture log;
  e2::SettingsStore store;
  store.set("config.misc.b", "2");
  store.set("config.misc.a", "1");
  store.set("config.Misc.z", "upper case sorts first");
  store.set("config.misc.a_", "3");
  store.set("config.misc.text", "two\nlines\r\n");
  EXPECT_EQ(store.serialize(),
            "config.Misc.z=upper case sorts first\n"
            "config.misc.a=1\n"
            "config.misc.a_=3\n"
            "config.misc.b=2\n"
            "config.misc.text=two lines  \n");
  EXPECT_TRUE(log.contains("config.misc.text"));
  // The store itself keeps the exact text.
  EXPECT_EQ(store.find("config.misc.text"), "two\nlines\r\n");
}

TEST(ConfigSettings, ManyChangesKeepEveryEntry) {
  // Replaced texts are reclaimed from time to time; the entries must come through intact.
  e2::SettingsStore store;
  store.parse("config.a=first\nconfig.z=last\n");
  std::string big(1000, 'x');
  for (int i = 0; i < 500; ++i) {
    store.set("config.m", big + std::to_string(i));
    store.set("config.n" + std::to_string(i % 7), std::to_string(i));
    if (i % 3 == 0) store.erase("config.n" + std::to_string(i % 7));
  }
  EXPECT_EQ(store.find("config.a"), "first");
  EXPECT_EQ(store.find("config.z"), "last");
  EXPECT_EQ(store.find("config.m"), big + "499");
  EXPECT_EQ(store.find("config.n2"), "499");
  EXPECT_FALSE(store.find("config.n5"));  // 495 was its last turn: erased
  EXPECT_EQ(store.size(), 8u);
}

TEST(ConfigSettings, EraseIfTakesOnlyMatchingKeysBelowThePrefix) {
  e2::SettingsStore store;
  for (const char* k : {"config.l.0.a", "config.l.1.a", "config.l.10", "config.l2.5", "config.m"}) store.set(k, "v");
  store.eraseIf("config.l.", [](std::string_view rest) { return rest.starts_with("1"); });
  EXPECT_TRUE(store.find("config.l.0.a"));
  EXPECT_FALSE(store.find("config.l.1.a"));
  EXPECT_FALSE(store.find("config.l.10"));
  EXPECT_TRUE(store.find("config.l2.5"));
  EXPECT_TRUE(store.find("config.m"));
}

}  // namespace
