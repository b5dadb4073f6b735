#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The running transition of a presentation, a dismissal or a size change.
// Blocks added alongside run on the main queue when the transition starts
// (or at once on the main queue when it already started); completion blocks
// run when it ends, after its duration on the clock.
// Threading: main thread only.
class UIViewControllerTransitionCoordinator
    : public std::enable_shared_from_this<UIViewControllerTransitionCoordinator> {
 public:
  explicit UIViewControllerTransitionCoordinator(double duration) : duration_(duration) {}

  double transitionDuration() const { return duration_; }
  bool isAnimated() const { return duration_ > 0; }
  bool isCompleted() const { return completed_; }

  // Either may be empty. Answers false once the transition has ended.
  bool animateAlongsideTransition(std::function<void()> animation,
                                  std::function<void()> completion);

  // Driven by the transition's owner.
  void start();
  void finish();

 private:
  double duration_;
  bool started_ = false;
  bool completed_ = false;
  std::vector<std::function<void()>> alongside_;
  std::vector<std::function<void()>> completions_;
};

}  // namespace platform
