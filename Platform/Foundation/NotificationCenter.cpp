/*
 * Registers observers and hands each posted notification to those that match. A post copies the
 * observer list under the mutex and then walks the copy unlocked, running blocks directly or
 * adding them to their queue. Since copies and queued operations can outlive a registration, each
 * observer also carries a removed flag that is tested before its block starts.
 */
#include "Platform/Foundation/NotificationCenter.hpp"

#include <algorithm>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/OperationQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {

// filtersObject_ records whether a sender was given, because the weak pointer alone reads as empty
// both when there was none and when it has died.
NotificationObserver::NotificationObserver(std::optional<std::string> name,
                                           const std::shared_ptr<void>& object,
                                           std::shared_ptr<OperationQueue> queue, Block block)
    : name_(std::move(name)),
      filtersObject_(object != nullptr),
      object_(object),
      queue_(std::move(queue)),
      block_(std::move(block)) {}

bool NotificationObserver::matches(const Notification& notification) const {
  if (name_ && *name_ != notification.name) return false;
  if (!filtersObject_) return true;
  // A sender that is gone matches nothing, even if its address is reused.
  auto object = object_.lock();
  return object && object.get() == notification.object.get();
}

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
  static auto* center = new PerLaunch<std::shared_ptr<NotificationCenter>>(
      [] { return std::make_shared<NotificationCenter>(); });
  return center->get();
}

NotificationCenter::Token NotificationCenter::addObserver(std::optional<std::string> name,
                                                          const std::shared_ptr<void>& object,
                                                          std::shared_ptr<OperationQueue> queue,
                                                          Block block) {
  // The constructor is private and open to this class as a friend; std::make_shared could not call
  // it.
  Token token(
      new NotificationObserver(std::move(name), object, std::move(queue), std::move(block)));
  std::lock_guard lock(mutex_);
  observers_.push_back(token);
  return token;
}

void NotificationCenter::removeObserver(const Token& token) {
  if (!token) return;
  std::lock_guard lock(mutex_);
  auto found = std::find(observers_.begin(), observers_.end(), token);
  // Returning before the flag is set leaves another centre's observer active.
  if (found == observers_.end()) return;
  // Erasing alone would not stop posts that already hold this token in their snapshot or in a
  // queued operation.
  token->removed_.store(true);
  observers_.erase(found);
}

void NotificationCenter::post(std::string name, std::shared_ptr<void> object, UserInfo userInfo) {
  post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<Token> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot = observers_;
  }
  std::shared_ptr<const Notification> queued;  // one copy shared by every queued block
  for (const auto& observer : snapshot) {
    if (observer->removed_.load() || !observer->matches(notification)) continue;
    const auto& queue = observer->queue_;
    // On the main thread, an observer on the main queue runs at once even when no operation is
    // current.
    bool inline_ = !queue || OperationQueue::current() == queue ||
                   (queue == OperationQueue::main() && DispatchQueue::isMainThread());
    if (inline_) {
      observer->block_(notification);
      continue;
    }
    // The caller's notification may be gone when the operation runs, so it is copied, but not
    // before an observer needs it.
    if (!queued) queued = std::make_shared<const Notification>(notification);
    queue->addOperation([observer, queued] {
      // Tested again because the observer may be removed between queueing and running.
      if (!observer->removed_.load()) observer->block_(*queued);
    });
  }
}

}  // namespace platform
