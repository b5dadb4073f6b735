/*
 * Shows and hides the overlay's controls and turns taps and gestures into delegate calls.
 * Visibility changes go through setControlsVisible, which runs a transition around
 * applyControlsVisibility and, after showing, has scheduleHide queue a delayed hide. That pending
 * work item is the shared state: a later show or a new schedule cancels it. The handlers do
 * nothing about playback themselves, and without a delegate their requests are dropped.
 */
#include <cmath>
#include <string>

#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"

namespace orvu {
namespace {

using platform::UIColor;

constexpr double kAutoHideDelay = 2.0;
constexpr double kHideDuration = 0.6;
// Allowing user interaction lets buttons take touches while the fade is still running.
constexpr platform::UIViewAnimationOptions kTransitionOptions =
    platform::UIViewAnimationOptionTransitionCrossDissolve |
    platform::UIViewAnimationOptionShowHideTransitionViews |
    platform::UIViewAnimationOptionAllowUserInteraction;

}  // namespace

// Acts on a real change alone: if the controls are already in the wanted state it returns at once.
// Asking to show visible controls therefore neither cancels nor restarts a pending hide.
// `suppressAutoHide` matters just when showing, and leaves the controls up until another call
// hides them.
void PlayerControlsView::setControlsVisible(bool show, bool suppressAutoHide) {
  auto container = controlsContainerView.lock();
  if (!container || container->isHidden() != show) return;
  for (const auto* button : {&rewindBtn, &fwdBtn}) {
    // Half the height makes a square button round, 20 for one of 40 points. It is worked out at
    // each change because layout may have resized the button.
    if (auto view = button->lock()) view->layer()->setCornerRadius(view->frame().height() / 2);
  }
  // A hide queued for an earlier showing would otherwise take away the controls just brought back.
  if (show && pendingHideViewWorkItem_) pendingHideViewWorkItem_->cancel();
  // The container still has its old state here, so hidden means this is a show, which is
  // immediate; a hide fades.
  const double duration = container->isHidden() ? 0 : kHideDuration;
  auto weak = weakSelf();
  UIView::transition(
      container, duration, kTransitionOptions,
      [weak, show] {
        if (auto self = weak.lock()) self->applyControlsVisibility(show);
      },
      [weak, show, suppressAutoHide](bool) {
        auto self = weak.lock();
        // The delay counts from the end of the transition, not from the call.
        if (self && show && !suppressAutoHide) self->scheduleHide(kAutoHideDelay);
      });
}

void PlayerControlsView::applyControlsVisibility(bool show) {
  if (auto container = controlsContainerView.lock()) {
    container->setAlpha(show ? 1 : 0);
    container->setHidden(!show);
  }
  if (auto dimming = controlsContainerBGView.lock()) dimming->setHidden(!show);
  // Disabling chapters hides both the button and the title, whereas collapsing hides the button
  // alone.
  const bool chapterTitleHidden = disableChapterButton.value_or(false);
  if (auto chapters = chaptersBtn.lock()) {
    // Alpha follows the controls while the hidden flag follows the settings, so the button appears
    // when both agree.
    chapters->setAlpha(show && isChaptersEnabled ? 1 : 0);
    chapters->setHidden(chapterTitleHidden || isCollapsed(Meta_CollapseSettings::chapters));
  }
  if (auto title = chaptersLabelBtn.lock()) title->setHidden(chapterTitleHidden);
}

// Keeps at most one hide pending by cancelling the previous one. The item is stored so that
// setControlsVisible can cancel it too, and it holds the overlay weakly, so a waiting hide does
// not keep it alive.
void PlayerControlsView::scheduleHide(double delay) {
  if (pendingHideViewWorkItem_) pendingHideViewWorkItem_->cancel();
  auto item = platform::DispatchWorkItem::make([weak = weakSelf()] {
    if (auto self = weak.lock()) self->setControlsVisible(false, false);
  });
  pendingHideViewWorkItem_ = item;
  platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + delay, item);
}

void PlayerControlsView::showErrorMessage(const std::string& text) {
  if (auto label = errorMessagelbl.lock()) label->setText(text);
  if (auto view = errorMessageView.lock()) view->setHidden(false);
  if (auto dismiss = dismissErrorMessageBtn.lock()) {
    auto close = closeBtn.lock();
    // The dismiss button also closes the player, so it is offered just when the close button
    // exists and is not itself hidden.
    dismiss->setHidden(!close || close->isHidden());
  }
  setControlsVisible(false, false);
}

void PlayerControlsView::controlsViewDidTap(platform::UIGestureRecognizer& recognizer) {
  // While the replay view is up, a tap must not bring the controls back behind it.
  if (auto replay = replayView.lock(); replay && !replay->isHidden()) return;
  supplementaryViewDidTap(recognizer);
}

void PlayerControlsView::supplementaryViewDidTap(platform::UIGestureRecognizer&) {
  if (auto container = controlsContainerView.lock()) {
    // The container's hidden state is passed as `show`, which makes the tap a toggle.
    setControlsVisible(container->isHidden(), false);
  }
}

