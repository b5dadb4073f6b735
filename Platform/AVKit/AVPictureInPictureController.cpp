/*
 * Keeps a controller's settings, delegate and request list behind one mutex, and plays the two
 * transitions of Picture in Picture by pairing a delegate call with a change of the active flag.
 * The delegate is called on a strong reference, after the mutex is released, so it may call back
 * into the controller. The support flag stands apart: one atomic shared by all controllers.
 */
#include "Platform/AVKit/AVPictureInPictureController.hpp"

#include <atomic>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

// A launch starts on a device with support.
std::atomic<bool>& supported() {
  // The holder is never deleted, so no destructor takes the flag away from code that still runs at
  // exit.
  static auto* instance = new PerLaunch<std::atomic<bool>>([] { return true; });
  return instance->get();
}

}  // namespace

bool AVPictureInPictureController::isPictureInPictureSupported() {
  return supported().load();
}

void AVPictureInPictureController::setPictureInPictureSupportedForTesting(bool value) {
  supported().store(value);
}

std::weak_ptr<AVPictureInPictureControllerDelegate> AVPictureInPictureController::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

void AVPictureInPictureController::setDelegate(
    std::weak_ptr<AVPictureInPictureControllerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

// Promotes the weak reference under the lock. The result keeps the delegate alive for the length
// of a call, and is null when none was set or it has been destroyed.
std::shared_ptr<AVPictureInPictureControllerDelegate> AVPictureInPictureController::lockedDelegate()
    const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

bool AVPictureInPictureController::requiresLinearPlayback() const {
  std::lock_guard lock(mutex_);
  return requiresLinearPlayback_;
}

void AVPictureInPictureController::setRequiresLinearPlayback(bool required) {
  std::lock_guard lock(mutex_);
  requiresLinearPlayback_ = required;
}

bool AVPictureInPictureController::canStartPictureInPictureAutomaticallyFromInline() const {
  std::lock_guard lock(mutex_);
  return canStartAutomaticallyFromInline_;
}

void AVPictureInPictureController::setCanStartPictureInPictureAutomaticallyFromInline(
    bool canStart) {
  std::lock_guard lock(mutex_);
  canStartAutomaticallyFromInline_ = canStart;
}

void AVPictureInPictureController::record(Request request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
}

std::vector<AVPictureInPictureController::Request>
AVPictureInPictureController::requestsForTesting() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool AVPictureInPictureController::willStartPictureInPictureForTesting() {
  auto delegate = lockedDelegate();
  bool answered = delegate && delegate->pictureInPictureControllerWillStartPictureInPicture(*this);
  // Set whether or not a delegate answered, and only after its call, in which
  // isPictureInPictureActive() still has its earlier value.
  active_.set(true);
  return answered;
}

bool AVPictureInPictureController::didStopPictureInPictureForTesting() {
  // Comes first so that the delegate finds the controller inactive when it hears of the stop.
  active_.set(false);
  auto delegate = lockedDelegate();
  return delegate && delegate->pictureInPictureControllerDidStopPictureInPicture(*this);
}

bool AVPictureInPictureController::restoreUserInterfaceForTesting(
    std::function<void(bool)> completion) {
  auto delegate = lockedDelegate();
  // Without a delegate the completion is dropped uncalled, and the false result is the caller's
  // only sign of it.
  return delegate && delegate->pictureInPictureController(*this, std::move(completion));
}

}  // namespace platform
