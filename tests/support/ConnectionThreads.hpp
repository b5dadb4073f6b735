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
  // Lets the socket listening on `port` of 127.0.0.1 queue as many
  // connections as the system allows until they are accepted. httplib
  // listens with a queue of 5: a client that opens dozens at once (a
  // session's transfers all started together) would have the system drop
  // the rest's connection attempts, each tried again only after 1, 3, 7,
  // 15, 31 and 63 s. Call before the server accepts.
  static void queueEveryConnectionAttempt(int port);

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
