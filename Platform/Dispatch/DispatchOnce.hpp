#pragma once

#include <functional>
#include <mutex>

namespace platform {

// Runs a block at most once, whichever thread gets there first; the others
// wait until it finished.
class DispatchOnce {
 public:
  void perform(const std::function<void()>& block) { std::call_once(flag_, block); }

 private:
  std::once_flag flag_;
};

}  // namespace platform
