#pragma once

#include <functional>

namespace platform {

class AVPictureInPictureController;

// What a Picture-in-Picture controller tells its delegate, on the main queue.
// Every method is optional: the default answers false ("not implemented"),
// an override answers true.
class AVPictureInPictureControllerDelegate {
 public:
  virtual ~AVPictureInPictureControllerDelegate() = default;

  virtual bool pictureInPictureControllerWillStartPictureInPicture(
      AVPictureInPictureController& controller) {
    (void)controller;
    return false;
  }
  virtual bool pictureInPictureControllerDidStopPictureInPicture(
      AVPictureInPictureController& controller) {
    (void)controller;
    return false;
  }
  // The delegate calls the completion handler once the screen is back.
  virtual bool pictureInPictureController(
      AVPictureInPictureController& controller,
      std::function<void(bool restored)>
          restoreUserInterfaceForPictureInPictureStopWithCompletionHandler) {
    (void)controller;
    (void)restoreUserInterfaceForPictureInPictureStopWithCompletionHandler;
    return false;
  }
};

}  // namespace platform
