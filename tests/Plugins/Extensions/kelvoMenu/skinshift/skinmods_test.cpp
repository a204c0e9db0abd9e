#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"
#include "Plugins/suite.hpp"
#include "boxtest.hpp"
#include "e2/config/config.hpp"
#include "e2/python/python.hpp"
#include "loopbackserver.hpp"

namespace {

namespace fs = std::filesystem;
namespace sk = kelvo::skinmods;
using kelvo::test::BoxTest;
using kelvo::test::LoopbackServer;
using namespace std::string_literals;

const std::string kBase = "/DescargasFirm/Velmora/";
const std::string kGoodList =
    "[include]\n# skins incluidos a convertir\nChannelSelection,InfoBar,\n\n"
    "[exclude]\n# skins excluidos\nMenu,\n\n[force]\n# skins para forzar\n\n#end\n";

class SkinmodsTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    auto& s = server_.server();
    s.Get(kBase + "screenshd/skin_list.conf", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.status = status_;
      res.set_content(served_, "text/plain");
    });
    s.Post(kBase + "screenshd/screenshd.php", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      rawBody_ = req.body;
      fields_.clear();
      for (const auto& [k, v] : req.params) fields_[k] = v;
      res.status = status_;
      res.set_content(answer_, "text/plain");
    });
    server_.start();
    sk::serverSetting().setValue(server_.url(kBase));
  }

  void serve(std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    served_ = std::move(body);
    answer_ = served_;
    status_ = status;
  }

  fs::path installed() const { return box(sk::kInstalledList); }
  fs::path downloaded() const { return box(sk::kDownloadedList); }
  std::vector<std::string> backups() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(installed().parent_path())) {
      const auto name = e.path().filename().string();
      if (name.starts_with("skin_list.back.")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  LoopbackServer server_;
  std::mutex mutex_;
  std::string served_, answer_, rawBody_;
  int status_ = 200;
  std::map<std::string, std::string> fields_;
};

TEST_F(SkinmodsTest, DownloadInstallsTheListAndKeepsOneBackupPerReplacement) {
  serve(kGoodList);
  // Nothing installed yet: the list is put in place, no backup is made.
  EXPECT_TRUE(sk::downloadSkinList());
  EXPECT_EQ(kelvo::test::readFile(installed()), kGoodList);
  EXPECT_TRUE(backups().empty());

  const std::string newer = "[include]\nA\n[exclude]\n[force]\nB\n#end";
  serve(newer);
  EXPECT_TRUE(sk::downloadSkinList());
  clock().advanceMillis(1000);
  const std::string newest = "[force]\n[exclude]\n[include]\n#ending here\n";  // "#end" inside a comment
  serve(newest);
  EXPECT_TRUE(sk::downloadSkinList());

  EXPECT_EQ(kelvo::test::readFile(installed()), newest);
  EXPECT_EQ(kelvo::test::readFile(downloaded()), newest);
  EXPECT_EQ(backups(), (std::vector<std::string>{"skin_list.back.1767225600", "skin_list.back.1767225601"}));
  EXPECT_EQ(kelvo::test::readFile(installed().parent_path() / "skin_list.back.1767225600"), kGoodList);
  EXPECT_EQ(kelvo::test::readFile(installed().parent_path() / "skin_list.back.1767225601"), newer);
  // Nothing but the list and its backups was left in the plug-in folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(installed().parent_path()), fs::directory_iterator()), 3);
}

// The backup is written as every save writes a file: a link at its name, in a folder others may
// write, is replaced, never written through.
TEST_F(SkinmodsTest, TheBackupIsWrittenAsEverySaveWritesAFile) {
  writeBoxFile(sk::kInstalledList, kGoodList);
  const auto elsewhere = writeBoxFile("/media/usb/list", "someone else's");
  const fs::path backup = installed().parent_path() / "skin_list.back.1767225600";
  fs::create_symlink(elsewhere, backup);
  fs::permissions(backup.parent_path(), fs::perms::all);
  serve("[include]\nA\n[exclude]\n[force]\nB\n#end");
  EXPECT_TRUE(sk::downloadSkinList());
  EXPECT_EQ(kelvo::test::readFile(elsewhere), "someone else's");
  EXPECT_FALSE(fs::is_symlink(backup));
  EXPECT_EQ(kelvo::test::readFile(backup), kGoodList);
}

// The downloaded list replaces the last one as every save replaces a file: through a link the
// owner placed (kept on a disk), the file it leads to, the link kept, its mode and owner kept; a
// failed download removes that stale list there, the link kept.
TEST_F(SkinmodsTest, TheDownloadedListIsWrittenAndRemovedThroughTheOwnersLink) {
  const auto onDisk = kelvo::test::keepOnDisk(writeBoxFile(sk::kDownloadedList, "stale"), box("/media/hdd"),
                                              "../media/hdd/" + downloaded().filename().string());
  fs::permissions(onDisk, static_cast<fs::perms>(0600));
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    ASSERT_EQ(::chown(onDisk.c_str(), 1, 1), 0);
  }
  serve(kGoodList);
  EXPECT_TRUE(sk::downloadSkinList());
  EXPECT_TRUE(fs::is_symlink(downloaded()));
  EXPECT_EQ(kelvo::test::readFile(onDisk), kGoodList);
  EXPECT_EQ(fs::status(onDisk).permissions(), static_cast<fs::perms>(0600));
  struct stat st {};
  ASSERT_EQ(::stat(onDisk.c_str(), &st), 0);
  if (asRoot) {
    EXPECT_EQ(st.st_uid, 1u);
  }
  serve(kGoodList, 404);
  EXPECT_FALSE(sk::downloadSkinList());
  EXPECT_FALSE(fs::exists(onDisk));
  EXPECT_TRUE(fs::is_symlink(downloaded()));
}

