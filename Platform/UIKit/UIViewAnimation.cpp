#include "Platform/UIKit/UIViewAnimation.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

std::vector<UIViewAnimation>& entries() {
  static auto* log = new PerLaunch<std::vector<UIViewAnimation>>();
  return log->get();
}

}  // namespace

const std::vector<UIViewAnimation>& UIViewAnimation::log() {
  return entries();
}

void UIViewAnimation::record(UIViewAnimation animation) {
  entries().push_back(std::move(animation));
}

}  // namespace platform
