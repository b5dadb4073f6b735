#pragma once

#include <mutex>
#include <shared_mutex>

namespace platform {

// Work that must not run once the process exits: libraries it calls may be
// torn down, folders it writes to may have been removed. Such work runs
// holding a pass of its gate; closing the gate (from an exit handler) waits
// for the passes under way, and a pass asked for afterwards is refused.
// Threading: any thread. Keep a pass short: closing waits for it.
class ExitGate {
 public:
  class Pass {
   public:
    explicit Pass(ExitGate& gate) : lock_(gate.mutex_), open_(!gate.closed_) {}
    explicit operator bool() const { return open_; }

   private:
    std::shared_lock<std::shared_mutex> lock_;
    bool open_;
  };

  // Waits for the passes under way; every later pass is refused.
  void close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
  }

  // Whether passes are refused now: a write refused for that is expected
  // and needs no report.
  bool closed() {
    std::shared_lock lock(mutex_);
    return closed_;
  }

  // The gate of the file writes that can run while the process exits (a
  // defaults suite, a cache entry, a store written from a queue): a late
  // one could bring back a folder that an exit handler removed, or leave
  // half a file there. It closes from an exit handler registered at its
  // first use, so before the handlers registered earlier (a host's clean-up
  // of its folders) run: use it as soon as such a writer is set up.
  static ExitGate& fileWrites();

 private:
  std::shared_mutex mutex_;
  bool closed_ = false;
};

}  // namespace platform
