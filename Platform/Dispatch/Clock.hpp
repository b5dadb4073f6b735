#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class DispatchQueue;

// The one process-wide clock. Deadlines of asyncAfter, timers, periodic
// observers and animations all read it. Real (steady) by default; tests switch
// it to manual and move it with advance().
//
// Threading: every member is safe to call from any thread. advance() should
// be called from the main thread: due work aimed at the main queue then runs
// inline, in deadline order, before later deadlines are looked at.
class Clock {
 public:
  using Token = std::uint64_t;

  // Seconds since an arbitrary origin; never goes back.
  static double now();
  // Seconds since 1970 (the wall clock), moving with now() when manual.
  static double wallNow();

  static void useManual(double wallClockStart = 0);  // 0: the real wall time
  static void useReal();
  static bool isManual();

  // Manual clock only: moves time forward by `seconds`, firing every piece of
  // work that falls due, in deadline order, and waits for each to finish
  // before looking at the next (so that chains of timers are deterministic).
  static void advance(double seconds);

  // Runs `work` on `queue` at `deadline` (a value of now()).
  static Token schedule(double deadline, std::shared_ptr<DispatchQueue> queue,
                        std::function<void()> work);
  // Returns false when the work already fired or was cancelled.
  static bool cancel(Token token);
  // Number of pieces of work still waiting for their deadline.
  static std::size_t pendingCount();
};

}  // namespace platform
