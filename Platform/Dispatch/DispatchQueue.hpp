#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {

// Queues of work.
// - main(): a FIFO that the host (or a test) pumps with drain() from the main
//   thread, the thread that loaded the process.
// - serial queues: one worker thread each, items run one at a time in order.
// - concurrent queues and global(qos): items run on a shared pool that grows
//   when every worker is blocked, so a work item may wait on a semaphore.
// sync() on the queue that is running the caller runs the block inline instead
// of deadlocking; sync() to main from the main thread likewise.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  enum class QoS { background, utility, defaultQoS, userInitiated, userInteractive };
  enum class Attributes { serial, concurrent };

  static std::shared_ptr<DispatchQueue> main();
  static std::shared_ptr<DispatchQueue> global(QoS qos = QoS::defaultQoS);
  static std::shared_ptr<DispatchQueue> make(std::string label,
                                             Attributes attributes = Attributes::serial,
                                             QoS qos = QoS::defaultQoS);

  virtual ~DispatchQueue() = default;

  const std::string& label() const { return label_; }
  QoS qos() const { return qos_; }
  bool isMain() const;

  // Items run in the launch of the code that queued them (see PerLaunch).
  void async(std::function<void()> block) { enqueue(Launch::bind(std::move(block))); }
  void async(const std::shared_ptr<DispatchWorkItem>& item) {
    async([item] { item->perform(); });
  }
  void asyncAfter(DispatchTime deadline, std::function<void()> block);
  void asyncAfter(DispatchTime deadline, const std::shared_ptr<DispatchWorkItem>& item);

  void sync(const std::function<void()>& block);
  template <class F>
  requires(!std::is_void_v<std::invoke_result_t<F>>) auto sync(F&& f) -> std::invoke_result_t<F> {
    std::optional<std::invoke_result_t<F>> result;
    sync(std::function<void()>([&] { result.emplace(f()); }));
    return std::move(*result);
  }

  // True when the calling thread is running an item of this queue.
  bool isCurrent() const;
  // The queue whose item the calling thread is running, if any.
  static std::shared_ptr<DispatchQueue> current();

  // Main queue only, from the main thread: runs the items that are waiting,
  // including those they add, and returns how many ran.
  std::size_t drain();
  // Main queue only: waits until an item is waiting or `timeout` passes.
  bool waitForWork(std::chrono::milliseconds timeout);

  static bool isMainThread();

 protected:
  DispatchQueue(std::string label, QoS qos) : label_(std::move(label)), qos_(qos) {}
  virtual void enqueue(std::function<void()> block) = 0;

 private:
  std::string label_;
  QoS qos_;
};

}  // namespace platform
