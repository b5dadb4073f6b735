/*
 * Implements the kinds of queue behind DispatchQueue: the main queue that drain() pumps, serial
 * queues that each hold one thread while in use, and concurrent queues that share a pool of
 * workers. A block that sync() does not run inline goes through the virtual enqueue(), is taken
 * out under a mutex and runs with that mutex released, so it can queue more work. While it runs, a
 * thread-local record names its queue; isCurrent(), current() and sync() rely on that record. The
 * pools and the main and global queues are never freed, so detached threads can use them until the
 * process ends.
 */
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

// Captured while the library loads, which happens on the process's first thread.
const std::thread::id kMainThreadId = std::this_thread::get_id();

struct CurrentQueue {
  // Only compared, never followed, since it can outlast the queue it points to; `weak` is what
  // current() turns into an owner.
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
  // Restoring instead of clearing keeps nesting right: after a main-queue item calls drain(), the
  // outer item still counts as running on its queue.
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
    // A worker stays counted in idle_ until it holds the mutex again, so the queue length has to
    // be compared with the count. With one idle worker, a first task gives 1 > 1 and starts
    // nothing; a second one submitted before that worker wakes gives 2 > 1 and starts a thread. At
    // kMaxThreads, tasks wait for a worker to come free.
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
      // Destroys the block's captures before the mutex is taken again, because their destructors
      // may submit work and would otherwise block on it.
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
        // Held just long enough to take one item, so the block itself can enqueue here; a later
        // turn of the loop runs what it added.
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
    // Declared before the lock so that it is destroyed after the unlock; a capture whose
    // destructor enqueues here would otherwise deadlock.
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

// Threads of serial queues that are gone, kept for the next ones: a queue
// made for each playback takes a waiting thread instead of starting one.
class SerialThreads {
 public:
  static SerialThreads& shared() {
    static auto* threads = new SerialThreads();  // outlives every queue
    return *threads;
  }

  void run(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    if (!idle_.empty()) {
      Parked* parked = idle_.back();
      idle_.pop_back();
      parked->job = std::move(job);
      parked->cv.notify_one();
      return;
    }
    lock.unlock();
    std::thread([this, job = std::move(job)]() mutable { serve(std::move(job)); }).detach();
  }

 private:
  static constexpr std::size_t kMaxIdle = 16;

  // Lives on the stack of its thread in serve(). The pointer in idle_ stays valid because the
  // thread cannot leave its wait until run() has removed the pointer and set a job.
  struct Parked {
    std::condition_variable cv;
    std::function<void()> job;
  };

  void serve(std::function<void()> job) {
    Parked parked;
    for (;;) {
      job();
      job = nullptr;
      std::unique_lock lock(mutex_);
      // With 16 threads already parked, a seventeenth that finishes its job ends here.
      if (idle_.size() >= kMaxIdle) return;
      idle_.push_back(&parked);
      parked.cv.wait(lock, [&] { return parked.job != nullptr; });
      job = std::exchange(parked.job, nullptr);
    }
  }

  std::mutex mutex_;
  std::vector<Parked*> idle_;
};

class SerialQueue final : public DispatchQueue {
 public:
  SerialQueue(std::string label, QoS qos)
      : DispatchQueue(std::move(label), qos), state_(std::make_shared<State>()) {}

  // Waits until every item ran, unless the last reference was dropped by one
  // of the queue's own items.
  ~SerialQueue() override {
    // A queue that never got an item has no worker to wait for, and the worker itself cannot wait
    // for its own end. In that second case run() carries on with the shared State and finishes
    // what is left.
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->cv.notify_all();
    if (!state_->started || state_->worker == std::this_thread::get_id()) return;
    state_->cv.wait(lock, [&] { return state_->finished; });
  }

  void enqueue(std::function<void()> block) override {
    std::lock_guard lock(state_->mutex);
    state_->items.push_back(std::move(block));
    if (!state_->started) {
      state_->started = true;
      // Filled in here and not in the constructor, where weak_from_this() is still empty.
      state_->raw = this;
      state_->weak = weak_from_this();
      // The job owns the State but not the queue; capturing the queue would keep it alive and its
      // destructor would never run.
      SerialThreads::shared().run([state = state_] { run(*state); });
    }
    state_->cv.notify_all();
  }

 private:
  // What the worker touches; it outlives the queue object when the queue was
  // dropped by one of its own items.
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> items;
    bool started = false;
    bool stopping = false;
    bool finished = false;
    std::thread::id worker;
    const DispatchQueue* raw = nullptr;
    std::weak_ptr<DispatchQueue> weak;
  };

  static void run(State& state) {
    std::unique_lock lock(state.mutex);
    state.worker = std::this_thread::get_id();
    for (;;) {
      // Stopping alone does not end the loop: items left in the deque still run, and the break
      // comes once it is empty.
      state.cv.wait(lock, [&] { return state.stopping || !state.items.empty(); });
      if (state.items.empty()) break;  // stopping, and every item ran
      auto block = std::move(state.items.front());
      state.items.pop_front();
      auto raw = state.raw;
      auto weak = state.weak;
      lock.unlock();
      {
        CurrentQueueScope scope(raw, std::move(weak));
        block();
      }
      // The captures may hold the last reference to this queue, whose destructor locks the same
      // mutex, so they must go while it is released.
      block = nullptr;
      lock.lock();
    }
    // The thread goes back to SerialThreads and may serve another queue, so its id must no longer
    // stand for this one.
    state.worker = {};
    state.finished = true;
    state.cv.notify_all();
  }

  std::shared_ptr<State> state_;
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
    // The raw pointer stays valid because the shared_ptr that owns the queue is leaked.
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
    // The labels must keep the order of the QoS enumerators, since the value is the index:
    // userInitiated is 3 and gets the fourth label.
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
  // perform() checks for cancellation when it runs, so cancelling the item before then still takes
  // effect after the deadline is set.
  asyncAfter(deadline, [item] { item->perform(); });
}

void DispatchQueue::sync(const std::function<void()>& block) {
  // The second test covers the main thread outside any item: it is the one that pumps the main
  // queue, so waiting here would wait for itself.
  if (isCurrent() || (isMain() && isMainThread())) {
    block();
    return;
  }
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  enqueue(Launch::bind([&] {
    block();
    // Notifying under the lock keeps the caller from returning, and destroying `cv` and `mutex` on
    // its stack, before notify_all() is done with them.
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