void PlayerControlsView::handleDoubleTap(platform::UIGestureRecognizer& recognizer) {
  auto* taps = dynamic_cast<platform::UITapGestureRecognizer*>(&recognizer);
  // Other recognizers, other tap counts and touches with more than one finger are ignored.
  if (!taps || taps->numberOfTapsRequired() != 2 || recognizer.numberOfTouches() != 1) return;
  auto receiver = delegate();
  if (!receiver) return;
  const auto frame = this->frame();
  double x = recognizer.location(weakSelf().lock()).x;
  // Mirrors the position for right-to-left layouts. With the overlay at x 0 and 400 wide, a tap at
  // 100 becomes 300 and skips forward; left to right it stays 100 and skips backward. A tap
  // exactly in the middle goes backward.
  if (isRightToLeft()) x = std::min(std::abs(frame.maxX() - x), frame.maxX());
  if (x > frame.midX()) {
    receiver->controlsViewDidTapForward();
  } else {
    receiver->controlsViewDidTapBackward();
  }
}

// Sets the grey at once and animates back to clear, so the view's earlier background colour is not
// restored. The weak target lets the view go away before the animation runs.
void PlayerControlsView::flash(UIView& view, double alpha,
                               platform::UIViewAnimationOptions options) {
  view.setBackgroundColor(UIColor::systemGray().withAlphaComponent(alpha));
  UIView::animate(0.25, 0.5, options, [target = view.weak_from_this()] {
    if (auto held = target.lock()) held->setBackgroundColor(UIColor::clear());
  });
}

void PlayerControlsView::buttonPressed(platform::UIControl& sender) {
  flash(sender, 0.5, platform::UIViewAnimationOptionAllowUserInteraction);
}

// The button's selected state is left alone here: the delegate reads it to choose between play and
// pause, and changes it.
void PlayerControlsView::didTapPlayBtn(platform::UIControl& sender) {
  auto* button = dynamic_cast<UIButton*>(&sender);
  if (auto receiver = delegate(); receiver && button)
    receiver->controlsViewDidTapPlayPause(*button);
}

void PlayerControlsView::didTapFwdBtn(platform::UIControl&) {
  if (auto receiver = delegate()) receiver->controlsViewDidTapForward();
}

void PlayerControlsView::didTapRewindBtn(platform::UIControl&) {
  if (auto receiver = delegate()) receiver->controlsViewDidTapBackward();
}

void PlayerControlsView::didTapCloseBtn(platform::UIControl& sender) {
  auto* button = dynamic_cast<UIButton*>(&sender);
  if (auto receiver = delegate(); receiver && button) receiver->controlsViewDidTapClose(*button);
}

// Forwards the dismiss button as the sender; the nib gives it no tag, so the delegate treats it as
// an ordinary close. The message is hidden even without a delegate.
void PlayerControlsView::didTapDismissErrorBtn(platform::UIControl& sender) {
  didTapCloseBtn(sender);
  if (auto view = errorMessageView.lock()) view->setHidden(true);
}

void PlayerControlsView::didTapFullScreenBtn(platform::UIControl&) {
  if (auto receiver = delegate()) receiver->controlsViewDidTapFullScreen();
}

void PlayerControlsView::didTapAdaptationsBtn(platform::UIControl&) {
  if (auto receiver = delegate()) receiver->controlsViewDidTapQuality(*this);
}

void PlayerControlsView::didTapCaptionsBtn(platform::UIControl&) {
  auto receiver = delegate();
  if (!receiver) return;
  // Brings the controls up before the delegate acts; if they are already visible this changes
  // nothing. The settings and chapters handlers do the same.
  setControlsVisible(true, false);
  receiver->controlsViewDidTapCaptions();
}

void PlayerControlsView::didTapCaptionsSearchBtn(platform::UIControl&) {
  if (auto receiver = delegate()) receiver->controlsViewDidTapCaptionSearch(*this);
}

void PlayerControlsView::didTapPlaybackRateBtn(platform::UIControl& sender) {
  auto receiver = delegate();
  if (!receiver) return;
  flash(sender, 0.8, 0);
  receiver->controlsViewDidTapPlaybackRate(*this);
}

// A recognizer is not a view, so this overload skips the flash its UIControl twin gives.
void PlayerControlsView::didTapPlaybackRateBtn(platform::UIGestureRecognizer&) {
  if (auto receiver = delegate()) receiver->controlsViewDidTapPlaybackRate(*this);
}

void PlayerControlsView::didTapPipBtn(platform::UIControl&) {
  if (auto receiver = delegate()) receiver->controlsViewDidTapPip();
}

void PlayerControlsView::didTapSettingsBtn(platform::UIControl&) {
  auto receiver = delegate();
  if (!receiver) return;
  setControlsVisible(true, false);
  receiver->controlsViewDidTapSettings();
}

void PlayerControlsView::didTapChaptersBtn(platform::UIControl&) {
  auto receiver = delegate();
  if (!receiver) return;
  setControlsVisible(true, false);
  receiver->controlsViewDidTapChapters();
}

void PlayerControlsView::didTapChaptersLabelBtn(platform::UIControl& sender) {
  didTapChaptersBtn(sender);
}

void PlayerControlsView::didTapContinue(platform::UIControl&) {
  if (auto receiver = delegate()) receiver->controlsViewDidTapContinue();
}

void PlayerControlsView::didTapReplayBtn(platform::UIControl&) {
  // Hidden first because controlsViewDidTap ignores taps for as long as the replay view is
  // visible.
  if (auto view = replayView.lock()) view->setHidden(true);
  if (auto receiver = delegate()) receiver->controlsViewDidTapReplay();
}

void PlayerControlsView::didTapAirplayBtn(platform::UIControl&) {}

void PlayerControlsView::sliderValueDidUpdate(platform::UIControl&) {}

}  // namespace orvu
