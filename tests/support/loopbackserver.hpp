#pragma once
// A small HTTP server on 127.0.0.1 at a port the system picks, for tests of code that
// downloads or posts. Routes go on server() before start(). The server runs in its own thread
// and stops when the object goes; a test that hangs is ended by CTest's time-out, never by a
// clock of the server's own, which a slow machine could run out of while the test is right.
// Handlers that must not answer wait with holdUntilReleased() until the server stops.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace kelvo::test {

// An answer that never says its length and runs on (to 1 GiB): `pattern` over and over, written
// in pieces of at least 64 KiB, so that a reader's bound on bytes (16 MiB, say) is met in a few
// hundred writes, however slow a loaded machine makes each: what happens is decided by bytes, not
// by how many writes the machine manages within a reader's time. `sent` and `writes` say how far
// it got. It must outlive the server that serves it.
class EndlessAnswer {
 public:
  static constexpr std::size_t kPiece = 64 * 1024;
  static constexpr std::size_t kEnd = std::size_t{1} << 30;

  void serve(httplib::Response& res, const std::string& pattern) {
    std::string piece;
    while (piece.size() < kPiece) piece += pattern.empty() ? std::string(kPiece, 'x') : pattern;
    res.set_chunked_content_provider("text/plain", [this, piece](std::size_t offset, httplib::DataSink& sink) {
      ++writes;
      if (offset >= kEnd || !sink.write(piece.data(), piece.size())) return false;
      sent = offset + piece.size();
      return true;
    });
  }

  std::atomic<std::size_t> sent{0}, writes{0};
};

class LoopbackServer {
 public:
  LoopbackServer() = default;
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
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
    server_.stop();
    if (listener_.joinable()) listener_.join();
  }

  // Blocks a handler until the server stops.
  void holdUntilReleased() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return released_; });
  }

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread listener_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
};

}  // namespace kelvo::test