TEST_F(SkinmodsTest, RefusedDownloadsLeaveTheInstalledListAndBackupsAlone) {
  struct Case {
    std::string what, body;
    int status;
    bool keptInTmp;
  };
  const std::vector<Case> cases = {
      {"no end mark", "[include]\nA\n[exclude]\n[force]\n", 200, true},
      {"truncated", "[include]\nA\n[exclude]\n", 200, true},
      {"not UTF-8", "[include]\nCaf\xE9\n[exclude]\n[force]\n#end\n", 200, true},
      {"an HTTP error", kGoodList, 404, false},
      // More than the conversion's reader reads: cut off while it arrives, nothing of it is written.
      {"longer than the bound",
       "[include]\n" + std::string(kelvo::skinshift::kMaxListBytes, 'A') + "\n[exclude]\n[force]\n#end\n", 200, false},
  };
  const std::string old = "[include]\nOld\n[exclude]\n[force]\n";
  writeBoxFile(sk::kInstalledList, old);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBoxFile(sk::kDownloadedList, "stale");
    serve(c.body, c.status);
    EXPECT_FALSE(sk::downloadSkinList());
    EXPECT_TRUE(kelvo::test::readFile(installed()) == old);  // not printed: it may be 1 MiB
    EXPECT_TRUE(backups().empty());
    EXPECT_EQ(fs::exists(downloaded()), c.keptInTmp);
    if (c.keptInTmp) {
      EXPECT_TRUE(kelvo::test::readFile(downloaded()) == c.body);  // not printed: one is 1 MiB
    }
  }
}

TEST_F(SkinmodsTest, ServerAddressIsTheSettingReadAtEachCall) {
  EXPECT_EQ(sk::serverSetting().defaultValue(), sk::kDefaultServer);
  serve(kGoodList);
  sk::serverSetting().setValue(server_.url("/elsewhere/"));
  EXPECT_FALSE(sk::downloadSkinList());
  sk::serverSetting().setValue(server_.url(kBase));
  EXPECT_TRUE(sk::downloadSkinList());

  // A value from the settings file is taken when the setting is created.
  e2::config().reset();
  e2::config().store().parse("config.plugins.kvoMenu.serverurl=http://127.0.0.1:1/x/\n");
  EXPECT_EQ(sk::serverAddress(), "http://127.0.0.1:1/x/");
}

