#pragma once

#include <memory>
#include <optional>
#include <string>

#include "examples/host/Host.hpp"

namespace platform {
class UIWindow;
}
namespace orvu {
class PlayerViewController;
class WaterMarkScene;
}  // namespace orvu

namespace host {

// The library's player screen presented from the root controller of a key
// window, as an app shows it.
struct PresentedScreen {
  std::shared_ptr<platform::UIWindow> window;
  std::shared_ptr<orvu::PlayerViewController> screen;

  // Nothing when the screen did not appear.
  static std::optional<PresentedScreen> present();

  // Plays `videoId` online and waits until the screen has handled the ready
  // item: a new watermark scene is its last visible step. None when either
  // step fails.
  std::shared_ptr<orvu::OrvuAsset> playUntilHandled(Host& host, testsupport::VideoService& service,
                                                    const std::string& videoId,
                                                    const std::string& token) const;
  // Waits until the screen handled a ready item: its watermark scene is no
  // longer `earlier`.
  bool waitUntilHandled(const std::shared_ptr<orvu::WaterMarkScene>& earlier) const;
};

}  // namespace host
