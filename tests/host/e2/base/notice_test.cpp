// A notice written in message ids: translated when it is told, its values filled, the machine's
// paths under the box root written as the receiver's, and a translation that does not take the
// values giving way to the message id. The file writer's refusals carry such a reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/fileerror.hpp"
#include "e2/base/files.hpp"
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

// What the writer refuses (a folder where the file goes, a file system mounted read-only) it says
// in English in what() for the log, naming the machine's paths; its reason is told in the language
// of the moment, what stands at the name and the system's error translated as message ids of
// their own, the paths the receiver's. Another exception's reason is its text as it is.
TEST_F(NoticeTest, TheWritersRefusalsAreToldInTheLanguageOfTheMoment) {
  const std::filesystem::path file = box("/etc/enigma2/timers.xml");
  const std::string real = file.native();
  const auto failure = [&] {
    try {
      e2::writeFileAtomic(file, "<timers/>");
    } catch (const std::system_error& e) {
      return std::pair<std::string, e2::NoticeReason>(e.what(), e2::reasonOf(e));
    }
    ADD_FAILURE() << "saved";
    return std::pair<std::string, e2::NoticeReason>();
  };
  std::filesystem::create_directories(file);
  const auto [folderText, folder] = failure();
  std::filesystem::remove(file);
  kelvo::test::FileSystemCallsReplaced readOnly({.create = [](int, const char*, int, mode_t) {
    errno = EROFS;
    return -1;
  }});
  const auto [readOnlyText, readOnlyReason] = failure();
  EXPECT_EQ(folderText, "cannot write " + real + ": " + real + " is a folder, not a file, and left as it is");
  EXPECT_EQ(readOnlyText, "cannot create a file beside " + real + ": Read-only file system");
  EXPECT_EQ(folder.english(), folderText);
  EXPECT_EQ(e2::reasonOf(std::runtime_error("no room " + real)), e2::NoticeReason::madeText("no room " + real));

  const std::map<std::string, std::string, std::less<>> spanish{
      {"The timers cannot be saved:", "No se pueden guardar los temporizadores:"},
      {"cannot write %s: %s is %s, and left as it is", "no se puede escribir %s: %s es %s, y se deja como está"},
      {"a folder, not a file", "una carpeta, no un archivo"},
      {"cannot create a file beside %s: %s", "no se puede crear un archivo junto a %s: %s"},
      {"Read-only file system", "Sistema de archivos de solo lectura"}};
  e2::setNoticeTranslator([&](std::string_view id) {
    const auto found = spanish.find(id);
    return found == spanish.end() ? std::string(id) : found->second;
  });
  for (const auto* reason : {&folder, &readOnlyReason}) {
    e2::tellUserTranslated("timers", {{"The timers cannot be saved:"}, reason->line()});
  }
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].text, "No se pueden guardar los temporizadores:\nno se puede escribir /etc/enigma2/timers.xml: "
                          "/etc/enigma2/timers.xml es una carpeta, no un archivo, y se deja como está");
  EXPECT_EQ(told[1].text, "No se pueden guardar los temporizadores:\nno se puede crear un archivo junto a "
                          "/etc/enigma2/timers.xml: Sistema de archivos de solo lectura");
  // A screen's own dialog shows it as the notice does; a made text keeps a value that reads as a
  // message id as it is.
  EXPECT_EQ(e2::noticeText({readOnlyReason.line()}),
            "no se puede crear un archivo junto a /etc/enigma2/timers.xml: Sistema de archivos de solo lectura");
  EXPECT_EQ(e2::noticeText({e2::NoticeReason::madeText("Read-only file system").line()}), "Read-only file system");
}

}  // namespace
