/*
 * Holds blocks in two lists until the transition's owner drives it: start() hands one list to the
 * main queue, finish() runs the other directly in its caller, and a flag for each makes repeated
 * calls do nothing.
 */
#include "Platform/UIKit/UIViewControllerTransitionCoordinator.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace platform {

bool UIViewControllerTransitionCoordinator::animateAlongsideTransition(
    std::function<void()> animation, std::function<void()> completion) {
  if (completed_) return false;
  if (animation) {
    if (started_) {
      DispatchQueue::main()->async(std::move(animation));
    } else {
      alongside_.push_back(std::move(animation));
    }
  }
  if (completion) completions_.push_back(std::move(completion));
  return true;
}

void UIViewControllerTransitionCoordinator::start() {
  if (started_) return;
  started_ = true;
  DispatchQueue::main()->async([self = shared_from_this(), blocks = std::move(alongside_)] {
    for (const auto& block : blocks) block();
  });
  alongside_.clear();
}

void UIViewControllerTransitionCoordinator::finish() {
  if (completed_) return;
  completed_ = true;
  // With completed_ already true, a block that tries to register more is refused.
  auto blocks = std::move(completions_);
  completions_.clear();
  for (const auto& block : blocks) block();
}

}  // namespace platform
