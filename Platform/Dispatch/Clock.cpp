/*
 * Runs delayed work on dispatch queues, by real time or by a manual time that moves only when
 * advanced. The Clock functions forward to one scheduler, whose entries are sorted by deadline. In
 * real time a background thread hands over due entries; in manual time that thread sleeps and
 * advance() fires them on the caller's behalf. One mutex guards all state and is released before
 * work is handed over, so work may use the clock itself.
 */
#include "Platform/Dispatch/Clock.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Seconds since the first call; a steady clock does not jump when the wall clock is set.
double realNow() {
  static const auto origin = SteadyClock::now();
  return std::chrono::duration<double>(SteadyClock::now() - origin).count();
}

double realWallNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Entry {
  Clock::Token token;
  std::shared_ptr<DispatchQueue> queue;
  std::function<void()> work;
};

class Scheduler {
 public:
  static Scheduler& shared() {
    static auto* scheduler = [] {
      auto* made = new Scheduler();  // its thread may run until exit
      // Registered inside the one-time initialiser, so relaunch() is hooked up once.
      Launch::atRelaunch([made] { made->relaunch(); });
      return made;
    }();
    return *scheduler;
  }

  double now() {
    std::lock_guard lock(mutex_);
    return nowLocked();
  }

  double wallNow() {
    std::lock_guard lock(mutex_);
    if (!manual_) return realWallNow();
    // Wall time moves with manual time: with a wall start of 1000 and a manual origin of 5,
    // advancing to 7.5 gives 1002.5.
    return manualWallOrigin_ + (manualNow_ - manualOrigin_);
  }

  void useManual(double wallStart) {
    std::lock_guard lock(mutex_);
    // A second call changes nothing, not even the wall start.
    if (manual_) return;
    // Manual time begins at the present real time, so entries already pending keep the delay they
    // had left.
    manualNow_ = realNow();
    manualOrigin_ = manualNow_;
    manualWallOrigin_ = wallStart > 0 ? wallStart : realWallNow();
    manual_ = true;
    cv_.notify_all();
  }

  void useReal() {
    std::lock_guard lock(mutex_);
    // Pending entries keep their deadlines, now measured against real time, which may be behind a
    // manual time that was advanced.
    manual_ = false;
    cv_.notify_all();
  }

  // A new launch: real time again, and no work of the earlier one fires.
  void relaunch() {
    // Declared outside the lock so that the dropped work is destroyed after its release: a
    // destructor that called the clock would otherwise lock the mutex twice. lastToken_ is kept,
    // so an old token cannot match a new entry.
    decltype(entries_) dropped;
    {
      std::lock_guard lock(mutex_);
      manual_ = false;
      dropped.swap(entries_);
      keys_.clear();
      cv_.notify_all();
    }
  }

  bool isManual() {
    std::lock_guard lock(mutex_);
    return manual_;
  }

  Clock::Token schedule(double deadline, std::shared_ptr<DispatchQueue> queue,
                        std::function<void()> work) {
    std::lock_guard lock(mutex_);
    Clock::Token token = ++lastToken_;
    // The token breaks ties, so equal deadlines fire in the order they were scheduled: (2.0, 7)
    // comes before (2.0, 8).
    auto key = std::make_pair(deadline, token);
    entries_.emplace(key, Entry{token, std::move(queue), Launch::bind(std::move(work))});
    keys_.emplace(token, key);
    if (!started_) {
      started_ = true;
      std::thread([this] { run(); }).detach();
    }
    // The new entry may be due before the one the thread is waiting for, so it has to work out its
    // wait again.
    cv_.notify_all();
    return token;
  }

  bool cancel(Clock::Token token) {
    std::lock_guard lock(mutex_);
    auto it = keys_.find(token);
    // Also the answer for an entry already taken out to fire, which cancelling no longer stops.
    if (it == keys_.end()) return false;
    entries_.erase(it->second);
    keys_.erase(it);
    return true;
  }

  std::size_t pendingCount() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

