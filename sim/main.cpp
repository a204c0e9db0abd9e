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
#include "install.hpp"
#include "options.hpp"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char c = 'q';
  [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

void listPlugins() {
  namespace py = pybind11;
  const auto& list = e2::python::PluginComponent::instance().pluginList();
  std::cout << "Plug-ins (" << list.size() << "):\n";
  for (const auto& p : list) {
    const auto& d = p.cast<const e2::python::PluginDescriptor&>();
    std::string where;
    for (int w : d.where) where += (where.empty() ? "" : ", ") + e2::python::whereName(w);
    std::string folder = d.path;
    if (auto pos = folder.find("/Plugins/"); pos != std::string::npos) folder = folder.substr(pos + 9);
    std::cout << "  " << d.name;
    if (!d.description.empty()) std::cout << " - " << d.description;
    std::cout << "  [" << where << "]  " << folder << "\n";
  }
  for (const auto& [folder, error] : e2::python::PluginComponent::instance().warnings()) {
    std::cout << "  (not loaded: " << folder << ": " << error << ")\n";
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

  // The host's log goes to the box's /tmp/enigma2.log; warnings and errors also to the terminal.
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
      }
      if (options.runFor) {
        loop.runFor(static_cast<std::int64_t>(*options.runFor * 1000));
        std::cout << "-- after " << *options.runFor << " s\n" << e2::renderStack(host.session()) << std::flush;
      }
    } else if (options.runFor) {
      loop.runFor(static_cast<std::int64_t>(*options.runFor * 1000));
    } else {
      std::cout << "kelvobox: running; Ctrl-C stops the receiver" << std::endl;
      loop.run();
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
