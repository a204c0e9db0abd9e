/*
 * Runs a queue of commands from a timer in the main loop and copies their output into a scroll
 * label. poll() drives everything: it reads new output, notices the end of the running program,
 * records its exit status and starts the next command, until finish() reports the end. Programs
 * append to a temporary file that the console reads through its own descriptor, so its read
 * position carries on from one program to the next. pid_ is above zero exactly while a program has
 * to be waited for, and next_ is the index of the command that is running or due. Closing stops
 * the program before the file is removed.
 */
#include "e2/screens/console.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/process.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/lists.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/str.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

constexpr int kPollMs = 100;
// The same status a POSIX shell gives for a command it cannot find.
constexpr int kCannotStart = 127;

// How many bytes at the end of s belong to a UTF-8 sequence that is not complete yet.
std::size_t incompleteTail(const std::string& s) {
  // Walks back from the end to the last lead byte and compares the length it announces with the
  // bytes present. For a text ending in E2 82, 82 is a continuation byte and E2 wants 3 bytes but
  // has 2, so the answer is 2; ending in a plain letter gives 0.
  const std::size_t n = s.size();
  // Three bytes are enough: the longest sequence has four, and an incomplete one lacks at least
  // one of them.
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(s[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return want > back ? back : 0;
  }
  // Nothing but continuation bytes was found, so waiting for more would not complete them; they
  // are left for the decoder to replace.
  return 0;
}
}  // namespace

std::vector<std::string> Console::splitCommand(const std::string& line) { return text::split(line); }

Console::Console(Session& session, Options options) : Screen(session), options_(std::move(options)) {
  python::importModule("Components.ActionMap");
  python::importModule("Components.ScrollLabel");
  setTitle(options_.title);
  add<ScrollLabel>("text", options_.showStartStopText ? i18n::gettext("Execution progress:") + "\n\n" : std::string());

  auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"WizardActions", "OkCancelActions", "DirectionActions"}, -1);
  actions->setAction("ok", [this] { ok(); });
  actions->setAction("back", [this] { cancel(); });
  actions->setAction("cancel", [this] { cancel(); });
  actions->setAction("up", [this] { pageUp(); });
  actions->setAction("down", [this] { pageDown(); });
  actions->setAction("left", [this] { pageUp(); });
  actions->setAction("right", [this] { pageDown(); });
  add("actions", actions);

  // The output file: a fresh name (O_EXCL: never an existing file or link) under the box's /tmp.
  std::error_code ec;
  // A failure here is not reported by itself, since mkostemp() then fails too and its error is
  // logged below.
  std::filesystem::create_directories(boxPath("/tmp"), ec);
  std::string pattern = boxPath("/tmp/console.XXXXXX").string();
  // mkostemp() writes the chosen name back into `pattern`. O_CLOEXEC keeps this descriptor out of
  // the programs started later.
  outputFd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (outputFd_ >= 0) {
    outputPath_ = pattern;
  } else {
    // The console goes on without the file: startCommand() then leaves out the redirection and
    // readOutput() returns at once.
    log::error("console: cannot create its output file: {}", std::strerror(errno));
  }
  // The first command starts from the main loop, once the screen is open.
  timer_.callback().append([this] { poll(); });
  // Fires once; poll() starts the repeating timer itself when a program is running.
  timer_.start(0, true);
}

Console::~Console() {
  // Both calls do nothing after doClose(), so destruction is also right for a console that was
  // never closed.
  stopProgram();
  cleanUp();
}

// The item has to exist: callers test hasItem("text") first.
ScrollLabel& Console::label() const { return python::object(item("text")).cast<ScrollLabel&>(); }

std::string Console::text() const { return hasItem("text") ? label().getText() : std::string(); }

void Console::append(const std::string& text) {
  if (text.empty() || !hasItem("text")) return;
  auto& l = label();
  l.appendText(text);
  // Scrolls to the end so that the newest output stays in view.
  l.lastPage();
}

