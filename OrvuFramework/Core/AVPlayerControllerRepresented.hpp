#pragma once

// Internal to the library: the body of PlayerView.

#include <memory>

#include "Platform/SwiftUI/UIViewControllerRepresentable.hpp"

namespace platform {
class AVPlayer;
}

namespace orvu {

// Stands for the platform's own player screen showing `player`. The
// controller is made once with the player; rendering again with another
// player changes nothing. Threading: main queue only.
class AVPlayerControllerRepresented final : public platform::UIViewControllerRepresentable {
 public:
  explicit AVPlayerControllerRepresented(std::shared_ptr<platform::AVPlayer> player)
      : player(std::move(player)) {}

  std::shared_ptr<platform::UIViewController> makeUIViewController(Context& context) const override;
  void updateUIViewController(const std::shared_ptr<platform::UIViewController>& controller,
                              Context& context) const override;

  std::shared_ptr<platform::AVPlayer> player;
};

}  // namespace orvu
