#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"

namespace orvu {

void PlayerViewController::setupPictureInPicture() {
  calls_.record("setupPictureInPicture()");
}

void PlayerViewController::tearDownPictureInPicture() {}

void PlayerViewController::pictureInPictureDidEnd() {}

void PlayerViewController::pauseAfterPictureInPicture() {}

}  // namespace orvu