void Console::readOutput(bool flush) {
  if (outputFd_ < 0) return;
  // Bytes held back by the last read go in front of the new ones. pending_ is cleared explicitly
  // because a moved-from string has no defined content.
  std::string bytes = std::move(pending_);
  pending_.clear();
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(outputFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the end of what has been written so far, not the end of the output: the next poll
    // reads on from the same position.
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  // While the program runs, a split character waits in pending_: "a" followed by C3 shows "a" and
  // keeps C3 until its second byte arrives. With `flush` no more bytes will come, so an incomplete
  // end is decoded now and shown as a replacement character.
  if (!flush) {
    const std::size_t tail = incompleteTail(bytes);
    pending_ = bytes.substr(bytes.size() - tail);
    bytes.resize(bytes.size() - tail);
  }
  append(text::decodeUtf8(bytes, text::Errors::Replace));
}

bool Console::startCommand(std::size_t i) {
  const auto& argv = options_.commands[i];
  if (argv.empty()) {
    // An empty command counts as done with success. Every path of this function that returns false
    // adds one exit code, which keeps exitCodes_ in step with the commands; for a started program
    // poll() adds it.
    exitCodes_.push_back(0);
    return false;
  }
  // A file of the box shown as it is: no program needed, and the path is the box's own.
  if (argv.size() == 2 && argv[0] == "cat" && !argv[1].empty() && argv[1][0] == '/') {
    std::string why;
    if (const auto content = readFile(boxPath(argv[1]), why)) {
      append(text::decodeUtf8(*content, text::Errors::Replace));
      exitCodes_.push_back(0);
    } else {
      append("cat: " + argv[1] + ": " + why + "\n");
      // Like the real cat, a file that cannot be read gives status 1, which also prevents closing
      // on success.
      exitCodes_.push_back(1);
    }
    return false;
  }
  SpawnOptions spawn;
  if (outputFd_ >= 0) {
    spawn.output = outputPath_;
    // Appending matters: a program that truncated the file would leave the console's read position
    // behind the new end, and its output would be missed.
    spawn.append = true;
  }
  try {
    pid_ = spawnProcess(argv, spawn);
  } catch (const std::system_error& e) {
    log::warning("console: cannot start {}: {}", log::quote(argv[0]), e.code().message());
    append(i18n::gettext("Cannot start") + " " + argv[0] + ": " + e.code().message() + "\n");
    exitCodes_.push_back(kCannotStart);
    return false;
  }
  return true;
}

void Console::poll() {
  if (finished_) return;
  if (pid_ > 0) {
    readOutput(false);
    int status = 0;
    // Still running: the repeating timer calls again, and the status is not set yet.
    if (!processFinished(pid_, status)) return;
    pid_ = -1;
    // A second read after the end, because the program may have written between the first read and
    // its exit.
    readOutput(true);
    exitCodes_.push_back(status);
    ++next_;
  }
  // Commands that are done at once are passed without waiting for the timer. With an empty
  // command, a cat of a file and then a program, one call moves next_ from 0 to 2 and starts the
  // program.
  while (next_ < options_.commands.size()) {
    if (startCommand(next_)) {
      timer_.start(kPollMs);
      return;
    }
    ++next_;
  }
  finish();
}

void Console::finish() {
  // Set before anything else, so that a later poll() returns at once and ok() may close the
  // screen, even from within the callback.
  finished_ = true;
  timer_.stop();
  const std::string done = i18n::gettext("Execution finished!!");
  setTitle(done);
  if (options_.showStartStopText) {
    const std::string shown = text();
    // The closing line starts on a line of its own when the output did not end with a newline.
    append((shown.empty() || shown.back() == '\n' ? "" : "\n") + done);
  }
  if (options_.finishedCallback && !python::object(options_.finishedCallback).is_none()) {
    // The callback is moved out of the options before it runs. It can therefore close the console,
    // which resets the stored one, without destroying the object being called, and it cannot be
    // called twice.
    python::Ref callback = std::move(options_.finishedCallback);
    options_.finishedCallback.reset();
    python::callLogged("console finished callback", [&] { python::object(callback)(); });
  }
  // With no commands at all this stays true, so an empty console with closeOnSuccess closes too.
  bool success = true;
  for (int code : exitCodes_) success = success && code == 0;
  // execing() is asked after the callback, which may already have closed this screen.
  if (options_.closeOnSuccess && success && execing()) close(python::ref(py::tuple()));
}

void Console::ok() {
  if (finished_) close(python::ref(py::tuple()));
}

void Console::cancel() {
  // Closes just while this screen is the one being executed, so a repeated cancel does not close
  // twice.
  if (!execing()) return;
  if (pid_ > 0) {
    stopProgram();
    // Shows what the program wrote up to its end, including an incomplete last character.
    readOutput(true);
    timer_.stop();
  }
  close(python::ref(py::tuple()));
}

void Console::pageUp() {
  if (hasItem("text")) label().pageUp();
}

void Console::pageDown() {
  if (hasItem("text")) label().pageDown();
}

void Console::stopProgram() {
  if (pid_ <= 0) return;
  const pid_t pid = pid_;
  // Cleared before the signal is sent, so running() is false from here on and a second call
  // returns at once. The local copy is used for the signals and for reaping.
  pid_ = -1;
  ::kill(pid, SIGTERM);
  int status = 0;
  // Give it a moment to end; one that does not is killed outright, and always reaped.
  for (int i = 0; i < 100; ++i) {
    if (processFinished(pid, status)) return;
    // 100 tries of 10 ms give the program about one second, during which the calling thread waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  while (!processFinished(pid, status)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// May be called repeatedly: the descriptor is set to -1 and the path emptied once they are dealt
// with.
void Console::cleanUp() {
  timer_.stop();
  if (outputFd_ >= 0) {
    ::close(outputFd_);
    outputFd_ = -1;
  }
  if (!outputPath_.empty()) {
    // The destructor calls this too, and an exception leaving a destructor would end the process,
    // so a failed removal is just logged.
    try {
      removeFile(outputPath_);
    } catch (const std::exception& e) {
      log::warning("console: its output file is not removed: {}", e.what());
    }
    outputPath_.clear();
  }
}

void Console::doClose() {
  // The program goes first because it still writes to the file that cleanUp() removes. The
  // callback is dropped as well: a console closed before its end does not report that it finished.
  stopProgram();
  cleanUp();
  options_.finishedCallback.reset();
  Screen::doClose();
}

}  // namespace e2
