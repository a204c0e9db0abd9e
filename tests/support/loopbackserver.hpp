#pragma once
// A small HTTP server on 127.0.0.1 at a port the system picks, for tests of code that
// downloads or posts. Routes go on server() before start(). The server runs in its own thread,
// stops when the object goes, and stops by itself after a lifetime limit in any case, so a
// test that forgets it never hangs. Handlers that must not answer wait with holdUntilReleased().
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace kelvo::test {

class LoopbackServer {
 public:
  explicit LoopbackServer(std::chrono::seconds lifetime = std::chrono::seconds(60)) : lifetime_(lifetime) {}
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return server_; }

  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the listener runs would find nothing to stop, and the listener would then
    // run for good: start() returns only once it runs.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      cv_.wait_for(lock, lifetime_, [this] { return stopping_; });
      released_ = true;
      cv_.notify_all();
      lock.unlock();
      server_.stop();
    });
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      released_ = true;
    }
    cv_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    server_.stop();
    if (listener_.joinable()) listener_.join();
  }

  // Blocks a handler until the server stops (at most `limit`).
  void holdUntilReleased(std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, limit, [this] { return released_; });
  }

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  std::chrono::seconds lifetime_;
  int port_ = 0;
  std::thread listener_;
  std::thread watchdog_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool released_ = false;
};

}  // namespace kelvo::test
