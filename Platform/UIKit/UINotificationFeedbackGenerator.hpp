#pragma once

#include <vector>

namespace platform {

// Haptic feedback for the outcome of a task. Nothing is felt here: each
// signal is recorded, per launch, for tests to read.
// Threading: main thread only.
class UINotificationFeedbackGenerator {
 public:
  // The platform's raw values.
  enum class FeedbackType { success = 0, warning = 1, error = 2 };

  void notificationOccurred(FeedbackType type);
  // Every signal of this launch, oldest first, from any generator.
  static std::vector<FeedbackType> occurred();
};

}  // namespace platform
