/*
 * Creates the platform's player screen with the player already attached and returns it under its
 * base type.
 */
#include "OrvuFramework/Core/AVPlayerControllerRepresented.hpp"

#include "OrvuFramework/Core/PlayerView.hpp"
#include "Platform/AVKit/AVPlayerViewController.hpp"
#include "Platform/SwiftUI/View.hpp"

namespace orvu {

// Both types are checked at compile time, so one that stops satisfying View breaks the build here.
static_assert(platform::View<PlayerView>);
static_assert(platform::View<AVPlayerControllerRepresented>);

std::shared_ptr<platform::UIViewController> AVPlayerControllerRepresented::makeUIViewController(
    Context&) const {
  auto controller = std::make_shared<platform::AVPlayerViewController>();
  controller->setPlayer(player);
  return controller;
}

void AVPlayerControllerRepresented::updateUIViewController(
    const std::shared_ptr<platform::UIViewController>&, Context&) const {}

}  // namespace orvu
