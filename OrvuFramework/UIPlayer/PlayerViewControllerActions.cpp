#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"

namespace orvu {

void PlayerViewController::showClipEndedOverlay() {
  calls_.record("showClipEndedOverlay()");
}

void PlayerViewController::showReplayOverlay(bool hideContinue) {
  calls_.record(hideContinue ? "showReplayOverlay(hideContinue: true)"
                             : "showReplayOverlay(hideContinue: false)");
}

void PlayerViewController::resetClipping() {}

void PlayerViewController::closePlayer() {}

void PlayerViewController::schedulePlayerItemRemoval(
    const std::shared_ptr<platform::AVPlayerItem>&) {}

void PlayerViewController::handleQualitySelection(
    const std::shared_ptr<SelectableOptionObject>&,
    const std::shared_ptr<SelectableOptionsController>&) {}

void PlayerViewController::handleSpeedSelection(
    const std::shared_ptr<SelectableOptionObject>&, const std::shared_ptr<PlayerControlsView>&,
    const std::shared_ptr<SelectableOptionsController>&) {}

}  // namespace orvu
