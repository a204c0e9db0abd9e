/*
 * Runs real programs through enigma's eConsoleAppContainer, driven by Python code as a plug-in
 * would, and checks what its callbacks receive. A test starts a program in the fixture's
 * namespace, polls the main loop until a Python condition holds, and then asserts on what was
 * recorded. The order matters, because output and the end of a program reach the callbacks through
 * that loop.
 */
#include <gtest/gtest.h>

#include <string>

#include "boxtest.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/python/python.hpp"

namespace {

namespace py = pybind11;
using kelvo::test::BoxTest;
using kelvo::test::LogCapture;

class ConsoleContainerTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    python();
    ns = py::dict();
    // The callbacks are the append methods of plain lists, so each list records the arguments of
    // its signal in order.
    run(
        "from enigma import eConsoleAppContainer\n"
        "class Seen:\n"
        "    def __init__(self, c):\n"
        "        self.data, self.out, self.err, self.closed = [], [], [], []\n"
        "        c.dataAvail.append(self.data.append)\n"
        "        c.stdoutAvail.append(self.out.append)\n"
        "        c.stderrAvail.append(self.err.append)\n"
        "        c.appClosed.append(self.closed.append)\n",
        ns);
  }
  py::object ns;  // this test's namespace, made once the interpreter runs
  void run(const std::string& source, py::object& scope) { py::exec(source, scope); }
  // Lets the main loop hand on the program's output until Python's `done` holds.
  void pumpUntil(const std::string& done) {
    while (!py::eval(done, ns).cast<bool>()) e2::MainLoop::instance().pollInputs(1000);
  }
};

TEST_F(ConsoleContainerTest, OneCommandLineOrAnArgumentVector) {
  // A single string is split at blanks and no shell sees it: echo gets ';ls' and '$HOME' as plain
  // words and prints them with one space between.
  run(
      "c = eConsoleAppContainer()\n"
      "seen = Seen(c)\n"
      "assert c.execute('/bin/echo  hello ;ls  $HOME') == 0\n"
      "assert c.running()\n",
      ns);
  pumpUntil("len(seen.closed) == 1");
  // Calling __init__ again gives seen new lists and adds a second set of callbacks, so stdoutAvail
  // then holds two. The remove works with a newly made seen.data.append because bound methods of
  // the same list compare equal.
  run(
      "assert b''.join(seen.data) == b'hello ;ls $HOME\\n', seen.data\n"
      "assert seen.out == seen.data and seen.err == [], seen.err\n"
      "assert seen.closed == [0] and not c.running()\n"
      "seen.__init__(c)\n"
      "c.dataAvail.remove(seen.data.append)\n"
      "assert seen.data.append not in c.dataAvail and len(c.stdoutAvail) == 2\n"
      "assert c.execute('/bin/sh', '-c', 'echo to err >&2; exit 3') == 0\n",
      ns);
  pumpUntil("len(seen.closed) == 1");
  run(
      "assert seen.closed == [3], seen.closed\n"
      "assert b''.join(seen.err) == b'to err\\n', seen.err\n"
      "assert isinstance(seen.err[0], bytes)\n",
      ns);
}

TEST_F(ConsoleContainerTest, MissingProgramKillAndInput) {
  LogCapture log;
  // One container is used again after a failed start and after a kill, and the kill itself reports
  // nothing to appClosed. cat ends only when its input does, so without sendEOF the wait below
  // would not finish.
  run(
      "c = eConsoleAppContainer()\n"
      "seen = Seen(c)\n"
      "assert c.execute('/nonexistent/prog --help') != 0\n"
      "assert not c.running()\n"
      "assert c.execute('/bin/sleep', '60') == 0\n"
      "c.kill()\n"
      "assert not c.running() and seen.closed == []\n"
      "assert c.execute('/bin/cat') == 0\n"
      "c.write('text and ')\n"
      "c.write(b'bytes')\n"
      "c.sendEOF()\n",
      ns);
  EXPECT_TRUE(log.contains("cannot start '/nonexistent/prog'"));
  pumpUntil("len(seen.closed) == 1");
  run("assert b''.join(seen.out) == b'text and bytes', seen.out\n", ns);
}

TEST_F(ConsoleContainerTest, ACallbackThatRaisesOrDropsTheContainer) {
  LogCapture log;
  // drop deletes the test's only reference to the container from inside one of its own callbacks,
  // while the sleep keeps the program running.
  run(
      "holder = {'c': eConsoleAppContainer()}\n"
      "after = []\n"
      "def fails(data): raise ValueError('plug-in fault')\n"
      "def drop(data): del holder['c']\n"
      "holder['c'].dataAvail.append(fails)\n"
      "holder['c'].dataAvail.append(drop)\n"
      "holder['c'].dataAvail.append(after.append)\n"
      "assert holder['c'].execute('/bin/sh', '-c', 'echo one; sleep 60') == 0\n",
      ns);
  pumpUntil("'c' not in holder");
  // The fault is logged with its traceback, the callbacks after it still ran.
  EXPECT_TRUE(log.contains("plug-in fault"));
  run("assert after == [b'one\\n'], after\n", ns);
}

}  // namespace
