#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/consoleapp.hpp"
#include "e2/base/mainloop.hpp"

namespace {

using kelvo::test::BoxTest;
using kelvo::test::LogCapture;

// A program and what the container handed on of it.
struct Seen {
  std::string out, err;
  std::optional<int> status;
  int closedCalls = 0;

  void connect(e2::ConsoleApp& app) {
    app.onStdout = [this](std::string_view s) { out += s; };
    app.onStderr = [this](std::string_view s) { err += s; };
    app.onClosed = [this](int s) {
      status = s;
      ++closedCalls;
    };
  }
};

class ConsoleAppTest : public BoxTest {
 protected:
  // Lets the main loop hand on what the programs write until `done` holds (a program that hangs
  // is ended by CTest's --timeout).
  template <typename Done>
  void pumpUntil(Done done) {
    while (!done()) e2::MainLoop::instance().pollInputs(1000);
  }
};

TEST_F(ConsoleAppTest, OutputErrorsAndExitStatusComeThroughTheMainLoop) {
  struct Case {
    std::vector<std::string> argv;
    std::string out, err;
    int status;
  };
  const std::vector<Case> cases = {
      {{"/bin/echo", "hello", "a;b", "$HOME"}, "hello a;b $HOME\n", "", 0},
      {{"/bin/sh", "-c", "exit 3"}, "", "", 3},
      {{"/bin/sh", "-c", "echo out; echo err >&2; exit 7"}, "out\n", "err\n", 7},
      // More than one read's worth, and more than a pipe holds, before the end.
      {{"/bin/sh", "-c", "head -c 200000 /dev/zero | tr '\\0' x"}, std::string(200000, 'x'), "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.back());
    e2::ConsoleApp app;
    Seen run;
    run.connect(app);
    ASSERT_EQ(app.execute(c.argv), 0);
    EXPECT_TRUE(app.running());
    EXPECT_FALSE(run.status);  // nothing is handed on outside the main loop
    pumpUntil([&] { return run.status.has_value(); });
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(*run.status, c.status);
    EXPECT_EQ(run.closedCalls, 1);
    EXPECT_FALSE(app.running());
  }
}

TEST_F(ConsoleAppTest, AProgramThatCannotStartIsRefusedWithAReason) {
  LogCapture log;
  e2::ConsoleApp app;
  Seen run;
  run.connect(app);
  EXPECT_NE(app.execute({"/nonexistent/kelvo-program"}), 0);
  EXPECT_NE(app.execute({"kelvo-no-such-program-on-path", "x"}), 0);
  EXPECT_NE(app.execute({}), 0);
  EXPECT_FALSE(app.running());
  EXPECT_TRUE(log.contains("cannot start '/nonexistent/kelvo-program': No such file or directory"));
  EXPECT_TRUE(log.contains("cannot start 'kelvo-no-such-program-on-path'"));
  // The container is still usable.
  ASSERT_EQ(app.execute({"/bin/echo", "ok"}), 0);
  EXPECT_NE(app.execute({"/bin/echo", "second"}), 0);  // one program at a time
  pumpUntil([&] { return run.status.has_value(); });
  EXPECT_EQ(run.out, "ok\n");
}

TEST_F(ConsoleAppTest, KillEndsTheProgramAndCtrlCIsReportedAsItsEnd) {
  e2::ConsoleApp app;
  Seen run;
  run.connect(app);
  ASSERT_EQ(app.execute({"/bin/sleep", "60"}), 0);
  const pid_t pid = app.pid();
  app.kill();
  EXPECT_FALSE(app.running());
  // Reaped: the process is gone, not a zombie.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  e2::MainLoop::instance().pollInputs(0);
  EXPECT_EQ(run.closedCalls, 0);

  ASSERT_EQ(app.execute({"/bin/sleep", "60"}), 0);
  app.sendCtrlC();
  pumpUntil([&] { return run.status.has_value(); });
  EXPECT_EQ(*run.status, 128 + SIGINT);

  // A container that goes while its program runs ends the program.
  pid_t orphan = 0;
  {
    e2::ConsoleApp gone;
    ASSERT_EQ(gone.execute({"/bin/sleep", "60"}), 0);
    orphan = gone.pid();
  }
  EXPECT_EQ(::kill(orphan, 0), -1);
}

TEST_F(ConsoleAppTest, InputIsWrittenAndClosed) {
  e2::ConsoleApp app;
  Seen run;
  run.connect(app);
  ASSERT_EQ(app.execute({"/bin/cat"}), 0);
  app.write("first ");
  app.write(std::string(100000, 'y'));  // more than the pipe takes at once
  app.sendEOF();
  pumpUntil([&] { return run.status.has_value(); });
  EXPECT_EQ(run.out, "first " + std::string(100000, 'y'));
  EXPECT_EQ(*run.status, 0);

  // A program that closed its input: the write fails quietly (no SIGPIPE), the receiver lives on.
  run = Seen{};
  run.connect(app);
  ASSERT_EQ(app.execute({"/bin/sh", "-c", "exec 0<&-; echo ready; sleep 60"}), 0);
  pumpUntil([&] { return run.out == "ready\n"; });
  app.write("nobody reads this");
  EXPECT_TRUE(app.running());
  app.kill();
}

TEST_F(ConsoleAppTest, ACallbackMayDestroyTheContainer) {
  auto app = std::make_unique<e2::ConsoleApp>();
  std::string out;
  bool closed = false;
  app->onStdout = [&](std::string_view s) {
    out += s;
    app.reset();  // as a plug-in dropping its container on the first output
  };
  app->onClosed = [&](int) { closed = true; };
  ASSERT_EQ(app->execute({"/bin/sh", "-c", "echo one; sleep 60"}), 0);
  pumpUntil([&] { return app == nullptr; });
  EXPECT_EQ(out, "one\n");
  EXPECT_FALSE(closed);
}

TEST(ConsoleAppCommandLine, BlanksSeparateWordsAndNothingElseIsSpecial) {
  using V = std::vector<std::string>;
  EXPECT_EQ(e2::ConsoleApp::splitCommandLine("  /bin/echo   a;b  'c d' $(x) | y\t"),
            (V{"/bin/echo", "a;b", "'c", "d'", "$(x)", "|", "y"}));
  EXPECT_EQ(e2::ConsoleApp::splitCommandLine(" \t "), V{});
}

}  // namespace
