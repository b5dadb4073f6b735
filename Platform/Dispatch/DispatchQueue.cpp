#include "Platform/Dispatch/DispatchQueue.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

// Captured while the library loads, which happens on the process's first thread.
const std::thread::id kMainThreadId = std::this_thread::get_id();

struct CurrentQueue {
  const DispatchQueue* raw = nullptr;
  std::weak_ptr<DispatchQueue> weak;
};
thread_local CurrentQueue tlsCurrent;

// Marks the calling thread as running an item of `queue` for its lifetime.
class CurrentQueueScope {
 public:
  CurrentQueueScope(const DispatchQueue* raw, std::weak_ptr<DispatchQueue> weak)
      : saved_(tlsCurrent) {
    tlsCurrent = {raw, std::move(weak)};
  }
  ~CurrentQueueScope() { tlsCurrent = saved_; }

 private:
  CurrentQueue saved_;
};

struct Task {
  std::function<void()> block;
  const DispatchQueue* raw = nullptr;
  std::weak_ptr<DispatchQueue> weak;
};

// Shared workers of the concurrent queues. A new worker starts whenever a
// task waits that no idle (or starting) worker will take, so that items
// blocked on semaphores never starve the others.
class WorkerPool {
 public:
  static WorkerPool& shared() {
    static auto* pool = new WorkerPool();  // outlives every queue
    return *pool;
  }

  void submit(Task task) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(task));
    if (tasks_.size() > static_cast<std::size_t>(idle_ + starting_) && threads_ < kMaxThreads) {
      ++threads_;
      ++starting_;
      std::thread([this] { run(); }).detach();
    }
    cv_.notify_one();
  }

 private:
  static constexpr int kMaxThreads = 512;

  void run() {
    std::unique_lock lock(mutex_);
    --starting_;
    for (;;) {
      ++idle_;
      cv_.wait(lock, [this] { return !tasks_.empty(); });
      --idle_;
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      {
        CurrentQueueScope scope(task.raw, task.weak);
        task.block();
      }
      task = {};
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
  int idle_ = 0;
  int starting_ = 0;
  int threads_ = 0;
};

class MainQueue final : public DispatchQueue {
 public:
  MainQueue() : DispatchQueue("com.apple.main-thread", QoS::userInteractive) {}

  void enqueue(std::function<void()> block) override {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(block));
    cv_.notify_all();
  }

  std::size_t drainItems() {
    std::size_t ran = 0;
    for (;;) {
      std::function<void()> block;
      {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return ran;
        block = std::move(items_.front());
        items_.pop_front();
      }
      CurrentQueueScope scope(this, weak_from_this());
      block();
      ++ran;
    }
  }

  // A new launch: what waits belongs to the earlier one and never runs.
  void dropItems() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(items_);
  }

  bool waitItems(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [this] { return !items_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> items_;
};

class SerialQueue final : public DispatchQueue {
 public:
  SerialQueue(std::string label, QoS qos)
      : DispatchQueue(std::move(label), qos), state_(std::make_shared<State>()) {}

  ~SerialQueue() override {
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
      state_->cv.notify_all();
    }
    if (!worker_.joinable()) return;
    // The last reference may be dropped by one of the queue's own items.
    if (worker_.get_id() == std::this_thread::get_id()) {
      worker_.detach();
    } else {
      worker_.join();
    }
  }

  void enqueue(std::function<void()> block) override {
    std::lock_guard lock(state_->mutex);
    state_->items.push_back(std::move(block));
    if (!worker_.joinable()) {
      state_->raw = this;
      state_->weak = weak_from_this();
      worker_ = std::thread([state = state_] { run(*state); });
    }
    state_->cv.notify_all();
  }

 private:
  // What the worker touches; it outlives the queue object when the worker was
  // detached.
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> items;
    bool stopping = false;
    const DispatchQueue* raw = nullptr;
    std::weak_ptr<DispatchQueue> weak;
  };

  static void run(State& state) {
    std::unique_lock lock(state.mutex);
    for (;;) {
      state.cv.wait(lock, [&] { return state.stopping || !state.items.empty(); });
      if (state.items.empty()) return;  // stopping, and every item ran
      auto block = std::move(state.items.front());
      state.items.pop_front();
      auto raw = state.raw;
      auto weak = state.weak;
      lock.unlock();
      {
        CurrentQueueScope scope(raw, std::move(weak));
        block();
      }
      block = nullptr;
      lock.lock();
    }
  }

  std::shared_ptr<State> state_;
  std::thread worker_;
};

class ConcurrentQueue final : public DispatchQueue {
 public:
  ConcurrentQueue(std::string label, QoS qos) : DispatchQueue(std::move(label), qos) {}

  void enqueue(std::function<void()> block) override {
    WorkerPool::shared().submit({std::move(block), this, weak_from_this()});
  }
};

MainQueue& mainQueue() {
  static auto* queue = [] {
    auto* made = new std::shared_ptr<MainQueue>(std::make_shared<MainQueue>());
    Launch::atRelaunch([main = made->get()] { main->dropItems(); });
    return made;
  }();
  return **queue;
}

}  // namespace

bool DispatchQueue::isMainThread() {
  return std::this_thread::get_id() == kMainThreadId;
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
  return mainQueue().shared_from_this();
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(QoS qos) {
  static auto* queues = [] {
    auto* list = new std::shared_ptr<DispatchQueue>[5];
    const char* labels[] = {"com.apple.root.background-qos", "com.apple.root.utility-qos",
                            "com.apple.root.default-qos", "com.apple.root.user-initiated-qos",
                            "com.apple.root.user-interactive-qos"};
    for (int i = 0; i < 5; ++i) {
      list[i] = std::make_shared<ConcurrentQueue>(labels[i], static_cast<QoS>(i));
    }
    return list;
  }();
  return queues[static_cast<int>(qos)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::make(std::string label, Attributes attributes,
                                                   QoS qos) {
  if (attributes == Attributes::concurrent) {
    return std::make_shared<ConcurrentQueue>(std::move(label), qos);
  }
  return std::make_shared<SerialQueue>(std::move(label), qos);
}

bool DispatchQueue::isMain() const {
  return this == &mainQueue();
}

void DispatchQueue::asyncAfter(DispatchTime deadline, std::function<void()> block) {
  Clock::schedule(deadline.seconds, shared_from_this(), std::move(block));
}

void DispatchQueue::asyncAfter(DispatchTime deadline,
                               const std::shared_ptr<DispatchWorkItem>& item) {
  asyncAfter(deadline, [item] { item->perform(); });
}

void DispatchQueue::sync(const std::function<void()>& block) {
  if (isCurrent() || (isMain() && isMainThread())) {
    block();
    return;
  }
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  enqueue(Launch::bind([&] {
    block();
    std::lock_guard lock(mutex);
    done = true;
    cv.notify_all();
  }));
  std::unique_lock lock(mutex);
  cv.wait(lock, [&] { return done; });
}

bool DispatchQueue::isCurrent() const {
  return tlsCurrent.raw == this;
}

std::shared_ptr<DispatchQueue> DispatchQueue::current() {
  return tlsCurrent.weak.lock();
}

std::size_t DispatchQueue::drain() {
  if (!isMain() || !isMainThread()) return 0;
  return mainQueue().drainItems();
}

bool DispatchQueue::waitForWork(std::chrono::milliseconds timeout) {
  if (!isMain()) return false;
  return mainQueue().waitItems(timeout);
}

}  // namespace platform
