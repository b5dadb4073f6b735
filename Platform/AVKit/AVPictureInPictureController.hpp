#pragma once

#include <atomic>

namespace platform {

// Picture in Picture of the one player layer. This stand-in keeps only
// whether Picture in Picture is active; tests switch it.
// Threading: every member may be called from any thread.
class AVPictureInPictureController {
 public:
  bool isPictureInPictureActive() const { return active_.load(); }
  // Test knob: Picture in Picture starts (or stops).
  void setPictureInPictureActiveForTesting(bool active) { active_.store(active); }

 private:
  std::atomic<bool> active_{false};
};

}  // namespace platform
