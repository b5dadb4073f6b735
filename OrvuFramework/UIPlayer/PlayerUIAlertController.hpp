#pragma once

#include <memory>
#include <optional>
#include <string>

#include "OrvuFramework/UIPlayer/Utils/UIAlertControllerExtension.hpp"
#include "Platform/UIKit/UIAlertController.hpp"

namespace orvu {

// The player's alert: slides to its position when shown, follows rotation,
// and, unless it must be acknowledged through an action, goes on a tap
// outside or by itself while it is the top-most alert.
// Threading: main thread only.
class PlayerUIAlertController : public platform::UIAlertController {
 public:
  using UIAlertController::UIAlertController;

  AlertPosition position = AlertPosition::center;
  // False with at least one action: only an action closes the alert.
  bool isDismissible = true;
  double animationDuration = 0;
  double autoDismissAfterTimeInterval = 5.0;

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillTransition(
      platform::CGSize size,
      const std::shared_ptr<platform::UIViewControllerTransitionCoordinator>& coordinator) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // Dismisses the alert when it is the key window's top-most alert and
  // presents nothing.
  void autoDismissIfTopMost();
  void relayout(platform::CGSize size);

 private:
  std::weak_ptr<PlayerUIAlertController> weakSelf();
};

}  // namespace orvu
