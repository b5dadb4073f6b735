#pragma once

#include <memory>

#include "OrvuFramework/Core/AVPlayerControllerRepresented.hpp"

namespace platform {
class AVPlayer;
}

namespace orvu {

class OrvuViewManager;

// The declarative view of a playback that OrvuViewManager hands out: the
// platform's player screen showing the one player. Only the library makes
// one. A plain value.
class PlayerView {
 public:
  const std::shared_ptr<platform::AVPlayer>& player() const { return player_; }
  AVPlayerControllerRepresented body() const { return AVPlayerControllerRepresented(player_); }

 private:
  friend class OrvuViewManager;
  explicit PlayerView(std::shared_ptr<platform::AVPlayer> player) : player_(std::move(player)) {}

  std::shared_ptr<platform::AVPlayer> player_;
};

}  // namespace orvu
