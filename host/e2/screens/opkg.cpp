/*
 * Runs the package tool as a child process and turns its output into events. startCmd checks the
 * request and starts the process; onData cuts both output streams into lines, parseLine classifies
 * each, and emit hands the result to the callbacks. onClosed flushes what is left and reports the
 * end. A callback may destroy the component, so code that goes on after an emit first checks a
 * weak pointer to alive_ and touches no member once it has expired.
 */
#include "e2/screens/opkg.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"

namespace e2 {

namespace {

constexpr const char* kTool = "/usr/bin/opkg";

// Strips the end only: leading blanks must stay, because parseLine knows an error line by its " *
// " start.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The first word of s.
std::string firstWord(std::string_view s) {
  const auto end = s.find(' ');
  return std::string(s.substr(0, end));
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// What follows `prefix`, without a closing full stop or ellipsis.
std::string after(std::string_view line, std::string_view prefix) {
  // The caller must have matched the prefix already. "Configuring foo." with prefix "Configuring "
  // gives "foo".
  std::string_view rest = line.substr(prefix.size());
  while (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  return std::string(rest);
}

}  // namespace

OpkgComponent::OpkgComponent() {
  missingTimer_.callback().append([this] {
    const std::weak_ptr<bool> alive = alive_;
    emit(EVENT_ERROR, std::string("the package tool ") + kTool + " is not on the box");
    if (!alive.expired()) emit(EVENT_DONE, {});
  });
}

// The weak pointers expire when alive_ is released; as the last declared member it is destroyed
// first, before the timer, app_ and the callbacks.
OpkgComponent::~OpkgComponent() { *alive_ = false; }

int OpkgComponent::addCallback(Callback fn, python::Ref key) {
  callbacks_.push_back({nextId_, std::move(fn), std::move(key)});
  return nextId_++;
}

void OpkgComponent::removeCallback(int id) {
  std::erase_if(callbacks_, [id](const Entry& e) { return e.id == id; });
}

void OpkgComponent::removeCallbacksWhere(const std::function<bool(const python::Ref& key)>& matches) {
  // Entries added without a key are never matched, so they can be removed only by id.
  std::erase_if(callbacks_, [&matches](const Entry& e) { return e.key && matches(e.key); });
}

std::vector<std::string> OpkgComponent::commandLine(int cmd, const std::string& package) {
  const std::string tool = boxPath(kTool).string();
  switch (cmd) {
    case CMD_UPDATE: return {tool, "update"};
    case CMD_UPGRADE: return {tool, "upgrade"};
    case CMD_LIST: return {tool, "list"};
    case CMD_UPGRADE_LIST: return {tool, "list-upgradable"};
    case CMD_INSTALL: return {tool, "install", package};
    case CMD_REMOVE: return {tool, "remove", package};
    default: return {};
  }
}

// A refused request leaves cmd_ and the buffers as they were and emits no event, so a caller
// waiting for EVENT_DONE gets none from it.
void OpkgComponent::startCmd(int cmd, const std::string& package) {
  if (isRunning()) {
    log::warning("package manager: a command runs already; command {} is not started", cmd);
    return;
  }
  if ((cmd == CMD_INSTALL || cmd == CMD_REMOVE) && (package.empty() || package.front() == '-')) {
    log::warning("package manager: {} is no package name", log::quote(package));
    return;
  }
  const std::vector<std::string> argv = commandLine(cmd, package);
  if (argv.empty()) {
    log::warning("package manager: unknown command {}", cmd);
    return;
  }
  cmd_ = cmd;
  // stop() leaves half-read lines behind; they must not be joined to this command's output.
  outPending_.clear();
  errPending_.clear();
  const std::filesystem::path tool = argv.front();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(tool, ec) || ::access(tool.c_str(), X_OK) != 0) {
    log::warning("package manager: {} is not on the box", kTool);
    // The active timer counts as running, so a further command is refused until this report has
    // gone out.
    missingTimer_.start(0, true);
    return;
  }
  app_.onStdout = [this](std::string_view chunk) { onData(chunk, outPending_); };
  app_.onStderr = [this](std::string_view chunk) { onData(chunk, errPending_); };
  app_.onClosed = [this](int status) { onClosed(status); };
  if (app_.execute(argv) != 0) {
    missingTimer_.start(0, true);
  }
}

void OpkgComponent::stop() {
  // Cancels a pending missing-tool report as well, so that nothing is emitted after a stop.
  missingTimer_.stop();
  app_.kill();
}

// Chunks may end in mid-line. With "Installing a\nConf", the line "Installing a" is handled now
// and "Conf" waits in pending for the next chunk. Each stream has its own buffer, so halves of
// their lines never mix.
void OpkgComponent::onData(std::string_view chunk, std::string& pending) {
  const std::weak_ptr<bool> alive = alive_;
  pending.append(chunk);
  std::size_t start = 0;
  for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n', start)) {
    const std::string line = pending.substr(start, std::min(nl - start, kLineMax));
    start = nl + 1;
    onLine(line);
    // pending is a member of the component, so it must not be touched, not even by the erase
    // below, once a callback has destroyed it.
    if (alive.expired()) return;
  }
  pending.erase(0, start);
  // A line longer than the bound: what is read of it so far stands for it, the rest is dropped.
  if (pending.size() > kLineMax) pending.resize(kLineMax);
}

int OpkgComponent::parseLine(int cmd, std::string_view line, Param& param) {
  line = trimmed(line);
  param = std::monostate{};
  if (line.empty()) return -1;
  // Tested before the list format, so errors are reported during list commands too. The "Collected
  // errors:" heading carries no message and gives no event.
  if (startsWith(line, " * ") || startsWith(line, "Collected errors:")) {
    if (startsWith(line, "Collected errors:")) return -1;
    param = std::string(line.substr(3));
    return EVENT_ERROR;
  }
  if (startsWith(line, "Downloading ")) {
    param = after(line, "Downloading ");
    return EVENT_DOWNLOAD;
  }
  if (startsWith(line, "Inflating ")) {
    param = after(line, "Inflating ");
    return EVENT_INFLATING;
  }
  if (startsWith(line, "Configuring ")) {
    param = after(line, "Configuring ");
    return EVENT_CONFIGURING;
  }
  if (startsWith(line, "Installing ")) {
    // "Installing foo (1.0) on root" gives "foo": 11 is the length of the prefix, and the offsets
    // below are derived the same way.
    param = firstWord(line.substr(11));
    return EVENT_INSTALL;
  }
  if (startsWith(line, "Upgrading ")) {
    param = firstWord(line.substr(10));
    return EVENT_UPGRADE;
  }
  // Must come before the shorter "Removing " test, which would match too and report "package" as
  // the name.
  if (startsWith(line, "Removing package ")) {
    param = firstWord(line.substr(17));
    return EVENT_REMOVE;
  }
  if (startsWith(line, "Removing ")) {
    param = firstWord(line.substr(9));
    return EVENT_REMOVE;
  }
  if (startsWith(line, "Configuration file '")) {
    std::string_view rest = line.substr(20);
    param = std::string(rest.substr(0, rest.find('\'')));
    return EVENT_MODIFIED;
  }
  if (cmd == CMD_LIST || cmd == CMD_UPGRADE_LIST) {
    // name - version - description (or the new version); the last field may hold " - " itself.
    const auto first = line.find(" - ");
    if (first == std::string_view::npos) return -1;
    // "foo - 1.0 - A - B" gives "foo", "1.0", "A - B"; "foo - 1.0" gives an empty third field, so
    // a list item has three fields in either case.
    std::vector<std::string> fields{std::string(line.substr(0, first))};
    std::string_view rest = line.substr(first + 3);
    const auto second = rest.find(" - ");
    fields.emplace_back(rest.substr(0, second));
    fields.emplace_back(second == std::string_view::npos ? std::string_view() : rest.substr(second + 3));
    param = std::move(fields);
    return EVENT_LISTITEM;
  }
  return -1;
}

void OpkgComponent::onLine(std::string_view line) {
  Param param;
  const int event = parseLine(cmd_, line, param);
  if (event >= 0) emit(event, param);
}

void OpkgComponent::onClosed(int status) {
  const std::weak_ptr<bool> alive = alive_;
  // A last line without a newline is still in its buffer; it is handled before the closing events
  // so that EVENT_DONE stays last.
  for (std::string* pending : {&outPending_, &errPending_}) {
    if (pending->empty()) continue;
    const std::string line = std::move(*pending);
    pending->clear();
    onLine(line);
    if (alive.expired()) return;
  }
  if (status != 0) {
    log::warning("package manager: {} ended with status {}", kTool, status);
    emit(EVENT_ERROR, std::string("the package tool ended with status ") + std::to_string(status));
    if (alive.expired()) return;
  }
  emit(EVENT_DONE, {});
}

void OpkgComponent::emit(int event, const Param& param) {
  const std::weak_ptr<bool> alive = alive_;
  // A copy: a callback may add or remove callbacks, or end the component.
  const std::vector<Entry> callbacks = callbacks_;
  for (const auto& entry : callbacks) {
    if (alive.expired()) return;
    // Looks in the live list, so a callback removed by an earlier one is skipped; one added
    // meanwhile is not in the copy and waits for the next event.
    const bool present = std::any_of(callbacks_.begin(), callbacks_.end(), [&](const Entry& e) { return e.id == entry.id; });
    if (!present) continue;
    // One callback's exception is logged and the remaining ones still run.
    try {
      entry.fn(event, param);
    } catch (const std::exception& ex) {
      log::error("package manager: a callback failed: {}", log::quote(ex.what(), log::kQuoteMessageMax));
    }
  }
}

}  // namespace e2
