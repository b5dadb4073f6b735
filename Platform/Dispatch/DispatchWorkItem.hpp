#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace platform {

// A block of work that can be cancelled before it runs. Cancelling does not
// stop a run that already started.
class DispatchWorkItem {
 public:
  explicit DispatchWorkItem(std::function<void()> block) : block_(std::move(block)) {}
  static std::shared_ptr<DispatchWorkItem> make(std::function<void()> block) {
    return std::make_shared<DispatchWorkItem>(std::move(block));
  }

  void perform() {
    if (!cancelled_.load()) block_();
  }
  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load(); }

 private:
  std::function<void()> block_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace platform
