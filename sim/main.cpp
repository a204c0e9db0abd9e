// kelvobox: boots the host on a box root, installs and loads the suite as a receiver does, and
// runs the main loop.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "Plugins/suite.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/keys.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/plugins.hpp"
#include "e2/system/host.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/screens/standby.hpp"
#include "install.hpp"
#include "terminal.hpp"
#include "options.hpp"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char c = 'q';
  [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

// Names, descriptions and error texts come from other parties' plug-ins: nothing of them reaches
// the terminal raw.
void listPlugins() {
  namespace py = pybind11;
  auto shown = [](const std::string& text) { return e2::log::printable(text, e2::log::kQuoteMessageMax); };
  const auto& list = e2::python::PluginComponent::instance().pluginList();
  std::cout << "Plug-ins (" << list.size() << "):\n";
  for (const auto& p : list) {
    const auto& d = p.cast<const e2::python::PluginDescriptor&>();
    std::string where;
    for (int w : d.where) where += (where.empty() ? "" : ", ") + e2::python::whereName(w);
    std::string folder = d.path;
    if (auto pos = folder.find("/Plugins/"); pos != std::string::npos) folder = folder.substr(pos + 9);
    std::cout << "  " << shown(d.name);
    if (!d.description.empty()) std::cout << " - " << shown(d.description);
    std::cout << "  [" << where << "]  " << shown(folder) << "\n";
  }
  for (const auto& [folder, error] : e2::python::PluginComponent::instance().warnings()) {
    std::cout << "  (not loaded: " << shown(folder) << ": " << shown(error) << ")\n";
  }
  std::cout.flush();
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
  auto redraw = [&](bool force) {
    std::string now = e2::renderStack(host.session());
    if (!force && now == shown) return;
    shown = now;
    std::cout << "\x1b[H\x1b[2J" << now << "\n" << kelvobox::interactiveHelp() << std::endl;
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
}

}  // namespace

int main(int argc, char** argv) {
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

  std::filesystem::path root;
  try {
    if (options.root) {
      root = std::filesystem::absolute(*options.root);
      std::filesystem::create_directories(root);
    } else {
      root = KELVO_DEFAULT_ROOT;
      kelvobox::layFreshRoot(KELVO_BOX_DIR, root);
    }
    kelvobox::installSuite(KELVO_STAGE_DIR, root);
  } catch (const std::exception& e) {
    std::cerr << "kelvobox: " << e.what() << "\n";
    return 1;
  }
  std::cout << "kelvobox: box root " << root.string() << (options.hd ? " (1920x1080)" : " (1280x720)") << "\n";

  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    e2::MainLoop::instance().watchInput(signalPipe[0], [] {
      char c;
      while (::read(signalPipe[0], &c, 1) > 0) {
      }
      e2::MainLoop::instance().quit(0);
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
  e2::Host host({root, options.hd});
  try {
    host.boot();
    host.startSession();
    if (options.listPlugins) listPlugins();
    auto& loop = e2::MainLoop::instance();
    if (!options.keys.empty()) {
      loop.runFor(0);
      std::cout << e2::renderStack(host.session()) << std::flush;
      for (const auto& key : options.keys) {
        pressKey(key);
        std::cout << "-- " << key << "\n" << e2::renderStack(host.session()) << std::flush;
        if (loop.quitting()) break;
      }
      if (options.runFor && !loop.quitting()) {
        loop.runFor(static_cast<std::int64_t>(*options.runFor * 1000));
        std::cout << "-- after " << *options.runFor << " s\n" << e2::renderStack(host.session()) << std::flush;
      }
    } else if (options.runFor) {
      loop.runFor(static_cast<std::int64_t>(*options.runFor * 1000));
    } else if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
      runInteractive(host);
    } else {
      std::cout << "kelvobox: running; Ctrl-C stops the receiver" << std::endl;
      loop.run();
    }
    if (auto code = e2::quitRequest()) {
      std::cout << "kelvobox: the receiver " << (*code == 3 ? "restarts its GUI" : *code == 2 ? "reboots" : "shuts down")
                << " (quit code " << *code << ")" << std::endl;
    }
    host.shutdown();
  } catch (const std::exception& e) {
    std::cerr << "kelvobox: " << e.what() << "\n";
    host.shutdown();
    return 1;
  }
  std::cout << "kelvobox: shut down" << std::endl;
  return 0;
}