// The server is a peer the user does not control: whatever it serves that holds the end mark and
// that the conversion can read is installed as it came, and read as any list file is.
TEST_F(SkinmodsTest, InstallsEveryListWithTheEndMarkThatTheConversionReads) {
  struct Case {
    std::string what, body;
    std::vector<std::string> lists;  // include, exclude, force
  };
  const std::vector<Case> cases = {
      {"not all three sections", "[include]\nA\n#end\n", {",A,", ",", ","}},
      {"a line before the first section", "Moved\n[include]\nA\n[exclude]\n[force]\n#end\n", {",A,", ",", ","}},
      {"names of any characters", "[force]\nCanal+ (HD)/\xC3\x91=1\n#end", {",", ",", ",Canal+(HD)/\xC3\x91=1,"}},
      {"a page holding the mark", "<html><body>[include][exclude][force] #end</body></html>", {",", ",", ","}},
      {"a NUL byte", "[include]\nA\0B\n#end\n"s, {",A\0B,"s, ",", ","}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    serve(c.body);
    EXPECT_TRUE(sk::downloadSkinList());
    EXPECT_EQ(kelvo::test::readFile(installed()), c.body);
    const auto lists = kelvo::skinshift::SkinShift::readInstalledLists();
    EXPECT_EQ((std::vector<std::string>{lists.include, lists.exclude, lists.force}), c.lists);
  }
}

TEST(SkinmodsListTest, TakesTextWithTheEndMarkThatReadsAsUtf8) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {kGoodList, true},
      {"#end", true},
      {"A\n[include]\nA=B\n#ending\n", true},
      {"[include]\nA\0B\n#end"s, true},
      {"[include]\n[exclude]\n[force]\n", false},
      {"", false},
      {"#en\nd", false},
      {"[include]\nCaf\xE9\n#end", false},
      {"#end\n\xED\xA0\x80", false},  // a surrogate
      {std::string(sk::kMaxListBytes - 4, ' ') + "#end", true},
      {std::string(sk::kMaxListBytes - 3, ' ') + "#end", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(sk::isSkinList(text), valid) << text.substr(0, 40);
  // One bound for the list, as the download takes it and as the conversion reads it.
  EXPECT_EQ(sk::kMaxListBytes, kelvo::skinshift::kMaxListBytes);
}

TEST(SkinmodsListTest, CleansTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {",Channel Selection;Info.Bar", ",ChannelSelection,InfoBar"},
      {",,,,,", ",,"},
      {",,,,", ","},
      {",,,,,,", ","},
      {"", ""},
      {"[include]a\nb:c\r", "a,bc"},
      {" ,A, ", ",A,"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sk::cleanNames(in), out) << in;
}

TEST_F(SkinmodsTest, ReadsTheInstalledLists) {
  using Lists = std::tuple<std::string, std::string, std::string>;
  EXPECT_EQ(sk::installedLists(), Lists{});  // nothing installed
  const std::vector<std::pair<std::string, Lists>> cases = {
      {"A\nB\n", {}},
      {"Before\n[include]\nA\nB\n[exclude]\nC,D,\n[force] E\n", {",A,B", ",C,D,", ""}},
      {"[include]\nA,B\n  # Z\n[force]\n\tF;G \n[include]\nH\n", {",A,B,H", "", ",F,G"}},
      {"[exclude]\r\nX.y\r\n[include]\rI", {",I", ",Xy", ""}},
  };
  for (const auto& [text, lists] : cases) {
    SCOPED_TRACE(text);
    writeBoxFile(sk::kInstalledList, text);
    EXPECT_EQ(sk::installedLists(), lists);
  }
}

TEST_F(SkinmodsTest, UploadPostsTheListsAndReturnsTheAnswer) {
  serve("[*ok*] saved\nfine\r\n\xE9");
  EXPECT_EQ(sk::uploadSkinLists(), "[*ok*] savedfine\r\xC3\xA9");
  EXPECT_EQ(fields_, (std::map<std::string, std::string>{
                         {"include", ""}, {"exclude", ""}, {"force", ""}, {"stamp", "1767225600"}}));

  writeBoxFile(sk::kInstalledList, "[include]\nA b,C\n[exclude]\nD\n[force]\n");
  EXPECT_EQ(sk::postLists("screenshd/screenshd.php", "ignored"), "[*ok*] savedfine\r\xC3\xA9");
  EXPECT_EQ(rawBody_, "include=%2CAb%2CC&exclude=%2CD&force=&stamp=1767225600");

  serve("[*ok*]\x81\n");  // not Windows-1252: comes back as it came, line feeds removed
  EXPECT_EQ(sk::uploadSkinLists(), "[*ok*]\x81");
  for (const std::string answer : {"", "saved\n", "[*ok]"}) {
    serve(answer);
    EXPECT_EQ(sk::uploadSkinLists(), "[*error*]3") << answer;
  }
  // A long answer is cut at its bound.
  serve("[*ok*]\n" + std::string(sk::kMaxAnswerBytes, 'a'));
  EXPECT_EQ(sk::uploadSkinLists(), "[*ok*]" + std::string(sk::kMaxAnswerBytes - 6, 'a'));
  serve("[*ok*]", 500);
  EXPECT_THROW(sk::uploadSkinLists(), sk::RequestError);
}

TEST_F(SkinmodsTest, PythonModule) {
  kelvo::registerSuite();
  python();
  namespace py = pybind11;
  auto m = py::module_::import("Plugins.Extensions.kelvoMenu.skinshift.skinmods");
  writeBoxFile(sk::kInstalledList, "[include]\nA\n[exclude]\n[force]\nB\n");
  using Lists = std::tuple<std::string, std::string, std::string>;
  EXPECT_EQ(m.attr("getListasExc2")().cast<Lists>(), (Lists{",A", "", ",B"}));
  EXPECT_EQ(m.attr("limpiacars")(py::arg("eltexto") = "a;b").cast<std::string>(), "a,b");
  serve(kGoodList);
  EXPECT_TRUE(m.attr("descargaArchivo")().is_none());
  EXPECT_EQ(kelvo::test::readFile(installed()), kGoodList);
  serve("[*ok*]\x81");
  EXPECT_TRUE(py::isinstance<py::bytes>(m.attr("cargaArchivo")()));
  // The base address is the setting's value whenever it is read.
  EXPECT_EQ(m.attr("URLXMLb").cast<std::string>(), sk::serverAddress());
  sk::serverSetting().setValue("http://127.0.0.1:1/y/");
  EXPECT_EQ(m.attr("URLXMLb").cast<std::string>(), "http://127.0.0.1:1/y/");
}

}  // namespace