  void advance(double seconds) {
    double target;
    {
      std::lock_guard lock(mutex_);
      // Written as a negation so that NaN is refused along with negative steps.
      if (!manual_ || !(seconds >= 0)) return;
      target = manualNow_ + seconds;
    }
    // Reads the first entry afresh each round, so work scheduled by fired work counts too. From
    // 10, advance(3) with entries at 11 and 12 fires each at its own time and ends at 13; if the
    // first adds one at 12.5, that fires as well.
    for (;;) {
      Entry entry;
      {
        std::lock_guard lock(mutex_);
        auto first = entries_.begin();
        // Sums of steps may miss a deadline by a rounding error.
        if (first == entries_.end() || first->first.first > target + 1e-9) {
          manualNow_ = std::max(manualNow_, target);
          break;
        }
        // An overdue entry must not move time backwards.
        manualNow_ = std::max(manualNow_, first->first.first);
        entry = std::move(first->second);
        keys_.erase(entry.token);
        entries_.erase(first);
      }
      fireAndWait(std::move(entry));
    }
    // Runs what the fired work has left on the main queue before the caller goes on.
    DispatchQueue::main()->drain();
  }

 private:
  double nowLocked() const { return manual_ ? manualNow_ : realNow(); }

  // Runs one due entry to its end before the next one is looked at.
  static void fireAndWait(Entry entry) {
    // Waiting here would block the thread that has to run the work, so it is drained in place.
    if (entry.queue->isMain() && DispatchQueue::isMainThread()) {
      entry.queue->async(std::move(entry.work));
      entry.queue->drain();
      return;
    }
    struct Done {
      std::mutex mutex;
      std::condition_variable cv;
      bool done = false;
    };
    // Shared with the block, which may finish after the wait below has given up.
    auto done = std::make_shared<Done>();
    entry.queue->async([work = std::move(entry.work), done] {
      work();
      std::lock_guard lock(done->mutex);
      done->done = true;
      done->cv.notify_all();
    });
    // Bounded, and pumping the main queue meanwhile, so that the work may
    // itself wait for the main queue.
    auto limit = SteadyClock::now() + std::chrono::seconds(10);
    std::unique_lock lock(done->mutex);
    while (!done->done && SteadyClock::now() < limit) {
      // Released while draining, or the work could not report that it is done.
      lock.unlock();
      DispatchQueue::main()->drain();
      lock.lock();
      done->cv.wait_for(lock, std::chrono::milliseconds(1), [&] { return done->done; });
    }
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (manual_ || entries_.empty()) {
        // Needs no predicate: the loop checks the state again after every wake-up, spurious ones
        // included.
        cv_.wait(lock);
        continue;
      }
      auto first = entries_.begin();
      double wait = first->first.first - realNow();
      if (wait > 0) {
        // The cap keeps a huge or infinite deadline from overflowing the wait; a deadline three
        // hours away just takes several rounds.
        cv_.wait_for(lock, std::chrono::duration<double>(std::min(wait, 3600.0)));
        continue;
      }
      Entry entry = std::move(first->second);
      keys_.erase(entry.token);
      entries_.erase(first);
      lock.unlock();
      // Only hands the work over, unlike advance(), so slow work does not hold up later entries.
      entry.queue->async(std::move(entry.work));
      // Lets go of the queue before the mutex is taken again.
      entry = {};
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  bool manual_ = false;
  double manualNow_ = 0;
  double manualOrigin_ = 0;
  double manualWallOrigin_ = 0;
  Clock::Token lastToken_ = 0;
  std::map<std::pair<double, Clock::Token>, Entry> entries_;
  // Finds an entry's key by token for cancel(). It must change together with entries_, under the
  // same lock.
  std::unordered_map<Clock::Token, std::pair<double, Clock::Token>> keys_;
  bool started_ = false;
};

}  // namespace

double Clock::now() {
  return Scheduler::shared().now();
}
double Clock::wallNow() {
  return Scheduler::shared().wallNow();
}
void Clock::useManual(double wallClockStart) {
  Scheduler::shared().useManual(wallClockStart);
}
void Clock::useReal() {
  Scheduler::shared().useReal();
}
bool Clock::isManual() {
  return Scheduler::shared().isManual();
}
void Clock::advance(double seconds) {
  Scheduler::shared().advance(seconds);
}
Clock::Token Clock::schedule(double deadline, std::shared_ptr<DispatchQueue> queue,
                             std::function<void()> work) {
  return Scheduler::shared().schedule(deadline, std::move(queue), std::move(work));
}
bool Clock::cancel(Token token) {
  return Scheduler::shared().cancel(token);
}
std::size_t Clock::pendingCount() {
  return Scheduler::shared().pendingCount();
}

}  // namespace platform
