/*
 * Keeps the list that log() hands out: record() appends to it while logged() is on and drops the
 * animation otherwise.
 */
#include "Platform/UIKit/UIViewAnimation.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

std::vector<UIViewAnimation>& entries() {
  static auto* log = new PerLaunch<std::vector<UIViewAnimation>>();
  return log->get();
}

// A plain static, unlike the per-launch list, so the setting carries over to the next launch.
bool& logged() {
  static bool logged = false;
  return logged;
}

}  // namespace

void UIViewAnimation::setLoggedForTesting(bool on) {
  logged() = on;
}

const std::vector<UIViewAnimation>& UIViewAnimation::log() {
  return entries();
}

void UIViewAnimation::record(UIViewAnimation animation) {
  if (logged()) entries().push_back(std::move(animation));
}

}  // namespace platform
