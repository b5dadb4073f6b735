/*
 * Shows the player's error alerts one at a time and handles their acknowledgement. showAlert
 * clears the previous alert, builds and styles a new one, then presents it or parks it in
 * pendingAlert_ for presentPendingAlert. errorAlertView_ is the current alert throughout, and the
 * styling and dismissal methods work on whatever it holds.
 */
#include "OrvuFramework/UIPlayer/PlayerUIAlertController.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/UIKit/UINavigationController.hpp"
#include "Platform/UIKit/UINotificationFeedbackGenerator.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {

namespace {

constexpr double kAlertSlideDuration = 0.5;
constexpr double kAlertAutoDismissal = 5.0;

}  // namespace

// Creates an empty alert on first use, so callers get a usable object even before showAlert has
// run.
std::shared_ptr<platform::UIAlertController> PlayerViewController::errorAlertView() {
  if (!errorAlertView_) {
    errorAlertView_ = platform::UIAlertController::make(std::nullopt, std::nullopt,
                                                        platform::UIAlertController::Style::alert);
  }
  return errorAlertView_;
}

void PlayerViewController::showAlert(const std::optional<std::string>& title,
                                     const std::string& message, bool isDismissible) {
  // Has to come before errorAlertView_ is replaced, since the dismissal goes through the old
  // alert. It also drops a waiting alert, so the newest one wins.
  dismissPresentedAlert();
  auto alert = std::make_shared<PlayerUIAlertController>(title, message,
                                                         platform::UIAlertController::Style::alert);
  alert->position = alertPosition;
  alert->isDismissible = isDismissible;
  alert->animationDuration = kAlertSlideDuration;
  alert->autoDismissAfterTimeInterval = kAlertAutoDismissal;
  errorAlertView_ = alert;
  styleErrorAlert();
  if (!isDismissible) {
    // The controller keeps the alert and the alert keeps this action; a strong capture would close
    // a reference cycle.
    auto weak = weakSelf();
    alert->addAction(std::make_shared<platform::UIAlertAction>(
        "OK", platform::UIAlertAction::Style::destructive, [weak](const platform::UIAlertAction&) {
          if (auto self = weak.lock()) self->acknowledgeAlert();
        }));
    platform::UINotificationFeedbackGenerator().notificationOccurred(
        platform::UINotificationFeedbackGenerator::FeedbackType::error);
  }
  // A screen in no window cannot present: the alert waits until it shows.
  auto shown = viewIfLoaded();
  if (shown && shown->window()) {
    present(alert, false);
  } else {
    pendingAlert_ = alert;
  }
}

void PlayerViewController::presentPendingAlert() {
  auto alert = std::move(pendingAlert_);
  pendingAlert_.reset();
  // A waiting alert that has been replaced, or that finds something else on screen, is dropped and
  // not queued again.
  if (alert && alert == errorAlertView_ && !presentedViewController()) present(alert, false);
}

void PlayerViewController::dismissPresentedAlert() {
  pendingAlert_.reset();
  // Only what this screen presented: an alert of the host stays.
  auto presented = presentedViewController();
  if (presented && (presented == errorAlertView() ||
                    std::dynamic_pointer_cast<platform::UIAlertController>(presented))) {
    errorAlertView()->dismiss(false);
  }
}

void PlayerViewController::styleErrorAlert() {
  auto alert = errorAlertView();
  const platform::UIColor white(1, 1, 1, 1);
  setBackgroundColor(*alert, platform::UIColor(0, 0, 0, 0.8));
  alert->view()->setTintColor(white);
  setMessage(*alert, std::nullopt, white);
  setTitle(*alert, std::nullopt, white);
}

void PlayerViewController::acknowledgeAlert() {
  // A host returning true has dealt with the exit itself; otherwise the player screen is left.
  if (auto host = delegate.lock(); host && host->didDismissAlert()) return;
  if (auto navigation = navigationController()) {
    navigation->popViewController(true);
    return;
  }
  // Asking the presenter removes the player screen itself, not just something presented on top of
  // it.
  if (auto presenter = presentingViewController()) presenter->dismiss(true);
}

}  // namespace orvu
