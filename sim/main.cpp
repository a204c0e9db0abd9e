// kelvobox: boots the host on a box root, installs and loads the suite as a receiver does, and
// runs the main loop.
#include <Python.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>

#include "Plugins/suite.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/files.hpp"
#include "e2/base/hash.hpp"
#include "e2/base/log.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/keys.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/summary.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/plugins.hpp"
#include "e2/system/host.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/service/database.hpp"
#include "e2/service/servicenames.hpp"
#include "e2/text/time.hpp"
#include "e2/screens/standby.hpp"
#include "bootmemory.hpp"
#include "install.hpp"
#include "options.hpp"
#include "sampleguide.hpp"
#include "stopsignals.hpp"
#include "terminal.hpp"

namespace {

// Names, descriptions and error texts come from other parties' plug-ins: nothing of them reaches
// the terminal raw.
// The box's record timers: those to come in list order, then those done ("done").
void listTimers() {
  const auto& box = e2::RecordTimer::instance();
  const std::size_t count = box.timerList().size() + box.processedTimers().size();
  std::cout << "kelvobox: " << count << " record timer" << (count == 1 ? "" : "s") << "\n";
  // A timer's name, channel and folder come from the box's files: escaped as log lines are.
  auto show = [](const e2::RecordTimerEntry& t, bool done) {
    const std::string line =
        e2::text::strftime("%Y-%m-%d %H:%M", e2::Clock::localTime(t.begin)) + " - " +
        e2::text::strftime("%H:%M", e2::Clock::localTime(t.end)) + "  " +
        e2::withoutEmphasis(e2::ServiceDatabase::instance().name(t.serviceRef)) + "  " + t.name +
        (t.justplay ? "  (zap)" : "") + (t.dirname ? "  " + *t.dirname : std::string()) + (done ? "  (done)" : "");
    std::cout << "  " << e2::log::printable(line, e2::log::kQuoteMessageMax) << "\n";
  };
  for (const auto& t : box.timerList()) show(*t, false);
  for (const auto& t : box.processedTimers()) show(*t, true);
  std::cout << std::flush;
}

void listPlugins() {
  namespace py = pybind11;
  auto shown = [](const std::string& text) { return e2::log::printable(text, e2::log::kQuoteMessageMax); };
  const auto& list = e2::python::PluginComponent::instance().pluginList();
  std::cout << "Plug-ins (" << list.size() << "):\n";
  for (const auto& p : list) {
    const auto& d = p.cast<const e2::python::PluginDescriptor&>();
    std::string where;
    for (int w : d.where) where += (where.empty() ? "" : ", ") + e2::python::whereName(w);
    std::cout << "  " << d.label();
    if (!d.description.empty()) std::cout << " - " << shown(d.description);
    std::cout << "  [" << where << "]\n";
  }
  for (const auto& [folder, error] : e2::python::PluginComponent::instance().warnings()) {
    std::cout << "  (not loaded: " << shown(folder) << ": " << shown(error) << ")\n";
  }
  std::cout.flush();
}

// What the receiver shows: the screen stack on the television, then its front display.
// The screen stack and the front display as a terminal shows them, every text escaped; with a
// bound on the lines, the front display's lines are taken from it before the stack's lists share
// the rest.
std::string shownScreens(e2::Host& host, e2::TerminalView view = {}) {
  std::string front = e2::log::printable(e2::renderFrontDisplay(host.session()), std::string::npos);
  if (view.lines > 0) {
    const auto taken = static_cast<std::size_t>(std::count(front.begin(), front.end(), '\n'));
    view.lines = view.lines > taken + 1 ? view.lines - taken : 1;
  }
  return e2::renderStackForTerminal(host.session(), view) + front;
}

// One press of a remote-control key: make, then break, each followed by a pass of the main loop
// (closing a screen finishes in the pass after the key).
void pressKey(const std::string& name) {
  const int code = *e2::keyCode(name);
  auto& loop = e2::MainLoop::instance();
  e2::ActionDispatcher::instance().keyPressed(code, 0);
  loop.runFor(0);
  e2::ActionDispatcher::instance().keyPressed(code, 1);
  loop.runFor(0);
}

// The interactive mode: the terminal's keys drive the receiver; the screens are drawn again after
// each key and whenever a timer changed them. Timers run in real time in between.
void runInteractive(e2::Host& host) {
  kelvobox::RawTerminal terminal(STDIN_FILENO);
  auto& loop = e2::MainLoop::instance();
  std::string shown;
  // The screens fit the terminal's height (asked again at each drawing, as the window may have
  // changed): each list a window around its selection, the help line below them. The cursor
  // stays at the end of the help line, so that the terminal does not scroll.
  auto redraw = [&](bool force) {
    const kelvobox::TerminalSize size = kelvobox::terminalSize(STDOUT_FILENO);
    const std::size_t help = (std::strlen(kelvobox::interactiveHelp()) + size.columns - 1) / size.columns;
    const std::size_t lines = size.rows > help + 1 ? size.rows - help : 1;
    std::string now = shownScreens(host, {.lines = lines, .columns = size.columns});
    if (!force && now == shown) return;
    shown = now;
    std::cout << "\x1b[H\x1b[2J" << now << kelvobox::interactiveHelp() << std::flush;
  };
  e2::eTimer refresh;
  refresh.callback().append([&] { redraw(false); });
  refresh.start(250);
  loop.watchInput(STDIN_FILENO, [&] {
    char buf[256];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0) {
      loop.quit(0);  // the terminal went away
      return;
    }
    if (n < 0) return;
    for (const auto& k : kelvobox::decodeTerminalInput(std::string(buf, static_cast<std::size_t>(n)), e2::asciiMode())) {
      if (k.quit) {
        loop.quit(0);
        return;
      }
      if (!k.key.empty()) {
        pressKey(k.key);
      } else {
        e2::ActionDispatcher::instance().asciiTyped(k.ascii);
        loop.runFor(0);
      }
      if (loop.quitting()) return;
    }
    redraw(true);
  });
  redraw(true);
  loop.run();
  loop.unwatchInput(STDIN_FILENO);
  std::cout << std::endl;  // what follows starts below the help line
}

