#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"

namespace orvu {

void PlayerViewController::overlaySeek(double) {}

void PlayerViewController::seekFromSlider(double) {}

void PlayerViewController::controlsViewDidTapReplay() {}
void PlayerViewController::controlsViewDidTapQuality(PlayerControlsView&) {}
void PlayerViewController::controlsViewDidTapClose(platform::UIButton&) {}
void PlayerViewController::controlsViewDidTapPlayPause(platform::UIButton&) {}
void PlayerViewController::controlsViewDidTapContinue() {}
void PlayerViewController::controlsViewDidTapForward() {}
void PlayerViewController::controlsViewDidTapBackward() {}
void PlayerViewController::controlsViewDidTapCaptionSearch(PlayerControlsView&) {}
void PlayerViewController::controlsViewDidTapPlaybackRate(PlayerControlsView&) {}
void PlayerViewController::controlsViewDidTapPip() {}
void PlayerViewController::controlsViewWillPresentAirPlayRoutes() {}
void PlayerViewController::controlsViewDidBeginScrubbing() {}
void PlayerViewController::controlsViewDidScrub(double, double) {}
void PlayerViewController::controlsViewDidEndScrubbing(double, double) {}
void PlayerViewController::controlsViewDidTapFullScreen() {}
void PlayerViewController::controlsViewDidTapCaptions() {}
void PlayerViewController::controlsViewDidTapChapters() {}
void PlayerViewController::controlsViewDidTapSettings() {}

}  // namespace orvu
