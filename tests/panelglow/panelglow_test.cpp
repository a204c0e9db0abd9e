// panelglow is run as a real program against a pseudo-terminal standing in for the
// panel's serial line; the frame and the line settings are read back from the pty.

#include "panelglow/panelglow.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr const char* kArgv0 = "/usr/bin/panelglow-under-test";

struct RunResult {
  int status = -1;  // exit status, or -1 if the program did not exit normally
  std::string out;
  std::string err;
};

// Runs the built program with the given arguments and PANELGLOW_DEVICE set to `device`,
// capturing standard output and standard error until it ends (one that hangs is ended by
// CTest's --timeout).
RunResult run_panelglow(const std::vector<std::string>& args, const std::string& device) {
  int out_pipe[2], err_pipe[2];
  EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);

  std::vector<std::string> env_store;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "PANELGLOW_DEVICE=", 17) != 0) env_store.emplace_back(*e);
  env_store.push_back("PANELGLOW_DEVICE=" + device);
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_store{kArgv0};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_store) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, PANELGLOW_BIN, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << PANELGLOW_BIN << ": " << std::strerror(rc);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }

  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[512];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// A pseudo-terminal whose slave end the test keeps open, so the line settings the
// program applies survive its close and can be read back.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    slave_path_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  const std::string& slave_path() const { return slave_path_; }
  int slave() const { return slave_; }

  // Whatever reached the master side: waits up to `first_ms` for the first byte, then
  // collects until the line stays quiet briefly.
  Bytes drain(int first_ms = 2000) {
    Bytes got;
    int wait_ms = first_ms;
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, wait_ms) <= 0 || (p.revents & POLLIN) == 0) break;
      unsigned char buf[64];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
      wait_ms = 100;
    }
    return got;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

Bytes bytes(const panelglow::Frame& f) { return Bytes(f.begin(), f.end()); }

struct ArgCase {
  const char* arg;
  panelglow::Frame frame;
  const char* message;
};

void PrintTo(const ArgCase& c, std::ostream* os) { *os << '"' << c.arg << '"'; }

class PanelglowArgument : public testing::TestWithParam<ArgCase> {};

TEST_P(PanelglowArgument, SendsFrameAndAnnouncesIt) {
  const ArgCase& c = GetParam();
  Pty pty;
  ASSERT_TRUE(pty.ok()) << std::strerror(errno);

  const RunResult r = run_panelglow({c.arg}, pty.slave_path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(c.message) + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(pty.drain(), bytes(c.frame));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PanelglowArgument,
    testing::Values(ArgCase{"on", panelglow::kFrameOn, "Turning on LED"},
                    ArgCase{"onoff", panelglow::kFrameOn, "Turning on LED"},
                    ArgCase{"only", panelglow::kFrameOn, "Turning on LED"},
                    ArgCase{"blinking", panelglow::kFrameBlink, "Turning onoff LED"},
                    ArgCase{"blink", panelglow::kFrameBlink, "Turning onoff LED"},
                    ArgCase{"off", panelglow::kFrameOff, "Turning off LED"},
                    ArgCase{"ON", panelglow::kFrameOff, "Turning off LED"},
                    ArgCase{"Blink", panelglow::kFrameOff, "Turning off LED"},
                    ArgCase{"", panelglow::kFrameOff, "Turning off LED"}));

// The frames themselves, written out byte by byte so a slip in the shared constants
// cannot hide behind the table above.
TEST(PanelglowFrames, MatchThePanelProtocol) {
  EXPECT_EQ(bytes(panelglow::kFrameOn), (Bytes{0x09, 0x00, 0x42, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes(panelglow::kFrameBlink), (Bytes{0x09, 0x02, 0x00, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes(panelglow::kFrameOff), (Bytes{0x09, 0x00, 0x00, 0, 0, 0, 0, 0}));
}

// Only whole prefixes count: a truncated keyword falls through to "off".
TEST(PanelglowChoice, PartialKeywordsSwitchOff) {
  for (const char* arg : {"o", "blin", "of", " on", "bon"}) {
    const panelglow::Command c = panelglow::choose_command(arg);
    EXPECT_EQ(c.frame, &panelglow::kFrameOff) << '"' << arg << '"';
    EXPECT_STREQ(c.message, "Turning off LED") << '"' << arg << '"';
  }
}

// The line starts as a cooked terminal with parity, two stop bits, flow control and
// the usual control characters; the program must replace all of it, not patch it.
TEST(PanelglowLine, SetsRaw19200EightNoParityOneStop) {
  Pty pty;
  ASSERT_TRUE(pty.ok()) << std::strerror(errno);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  before.c_cflag |= PARENB | CSTOPB | CRTSCTS;
  before.c_iflag |= ICRNL | IXON | INPCK;
  before.c_oflag |= OPOST | ONLCR;
  before.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  cfsetospeed(&before, B9600);
  cfsetispeed(&before, B9600);
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &before), 0);

  const RunResult r = run_panelglow({"on"}, pty.slave_path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pty.drain(), bytes(panelglow::kFrameOn));

  termios tio{};
  ASSERT_EQ(tcgetattr(pty.slave(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_iflag, 0u);
  EXPECT_EQ(tio.c_oflag, 0u);
  EXPECT_EQ(tio.c_lflag, 0u);
  EXPECT_EQ(tio.c_cc[VMIN], 1);
  EXPECT_EQ(tio.c_cc[VTIME], 5);
  for (unsigned i = 0; i < NCCS; ++i) {
    if (i == VMIN || i == VTIME) continue;
    EXPECT_EQ(tio.c_cc[i], 0) << "c_cc[" << i << "]";
  }
}

// Anything but exactly one argument prints the usage and leaves the device alone.
TEST(PanelglowUsage, WrongArgumentCountTouchesNoDevice) {
  Pty pty;
  ASSERT_TRUE(pty.ok()) << std::strerror(errno);
  const std::string usage = std::string("usage : ") + kArgv0 + " on/off\n";
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"on", "off"}}) {
    const RunResult r = run_panelglow(args, pty.slave_path());
    EXPECT_EQ(r.status, 1) << args.size() << " arguments";
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(pty.drain(300), Bytes{});

  // Nor is a missing device created.
  char dir_template[] = "/tmp/panelglow-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::filesystem::path device = std::filesystem::path(dir_template) / "ttyS2";
  EXPECT_EQ(run_panelglow({}, device).status, 1);
  EXPECT_FALSE(std::filesystem::exists(device));
  std::filesystem::remove_all(dir_template);
}

TEST(PanelglowErrors, MissingDeviceFailsWithSystemMessage) {
  const RunResult r = run_panelglow({"on"}, "/nonexistent/ttyS2");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("file open error\n: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

// /dev/full takes the open, shrugs off the (ignored) line set-up and fails every write.
TEST(PanelglowErrors, FailedWriteIsReported) {
  if (access("/dev/full", R_OK | W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  const RunResult r = run_panelglow({"blink"}, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Turning onoff LED\n");
  EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
}

}  // namespace
