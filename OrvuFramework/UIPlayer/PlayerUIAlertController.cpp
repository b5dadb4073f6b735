/*
 * Carries a player alert through one showing: it animates into position, arms a tap and a timer
 * that can close it, is laid out again on rotation and prepared for its exit. Whether actions() is
 * empty decides the closing and exit steps, partly together with isDismissible. The animation, tap
 * and timer callbacks hold the alert weakly, so they don't keep a closed one alive.
 */
#include "OrvuFramework/UIPlayer/PlayerUIAlertController.hpp"

#include "OrvuFramework/UIPlayer/Utils/UIApplicationExtension.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/UIView.hpp"
#include "Platform/UIKit/UIViewAnimation.hpp"
#include "Platform/UIKit/UIViewControllerTransitionCoordinator.hpp"

namespace orvu {

std::weak_ptr<PlayerUIAlertController> PlayerUIAlertController::weakSelf() {
  return std::static_pointer_cast<PlayerUIAlertController>(shared_from_this());
}

void PlayerUIAlertController::viewWillAppear(bool animated) {
  UIAlertController::viewWillAppear(animated);
  auto weak = weakSelf();
  platform::UIView::animate(animationDuration, 0, platform::UIViewAnimationOptionCurveLinear,
                            [weak] {
                              if (auto self = weak.lock()) applyPosition(*self, self->position);
                            });
}

void PlayerUIAlertController::viewDidAppear(bool animated) {
  UIAlertController::viewDidAppear(animated);
  // Without actions the alert stays closable even when isDismissible is false, as it would offer
  // no button to leave by.
  if (!isDismissible && !actions().empty()) return;
  auto weak = weakSelf();
  addTapOutsideDismissal(std::static_pointer_cast<PlayerUIAlertController>(shared_from_this()),
                         [weak] {
                           if (auto self = weak.lock()) self->dismiss(true);
                         });
  // Nothing cancels this timer, so the conditions are checked when it fires, not when it is set.
  // It fires once: an alert that is covered at that moment stays open.
  platform::DispatchQueue::main()->asyncAfter(
      platform::DispatchTime::now() + autoDismissAfterTimeInterval, [weak] {
        if (auto self = weak.lock()) self->autoDismissIfTopMost();
      });
}

void PlayerUIAlertController::autoDismissIfTopMost() {
  if (presentedViewController()) return;
  if (topMostAlertController().get() == this) dismiss(true);
}

void PlayerUIAlertController::viewWillTransition(
    platform::CGSize size,
    const std::shared_ptr<platform::UIViewControllerTransitionCoordinator>& coordinator) {
  UIAlertController::viewWillTransition(size, coordinator);
  if (!coordinator) return;
  auto weak = weakSelf();
  coordinator->animateAlongsideTransition(
      [weak, size] {
        auto self = weak.lock();
        if (!self) return;
        const auto& subviews = self->view()->subviews();
        // UIKit leaves a view's frame undefined under a non-identity transform, so this reset must
        // precede the setFrame() in relayout().
        if (!subviews.empty())
          subviews.front()->setTransform(platform::CGAffineTransform::identity());
        self->relayout(size);
      },
      nullptr);
}

void PlayerUIAlertController::relayout(platform::CGSize size) {
  auto view = this->view();
  if (auto container = view->superview()) container->setFrame({container->frame().origin, size});
  auto card = view->subviews().empty() ? nullptr : view->subviews().front();
  if (card) card->setFrame(view->frame());
  applyPosition(*this, position);
  // Forcing the layout here lets the new frames take part in the transition's animation; `card` is
  // null when the view has no subviews.
  for (const auto& laidOut : {view, card}) {
    if (!laidOut) continue;
    laidOut->setNeedsLayout();
    laidOut->layoutIfNeeded();
  }
}

void PlayerUIAlertController::viewWillDisappear(bool) {
  auto view = this->view();
  if (!actions().empty() && !view->subviews().empty()) {
    view->subviews().front()->setTransform(view->transform());
  }
  // The caller's flag is ignored: the base hears true only for an alert without actions, here and
  // in viewDidDisappear().
  UIAlertController::viewWillDisappear(actions().empty());
}

void PlayerUIAlertController::viewDidDisappear(bool) {
  view()->setHidden(!actions().empty());
  UIAlertController::viewDidDisappear(actions().empty());
}

}  // namespace orvu
