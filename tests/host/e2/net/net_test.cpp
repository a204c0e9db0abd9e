#include "e2/net/net.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "loopbackserver.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kelvo::test::LoopbackServer;
using kelvo::test::TempDir;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    s.Get("/file", [](const httplib::Request&, httplib::Response& res) { res.set_content("new bytes\n", "text/plain"); });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    s.Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file"); });
    s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    s.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
      server_.holdUntilReleased();
      res.set_content("too late", "text/plain");
    });
    // An answer that never says its length and never ends, and one that announces 8 MiB.
    s.Get("/endless", [this](const httplib::Request&, httplib::Response& res) { endless_.serve(res, "x"); });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(8 << 20, 'x'), "text/plain");
    });
    s.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
      contentType_ = req.get_header_value("Content-Type");
      rawBody_ = req.body;
      for (const auto& [k, v] : req.params) received_.emplace_back(k, v);
      res.set_content("[*ok*] thanks", "text/plain");
    });
    server_.start();
    dest_ = dir_.path() / "sub" / "list.conf";
  }

  kelvo::test::EndlessAnswer endless_;
  LoopbackServer server_;
  TempDir dir_;
  fs::path dest_;
  std::string contentType_, rawBody_;
  std::vector<std::pair<std::string, std::string>> received_;
};

TEST_F(NetTest, DownloadPutsTheFileInPlaceWithNothingLeftBeside) {
  const auto r = e2::net::download(server_.url("/file"), dest_);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(kelvo::test::readFile(dest_), "new bytes\n");
  EXPECT_EQ(namesIn(dest_.parent_path()), std::vector<std::string>{"list.conf"});
  struct stat st {};
  ASSERT_EQ(::stat(dest_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A redirect is followed.
  const auto moved = e2::net::download(server_.url("/moved"), dir_.path() / "moved.conf");
  ASSERT_TRUE(moved) << moved.error;
  EXPECT_EQ(kelvo::test::readFile(dir_.path() / "moved.conf"), "new bytes\n");
}

// Every failure leaves the destination as it was and no temporary file behind.
TEST_F(NetTest, FailedDownloadsLeaveTheDestinationAlone) {
  struct Case {
    std::string url;
    long status;
    e2::net::DownloadOptions options;
  };
  e2::net::DownloadOptions refuse;
  std::string seen;
  refuse.check = [&seen](std::string_view bytes) {
    seen = bytes;
    return false;
  };
  e2::net::DownloadOptions quick;
  quick.timeout = 1s;
  e2::net::DownloadOptions small;
  small.maxBytes = 9;  // one byte less than /file
  const std::vector<Case> cases = {
      {server_.url("/missing"), 404, {}},
      {server_.url("/broken"), 500, {}},
      {server_.url("/loop"), 302, {}},        // beyond the redirect limit
      {server_.url("/file"), 200, refuse},    // the check refuses the bytes
      {server_.url("/silent"), 0, quick},     // never answers: the time-out ends it
      {"file:///etc/hostname", 0, {}},        // only http and https
      {server_.url("/file"), 200, small},     // one byte over the bound
      {server_.url("/endless"), 200, {}},     // past the default bound while it comes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    kelvo::test::writeFile(dest_.parent_path(), "list.conf", "old");
    const auto r = e2::net::download(c.url, dest_, c.options);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.status, c.status);  // the silent one: 0, ended by the time-out while its answer is held
    EXPECT_EQ(kelvo::test::readFile(dest_), "old");
    EXPECT_EQ(namesIn(dest_.parent_path()), std::vector<std::string>{"list.conf"});
  }
  EXPECT_EQ(seen, "new bytes\n");
}

TEST_F(NetTest, CheckThatThrowsStillRemovesTheTemporaryFile) {
  e2::net::DownloadOptions options;
  options.check = [](std::string_view) -> bool { throw std::runtime_error("bad check"); };
  EXPECT_THROW(e2::net::download(server_.url("/file"), dest_, options), std::runtime_error);
  EXPECT_TRUE(namesIn(dest_.parent_path()).empty());
}

TEST_F(NetTest, GetReturnsTheBodyAndReportsErrors) {
  auto r = e2::net::get(server_.url("/file"));
  EXPECT_TRUE(r) << r.error;
  EXPECT_EQ(r.body, "new bytes\n");

  r = e2::net::get(server_.url("/missing"));
  EXPECT_FALSE(r);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "not here");
  EXPECT_NE(r.error.find("404"), std::string::npos);

  e2::net::Options quick;
  quick.timeout = 1s;
  r = e2::net::get(server_.url("/silent"), quick);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.error.empty());

  const std::string closed = server_.url("/file");
  server_.stop();
  r = e2::net::get(closed);
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.error.empty());
}

