// A notice written in message ids: translated when it is told, its values filled, the machine's
// paths under the box root written as the receiver's, and a translation that does not take the
// values giving way to the message id.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/notice.hpp"

namespace {

class NoticeTest : public kelvo::test::BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    previous_ = e2::setUserNotice([this](std::string_view id, std::string_view text, e2::NoticeKind kind) {
      told.push_back({std::string(id), std::string(text), kind});
    });
  }
  void TearDown() override {
    e2::setUserNotice(std::move(previous_));
    e2::setNoticeTranslator({});
    BoxTest::TearDown();
  }
  struct Told {
    std::string id, text;
    e2::NoticeKind kind;
  };
  std::vector<Told> told;

 private:
  e2::UserNotice previous_;
};

TEST_F(NoticeTest, IsTranslatedFilledAndNamesTheBoxsPaths) {
  const std::string file = box("/etc/enigma2/timers.xml").native();
  const auto tell = [&] {
    e2::tellUserTranslated("file kept " + file,
                           {{"%s changed on the box while it was in use.", {file}},
                            {"It is kept as %s.", {"timers.xml_found"}}},
                           e2::NoticeKind::Warning);
  };
  // Without catalogues: the message ids themselves.
  tell();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].id, "file kept /etc/enigma2/timers.xml");
  EXPECT_EQ(told[0].text, "/etc/enigma2/timers.xml changed on the box while it was in use.\n"
                          "It is kept as timers.xml_found.");
  EXPECT_EQ(told[0].kind, e2::NoticeKind::Warning);

  // Through the translator, at the moment it is told; one whose translation takes no value (or
  // whose lookup fails) gives the message id, and the rest of the notice is still told.
  e2::setNoticeTranslator([](std::string_view id) -> std::string {
    if (id == "%s changed on the box while it was in use.") return "%s cambió en el receptor mientras se usaba.";
    if (id == "It is kept as %s.") return "Se guarda como %s y %s.";
    throw std::runtime_error("no catalogue");
  });
  tell();
  e2::tellUserTranslated("settings", {{"Unknown."}, {"100%% %s", {"done"}}});
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[1].text, "/etc/enigma2/timers.xml cambió en el receptor mientras se usaba.\n"
                          "It is kept as timers.xml_found.");
  EXPECT_EQ(told[2].text, "Unknown.\n100% done");
  EXPECT_EQ(told[2].kind, e2::NoticeKind::Error);
}

}  // namespace
