/*
 * Runs picture in picture for the player layer and keeps the overlay in step with it.
 * setupPictureInPicture either builds a new controller and observes whether picture in picture is
 * possible, or tears everything down when it is switched off or unsupported. The delegate methods
 * hide the overlay on entry and, through pictureInPictureDidEnd, show it again on exit.
 * pipController is the shared reference point: button updates from any other controller are
 * ignored.
 */
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVKit/AVPictureInPictureController.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"

namespace orvu {

using platform::AVPictureInPictureController;
using platform::DispatchQueue;
using platform::ProcessInfo;

namespace {

// Seconds between the end of picture in picture and the pause that follows it when the player is
// already stopped.
constexpr double kPauseAfterPictureInPictureDelay = 0.5;

}  // namespace

void PlayerViewController::setupPictureInPicture() {
  // A session that is still active is wound up first, so that the overlay is visible again and
  // playingInPipMode is cleared before the controller is replaced or dropped.
  if (pipController && pipController->isPictureInPictureActive()) pictureInPictureDidEnd();
  auto config = playerConfig();
  // A missing configuration does not forbid picture in picture; only an explicit enablePiP of
  // false does.
  if (!isPipModeEnabled || (config && !(*config)->enablePiP) ||
      !AVPictureInPictureController::isPictureInPictureSupported()) {
    tearDownPictureInPicture();
    return;
  }
  auto controller = std::make_shared<AVPictureInPictureController>(playerLayer_);
  // Must be set before the observation below: its initial delivery compares pipController with the
  // observed controller and would otherwise leave the button untouched.
  pipController = controller;
  if (ProcessInfo::isOperatingSystemAtLeast({14, 0, 0})) {
    // Linear playback is required only when the configuration hides the progress bar and both skip
    // buttons; one visible seek control, or no configuration, leaves seeking allowed.
    controller->setRequiresLinearPlayback(config && !(*config)->showProgressBar &&
                                          !(*config)->showForward && !(*config)->showBackward);
  }
  if (ProcessInfo::isOperatingSystemAtLeast({14, 2, 0})) {
    controller->setCanStartPictureInPictureAutomaticallyFromInline(true);
  }
  controller->setDelegate(std::static_pointer_cast<PlayerViewController>(shared_from_this()));
  auto weak = weakSelf();
  std::weak_ptr<AVPictureInPictureController> weakController = controller;
  pipPossibleObserver = controller->observeIsPictureInPicturePossible(
      {.initial = true, .newValue = true}, [weak, weakController](const auto& change) {
        bool possible = change.newValue.value_or(false);
        auto update = [weak, weakController, possible] {
          auto self = weak.lock();
          // A change reported off the main queue may arrive after a new
          // set-up or a teardown; only the current controller's counts.
          if (!self || !self->playerControl || self->pipController != weakController.lock()) {
            return;
          }
          if (auto button = self->playerControl->pipBtn.lock()) {
            button->setEnabled(possible);
            button->setHidden(!possible);
          }
        };
        if (DispatchQueue::isMainThread()) {
          update();
        } else {
          DispatchQueue::main()->async(update);
        }
      });
}

// Can be called with nothing set up. The observation ends before the button is hidden, and the
// delegate is cleared before the controller is released, so a controller kept alive elsewhere no
// longer calls back here.
void PlayerViewController::tearDownPictureInPicture() {
  if (pipPossibleObserver) pipPossibleObserver->invalidate();
  pipPossibleObserver.reset();
  if (playerControl) {
    if (auto button = playerControl->pipBtn.lock()) {
      button->setEnabled(false);
      button->setHidden(true);
    }
  }
  if (pipController) pipController->setDelegate({});
  pipController.reset();
}

bool PlayerViewController::pictureInPictureControllerWillStartPictureInPicture(
    platform::AVPictureInPictureController&) {
  if (playerControl) playerControl->setHidden(true);
  playingInPipMode = true;
  TallyoTrackingManager::shared()->trackEvent(TallyoPlayerEvent::pipEnter);
  return true;
}

bool PlayerViewController::pictureInPictureControllerDidStopPictureInPicture(
    platform::AVPictureInPictureController&) {
  pictureInPictureDidEnd();
  return true;
}

bool PlayerViewController::pictureInPictureController(
    platform::AVPictureInPictureController&,
    std::function<void(bool)> restoreUserInterfaceForPictureInPictureStopWithCompletionHandler) {
  // The system waits for this handler before it finishes the return to the app, so it is answered
  // at once.
  if (restoreUserInterfaceForPictureInPictureStopWithCompletionHandler) {
    restoreUserInterfaceForPictureInPictureStopWithCompletionHandler(true);
  }
  return true;
}

// Shared by the delegate's stop callback and by setupPictureInPicture. A running player resumes at
// the selected speed; a stopped one gets an explicit pause a little later, which also resets the
// play button.
void PlayerViewController::pictureInPictureDidEnd() {
  if (playerControl) playerControl->setHidden(false);
  playingInPipMode = false;
  if (playerControl) playerControl->setControlsVisible(true, false);
  if (player()->rate() != 0) {
    resumeAtSelectedRate();
  } else {
    auto weak = weakSelf();
    // The weak pointer lets the screen close during the delay; the pause is then dropped.
    DispatchQueue::main()->asyncAfter(
        platform::DispatchTime::now() + kPauseAfterPictureInPictureDelay, [weak] {
          if (auto self = weak.lock()) self->pauseAfterPictureInPicture();
        });
  }
  TallyoTrackingManager::shared()->trackEvent(TallyoPlayerEvent::pipExit);
}

void PlayerViewController::pauseAfterPictureInPicture() {
  player()->pause();
  if (!playerControl) return;
  if (auto button = playerControl->playBtn.lock()) button->setSelected(false);
}

}  // namespace orvu