std::int64_t millis(double seconds) { return static_cast<std::int64_t>(seconds * 1000); }

// The main loop for --run-for: that long, or until stopped.
void runFor(double seconds) {
  auto& loop = e2::MainLoop::instance();
  if (std::isinf(seconds)) {
    loop.run();
  } else {
    loop.runFor(millis(seconds));
  }
}

// The receiver's run once it is up, as the options ask.
// What the receiver does for the code a TryQuitMainloop asked to quit with.
const char* quitCodeMeaning(int code) {
  switch (code) {
    case 1: return "goes into deep standby";
    case 2: return "reboots";
    case 3: return "restarts its GUI";
    default: return "shuts down";
  }
}

// A step's line ("-- KEY_OK", "-- after 1 s"), out before the step's screens are drawn.
void printStep(const std::string& step) { std::cout << "-- " << step << "\n" << std::flush; }
// The screens, drawn, then printed whole.
void printScreens(e2::Host& host) { std::cout << shownScreens(host) << std::flush; }

// The output of a scripted run is a series of steps: a step's line, what the receiver printed
// while it made the step (plug-ins' standard output, which goes out as it is written, and
// warnings), then the screens. The step's line goes out first and the screens whole at the end,
// so that nothing printed meanwhile lands inside the screens of a step.
void runReceiver(e2::Host& host, const kelvobox::Options& options) {
  auto& loop = e2::MainLoop::instance();
  auto stopped = [&] { return loop.quitting() || kelvobox::stopSignal() != 0; };
  // --screens: the stack, each time another screen comes on top.
  e2::eTimer watch;
  e2::python::Ref onTop;
  if (options.screens) {
    watch.callback().append([&] {
      const e2::python::Ref& current = host.session().currentDialog();
      if (current.is(onTop)) return;
      onTop = current;
      printStep(e2::text::strftime("%H:%M:%S", e2::clock().localTime()));
      printScreens(host);
    });
    watch.start(1000);
  }
  // After a run of that long, what the receiver shows.
  auto printAfter = [&](double seconds) {
    std::cout << "-- after " << seconds << " s\n" << std::flush;
    printScreens(host);
  };
  if (!options.keys.empty()) {
    loop.runFor(0);
    printScreens(host);
    for (const auto& key : options.keys) {
      if (stopped()) return;
      printStep(key);
      pressKey(key);
      printScreens(host);
    }
    if (options.runFor && !stopped()) {
      runFor(*options.runFor);
      if (!kelvobox::stopSignal()) printAfter(*options.runFor);
    }
  } else if (options.runFor) {
    runFor(*options.runFor);
    // A scripted run ends with what the receiver shows.
    if (!stopped() && !std::isinf(*options.runFor)) printAfter(*options.runFor);
  } else if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    runInteractive(host);
  } else {
    std::cout << "kelvobox: running; Ctrl-C stops the receiver" << std::endl;
    loop.run();
  }
}

