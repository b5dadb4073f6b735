#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// The connections of a loopback server: each accepted one runs on a thread of
// its own (a fixed pool would let connections kept alive hold back new ones),
// and `accepted` hears of each. shutdown() joins them all.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::function<void()> accepted) : accepted_(std::move(accepted)) {}
  ~ConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> connection) override;
  void shutdown() override;

  // Shuts the reading side of every connection of this process accepted on
  // `port` of 127.0.0.1: one waiting for a next request ends at once instead
  // of at the keep-alive time-out; an answer on its way still goes out. Call
  // once the server accepts no more.
  static void endWaitingConnections(int port);

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  std::function<void()> accepted_;
  std::mutex mutex_;
  std::vector<Running> running_;
};

}  // namespace testsupport
