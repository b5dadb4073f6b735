/*
 * Checks for the main thread, then appends each signal to one list that all generators share and
 * that is obtained through PerLaunch.
 */
#include "Platform/UIKit/UINotificationFeedbackGenerator.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {
namespace {

std::vector<UINotificationFeedbackGenerator::FeedbackType>& signals() {
  static auto* list = new PerLaunch<std::vector<UINotificationFeedbackGenerator::FeedbackType>>;
  return list->get();
}

}  // namespace

void UINotificationFeedbackGenerator::notificationOccurred(FeedbackType type) {
  MainThreadChecker::check("UINotificationFeedbackGenerator.notificationOccurred");
  signals().push_back(type);
}

std::vector<UINotificationFeedbackGenerator::FeedbackType>
UINotificationFeedbackGenerator::occurred() {
  // Returned by value, so the caller's list does not grow with later signals.
  return signals();
}

}  // namespace platform
