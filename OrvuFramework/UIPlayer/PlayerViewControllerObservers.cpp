#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"

namespace orvu {

void PlayerViewController::removePeriodicTimeObserver() {
  if (!playerObserver) return;
  if (player_) player_->removeTimeObserver(playerObserver);
  playerObserver = nullptr;
}

void PlayerViewController::addPlayerItemObservers(const std::shared_ptr<platform::AVPlayerItem>&) {
  calls_.record("addPlayerItemObservers(_:)");
}

void PlayerViewController::removeEndOfItemObserver() {}

}  // namespace orvu
