#pragma once
// The package manager component (Components.Opkg's OpkgComponent): runs the box's package tool
// (/usr/bin/opkg on the box root) for one command at a time, beside the main loop, from an
// argument vector, and tells its callbacks what the tool reports, line by line, as events. When
// the tool has ended: EVENT_ERROR first when it failed, then EVENT_DONE. A box without the tool
// gets EVENT_ERROR and EVENT_DONE on the next pass of the main loop (never from within
// startCmd, so that a caller's constructor may start a command).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "e2/base/consoleapp.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/python/ref.hpp"

namespace e2 {

class OpkgComponent {
 public:
  enum Command { CMD_INSTALL = 0, CMD_LIST = 1, CMD_REMOVE = 2, CMD_UPDATE = 3, CMD_UPGRADE = 4, CMD_UPGRADE_LIST = 5 };
  enum Event {
    EVENT_INSTALL = 0,
    EVENT_DOWNLOAD = 1,
    EVENT_INFLATING = 2,
    EVENT_CONFIGURING = 3,
    EVENT_REMOVE = 4,
    EVENT_UPGRADE = 5,
    EVENT_LISTITEM = 9,
    EVENT_DONE = 10,
    EVENT_ERROR = 11,
    EVENT_MODIFIED = 12,
  };
  // What an event carries: nothing, a text (a package, a file, an error), or the fields of a
  // list item (name, version, description; name, old version, new version for upgrades).
  using Param = std::variant<std::monostate, std::string, std::vector<std::string>>;
  using Callback = std::function<void(int event, const Param& param)>;

  // The longest line read from the tool; the rest of a longer one is dropped.
  static constexpr std::size_t kLineMax = std::size_t{64} << 10;

  OpkgComponent();
  ~OpkgComponent();
  OpkgComponent(const OpkgComponent&) = delete;
  OpkgComponent& operator=(const OpkgComponent&) = delete;

  // Adds a callback; `key` is the Python callable it stands for (removeCallback finds it by it).
  int addCallback(Callback fn, python::Ref key = {});
  void removeCallback(int id);
  // Removes the callbacks whose key `matches` says is the one meant (Python compares callables
  // by equality: a bound method is made anew at each access).
  void removeCallbacksWhere(const std::function<bool(const python::Ref& key)>& matches);

  // Starts a command; `package` names the package of CMD_INSTALL and CMD_REMOVE. A command
  // while one runs is refused (logged), as is a package name that is empty or reads as an option.
  void startCmd(int cmd, const std::string& package = {});
  bool isRunning() const { return app_.running() || missingTimer_.isActive(); }
  // Ends the running command at once; no event follows.
  void stop();

  // The argument vector of a command (the tool's path first); empty for an unknown command.
  static std::vector<std::string> commandLine(int cmd, const std::string& package);
  // The event a line of the tool's output reports, with its parameter; -1 for none. `cmd` is the
  // running command (list items are read only for the list commands).
  static int parseLine(int cmd, std::string_view line, Param& param);

 private:
  void onData(std::string_view chunk, std::string& pending);
  void onLine(std::string_view line);
  void onClosed(int status);
  void emit(int event, const Param& param);

  struct Entry {
    int id;
    Callback fn;
    python::Ref key;
  };
  std::vector<Entry> callbacks_;
  int nextId_ = 1;
  int cmd_ = -1;
  std::string outPending_, errPending_;
  std::vector<std::string> errors_;  // the tool's error lines of this command
  ConsoleApp app_;
  eTimer missingTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace e2
