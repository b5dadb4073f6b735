#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Notification.hpp"

namespace platform {

class OperationQueue;

// The token of one observer. It stays registered until removeObserver() is
// called with it; dropping the token does not remove it.
class NotificationObserver {
 public:
  using Block = std::function<void(const Notification&)>;

 private:
  friend class NotificationCenter;
  NotificationObserver(std::optional<std::string> name, const std::shared_ptr<void>& object,
                       std::shared_ptr<OperationQueue> queue, Block block);
  bool matches(const Notification& notification) const;

  const std::optional<std::string> name_;  // none: every name
  const bool filtersObject_;
  const std::weak_ptr<void> object_;  // never keeps the sender alive
  const std::shared_ptr<OperationQueue> queue_;
  const Block block_;
  std::atomic<bool> removed_{false};
};

// Delivers posted notifications to matching observers, in the order they were
// added.
//
// Threading: every member may be called from any thread. Blocks run without
// any lock held, so a block may post, add or remove observers. An observer
// without a queue runs synchronously on the posting thread; one with a queue
// runs on that queue: inline when the posting thread is already running an
// operation of that queue (or is the main thread and the queue is the main
// operation queue), otherwise the post enqueues it and returns without
// waiting, so a post can never deadlock on a busy queue. Once
// removeObserver() returns, the observer's block is not started again (a
// call already running on another thread finishes). Observers added during a
// post are not called for that post.
class NotificationCenter {
 public:
  using Token = std::shared_ptr<NotificationObserver>;
  using Block = NotificationObserver::Block;

  // The process-wide centre: created on first use, never destroyed.
  static std::shared_ptr<NotificationCenter> defaultCenter();

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // `name` none: every name. `object` empty: every sender; otherwise only
  // notifications whose object is that same object (not kept alive here).
  Token addObserver(std::optional<std::string> name, const std::shared_ptr<void>& object,
                    std::shared_ptr<OperationQueue> queue, Block block);
  // Ignores empty tokens and tokens of other centres.
  void removeObserver(const Token& token);

  void post(const Notification& notification);
  void post(std::string name, std::shared_ptr<void> object = nullptr, UserInfo userInfo = {});

 private:
  std::mutex mutex_;  // guards observers_ only
  std::vector<Token> observers_;
};

}  // namespace platform