// No answer is held past the caller's bound: one that announces more is refused before its body,
// one that sends more is cut off as it passes the bound, and nothing of either is kept.
TEST_F(NetTest, AnswersPastTheirBoundAreRefusedWhileTheyArrive) {
  e2::net::Options bounded;
  bounded.maxBytes = 64 * 1024;
  for (const char* path : {"/endless", "/big"}) {
    SCOPED_TRACE(path);
    const auto r = e2::net::get(server_.url(path), bounded);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.error, "the answer is larger than 65536 bytes");
  }
  // The endless answer was cut off long before its end.
  EXPECT_LT(endless_.sent.load(), kelvo::test::EndlessAnswer::kEnd / 2);
  // The bound is the body's size: an answer of exactly that many bytes is taken whole.
  bounded.maxBytes = 10;
  const auto exact = e2::net::get(server_.url("/file"), bounded);
  EXPECT_TRUE(exact) << exact.error;
  EXPECT_EQ(exact.body, "new bytes\n");
  bounded.maxBytes = 9;
  EXPECT_FALSE(e2::net::get(server_.url("/file"), bounded));
  EXPECT_FALSE(e2::net::postForm(server_.url("/form"), {{"a", "b"}}, bounded));  // "[*ok*] thanks"
}

// A transfer that starts encrypted is never redirected to plain http (no TLS server here: the
// protocols handed to libcurl); a plain one still follows its redirects.
TEST_F(NetTest, AnHttpsTransferIsNeverRedirectedToPlainHttp) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.org/mhwV2/mhw_Equiv.epg", "https"},
      {"HTTPS://example.org/", "https"},
      {"http://example.org/", "http,https"},
      {"httpsx://example.org/", "http,https"},
      {"https:/", "http,https"},
      {"", "http,https"},
  };
  for (const auto& [url, protocols] : cases) EXPECT_EQ(e2::net::redirectProtocols(url), protocols) << url;
  const auto moved = e2::net::get(server_.url("/moved"));
  ASSERT_TRUE(moved) << moved.error;
  EXPECT_EQ(moved.body, "new bytes\n");
}

TEST_F(NetTest, PostFormSendsTheFieldsEncodedInOrder) {
  const e2::net::Fields fields = {
      {"include", ",A b,C"}, {"exclude", ""}, {"force", "x&y=z é"}, {"stamp", "1767225600"}};
  const auto r = e2::net::postForm(server_.url("/form"), fields);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "[*ok*] thanks");
  EXPECT_EQ(contentType_, "application/x-www-form-urlencoded");
  EXPECT_EQ(rawBody_, "include=%2CA+b%2CC&exclude=&force=x%26y%3Dz+%C3%A9&stamp=1767225600");
  std::sort(received_.begin(), received_.end());
  EXPECT_EQ(received_, (std::vector<std::pair<std::string, std::string>>{
                           {"exclude", ""}, {"force", "x&y=z é"}, {"include", ",A b,C"}, {"stamp", "1767225600"}}));
}

TEST(NetFormTest, EncodesByteByByte) {
  EXPECT_EQ(e2::net::formEncode({{"k", "aZ09_.-~"}}), "k=aZ09_.-~");
  EXPECT_EQ(e2::net::formEncode({{"a", " "}, {"b", "/+%\n"}}), "a=+&b=%2F%2B%25%0A");
  EXPECT_EQ(e2::net::formEncode({}), "");
}

}  // namespace
