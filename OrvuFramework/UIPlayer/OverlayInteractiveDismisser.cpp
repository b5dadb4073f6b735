/*
 * Turns a pan on the gesture view into movement of a set of views and, on release, into dismissal
 * of their sheet or a slide back. make() connects the recogniser to handlePan(), which asks
 * DragDecision for an action and applies it. The sheet is held weakly, the moved views strongly.
 */
#include "OrvuFramework/UIPlayer/OverlayInteractiveDismisser.hpp"

#include "OrvuFramework/UIPlayer/DragDecision.hpp"
#include "Platform/UIKit/UIPanGestureRecognizer.hpp"
#include "Platform/UIKit/UIView.hpp"
#include "Platform/UIKit/UIViewController.hpp"

namespace orvu {

std::shared_ptr<OverlayInteractiveDismisser> OverlayInteractiveDismisser::make(
    const std::shared_ptr<platform::UIViewController>& viewController,
    std::vector<std::shared_ptr<platform::UIView>> translatingViews,
    const std::shared_ptr<platform::UIView>& gestureView) {
  std::shared_ptr<OverlayInteractiveDismisser> dismisser(new OverlayInteractiveDismisser());
  dismisser->viewController_ = viewController;
  dismisser->translatingViews_ = std::move(translatingViews);
  auto pan = std::make_shared<platform::UIPanGestureRecognizer>();
  pan->addTarget(dismisser, &OverlayInteractiveDismisser::handlePan);
  if (gestureView) gestureView->addGestureRecognizer(pan);
  return dismisser;
}

void OverlayInteractiveDismisser::handlePan(platform::UIGestureRecognizer& recognizer) {
  auto* pan = dynamic_cast<platform::UIPanGestureRecognizer*>(&recognizer);
  auto view = recognizer.view();
  // Travel is measured in the superview, whose coordinates do not shift with the gesture view's
  // own transform.
  auto container = view ? view->superview() : nullptr;
  if (!pan || !container) return;
  const auto decision = DragDecision::decide(
      recognizer.state(), pan->translation(container).y, pan->velocity(container).y,
      dismissTranslationThreshold_, dismissVelocityThreshold_);
  switch (decision.action) {
    case DragDecision::Action::follow:
      for (const auto& moving : translatingViews_) {
        // The offset is the travel since the drag began, so it replaces the transform: 10 and then
        // 25 points leave the views at 25, not 35.
        moving->setTransform(platform::CGAffineTransform::makeTranslation(0, decision.offset));
      }
      return;
    case DragDecision::Action::dismiss:
      if (auto sheet = viewController_.lock()) sheet->dismiss(true);
      return;
    case DragDecision::Action::restore: {
      // The closure owns this copy, so the animation needs nothing from the dismisser.
      auto views = translatingViews_;
      platform::UIView::animate(DragDecision::kRestoreDuration, 0,
                                platform::UIViewAnimationOptionCurveEaseOut, [views] {
                                  for (const auto& moving : views) {
                                    moving->setTransform(platform::CGAffineTransform::identity());
                                  }
                                });
      return;
    }
    case DragDecision::Action::none:
      return;
  }
}

}  // namespace orvu