// Where the fresh root is laid: in a folder of this user's own in memory when the machine has one
// (what a run wrote is deleted and laid again at the next, and every file operation of that is
// cheaper there than on a disk), else in the build folder. One folder per build folder: the name
// holds a hash of the build folder's root path.
// `suffix` names another folder of the same kind beside it.
std::filesystem::path freshRootFolder(const std::string& suffix = "") {
  const std::string onDisk = KELVO_DEFAULT_ROOT;
  char name[64];
  std::snprintf(name, sizeof name, "kelvobox-%u-%016llx", static_cast<unsigned>(::geteuid()),
                static_cast<unsigned long long>(e2::fnv1a(onDisk)));
  return kelvobox::privateMemoryFolder("/dev/shm", std::string(name) + suffix).value_or(onDisk + suffix);
}

// Ends the process after the host's shut-down: the settings are written, the hooks and Python's
// exit handlers have run and their output is flushed; what is left is memory the system takes
// back anyway, so neither the interpreter is finalised nor are static objects destroyed.
[[noreturn]] void leave(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

// --phases: each step's time since the one before, printed as a table as the steps end.
class PhaseTimer {
 public:
  PhaseTimer() : last_(now()) {}
  void operator()(const char* step) {
    const auto t = now();
    std::fprintf(stderr, "kelvobox: %-34s %8.2f ms\n", step, std::chrono::duration<double, std::milli>(t - last_).count());
    last_ = t;
  }

 private:
  static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

int main(int argc, char** argv) {
  kelvobox::prefaultWritableData();
  kelvobox::prefaultBootHeap();
  kelvobox::prefaultArenasWhileBooting();
  kelvobox::Options options;
  try {
    options = kelvobox::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "kelvobox: " << e.what() << "\n\n" << kelvobox::usage();
    return 2;
  }
  if (options.help) {
    std::cout << kelvobox::usage();
    return 0;
  }

  // --fast: the clock stands still while the receiver works and jumps to each timer as it falls due.
  // --start-at: it starts at the time asked for (the sample guide is then made for that day).
  static e2::ManualClock fastClock(e2::clock().seconds());
  if (options.startAt) fastClock.setWall(*kelvobox::startMoment(*options.startAt, e2::clock().seconds()));
  if (options.fast) e2::setClock(&fastClock);

  PhaseTimer timer;
  std::function<void(const char*)> phase = [](const char*) {};
  if (options.phases) phase = [&timer](const char* step) { timer(step); };

  std::filesystem::path root;
  // The code the interpreter compiles from the fresh root's Python files, kept for the next run
  // (a root given is left without: its paths change from run to run in the tests).
  std::filesystem::path bytecodeCache;
  // The fresh root holds the suite's files as the stage has them: nothing to install.
  bool suiteInPlace = false;
  try {
    if (options.root) {
      root = std::filesystem::absolute(*options.root);
      if (!std::filesystem::is_directory(root)) {
        std::cerr << "kelvobox: --root " << options.root->string() << ": no such folder; make a box root from the "
                  << "sample box first, e.g. cp -r box " << options.root->string() << "\n";
        return 2;
      }
      // A root without EPG import files gets the sample guide; one that has them keeps its own.
      // Written only into a real etc folder of the root, never through a link.
      if (std::filesystem::symlink_status(root / "etc").type() == std::filesystem::file_type::directory &&
          !std::filesystem::exists(std::filesystem::symlink_status(root / "etc/epgimport"))) {
        kelvobox::writeSampleGuide(root, e2::clock().seconds());
      }
    } else {
      root = freshRootFolder();
      bytecodeCache = freshRootFolder("-bytecode");
      // The fresh root is scratch, laid again at the next run: nothing in it is flushed to the disk.
      e2::setFlushToDisk(false);
      suiteInPlace =
          kelvobox::layFreshRoot(KELVO_BOX_DIR, KELVO_STAGE_DIR, root, kelvobox::keptInFreshRoot());
      phase("fresh box root");
      // The EPG cache's file kept from the last run holds the guide it imported: a guide made anew
      // (another day) makes it stale.
      if (kelvobox::writeSampleGuide(root, e2::clock().seconds(), kelvobox::freshRootLaidAt(root))) {
        std::filesystem::remove(root / "etc/enigma2/epg.dat");
      }
      phase("sample guide");
    }
    kelvobox::InstallReport report;
    if (!suiteInPlace) {
      report = kelvobox::installSuite(KELVO_STAGE_DIR, root, kelvobox::parseFileList(KELVO_CONFIG_FILES));
    }
    for (const auto& link : report.replacedLinks) {
      std::cerr << "kelvobox: replaced the link " << link << " by the suite's own\n";
    }
    // What changes in the fresh root from here on is the run's: the next lay puts it back.
    if (!options.root) kelvobox::markFreshRootLaid(root);
    phase("the suite's files");
  } catch (const std::exception& e) {
    std::cerr << "kelvobox: " << e.what() << "\n";
    return 1;
  }
  std::cout << "kelvobox: box root " << root.string() << "\n";

  auto& loop = e2::MainLoop::instance();
  kelvobox::installStopSignals();
  if (kelvobox::stopFd() >= 0) {
    loop.watchInput(kelvobox::stopFd(), [&loop] {
      char c;
      while (::read(kelvobox::stopFd(), &c, 1) > 0) {
      }
      loop.quit(0);
    });
  }

  // The host's log goes to the box's /tmp/enigma2.log; warnings and errors also to the terminal
  // (lines reach a sink printable and bounded: e2::log::write).
  const auto logFile = root / "tmp" / "enigma2.log";
  e2::log::setSink([logFile](e2::log::Level level, std::string_view line) {
    std::string text = std::string(e2::log::levelName(level)) + ": " + std::string(line) + "\n";
    e2::appendToFile(logFile, text);
    if (level >= e2::log::Level::Warning) std::cerr << "kelvobox: " << text;
  });

  kelvo::registerSuite();
  // The process ends right after the shut-down: the interpreter is left up (see leave()).
  e2::Host host({.root = root,
                 .hd = options.hd,
                 .bytecodeCache = bytecodeCache,
                 .finalizeInterpreter = false,
                 .phaseEnded = phase});
  // --timer-wakeup: woken by the front panel's timer, which was set for this very start.
  if (options.timerWakeup) e2::Navigation::instance().setWakeupState(e2::clock().seconds(), true);
  bool failed = false;
  try {
    host.boot();
    // The primary skin's output resolution, else --hd or the box's setting.
    const e2::eSize desktop = e2::skin::desktopSize();
    std::cout << "kelvobox: desktop " << desktop.w << "x" << desktop.h << std::endl;
    if (!kelvobox::stopSignal()) {
      host.startSession();
      kelvobox::endBootPrefault();
      if (options.listPlugins) listPlugins();
      runReceiver(host, options);
      phase("run");
      if (options.timers) listTimers();
    }
    if (auto code = e2::quitRequest()) {
      std::cout << "kelvobox: the receiver " << quitCodeMeaning(*code) << " (quit code " << *code << ")" << std::endl;
    }
  } catch (const std::exception& e) {
    // What a stop interrupted (a plug-in's code, the boot) is in the log; only other failures count.
    if (!kelvobox::stopSignal()) {
      std::cerr << "kelvobox: " << e.what() << "\n";
      failed = true;
    }
  }
  if (!host.shutdown()) {
    std::cerr << "kelvobox: shut down, but the settings were not saved (see above)\n";
    leave(1);
  }
  if (failed) leave(1);
  if (const int signal = kelvobox::stopSignal()) {
    std::cout << "kelvobox: shut down (stopped by " << kelvobox::signalName(signal) << ")" << std::endl;
    kelvobox::endBySignal(signal);
  }
  std::cout << "kelvobox: shut down" << std::endl;
  leave(0);
}
